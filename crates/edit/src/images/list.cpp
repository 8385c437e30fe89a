// Listing a page's placements and following the graphics state that clips them.

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_edit/images.hpp"
#include "images/sizes.hpp"

namespace quorvant_edit::images {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_geom::path::Path;
using quorvant_geom::path::Point;
namespace lines = text::lines;

namespace {

constexpr double kMaxCoordinate = 1e12;
constexpr std::size_t kMaxPathElements = 16384;
constexpr std::size_t kMaxSaved = 4096;
constexpr std::size_t kMaxClips = 256;
constexpr std::size_t kMaxImages = 100000;

EditError list_error(std::string text) { return EditError::message_of(std::move(text)); }

Point map(const Matrix& m, double x, double y) {
    return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

bool takes_coordinates(std::string_view name) {
    return name == "c" || name == "l" || name == "m" || name == "v" || name == "y" ||
           name == "re" || name == "cm";
}

bool paints(std::string_view n) {
    return n == "B" || n == "B*" || n == "b" || n == "b*" || n == "f" || n == "F" || n == "f*" ||
           n == "S" || n == "s" || n == "n";
}

// A dictionary, or a stream's dictionary, behind `value`.
std::optional<Dict> value_dict_behind(const Document& doc, const Object& value) {
    auto obj = doc.resolve(value);
    if (const auto* d = obj->as_dict()) return *d;
    if (const auto* s = obj->as_stream()) return s->dict;
    return std::nullopt;
}

bool finite(const Matrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) &&
           std::isfinite(m.d) && std::isfinite(m.e) && std::isfinite(m.f);
}

}  // namespace

// Zero stands for unknown: a missing, non-integer, zero or negative value gives 0. Large values
// are capped, so 5000000000 becomes 4294967295.
std::uint32_t pixel_size(const Dict& d, std::string_view key) {
    const Object* v = d.get(key);
    if (!v) return 0;
    auto n = v->as_int();
    if (!n || *n <= 0) return 0;
    return static_cast<std::uint32_t>(
        std::min<std::int64_t>(*n, std::numeric_limits<std::uint32_t>::max()));
}

const std::vector<ClipRef>& Clips::items() const {
    static const std::vector<ClipRef> none;
    return list_ ? *list_ : none;
}

// Copies the list and adds to the copy, so states saved by q keep the clips they had even though
// copies of a Clips share one list.
Clips Clips::with(ClipRef clip) const {
    auto grown = std::make_shared<std::vector<ClipRef>>(items());
    grown->push_back(std::move(clip));
    Clips out;
    out.list_ = std::move(grown);
    return out;
}

// Gives nothing for an empty overlap, and boxes that merely touch count as empty: x ranges 0 to 10
// and 10 to 20 leave 10 to 10. A NaN edge in b is ignored in favour of a's edge; an edge that is
// still not finite gives nothing.
std::optional<Rect> intersection(const Rect& a, const Rect& b) {
    auto lo = [](double x, double y) { return std::isnan(y) ? x : std::max(x, y); };
    auto hi = [](double x, double y) { return std::isnan(y) ? x : std::min(x, y); };
    Rect r{lo(a.x0, b.x0), lo(a.y0, b.y0), hi(a.x1, b.x1), hi(a.y1, b.y1)};
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) ||
        !std::isfinite(r.y1))
        return std::nullopt;
    if (!(r.x0 < r.x1) || !(r.y0 < r.y1)) return std::nullopt;
    return r;
}

// Follows the operators that bear on clipping, to be called in content order. Points are mapped by
// the ctm in force when they arrive, so the path is already in page space and a later cm does not
// move it. An operator whose operands do not read as the needed numbers is skipped, while an
// out-of-range coordinate or an exceeded limit fails the call.
Result<void> ImageState::apply(const Op& op) {
    const std::string_view name = op.name;
    if (takes_coordinates(name)) {
        for (const Object& o : op.operands) {
            if (o.kind() != Object::Kind::Integer && o.kind() != Object::Kind::Real) continue;
            const double v = *o.as_f64();
            if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) {
                return std::unexpected(list_error("the image path contains invalid coordinates"));
            }
        }
    }
    if (path.size() > kMaxPathElements || saved.size() > kMaxSaved ||
        current.clips.size() > kMaxClips) {
        return std::unexpected(
            list_error("the image clip or graphics state exceeds its complexity budget"));
    }
    const Matrix& m = current.ctm;
    if (name == "q") {
        // The path and pending_clip live outside current, so q and Q leave them alone.
        saved.push_back(current);
    } else if (name == "Q") {
        if (!saved.empty()) {
            current = std::move(saved.back());
            saved.pop_back();
        }
    } else if (name == "cm") {
        // The operand matrix goes before the old one: after a scale by 2, a cm moving by 5 shifts
        // the page position by 10.
        if (auto n = op.nums<6>()) current.ctm = Matrix{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]}.then(m);
    } else if (name == "m") {
        if (auto n = op.nums<2>()) path.move_to(map(m, (*n)[0], (*n)[1]));
    } else if (name == "l") {
        // With an empty path there is no current point to draw from, so the segment is ignored.
        if (auto n = op.nums<2>(); n && !path.empty()) path.line_to(map(m, (*n)[0], (*n)[1]));
    } else if (name == "c") {
        if (auto n = op.nums<6>(); n && !path.empty()) {
            path.cubic_to(map(m, (*n)[0], (*n)[1]), map(m, (*n)[2], (*n)[3]),
                          map(m, (*n)[4], (*n)[5]));
        }
    } else if (name == "v") {
        if (auto n = op.nums<4>(); n && !path.empty() &&
                                   path.elements().back().verb != quorvant_geom::path::Verb::Close) {
            // Not after a close, so the current point is the last element's end.
            const auto& last = path.elements().back();
            // The end point is the last one stored for the verb. It serves as the first control
            // point of v and is copied out before the path grows.
            const Point from = last.verb == quorvant_geom::path::Verb::Cubic  ? last.pts[2]
                               : last.verb == quorvant_geom::path::Verb::Quad ? last.pts[1]
                                                                              : last.pts[0];
            path.cubic_to(from, map(m, (*n)[0], (*n)[1]), map(m, (*n)[2], (*n)[3]));
        }
    } else if (name == "y") {
        if (auto n = op.nums<4>(); n && !path.empty()) {
            const Point end = map(m, (*n)[2], (*n)[3]);
            path.cubic_to(map(m, (*n)[0], (*n)[1]), end, end);
        }
    } else if (name == "h") {
        if (!path.empty()) path.close();
    } else if (name == "re") {
        if (auto n = op.nums<4>()) {
            const double x = (*n)[0], y = (*n)[1], w = (*n)[2], h = (*n)[3];
            // The corners are mapped singly because a turned or skewed ctm makes the rectangle a
            // parallelogram.
            path.move_to(map(m, x, y));
            path.line_to(map(m, x + w, y));
            path.line_to(map(m, x + w, y + h));
            path.line_to(map(m, x, y + h));
            path.close();
        }
    } else if (name == "W") {
        // W just records the rule; the clip is applied by the operator that ends the path.
        pending_clip = Pending::NonZero;
    } else if (name == "W*") {
        pending_clip = Pending::EvenOdd;
    } else if (paints(name)) {
        if (pending_clip != Pending::None) {
            const Rect old = current.clip_box;
            std::optional<Rect> cut;
            // The box is a quick bound; the exact path is kept in clips for contains(). With no
            // overlap the box becomes 0 0 0 0, and since intersecting with that is empty too,
            // nothing counts as visible until a Q restores an earlier state.
            if (auto b = path.bounds()) cut = intersection(Rect{b->x0, b->y0, b->x1, b->y1}, old);
            current.clip_box = cut.value_or(Rect{0, 0, 0, 0});
            current.clips = current.clips.with(std::make_shared<const ClipPath>(
                ClipPath{path, pending_clip == Pending::EvenOdd}));
            pending_clip = Pending::None;
        }
        path.clear();
    }
    return {};
}

// Tests from cheap to exact: the visible box, the image's own shape, then the clip paths. For an
// image the point is carried back through the matrix into the unit square: with (100 0 0 50 10 20)
// the point (60, 45) gives u = 0.5 and v = 0.5. A Form skips that step, so the corners of the box
// around a turned one count as inside unless a clip excludes them.
bool PageImage::contains(double x, double y) const {
    if (!std::isfinite(x) || !std::isfinite(y) || !visible) return false;
    if (x < visible->x0 || x > visible->x1 || y < visible->y0 || y > visible->y1) return false;
    if (!is_form) {
        const Matrix& m = matrix;
        const double det = m.a * m.d - m.b * m.c;
        if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
        const double u = (m.d * (x - m.e) - m.c * (y - m.f)) / det;
        const double v = (m.a * (y - m.f) - m.b * (x - m.e)) / det;
        if (!(u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0)) return false;
    }
    for (const ClipRef& clip : clips) {
        const std::int64_t w = clip->path.winding({x, y});
        // A negative winding such as -1 leaves a remainder of -1, so the test is against 0 rather
        // than 1.
        const bool inside = clip->even_odd ? (w % 2 != 0) : (w != 0);
        if (!inside) return false;
    }
    return true;
}

// Lists the images and Forms that the page's own content draws, in drawing order; what a Form
// draws inside itself is not listed. A position in the result is the index change_image takes, so
// a change to the filters here shifts the meaning of indices. Entries that cannot be resolved or
// placed are passed over, but a failure in apply() ends the listing.
Result<std::vector<PageImage>> page_images(const Document& doc, std::uint64_t page) {
    auto record = lines::page_dict(doc, page);
    if (!record) return std::unexpected(std::move(record).error());

    Dict table;
    if (const Object* res = record->dict.get("Resources")) {
        if (auto resources = value_dict_behind(doc, *res)) {
            if (const Object* xo = resources->get("XObject")) {
                if (auto t = value_dict_behind(doc, *xo)) table = std::move(*t);
            }
        }
    }

    ImageState state(record->crop(doc));
    quorvant_cos::budget::DecodeBudget budget;
    auto streams = lines::content_streams_within(doc, *record, budget);
    if (!streams) return std::unexpected(std::move(streams).error());
    const auto pieces = lines::join(*streams);
    const auto parsed = quorvant_content::parse_pieces(pieces.bytes, pieces.ends);

    std::vector<PageImage> out;
    for (std::size_t i = 0; i < parsed.ops.size(); ++i) {
        const Op& op = parsed.ops[i];
        if (auto applied = state.apply(op); !applied) {
            return std::unexpected(std::move(applied).error());
        }
        if (op.name != "Do" || op.operands.empty()) continue;
        auto xname = op.operands.front().as_name();
        if (!xname) continue;
        const Object* entry = table.get(*xname);
        if (!entry) continue;
        const auto target = doc.resolve(*entry);
        const auto* stream = target->as_stream();
        if (!stream) continue;
        const auto subtype = stream->dict.name("Subtype");
        if (!subtype) continue;

        // An Image is the unit square carried by the ctm. A Form is its BBox carried by its own
        // Matrix and then by the ctm.
        Matrix matrix = state.current.ctm;
        Rect box{0, 0, 1, 1};
        bool form = false;
        if (*subtype == "Form") {
            const auto bbox = doc.resolve(stream->dict.get("BBox") ? *stream->dict.get("BBox")
                                                                   : Object());
            const auto* arr = bbox->as_array();
            if (!arr || arr->size() != 4) continue;
            std::array<double, 4> v{};
            bool numbers = true;
            for (std::size_t k = 0; k < 4; ++k) {
                const auto kind = (*arr)[k].kind();
                if (kind != Object::Kind::Integer && kind != Object::Kind::Real) numbers = false;
                else v[k] = *(*arr)[k].as_f64();
            }
            if (!numbers) continue;
            Matrix fm;
            if (const Object* mo = stream->dict.get("Matrix")) {
                const auto resolved = doc.resolve(*mo);
                const auto* ma = resolved->as_array();
                auto parsed_m = ma ? Matrix::from_operands(*ma) : std::nullopt;
                if (!parsed_m) continue;
                fm = *parsed_m;
            }
            matrix = fm.then(state.current.ctm);
            box = Rect{v[0], v[1], v[2], v[3]};
            form = true;
        } else if (*subtype != "Image") {
            continue;
        }
        if (!(box.x0 < box.x1) || !(box.y0 < box.y1)) continue;
        if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) ||
            !std::isfinite(box.y1) || !finite(matrix))
            continue;
        const Rect bounds = matrix.bbox(box);
        if (!std::isfinite(bounds.x0) || !std::isfinite(bounds.y0) ||
            !std::isfinite(bounds.x1) || !std::isfinite(bounds.y1) ||
            !(bounds.x0 < bounds.x1) || !(bounds.y0 < bounds.y1))
            continue;
        if (out.size() >= kMaxImages) {
            return std::unexpected(list_error(fmt::format("the page draws more than {} images", kMaxImages)));
        }
        PageImage image;
        // Empty when the clip hides the image; the image is still listed, so it keeps its index
        // and can be edited.
        image.visible = intersection(bounds, state.current.clip_box);
        image.clip_box = state.current.clip_box;
        image.name = quorvant_core::utf8::lossy(*xname);
        image.clips = state.current.clips;
        image.bounds = bounds;
        image.matrix = matrix;
        image.stream_index = pieces.piece_of(op.range.start);
        // Counts operators across the joined streams, not within one stream; change_image finds
        // the Do by it.
        image.op_index = i;
        // Kept without the Form's Matrix, because an edit inserts its cm ahead of the Do, where
        // this is the matrix in force.
        image.ctm = state.current.ctm;
        image.xobject = entry->as_ref();
        if (!form) {
            image.width = pixel_size(stream->dict, "Width");
            image.height = pixel_size(stream->dict, "Height");
        }
        image.is_form = form;
        out.push_back(std::move(image));
    }
    return out;
}

// Leaves out images drawn by the content streams named in added. A kept image carries its index in
// the full list, since positions in the shortened result would not suit change_image: with three
// images and the second left out, the indices are 0 and 2.
std::vector<std::pair<std::size_t, PageImage>> selectable_images(
    std::span<const PageImage> images, const lines::StreamList& streams,
    const std::set<ObjRef>& added) {
    std::vector<std::pair<std::size_t, PageImage>> out;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const PageImage& image = images[i];
        if (image.stream_index < streams.size()) {
            auto ref = streams[image.stream_index].entry.as_ref();
            if (ref && added.contains(*ref)) continue;
        }
        out.emplace_back(i, image);
    }
    return out;
}

}  // namespace quorvant_edit::images
