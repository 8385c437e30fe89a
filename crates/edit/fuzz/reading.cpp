// Arbitrary bytes as a document whose first pages are read as paragraphs for export, have
// paragraphs cleared and their editor fonts listed, and as the content of a page that paints a
// form holding the same content: nothing crashes, hangs or exhausts memory, every paragraph
// read has lines, a cleared paragraph leaves a page that still reads, and a stale paragraph
// index is refused.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/parser.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/editor.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_model/page_tree.hpp"

// Named: the library's entry points compile as one unit, and their local helpers
// share names.
namespace reading_fuzz {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using Doc = quorvant_cos::document::Document;
namespace blocks = quorvant_edit::text::blocks;
namespace editor = quorvant_edit::text::editor;
namespace lines = quorvant_edit::text::lines;

// Bounds the driver keeps so one input stays quick.
constexpr std::uint64_t kPages = 2;
constexpr std::uint64_t kCleared = 3;

const std::string kPdf =
    "%PDF-1.7\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

const std::string kResources =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
    "/WinAnsiEncoding >> /V << /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V "
    "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /V >>] >> >> "
    "/Properties << /P0 << /ActualText (fi) >> >> >>";

std::optional<Doc> open(const std::uint8_t* data, std::size_t size) {
    auto d = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(data, data + size), {},
                          Doc::kMaxDecodeLimit);
    if (!d) return std::nullopt;
    return std::move(*d);
}

Dict parse_dict(std::string_view text) {
    quorvant_cos::parser::Lexer lx(text, 0);
    auto v = lx.object();
    if (v && v->as_dict()) return *v->as_dict();
    return {};
}

// Reads, lists and clears on the first pages of `doc`.
void exercise(const Doc& doc) {
    const std::uint64_t pages = quorvant_model::pages(doc).size();
    for (std::uint64_t page = 0; page < pages && page < kPages; ++page) {
        if (const auto read = blocks::reading_blocks_checked(doc, page)) {
            for (const auto& b : read->blocks) {
                if (b.lines.empty()) std::abort();
            }
        }
        (void)editor::text_editor_fonts(doc, page);
        const auto listed = blocks::text_blocks(doc, page);
        if (!listed) continue;
        for (std::uint64_t p = 0; p < listed->size() && p < kCleared; ++p) {
            Doc copy = doc;
            if (!blocks::clear_block(copy, page, p)) continue;
            // The cleared page reads again.
            const auto after = blocks::text_blocks(copy, page);
            if (!after) std::abort();
        }
        // An index past the last paragraph is refused.
        Doc copy = doc;
        if (blocks::clear_block(copy, page, listed->size())) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Doc base = [] {
        auto d = open(reinterpret_cast<const std::uint8_t*>(kPdf.data()), kPdf.size());
        if (!d) std::abort();
        return std::move(*d);
    }();

    if (auto doc = open(data, size)) exercise(*doc);

    // As content of the page and of a form /Fm that the content may paint, itself included.
    Doc doc = base;
    const std::vector<std::uint8_t> content(data, data + size);
    Dict res = parse_dict(kResources);
    const auto form_ref = doc.add(Object::null());
    Dict xobjects;
    xobjects.set("Fm", Object(form_ref));
    res.set("XObject", Object(xobjects));
    Dict form = parse_dict("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                           "/Matrix [1 0 0 1 0 -20] >>");
    form.set("Resources", Object(res));
    doc.set(form_ref.num, form_ref.generation, Object(Stream::from_raw(std::move(form), content)));
    const auto contents = doc.add(Object(Stream::from_raw(Dict{}, content)));
    if (!doc.update_dict(3, 0, [&](Dict& d) {
            d.set("Contents", Object(contents));
            d.set("Resources", Object(res));
        })) {
        std::abort();
    }
    exercise(doc);
    return 0;
}

}  // namespace reading_fuzz
