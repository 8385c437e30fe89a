// The command line's view options in the real program under Xvfb: options that apply set the
// view, the pointer's tool, the side panel and the theme once the file is open, and the one that
// does not is a single warning in the log while the others still apply.

#include "quorvant/command_line.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quick_names.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/panels/right.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

namespace view_options_window_test {

namespace {

using quorvant_test::Driver;
namespace qt = quorvant_toolkit;
using quorvant_ui::state::RightPanel;

// The file comes first, followed by six option and value pairs. Five must take effect; "sideways"
// is the one that gets refused. Two tests share this list: one counts the parsed options and the
// other counts warnings, so a pair added or changed here alters what both expect.
std::vector<std::string> command_line(const std::string& file) {
    return {file,     "--zoom",  "150",          "--layout", "sideways",
            "--page", "3",       "--quick",      "measure-distance",
            "--panel", "pages",  "--theme",      "dark"};
}

// std::get throws std::bad_variant_access when the arguments parse to anything other than a
// Launch, so a bad list ends the test here instead of starting a window.
quorvant::Launch launch_of(const std::vector<std::string>& args) {
    auto read = quorvant::read_arguments(args);
    return std::get<quorvant::Launch>(read);
}

// The widest "Page N" cell of the Pages pane in the last published tree.
float page_cell_width(Driver& d, const std::string& caption) {
    // Stays 0 when no list item has this caption, which callers must tell apart from a real width.
    // The label has to be equal, so "Page 1" does not pick up "Page 10".
    float w = 0;
    for (const auto& n : d.tree())
        if (n.role == qt::Role::ListItem && n.label == caption) w = std::max(w, n.bounds.width());
    return w;
}

}  // namespace

TEST(ViewOptionsWindow, TheCommandLinesOptionsApplyOnceTheFileIsOpen) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const quorvant::Launch launch = launch_of(command_line(file));
    // The refused layout is among the six: parsing keeps the pair, and its value is turned down
    // only later.
    ASSERT_EQ(launch.view_options.size(), 6u);
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "view_options");
    // An ASSERT inside this callback returns from the callback alone, so the checks on `run` after
    // it are still reached.
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        using namespace std::chrono_literals;
        // `active` is tested before it is dereferenced, as there may be no open document yet while
        // this polls.
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.docs[*app.active].laid_out; }, 120s))
            << "the document never showed";
        ASSERT_TRUE(d.wait_label(qt::Role::ListItem, [](const std::string& l) { return l == "Page 3"; }, 60s))
            << "the Pages pane never showed: " << d.labels_seen();
        d.settle(8);
        // These start values differ from the expected ones (0 against 1.5, 99 against 2, empty,
        // false), so a field that was never read cannot pass.
        float zoom = 0;
        std::uint64_t page = 99;
        std::optional<std::string> quick;
        std::optional<RightPanel> panel;
        bool dark = false;
        quorvant_ui::canvas::PageLayout layout{};
        bool continuous = false;
        // The state is copied to locals inside on_main and compared afterwards, so a failed call
        // stops the test before any comparison.
        ASSERT_TRUE(d.on_main([&](auto& app) {
            const auto& v = app.docs[*app.active];
            zoom = v.zoom;
            page = v.page;
            layout = v.layout;
            continuous = v.continuous;
            quick = quorvant_ui::app::quick_tool_name(app);
            panel = app.right_panel;
            dark = app.dark && app.theme == quorvant_ui::app::Theme::Dark;
        }));
        // 150 % is held as a factor: 150 / 100 = 1.5.
        EXPECT_FLOAT_EQ(zoom, 1.5f);
        EXPECT_EQ(page, 2u) << "page 3, from 0";
        // An empty optional compares unequal to the text, so a missing tool fails here without
        // being dereferenced.
        EXPECT_EQ(quick, "measure-distance");
        EXPECT_EQ(panel, RightPanel::Pages);
        EXPECT_TRUE(dark);
        // The refused layout left the default one.
        EXPECT_EQ(layout, quorvant_ui::canvas::PageLayout::Single);
        EXPECT_TRUE(continuous);
        ASSERT_TRUE(d.screenshot(shots + "/options.png"));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// The same command line given to the program itself: its log holds one warning, the layout's.
TEST(ViewOptionsWindow, TheProgramLogsTheRefusedOptionOnce) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_testkit::TempDir dir;
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    std::vector<std::string> argv{QV_QUORVANT_EXE};
    for (auto& a : command_line(file)) argv.push_back(a);
    // XDG_DATA_HOME decides where the log read below is written: under data/Quorvant/logs in this
    // test's own folder.
    const std::map<std::string, std::string> env{
        {"DISPLAY", x.display()},
        {"XDG_DATA_HOME", dir.file("data")},
        {"HOME", dir.path()},
        {"QUORVANT_LOG", "warn,quorvant*=debug"},
        {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
    };
    quorvant_test::Child app(argv, env, dir.file("out"), dir.file("err"));
    ASSERT_TRUE(quorvant_test::wait_for_text(dir.file("err"), "first frame drawn"))
        << quorvant_testkit::read_file(dir.file("err"));
    app.signal(SIGTERM);
    // The result is empty if the program has not ended within 90 seconds, hence the ASSERT before
    // it is dereferenced. SIGTERM has to lead to an ordinary exit with status 0.
    const auto status = app.wait(std::chrono::seconds(90));
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << quorvant_testkit::read_file(dir.file("err"));
    // Read only after the program has exited, so no later line can be missed.
    const std::string log = quorvant_testkit::read_file(dir.file("data/Quorvant/logs/quorvant.log"));
    std::vector<std::string> warnings;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("WARN ") != std::string::npos) warnings.push_back(line);
    // Must stop the test on a mismatch, because warnings[0] is read next.
    ASSERT_EQ(warnings.size(), 1u) << log;
    EXPECT_THAT(warnings[0],
                testing::HasSubstr("] quorvant: --layout sideways: layout must be single, continuous, two-up or two-page"));
    // The substring check would accept further text after the message; this one pins the end of
    // the line.
    EXPECT_TRUE(warnings[0].ends_with("two-up or two-page")) << warnings[0];
}

// The thumbnail zoom given on the command line, before any frame: the Pages pane shows its
// thumbnails at that size, smaller than at 100 %.
TEST(ViewOptionsWindow, ThumbnailZoomFromTheCommandLineShrinksThePagesCells) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const quorvant::Launch launch =
        launch_of({file, "--panel", "pages", "--thumbnail-zoom", "80"});
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "view_options");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        using namespace std::chrono_literals;
        ASSERT_TRUE(d.wait_label(qt::Role::ListItem, [](const std::string& l) { return l == "Page 1"; }, 120s))
            << "the Pages pane never showed: " << d.labels_seen();
        // Long enough for the thumbnails at the new size to arrive (the screenshot shows them).
        d.settle(40);
        // Measured before the zoom is set to 100 below, since the tree shows only the current
        // size.
        const float small = page_cell_width(d, "Page 1");
        float scale = 0;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            scale = app.docs[*app.active].thumbnail_zoom;
            // Where a context exists, the scale held by the pane itself replaces the document's
            // value, so 0.8 is checked at the pane.
            if (app.ctx) scale = quorvant_ui::panels::right::pane_state(*app.ctx, app.docs[*app.active].doc).thumbnail_scale;
        }));
        EXPECT_FLOAT_EQ(scale, 0.8f);
        ASSERT_TRUE(d.screenshot(shots + "/thumbnails80.png"));
        // The result is dropped, yet a refusal would still show: both widths would be equal and
        // the last comparison would fail.
        ASSERT_TRUE(d.on_main([](auto& app) { (void)app.set_option("thumbnail-zoom", "100"); }));
        d.settle(8);
        const float normal = page_cell_width(d, "Page 1");
        ASSERT_TRUE(d.screenshot(shots + "/thumbnails100.png"));
        // A missing cell measures 0 and would pass as smaller than the normal one, so the width
        // must be positive too.
        EXPECT_GT(small, 0.0f);
        EXPECT_LT(small, normal) << "80 % cells are not smaller than 100 % cells";
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace view_options_window_test
