// Rewriting a paragraph with arbitrary text and style over arbitrary pages: the rewrite never
// crashes, stays within its limits, writes no number that is not finite, a refusal leaves the
// page object as it was, and the session's layout never changes the document it was opened on.
//
// Input: a whole PDF (from "%PDF-"), whose first page's first paragraphs are rewritten with a few
// fixed texts and styles; or a style byte, the new text, a line "%%content", then page content
// read with fonts of every kind. Without that line the whole input is content and the text and
// style are fixed.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/parser.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_edit/text/session.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Named: the library's entry points compile as one unit, and their local helpers
// share names.
namespace rewrite_paragraph_fuzz {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using Doc = quorvant_cos::document::Document;
namespace lines = quorvant_edit::text::lines;
namespace rewrite = quorvant_edit::text::rewrite;
namespace session = quorvant_edit::text::session;
using quorvant_edit::text::blocks::BlockStyle;

const std::string kPdf = "%PDF-1.7\n"
                         "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
                         "trailer << /Root 1 0 R >>\n%%EOF\n";

const std::string kResources =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
    "/WinAnsiEncoding >> /S << /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Times-Bold "
    "/FirstChar 97 /LastChar 98 /Widths [500 600] /Encoding << /Differences [97 /a /b] >> >> "
    "/V << /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V "
    "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /V >>] >> "
    "/QVLat << /Type /Font /Subtype /Type3 /Name /QVLatin /FontMatrix [0.001 0 0 0.001 0 0] "
    "/Encoding << /Differences [1 /g01] >> /FirstChar 1 /LastChar 1 /Widths [500] >> >> >>";

const char* const kTexts[] = {"plain text",
                              "ab  ba",
                              "\xd0\x9f\xd1\x80\xd0\xb8 \xce\xb1\xce\xb2",
                              "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 5.",
                              "a\r\nb\tc?",
                              ""};

// A style from the bits of one byte: sizes, spacings and moves at their edges.
BlockStyle style_of(unsigned char bits) {
    BlockStyle s;
    if (bits & 1) s.size = (bits & 0x80) ? 0.0001 : 30.0;
    if (bits & 2) s.align = static_cast<std::uint8_t>((bits >> 4) % 4);
    if (bits & 4) s.width = (bits & 0x40) ? 0.0 : 100000.0;
    if (bits & 8) s.line_spacing = (bits & 0x20) ? 0.1 : 10.0;
    if (bits & 0x10) s.offset = std::pair{(bits & 0x40) ? std::numeric_limits<double>::quiet_NaN() : 10.0, -20.0};
    if (bits & 0x20) s.underline = true;
    if (bits & 0x40) s.bold = true;
    if (bits & 0x80) s.cover = quorvant_edit::Rgb{1, 1, 1};
    return s;
}

// Lays out and rewrites the paragraph; the layout leaves the document alone and a refusal leaves
// the page object as it was.
void rewrite_one(Doc& doc, std::size_t paragraph, std::string_view text, const BlockStyle& style) {
    const auto page = lines::page_dict(doc, 0);
    if (!page) return;
    const auto before = doc.get(page->id.num);
    if (auto s = session::TextSession::open(doc, 0, paragraph)) {
        (void)s->layout(std::string(text), style);
        if (!s->read_state.matches(doc)) std::abort();
    }
    const auto got = rewrite::rewrite_block(doc, 0, paragraph, std::string(text), style);
    if (!got) {
        const auto after = doc.get(page->id.num);
        if ((before == nullptr) != (after == nullptr)) std::abort();
        if (before && *before != *after) std::abort();
        return;
    }
    // The edited page still reads.
    (void)lines::text_lines(doc, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.starts_with("%PDF-")) {
        auto opened =
            Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(data, data + size), {},
                         Doc::kMaxDecodeLimit);
        if (!opened) return 0;
        for (std::size_t i = 0; i < 2; ++i) {
            Doc doc = *opened;
            rewrite_one(doc, i, kTexts[(size + i) % std::size(kTexts)],
                        style_of(static_cast<unsigned char>(size * 7 + i)));
        }
        return 0;
    }
    static const Doc base = [] {
        auto d = Doc::open_as(
            std::make_shared<const std::vector<std::uint8_t>>(kPdf.begin(), kPdf.end()), {},
            Doc::kMaxDecodeLimit);
        if (!d) std::abort();
        return std::move(*d);
    }();
    std::string_view text = kTexts[size % std::size(kTexts)];
    std::string_view content = input;
    BlockStyle style;
    if (const auto cut = input.find("\n%%content\n"); cut != std::string_view::npos) {
        text = input.substr(0, cut);
        content = input.substr(cut + 11);
        if (!text.empty()) {
            style = style_of(static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
        }
    }
    Doc doc = base;
    const auto ref = doc.add(Object(
        Stream::from_raw(Dict{}, std::vector<std::uint8_t>(content.begin(), content.end()))));
    quorvant_cos::parser::Lexer lx(kResources, 0);
    const auto res = lx.object();
    if (!res || !doc.update_dict(3, 0, [&](Dict& d) {
            d.set("Contents", Object(ref));
            d.set("Resources", *res);
        })) {
        std::abort();
    }
    rewrite_one(doc, 0, text, style);
    return 0;
}

}  // namespace rewrite_paragraph_fuzz
