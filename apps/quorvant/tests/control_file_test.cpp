/*
 * Checks the file that tells a client how to reach a running window, from its text to the rules on
 * where it may be written. start_control_channel() asks the serve function for a port and a token,
 * leaves them in the file with this process's pid, and reports a failure as a line naming the
 * option. A file held by another running window is refused; a child process plays that window. The
 * tests work in temporary folders, and some change the process's working folder and must put it
 * back.
 */
#include "quorvant/control_channel.hpp"
#include "quorvant/control_file.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_testkit/tool.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace control_file_test {

namespace {

namespace fs = std::filesystem;
using quorvant::control_file_text;
using quorvant::write_control_file;
using quorvant_testkit::TempDir;

// Sorted because a directory gives its entries in no set order. Hidden names are listed too, so a
// temporary copy left behind shows up whatever it's called.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ControlFile, TextIsCompactJsonWithoutLineFeed) {
    EXPECT_EQ(control_file_text(4711, 50123, "abc123"),
              R"({"pid":4711,"port":50123,"token":"abc123"})");
    EXPECT_EQ(control_file_text(1, 1, "a\"b\\c\n"), R"({"pid":1,"port":1,"token":"a\"b\\c\n"})");
}

TEST(ControlFile, WrittenWithMode0600AndNoTemporaryLeft) {
    TempDir dir;
    auto path = dir.file("control.json");
    quorvant_testkit::write_file(path, "an older run's file");
    auto text = control_file_text(4711, 50123, "tok");
    ASSERT_TRUE(write_control_file(path, text));
    EXPECT_EQ(quorvant_testkit::read_file(path), text);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"control.json"});

    // A relative path is taken from the working folder.
    auto old = fs::current_path();
    fs::current_path(dir.path());
    auto rel = write_control_file("rel.json", "{}");
    // The working folder belongs to the whole process, so it goes back before the assertion, which
    // could leave the test early.
    fs::current_path(old);
    ASSERT_TRUE(rel);
    EXPECT_EQ(quorvant_testkit::read_file(dir.file("rel.json")), "{}");
}

TEST(ControlFile, NotAFileName) {
    TempDir dir;
    // The last part of each path is empty, "." or "..", so there's no name to write to. "sub" and
    // "x" don't exist, yet the answer is about the name and not the missing folder.
    for (std::string path : {std::string(""), std::string("/"), std::string("."),
                             dir.file(".."), dir.file("sub/.."), dir.file("x/.")}) {
        SCOPED_TRACE(path);
        auto r = write_control_file(path, "{}");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "not a file name");
    }
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(ControlFile, UnwritableFolderLeavesNothing) {
    TempDir dir;
    fs::create_directory(dir.file("locked"));
    fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    auto r = write_control_file(dir.file("locked/control.json"), "{}");
    bool root = ::geteuid() == 0;  // root writes anywhere
    if (!root) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Permission denied");
    }
    fs::permissions(dir.file("locked"), fs::perms::owner_all);
    EXPECT_EQ(names_in(dir.file("locked")).size(), root ? 1u : 0u);

    // A missing folder is the system's error, not a retry.
    auto missing = write_control_file(dir.file("nowhere/control.json"), "{}");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(ControlFile, RenameFailureRemovesTheTemporaryCopy) {
    TempDir dir;
    // A folder where the control file should go: the rename fails, the copy is removed.
    fs::create_directory(dir.file("control.json"));
    quorvant_testkit::write_file(dir.file("control.json/keep"), "x");
    auto r = write_control_file(dir.file("control.json"), "{}");
    ASSERT_FALSE(r);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"control.json"});
}

}  // namespace

namespace {

TEST(ControlChannel, FakeServerWritesTheFileAndNeverLogsTheToken) {
    quorvant_testkit::TempDir dir;
    auto path = dir.file("control.json");
    quorvant_core::log::Capture capture;
    auto r = quorvant::start_control_channel(path, [] {
        return quorvant_core::Result<quorvant::ServeResult, std::string>(
            quorvant::ServeResult{50123, "s3cret-token"});
    });
    ASSERT_TRUE(r);
    EXPECT_EQ(quorvant_testkit::read_file(path),
              fmt::format(R"({{"pid":{},"port":50123,"token":"s3cret-token"}})", ::getpid()));
    EXPECT_TRUE(capture.contains(
        fmt::format("UI control channel on 127.0.0.1:50123 (connection details in {})", path)));
    // Just the start of the token is searched for, so a shortened one in the log would be found as
    // well.
    EXPECT_FALSE(capture.contains("s3cret"));
}

TEST(ControlChannel, FailuresGiveTheErrorLine) {
    quorvant_testkit::TempDir dir;
    struct Row {
        std::string path;
        bool serves;
        std::string error;
    };
    const Row rows[] = {
        {dir.file("c.json"), false, "the UI control channel isn't available yet"},
        {dir.file(".."), true, "not a file name"},
        {dir.file("missing/c.json"), true, "No such file or directory"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        quorvant_core::log::Capture capture;
        // Left empty in the first row, which start_control_channel() answers with "isn't available
        // yet".
        quorvant::Serve serve;
        if (r.serves) {
            serve = [] {
                return quorvant_core::Result<quorvant::ServeResult, std::string>(
                    quorvant::ServeResult{1, "t"});
            };
        }
        auto got = quorvant::start_control_channel(r.path, serve);
        ASSERT_FALSE(got);
        auto want = fmt::format("--control {}: {}. Use a control file in a folder only you can "
                                "write, such as ~/.quorvant-control.json",
                                r.path, r.error);
        EXPECT_EQ(got.error(), want);
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, quorvant_core::log::Level::Error);
        EXPECT_EQ(lines[0].message, want);
    }
    EXPECT_TRUE(names_in(dir.path()).empty());
}

}  // namespace

namespace {

// Whoever can change the folder can swap the file before the client reads it.
TEST(ControlFile, AFolderOthersCanChangeIsRefused) {
    TempDir dir;
    struct Row {
        const char* name;
        fs::perms mode;
        bool refused;
    };
    // Write access for the group or for others is refused unless the sticky bit is set: in a
    // sticky folder an ordinary user who doesn't own the folder can't rename or delete files that
    // belong to someone else. Mode 0770 is thus refused and 1770 accepted.
    const Row rows[] = {
        {"owner only", fs::perms::owner_all, false},
        // A group's other members could swap the file as well.
        {"group-writable", fs::perms::owner_all | fs::perms::group_all, true},
        {"group-writable, sticky", fs::perms::owner_all | fs::perms::group_all |
                                       fs::perms::sticky_bit, false},
        {"writable by all", fs::perms::all, true},
        {"writable by all, sticky", fs::perms::all | fs::perms::sticky_bit, false},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = dir.file("f" + std::to_string(n++));
        fs::create_directory(folder);
        // Set separately, as the umask would take bits away from the mode at creation.
        fs::permissions(folder, row.mode);
        auto r = write_control_file(folder + "/control.json", "{}");
        if (row.refused) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "the folder " + folder + " can be changed by other users");
            EXPECT_TRUE(names_in(folder).empty());
        } else {
            EXPECT_TRUE(r) << r.error();
        }
    }
    // A relative path names the folder in full.
    const std::string open = dir.file("open");
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    const auto cwd = fs::current_path();
    fs::current_path(open);
    auto r = write_control_file("control.json", "{}");
    fs::current_path(cwd);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the folder " + open + " can be changed by other users");
}

}  // namespace



namespace {

// A process that listens on 127.0.0.1 until it is told to end, as another window does.
class OtherWindow {
public:
    // Two pipes tie the processes together: ready carries the port to the parent, and hold_ keeps
    // the child alive until the parent closes its end. If a pipe or the fork fails, port_ ends up
    // as 0, which the test checks before going on.
    OtherWindow() {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(hold_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls in the child of a threaded program.
            ::close(ready[0]);
            ::close(hold_[1]);
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof addr;
            // The address has port 0, so the system picks a free one at bind(), and getsockname()
            // reads it back for the parent.
            if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
                ::listen(fd, 4) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
                ::_exit(1);
            }
            const std::uint16_t port = ntohs(addr.sin_port);
            if (::write(ready[1], &port, sizeof port) != sizeof port) ::_exit(1);
            // Blocks until the parent closes hold_[1], when read() returns 0. The child closed its
            // own copy of that end above; with it open, the end of the pipe would never come.
            char c;
            (void)::read(hold_[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold_[0]);
        // Waits until the child has written its port, and by then it's listening. If the child
        // exits early, the pipe ends instead, because the parent has closed its own writing end,
        // and port_ becomes 0.
        if (::read(ready[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
        ::close(ready[0]);
    }
    ~OtherWindow() { end(); }
    // Closing the pipe has to come before the wait, or parent and child would wait for each other.
    // The wait also clears the ended child from the process table, so its pid no longer counts as
    // alive. A second call, as from the destructor, does nothing because pid_ is then -1.
    void end() {
        if (pid_ <= 0) return;
        ::close(hold_[1]);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }
    std::uint16_t port() const { return port_; }

private:
    pid_t pid_ = -1;
    int hold_[2] = {-1, -1};
    std::uint16_t port_ = 0;
};

// A control file as a window leaves it: this user's, mode 0600.
void write_private(const std::string& path, const std::string& text) {
    quorvant_testkit::write_file(path, text);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
}

// A window that still runs keeps its control file; a stale one is taken over.
TEST(ControlFile, AFileAnotherRunningWindowHoldsIsRefused) {
    TempDir dir;
    const std::string path = dir.file("control.json");
    OtherWindow other;
    ASSERT_GT(other.pid(), 0);
    ASSERT_NE(other.port(), 0);
    const std::string token(32, 'a');
    const std::string theirs = control_file_text(other.pid(), other.port(), token);
    write_private(path, theirs);
    EXPECT_TRUE(quorvant::control_file_in_use(path));
    const quorvant::Serve serve = [] {
        return quorvant_core::Result<quorvant::ServeResult, std::string>(
            quorvant::ServeResult{50123, "mine"});
    };
    auto got = quorvant::start_control_channel(path, serve);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "--control " + path + ": another window uses " + path);
    // The refusal leaves the file untouched, so the other window can still be reached through it.
    EXPECT_EQ(quorvant_testkit::read_file(path), theirs);

    struct Row {
        const char* name;
        std::string text;
    };
    // A port other than the one in use: 50123 gives 50124, and 65535 gives 1 because adding one
    // would wrap to 0 in sixteen bits.
    const std::uint16_t closed_port = other.port() == 65535 ? 1 : other.port() + 1;
    // In use means that another process is alive and listening on the port given. The first row
    // has the wrong port, the second this process's own pid, and the last two can't be read as a
    // control file at all.
    const Row stale[] = {
        {"alive, but not on that port", control_file_text(other.pid(), closed_port, token)},
        {"this process's own file", control_file_text(::getpid(), other.port(), token)},
        {"not a control file", "{\"pid\":\"x\"}"},
        {"not JSON", "garbage"},
    };
    for (const auto& row : stale) {
        SCOPED_TRACE(row.name);
        write_private(path, row.text);
        EXPECT_FALSE(quorvant::control_file_in_use(path));
    }
    // The loop above overwrote the file, so the text that was refused goes back: the one
    // difference now is that its process has ended.
    write_private(path, theirs);
    const pid_t gone = other.pid();
    other.end();
    EXPECT_FALSE(quorvant::control_file_in_use(path)) << "process " << gone << " has ended";
    EXPECT_TRUE(quorvant::start_control_channel(path, serve));
    EXPECT_EQ(quorvant_testkit::read_file(path),
              fmt::format(R"({{"pid":{},"port":50123,"token":"mine"}})", ::getpid()));
}

}  // namespace

}  // namespace control_file_test
