// One running copy per settings folder, with real processes: a later launch hands its files and
// view options to the running window and ends; --new-window and --control launches keep windows
// of their own; a window on its way out takes nothing; the file manager's way in (xdg-open with
// the desktop entry) reaches the running copy too.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "x_server.hpp"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>

namespace hand_off_window_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorvant_test::Child;
using quorvant_test::wait_for_text;
using quorvant_test::XServer;
using quorvant_testkit::read_file;
using quorvant_testkit::TempDir;
using testing::HasSubstr;
using testing::Not;

constexpr auto kExitLimit = std::chrono::seconds(90);

std::map<std::string, std::string> env_for(const XServer& x, const TempDir& dir) {
    return quorvant_test::program_env(x, dir, {{"XDG_CONFIG_HOME", dir.file("config")}});
}

// Copies of a corpus file under names of their own, so each open shows in the log by name.
std::string copy_of(const TempDir& dir, const std::string& name) {
    const fs::path to = dir.file(name);
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", to);
    return to.string();
}

// The page the stored views give a file (counted from 0), from the settings store's line.
std::optional<std::uint64_t> last_page(const TempDir& dir, const std::string& path) {
    const std::string store = read_file(dir.file("data/Quorvant/app.kv"));
    const std::string key = "\nquorvant\t";
    const auto at = store.find(key);
    if (at == std::string::npos) return std::nullopt;
    const auto end = store.find('\n', at + key.size());
    const auto prefs = nlohmann::json::parse(store.substr(at + key.size(), end - at - key.size()),
                                             nullptr, false);
    if (!prefs.is_object() || !prefs.contains("last_views")) return std::nullopt;
    for (const auto& v : prefs["last_views"]) {
        if (v.value("path", "") == path && v.contains("page")) {
            return v["page"].get<std::uint64_t>();
        }
    }
    return std::nullopt;
}

TEST(HandOffWindow, ALaterLaunchHandsOverAndOwnWindowsStayOwn) {
    XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    TempDir dir;
    const auto env = env_for(x, dir);
    const std::string one = copy_of(dir, "one.pdf"), two = copy_of(dir, "two.pdf"),
                      three = copy_of(dir, "three.pdf"), four = copy_of(dir, "four.pdf");

    Child first({QV_QUORVANT_EXE, one}, env, dir.file("out1"), dir.file("err1"));
    ASSERT_TRUE(wait_for_text(dir.file("err1"), "first frame drawn")) << read_file(dir.file("err1"));
    ASSERT_TRUE(wait_for_text(dir.file("err1"), "opened one.pdf")) << read_file(dir.file("err1"));

    // The second launch ends at once with status 0; its file and options reach the first.
    Child second({QV_QUORVANT_EXE, two, "--layout", "sideways", "--page", "3"}, env,
                 dir.file("out2"), dir.file("err2"));
    auto status = second.wait(kExitLimit);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << read_file(dir.file("err2"));
    EXPECT_THAT(read_file(dir.file("err2")), Not(HasSubstr("first frame drawn")));
    EXPECT_TRUE(wait_for_text(dir.file("err1"), "opened two.pdf")) << read_file(dir.file("err1"));
    EXPECT_TRUE(wait_for_text(dir.file("err1"),
                              "--layout sideways: layout must be single, continuous, two-up or "
                              "two-page"))
        << read_file(dir.file("err1"));

    // --new-window and --control launches run windows of their own and hand nothing over.
    Child own({QV_QUORVANT_EXE, "--new-window", three}, env, dir.file("out3"), dir.file("err3"));
    ASSERT_TRUE(wait_for_text(dir.file("err3"), "opened three.pdf")) << read_file(dir.file("err3"));
    EXPECT_FALSE(own.wait(0s)) << "the --new-window launch keeps running";
    own.signal(SIGTERM);
    EXPECT_EQ(own.wait(kExitLimit), 0);

    fs::create_directories(dir.file("ctl"));
    fs::permissions(dir.file("ctl"), fs::perms::owner_all);
    Child scripted({QV_QUORVANT_EXE, "--control", dir.file("ctl") + "/c.json", four}, env,
                   dir.file("out4"), dir.file("err4"));
    // Whether or not its channel starts, it never hands its file over.
    for (int i = 0; i < 900 && !scripted.wait(0s); ++i) {
        if (read_file(dir.file("err4")).find("opened four.pdf") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    scripted.signal(SIGTERM);
    scripted.wait(kExitLimit);
    EXPECT_THAT(read_file(dir.file("err4")), Not(HasSubstr("handed the files")));
    EXPECT_THAT(read_file(dir.file("err3")), Not(HasSubstr("handed the files")));
    EXPECT_THAT(read_file(dir.file("err1")), Not(HasSubstr("three.pdf")));
    EXPECT_THAT(read_file(dir.file("err1")), Not(HasSubstr("four.pdf")));

    // Once the first window quits, the next launch becomes the running copy itself.
    first.signal(SIGTERM);
    ASSERT_EQ(first.wait(kExitLimit), 0) << read_file(dir.file("err1"));
    // The handed-over --page went to the handed-over file, once it had opened, and not to the
    // tab that was showing when the request came: the store keeps each file's last page.
    EXPECT_EQ(last_page(dir, two), 2u) << "page 3, counted from 0";
    EXPECT_EQ(last_page(dir, one), 0u);
    Child next({QV_QUORVANT_EXE, one}, env, dir.file("out5"), dir.file("err5"));
    EXPECT_TRUE(wait_for_text(dir.file("err5"), "opened one.pdf")) << read_file(dir.file("err5"));
    next.signal(SIGTERM);
    EXPECT_EQ(next.wait(kExitLimit), 0);
}

// The file manager's double-click runs the desktop entry through xdg-open; the second file
// opens as a tab of the window the first started.
TEST(HandOffWindow, XdgOpenOfASecondFileReachesTheRunningWindow) {
    XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    QV_REQUIRE_TOOLS("xdg-open", "xdg-mime", "mimetype", "pgrep");
    TempDir dir;
    auto env = env_for(x, dir);
    // No desktop environment: xdg-open asks xdg-mime for the default and runs its Exec line.
    env["XDG_CURRENT_DESKTOP"] = "";
    env["DESKTOP_SESSION"] = "";
    // The system's folders give the file types; the user's association comes first.
    env["XDG_DATA_DIRS"] = "/usr/share";
    const std::string id = "com.wintermoorsinc.kestrelon.pdf.desktop";
    fs::create_directories(dir.file("data/applications"));
    quorvant_testkit::write_file(dir.file("data/applications/" + id),
                                 std::string("[Desktop Entry]\nType=Application\nName=Kestrelon "
                                             "PDF\nExec=") +
                                     QV_QUORVANT_EXE + " %U\nMimeType=application/pdf;\n");
    fs::create_directories(dir.file("config"));
    quorvant_testkit::write_file(dir.file("config/mimeapps.list"),
                                 "[Default Applications]\napplication/pdf=" + id + "\n");
    const std::string one = copy_of(dir, "one.pdf"), two = copy_of(dir, "two.pdf");
    // The child is started without a search of PATH.
    std::string xdg_open = quorvant_testkit::run_tool({"sh", "-c", "command -v xdg-open"}).out;
    xdg_open.resize(xdg_open.find_first_of('\n') == std::string::npos ? xdg_open.size()
                                                                         : xdg_open.find('\n'));

    Child a({xdg_open, one}, env, dir.file("out1"), dir.file("err1"));
    ASSERT_TRUE(wait_for_text(dir.file("err1"), "opened one.pdf")) << read_file(dir.file("err1"));
    Child b({xdg_open, two}, env, dir.file("out2"), dir.file("err2"));
    auto status = b.wait(kExitLimit);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << read_file(dir.file("err2"));
    EXPECT_TRUE(wait_for_text(dir.file("err1"), "opened two.pdf")) << read_file(dir.file("err1"));
    EXPECT_THAT(read_file(dir.file("err2")), HasSubstr("handed the files (1) to the running window"));
    // The window that xdg-open started: its pid is the log's writer, quit it by signal.
    const std::string pids = quorvant_testkit::run_tool({"pgrep", "-f", one}).out;
    for (std::size_t at = 0; at < pids.size();) {
        const std::size_t end = pids.find('\n', at);
        const int pid = std::stoi(pids.substr(at, end - at));
        if (pid != a.pid()) ::kill(pid, SIGTERM);
        at = end == std::string::npos ? pids.size() : end + 1;
    }
    EXPECT_TRUE(a.wait(kExitLimit));
}

}  // namespace

}  // namespace hand_off_window_test
