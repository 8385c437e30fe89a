// Quitting as the control channel asks, in the real window: with nothing unsaved the window ends
// by itself, without an error, and writes its store on the way out.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/store.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace control_quit_window_test {

namespace {

using quorvant_test::Driver;
using namespace std::chrono_literals;

TEST(ControlQuitWindow, WithNothingUnsavedTheWindowEndsByItselfAndWritesItsStore) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_test::WindowHome home;
    quorvant::Launch launch;
    launch.files = {(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string()};
    const std::string settings = home.dir.file("settings");
    bool asked = false, quits = false, ended = false;
    auto run = quorvant_test::run_program(x.display(), launch, settings, [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1; }, 120s));
        asked = d.on_main([&](auto& app) { quits = app.quit(*app.ctx); });
        // The window ends on its own: soon nothing runs on its main thread any more.
        for (int i = 0; i < 30 && !ended; ++i) ended = !d.on_main([](auto&) {}, 2s);
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    EXPECT_TRUE(asked);
    EXPECT_TRUE(quits);
    EXPECT_TRUE(ended) << "the window was still running";
    const auto stored = quorvant_toolkit::Store(settings).get("quorvant");
    ASSERT_TRUE(stored) << "the store was written at exit";
    EXPECT_NE(stored->find("tracemonkey"), std::string::npos) << *stored;
}

}  // namespace

}  // namespace control_quit_window_test
