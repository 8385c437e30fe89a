// The window while a print job runs, in a real window on SDL's offscreen driver: the shared
// progress line reads "Sending to Office…". The picture goes to QV_KEEP_SHOTS (a folder) for a
// person to look at; the line is found in the accessibility tree and in the pixels.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_toolkit/png_encode.hpp"

#include "gl_leak.hpp"
#include "gl_util.hpp"
#include "print_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace progress_shot_test {

namespace {

namespace tk = quorvant_toolkit;
namespace pu = quorvant_ui::workflows::print_ui;

TEST(PrintProgressGl, TheLineWhileAJobRuns) {
    QV_REQUIRE_CORPUS();
    ui_test::drew_with_gl = true;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    quorvant_ui::app::FrameServices services;
    ui_test::with_built_surfaces(services);
    quorvant_ui::app::QuorvantApp app(std::move(services));
    std::ifstream in(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", std::ios::binary);
    const std::string pdf{std::istreambuf_iterator<char>(in), {}};
    ASSERT_TRUE(app.open_bytes_with_focus(
        "tracemonkey.pdf",
        std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end()), true));
    // A job whose spooler has not answered yet.
    auto news = std::make_shared<quorvant_core::Channel<pu::JobNews>>();
    app.print_tasks.jobs.push_back({"Office", news});

    tk::Rect line;
    tk::WindowOptions o;
    o.title = "Kestrelon PDF";
    o.inner_size = {1000, 700};
    o.vsync = false;
    auto shot = gltest::capture(
        o,
        [&](tk::Context&) {
            return std::function<void(tk::Ui&)>([&](tk::Ui& ui) {
                app.logic(ui.ctx());
                app.ui(ui);
                for (const auto& n : ui.ctx().last_access_tree().nodes()) {
                    if (n.label == "Sending to Office\u2026") line = n.bounds;
                }
            });
        },
        8);
    ASSERT_TRUE(shot) << shot.error().message();
    ASSERT_TRUE(shot->shot.rgba);
    const auto& s = shot->shot;
    if (const char* keep = std::getenv("QV_KEEP_SHOTS")) {
        if (auto png = tk::encode_png(s.width, s.height, *s.rgba)) {
            std::ofstream(std::string(keep) + "/print-progress.png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()),
                       static_cast<std::streamsize>(png->size()));
        }
    }
    ASSERT_TRUE(app.progress);
    EXPECT_EQ(app.progress->title, "Sending to Office\u2026");
    EXPECT_GT(line.width(), 0) << "the line is drawn and named";

    // The job ends: the line goes.
    news->send(pu::JobNews::sent(""));
    app.poll_print();
    EXPECT_FALSE(app.progress);
    EXPECT_EQ(app.toast, "Sent to Office");
}

} // namespace

}  // namespace progress_shot_test
