// The central area: the all-tools overview, a comparison, the active document, the combine
// view or the home screen, in that order of precedence; and the progress notice of a running job.

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/frame.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "texts.hpp"
#include "quorvant_ui/widgets/widgets.hpp"


namespace quorvant_ui::app {
namespace {

namespace qt = quorvant_toolkit;

// The tab showing a document, if any.
std::optional<std::size_t> tab_of_doc(const QuorvantApp& app, std::uint64_t doc) {
    // The first match wins if several tabs show the document. The result is a position, so it has
    // to be looked up again on each frame rather than kept.
    for (std::size_t i = 0; i < app.docs.size(); ++i) {
        if (app.docs[i].doc.value == doc) return i;
    }
    return std::nullopt;
}

// The shell's whole modal test: a dialog or prompt, the command palette, a file dialog, the
// overwrite question, or a menu or popup of the window; each of them takes Escape for itself.
bool overlay_showing(const qt::Context& ctx, const QuorvantApp& app) {
    // The picker's flag is a pointer that may be unset, so it is tested before it is read.
    return app.is_modal() || app.palette_open || app.pending_overwrite.has_value() ||
           (app.pickers.showing && app.pickers.showing->load()) || ctx.any_popup_open();
}

}  // namespace

void QuorvantApp::show_document_or_comparison(qt::Ui& ui) {
    frame::document_or_comparison(ui, *this);
}

void QuorvantApp::show_central(qt::Ui& ui) { frame::central_area(ui, *this); }

namespace frame {

void document_or_comparison(qt::Ui& ui, QuorvantApp& app) {
    // The active tab must be set and in range: neither is checked here. central_area checks both
    // before it calls; any other caller has to do the same.
    const std::size_t tab = *app.active;
    auto& s = app.services().commands;
    const auto& c = app.comparison;
    // The comparison shows only in the new document's tab. With the old document in tab 0 and the
    // new one in tab 2, tab 2 shows both and tab 0 shows its document alone.
    if (c && c->side_by_side && app.docs[tab].doc == c->new_doc) {
        // If the old document's tab is closed, or both sides turn out to be the same tab, the code
        // falls through to the plain document area.
        if (auto left = tab_of_doc(app, c->old_doc.value); left && *left != tab) {
            s.compare_area(ui, app, *left, tab);
            return;
        }
    }
    s.document_area(ui, app, tab);
}

void central_area(qt::Ui& ui, QuorvantApp& app) {
    auto& s = app.services().commands;
    // Filled before any branch, so that each view paints over a clean panel colour.
    ui.painter().rect_filled(ui.max_rect(), {}, ui.style().visuals.panel_fill);
    if (app.mode == state::Mode::AllTools && app.all_tools_expanded) {
        const bool escape = ui.ctx().input().key_pressed(qt::Key::Escape);
        // An overlay that is showing keeps Escape for itself; otherwise one key press would close
        // both it and the overview.
        if (escape && !overlay_showing(ui.ctx(), app)) {
            app.all_tools_expanded = false;
            ui.ctx().request_repaint();  // the panes drawn before this show in the next pass
            return;
        }
        std::optional<std::string_view> picked;
        const qt::Rect r = ui.max_rect();
        ui.painter().rect_filled(r, {}, ui.style().visuals.window_fill);
        // The choice is only noted while the overview is being drawn and acted on afterwards, so
        // the state doesn't change under the drawing code.
        ui.put(r, [&](qt::Ui& inner) { picked = s.all_tools(inner, app); });
        if (picked) {
            app.all_tools_expanded = false;
            app.left_panel = state::LeftPanel::of_tool(*picked);
            app.left_panel_open = true;
            if (app.active && *app.active < app.docs.size()) {
                // Picking organize opens that view in the active document; picking any other tool
                // closes it there. Other tabs keep their own setting.
                if (*picked == "organize") {
                    app.docs[*app.active].open_organize();
                } else {
                    app.docs[*app.active].organize = false;
                }
            }
        }
        return;
    }
    // An index past the end counts as no document, so the combine view or the home screen shows
    // instead.
    if (app.active && *app.active < app.docs.size()) {
        document_or_comparison(ui, app);
        return;
    }
    if (app.combine_tab.open && app.combine_tab.active) {
        s.combine_view(ui, app);
        return;
    }
    qt::ScrollOptions o;
    // The id is built from the root and a fixed name, so it is the same on each frame and doesn't
    // depend on the enclosing ui.
    o.id = qt::Id::root().with("home-scroll");
    qt::scroll_area(ui, o, [&](qt::Ui& inner) { s.home_screen(inner, app); });
}

float progress_height(qt::Context& ctx) { return quorvant_ui::widgets::progress_notice_height(ctx); }

float progress_shown(qt::Context& ctx) { return quorvant_ui::widgets::progress_notice_shown(ctx); }

void show_progress(qt::Context& ctx, QuorvantApp& app) {
    if (!app.progress) return;
    // This refers into app.progress, which a cancel call may change, so read what is needed from
    // it before the branches below.
    const ProgressRecord& p = *app.progress;
    if (quorvant_ui::widgets::progress_notice(ctx, p.title, p.fraction, p.cancellable, p.action)) {
        // One notice serves several kinds of job, and the first flag that is set decides which is
        // cancelled: with both file_job_notice and ocr_notice set, only the file jobs stop.
        if (app.file_job_notice) {
            app.cancel_file_jobs();
        } else if (app.doc_job_notice) {
            cancel_document_work(app);
        } else if (app.print_tasks.showing_progress) {
            quorvant_ui::workflows::print_ui::cancel_shown_job(app.print_tasks);
        } else if (app.optimize_notice) {
            app.services().commands.cancel_optimize(app);
        } else if (app.ocr_notice) {
            app.stop_ocr();
        }
    }
}

void show_opening_rows(qt::Context& ctx, QuorvantApp& app) {
    if (app.pending_opens.empty()) return;
    std::vector<quorvant_ui::widgets::OpeningRow> rows;
    rows.reserve(app.pending_opens.size());
    for (const PendingOpen& p : app.pending_opens) {
        quorvant_ui::widgets::OpeningRow row;
        // The job number is the row's key, and it comes back from opening_rows when that row is
        // cancelled.
        row.key = p.job;
        row.name = p.name;
        row.fraction = opening_fraction(p);
        rows.push_back(std::move(row));
    }
    // Cancelling waits until the loop is over, because it may change the pending_opens list the
    // loop walks through.
    if (auto cancelled = quorvant_ui::widgets::opening_rows(ctx, rows)) app.cancel_open(*cancelled);
}

}  // namespace frame
}  // namespace quorvant_ui::app
