/*
 * Drives the program's updater from the frame loop and draws the dialog that answers a check the
 * user asked for. frame_step starts checks and ticks the updater, show_if translates the updater's
 * own outcome for the host, and dialog shows the notice the updater holds. They share
 * UpdaterState: the request flag is raised elsewhere and consumed by frame_step, while the dialog
 * reads it to know that a check is still to come. Without an updater in the state, all three do
 * nothing.
 */
#include "quorvant_ui/dialogs/updates.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "morvo_update/release.hpp"
#include "morvo_update/updater.hpp"
#include "quorvant_engine/build_info.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/busy_line.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::platform::updates {
namespace {

namespace qt = quorvant_toolkit;
namespace up = morvo_update::updater;

constexpr float kDialogWidth = 420;

// The notice's lines, translated and filled in.
void notice_lines(qt::Ui& ui, const up::Updater& u) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const std::string_view compiled = quorvant_engine::build_info::version;
    // A missing notice counts as checking too: the dialog may be drawn after the request but
    // before frame_step has begun the check.
    if (!u.notice || u.notice->kind == up::Notice::Kind::Checking) {
        widgets::busy_line(ui, "Checking for a newer version\u2026");
        return;
    }
    if (u.notice->kind == up::Notice::Kind::UpToDate) {
        dialogs::parts::wrapped(ui, i18n::fmt(i18n::t("Kestrelon PDF {c} is up to date."),
                                              {{"c", compiled}}),
                                t.text.color());
        return;
    }
    // What remains is a failed check: the error, then the running version and the releases page,
    // so the user can look there by hand.
    dialogs::parts::wrapped(
        ui, i18n::fmt(i18n::t("Couldn't check for updates: {e}"), {{"e", u.notice->error}}),
        t.text.color());
    ui.add_space(4);
    const std::string page = u.network.service.releases_page(u.app->repository);
    dialogs::parts::wrapped(
        ui,
        i18n::fmt(i18n::t("You have version {c}. All releases are listed at {page}."),
                  {{"c", compiled}, {"page", page}}),
        t.text_muted.color());
}

}  // namespace

const morvo_update::AppIdentity& identity() {
    // Built on the first call; later calls return the same object, which lives until the program
    // ends.
    static const morvo_update::AppIdentity app{"quorvant",
                                               "Quorvant",
                                               "Reading, organizing and protecting PDFs",
                                               morvo_update::release::default_repository(),
                                               {"ferrovista"},
                                               {"Ferrovista"},
                                               // The text recognizer's network runner, which
                                               // the portable archive holds beside the program.
                                               {"quorvant_ocr_onnx.so"}};
    return app;
}

std::shared_ptr<up::Updater> make_updater() {
    return std::make_shared<up::Updater>(identity(), "0.15.0");
}

void frame_step(UpdaterState& state, qt::Context& ctx) {
    if (!state.updater) return;
    up::Updater& u = *state.updater;
    // A requested check wins over the automatic one. It also sets started, so the automatic check
    // does not follow it in a later frame.
    if (state.update_check_requested) {
        state.update_check_requested = false;
        u.started = true;
        u.begin(ctx, true);
    } else if (state.auto_update_check && !std::exchange(u.started, true)) {
        // The exchange runs only while the setting is on, so switching the setting on later still
        // gives the one automatic check.
        u.begin(ctx, false);
    }
    // Runs in each frame, whether or not a check was begun in it.
    u.tick(ctx);
}

std::optional<dialogs::UpdaterOutcome> show_if(qt::Context& ctx, UpdaterState& state,
                                               bool all_saved) {
    if (!state.updater) return std::nullopt;
    auto outcome = state.updater->show_if(ctx, all_saved);
    if (!outcome) return std::nullopt;
    if (outcome->kind == up::HostOutcome::Kind::QuitToFinish) {
        return dialogs::UpdaterOutcome{dialogs::UpdaterOutcome::Kind::QuitToFinish, {}};
    }
    // Any outcome other than quitting is passed on as a page to open, with its address moved out
    // of the updater's answer.
    return dialogs::UpdaterOutcome{dialogs::UpdaterOutcome::Kind::OpenPage,
                                   std::move(outcome->address)};
}

void dialog(qt::Context& ctx, UpdaterState& state) {
    if (!state.update_dialog_open || !state.updater) return;
    up::Updater& u = *state.updater;
    // A check that ended in a newer release (whose prompt takes over) or ended unasked for
    // leaves nothing to show.
    if (!state.update_check_requested && !u.notice) {
        state.update_dialog_open = false;
        return;
    }
    bool close = false;
    const bool dismissed = widgets::show_modal(ctx, "updates", [&](qt::Ui& ui) {
        dialogs::parts::column(ui, kDialogWidth, [&](qt::Ui& col) {
            dialogs::parts::header(col, "cloud", i18n::t("Check for updates"), 16);
            col.add_space(8);
            notice_lines(col, u);
            col.add_space(10);
            dialogs::parts::buttons(col, [&](qt::Ui& row) {
                if (widgets::pill_button_marked(row, i18n::t("Close"), true, false).clicked()) {
                    close = true;
                }
            });
        });
    });
    // The button and a dismissal end alike. Clearing the notice keeps the next opening from
    // starting with the old answer.
    if (close || dismissed) {
        state.update_dialog_open = false;
        u.interactive = false;
        u.notice.reset();
    }
}

}  // namespace quorvant_ui::platform::updates
