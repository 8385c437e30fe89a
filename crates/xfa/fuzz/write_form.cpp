// Writes arbitrary laid-out forms into arbitrary documents: the bytes before the first NUL are
// the XFA text laid out (template and datasets), the bytes after it the PDF written into (an
// empty document when they do not open). The result is written and read back by the store. A
// hostile pair must end in bounded time and memory with a document or an error, never crash.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/layout.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/parse.hpp"
#include "quorvant_xfa/pdf/emit.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Document = quorvant_cos::document::Document;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const auto nul = all.find('\0');
    const std::string text = quorvant_xfa::packets::to_text(
        {data, nul == std::string_view::npos ? size : nul});
    auto parsed = quorvant_xfa::parse::parse(text);
    if (!parsed) return 0;
    const auto tree = quorvant_xfa::data::path::parse_datasets(text);
    auto form = quorvant_xfa::layout::layout(parsed->first, tree ? &*tree : nullptr);
    if (!form) return 0;
    std::optional<Document> doc;
    if (nul != std::string_view::npos) {
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data + nul + 1, data + size);
        auto opened = Document::open_as(bytes, {}, 1u << 26);
        if (opened) doc = std::move(*opened);
    }
    if (!doc) doc = Document::new_empty();
    if (!quorvant_xfa::pdf::write_form(*doc, *form)) return 0;
    auto written = quorvant_cos::writer::write_full(*doc, {});
    if (!written) return 0;
    auto again = Document::open_as(
        std::make_shared<const std::vector<std::uint8_t>>(std::move(*written)), {}, 1u << 26);
    (void)again;
    return 0;
}
