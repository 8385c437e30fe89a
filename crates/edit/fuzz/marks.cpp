// Arbitrary bytes as a page's content: a (possibly shrunk) header and footer, a watermark over
// it and a background under it go on, and taking the three kinds off again leaves the page's
// own streams, in order, with nothing but wrappers beside them. (Content that restores more than
// it saves can hide a wrapper pair from the save/restore matching; such a pair stays.) A page
// whose marked content is nested too deeply refuses the marks on top.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/apply.hpp"

// Named: the library's entry points compile as one unit, and their local helpers
// share names.
namespace marks_fuzz {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using Doc = quorvant_cos::document::Document;
namespace apply = quorvant_edit::apply;
using quorvant_edit::added::MarkKind;

const std::string kPdf =
    "%PDF-1.7\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

Object contents_of(const Doc& doc) { return *doc.get(3)->as_dict()->get("Contents"); }

// The entries that are not wrapper streams.
Array without_wrappers(const Doc& doc) {
    Array out;
    const Object contents = contents_of(doc);
    for (const Object& e : *contents.as_array()) {
        const auto s = doc.resolve(e);
        if (s->as_stream() && s->as_stream()->dict.name("QVMark") == "Wrap") continue;
        out.push_back(e);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Doc base = [] {
        auto d = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(kPdf.begin(), kPdf.end()),
                              {}, Doc::kMaxDecodeLimit);
        if (!d) std::abort();
        return std::move(*d);
    }();
    if (size < 1) return 0;
    // The first byte cuts the rest into one or two streams.
    Doc doc = base;
    const std::size_t cut = 1 + (size - 1) * (data[0] % 4) / 4;
    Array list;
    for (const auto& [from, to] : {std::pair{std::size_t{1}, cut}, std::pair{cut, size}}) {
        if (from >= to && from != 1) continue;
        list.emplace_back(doc.add(Object(Stream::from_raw(Dict{}, std::vector<std::uint8_t>(data + from, data + to)))));
    }
    if (!doc.update_dict(3, 0, [&](Dict& d) { d.set("Contents", Object(std::move(list))); }))
        std::abort();
    const Object original = contents_of(doc);
    const std::vector<std::uint64_t> page{0};

    quorvant_edit::marks::HeaderFooter hf;
    hf.texts[1] = "Page <<1>> of <<n>>";
    hf.texts[4] = "<<Bates Number#8#1001#A-#>>";
    hf.shrink = (data[0] & 4u) != 0;
    quorvant_edit::marks::Watermark w;
    w.text = "DRAFT";
    quorvant_edit::marks::Background b;
    const bool top = apply::add_header_footer(doc, page, hf, false, {2024, 3, 5}).has_value();
    const bool over = apply::add_watermark(doc, page, w, false).has_value();
    if (top != over) std::abort();
    if (!apply::add_background(doc, page, b, false)) std::abort();
    for (MarkKind k : {MarkKind::Watermark, MarkKind::Background, MarkKind::HeaderFooter})
        if (!apply::remove_marks(doc, page, k)) std::abort();
    if (!(Object(without_wrappers(doc)) == original)) std::abort();
    return 0;
}

}  // namespace marks_fuzz
