// Writing a paragraph back in several looks with arbitrary text and ranges over arbitrary pages:
// the styled rewrite never crashes, stays within its limits and, when it refuses, leaves the page
// object as it was.
//
// Input: a whole PDF (from "%PDF-"), whose first page's first paragraphs are restyled with ranges
// made from its length; or a count byte n, then n range records of four bytes (start, end,
// look bits, value), the new text, a line "%%content", then page content read with fonts of
// every kind.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/parser.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/styled.hpp"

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
namespace styled_rewrite_fuzz {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using Doc = quorvant_cos::document::Document;
namespace blocks = quorvant_edit::text::blocks;
namespace lines = quorvant_edit::text::lines;
namespace styled = quorvant_edit::text::regions::styled;
using blocks::BlockStyle;
using blocks::RangeStyle;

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

// A range from four bytes: its ends, which looks it sets, and a value at the edges.
RangeStyle range_of(const unsigned char* r) {
    RangeStyle s;
    s.start = r[0];
    s.end = r[1];
    const unsigned bits = r[2];
    const double v = r[3] == 255 ? std::numeric_limits<double>::quiet_NaN() : r[3] * 0.5;
    if (bits & 1) s.size = v;
    if (bits & 2) s.color = blocks::Rgb{v / 127.5, 0, 1};
    if (bits & 4) s.char_spacing = v - 10;
    if (bits & 8) s.scale = v * 40;
    if (bits & 0x10) s.font = (bits & 0x80) ? "S" : "F1";
    if (bits & 0x20)
        s.standard = blocks::StandardFace{
            (bits & 0x40) != 0, static_cast<quorvant_edit::added::types::Family>(r[3] % 3),
            (bits & 0x80) != 0};
    if (bits & 0x40) s.underline = true;
    return s;
}

void restyle(Doc& doc, std::size_t paragraph, const std::optional<std::string>& text,
             const BlockStyle& style) {
    const auto page = lines::page_dict(doc, 0);
    if (!page) return;
    const auto page_lines = lines::text_lines(doc, 0);
    const auto found = blocks::text_blocks(doc, 0);
    if (!page_lines || !found || paragraph >= found->size()) return;
    const auto before = doc.get(page->id.num);
    const auto got =
        styled::rewrite_styled_block(doc, 0, (*found)[paragraph], *page_lines, text, style);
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
            BlockStyle style;
            const unsigned char r[4] = {static_cast<unsigned char>(size % 7),
                                        static_cast<unsigned char>(size % 7 + 4 + i),
                                        static_cast<unsigned char>(size * 13 + i), 20};
            style.ranges.push_back(range_of(r));
            restyle(doc, i, std::nullopt, style);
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
    std::string_view rest = input;
    BlockStyle style;
    if (!rest.empty()) {
        const std::size_t n = static_cast<unsigned char>(rest[0]) % 16;
        rest.remove_prefix(1);
        for (std::size_t k = 0; k < n && rest.size() >= 4; ++k) {
            style.ranges.push_back(range_of(reinterpret_cast<const unsigned char*>(rest.data())));
            rest.remove_prefix(4);
        }
    }
    std::optional<std::string> text;
    std::string_view content = rest;
    if (const auto cut = rest.find("\n%%content\n"); cut != std::string_view::npos) {
        text = std::string(rest.substr(0, cut));
        content = rest.substr(cut + 11);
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
    restyle(doc, 0, text, style);
    return 0;
}

}  // namespace styled_rewrite_fuzz
