/*
 * Places pictures on pages, prepares files for use as marks, and finds, exports and compares the
 * image objects in a document. The first part is plain rectangle arithmetic plus mark_source,
 * which adds a file to the document as a form or an image. The second part works on object
 * references: one path walks the nested resources of a form to its largest picture, and another
 * looks through added items for an image whose file equals the given bytes.
 */
#include "quorvant_engine/pictures.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_create/service.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_engine/codec.hpp"
#include "quorvant_export/service.hpp"
#include "quorvant_organize/service.hpp"

namespace quorvant_engine::pictures {

// Gives the largest rectangle of the picture's proportions that fits in rect, on the same centre.
// A picture of 50 × 50 in 0, 0, 200, 100 has scale 2 and becomes 50, 0, 150, 100. The corners of
// rect may come in either order. If a size is zero, negative or not finite, the sorted rect is
// returned unfitted.
Rect fit_picture(const Rect& rect, double width, double height) {
    for (double v : rect)
        if (!std::isfinite(v)) return rect;
    const Rect r{std::min(rect[0], rect[2]), std::min(rect[1], rect[3]),
                 std::max(rect[0], rect[2]), std::max(rect[1], rect[3])};
    const double rw = r[2] - r[0];
    const double rh = r[3] - r[1];
    auto usable = [](double v) { return std::isfinite(v) && v > 0; };
    if (!usable(rw) || !usable(rh) || !usable(width) || !usable(height)) return r;
    const double s = std::min(rw / width, rh / height);
    const double fw = width * s;
    const double fh = height * s;
    // When the proportions already agree, the sorted corners are kept exactly, so fitting the same
    // rectangle repeatedly doesn't make it drift by rounding.
    if (std::abs(fw - rw) <= 1e-9 * rw && std::abs(fh - rh) <= 1e-9 * rh) return r;
    const double cx = (r[0] + r[2]) / 2;
    const double cy = (r[1] + r[3]) / 2;
    return {cx - fw / 2, cy - fh / 2, cx + fw / 2, cy + fh / 2};
}

Rect centred_on_page(double page_width, double page_height, double w, double h) {
    // Shrinks the picture to at most 80 % of the page each way, but never enlarges it, because of
    // the 1.0. On a page of 600 × 800, a picture of 960 × 480 gets scale 0.5 and lands at 60, 280,
    // 540, 520.
    const double s = std::min({0.8 * page_width / w, 0.8 * page_height / h, 1.0});
    return {(page_width - s * w) / 2, (page_height - s * h) / 2, (page_width + s * w) / 2,
            (page_height + s * h) / 2};
}

namespace {

bool looks_like_pdf(const doc_state::Bytes& bytes) {
    if (!bytes) return false;
    // The marker may follow some leading bytes, so it is searched for in the first 1024 and not
    // only at the start.
    const std::size_t n = std::min<std::size_t>(bytes->size(), 1024);
    const std::string_view head(reinterpret_cast<const char*>(bytes->data()), n);
    return head.find("%PDF-") != std::string_view::npos;
}

}  // namespace

// Adds the mark's content to doc and returns its reference and size; the last field is true for an
// image and false for a PDF page. Only the PDF case uses file.page. The choice goes by the file's
// content, not by its name.
quorvant_core::Result<MarkSource, EditError> mark_source(const Services& services,
                                                         quorvant_cos::document::Document& doc,
                                                         const doc_state::MarkFile& file) {
    using quorvant_cos::document::Document;
    if (looks_like_pdf(file.bytes)) {
        auto source = Document::open_as(file.bytes, {}, Document::kMaxDecodeLimit);
        if (!source)
            return std::unexpected(EditError(EditError::Kind::Source,
                                             file.name + ": " + source.error().message()));
        auto form = services.organize->page_as_form(doc, *source, file.page);
        if (!form) return std::unexpected(EditError(form.error()));
        return MarkSource{{form->num, form->generation}, {form->width, form->height}, false};
    }
    // Missing bytes become an empty buffer, so the service receives a valid pointer and its own
    // error is what the user sees.
    auto bytes = file.bytes ? file.bytes : std::make_shared<const std::vector<std::uint8_t>>();
    auto image = services.create->image_xobject(doc, file.name, bytes);
    if (!image) return std::unexpected(EditError(image.error()));
    return MarkSource{{image->num, image->generation}, {image->width, image->height}, true};
}

}  // namespace quorvant_engine::pictures

namespace quorvant_engine::copy_image {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::document::Document;

// Packs number and generation into one value for the sets of objects already seen: object 5,
// generation 1 becomes 5 × 65536 + 1 = 327681.
std::uint64_t key(Ref r) { return (std::uint64_t{r.first} << 16) | r.second; }

// The dictionary of a stream object, or none.
const quorvant_cos::Stream* stream_of(const quorvant_cos::document::ObjectPtr& obj) {
    return obj ? obj->as_stream() : nullptr;
}

// True only when JPXDecode is the sole filter, given as a name or as an array of one. The stored
// bytes are then the JPEG 2000 data itself; behind a further filter they would still be encoded.
bool jpx_only(const Dict& d) {
    const auto* f = d.get("Filter");
    if (!f) return false;
    if (auto n = f->as_name()) return *n == "JPXDecode";
    if (const auto* a = f->as_array(); a && a->size() == 1) {
        auto n = (*a)[0].as_name();
        return n && *n == "JPXDecode";
    }
    return false;
}

// An integer, or a real with no fractional part, within 0 … 2^32 − 1.
std::optional<std::uint32_t> dimension(const Document& doc, const Dict& d, std::string_view k) {
    // The value may be a reference to a number kept elsewhere, so it is resolved before its type
    // is tested.
    const auto* v = d.get(k);
    if (!v) return std::nullopt;
    auto obj = doc.resolve(*v);
    if (!obj) return std::nullopt;
    if (auto i = obj->as_int()) {
        if (*i < 0 || *i > 0xFFFFFFFFLL) return std::nullopt;
        return static_cast<std::uint32_t>(*i);
    }
    if (auto f = obj->as_f64()) {
        if (!std::isfinite(*f) || *f != std::floor(*f) || *f < 0 || *f > 4294967295.0)
            return std::nullopt;
        return static_cast<std::uint32_t>(*f);
    }
    return std::nullopt;
}

}  // namespace

quorvant_core::Result<ImageFile, std::string> picture_file(const Services& services,
                                                           const Document& doc, Ref ref) {
    auto obj = doc.get(ref.first);
    if (const auto* s = stream_of(obj)) {
        auto subtype = s->dict.name("Subtype");
        if (subtype && *subtype == "Image" && jpx_only(s->dict)) {
            // The stored bytes are handed out as they are, without going through the export
            // service.
            const auto raw = s->data.view();
            return ImageFile{"jp2", {raw.begin(), raw.end()}};
        }
    }
    auto file = services.exporting->image_file(doc, ref.first, ref.second);
    if (!file) return std::unexpected(file.error().message());
    return ImageFile{file->kind, std::move(file->bytes)};
}

// Tells whether the image object ref would export to exactly these bytes. The tests run from cheap
// to costly: type, then signature and size, and only then a full export to compare.
bool is_picture(const Services& services, const Document& doc, Ref ref,
                std::span<const std::uint8_t> bytes) {
    // Lookup below goes by number alone, so the generation is compared here; otherwise a stale
    // reference could match a newer object that reuses the number. Number 0 is never a usable
    // object in a PDF.
    if (ref.first == 0 || doc.generation(ref.first) != ref.second) return false;
    auto obj = doc.get(ref.first);
    const auto* s = stream_of(obj);
    if (!s) return false;
    auto subtype = s->dict.name("Subtype");
    if (!subtype || *subtype != "Image") return false;
    if (jpx_only(s->dict)) {
        const auto raw = s->data.view();
        // Sizes are compared first because this form of std::equal reads as many bytes from the
        // second range as the first one has.
        return raw.size() == bytes.size() && std::equal(raw.begin(), raw.end(), bytes.begin());
    }
    const auto width = dimension(doc, s->dict, "Width");
    const auto height = dimension(doc, s->dict, "Height");
    if (!width || !height) return false;
    // The count is capped at the actual size, since asking a span for more than it holds is
    // undefined.
    if (!codec::recognise(bytes.first(std::min<std::size_t>(bytes.size(), 16)))) return false;
    auto dims = codec::dimensions(bytes, codec::kCompareLimit);
    if (!dims || dims->width != *width || dims->height != *height) return false;
    auto file = picture_file(services, doc, ref);
    return file && file->bytes.size() == bytes.size() &&
           std::equal(file->bytes.begin(), file->bytes.end(), bytes.begin());
}

std::optional<Ref> added_picture(const Services& services, const Document& doc,
                                 std::span<const std::uint8_t> bytes) {
    std::unordered_set<std::uint64_t> tried;
    auto items = services.edit->list_added(doc);
    if (!items) return std::nullopt;
    for (const auto& item : *items) {
        const auto* image = item.content.image();
        if (!image) continue;
        const Ref ref{image->image.num, image->image.generation};
        // One image may be placed many times; it is compared once, as each comparison may mean an
        // export.
        if (!tried.insert(key(ref)).second) continue;
        if (is_picture(services, doc, ref, bytes)) return ref;
    }
    return std::nullopt;
}

std::optional<Dict> resources(const Document& doc, Ref ref) {
    const auto* s = stream_of(doc.get(ref.first));
    if (!s) return std::nullopt;
    const auto* r = s->dict.get("Resources");
    if (!r) return std::nullopt;
    return doc.dict(*r);
}

// Walks the XObject entries depth first and leaves the largest image by pixel count in best.
// visited is shared by the whole walk, so forms that refer to each other don't loop and an object
// used twice is looked at once.
void collect(const Document& doc, const Dict& res, std::uint32_t depth,
             std::unordered_set<std::uint64_t>& visited, std::optional<Best>& best) {
    if (depth > 12) return;
    const auto* x = res.get("XObject");
    if (!x) return;
    auto xobjects = doc.dict(*x);
    if (!xobjects) return;
    for (const auto& [name, value] : *xobjects) {
        auto r = value.as_ref();
        // An entry that is not a reference is skipped: the answer has to be a reference, and a
        // stream can't stand directly in a dictionary.
        if (!r) continue;
        const Ref ref{r->num, r->generation};
        if (!visited.insert(key(ref)).second) continue;
        auto obj = doc.get(ref.first);
        const auto* s = stream_of(obj);
        if (!s) continue;
        auto subtype = s->dict.name("Subtype");
        if (!subtype) continue;
        if (*subtype == "Form") {
            if (auto inner = resources(doc, ref)) collect(doc, *inner, depth + 1, visited, best);
        } else if (*subtype == "Image") {
            auto w = s->dict.integer("Width");
            auto h = s->dict.integer("Height");
            if (!w || !h || *w < 1 || *h < 1) continue;
            const auto uw = static_cast<std::uint64_t>(*w);
            const auto uh = static_cast<std::uint64_t>(*h);
            // Huge sizes are capped at the largest 64-bit value instead of wrapping to a small
            // area.
            const std::uint64_t area = uw > UINT64_MAX / uh ? UINT64_MAX : uw * uh;
            // Strictly greater, so among equal areas the first one met stays. 640 × 480 gives
            // 307200 and beats 100 × 100 with 10000.
            if (!best || area > best->area) best = Best{ref, area};
        }
    }
}

std::optional<Ref> picture_in_form(const Document& doc, Ref form) {
    // The form itself counts as visited from the start, so one that lists itself is not entered
    // again.
    std::unordered_set<std::uint64_t> visited{key(form)};
    auto res = resources(doc, form);
    if (!res) return std::nullopt;
    std::optional<Best> best;
    collect(doc, *res, 0, visited, best);
    if (!best) return std::nullopt;
    return best->ref;
}

}  // namespace quorvant_engine::copy_image
