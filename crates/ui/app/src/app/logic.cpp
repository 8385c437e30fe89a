// The first pass of every frame: one fixed walk that takes in what happened since the last
// frame (workers, drops, system events, the quit key, the close request, timers) and never
// blocks. Steps whose subsystem is not built yet keep their place with a note.

#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_ui/app/sign_dialog.hpp"
#include "quorvant_ui/tools/edit_text_ui/layout.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/canvas/fit_visible.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/dialogs/updates.hpp"
#include "morvo_quit/close.hpp"
#include "texts.hpp"

#include <cmath>

namespace quorvant_ui::app {
namespace {

namespace qt = quorvant_toolkit;

constexpr double kAutosaveSeconds = 60.0;

bool is_quit_key(const qt::Event& e) {
    const auto* k = std::get_if<qt::event::KeyChanged>(&e);
    // Ctrl+Q on Linux (the command modifier), neither Alt nor Shift.
    return k && k->pressed && k->key == qt::Key::Q && k->modifiers.command &&
           !k->modifiers.alt && !k->modifiers.shift;
}

// Takes in the fit-visible drawings that finished, and stops those that ran out of time.
void fit_visible_step(QuorvantApp& app, qt::Context& c) {
    for (auto& view : app.docs) {
        const canvas::FitPollResult r = canvas::poll_fit_visible(
            view, app.clock(), quorvant_render::raster::pool::kTimeLimit);
        switch (r.state) {
        case canvas::FitPoll::Idle:
        case canvas::FitPoll::Dropped: break;
        case canvas::FitPoll::Running: c.request_repaint_after(std::chrono::milliseconds(50)); break;
        case canvas::FitPoll::Applied: c.request_repaint(); break;
        case canvas::FitPoll::Failed: app.notify_fmt(texts::kCouldntFit, {{"e", r.error}}); break;
        case canvas::FitPoll::TimedOut:
            app.notify_fmt(texts::kCouldntFit, {{"e", i18n::t(texts::kFitTooLong)}});
            break;
        }
    }
}

}  // namespace

void QuorvantApp::logic(qt::Context& c) {
    // 1. This frame's context. (The restored window is put back on screen by the window
    // shell itself on Linux.)
    ctx = &c;
    // 2.
    track_dialog();
    // 3.
    resolve_language();
    // 4. The open worker wakes the window when a job ends.
    repaint_link->set(&c);
    if (open_worker) open_worker->set_context(repaint_link);
    if (repaint_requested) {
        repaint_requested = false;
        c.request_repaint();
    }
    // 5.
    intake_pending_opens();
    hand_waiting_recoveries();
    // 6.
    install_fonts(c);
    // 7. Appearance.
    if (const bool want = wants_dark(c); want != dark) {
        dark = want;
        theme::apply(c, dark);
    }
    // 8. Interface scale.
    platform::ui_scale::sync(
        c, ui_scale_state,
        platform::ui_scale::frame_factor(ui_scale, auto_scale, c.window().native_pixels_per_point));
    // 9.
    if (!docs.empty() || (!active && combine_tab.active) || dialog || password_prompt) {
        user_opened = true;
    }
    canvas::scroll_speed::set_line_speed(scroll_speed, c);
    // 10.
    if (active) combine_tab.active = false;
    // 11–14.
    intake_grid_drop(c);
    intake_dropped_files(c);
    take_signature_reads();
    // The sign dialog's job, when its answer has come.
    tools::sign_ui::dialog::take_work(*this);
    tools::sign_ui::dialog::take_key_store(*this);
    intake_inboxes();
    intake_system_events(c);
    // 15. Document scripts make no requests yet (scripts run nothing). 16. The control
    // channel's requests.
    control_tick(c);
    // 17, 18.
    quit_key(c);
    close_request_step(c);
    // 19.
    autosave_step(c);
    // 20.
    watch_files();
    // The toolkit does not tell the monitor's size: the default size serves.
    if (auto size = window_check.repair(c.window(), std::nullopt)) {
        window_state.reset();
        c.send_command(qt::WindowCommand::inner_size(*size));
    }
    if (unsaved_callback) unsaved_callback(any_unsaved_work());
    // 21.
    platform::updates::frame_step(*this, c);
    // 22–24: printing's
    // options request and reads, its printer listing, the print PDF being made, its jobs, their
    // progress line and toasts.
    poll_print();
    // 25. There is no native menu bar on Linux: only the queued steps are taken.
    std::vector<QueuedCommand> steps;
    steps.swap(queued_commands);
    // 26.
    if (!injected_events.empty()) {
        std::vector<qt::Event> events = c.input().events();
        for (auto& e : injected_events) events.push_back(std::move(e));
        injected_events.clear();
        c.input().set_events(std::move(events));
    }
    // 27.
    services_.shortcuts(*this, c);
    // 28. Tab activity: only the active tab's object selection takes input, and none while a
    // dialog, a prompt or the command palette holds it. (Middle-button auto-scroll is not kept by
    // the views yet.)
    {
        const bool none = is_modal() || palette_open;
        for (std::size_t i = 0; i < docs.size(); ++i)
            docs[i].edit_text->objects.block_input(none || !active || *active != i);
    }
    // 29.
    run_queued(std::move(steps));
    // 30. The export's progress, and the saves and reverts that finished on their worker.
    export_step(c);
    doc_jobs_step(c);
    poll_file_jobs(&c);
    poll_camera_runs();
    poll_combine_walk();
    inspections_step();
    signatures_step();
    fit_visible_step(*this, c);
    // 31: a scanned page about to be edited, then the recognition jobs' progress or results.
    // 32: the optimize job's stage or result. Then a running action's progress (it asks for
    // frames while it runs).
    scan_to_read();
    poll_ocr();
    poll_optimize();
    poll_action(&c);
    // What the active document's scripts left since the last frame.
    if (active && *active < docs.size()) {
        const DocId id = docs[*active].doc;
        handle_js(id, session.take_js_output(id));
    }
    // 33–35.
    intake_file_requests();
    intake_picked(c);
    next_picker();
    // 36.
    attention_step(c);
    // 37. No native menu to sync.
}

void QuorvantApp::track_dialog() {
    if (dialog != seen_dialog) {
        seen_dialog = dialog;
        ++dialog_generation;
    }
}

void QuorvantApp::resolve_language() { i18n::CURRENT = i18n::frame_lang(language); }

bool QuorvantApp::wants_dark(const qt::Context& c) const {
    switch (theme) {
        case Theme::System: {
            // The window system's answer when it gives one, else the desktop's settings.
            if (c.window().system_theme) return *c.window().system_theme == qt::Theme::Dark;
            return services_.system_dark && services_.system_dark().value_or(false);
        }
        case Theme::Light: return false;
        case Theme::Dark: return true;
    }
    return false;
}

void QuorvantApp::set_theme_preference(Theme preference) {
    theme = preference;
    if (!ctx || !fonts_installed) {
        // Before the first frame only the flag is known; that frame installs the visuals.
        dark = preference == Theme::Dark;
        return;
    }
    dark = wants_dark(*ctx);
    theme::apply(*ctx, dark);
}

void QuorvantApp::install_fonts(qt::Context& c) {
    const std::uint8_t flavour = theme::font_flavour(i18n::CURRENT);
    const auto choice = static_cast<CjkFonts>(flavour);
    if (!fonts_installed) {
        auto defs = theme::installed_font_definitions(flavour, services_.font_loaders);
        // The paragraph editor adds a page's own fonts to this set.
        tools::edit_text_ui::layout::remember_base_fonts(c, defs);
        c.set_label_painter(qt::make_text_label_painter(
            c, std::make_shared<qt::text::Fonts>(std::move(defs))));
        cjk_fonts = choice;
        theme::apply(c, dark);
        fonts_installed = true;
        return;
    }
    fonts_ready = true;
    if (choice != cjk_fonts) {
        if (auto* painting = qt::text_painting(c)) {
            auto defs = theme::installed_font_definitions(flavour, services_.font_loaders);
            tools::edit_text_ui::layout::remember_base_fonts(c, defs);
            painting->fonts().set_definitions(std::move(defs));
        }
        cjk_fonts = choice;
    }
}

void QuorvantApp::quit_key(qt::Context& c) {
    bool found = false;
    for (const auto& e : c.input().events()) {
        if (is_quit_key(e)) {
            found = true;
            break;
        }
    }
    if (!found) return;
    if (!any_unsaved_work()) {
        services_.shutdown_recovery(*this);
        quitting = true;
        c.send_command(qt::WindowCommand::close());
    } else {
        close_request = CloseRequest::quit();
        c.request_repaint();
    }
}

void QuorvantApp::close_request_step(qt::Context& c) {
    const bool unsaved = any_unsaved_work();
    unsaved_flag->store(unsaved);
    if (c.window().close_requested) {
        if (quitting || !unsaved) {
            services_.shutdown_recovery(*this);
        } else {
            c.send_command(qt::WindowCommand::cancel_close());
            close_request = CloseRequest::quit();
        }
    }
    morvo_quit::close::on_close_request(c);
}

void QuorvantApp::autosave_step(qt::Context& c) {
    if (!recovery) return;
    const auto now = clock();
    bool needs = false;
    for (const auto& d : session.documents) {
        if (d.changes != d.snapshot_changes) {
            needs = true;
            break;
        }
    }
    if (!last_autosave) {
        last_autosave = now;
        if (needs) c.request_repaint_after(std::chrono::seconds(60));
        return;
    }
    const double since = std::chrono::duration<double>(now - *last_autosave).count();
    if (since >= kAutosaveSeconds) {
        last_autosave = now;
        services_.autosave_now(*this);
        needs = false;
        for (const auto& d : session.documents) {
            if (d.changes != d.snapshot_changes) {
                needs = true;
                break;
            }
        }
    }
    if (needs) {
        const auto due = *last_autosave + std::chrono::seconds(60);
        c.request_repaint_after(due > now ? std::chrono::nanoseconds(due - now)
                                          : std::chrono::nanoseconds(0));
    }
}

void QuorvantApp::run_queued(std::vector<QueuedCommand> steps) {
    const bool proceed = process_pending_edits();
    if (!proceed || close_request) return;
    // A command deferred while a form field was typed into reads the committed value.
    if (!steps.empty() && !commit_form_typing()) return;
    for (const auto& s : steps) {
        bool runs = s.doc ? (active && *active < docs.size() && docs[*active].doc == *s.doc)
                          : !active.has_value();
        if (runs) execute(s.id);
    }
}

void QuorvantApp::export_step(qt::Context& c) {
    if (!export_progress) return;
    std::optional<ExportProgress> seen =
        export_progress->with_lock([](std::optional<ExportProgress>& p) { return p; });
    if (seen) {
        if (seen->final_message) {
            export_progress.reset();
            progress.reset();
            show_toast(*seen->final_message);
        } else if (seen->total >= 2) {
            // Several items: the progress notice counts them; a single one shows nothing.
            auto d = std::to_string(seen->done), t = std::to_string(seen->total);
            const double share = static_cast<double>(seen->done) / static_cast<double>(seen->total);
            progress = ProgressRecord{i18n::fmt(i18n::t(texts::kExporting), {{"d", d}, {"t", t}}),
                                      static_cast<float>(share), false};
        }
    }
    c.request_repaint_after(std::chrono::milliseconds(200));
}

void QuorvantApp::attention_step(qt::Context& c) {
    const bool focused = c.window().focused;
    if (attention_requested && (!close_request || focused)) {
        // The flag withdraws the earlier request.
        auto reset = qt::WindowCommand::request_user_attention();
        reset.flag = true;
        c.send_command(std::move(reset));
        attention_requested = false;
    } else if (!attention_requested && close_request && !focused && !attention_wanted) {
        c.send_command(qt::WindowCommand::request_user_attention());
        attention_requested = true;
    }
    attention_wanted = close_request.has_value();
}

}  // namespace quorvant_ui::app
