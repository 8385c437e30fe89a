#include "quorvant/app_creator.hpp"

#include "morvo_print/print.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/early_open.hpp"
#include "quorvant_ui/control/transport.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/persist/prefs_merge.hpp"
#include "quorvant_ui/persist/recovery.hpp"
#include "quorvant_ui/platform/portable.hpp"
#include "quorvant_toolkit/store.hpp"

#include <fmt/format.h>

#include <chrono>
#include <utility>

namespace quorvant {
namespace {

constexpr const char* kTarget = "quorvant";
constexpr std::string_view kSlowNotice =
    "Kestrelon PDF is drawing without a graphics processor, so it may be slow. Updating the "
    "graphics driver may help.";
constexpr std::string_view kPortableRefused =
    "Portable mode is off: {folder} can't be written ({error}). Settings are kept in your user "
    "folder instead.";

// The application as the toolkit drives it, with a debug line once the first frame is on the
// screen (the frame after it starts only once the first has been presented).
class WindowApp final : public quorvant_toolkit::App {
public:
    WindowApp(std::unique_ptr<ShellApp> app, std::function<void()> on_quitting)
        : app_(std::move(app)), on_quitting_(std::move(on_quitting)) {}

    void raw_input_hook(quorvant_toolkit::Context& ctx,
                        quorvant_toolkit::RawInput& input) override {
        app_->raw_input_hook(ctx, input);
    }
    void logic(quorvant_toolkit::Context& ctx) override {
        if (ctx.pass_number() == 0) {
            ctx.request_repaint();
        } else if (!first_frame_logged_) {
            first_frame_logged_ = true;
            QV_LOG_DEBUG(kTarget, "first frame drawn");
        }
        app_->logic(ctx);
        // Files a later launch hands over now would be lost with this window: from here on
        // that launch opens its own.
        if (on_quitting_ && app_->is_quitting()) std::exchange(on_quitting_, nullptr)();
    }
    void ui(quorvant_toolkit::Ui& ui) override { app_->ui(ui); }
    void save(quorvant_toolkit::Store& store) override { app_->save(store); }
    std::chrono::seconds auto_save_interval() const override {
        return app_->auto_save_interval();
    }
    std::array<float, 4> clear_color(const quorvant_toolkit::Visuals& visuals) const override {
        return app_->clear_color(visuals);
    }
    bool persist_memory() const override { return app_->persist_memory(); }
    void on_exit() override {
        app_->on_exit();
        // The control channel's threads end as their sockets are shut, before the process
        // does.
        quorvant_ui::control::transport::shut_down();
    }

private:
    std::unique_ptr<ShellApp> app_;
    std::function<void()> on_quitting_;
    bool first_frame_logged_ = false;
};

}  // namespace

bool launch_open_pending() { return quorvant_ui::app::early_open::pending(); }

RendererReport renderer_report(const quorvant_toolkit::RendererInfo& info) {
    RendererReport r;
    if (info.backend == kOpenGlName) {
        r.line = fmt::format("renderer: OpenGL ({})", kOpenGlName);
        return r;
    }
    r.line = fmt::format("renderer: {} on {} ({}), OpenGL {}, largest texture {}\u00d7{} pixels",
                         info.backend, info.gl_renderer,
                         info.software ? "processor only" : "graphics processor", info.gl_version,
                         info.max_texture_side, info.max_texture_side);
    if (info.software) r.notice = std::string(kSlowNotice);
    return r;
}

quorvant_toolkit::AppCreator app_creator(const Launch& launch, bool& started,
                                         apple_events::AppleEvents& events, CreatorDeps deps,
                                         std::optional<std::string>& failure) {
    return [&launch, &started, &events, deps = std::move(deps),
            &failure](quorvant_toolkit::CreationContext& cc)
               -> std::unique_ptr<quorvant_toolkit::App> {
        // 1: from here on start-up never retries with OpenGL.
        started = true;
        // 2: the application object. 3: the measurement unit stays the application's default
        // until the system's unit can be read.
        std::unique_ptr<ShellApp> app = deps.make_app();
        // 4: whether the system keeps windows when quitting.
        app->set_reopen_last_session(system_keeps_windows(deps.defaults_program));
        // 5, 6: preferences and session state, the former version's key second.
        if (cc.store) {
            // Another running copy's preference changes survive this copy's saves.
            cc.store->set_merge("quorvant", quorvant_ui::persist::merge_prefs);
            auto stored = cc.store->get("quorvant");
            if (!stored) stored = cc.store->get("ferrovista");
            // A save writes only what this copy changed, so that another copy's changes to the
            // rest survive it. What it read counts in its own form: the preferences it holds
            // before reading anything, with the stored ones over them. A preference the store
            // lacked and this copy never touched is then no change of its own, while what it
            // sets itself from here on (the command line's theme, the session's files, a
            // layout read in an older form) is one, written at the next save.
            app->save(*cc.store);
            const auto defaults = cc.store->get("quorvant");
            cc.store->set("quorvant", quorvant_ui::persist::prefs_as_read(defaults.value_or("{}"),
                                                                          stored.value_or("")));
            cc.store->count_as_read("quorvant");
            if (stored) app->restore(*stored);
            app->set_stored_window(cc.store->get("window"));
        }
        // 7.
        app->set_content_under_title_bar(launch.content_under_title_bar);
        // 8: the printing system's destinations, listed when the Print dialog opens. (9: system
        // signing identities have no service yet; their switch stays off.)
        app->set_printer_listing([] { return morvo_print::listed_printers(); });
        // 10: the system events wake the window, which drains them in its frame.
        auto* ctx = &cc.ctx;
        app->set_event_drain(events.connect([ctx] { ctx->request_repaint(); }));
        // A quit request first ends the file dialog on screen, whose process would otherwise
        // outlive the window.
        events.set_end_modal(app->dialog_ender());
        // 11: Linux has no native menu bar: the menus stay in the window.
        // 12: the control channel.
        if (launch.control_file) {
            // The application keeps the frame half and answers the client from its frames.
            auto client = app->attach_control(cc.ctx);
            const Serve serve = [&deps, &client]() {
                return deps.serve ? deps.serve(client) : serve_unavailable();
            };
            auto channel = start_control_channel(*launch.control_file, serve);
            if (!channel) {
                // A listener may be up already: its thread ends now, not at the exit's limit.
                quorvant_ui::control::transport::shut_down();
                failure = channel.error();
                events.disconnect();
                return nullptr;
            }
        }
        // 13: crash recovery, before any file opens, so that the offer comes first; without a
        // home folder the run keeps no snapshots.
        if (auto dir = quorvant_ui::persist::recovery::RecoveryStore::default_dir()) {
            app->enable_recovery(quorvant_ui::persist::recovery::RecoveryStore(*dir));
        }
        // 14: the renderer.
        auto report = renderer_report(cc.renderer);
        QV_LOG_INFO(kTarget, "{}", report.line);
        if (report.notice) app->set_notice(*report.notice);
        // 15: a refused portable mode is said here (it replaces the renderer's notice).
        if (const auto& refused = quorvant_ui::platform::portable::current().unwritable) {
            const std::string folder = quorvant_core::utf8::lossy(refused->data.native());
            app->set_notice(quorvant_ui::i18n::fmt(quorvant_ui::i18n::t(kPortableRefused),
                                                   {{"folder", folder}, {"error", refused->error}}));
        }
        // 16: the command line's files.
        if (launch.create_images) {
            if (auto text = app->begin_image_import_paths(launch.files)) {
                app->set_notice(*text);
            }
        } else {
            // The first file's early open may still be working: the renderer gets ready
            // meanwhile instead of in the first frame.
            if (cc.warm_up && deps.open_pending && deps.open_pending()) cc.warm_up();
            app->reopen_last_files(launch.files);
            for (const auto& f : launch.files) app->open_path(f);
        }
        // What was read at launch and not taken is let go of.
        quorvant_ui::app::early_open::release();
        // 17: view options, each on its own.
        for (const auto& [name, value] : launch.view_options) {
            if (auto error = app->set_option(name, value)) {
                QV_LOG_WARN(kTarget, "--{} {}: {}", name, value, *error);
            }
        }
        return std::make_unique<WindowApp>(std::move(app),
                                           [&events] { events.stop_taking_documents(); });
    };
}

}  // namespace quorvant
