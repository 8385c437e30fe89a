// Reads the pending marks of arbitrary bytes opened as a document, clears them and makes every
// page's inherited resources explicit: a damaged or hostile file must end in bounded time and
// memory, never crash.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/overlay.hpp"
#include "quorvant_redact/redact.hpp"

#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!opened) return 0;
    Document& doc = *opened;
    const auto checked = quorvant_redact::marks_checked(doc);
    std::uint64_t allowance = quorvant_redact::overlay::kAllowance;
    for (const auto& mark : checked.marks) {
        quorvant_redact::overlay::Output out(allowance);
        if (!quorvant_redact::overlay::content(mark, out)) break;
    }
    (void)quorvant_redact::listed_annotations(doc);
    Document cleared = doc.clone();
    (void)quorvant_redact::clear_marks(cleared, std::nullopt);
    // Bounded: a crafted file may list a million pages.
    const auto pages = quorvant_model::pages(doc);
    std::vector<std::uint64_t> all(std::min<std::size_t>(pages.size(), 2'000));
    std::iota(all.begin(), all.end(), 0);
    for (std::size_t i = 0; i < pages.size() && i < 50; ++i)
        (void)quorvant_redact::page_streams(doc, pages[i].dict, i);
    (void)quorvant_redact::localize_resources(doc, all);
    return 0;
}
