// A comment's colour, opacity, width and line endings, its fill, its lock and its checkmark.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/create.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/info.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"

#include "modify_internal.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace quorvant_annot::modify {
namespace {

using namespace detail;

// Unlike the flags that reply sets, these include kHidden, so the annotation that records a mark
// isn't displayed on the page.
constexpr std::int64_t kStateFlags = kHidden | kPrint | kNoZoom | kNoRotate; // 30

// Components outside 0 to 1 pass this test; where set_style writes /DA it clamps them itself.
bool colour_usable(const Rgb& c) {
    return std::all_of(c.begin(), c.end(), [](double v) {
        return std::isfinite(v) && std::fabs(v) < create::kCoordinateLimit;
    });
}

std::unexpected<AnnotError> not_restylable(const std::string& subtype) {
    return std::unexpected(AnnotError::not_restylable(subtype));
}

// Grows a line's or polyline's /Rect, never shrinking it, so that its endings fit.
void make_room_for_endings(Dict& d, std::string_view subtype) {
    if (subtype != "Line" && subtype != "PolyLine") return;
    const auto endings = info::line_endings_of(d);
    // With only None endings there is nothing to make room for, and /Rect stays as it is.
    if (!endings || std::none_of(endings->begin(), endings->end(),
                                 [](LineEnding e) { return e != LineEnding::None; }))
        return;
    const auto points = pair_points(d, subtype == "Line" ? "L" : "Vertices");
    if (!points) return;
    const auto box = create::bounds(*points);
    if (!box) return;
    const double w = border_width_of(d);
    // For a width of 2 this is 6 + 6 + 1 + 1 = 14 on each side.
    const double margin = 3 * w + 6 + w / 2 + 1;
    const auto rect = direct_numbers(d, "Rect");
    if (!rect || rect->size() < 4) return;
    const Rect old{(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]};
    // Each side can only move outwards. With the leftmost point at x 100 and a margin of 14, the
    // left side must be at 86 or less, so an old side at 80 stays and one at 95 moves to 86.
    const Rect grown{std::fmin(old[0], (*box)[0] - margin), std::fmin(old[1], (*box)[1] - margin),
                     std::fmax(old[2], (*box)[2] + margin), std::fmax(old[3], (*box)[3] + margin)};
    bool changed = false;
    for (std::size_t i = 0; i < 4; ++i) {
        // NaN never equals itself: a side that is not a number stays as it was.
        if (!(grown[i] == old[i]) && !(std::isnan(grown[i]) && std::isnan(old[i])))
            changed = true;
    }
    // Writing would turn all four numbers into reals, so a rectangle that already has room is left
    // as it was stored.
    if (changed) d.set("Rect", Object(reals(grown)));
}

} // namespace

// The width that drawing margins are based on: 1 when /BS or its /W is missing or isn't a number,
// and 0 for a negative one, so -2 counts as no border.
double border_width_of(const Dict& annot) {
    const Object* bs = annot.get("BS");
    const Dict* d = bs ? lookup::dict_of(*bs) : nullptr;
    const Object* w = d ? d->get("W") : nullptr;
    const auto v = w ? w->as_f64() : std::nullopt;
    if (!v) return 1;
    return *v > 0 ? *v : 0.0; // NaN gives 0
}

// Fields missing from `change` keep their stored values. All refusals come before change_object,
// so a refused style leaves the comment untouched, and the new values are written in one change
// ahead of a single redraw.
Result<void> set_style(Doc& doc, std::uint64_t page, std::uint64_t index,
                       const StyleChange& change, const Meta& meta) {
    const auto refs = lookup::annot_ref(doc, page, index);
    if (!refs) return std::unexpected(refs.error());
    const ObjRef annot = refs->second;
    if (locked(doc, annot)) return refuse("the comment is locked");
    const Dict before = lookup::annot_dict(doc, annot);
    const std::string subtype = subtype_text(before);
    // A trial run on the unchanged dictionary: if no appearance can be built from it, the comment
    // couldn't be redrawn after the change either. The result itself is not used.
    if (!appearance::build(before)) return not_restylable(subtype);
    // Opacity and width only have to be finite here, because values out of range are clamped when
    // they are written.
    if ((change.color && !colour_usable(*change.color)) ||
        (change.opacity && !std::isfinite(*change.opacity)) ||
        (change.width && !std::isfinite(*change.width)))
        return refuse("invalid style");
    if (change.endings) {
        const std::size_t count = change.endings->size();
        // Lines and polylines take exactly two endings. A text box takes one, and only if it has a
        // callout line for the ending to sit on.
        const bool fits = ((subtype == "Line" || subtype == "PolyLine") && count == 2) ||
                          (subtype == "FreeText" && before.get("CL") != nullptr && count == 1);
        if (!fits) return refuse("this comment has no line endings to change");
    }
    QV_TRY(refuse_foreign_text(doc, before));
    QV_TRY(change_object(doc, annot, [&](Dict& d) {
        if (change.color) {
            const Rgb c = *change.color;
            // The text colour of a text box is in /DA; its /C is the background, which set_fill
            // changes.
            if (subtype == "FreeText") {
                // Read before /DA is replaced, because the new string is written whole and would
                // otherwise lose the font size.
                const auto da = appearance::parse_da(d);
                const auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
                d.set("DA", Object::string(fmt::format("{} {} {} rg /Helv {} Tf", n(clamp(c[0])),
                                                       n(clamp(c[1])), n(clamp(c[2])),
                                                       n(da.size))));
                rich_text(d);
            } else {
                d.set("C", Object(create::rgb(c)));
            }
        }
        if (change.opacity) {
            const double opacity = std::clamp(*change.opacity, 0.0, 1.0);
            // 1 is what a missing /CA means, so full opacity is stored by removing the key. A
            // request of 1.5 is clamped to 1 and ends the same way.
            if (opacity < 1) {
                d.set("CA", Object::real(opacity));
            } else {
                (void)d.remove("CA");
            }
        }
        if (change.width) {
            // Starts from a copy of the old border style, so entries other than /W, such as a dash
            // pattern, survive the new width.
            Dict bs;
            if (const Object* old = d.get("BS")) {
                if (const Dict* od = lookup::dict_of(*old)) bs = *od;
            }
            // A negative width is stored as 0. /Border is then removed, so that the width is held
            // in one place only.
            bs.set("W", Object::real(*change.width > 0 ? *change.width : 0.0));
            d.set("BS", Object(std::move(bs)));
            (void)d.remove("Border");
        }
        if (change.endings) {
            const auto& e = *change.endings;
            // A single ending is stored as a name, a pair as an array: the forms that /LE has for
            // callouts and for lines.
            if (e.size() == 1) d.set("LE", Object::name(e[0].name()));
            if (e.size() == 2) d.set("LE", Object(create::ending_pair(e[0], e[1])));
        }
        // Must come after the width and the endings are written, since it reads both from `d` to
        // work out the margin.
        make_room_for_endings(d, subtype);
        touch(d, meta);
    }));
    return draw::redraw_or_restore(doc, annot, before);
}

// Passing no colour removes the fill. As in set_style, the tests all come before the change, so a
// refusal writes nothing.
Result<void> set_fill(Doc& doc, std::uint64_t page, std::uint64_t index,
                      const std::optional<Rgb>& fill, const Meta& meta) {
    const auto refs = lookup::annot_ref(doc, page, index);
    if (!refs) return std::unexpected(refs.error());
    const ObjRef annot = refs->second;
    if (locked(doc, annot)) return refuse("the comment is locked");
    const Dict before = lookup::annot_dict(doc, annot);
    const std::string subtype = subtype_text(before);
    if (subtype != "FreeText" && subtype != "Square" && subtype != "Circle" &&
        subtype != "Polygon")
        return refuse("only rectangles, ovals, polygons and text boxes can be filled");
    if (!appearance::build(before)) return not_restylable(subtype);
    if (fill && !colour_usable(*fill)) return refuse("invalid fill colour");
    QV_TRY(refuse_foreign_text(doc, before));
    // For the shapes /C is the outline colour and the interior has its own key, /IC. A text box
    // uses /C for its background.
    const std::string_view key = subtype == "FreeText" ? "C" : "IC";
    QV_TRY(change_object(doc, annot, [&](Dict& d) {
        if (fill) {
            d.set(key, Object(create::rgb(*fill)));
        } else {
            (void)d.remove(key);
        }
        touch(d, meta);
    }));
    return draw::redraw_or_restore(doc, annot, before);
}

// Works on locked comments as well and draws nothing, because a lock doesn't alter how the comment
// looks.
Result<void> set_locked(Doc& doc, std::uint64_t page, std::uint64_t index, bool locked) {
    const auto refs = lookup::annot_ref(doc, page, index);
    if (!refs) return std::unexpected(refs.error());
    const ObjRef annot = refs->second;
    const std::int64_t old = flags(doc, annot);
    // The bit is cleared first and then set if asked, so the other flags survive and repeating a
    // call changes nothing: 4 becomes 132 when locked and 4 again when unlocked.
    const std::int64_t f = (old & ~kLocked) | (locked ? kLocked : 0);
    return change_object(doc, annot, [&](Dict& d) { d.set("F", Object::integer(f)); });
}

// A checkmark is an annotation of its own that answers the comment through /IRT; the comment's
// dictionary is not touched. Unmarking removes nothing but adds another annotation with the state
// "Unmarked". The result is the position of the added one.
Result<std::uint64_t> set_marked(Doc& doc, std::uint64_t page, std::uint64_t index, bool marked,
                                 std::string_view author, const Meta& meta) {
    const auto refs = lookup::annot_ref(doc, page, index);
    if (!refs) return std::unexpected(refs.error());
    const auto [page_ref, annot] = *refs;
    const Dict comment = lookup::annot_dict(doc, annot);
    if (comment.name("Subtype") == std::string_view("Popup"))
        return refuse("pop-ups can't be marked");
    const std::string_view state = marked ? "Marked" : "Unmarked";
    const std::string contents =
        fmt::format("{} set by {}", state, author.empty() ? std::string_view("unknown") : author);
    Dict d = create::base_dict("Text", {0, 0, 0, 0}, page_ref, contents, author, meta);
    if (const Object* rect = comment.get("Rect")) {
        d.set("Rect", *rect);
    } else {
        d.set("Rect", Object(reals({0, 0, 0, 0})));
    }
    d.set("IRT", Object(annot));
    // Replaces any flags that base_dict may have set.
    d.set("F", Object::integer(kStateFlags));
    d.set("State", Object(quorvant_cos::PdfString::text(state)));
    // The state model is "Marked" for both states; /State alone tells whether the mark is on or
    // off.
    d.set("StateModel", Object(quorvant_cos::PdfString::text("Marked")));
    const ObjRef added = doc.add(Object(std::move(d)));
    std::vector<Object> list = lookup::annots(doc, page_ref);
    // The length before appending is the position the new entry gets.
    const std::uint64_t position = list.size();
    list.emplace_back(added);
    QV_TRY(lookup::set_annots(doc, page_ref, std::move(list)));
    return position;
}

} // namespace quorvant_annot::modify
