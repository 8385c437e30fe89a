// Work and settings that outlive a window, with real processes on one HOME driven through their
// control channels: two copies' settings both survive, whichever quits last; a copy killed with
// unsaved work has it recovered, with the keyboard alone, by the next copy, and a third copy is
// offered nothing the second has taken.

#include "quorvant_cli/connection.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/store.hpp"

#include "x_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace lost_work_window_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using quorvant_test::Child;
using quorvant_test::XServer;
using quorvant_testkit::read_file;
using quorvant_testkit::TempDir;
using Steady = std::chrono::steady_clock;

// How long a copy may take to end, after a quit request as well as after SIGKILL.
constexpr auto kExitLimit = std::chrono::seconds(90);

// Copies started with the same result share one set of directories, which is what lets them meet
// each other's settings and snapshots.
std::map<std::string, std::string> env_for(const XServer& x, const TempDir& dir) {
    return quorvant_test::program_env(x, dir, {{"XDG_CONFIG_HOME", dir.file("config")}});
}

// Tests work on a duplicate, so the corpus file is never edited. copy_file throws when the target
// exists, so a name can be used once per directory.
std::string copy_of(const TempDir& dir, const std::string& name) {
    const fs::path to = dir.file(name);
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", to);
    return to.string();
}

// One running copy with a window of its own and its control channel.
class Copy {
public:
    // Starts the process at once but doesn't wait for it; connect() must succeed before any other
    // call on the channel. The directory has to exist first because the program writes its control
    // file there, and it is open to the owner alone since that file carries the token. Names must
    // differ between copies in one TempDir, as they also name the output files.
    Copy(const TempDir& dir, const std::map<std::string, std::string>& env, const std::string& name,
         std::vector<std::string> files)
        : dir_(dir), name_(name) {
        fs::create_directories(dir.file(name));
        fs::permissions(dir.file(name), fs::perms::owner_all);
        std::vector<std::string> args{QV_QUORVANT_EXE, "--new-window", "--control",
                                      dir.file(name) + "/c.json"};
        args.insert(args.end(), files.begin(), files.end());
        child_.emplace(args, env, dir.file(name + ".out"), dir.file(name + ".err"));
    }

    // Connects once the control file is written; false when it never was.
    bool connect(std::chrono::seconds limit = 120s) {
        const std::string path = dir_.file(name_) + "/c.json";
        const auto until = Steady::now() + limit;
        // Also ends early when the process has exited, so a crash at start doesn't use up the
        // whole limit.
        while (Steady::now() < until && !child_->wait(0s)) {
            if (fs::exists(path)) {
                // Parsing without exceptions turns a half-written file into a discarded value,
                // which is simply read again on the next round. A connection that can't be opened
                // yet is retried the same way.
                auto v = json::parse(read_file(path), nullptr, false);
                if (!v.is_discarded()) {
                    auto c = quorvant_cli::Connection::open(v["port"].get<std::uint16_t>(),
                                                            v["token"].get<std::string>());
                    if (c) {
                        conn_.emplace(std::move(*c));
                        return true;
                    }
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The call's result; a JSON null when it failed (the failure is added to the log).
    json call(std::string_view method, const json& params = nullptr) {
        // A failure is recorded without ending the test, and the caller goes on with null.
        auto r = conn_->call(method, params, 60s);
        if (!r) {
            ADD_FAILURE() << name_ << ": " << method << ": " << r.error().message;
            return nullptr;
        }
        return *r;
    }

    // Uses the connection directly and not call(), so a request that fails while the program is
    // busy is tried again instead of counting as a test failure. The limit is checked between
    // requests, so one slow request can overrun it by up to 60 seconds.
    bool wait_state(const std::function<bool(const json&)>& pred, std::chrono::seconds limit) {
        const auto until = Steady::now() + limit;
        while (Steady::now() < until) {
            auto r = conn_->call("ui.state", nullptr, 60s);
            if (r && pred(*r)) return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    // The reply is ignored because the process may be gone before it answers; the exit code is
    // what callers judge.
    std::optional<int> quit() {
        (void)conn_->call("ui.quit", nullptr, 30s);
        return child_->wait(kExitLimit);
    }
    // SIGKILL can't be caught, so the program gets no chance to save or tidy up. Waiting for the
    // end makes sure the process is gone before the next copy starts.
    void kill() {
        child_->signal(SIGKILL);
        (void)child_->wait(kExitLimit);
    }
    std::string log() const { return read_file(dir_.file(name_ + ".err")); }

private:
    // A reference, so the TempDir must be declared before the copies and outlive them.
    const TempDir& dir_;
    std::string name_;
    std::optional<Child> child_;
    std::optional<quorvant_cli::Connection> conn_;
};

// The counterpart of wait_state for things seen from outside the program, such as files on disk.
bool wait_until(const std::function<bool()>& pred, std::chrono::seconds limit) {
    const auto until = Steady::now() + limit;
    while (Steady::now() < until) {
        if (pred()) return true;
        std::this_thread::sleep_for(250ms);
    }
    return false;
}

// The count alone isn't enough: a file still being opened shows up in pending_opens.
bool opened(const json& state, std::size_t count) {
    return state["documents"].size() == count && state["pending_opens"].empty();
}

// Gives null when nothing is stored and a discarded value when the text isn't JSON; is_object() is
// false for both, so callers test that first.
json stored_prefs(const TempDir& dir) {
    auto text = quorvant_toolkit::Store(dir.file("data/Quorvant")).get("quorvant");
    return text ? json::parse(*text, nullptr, false) : json();
}

bool recent_has(const json& prefs, const std::string& path) {
    if (!prefs.is_object() || !prefs.contains("recent")) return false;
    for (const auto& r : prefs["recent"]) {
        if (r.value("path", "") == path) return true;
    }
    return false;
}

}  // namespace

TEST(LostWorkWindow, TwoCopiesKeepEachOthersSettingsWhicheverQuitsLast) {
    XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    // Each round has its own TempDir, so the second order starts without the settings left by the
    // first.
    for (const bool dark_quits_last : {false, true}) {
        SCOPED_TRACE(dark_quits_last ? "the copy that turned dark quits last"
                                     : "the copy that opened a file quits last");
        TempDir dir;
        const auto env = env_for(x, dir);
        const std::string one = copy_of(dir, "one.pdf"), two = copy_of(dir, "two.pdf");
        // A copy that quits having changed nothing writes no preferences; the next copies
        // still tell their own changes apart.
        {
            Copy earlier(dir, env, "earlier", {});
            ASSERT_TRUE(earlier.connect()) << earlier.log();
            ASSERT_EQ(earlier.quit(), 0) << earlier.log();
        }
        EXPECT_FALSE(stored_prefs(dir).is_object()) << stored_prefs(dir).dump();
        Copy first(dir, env, "first", {one});
        ASSERT_TRUE(first.connect()) << first.log();
        ASSERT_TRUE(first.wait_state([](const json& s) { return opened(s, 1); }, 120s)) << first.log();
        // Started while the first copy is still running and before either change below, so neither
        // copy can have read the other's change at start.
        Copy second(dir, env, "second", {});
        ASSERT_TRUE(second.connect()) << second.log();
        ASSERT_TRUE(second.wait_state([](const json& s) { return s.contains("documents"); }, 60s));

        // One copy changes the theme, the other the recent files. If the last to quit wrote back
        // everything it knew, the theme would be lost in one order and two.pdf in the other.
        first.call("ui.set", json{{"key", "theme"}, {"value", "dark"}});
        second.call("ui.open", json{{"path", two}});
        ASSERT_TRUE(second.wait_state([](const json& s) { return opened(s, 1); }, 120s)) << second.log();

        // With dark_quits_last true, a is the second copy and quits first, leaving the first copy,
        // which set the theme, to write last.
        auto& a = dark_quits_last ? second : first;
        auto& b = dark_quits_last ? first : second;
        ASSERT_EQ(a.quit(), 0) << a.log();
        ASSERT_EQ(b.quit(), 0) << b.log();

        // Read only after both processes have ended, when no more writes can follow.
        const json prefs = stored_prefs(dir);
        ASSERT_TRUE(prefs.is_object());
        EXPECT_EQ(prefs.value("theme", ""), "Dark");
        EXPECT_TRUE(recent_has(prefs, one)) << prefs["recent"].dump();
        EXPECT_TRUE(recent_has(prefs, two)) << prefs["recent"].dump();
    }
}

TEST(LostWorkWindow, AKilledCopysEditIsRecoveredByKeyboardAndOfferedToNoOtherCopy) {
    XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    QV_REQUIRE_TOOLS("pdfinfo");
    TempDir dir;
    const auto env = env_for(x, dir);
    const std::string file = copy_of(dir, "turned.pdf");
    const fs::path snapshots = dir.file("data/Quorvant/Recovery");

    Copy first(dir, env, "first", {file});
    ASSERT_TRUE(first.connect()) << first.log();
    ASSERT_TRUE(first.wait_state([](const json& s) { return opened(s, 1); }, 120s)) << first.log();
    first.call("ui.command", json{{"id", "page.rotate"}});
    // The rotation must count as unsaved work before the wait for its snapshot makes sense.
    ASSERT_TRUE(first.wait_state([](const json& s) { return s["documents"][0]["dirty"] == true; }, 30s));
    // The unsaved rotation reaches a snapshot within the autosave interval.
    auto snapshot_written = [&] {
        // The directory may not exist yet. With the error code, opening it then fails quietly, the
        // loop is skipped and the answer is false, so wait_until asks again.
        std::error_code ec;
        for (fs::directory_iterator it(snapshots, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".pdf") return true;
        }
        return false;
    };
    ASSERT_TRUE(wait_until(snapshot_written, 180s)) << first.log();
    // Only now, with a snapshot on disk, may the copy die; killed earlier, it would leave nothing
    // to recover.
    first.kill();

    Copy second(dir, env, "second", {});
    ASSERT_TRUE(second.connect()) << second.log();
    ASSERT_TRUE(second.wait_state([](const json& s) { return s["dialog"] == "Recovery"; }, 60s))
        << second.log();
    // The keyboard alone: the focus starts on "Recover", which keeps every snapshot.
    const json focused = second.call("ui.inspect", json{{"focused", true}});
    // Enter goes to the focused widget, so the test first makes sure that there is exactly one and
    // that it is the right button.
    ASSERT_EQ(focused["widgets"].size(), 1u) << focused.dump();
    EXPECT_TRUE(focused["widgets"][0]["label"] == "Recover") << focused.dump();
    second.call("ui.key", json{{"key", "Enter"}});
    // Recovered under the file's own name, with the rotation still unsaved.
    ASSERT_TRUE(second.wait_state(
        [&](const json& s) {
            // The path must be that of turned.pdf and not of the snapshot, so that a later save
            // goes to the user's file.
            return s["dialog"].is_null() && opened(s, 1) && s["documents"][0]["dirty"] == true &&
                   s["documents"][0]["path"] == file;
        },
        120s))
        << second.call("ui.state").dump() << second.log();

    // A third copy finds the snapshot taken: nothing is offered.
    Copy third(dir, env, "third", {});
    // The second copy is still running here, and must be: the test is about a snapshot held by a
    // live process.
    ASSERT_TRUE(third.connect()) << third.log();
    ASSERT_TRUE(third.wait_state([](const json& s) { return s.contains("documents"); }, 60s));
    // That no dialog appears can't be waited for, so the state is sampled for 5 seconds, about 20
    // times at 250 ms apart.
    const auto until = Steady::now() + 5s;
    while (Steady::now() < until) {
        const json s = third.call("ui.state");
        ASSERT_TRUE(s["dialog"].is_null()) << s["dialog"].dump();
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_EQ(third.quit(), 0) << third.log();
    // The second copy still holds the recovered rotation unsaved, so it is ended by signal and its
    // exit code isn't checked.
    second.kill();
}

}  // namespace lost_work_window_test
