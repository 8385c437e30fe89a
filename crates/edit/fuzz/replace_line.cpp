// Replacing one line's text with arbitrary text over arbitrary pages: the edit never crashes,
// stays within its limits, and a refusal leaves the page object as it was.
//
// Input: a whole PDF (from "%PDF-"), whose first page's lines are replaced with a few fixed
// texts; or the new text, a line "%%content", then page content read with fonts of every kind
// (its first byte picks the line). Without that line the whole input is content and the text is
// fixed.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/parser.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Named: the library's entry points compile as one unit, and their local helpers
// share names.
namespace replace_line_fuzz {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using Doc = quorvant_cos::document::Document;
namespace lines = quorvant_edit::text::lines;
namespace rewrite = quorvant_edit::text::rewrite;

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

const char* const kTexts[] = {"plain text", "ab  ba", "\xd0\x9f\xd1\x80\xd0\xb8 \xce\xb1\xce\xb2",
                              "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 5.", "a\r\nb\tc?"};

// Replaces the line; on a refusal the page object must be unchanged.
void replace(Doc& doc, std::uint64_t line, std::string_view text) {
    const auto page = lines::page_dict(doc, 0);
    if (!page) return;
    const auto before = doc.get(page->id.num);
    const auto got = rewrite::replace_line(doc, 0, line, text);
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
        for (std::uint64_t i = 0; i < 2; ++i) {
            Doc doc = *opened;
            replace(doc, i, kTexts[(size + i) % std::size(kTexts)]);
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
    std::uint64_t line = 0;
    if (const auto cut = input.find("\n%%content\n"); cut != std::string_view::npos) {
        text = input.substr(0, cut);
        content = input.substr(cut + 11);
        if (!text.empty()) {
            line = static_cast<unsigned char>(text[0]) % 8;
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
    replace(doc, line, text);
    return 0;
}

}  // namespace replace_line_fuzz
