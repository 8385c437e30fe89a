// Arbitrary page content through the object gate, the added-item measurement and the object
// listing: none of them crashes, a listing keeps its promises (order, caps, usable boxes), and
// moving the first listed object either fails leaving the page as it was or gives a page that
// lists again with that object moved.
//
// Input: the content; a "%%stream" line starts another content stream, and a stream whose first
// line is "%%added" is an added text box (its /QVAdded has /Rect [10 10 110 40]). The page's
// resources hold a Helvetica /F1, an image /Im0 and a form /Fm0.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/objects/select.hpp"

// Named: the library's entry points compile as one unit, and their local helpers
// share names.
namespace objects_fuzz {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using Doc = quorvant_cos::document::Document;
namespace obj = quorvant_edit::objects;

const std::string kPdf =
    "%PDF-1.7\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
    ">> /XObject << /Im0 5 0 R /Fm0 6 0 R >> >> >> endobj\n"
    "4 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
    "endobj\n"
    "5 0 obj << /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
    "/Length 4 >> stream\nabcd\nendstream endobj\n"
    "6 0 obj << /Subtype /Form /BBox [0 0 10 10] /Length 0 >> stream\n\nendstream endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

Dict added_dict() {
    Dict params;
    params.set("Kind", Object::name("Text"));
    params.set("Text", Object(quorvant_cos::PdfString::text("box")));
    params.set("Rect", Object(Array{Object::integer(10), Object::integer(10), Object::integer(110),
                                    Object::integer(40)}));
    Dict d;
    d.set("QVMark", Object::name("Added"));
    d.set("QVAdded", Object(std::move(params)));
    return d;
}

void check(const std::vector<obj::EditableObject>& list) {
    if (list.size() > obj::kMaxObjects) std::abort();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& b = list[i].bounds;
        for (double v : b)
            if (!std::isfinite(v) || std::fabs(v) > 1e9) std::abort();
        if (!(b[0] < b[2]) || !(b[1] < b[3])) std::abort();
        if (i > 0 && !(list[i - 1].target < list[i].target)) std::abort();
    }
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
    std::string_view content(reinterpret_cast<const char*>(data), size);
    Doc doc = base;
    Array list;
    while (true) {
        const auto cut = content.find("\n%%stream\n");
        const auto piece = content.substr(0, cut);
        Dict dict = piece.starts_with("%%added\n") ? added_dict() : Dict{};
        list.emplace_back(doc.add(Object(Stream::from_raw(
            std::move(dict), std::vector<std::uint8_t>(piece.begin(), piece.end())))));
        if (cut == std::string_view::npos) break;
        content = content.substr(cut + 10);
    }
    if (!doc.update_dict(3, 0, [&](Dict& d) { d.set("Contents", Object(std::move(list))); }))
        std::abort();

    const auto gate = obj::checked_streams(doc, 0);
    const auto measured = obj::added_geometry(doc, 0);
    const auto listed = obj::editable_objects(doc, 0);
    if (listed && !gate) std::abort();
    if (!listed) return 0;
    check(*listed);
    if (measured) {
        for (std::size_t i = 0; i < measured->items.size(); ++i)
            if (i >= listed->size() || (*listed)[i].target != obj::ObjectTarget::added_item(i))
                std::abort();
    }
    if (listed->empty()) return 0;

    const auto first = listed->front();
    Doc moved = doc;
    const Object page_before = *moved.get(3);
    const std::vector<obj::ObjectTarget> selection{first.target};
    if (!obj::move_objects(moved, 0, selection, {3, -2})) {
        if (!(*moved.get(3) == page_before)) std::abort();
        return 0;
    }
    const auto again = obj::editable_objects(moved, 0);
    if (!again) std::abort();
    check(*again);
    return 0;
}

}  // namespace objects_fuzz
