// A file dropped on the real window (an SDL drop event, as the window system delivers it) opens
// as a tab.

#include "quorvant/window.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <SDL.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace drop_window_test {

namespace {

using quorvant_toolkit::WindowCommand;

// Written on each pass and read by the test once run_window has returned, so it lives in the test
// and not in the app.
struct Seen {
    std::size_t tabs = 0;
    std::string title;
    int passes = 0;
};

// The application, with a drop pushed into SDL's queue once the window is up, and the window
// closed once the tab is there (or after a generous number of frames).
class DroppingApp final : public quorvant::ShellApp {
public:
    DroppingApp(Seen& seen, std::string path) : seen_(seen), path_(std::move(path)) {}
    // This and the other plain overrides hand the call on unchanged, so the wrapped app meets the
    // window as it would without the wrapper; only logic adds anything.
    void set_reopen_last_session(bool on) override { app_->set_reopen_last_session(on); }
    void restore(std::string_view s) override { app_->restore(s); }
    void set_stored_window(std::optional<std::string> t) override {
        app_->set_stored_window(std::move(t));
    }
    void set_content_under_title_bar(bool on) override { app_->set_content_under_title_bar(on); }
    void set_event_drain(quorvant::apple_events::Drain d) override {
        app_->set_event_drain(std::move(d));
    }
    void set_notice(std::string t) override { app_->set_notice(std::move(t)); }
    void reopen_last_files(const std::vector<std::string>& f) override {
        app_->reopen_last_files(f);
    }
    void open_path(const std::string& p) override { app_->open_path(p); }
    std::optional<std::string> begin_image_import_paths(const std::vector<std::string>& i) override {
        return app_->begin_image_import_paths(i);
    }
    std::optional<std::string> set_option(std::string_view n, std::string_view v) override {
        return app_->set_option(n, v);
    }
    void raw_input_hook(quorvant_toolkit::Context& ctx, quorvant_toolkit::RawInput& in) override {
        app_->raw_input_hook(ctx, in);
    }
    // The app's own logic runs after the push and before the reading, so tabs and title are those
    // of the pass just done.
    void logic(quorvant_toolkit::Context& ctx) override {
        ++seen_.passes;
        // Equality, not a lower bound, keeps it to a single drop; the test expects exactly one
        // tab.
        if (seen_.passes == 3) {
            SDL_Event e{};
            e.type = SDL_DROPFILE;
            // SDL leaves this string to whoever takes the event, to be released with SDL_free; a
            // pointer into path_ could not be released that way.
            e.drop.file = SDL_strdup(path_.c_str());
            e.drop.windowID = 0;
            SDL_PushEvent(&e);
        }
        app_->logic(ctx);
        seen_.tabs = app_->docs.size();
        seen_.title = app_->window_title;
        // A tab alone isn't enough: the title may still be empty or the bare program name, and
        // closing then would leave that in seen for the final check.
        if (seen_.tabs > 0 && !seen_.title.empty() && seen_.title != "Kestrelon PDF") {
            ctx.send_command(WindowCommand::close());
        } else if (seen_.passes > 3000) {
            // Gives up so that a lost drop ends in failed checks and not in a hang; at 10 ms a
            // pass, 3000 passes come to about 30 seconds.
            ctx.send_command(WindowCommand::close());
        } else {
            // Asks for another pass even when no input arrives; the drop and the limit both depend
            // on the pass count going up.
            ctx.request_repaint_after(std::chrono::milliseconds(10));
        }
    }
    void ui(quorvant_toolkit::Ui& ui) override { app_->ui(ui); }
    void save(quorvant_toolkit::Store& s) override { app_->save(s); }

private:
    Seen& seen_;
    std::string path_;
    std::unique_ptr<quorvant_ui::app::QuorvantApp> app_ =
        std::make_unique<quorvant_ui::app::QuorvantApp>();
};

TEST(DropOnWindow, ACorpusFileDroppedOnTheWindowOpensAsATab) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    quorvant_test::EnvVar display("DISPLAY", x.display().c_str());
    quorvant_testkit::TempDir dir;
    quorvant_test::pin_gl_libraries();
    Seen seen;
    const auto file = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    quorvant::CreatorDeps deps;
    deps.make_app = [&] { return std::make_unique<DroppingApp>(seen, file); };
    // Left without files, so the launch itself asks for no document and the tab has to come from
    // the drop.
    quorvant::Launch launch;
    quorvant::apple_events::AppleEvents events;
    bool started = false;
    auto result = quorvant::run_window(true, launch, std::filesystem::path(dir.path()), events,
                                       started, deps);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(seen.tabs, 1u);
    EXPECT_EQ(seen.title, "tracemonkey.pdf \u2014 Kestrelon PDF");
}

}  // namespace

}  // namespace drop_window_test
