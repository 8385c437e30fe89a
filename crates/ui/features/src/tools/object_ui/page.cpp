// The object selection's page step: presses, toggles, bands and drags of the selection on one
// page, and what it hands to the single-object tools.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/object_ui/object_ui.hpp"

namespace quorvant_ui::tools::object_ui {

namespace tk = quorvant_toolkit;
namespace ins = quorvant_render::inspect;
namespace ed = quorvant_engine::edit;
using canvas::xform::PageXform;

namespace {

// Serves the inside-out rectangles used as the empty case: a minimum of plus infinity and a
// maximum of minus infinity hold no point and leave a union unchanged.
constexpr float kInf = std::numeric_limits<float>::infinity();
// A press this soon after and this near the last one completes a double click (the toolkit's
// own limits).
constexpr double kDoubleClickTime = 0.3;
constexpr float kDoubleClickDistance = 6;
// A paragraph's width grips, as the paragraph tool finds them.
constexpr float kGripOutside = 6;
// An upper limit only: on a narrow paragraph the grip reaches inwards by a quarter of the width
// instead.
constexpr float kGripInside = 6;
constexpr float kGripVertical = 8;

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The distance from a point to a rectangle (0 inside).
float distance_to(const Rect& r, Vec2 p) {
    // At most one of the two differences is positive, and between the edges zero wins. For a
    // rectangle from x = 10 to 50 and a point at 60, this is max(-50, 0, 10) = 10.
    const float dx = std::max({r.min.x - p.x, 0.0f, p.x - r.max.x});
    const float dy = std::max({r.min.y - p.y, 0.0f, p.y - r.max.y});
    return std::hypot(dx, dy);
}

// There is one notice at a time, so a later one replaces an earlier one.
void notice(canvas::DocView& view, std::string_view text) { view.pending_notice = std::string(text); }

std::shared_ptr<const ed::Edit> shared(ed::Edit e) {
    return std::make_shared<const ed::Edit>(std::move(e));
}

// Returns a pointer into the list given, so the caller must keep that list alive while using it. A
// target that is no longer listed gives null.
const EditableObject* find_target(const std::vector<EditableObject>& objects, ObjectTarget t) {
    for (const EditableObject& o : objects)
        if (o.target == t) return &o;
    return nullptr;
}

// Whether the point lies on a width grip of one of the page's paragraphs.
bool on_width_grip(const std::vector<EditableObject>& objects, const PageXform& xf,
                   std::span<const ins::PageInfo> pages, Vec2 p) {
    for (const EditableObject& o : objects) {
        if (o.target.kind != ObjectTarget::Kind::Block) continue;
        const Rect r = screen_rect(xf, pages, xf.page_index, o);
        // The vertical reach is measured from the paragraph's own box, whereas the sideways test
        // below starts from the box widened by the hit slop.
        if (p.y < r.min.y - kGripVertical || p.y > r.max.y + kGripVertical) continue;
        const Rect g = r.expand(kHitSlop);
        // A widened box 100 across gets 6 inside at each side; one 16 across gets 4, which leaves
        // the middle 8 free instead of letting the grips eat up a narrow paragraph.
        const float inside = std::min(g.width() / 4, kGripInside);
        const bool left = p.x >= g.min.x - kGripOutside && p.x <= g.min.x + inside;
        const bool right = p.x >= g.max.x - inside && p.x <= g.max.x + kGripOutside;
        if (left || right) return true;
    }
    return false;
}

// Whether the step stands aside for the picked image of this page: while its own gesture or
// crop mode runs, or with the pointer near one of its corners or its turn handle.
bool image_stands(const canvas::DocView& view, ObjectSelection& objects, const PageFacts& f) {
    // Called for each pass that has no gesture of its own, so the cheap checks come first and the
    // page is listed only when an image of this page is picked and idle.
    const auto& sel = view.edit_text->image;
    const PageXform& xf = *f.xf;
    if (!sel || sel->page != xf.page_index) return false;
    if (sel->gesture != edit_text_ui::image::ImageGesture::None ||
        sel->mode != edit_text_ui::image::ImageMode::Selected)
        return true;
    const auto inv = objects.inventory(*f.list, xf.page_index);
    if (!inv->has_value()) return false;
    const EditableObject* o = find_target(**inv, ObjectTarget::image(sel->index));
    if (!o) return false;
    // While the button is down the place of the press counts, not the pointer. A drag begun on a
    // corner thus stays with the image however far the pointer travels.
    const std::optional<Vec2> at = f.primary_down && f.press_origin ? f.press_origin : f.hover;
    if (!at) return false;
    const Rect r = screen_rect(xf, f.pages, xf.page_index, *o);
    const Vec2 corners[] = {r.min, {r.max.x, r.min.y}, {r.min.x, r.max.y}, r.max};
    for (Vec2 c : corners)
        if (distance(c, *at) < kImageHandle) return true;
    // The turn handle's place depends on the upper edge of what can be seen, so the page's top and
    // the visible area's top are both considered and the lower one on screen is taken.
    const float clip_top = std::max(xf.screen.min.y, f.visible.min.y);
    const auto handle = edit_text_ui::image::rotation_handle(r, clip_top);
    return distance(handle.centre, *at) < kImageHandle;
}

// The objects a band meets (edges included), not yet selected.
std::vector<EditableObject> in_band(const ObjectSelection& sel, const std::vector<EditableObject>& objects,
                                    const PageXform& xf, std::span<const ins::PageInfo> pages,
                                    const Rect& band) {
    std::vector<EditableObject> out;
    for (const EditableObject& o : objects) {
        if (!screen_rect(xf, pages, xf.page_index, o).intersects(band)) continue;
        // Objects already held are left out, so an adding band never selects one twice and never
        // toggles one off.
        if (sel.holds(o.target)) continue;
        out.push_back(o);
    }
    return out;
}

Rect band_rect(const Gesture& g, const Rect& page) {
    const Rect r{{std::min(g.start.x, g.current.x), std::min(g.start.y, g.current.y)},
                 {std::max(g.start.x, g.current.x), std::max(g.start.y, g.current.y)}};
    return r.intersect(page);
}

// Turns a released band into a selection. A plain band replaces what was selected, even when it
// meets nothing; an adding one keeps it.
void finish_band(ObjectSelection& sel, canvas::DocView& view, const PageFacts& f) {
    const PageXform& xf = *f.xf;
    const std::uint64_t page = xf.page_index;
    const Gesture g = sel.gesture;
    // The gesture is copied and ended first, so that whatever happens below, the next pass starts
    // without one.
    sel.gesture = {};
    const Rect band = band_rect(g, xf.screen);
    if (!g.adding) sel.clear();
    // Both sides must exceed the minimum, so a click or a thin stroke selects nothing; after a
    // plain one the selection is already cleared.
    if (band.width() > kMinGesture && band.height() > kMinGesture) {
        const auto inv = sel.inventory(*f.list, page);
        if (inv->has_value()) {
            std::vector<EditableObject> add = in_band(sel, **inv, xf, f.pages, band);
            // All or nothing: a band that would pass the limit adds none of its objects, not an
            // arbitrary part of them.
            if (sel.selected.size() + add.size() > kMaxSelected) {
                notice(view, kTooMany);
            } else if (!add.empty()) {
                sel.page = page;
                for (EditableObject& o : add) sel.selected.push_back(std::move(o));
            }
        } else if (g.adding) {
            // Said only for an adding band, where the user plainly wanted several objects; a plain
            // drag over such a page stays silent.
            notice(view, kMixedPage);
        }
    }
    // An empty selection must not keep its page, or the next modified press would take it for one
    // already begun there and skip the seeding in step.
    if (sel.selected.empty()) sel.clear();
}

// Turns a released drag into one waiting edit for the whole selection. A release too near the
// start is a click and moves nothing; if it completes a double click, the selection is given up.
void finish_move(ObjectSelection& sel, canvas::DocView& view, const PageFacts& f) {
    const PageXform& xf = *f.xf;
    const Gesture g = sel.gesture;
    sel.gesture = {};
    if (distance(g.current, g.start) <= kMinGesture) {
        if (f.double_click) sel.clear();
        return;
    }
    // A move released while another edit waits is dropped: the selection would not match it.
    if (view.pending_edit || !f.offset) return;
    const Vec2 a = xf.screen_to_view(g.start);
    const Vec2 b = xf.screen_to_view(g.current);
    // The shift is the difference of two converted points, so zoom and the page's place on the
    // screen drop out.
    const std::pair<double, double> d{static_cast<double>(b.x) - static_cast<double>(a.x),
                                      static_cast<double>(b.y) - static_cast<double>(a.y)};
    const auto offset = (*f.offset)(xf.page_index, d);
    if (!offset) {
        notice(view, kNotMoved);
        return;
    }
    // The move uses the offset that was granted, not the distance dragged.
    view.pending_edit = shared(sel.move_by(xf.page_index, *offset));
}

// The order of the checks decides who owns a press: one held back comes first, then unfinished
// text, a running gesture, the picked image, and last the selection itself. Returning without
// taken leaves the press to the page's other tools.
PageAnswer step(ObjectSelection& sel, canvas::DocView& view, const PageFacts& f) {
    PageAnswer out;
    const PageXform& xf = *f.xf;
    const std::uint64_t page = xf.page_index;
    if (page >= f.pages.size() || !f.list) return out;

    // A press held back stays so until its button comes up, and keeps the page's other tools
    // from acting on it meanwhile.
    if (sel.held_press) {
        if (f.primary_down) {
            sel.held_back = true;
            // Every page's step sees the held press, but only the page it fell on claims it.
            if (*sel.held_press == page) out.taken = true;
            return out;
        }
        // The button is up, so the hold ends and the same pass goes on normally.
        sel.held_press.reset();
    }
    if (sel.input_blocked || !f.may_modify) return out;

    // Also guarantees that there is a pointer position, which the code below dereferences without
    // asking again.
    const bool over = f.hover && canvas::page_map::holds(xf, *f.hover) && f.visible.contains(*f.hover);

    // While text is being edited only a modifier press is looked at, and it is held back.
    if (text_busy(view)) {
        if (f.pressed && f.modified && over) {
            notice(view, kFinishText);
            sel.held_press = page;
            sel.held_back = true;
            out.taken = true;
        }
        return out;
    }

    // A gesture of this page.
    if (sel.gesture.mode != GestureMode::None && sel.gesture.page == page) {
        // With no pointer position the last one stays, so a release outside still has an end
        // point.
        if (f.hover) sel.gesture.current = *f.hover;
        const bool band = sel.gesture.mode == GestureMode::Band;
        out.cursor = band ? tk::CursorIcon::Crosshair : tk::CursorIcon::Move;
        // Set before the finishing calls, so the other tools don't act on the release either.
        out.taken = true;
        if (f.primary_down) return out;
        if (band) finish_band(sel, view, f);
        else finish_move(sel, view, f);
        return out;
    }

    if (image_stands(view, sel, f)) return out;
    // A selection on another page counts as none here, since its boxes can't be compared with this
    // page's pointer.
    const bool here = sel.page && *sel.page == page && !sel.selected.empty();

    if (!f.pressed) {
        // Without a press only the cursor is decided. The bounds span all selected objects, so the
        // gaps between them offer the move as well.
        if (here && over && selection_bounds(sel.selected, xf, f.pages).contains(*f.hover)) {
            out.cursor = tk::CursorIcon::Move;
            out.taken = true;
        }
        return out;
    }
    if (!over) return out;
    // The page is listed only once a press needs it, and then from the cache.
    const auto inv = sel.inventory(*f.list, page);
    const Vec2 p = *f.hover;
    // Presses at 10.0 and 10.2 lying 3 apart make a double press; at 10.4 the second would be a
    // new one. The middle test refuses a time that runs backwards, which the subtraction alone
    // would accept.
    const bool double_press = sel.last_press && f.now - sel.last_press->first < kDoubleClickTime &&
                              f.now >= sel.last_press->first &&
                              distance(sel.last_press->second, p) < kDoubleClickDistance;
    // Recorded after the comparison, or each press would be its own predecessor, and before the
    // returns below, so that a press leading nowhere can still be the first of a pair.
    sel.last_press = std::pair{f.now, p};
    if (!inv->has_value()) {
        if (f.modified) notice(view, kMixedPage);
        return out;
    }
    const std::vector<EditableObject>& objects = **inv;
    const std::optional<std::size_t> under = hit(objects, xf, f.pages, p);
    const auto start = [&](GestureMode mode, bool adding) {
        // Start and current begin at the same point, so a release without movement measures zero
        // and is treated as a click.
        sel.gesture = Gesture{mode, page, p, p, adding};
        out.cursor = mode == GestureMode::Band ? tk::CursorIcon::Crosshair : tk::CursorIcon::Move;
        out.taken = true;
    };

    if (!f.modified) {
        // A double press skips the drag and falls through, so the selection is cleared and an
        // object under the pointer is left to the single tools.
        if (here && !double_press && selection_bounds(sel.selected, xf, f.pages).contains(p)) {
            start(GestureMode::Drag, false);
            return out;
        }
        // Beside the open, unchanged paragraph editor: its paragraph is grabbed and moved.
        const auto& editor = view.edit_text->open;
        if (editor && editor->page == page) {
            if (const EditableObject* o = find_target(objects, ObjectTarget::block(editor->index))) {
                const Rect r = screen_rect(xf, f.pages, page, *o);
                const float d = distance_to(r, p);
                // Only the ring around the paragraph counts: nearer than the slop the press
                // belongs to the text, and beyond the reach to the page.
                if (d < kEditorReach && d > kHitSlop) {
                    sel.clear();
                    sel.selected.push_back(*o);
                    sel.page = page;
                    // Empties the open editor that the reference above names, so it must not be
                    // read from here on. The object was copied into the selection before.
                    leave_single(view);
                    view.page = page;
                    start(GestureMode::Drag, false);
                    return out;
                }
            }
        }
        sel.clear();
        // The width grips are considered only on upright or upside-down pages; on a quarter turn
        // the same press starts a band.
        const bool grips = f.pages[page].rotation % 180 == 0;
        // Returns without taking the press, so the single-object tools get it, with the multiple
        // selection already cleared.
        if (under || (grips && on_width_grip(objects, xf, f.pages, p))) return out;
        leave_single(view);
        view.page = page;
        start(GestureMode::Band, false);
        return out;
    }

    // Remembers that the selection was begun from the single tool's object in this very press,
    // which changes what a click on that object means.
    std::optional<ObjectTarget> seeded;
    if (!sel.page || *sel.page != page) {
        // A selection begun on this page starts from the object the single tools hold here.
        sel.clear();
        sel.page = page;
        std::optional<ObjectTarget> seed;
        if (const auto& item = view.content.selected; item && item->first == page)
            seed = ObjectTarget::added_item(item->second);
        else if (const auto& image = view.edit_text->image; image && image->page == page)
            seed = ObjectTarget::image(image->index);
        else if (const auto& editor = view.edit_text->open; editor && editor->page == page)
            seed = ObjectTarget::block(editor->index);
        if (seed)
            if (const EditableObject* o = find_target(objects, *seed)) {
                // A held object missing from the page's list is simply not carried over, and the
                // selection starts empty.
                sel.selected.push_back(*o);
                seeded = seed;
            }
    }
    if (under) {
        const EditableObject& o = objects[*under];
        const auto at = std::find_if(sel.selected.begin(), sel.selected.end(),
                                     [&](const EditableObject& s) { return s.target == o.target; });
        // The object the single tool held is kept when that very object is clicked.
        if (at != sel.selected.end()) {
            // With image A held by its tool, a modified click on B gives A and B, and one on A
            // gives A alone. A later modified click on A finds nothing seeded and removes it.
            if (!seeded || !(*seeded == o.target)) sel.selected.erase(at);
        }
        else if (sel.selected.size() >= kMaxSelected) notice(view, kTooMany);
        else sel.selected.push_back(o);
        out.taken = true;
    } else {
        // Empty ground starts a band that adds to the selection, unlike the plain one above.
        start(GestureMode::Band, true);
    }
    // Comes after the seed was read, because this call clears the very places it is read from.
    leave_single(view);
    view.page = page;
    out.taken = true;
    return out;
}

}  // namespace

Lister engine_lister(const quorvant_engine::document::Document& doc,
                     const quorvant_engine::Services& services) {
    // Holds references, so the document and the services must outlive the returned function.
    return [&doc, &services](std::uint64_t page) -> Inventory {
        return quorvant_engine::queries::editable_objects(services, doc, page);
    };
}

Offsetter engine_offsetter(const quorvant_engine::document::Document& doc) {
    // Captures the document by reference as well: the function is for use while that document
    // stays in place.
    return [&doc](std::uint64_t page, std::pair<double, double> d) {
        return quorvant_engine::queries::object_move_offset(doc, page, d);
    };
}

Rect screen_rect(const PageXform& xf, std::span<const ins::PageInfo> pages, std::uint64_t page,
                 const EditableObject& o) {
    // An unknown page gives the inside-out rectangle, which no point hits and which adds nothing
    // to a union.
    if (page >= pages.size()) return {{kInf, kInf}, {-kInf, -kInf}};
    const ins::Rect r{static_cast<float>(o.bounds[0]), static_cast<float>(o.bounds[1]),
                      static_cast<float>(o.bounds[2]), static_cast<float>(o.bounds[3])};
    const Rect s = xf.user_rect(pages, static_cast<std::size_t>(page), r);
    // Conversion can swap the corners, as on a turned page. Corners (80, 20) and (30, 60) become
    // (30, 20) and (80, 60), which the tests for containment and overlap depend on.
    return {{std::min(s.min.x, s.max.x), std::min(s.min.y, s.max.y)},
            {std::max(s.min.x, s.max.x), std::max(s.min.y, s.max.y)}};
}

Rect selection_bounds(std::span<const EditableObject> selected, const PageXform& xf,
                      std::span<const ins::PageInfo> pages) {
    // With nothing selected the result stays inside out and contains no point, so callers need no
    // check of their own.
    Rect out{{kInf, kInf}, {-kInf, -kInf}};
    for (const EditableObject& o : selected) out = out.united(screen_rect(xf, pages, xf.page_index, o));
    return out;
}

// Kind outranks position in the list: with a block at index 2 and an image at index 7 under the
// point, the block is returned. Within one kind the later entry wins.
std::optional<std::size_t> hit(std::span<const EditableObject> objects, const PageXform& xf,
                               std::span<const ins::PageInfo> pages, Vec2 p) {
    for (const ObjectTarget::Kind kind :
         {ObjectTarget::Kind::AddedItem, ObjectTarget::Kind::Block, ObjectTarget::Kind::Image}) {
        // Counts down with the test before the decrement, so the unsigned index ends at 0 instead
        // of wrapping, and an empty list is passed over.
        for (std::size_t i = objects.size(); i-- > 0;) {
            if (objects[i].target.kind != kind) continue;
            if (screen_rect(xf, pages, xf.page_index, objects[i]).expand(kHitSlop).contains(p)) return i;
        }
    }
    return std::nullopt;
}

PageAnswer page_input(canvas::DocView& view, const PageFacts& facts) {
    if (!facts.xf) return {};
    ObjectSelection& slot = view.edit_text->objects;
    // The selection is taken out so that step can change it and the view side by side. Meanwhile
    // the view holds an empty one, so code called from step must use the reference it is given.
    ObjectSelection sel = std::move(slot);
    slot = {};
    const PageAnswer out = step(sel, view, facts);
    // Has to run after every step, or the selection would be lost; step's many early returns all
    // lead back here.
    view.edit_text->objects = std::move(sel);
    return out;
}

bool modified(const tk::InputState& input) {
    const auto held = [](const tk::Modifiers& m) { return m.shift || m.ctrl || m.command; };
    for (const auto& c : input.pointer.changes)
        if (c.button == tk::PointerButton::Primary && c.pressed) return held(c.modifiers);
    return held(input.modifiers);
}

bool text_busy(const canvas::DocView& view) {
    if (view.content.draft) return true;
    const auto& editor = view.edit_text->open;
    // An editor that is open but unchanged is not busy, which lets step grab its paragraph or
    // leave it.
    return editor && editor->changes_with(editor->text);
}

// Lets go of whatever the single-object tools hold, so that an object is never held by one of them
// and by the selection at once.
void leave_single(canvas::DocView& view) {
    view.content.selected.reset();
    edit_text_ui::EditTextView& st = *view.edit_text;
    st.image.reset();
    if (st.open) {
        // Typing is never dropped: a changed editor is finished as a click elsewhere would.
        if (auto e = edit_text_ui::finished_edit(*st.open)) {
            // The edit was built from the editor before this line moves it away. The editor's
            // state is kept as parked and not thrown out with its text.
            st.parked = std::move(st.open);
            view.pending_edit = shared(std::move(*e));
        }
        // Needed after the move too: a moved-from optional still counts as filled and would look
        // like an open editor.
        st.open.reset();
    }
    st.drag.reset();
}

}  // namespace quorvant_ui::tools::object_ui
