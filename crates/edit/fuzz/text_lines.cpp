// Arbitrary content and resources read as page text: the reading never crashes and stays within
// its limits, and splicing every operator back unchanged gives the streams' own bytes.
//
// Input: resources written as a PDF dictionary, a line "%%content", then the content; without that
// line the whole input is content read with a few fonts of every kind. A "%%stream" line in the
// content starts another content stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/parser.hpp"
#include "quorvant_edit/text/lines.hpp"

// Named: the library's entry points compile as one unit, and their local helpers
// share names.
namespace text_lines_fuzz {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using Doc = quorvant_cos::document::Document;
namespace lines = quorvant_edit::text::lines;

const std::string kPdf =
    "%PDF-1.7\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

const std::string kResources =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
    "/WinAnsiEncoding >> /V << /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V "
    "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /V /DW2 [880 -1000] >>] >> "
    "/T3 << /Type /Font /Subtype /Type3 /Name /QVLatin /FontMatrix [0.001 0 0 0.001 0 0] "
    "/Encoding << /Differences [97 /a /g1] >> /FirstChar 97 /LastChar 98 /Widths [500 600] >> >> "
    "/ExtGState << /G << /ca 0.5 /BM /Multiply /D [[1 2] 0] >> >> "
    "/Properties << /P0 << /ActualText (fi) >> >> >>";

Dict parse_dict(std::string_view text) {
    quorvant_cos::parser::Lexer lx(text, 0);
    auto v = lx.object();
    if (v && v->as_dict()) return *v->as_dict();
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Doc base = [] {
        auto d = Doc::open_as(
            std::make_shared<const std::vector<std::uint8_t>>(kPdf.begin(), kPdf.end()), {},
            Doc::kMaxDecodeLimit);
        if (!d) std::abort();
        return std::move(*d);
    }();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view res_text = kResources;
    std::string_view content = input;
    if (const auto cut = input.find("\n%%content\n"); cut != std::string_view::npos) {
        res_text = input.substr(0, cut);
        content = input.substr(cut + 11);
    }
    Doc doc = base;
    Array list;
    while (true) {
        const auto cut = content.find("\n%%stream\n");
        const auto piece = content.substr(0, cut);
        list.emplace_back(doc.add(Object(Stream::from_raw(
            Dict{}, std::vector<std::uint8_t>(piece.begin(), piece.end())))));
        if (cut == std::string_view::npos) break;
        content = content.substr(cut + 10);
    }
    const Dict res = parse_dict(res_text);
    if (!doc.update_dict(3, 0, [&](Dict& d) {
            d.set("Contents", Object(std::move(list)));
            d.set("Resources", Object(res));
        })) {
        std::abort();
    }
    const auto page = lines::page_dict(doc, 0);
    if (!page) std::abort();
    for (const bool properties : {true, false}) {
        const auto got = lines::text_lines_in(doc, *page, properties);
        if (!got) continue;
        for (const auto& l : *got) {
            if (l.ops.empty() || l.text.empty()) std::abort();
            if (!l.runs.empty() && l.runs.back().boxes_end != l.word_boxes.size()) std::abort();
        }
    }
    const auto streams = lines::content_streams(doc, *page);
    if (!streams) std::abort();
    const auto joined = lines::join(*streams);
    const auto parsed = quorvant_content::parse_pieces(joined.bytes, joined.ends);
    const auto same = lines::splice(joined, parsed.ops, [](std::size_t) { return lines::SpliceEdit{}; });
    if (same.size() != streams->size()) std::abort();
    for (std::size_t i = 0; i < same.size(); ++i) {
        if (same[i] != (*streams)[i].bytes) std::abort();
    }
    return 0;
}

}  // namespace text_lines_fuzz
