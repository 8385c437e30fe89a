/*
 * Applies one round of key input to a DocView: find, rotation, zoom, history, Escape, paging and
 * scrolling. The steps run in a fixed order, because a consumed chord is gone for the steps below
 * it and several steps can end the call early. Find comes before the focus test, so its chords
 * work while a widget has the keyboard. Some steps call the view's methods directly, while others
 * leave their result in fields such as scroll_to, key_scroll and page_action.
 */
#include <algorithm>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/navigation.hpp"

namespace quorvant_ui::canvas::navigation {

namespace {

using quorvant_toolkit::Key;
using quorvant_toolkit::Modifiers;

constexpr Modifiers kCmd = Modifiers::command_only();
constexpr Modifiers kCmdShift = Modifiers::command_only().plus(Modifiers::shift_only());

// Page-action code that leaves the camera-page enhancement of a tab.
constexpr std::uint8_t kLeaveEnhancement = 10;

struct Keys {
    quorvant_toolkit::InputState& in;
    // The count from consume_key is reduced to yes or no, so a chord that was counted several
    // times still runs its step once.
    bool consume(Modifiers binding, Key key) { return in.consume_key(binding, key) > 0; }
    bool pressed(Key key) const { return in.key_pressed(key); }
};

// A quarter turn back is passed as 270, which keeps the unsigned angle from going below zero: 90 +
// 270 = 360, and the remainder is 0.
void turn(DocView& view, std::uint16_t by) {
    view.rotation = static_cast<std::uint16_t>((view.rotation + by) % 360);
    view.scroll_to = ScrollTo{view.page, 0};
    view.reset_wheel();
}

}  // namespace

void shortcuts(DocView& view, quorvant_toolkit::Context& ctx, scroll_speed::ScrollSpeed speed) {
    Keys keys{ctx.input()};

    // 1–2. Find.
    if (keys.consume(kCmd, Key::F)) {
        if (!view.find) view.find.emplace();
        view.find->focus = true;
    }
    // Shift+G has to be tried first. The plain command binding matches with Shift held too, so in
    // the other order a backward search would run forward.
    if (view.find) {
        if (keys.consume(kCmdShift, Key::G))
            view.find_step(false);
        else if (keys.consume(kCmd, Key::G))
            view.find_step(true);
    }

    // 3. A focused widget keeps the keys, except the in-page check-box or radio control, which
    // keeps only the arrows (they step a radio group).
    bool arrows = true;
    if (ctx.focused()) {
        const auto& forms = view.forms;
        if (!forms.toggle_is_radio || !ctx.has_focus(forms.toggle_id)) return;
        arrows = false;
    }

    // 4. View rotation. "+" is Shift and "=" on many layouts, so a chord with "+" or "=" is
    // zoom in whatever Shift says; the view turns back with Ctrl+Shift+minus.
    if (keys.consume(kCmdShift, Key::Minus)) turn(view, 270);

    // 5. Zoom (the bindings match with Shift held as well).
    const bool zoom_in = keys.consume(kCmd, Key::Plus) || keys.consume(kCmd, Key::Equals);
    // Ctrl+Shift+minus was already consumed by the rotation step; without that it would match here
    // and zoom out as well.
    const bool zoom_out = keys.consume(kCmd, Key::Minus);
    const bool zoom_reset = keys.consume(kCmd, Key::Num0);
    if (view.organize) {
        // The requests start from the current organize_zoom, so 1.0 goes to 1.25 and one step out
        // from there returns to 1.0. If several chords arrive together the last assignment wins,
        // and reset beats both steps.
        if (zoom_in) view.organize_zoom_request = view.organize_zoom * 1.25f;
        if (zoom_out) view.organize_zoom_request = view.organize_zoom / 1.25f;
        if (zoom_reset) view.organize_zoom_request = 1.0f;
    } else {
        if (zoom_in) view.zoom_step(true);
        if (zoom_out) view.zoom_step(false);
        if (zoom_reset) {
            view.fit = Fit::Page;
            view.scroll_to = ScrollTo{view.page, 0};
        }
    }

    // 6. 100 % and fit width.
    if (keys.consume(kCmd, Key::Num1)) view.zoom_at(1.0f, view.viewport_anchor());
    if (keys.consume(kCmd, Key::Num2)) {
        view.fit = Fit::Width;
        view.scroll_to = ScrollTo{view.page, 0};
    }

    // 7. History.
    if (keys.consume(kCmd, Key::OpenBracket) && !view.back.empty()) view.view_history(false);
    // The chord is consumed before the history is looked at, so it is used up even when there is
    // nothing to go forward to.
    if (keys.consume(kCmd, Key::CloseBracket) && !view.forward.empty()) view.view_history(true);

    // 8. Escape: the first that applies.
    if (keys.pressed(Key::Escape) && !ctx.any_popup_open()) {
        // One press undoes one thing. With both a selection and the find bar open, the first
        // Escape clears the selection and the next closes the bar.
        if (view.camera_enhancing) {
            view.page_action = kLeaveEnhancement;
        } else if (view.selection || view.whole_document) {
            view.selection.reset();
            view.whole_document = false;
        } else if (view.find) {
            view.find.reset();
        }
    }

    // 9. First and last page.
    if (keys.pressed(Key::Home)) view.go_to_page(0);
    // With no pages, page_count - 1 would not name a page, so End asks for page 0.
    if (keys.pressed(Key::End)) view.go_to_page(view.page_count == 0 ? 0 : view.page_count - 1);

    // 10. Full-screen paging.
    if (view.saved_view) {
        if (keys.pressed(Key::Space) || keys.pressed(Key::Enter)) view.step_page(true);
        if (keys.pressed(Key::Backspace)) view.step_page(false);
    }

    // 11. Page steps.
    const bool cmd = ctx.input().modifiers.command;
    // In a continuous view the bare page keys scroll by a screenful further down, so they step
    // pages here only with command held.
    const bool page_keys_step = !view.continuous || cmd;
    if (arrows && keys.pressed(Key::ArrowRight))
        view.step_page(true);
    else if (page_keys_step && keys.pressed(Key::PageDown))
        view.step_page(true);
    if (arrows && keys.pressed(Key::ArrowLeft))
        view.step_page(false);
    else if (page_keys_step && keys.pressed(Key::PageUp))
        view.step_page(false);
    // Page keys held with command have already stepped above; going on would scroll the view for
    // the same press.
    if (cmd) return;

    // 12. Scroll keys.
    const float line = scroll_speed::line_points(speed);
    if (view.continuous) {
        // A screenful keeps 40 points of overlap: a height of 800 scrolls 760. The lower bound of
        // 40 keeps the step positive in a very small view, so 60 gives 40 and not 20.
        const float page = std::max(view.viewport_size.y - 40.0f, 40.0f);
        if (arrows && keys.pressed(Key::ArrowDown)) view.key_scroll += line;
        if (arrows && keys.pressed(Key::ArrowUp)) view.key_scroll -= line;
        if (keys.pressed(Key::PageDown)) view.key_scroll += page;
        if (keys.pressed(Key::PageUp)) view.key_scroll -= page;
        return;
    }
    // Edges count only if they were recorded for the current page and no jump is pending;
    // otherwise they describe a position that the view is leaving or has left.
    const auto at_edge = [&](bool bottom) {
        return !view.scroll_to && view.page_edges && view.page_edges->page == view.page &&
               (bottom ? view.page_edges->bottom : view.page_edges->top);
    };
    if (arrows && keys.pressed(Key::ArrowDown)) {
        if (at_edge(true)) {
            // Dropping the edges makes at_edge false until they are recorded again, so old ones
            // cannot turn another page.
            view.page_edges.reset();
            view.step_page(true);
        } else {
            view.key_scroll += line;
        }
    }
    if (arrows && keys.pressed(Key::ArrowUp)) {
        if (at_edge(false)) {
            const PageIndex before = view.page;
            view.step_page(false);
            // Going up enters the previous page at its far end, hence 1.0 and not 0. If step_page
            // stayed on the same page, no jump is set.
            if (view.page != before) view.scroll_to = ScrollTo{view.page, 1.0f};
            view.page_edges.reset();
        } else {
            view.key_scroll -= line;
        }
    }
}

}  // namespace quorvant_ui::canvas::navigation
