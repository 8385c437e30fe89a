// Moving, resizing and reshaping existing comments, and the steps the other changes share.

#include "quorvant_annot/create.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/info.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_core/utf8.hpp"

#include "modify_internal.hpp"

#include <fmt/core.h>

#include <cmath>

namespace quorvant_annot::modify {

namespace detail {

// isfinite is tested first, so NaN and the infinities fail. The bound is strict: a value equal to
// create::kCoordinateLimit, or to its negative, is refused.
bool usable(double v) {
    return std::isfinite(v) && std::fabs(v) < create::kCoordinateLimit;
}
// One bad side refuses the whole rectangle. Callers test the rectangle as it was given and not its
// normalized form, because normalized can hide a NaN.
bool usable(const Rect& r) {
    return usable(r[0]) && usable(r[1]) && usable(r[2]) && usable(r[3]);
}

// fmin and fmax ignore a single NaN, so {10, 0, NaN, 5} becomes {10, 0, 10, 5}, which has no width
// left. Corners given backwards, as in {90, 40, 10, 20}, come out as {10, 20, 90, 40}.
Rect normalized(const Rect& r) {
    return {std::fmin(r[0], r[2]), std::fmin(r[1], r[3]), std::fmax(r[0], r[2]),
            std::fmax(r[1], r[3])};
}

// Skipped entries shorten the result, so a position in it need not match the position in the
// array. Callers check the size before they read fixed positions.
std::vector<double> numbers(const Array& array) {
    return quorvant_cos::object::f64s_of(array);
}

// An empty array gives an empty vector, not nullopt, so a caller that needs a certain count has to
// test the size as well.
std::optional<std::vector<double>> direct_numbers(const Dict& d, std::string_view key) {
    const Object* v = d.get(key);
    const Array* a = v ? v->as_array() : nullptr;
    if (a == nullptr) return std::nullopt;
    return numbers(*a);
}

Array reals(const Rect& r) {
    return create::num_array(r);
}

// Without a subtype the empty text matches none of the names that set_rect and set_points compare
// with, so they end in their refusals.
std::string subtype_text(const Dict& d) {
    const auto s = d.name("Subtype");
    return s ? quorvant_core::utf8::lossy(*s) : std::string();
}

// Carries only the error, so it can be returned from a function with any success type, such as
// set_marked, which gives a position.
std::unexpected<AnnotError> refuse(std::string text) {
    return std::unexpected(AnnotError::invalid(std::move(text)));
}

// The other flags don't matter here. Operations ask this before they write anything; set_locked
// does not ask, which is what lets a locked comment be unlocked.
bool locked(const quorvant_cos::document::Document& doc, ObjRef annot) {
    return (flags(doc, annot) & kLocked) != 0;
}

// Undoes a change whose drawing failed, so `before` must be a copy taken ahead of that change. The
// object must still exist, since it is copied first and only its dictionary is then replaced.
void restore(quorvant_cos::document::Document& doc, ObjRef annot, Dict before) {
    Object restored = *doc.get(annot.num);
    if (auto* s = restored.as_stream_mut()) {
        s->dict = std::move(before);
    } else {
        // An object that isn't a stream has nothing to keep besides its dictionary, so it is
        // replaced as a whole.
        restored = Object(std::move(before));
    }
    doc.set(annot.num, annot.generation, std::move(restored));
}

} // namespace detail

namespace {

using namespace detail;

// The most points set_points accepts; exactly this many still pass.
constexpr std::size_t kMaxPoints = 100'000;

// The array with `dx` added to its entries at even positions and `dy` to the odd ones, up to
// `count` entries (the rest copied); numbers become reals, anything else is copied.
Array shifted(const Array& in, double dx, double dy, std::size_t count) {
    Array out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto v = in[i].as_f64();
        // With a count of 4, dx 5 and dy -2, [10 20 30 40] becomes [15 18 35 38].
        if (i < count && v) {
            out.push_back(Object::real(*v + (i % 2 == 0 ? dx : dy)));
        } else {
            // An entry that isn't a number keeps its place, so the entries after it keep their
            // even or odd position and x and y don't swap.
            out.push_back(in[i]);
        }
    }
    return out;
}

// A missing key or a value that isn't an array is left alone, so move_annotation can try the
// geometry keys without looking at the subtype. `a` points into `d`; the shifted copy is complete
// before set replaces the array it was read from.
void shift_key(Dict& d, std::string_view key, double dx, double dy, std::size_t count) {
    const Object* v = d.get(key);
    const Array* a = v ? v->as_array() : nullptr;
    if (a == nullptr) return;
    d.set(key, Object(shifted(*a, dx, dy, count)));
}

// The largest size_t, so the count never stops shifted before the end of the array.
constexpr std::size_t kAll = static_cast<std::size_t>(-1);

// A dictionary held directly, or a stream's.
const Dict* direct_dict(const Dict& d, std::string_view key) {
    const Object* v = d.get(key);
    return v ? lookup::dict_of(*v) : nullptr;
}

// /BS /W held directly as a number, kept as read; nothing otherwise.
std::optional<double> direct_border_width(const Dict& d) {
    const Dict* bs = direct_dict(d, "BS");
    const Object* w = bs ? bs->get("W") : nullptr;
    // Without a number the caller picks the default: apply_text_box and set_points both take 1,
    // and both turn a negative width into 0.
    return w ? w->as_f64() : std::nullopt;
}

// The strokes of /InkList, everything resolved; a trailing odd number is dropped.
std::vector<std::vector<Point>> ink_strokes(const Doc& doc, const Dict& d) {
    std::vector<std::vector<Point>> out;
    const Object* list = d.get("InkList");
    if (list == nullptr) return out;
    const auto resolved = doc.resolve(*list);
    const Array* strokes = resolved->as_array();
    if (strokes == nullptr) return out;
    for (const Object& item : *strokes) {
        const auto stroke = doc.resolve(item);
        // Added before the entry is known to be an array, so an entry of another kind stays as an
        // empty stroke and the list keeps its length.
        std::vector<Point>& points = out.emplace_back();
        const Array* values = stroke->as_array();
        if (values == nullptr) continue;
        std::vector<double> nums;
        for (const Object& v : *values) {
            if (const auto x = doc.resolve(v)->as_f64()) nums.push_back(*x);
        }
        for (std::size_t i = 0; i + 1 < nums.size(); i += 2)
            points.emplace_back(nums[i], nums[i + 1]);
    }
    return out;
}

// Maps the strokes from their own bounds into the new rectangle, less the margins that the old
// /Rect left around them. Everything is computed and tested before change_object runs, so a
// refusal leaves the comment as it was. `before` must be the dictionary as it stands ahead of the
// change, as it is also handed to the redraw.
Result<void> scale_ink(Doc& doc, ObjRef annot, const Dict& before, const Rect& rect,
                       const Meta& meta) {
    const Rect n = normalized(rect);
    auto strokes = ink_strokes(doc, before);
    std::vector<Point> all;
    for (const auto& s : strokes)
        all.insert(all.end(), s.begin(), s.end());
    const auto found = create::bounds(all);
    if (!found) return refuse("the drawing has no strokes");
    const Rect b = *found;
    // If the old /Rect doesn't give exactly four numbers, the bounds of the ink stand in for it
    // and both margins come out as 0.
    Rect r = b;
    if (const Object* value = before.get("Rect")) {
        const auto resolved = doc.resolve(*value);
        if (const Array* a = resolved->as_array()) {
            std::vector<double> nums;
            for (const Object& v : *a) {
                if (const auto x = doc.resolve(v)->as_f64()) nums.push_back(*x);
            }
            if (nums.size() == 4) r = normalized({nums[0], nums[1], nums[2], nums[3]});
        }
    }
    // The target for the ink itself. Ink from 10 to 50 in an old side from 5 to 55 has margins of
    // 5, so a new side from 100 to 200 gives the ink 105 to 195.
    Rect t{};
    for (std::size_t axis = 0; axis < 2; ++axis) {
        // Strokes that reach past the old /Rect count as having no margin; a negative one would
        // push the target outside the new rectangle.
        const double margin_lo = std::fmax(b[axis] - r[axis], 0);
        const double margin_hi = std::fmax(r[axis + 2] - b[axis + 2], 0);
        t[axis] = n[axis] + margin_lo;
        t[axis + 2] = n[axis + 2] - margin_hi;
    }
    // The comparisons are negated so that a NaN is refused too. The margins may use up a whole
    // side, since t[2] equal to t[0] passes, but they may not cross.
    if (!usable(rect) || !(n[2] - n[0] >= 1) || !(n[3] - n[1] >= 1) || !(t[2] >= t[0]) ||
        !(t[3] >= t[1]))
        return refuse("invalid rectangle (too small)");
    const auto map = [&](double p, std::size_t axis) {
        // Linear from b to t: with b from 10 to 50 and t from 105 to 195, 30 becomes 105 + 20 * 90
        // / 40 = 150.
        if (b[axis] < b[axis + 2])
            return t[axis] + (p - b[axis]) * (t[axis + 2] - t[axis]) / (b[axis + 2] - b[axis]);
        // Ink without extent on this axis, such as a level stroke or a single dot, can't be scaled
        // without dividing by zero, so it goes to the middle of the target.
        return (t[axis] + t[axis + 2]) / 2;
    };
    Array list;
    list.reserve(strokes.size());
    for (const auto& stroke : strokes) {
        Array values;
        values.reserve(stroke.size() * 2);
        for (const auto& [x, y] : stroke) {
            values.push_back(Object::real(map(x, 0)));
            values.push_back(Object::real(map(y, 1)));
        }
        list.push_back(Object(std::move(values)));
    }
    // `list` is moved into the dictionary, so this change can run only once. Strokes and rectangle
    // are written together so that they agree when the comment is drawn.
    QV_TRY(change_object(doc, annot, [&](Dict& d) {
        d.set("InkList", Object(std::move(list)));
        d.set("Rect", Object(reals(n)));
        touch(d, meta);
    }));
    return draw::redraw_or_restore(doc, annot, before);
}

} // namespace

// Shifts the stored coordinates and draws nothing anew: a viewer fits the appearance to /Rect, so
// the drawing travels with it. /RD is not shifted because it holds insets from /Rect, not
// positions.
Result<void> move_annotation(Doc& doc, std::uint64_t page, std::uint64_t index, double dx,
                             double dy, const Meta& meta) {
    if (!usable(dx) || !usable(dy)) return refuse("invalid offset");
    const auto refs = lookup::annot_ref(doc, page, index);
    if (!refs) return std::unexpected(refs.error());
    const ObjRef annot = refs->second;
    if (locked(doc, annot)) return refuse("the comment is locked");
    const auto popup = lookup::annot_dict(doc, annot).reference("Popup");
    QV_TRY(change_object(doc, annot, [&](Dict& d) {
        // A count of 4 limits the shift to the two corners, and for /L to the two ends; further
        // entries are copied unchanged.
        shift_key(d, "Rect", dx, dy, 4);
        shift_key(d, "QuadPoints", dx, dy, kAll);
        shift_key(d, "L", dx, dy, 4);
        shift_key(d, "CL", dx, dy, kAll);
        shift_key(d, "Vertices", dx, dy, kAll);
        // /InkList is an array of arrays. shift_key would copy the inner arrays unshifted, so each
        // stroke is shifted by itself, and an entry that isn't an array is kept as it is.
        if (const Object* ink = d.get("InkList")) {
            if (const Array* strokes = ink->as_array()) {
                Array moved;
                moved.reserve(strokes->size());
                for (const Object& s : *strokes) {
                    const Array* points = s.as_array();
                    moved.push_back(points ? Object(shifted(*points, dx, dy, kAll)) : s);
                }
                d.set("InkList", Object(std::move(moved)));
            }
        }
        touch(d, meta);
    }));
    // The pop-up is an object of its own with its own /Rect, so it has to follow separately. A
    // target without a dictionary is passed over, because change_object would report an error for
    // it after the comment had already moved.
    if (popup && lookup::dict_of(*doc.get(popup->num)) != nullptr) {
        QV_TRY(change_object(doc, *popup, [&](Dict& d) { shift_key(d, "Rect", dx, dy, 4); }));
    }
    return {};
}

// The subtype decides how the new rectangle is used: ink is scaled into it, a stamp only stores
// it, and squares, circles and text boxes are drawn again. The lock is tested ahead of that
// choice, as the helpers don't test it.
Result<void> set_rect(Doc& doc, std::uint64_t page, std::uint64_t index, const Rect& rect,
                      const Meta& meta) {
    const auto refs = lookup::annot_ref(doc, page, index);
    if (!refs) return std::unexpected(refs.error());
    const ObjRef annot = refs->second;
    if (locked(doc, annot)) return refuse("the comment is locked");
    const Dict before = lookup::annot_dict(doc, annot);
    const std::string subtype = subtype_text(before);
    if (subtype == "Ink") return scale_ink(doc, annot, before, rect, meta);
    if (subtype == "Stamp") {
        const Rect n = normalized(rect);
        // A stamp needs only a positive width and height, not the minimum of 1 that the other
        // subtypes have. It isn't redrawn, since its appearance is fitted to /Rect when shown.
        if (!usable(rect) || !(n[0] < n[2]) || !(n[1] < n[3]))
            return refuse("invalid rectangle (too small)");
        return change_object(doc, annot, [&](Dict& d) {
            d.set("Rect", Object(reals(n)));
            touch(d, meta);
        });
    }
    if (subtype == "Square" || subtype == "Circle" || subtype == "FreeText")
        return apply_text_box(doc, annot, rect, meta, false);
    return refuse(fmt::format("{} comments can't be resized", subtype));
}

// `rect` is the box alone, without a callout's line. For a callout, /Rect is widened to take in
// the line and /RD records the way back to the box, which fitted_box later reads. `new_text` says
// that the caller has just written the text.
Result<void> apply_text_box(Doc& doc, ObjRef annot, const Rect& rect, const Meta& meta,
                            bool new_text) {
    const Rect box = normalized(rect);
    if (!usable(rect) || !(box[2] - box[0] >= 1) || !(box[3] - box[1] >= 1))
        return refuse("invalid rectangle (too small)");
    const Dict kept = lookup::annot_dict(doc, annot);
    // set_contents has already replaced the text when it passes `new_text`, so this test is for
    // calls that draw the existing text again.
    if (!new_text) QV_TRY(refuse_foreign_text(doc, kept));

    Rect outer = box;
    std::optional<std::vector<double>> line = direct_numbers(kept, "CL");
    // Only a line of three points, with the knee in the middle, is routed. Any other count is
    // treated as not routed and takes the branch below that writes a zero /RD.
    if (line && line->size() != 6) line.reset();
    if (line) {
        std::vector<double>& cl = *line;
        const double knee_x = cl[2];
        const double knee_y = cl[3];
        // The end at the box goes to the side that faces the knee. With the box {100, 100, 200,
        // 140} and the knee at x 60, the line meets the left side at (100, 120).
        if (knee_x < box[0]) {
            cl[4] = box[0];
            cl[5] = (box[1] + box[3]) / 2;
        } else if (knee_x > box[2]) {
            cl[4] = box[2];
            cl[5] = (box[1] + box[3]) / 2;
        } else {
            // The knee is neither left nor right of the box, so the line meets the middle of the
            // top edge if the knee is above it, and of the bottom edge otherwise, even for a knee
            // within the box.
            cl[4] = (box[0] + box[2]) / 2;
            cl[5] = knee_y > box[3] ? box[3] : box[1];
        }
        const double w = std::fmax(direct_border_width(kept).value_or(1), 0);
        // Half the stroke, 3 * w + 6 for an ending and 1 to spare: a width of 1 gives 0.5 + 9 + 1
        // = 10.5. make_room_for_endings uses the same sum, so a change to one belongs in both.
        const double m = w / 2 + (3 * w + 6) + 1;
        // The third point lies on the edge of the box, so only the first two can widen the
        // rectangle. The result always contains the box.
        outer[0] = std::fmin(box[0], std::fmin(cl[0], cl[2]) - m);
        outer[1] = std::fmin(box[1], std::fmin(cl[1], cl[3]) - m);
        outer[2] = std::fmax(box[2], std::fmax(cl[0], cl[2]) + m);
        outer[3] = std::fmax(box[3], std::fmax(cl[1], cl[3]) + m);
    }
    QV_TRY(change_object(doc, annot, [&](Dict& d) {
        d.set("Rect", Object(reals(outer)));
        if (line) {
            d.set("CL", Object(create::num_array(*line)));
            // Insets in the order left, bottom, right, top; none is negative, because `outer`
            // contains `box`. A box starting at x 100 inside a rectangle starting at 9.5 gives a
            // left inset of 90.5.
            const Rect rd{box[0] - outer[0], box[1] - outer[1], outer[2] - box[2],
                          outer[3] - box[3]};
            d.set("RD", Object(reals(rd)));
        } else if (d.get("CL") != nullptr) {
            // A callout whose line is not routed: its box is the whole rectangle. Its drawing
            // needs the inset written, so it is not removed.
            d.set("RD", Object(reals({0, 0, 0, 0})));
        } else {
            (void)d.remove("RD");
        }
        touch(d, meta);
    }));
    if (!new_text) return draw::redraw_or_restore(doc, annot, kept);
    auto drawn = draw::draw_appearance(doc, annot);
    // `kept` was read on entry, after set_contents wrote its text, so this takes back the box and
    // not the text.
    if (!drawn) restore(doc, annot, kept);
    return drawn;
}

// The Shape is built only to get the rectangle from the new points, the width and the endings. The
// dictionary is then edited in place, so keys not written here stay.
Result<void> set_points(Doc& doc, std::uint64_t page, std::uint64_t index,
                        const std::vector<Point>& points, const Meta& meta) {
    const auto refs = lookup::annot_ref(doc, page, index);
    if (!refs) return std::unexpected(refs.error());
    const ObjRef annot = refs->second;
    if (locked(doc, annot)) return refuse("the comment is locked");
    const Dict before = lookup::annot_dict(doc, annot);
    if (before.get("Measure") != nullptr)
        return refuse("a measurement's points are where it measured");
    if (points.size() > kMaxPoints) return refuse(fmt::format("at most {} points", kMaxPoints));
    const double w = [&] {
        const auto bw = direct_border_width(before);
        if (!bw) return 1.0;
        return *bw > 0 ? *bw : 0.0;
    }();
    const auto endings = info::line_endings_of(before).value_or(std::vector<LineEnding>{});
    // Missing endings count as None, and a list with a single entry sets the start only.
    const LineEnding start = endings.empty() ? LineEnding(LineEnding::None) : endings[0];
    const LineEnding end = endings.size() >= 2 ? endings[1] : LineEnding(LineEnding::None);
    const std::string subtype = subtype_text(before);
    Shape shape;
    std::string_view key = "Vertices";
    if (subtype == "Line") {
        if (points.size() != 2) return refuse("a line has two ends");
        shape = shape::Line{start, end, points[0], points[1]};
        key = "L";
    } else if (subtype == "Polygon") {
        const Dict* be = direct_dict(before, "BE");
        const bool cloud = be != nullptr && be->name("S") == std::string_view("C");
        shape = shape::Polygon{cloud, points};
    } else if (subtype == "PolyLine") {
        shape = shape::PolyLine{start, end, points};
    } else {
        return refuse(fmt::format("{} comments have no points to move", subtype));
    }
    // An error from here is returned before anything is written, so the old points stay.
    auto rect = create::rect_for(shape, w);
    if (!rect) return std::unexpected(std::move(rect).error());
    Array coordinates;
    coordinates.reserve(points.size() * 2);
    for (const auto& [x, y] : points) {
        coordinates.push_back(Object::real(x));
        coordinates.push_back(Object::real(y));
    }
    QV_TRY(change_object(doc, annot, [&](Dict& d) {
        d.set(key, Object(std::move(coordinates)));
        d.set("Rect", Object(reals(*rect)));
        touch(d, meta);
    }));
    return draw::redraw_or_restore(doc, annot, before);
}

// Gives at least two points or nothing: three or five numbers are refused, four make two points. A
// single value that isn't finite refuses the whole list, so callers can use the points without
// testing them.
std::optional<std::vector<Point>> pair_points(const Dict& annot, std::string_view key) {
    const auto nums = direct_numbers(annot, key);
    if (!nums || nums->size() < 4 || nums->size() % 2 != 0) return std::nullopt;
    std::vector<Point> out;
    out.reserve(nums->size() / 2);
    for (std::size_t i = 0; i < nums->size(); i += 2) {
        if (!std::isfinite((*nums)[i]) || !std::isfinite((*nums)[i + 1])) return std::nullopt;
        out.emplace_back((*nums)[i], (*nums)[i + 1]);
    }
    return out;
}

} // namespace quorvant_annot::modify
