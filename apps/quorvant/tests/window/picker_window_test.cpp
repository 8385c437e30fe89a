// The real file dialog (zenity) from the real window under Xvfb: File › Open twice in one frame
// shows one dialog and queues the other, a typed path opens in a tab, Escape runs nothing, and a
// Save dialog with a suggested name writes there. A quit signal while a dialog is up ends the
// dialog's process and the program.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/platform/pickers.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace picker_window_test {

namespace {

namespace fs = std::filesystem;
namespace pk = quorvant_ui::platform::pickers;
using quorvant_test::Driver;
using quorvant_testkit::read_file;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

constexpr const char* kBusy =
    "Another file dialog is still open. This one will open when it closes.";

// A visible window matched by xdotool's `search` with these options; its id, other than
// `not_this`, or empty after the time limit.
std::string dialog_window(Driver& d, const std::vector<std::string>& match,
                          const std::string& not_this = {}, std::chrono::seconds limit = 90s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::vector<std::string> args{"xdotool", "search", "--onlyvisible"};
        args.insert(args.end(), match.begin(), match.end());
        if (auto out = d.tool_out(args)) {
            std::istringstream lines(*out);
            for (std::string id; std::getline(lines, id);) {
                if (!id.empty() && id != not_this) return id;
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

// The zenity processes whose parent is `pid`.
std::vector<int> dialogs_of(int pid) {
    std::vector<int> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid: the name may hold spaces, so read after its last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == pid && state != "Z" && line.find("(zenity)") != std::string::npos) {
            out.push_back(std::stoi(name));
        }
    }
    return out;
}

}  // namespace

TEST(PickerWindow, OpenQueueCancelAndSaveThroughZenity) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "zenity", "qpdf");
    quorvant_test::WindowHome home;
    // No session bus: the dialogs are zenity's, whatever desktop runs the tests.
    quorvant_test::EnvVar bus("DBUS_SESSION_BUS_ADDRESS", "");
    quorvant_test::EnvVar runtime("XDG_RUNTIME_DIR", home.dir.file("run").c_str());
    // Typed as a user would, without ".." (the dialog's completion follows each folder).
    const std::string folder =
        fs::canonical(quorvant_testkit::corpus_dir() / "pdfjs").string() + "/";
    const std::string out_dir = home.dir.file("out");
    fs::create_directories(out_dir);
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "pickers");

    auto run = quorvant_test::run_program(x.display(), {}, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_FALSE(d.window().empty());
        std::size_t waiting = 0;
        d.on_main([&](auto& app) {
            app.run_command("file.open");
            app.run_command("file.open");
            waiting = app.pickers.waiting.size();
        });
        EXPECT_EQ(waiting, 1u);
        EXPECT_TRUE(d.wait_label_ever([](const std::string& l) { return l == kBusy; }, 30s))
            << d.labels_seen();

        // The first dialog: the folder typed into its location field, then the file's name
        // typed into the list, opens in a tab. (With several files allowed, the chooser answers
        // a whole path typed into the location field with an empty choice.)
        const std::string first = dialog_window(d, {"--class", "zenity"});
        ASSERT_FALSE(first.empty()) << "no dialog showed";
        // Told apart by process: the next dialog's window may well get the same id.
        const auto first_pids = dialogs_of(::getpid());
        ASSERT_EQ(first_pids.size(), 1u);
        auto first_ended = [&](std::chrono::seconds limit) {
            return Driver::wait(
                [&] { return !fs::exists("/proc/" + std::to_string(first_pids[0]) + "/cmdline") ||
                             dialogs_of(::getpid()) != first_pids; },
                limit);
        };
        d.screenshot(shots + "/open-dialog.png");
        EXPECT_EQ(d.xdotool({"windowfocus", "--sync", first, "key", "ctrl+l"}), 0);
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(d.xdotool({"type", "--delay", "20", folder}), 0);
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(d.xdotool({"windowfocus", "--sync", first, "key", "Return"}), 0);
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(d.xdotool({"type", "--delay", "30", "tracemonkey"}), 0);
        std::this_thread::sleep_for(1s);
        (void)d.tool_out({"import", "-window", "root", shots + "/typed-screen.png"});
        // Typing in the list starts a search of the folder; Down selects its first match (the
        // shortest name sorts first) and Return confirms it.
        EXPECT_EQ(d.xdotool({"windowfocus", "--sync", first, "key", "Down"}), 0);
        std::this_thread::sleep_for(300ms);
        for (int attempt = 0; attempt < 3 && !first_ended(5s); ++attempt) {
            EXPECT_EQ(d.xdotool({"windowfocus", "--sync", first, "key", "Return"}), 0);
        }

        // The waiting request shows once the first is done; Escape cancels it and runs nothing.
        // The chosen file's open waits while a dialog is up, and goes on once none is.
        ASSERT_TRUE(first_ended(60s));
        ASSERT_TRUE(Driver::wait(
            [&] {
                auto now = dialogs_of(::getpid());
                return now.size() == 1 && now != first_pids;
            },
            90s))
            << "the waiting request never showed";
        const std::string second = dialog_window(d, {"--class", "zenity"});
        ASSERT_FALSE(second.empty()) << "the waiting request has no window";
        EXPECT_EQ(d.xdotool({"windowfocus", "--sync", second, "key", "Escape"}), 0);
        EXPECT_TRUE(d.wait_main(
            [](auto& app) {
                return !app.pickers.showing->load() && app.pickers.waiting.empty();
            },
            60s));
        EXPECT_TRUE(d.wait_main(
            [](auto& app) {
                return app.docs.size() == 1 && app.title().find("tracemonkey.pdf") == 0;
            },
            90s))
            << "the chosen file did not open; labels seen: " << d.labels_seen();
        d.settle(4);
        std::size_t tabs = 0;
        d.on_main([&](auto& app) { tabs = app.docs.size(); });
        EXPECT_EQ(tabs, 1u) << "the cancelled dialog opened something";

        // A Save dialog that suggests "A.pdf" in an empty folder: Return writes it there.
        d.on_main([&](auto& app) {
            pk::Ask ask;
            ask.kind = pk::AskKind::SaveFile;
            ask.title = "Save a copy";
            ask.folder = out_dir;
            ask.file_name = "A.pdf";
            ask.filters = {{"PDF documents", {"pdf"}}};
            const auto doc = app.docs[*app.active].doc;
            app.ask_one(std::move(ask), doc, [doc](auto& a, const std::string& path) {
                a.save_doc_to(doc, path, true);
            });
        });
        const std::string save = dialog_window(d, {"--name", "Save a copy"});
        ASSERT_FALSE(save.empty()) << "no Save dialog showed";
        d.screenshot(shots + "/save-dialog.png");
        EXPECT_EQ(d.xdotool({"windowfocus", "--sync", save, "key", "Return"}), 0);
        EXPECT_TRUE(Driver::wait([&] { return fs::exists(out_dir + "/A.pdf"); }, 90s))
            << "nothing was written; labels seen: " << d.labels_seen();
        EXPECT_TRUE(d.wait_main([](auto& app) { return !app.pickers.showing->load(); }, 60s));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    auto check = run_tool({"qpdf", "--check", out_dir + "/A.pdf"});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_TRUE(dialogs_of(::getpid()).empty()) << "a dialog's process is left";
}

TEST(PickerWindow, AQuitSignalEndsTheOpenDialogAndTheProgram) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "zenity");
    quorvant_testkit::TempDir dir;
    quorvant_test::Child app({QV_QUORVANT_EXE},
                             {{"DISPLAY", x.display()},
                              {"XDG_DATA_HOME", dir.file("data")},
                              {"HOME", dir.path()},
                              {"DBUS_SESSION_BUS_ADDRESS", ""},
                              {"XDG_RUNTIME_DIR", dir.file("run")},
                              {"QUORVANT_LOG", "warn,quorvant*=debug"},
                              {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}},
                             dir.file("out"), dir.file("err"));
    ASSERT_TRUE(quorvant_test::wait_for_text(dir.file("err"), "first frame drawn"))
        << read_file(dir.file("err"));
    quorvant_test::EnvVar display("DISPLAY", x.display().c_str());
    auto key = run_tool({"xdotool", "search", "--sync", "--name", "Kestrelon PDF", "windowfocus",
                         "--sync", "key", "ctrl+o"});
    ASSERT_EQ(key.exit_code, 0) << key.err;
    std::vector<int> dialogs;
    for (int i = 0; i < 900 && dialogs.empty(); ++i) {
        dialogs = dialogs_of(app.pid());
        if (dialogs.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(dialogs.size(), 1u) << "no dialog process; " << read_file(dir.file("err"));

    app.signal(SIGTERM);
    auto status = app.wait(90s);
    ASSERT_TRUE(status) << "still running after SIGTERM";
    EXPECT_EQ(*status, 0) << read_file(dir.file("err"));
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(dialogs[0]) + "/comm"))
        << "the dialog outlived the program";
}

}  // namespace picker_window_test
