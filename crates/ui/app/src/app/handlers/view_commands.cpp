// The view and window commands: page layout and fit, view history, find, the page-number
// field, panels and panes, theme, full screen and read mode, tabs, and the Edit menu's history
// and copy commands.

#include "handlers.hpp"

#include "../texts.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_ui/app/menu_host.hpp"

namespace quorvant_ui::app::handlers {
namespace {

using state::ActiveTool;
using state::RightPanel;
using Tool = ActiveTool::Kind;

// Back to the current page on the next frame, without a history entry.
void reanchor(canvas::DocView& v) {
    if (v.find) v.find->release_start();
    v.reset_wheel();
    v.scroll_to = canvas::ScrollTo{v.page, 0};
    // Anchors and offsets set for the old layout could pull the view away from the page just asked
    // for, so they are dropped together.
    v.zoom_anchor.reset();
    v.dest_anchor.reset();
    v.requested_offset.reset();
}

// Counts characters, not bytes, by skipping the continuation bytes, whose top bits are 10. "é" is
// C3 A9: C3 counts, A9 does not, so the length is 1.
std::size_t utf8_length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// Moves the keyboard to the page-number field with its whole text selected, so that typing
// replaces it. It needs a context and a view, and does nothing without them.
void focus_page_input(QuorvantApp& app) {
    canvas::DocView* v = active_view(app);
    if (!app.ctx || !v) return;
    // The field is part of the right rail; if that is not drawn, the focus would go to something
    // the user can't see.
    if (!app.services().commands.right_rail_drawn) {
        app.notify_tr(texts::kPageBoxUnavailable);
        return;
    }
    quorvant_toolkit::Context& ctx = *app.ctx;
    const quorvant_toolkit::Id id = canvas::DocView::page_input_id(v->doc);
    // The text is refreshed only when the field is not focused yet, so repeating the command
    // doesn't wipe out a number being typed.
    if (!ctx.has_focus(id)) {
        if (const auto* doc = active_document(app)) {
            std::optional<std::string_view> label;
            // The page index is checked first; past the end of the document no label is passed.
            if (v->page < doc->info.pages.size()) label = doc->info.pages[v->page].label;
            v->page_input = v->current_page_label(label);
        }
    }
    ctx.request_focus(id);
    // A field that has not been used yet has no stored state, so a blank one is taken.
    auto st = quorvant_toolkit::TextEdit::load_state(ctx, id).value_or(
        quorvant_toolkit::TextEditState{});
    // Cursor at the end and anchor at 0 select everything. Positions count characters, which is
    // why the byte length won't do: "é1" takes three bytes but ends at 2.
    st.cursor = utf8_length(v->page_input);
    st.anchor = 0;
    quorvant_toolkit::TextEdit::store_state(ctx, id, std::move(st));
}

// An existing search is kept and only gets the focus back. in_panel is switched on here but not
// off, so a plain find leaves a search that is already in the panel where it is.
void open_find(canvas::DocView& v, bool panel) {
    if (!v.find) v.find = canvas::find::Find{};
    v.find->focus = true;
    if (panel) v.find->in_panel = true;
}

void read_mode(QuorvantApp& app) {
    auto& s = app.services().commands;
    // Read mode puts the panels and tools away; with none drawn it would change nothing.
    if (!s.side_panels_drawn) {
        app.notify_tr(texts::kReadModeUnavailable);
        return;
    }
    // The command is a toggle. Entering is left to switch_mode; the rest of the function is the
    // way out, which ends in AllTools whatever mode came before.
    if (app.mode != state::Mode::Read) {
        s.switch_mode(app, state::Mode::Read, false);
        return;
    }
    app.mode = state::Mode::AllTools;
    // A text tool still in hand is put down properly through its service, not just replaced.
    if (app.tool.kind == Tool::AddText || app.tool.kind == Tool::EditText) s.put_down_edit_text(app);
    // The remembered panel is taken out as it is read, so it can be restored only once. A right
    // panel that is open by now wins over it.
    auto saved = std::exchange(app.right_before_read, std::nullopt);
    if (saved && !app.right_panel) menus::choose_right_panel(app, saved);
}

}  // namespace

std::optional<bool> view(QuorvantApp& app, std::string_view id, const Pages&) {
    auto& s = app.services().commands;
    canvas::DocView* v = active_view(app);
    // Page display.
    if (id == "view.layout.single" || id == "view.layout.two_up") {
        const bool two = id == "view.layout.two_up";
        // Choosing the layout already in use changes nothing, and the view is not scrolled back to
        // its page either.
        if (v && (v->layout == canvas::PageLayout::TwoUp) != two) {
            v->layout = two ? canvas::PageLayout::TwoUp : canvas::PageLayout::Single;
            reanchor(*v);
        }
        return true;
    }
    if (id == "view.continuous") {
        if (v) {
            v->continuous = !v->continuous;
            v->whole_document = false;
            reanchor(*v);
        }
        return true;
    }
    if (id == "view.page_gaps") {
        // The view's present value is flipped, but the change goes through the service instead of
        // being written to the view here.
        if (v) s.set_active_page_gaps(app, !v->page_gaps);
        return true;
    }
    if (id == "view.layout.cover") {
        if (v) {
            v->cover = !v->cover;
            reanchor(*v);
        }
        return true;
    }
    if (id == "view.fit_width_scrolling" || id == "view.fit_one_page") {
        if (v) {
            // One flag drives both steps: scrolling by width takes Fit::Width, one page takes
            // Fit::Page. reanchor comes last, once the new display is set.
            const bool width = id == "view.fit_width_scrolling";
            v->set_display(false, width);
            v->fit = width ? canvas::Fit::Width : canvas::Fit::Page;
            reanchor(*v);
        }
        return true;
    }
    if (id == "view.fit_visible") {
        if (v) {
            // A view exists only if app.active holds a valid index, so reading it here is sound.
            // An error means the fit could not be started.
            if (auto r = s.fit_visible(app, *app.active); !r) {
                app.notify_fmt(texts::kCouldntFit, {{"e", r.error()}});
            }
        }
        return true;
    }
    if (id == "view.marquee_zoom") {
        app.tool = ActiveTool{Tool::MarqueeZoom, 0};
        return true;
    }
    // Navigation and find.
    if (id == "view.previous_view" || id == "view.next_view") {
        // False without a view or when view_history has nowhere to go. It is still an answer, so
        // run() doesn't try the other families.
        return v && v->view_history(id == "view.next_view");
    }
    if (id == "view.focus_page_input") {
        focus_page_input(app);
        return true;
    }
    if (id == "view.next_tab" || id == "view.previous_tab") {
        app.step_tab(id == "view.next_tab");
        return true;
    }
    if (id == "edit.find" || id == "edit.advanced_search") {
        const bool panel = id == "edit.advanced_search";
        if (v) open_find(*v, panel);
        // The search panel opens even when no document is active; only the find state needs a
        // view.
        if (panel) menus::choose_right_panel(app, RightPanel::Search);
        return true;
    }
    // Panels, panes and window.
    if (id == "view.side_panel") {
        s.toggle_side_panel(app);
        return true;
    }
    if (id == "view.tools_pane") {
        if (s.side_panels_drawn) app.left_panel_open = !app.left_panel_open;
        else app.notify_tr(texts::kSidePanelsUnavailable);
        return true;
    }
    if (id == "view.palette") {
        app.palette_open = !app.palette_open;
        return true;
    }
    if (id == "ui.dock.reset") {
        // A reset cannot fail and its answer is for the control channel.
        (void)s.side_panels_command(app, true);
        return true;
    }
    if (id == "comment.list" || id == "form.fields" || id == "sign.panel" || id == "a11y.tags") {
        // Comments is the starting value and stands for comment.list; the other three ids replace
        // it.
        RightPanel p = RightPanel::Comments;
        if (id == "form.fields") p = RightPanel::Fields;
        if (id == "sign.panel") p = RightPanel::Signatures;
        if (id == "a11y.tags") p = RightPanel::Tags;
        menus::choose_right_panel(app, p);
        return true;
    }
    if (id == "view.full_screen") {
        // With a context the window itself can be asked to change; without one only the app's side
        // is applied.
        if (app.ctx) {
            app.set_full_screen(*app.ctx, !app.full_screen);
        } else {
            app.apply_full_screen(!app.full_screen);
        }
        return true;
    }
    if (id == "view.read_mode") {
        read_mode(app);
        return true;
    }
    // Theme: the plain command flips what is in effect; the radio items set the preference.
    if (id == "view.theme") {
        // Decided by what is showing, not by the stored preference: if the system setting gives a
        // dark window, the command sets light (1) and the preference no longer follows the system.
        s.set_theme_preference(app, app.dark ? 1 : 2);
        return true;
    }
    if (id == "view.theme.system" || id == "view.theme.light" || id == "view.theme.dark") {
        const std::uint8_t choice = id == "view.theme.system" ? 0 : id == "view.theme.light" ? 1 : 2;
        s.set_theme_preference(app, choice);
        return true;
    }
    // The Edit menu.
    if (id == "edit.undo") {
        app.undo();
        return true;
    }
    if (id == "edit.redo") {
        app.redo();
        return true;
    }
    if (id == "edit.copy") {
        // False says the command was recognised but could not be done, since copying needs the
        // context.
        if (!app.ctx) return false;
        // The active index is passed only when it led to a view; otherwise none goes along, and
        // the service answers false.
        return s.copy_selected_text(app, v ? app.active : std::nullopt, *app.ctx);
    }
    if (id == "edit.column_select") {
        app.tool = ActiveTool{Tool::ColumnSelect, 0};
        return true;
    }
    if (id == "edit.snapshot") {
        app.tool = ActiveTool{Tool::Snapshot, 0};
        app.notify_tr("Drag a rectangle around the area to copy");
        return true;
    }
    return std::nullopt;
}

}  // namespace quorvant_ui::app::handlers
