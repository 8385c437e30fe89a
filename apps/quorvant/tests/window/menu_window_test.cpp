// The in-window menu bar of the real program under Xvfb, driven by xdotool: Alt+F shows the
// File menu with its access letters underlined (a screenshot against a committed reference),
// and F10, Right, Down, Return runs the first row of the File menu.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace menu_window_test {

namespace {

namespace fs = std::filesystem;
using quorvant_test::Child;
using quorvant_test::wait_for_text;
using quorvant_test::XServer;
using quorvant_testkit::read_file;
using quorvant_testkit::run_tool;
using quorvant_testkit::TempDir;

const fs::path kReference = fs::path(QV_APP_TEST_DIR) / "window" / "menu_file.png";

std::map<std::string, std::string> env_for(const XServer& x, const TempDir& dir) {
    return quorvant_test::program_env(x, dir);
}

// xdotool on the program's window: focus it, then the given arguments.
void keys(const XServer& x, std::vector<std::string> args) {
    quorvant_test::EnvVar display("DISPLAY", x.display().c_str());
    std::vector<std::string> cmd{"xdotool", "search", "--name", "Kestrelon PDF", "windowfocus", "--sync"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    auto r = run_tool(cmd);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace

TEST(MenuWindow, AltFShowsFileMenuAndF10RightDownReturnRunsARow) {
    XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "import", "compare");
    TempDir dir;
    Child app({QV_QUORVANT_EXE}, env_for(x, dir), dir.file("out"), dir.file("err"));
    std::string name;
    for (int i = 0; i < 600 && name.empty(); ++i) {
        quorvant_test::EnvVar display("DISPLAY", x.display().c_str());
        name = run_tool({"xdotool", "search", "--name", "Kestrelon PDF"}).out;
        if (name.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(name.empty()) << read_file(dir.file("err"));
    std::this_thread::sleep_for(std::chrono::seconds(3));  // fonts and the first frames

    const std::string shot = dir.file("menu.png");
    const bool update = [] {
        const char* up = std::getenv("QV_UPDATE_REFERENCE");
        return up && std::string(up) == "1";
    }();
    // On a loaded machine the first frames, or the menu itself, can come later than any fixed wait: take the
    // picture again (closing and reopening the menu) until it matches or half a minute has passed.
    const double allowed = 420.0 * 560.0 * 0.01;  // pixels that differ by more than a little: at most 1 % of the crop
    double differing = 0;
    std::string count;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0) {
            keys(x, {"key", "Escape"});
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        keys(x, {"key", "alt+f"});
        std::this_thread::sleep_for(std::chrono::seconds(2));
        {
            quorvant_test::EnvVar display("DISPLAY", x.display().c_str());
            auto id = run_tool({"xdotool", "search", "--name", "Kestrelon PDF"}).out;
            while (!id.empty() && (id.back() == '\n')) id.pop_back();
            auto r = run_tool({"import", "-window", id, "-crop", "420x560+0+40", "+repage", shot});
            ASSERT_EQ(r.exit_code, 0) << r.err;
        }
        if (update) {
            fs::copy_file(shot, kReference, fs::copy_options::overwrite_existing);
        }
        ASSERT_TRUE(fs::exists(kReference));
        auto cmp = run_tool({"compare", "-metric", "AE", "-fuzz", "10%", kReference.string(), shot, "null:"});
        count = cmp.err.empty() ? cmp.out : cmp.err;
        differing = std::atof(count.c_str());
        if (differing <= allowed) break;
    }
    EXPECT_LE(differing, allowed) << "compare said: " << count << " (screenshot " << shot << ")";

    keys(x, {"key", "Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keys(x, {"key", "--delay", "300", "F10", "Right", "Down", "Return"});
    EXPECT_TRUE(wait_for_text(dir.file("err"), "menu bar chose create.blank", std::chrono::seconds(30)))
        << read_file(dir.file("err"));

    keys(x, {"key", "ctrl+q"});
    // The blank PDF that row made is unsaved work: the quit asks about it first.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    keys(x, {"key", "alt+d"});
    auto status = app.wait(std::chrono::seconds(90));
    ASSERT_TRUE(status) << "still running after Ctrl+Q";
    EXPECT_EQ(*status, 0) << read_file(dir.file("err"));
}

}  // namespace menu_window_test
