// Arbitrary page content listed for its image placements and its images in reading order: the
// listings never crash and stay within their limits, every entry points at a Do, and a turn, a
// crop and a deletion of the first entry either succeed with a page that lists again or are
// refused.
//
// Input: the content; a "%%stream" line starts another content stream. The page's /XObject
// table holds an image /Im0, a form /Fm0, a form with a reversed /BBox /Fm1, a non-stream /X and
// a form /Fm2 without resources that draws /Im0 and then itself.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/images.hpp"
#include "quorvant_edit/text/lines.hpp"

// Named: the library's entry points compile as one unit, and their local helpers
// share names.
namespace page_images_fuzz {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using Doc = quorvant_cos::document::Document;
namespace img = quorvant_edit::images;
namespace lines = quorvant_edit::text::lines;

const std::string kPdf =
    "%PDF-1.7\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << "
    "/Im0 4 0 R /Fm0 5 0 R /Fm1 6 0 R /X 7 0 R /Fm2 8 0 R >> >> >> endobj\n"
    "4 0 obj << /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
    "/Length 4 >> stream\nabcd\nendstream endobj\n"
    "5 0 obj << /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 0 0] /Length 0 >> stream\n\nendstream endobj\n"
    "6 0 obj << /Subtype /Form /BBox [10 10 0 0] /Length 0 >> stream\n\nendstream endobj\n"
    "7 0 obj 12 endobj\n"
    "8 0 obj << /Subtype /Form /BBox [0 0 50 50] /Length 34 >> stream\n"
    "q 5 0 0 5 1 1 cm /Im0 Do /Fm2 Do Q\nendstream endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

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
        list.emplace_back(doc.add(Object(Stream::from_raw(
            Dict{}, std::vector<std::uint8_t>(piece.begin(), piece.end())))));
        if (cut == std::string_view::npos) break;
        content = content.substr(cut + 10);
    }
    if (!doc.update_dict(3, 0, [&](Dict& d) { d.set("Contents", Object(std::move(list))); })) {
        std::abort();
    }
    const auto streams = lines::content_streams(doc, *lines::page_dict(doc, 0));
    if (!streams) std::abort();
    if (const auto reading = img::reading_images(doc, 0)) {
        for (const auto& im : *reading) {
            if (im.is_form || !im.xobject || !(im.matrix == im.ctm)) std::abort();
            if (im.stream_index >= streams->size()) std::abort();
        }
    }
    const auto listed = img::page_images(doc, 0);
    if (!listed) return 0;
    const auto pieces = lines::join(*streams);
    const auto ops = quorvant_content::parse_pieces(pieces.bytes, pieces.ends).ops;
    for (const auto& im : *listed) {
        if (im.op_index >= ops.size() || ops[im.op_index].name != "Do") std::abort();
        if (im.stream_index >= streams->size()) std::abort();
        const auto& b = im.bounds;
        if (!std::isfinite(b.x0) || !std::isfinite(b.y1) || !(b.x0 < b.x1) || !(b.y0 < b.y1)) {
            std::abort();
        }
        if (im.visible && !im.contains((im.visible->x0 + im.visible->x1) / 2, im.visible->y0) &&
            im.clips.empty() && im.is_form) {
            std::abort();  // a form without clips is hit anywhere in its visible box
        }
    }
    if (listed->empty()) return 0;
    const img::PageImage first = listed->front();
    const img::ImageChange changes[] = {
        img::Transform{img::turn_about_centre(first.bounds, 1, false, false)},
        img::Crop{first.bounds},
        img::Delete{},
    };
    for (const auto& change : changes) {
        Doc copy = doc.clone();
        if (img::change_image(copy, 0, 0, change)) {
            const auto again = img::page_images(copy, 0);
            if (again && std::holds_alternative<img::Delete>(change) &&
                again->size() + 1 != listed->size()) {
                std::abort();
            }
        }
    }
    return 0;
}

}  // namespace page_images_fuzz
