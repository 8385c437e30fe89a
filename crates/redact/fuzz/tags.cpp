// Runs the structure-tree clean-up and the document-wide unlinking over arbitrary bytes opened
// as a document, with marked-content identifiers, removed objects and doomed references taken
// from the input itself. A damaged or hostile tree (loops, deep /P chains, huge trees) must end
// in bounded time and memory with an answer or a refusal, never crash.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/prune.hpp"
#include "quorvant_redact/tags.hpp"

#include <cstdint>
#include <optional>
#include <memory>
#include <unordered_set>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::ObjRef;
    using quorvant_cos::document::Document;
    namespace tags = quorvant_redact::tags;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!opened) return 0;
    Document& doc = *opened;

    // Identifiers and object numbers drawn from the last bytes of the input.
    tags::Mcids changed;
    tags::Mcids emptied;
    std::unordered_set<ObjRef> removed;
    std::vector<ObjRef> doomed;
    for (std::size_t i = 0; i < size && i < 16; ++i) {
        const std::uint8_t b = data[size - 1 - i];
        (b & 1 ? changed : emptied).insert(b % 24);
        const ObjRef r{static_cast<std::uint32_t>(b % 64), 0};
        if (b & 2) removed.insert(r);
        if (b & 4) doomed.push_back(r);
    }

    const auto pages = quorvant_model::pages(doc);
    for (std::size_t i = 0; i < pages.size() && i < 4; ++i) {
        Document copy = doc.clone();
        (void)tags::clean_within(copy, pages[i].id, std::nullopt, changed, emptied);
        const ObjRef stream{static_cast<std::uint32_t>(size % 32), 0};
        (void)tags::clean_within(copy, pages[i].id, tags::StreamPair{stream, {stream.num + 1, 0}},
                                 changed, emptied);
    }
    {
        Document copy = doc.clone();
        (void)tags::drop_object_refs(copy, removed);
    }
    std::vector<quorvant_cos::Object> retired;
    if (size % 3 == 0) retired.push_back(quorvant_cos::Object(ObjRef{1, 0}));
    (void)quorvant_redact::interp::prune::unlink_doomed(doc, doomed, retired);
    return 0;
}
