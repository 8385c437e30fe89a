// The UI control channel of the real program under Xvfb: its control file, its listener, and
// hostile clients one class after another while an authenticated client keeps being answered
// from the frame loop. Every client connects to 127.0.0.1 only, every loop is bounded.

#include "quorvant_cli/connection.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "env_var.hpp"
#include "x_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace control_window_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorvant_test::Child;
using quorvant_test::wait_for_text;
using quorvant_test::XServer;
using quorvant_testkit::read_file;
using quorvant_testkit::TempDir;
using testing::HasSubstr;
using Steady = std::chrono::steady_clock;

// Upper bound on waiting for the program to end, used both after SIGTERM and for a start that is
// refused. It only caps a hang: a normal exit returns from the wait earlier.
constexpr auto kExitLimit = std::chrono::seconds(90);

std::map<std::string, std::string> env_for(const XServer& x, const TempDir& dir,
                                           const std::map<std::string, std::string>& extra = {}) {
    return quorvant_test::program_env(x, dir, extra);
}

// The three members of the control file's JSON. The pid ties the file to the started child and
// leads to its /proc entries, the port is where clients connect, and the token is what they
// authenticate with.
struct ControlFile {
    long pid = 0;
    std::uint16_t port = 0;
    std::string token;
};

// Polls every 50 ms until the file exists and parses, or gives nullopt once `limit` has passed.
// Only absent or unparsable text is retried: valid JSON without one of the members makes `get`
// throw on the null.
std::optional<ControlFile> read_control_file(const std::string& path, std::chrono::seconds limit) {
    const auto until = Steady::now() + limit;
    while (Steady::now() < until) {
        if (fs::exists(path)) {
            auto v = nlohmann::json::parse(read_file(path), nullptr, false);
            // With exceptions turned off, text caught half written comes back as a discarded
            // value, and the loop simply reads it again.
            if (!v.is_discarded()) {
                return ControlFile{v["pid"].get<long>(), v["port"].get<std::uint16_t>(),
                                   v["token"].get<std::string>()};
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

// A raw client, for the requests no client library would send.
class Raw {
public:
    // Connects at once and keeps the outcome in `ok_`, so a test can assert on it. The port and
    // address are converted to network byte order, which the socket calls require.
    explicit Raw(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    // The descriptor belongs to this one object. A copy would close it a second time, which is why
    // the round with 64 connections holds them through unique_ptr.
    ~Raw() { ::close(fd_); }
    bool ok() const { return ok_; }
    int fd() const { return fd_; }
    // How many bytes went out before a send failed or everything was sent.
    std::size_t write(std::string_view bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // Without MSG_NOSIGNAL, sending to a connection the program has already closed would
            // raise SIGPIPE and end the test process. Here it shows up as a short count instead.
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        return sent;
    }
    // The next line; "" when the connection closed or nothing came within `within`.
    std::string line(std::chrono::milliseconds within = 5s) {
        // The deadline is fixed once, so bytes that trickle in do not extend the wait. Whatever
        // follows the line feed stays in `buf_` for the next call: "a\nb" returns "a" and keeps
        // "b".
        const auto until = Steady::now() + within;
        for (;;) {
            if (auto lf = buf_.find('\n'); lf != std::string::npos) {
                std::string out = buf_.substr(0, lf);
                buf_.erase(0, lf + 1);
                return out;
            }
            if (!fill(until)) return "";
        }
    }
    // Throws away everything received, buffered lines included, so read the expected replies
    // first. True means the stream ended or failed; a connection still open at the deadline gives
    // false.
    bool closed(std::chrono::milliseconds within = 5s) {
        const auto until = Steady::now() + within;
        for (;;) {
            buf_.clear();
            if (!fill(until)) return eof_;
        }
    }

private:
    // Does one poll and at most one read, adding the bytes to `buf_`. False covers both a timeout
    // and an ended connection; only `eof_` tells them apart. Less than a millisecond left
    // truncates to 0 and counts as expired.
    bool fill(Steady::time_point until) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[4096];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // Zero is an orderly end and a negative result an error such as a reset. Both count as
        // closed, since a peer that closes with unread input can reset the connection.
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        buf_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    int fd_ = -1;
    bool ok_ = false;
    bool eof_ = false;
    std::string buf_;
};

// Returns 0 for text that is not JSON, for the "" of a timeout and for a reply without an error,
// so 0 never matches an expected code. {"error":{"code":-32001,"message":"..."}} gives -32001.
int code_of(const std::string& line) {
    auto v = nlohmann::json::parse(line, nullptr, false);
    if (v.is_discarded() || !v.contains("error")) return 0;
    return v["error"]["code"].get<int>();
}

std::string message_of(const std::string& line) {
    auto v = nlohmann::json::parse(line, nullptr, false);
    if (v.is_discarded() || !v.contains("error")) return "";
    return v["error"]["message"].get<std::string>();
}

// The program's threads named like the channel's (Linux keeps 15 bytes of each name).
int channel_threads(long pid) {
    int n = 0;
    std::error_code ec;
    // The error code overload yields an empty range when the process is gone, so the count is then
    // 0. A thread that ends between the listing and the read leaves `name` empty and is not
    // counted.
    for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream comm(t.path() / "comm");
        std::string name;
        std::getline(comm, name);
        n += name == "quorvant-contro";
    }
    return n;
}

// Rows of /proc/net/tcp whose local port is `port`: (local address, state, inode).
struct TcpRow {
    std::string local, state, inode;
};
std::vector<TcpRow> tcp_rows(std::uint16_t port) {
    std::vector<TcpRow> rows;
    std::ifstream in("/proc/net/tcp");
    std::string line;
    // Drops the row of column titles.
    std::getline(in, line);
    // The kernel prints ports as four uppercase hex digits: port 8080 is looked for as ":1F90".
    // Matching the local address picks the listener and the program's ends of accepted
    // connections, not the clients' ends, which have local ports of their own.
    const std::string suffix = fmt::format(":{:04X}", port);
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string sl, local, remote, st, queues, timer, retr, uid, timeout, inode;
        // The two queue sizes are joined by a colon, and so are the timer's two values, so each
        // pair reads as one word and the inode is the tenth.
        s >> sl >> local >> remote >> st >> queues >> timer >> retr >> uid >> timeout >> inode;
        if (local.ends_with(suffix)) rows.push_back({local, st, inode});
    }
    return rows;
}

std::string pdf() { return (quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf").string(); }

// Runs one round of odd clients after another on the main thread while two helper threads watch:
// one keeps sending requests, the other samples the number of channel threads. Their totals are
// checked only after all the rounds, so a stall in any round shows up there.
TEST(ControlWindow, HostileClientsLeaveTheWindowAnswering) {
    QV_REQUIRE_CORPUS();
    XServer x;
    QV_REQUIRE_X(x);
    TempDir dir;
    const std::string path = dir.file("control.json");
    Child app({QV_QUORVANT_EXE, "--control", path, pdf()}, env_for(x, dir), dir.file("out"),
              dir.file("err"));
    ASSERT_TRUE(wait_for_text(dir.file("err"), "first frame drawn")) << read_file(dir.file("err"));
    auto cf = read_control_file(path, 10s);
    ASSERT_TRUE(cf) << read_file(dir.file("err"));
    // The sampler looks up /proc by the pid from the file, so it has to be the child started here.
    ASSERT_EQ(cf->pid, app.pid());

    // The steady client: a request every 100 ms, each answered from the frame loop (a method
    // the window does not know, so every answer is the same error), none left unanswered.
    auto steady = quorvant_cli::Connection::open(cf->port, cf->token);
    ASSERT_TRUE(steady) << steady.error().message;
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, unanswered{0};
    std::atomic<int> most_threads{0};
    // Written by the steady thread alone and read only after its join, so it needs no lock.
    std::string first_error;
    std::thread steady_thread([&] {
        while (!stop) {
            auto r = steady->call("ui.nothing", nullptr, 40s);
            // Only the expected error counts as an answer. A success, another code or a call that
            // runs past 40 s adds to `unanswered`.
            if (!r && r.error().code == -32000) {
                if (first_error.empty()) first_error = r.error().message;
                ++answered;
            } else {
                ++unanswered;
            }
            std::this_thread::sleep_for(100ms);
        }
    });
    std::thread sampler([&] {
        while (!stop) {
            // Loading and storing separately loses no maximum, because this thread is the only
            // writer.
            most_threads = std::max(most_threads.load(), channel_threads(cf->pid));
            std::this_thread::sleep_for(20ms);
        }
    });

    std::string right = cf->token;
    std::string one_changed = right;
    // Changes the first digit whatever it is: 'a' becomes 'b' and anything else becomes 'a'.
    one_changed[0] = one_changed[0] == 'a' ? 'b' : 'a';
    std::string upper = right;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    {
        SCOPED_TRACE("wrong tokens");
        // In order: one digit changed, the letters in upper case, one character short (31 of 32),
        // one too many (33), a number instead of a string, and no token at all.
        const std::string params[] = {
            "{\"token\":\"" + one_changed + "\"}", "{\"token\":\"" + upper + "\"}",
            "{\"token\":\"" + right.substr(0, 31) + "\"}", "{\"token\":\"" + right + "0\"}",
            "{\"token\":1234}", "{}",
        };
        for (const auto& p : params) {
            // Cut to 12 characters so that a failure does not print a whole token: the text up to
            // the value's opening quote takes 10, which leaves two of its own.
            SCOPED_TRACE(p.substr(0, 12));
            Raw c(cf->port);
            ASSERT_TRUE(c.ok());
            c.write("{\"id\":1,\"method\":\"auth\",\"params\":" + p + "}\n");
            const std::string got = c.line();
            EXPECT_EQ(code_of(got), -32001) << got;
            // The refusal must not repeat the right token to a client that failed to give it.
            EXPECT_THAT(got, testing::Not(HasSubstr(right)));
            EXPECT_TRUE(c.closed());
        }
    }
    {
        SCOPED_TRACE("1 MiB without a line feed, again and again");
        Raw c(cf->port);
        std::atomic<bool> failed{false};
        // Sending blocks once the socket buffers are full, so it runs on its own thread while this
        // one reads the reply. The two share only the descriptor: `write` does not touch `buf_` or
        // `eof_`.
        std::thread writer([&] {
            const std::string mib(1 << 20, 'x');
            const auto until = Steady::now() + 10s;
            while (Steady::now() < until) {
                if (c.write(mib) < mib.size()) {
                    failed = true;
                    return;
                }
            }
        });
        const std::string got = c.line();
        EXPECT_EQ(code_of(got), -32600) << got;
        EXPECT_TRUE(c.closed());
        writer.join();
        // After its reply the program reads on for the drain time only.
        EXPECT_TRUE(failed) << "the program kept taking the line";
    }
    {
        SCOPED_TRACE("invalid UTF-8");
        Raw c(cf->port);
        c.write("{\"method\":\"\xc3\x28\"}\n");
        // An empty result could also be a timeout; the check for a closed connection after it
        // rules that out.
        EXPECT_EQ(c.line(), "");
        EXPECT_TRUE(c.closed());
    }
    {
        SCOPED_TRACE("an HTTP request");
        Raw c(cf->port);
        c.write("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(code_of(c.line()), -32700);
        EXPECT_TRUE(c.closed());
    }
    {
        SCOPED_TRACE("deep nesting");
        // Before authentication, nesting that is too deep gets its message and ends the
        // connection. Afterwards, on `raw`, the same message leaves the connection open for the
        // next request.
        Raw before(cf->port);
        before.write(std::string(100, '[') + "\n");
        EXPECT_EQ(message_of(before.line()), "parse error: nested deeper than 64 levels");
        EXPECT_TRUE(before.closed());
        auto after = quorvant_cli::Connection::open(cf->port, cf->token);
        ASSERT_TRUE(after);
        std::string deep;
        // Builds 70 nested objects around the number 1. With the request's own object that makes
        // 71 levels, past the limit of 64, this time inside a request that is otherwise well
        // formed.
        for (int i = 0; i < 70; ++i) deep += "{\"a\":";
        deep += "1" + std::string(70, '}');
        auto r = after->call("ui.nothing", nlohmann::json::parse(R"({"x":1})"));
        EXPECT_EQ(r.error().code, -32000);
        Raw raw(cf->port);
        raw.write("{\"id\":1,\"method\":\"auth\",\"params\":{\"token\":\"" + right + "\"}}\n");
        EXPECT_THAT(raw.line(), HasSubstr("\"ok\":true"));
        raw.write(std::string(10000, '[') + "\n");
        EXPECT_EQ(message_of(raw.line()), "parse error: nested deeper than 64 levels");
        raw.write("{\"id\":2,\"method\":\"ui.nothing\",\"params\":" + deep + "}\n");
        EXPECT_EQ(message_of(raw.line()), "parse error: nested deeper than 64 levels");
        raw.write("{\"id\":3,\"method\":\"ui.nothing\"}\n");
        EXPECT_EQ(code_of(raw.line()), -32000) << "the connection did not go on";
    }
    {
        SCOPED_TRACE("closing right after a request");
        // Each client is destroyed at the end of its turn without reading, so the program may be
        // answering a connection that is already gone. Nothing is checked here; harm would show in
        // the steady client's counts.
        for (int i = 0; i < 5; ++i) {
            Raw c(cf->port);
            c.write("{\"id\":1,\"method\":\"auth\",\"params\":{\"token\":\"" + right +
                    "\"}}\n{\"id\":2,\"method\":\"ui.nothing\"}\n");
        }
    }
    {
        SCOPED_TRACE("a byte a second");
        Raw c(cf->port);
        std::string got;
        // The one-second read also sets the pace. Bytes keep arriving, yet the limit runs from the
        // start and is not renewed by them; 15 turns leave room past the 10 s. The unfinished line
        // stays far below 64 levels.
        for (int i = 0; i < 15 && got.empty(); ++i) {
            c.write("{");
            got = c.line(1s);
        }
        EXPECT_EQ(message_of(got), "not authenticated within 10 s");
        EXPECT_TRUE(c.closed(3s));
    }
    {
        SCOPED_TRACE("64 silent connections");
        std::vector<std::unique_ptr<Raw>> silent;
        for (int i = 0; i < 64; ++i) silent.push_back(std::make_unique<Raw>(cf->port));
        int refused = 0;
        std::vector<Raw*> held;
        for (auto& s : silent) {
            // A refused client has its reply waiting, while a held one costs the full second.
            // Eight held ones take about 8 s, so all are seen silent before the 10 s limit for
            // authenticating runs out.
            const std::string got = s->line(1s);
            if (code_of(got) == -32003) {
                ++refused;
            } else {
                EXPECT_EQ(got, "");
                held.push_back(s.get());
            }
        }
        // 64 connections less 8 held leaves 56 refused. The steady client is connected all along
        // and, being authenticated, takes none of the eight places.
        EXPECT_EQ(refused, 56);
        ASSERT_EQ(held.size(), 8u);
        for (Raw* h : held) EXPECT_EQ(code_of(h->line(15s)), -32004);
    }

    // Both threads have to be joined before their results are read, since `first_error` is a plain
    // string.
    stop = true;
    steady_thread.join();
    sampler.join();
    EXPECT_GT(answered, 50);
    EXPECT_EQ(unanswered, 0);
    EXPECT_THAT(first_error, testing::StartsWith("unknown method \"ui.nothing\""));
    EXPECT_LE(most_threads, 18);
    // The lower bound also shows that the sampler really found threads by that name; a count stuck
    // at 0 would pass the upper bound alone.
    EXPECT_GE(most_threads, 9);
    // Still the same process, still answering.
    EXPECT_EQ(::kill(static_cast<pid_t>(cf->pid), 0), 0);
    // Signal 0 also succeeds for a child that has ended but was not yet waited for, so a fresh
    // connection and an answer are what show the program is alive.
    auto again = quorvant_cli::Connection::open(cf->port, cf->token);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->call("ui.nothing", nullptr).error().code, -32000);

    app.signal(SIGTERM);
    auto status = app.wait(kExitLimit);
    ASSERT_TRUE(status) << "still running after the quit signal";
    EXPECT_EQ(*status, 0) << read_file(dir.file("err"));
}

// Keeps one authenticated client connected while the program is made to start a child, then
// compares the child's open descriptors with the program's sockets. The token is searched for in
// the output only after the exit, when everything has been written.
TEST(ControlWindow, TheListenerTheFileAndTheSecretStayWithTheProgram) {
    QV_REQUIRE_CORPUS();
    XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    TempDir dir;
    // A file dialog that only writes down what it inherited.
    fs::create_directories(dir.file("bin"));
    const std::string fd_list = dir.file("fds.txt");
    {
        std::ofstream s(dir.file("bin/zenity"));
        // The shell lists its own descriptors, which are those it inherited plus any it opened. A
        // socket reads as "socket:[inode]", the form compared below. Exit status 1 ends the dialog
        // without a file chosen.
        s << "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done > '" << fd_list
          << "'\nexit 1\n";
    }
    fs::permissions(dir.file("bin/zenity"), fs::perms::owner_all);
    fs::create_directories(dir.file("run"));
    const std::string path = dir.file("control.json");
    const char* system_path = std::getenv("PATH");
    Child app({QV_QUORVANT_EXE, "--control", path, pdf()},
              env_for(x, dir, {{"QUORVANT_LOG", "trace"},
                               {"PATH", dir.file("bin") + ":" + (system_path ? system_path : "")},
                               {"DBUS_SESSION_BUS_ADDRESS", ""},
                               {"XDG_RUNTIME_DIR", dir.file("run")}}),
              dir.file("out"), dir.file("err"));
    ASSERT_TRUE(wait_for_text(dir.file("err"), "first frame drawn")) << read_file(dir.file("err"));
    auto cf = read_control_file(path, 10s);
    ASSERT_TRUE(cf);

    // The file: owner read and write only, exactly the three members.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so none of those
    // may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::string text = read_file(path);
    // Compares the whole text, so an extra member, other spacing or a trailing line feed would
    // fail. Doubled braces are fmt's way to write a single one.
    EXPECT_EQ(text, fmt::format(R"({{"pid":{},"port":{},"token":"{}"}})", app.pid(), cf->port,
                                cf->token));
    EXPECT_EQ(cf->token.size(), 32u);
    EXPECT_EQ(cf->token.find_first_not_of("0123456789abcdef"), std::string::npos) << cf->token;

    // The listener: on 127.0.0.1 and nowhere else.
    auto rows = tcp_rows(cf->port);
    std::vector<std::string> listening;
    for (const auto& r : rows) {
        // State 0A is a listening socket; accepted connections share the local port but have other
        // states.
        if (r.state == "0A") listening.push_back(r.local);
    }
    EXPECT_EQ(listening, std::vector<std::string>{fmt::format("0100007F:{:04X}", cf->port)});

    // Stays open until the end of the test, so an accepted socket exists besides the listener when
    // the dialog is started.
    auto conn = quorvant_cli::Connection::open(cf->port, cf->token);
    ASSERT_TRUE(conn);
    EXPECT_EQ(conn->call("ui.nothing", nullptr).error().code, -32000);

    // A child of the program, started while a client is connected, holds none of its sockets.
    quorvant_test::EnvVar display("DISPLAY", x.display().c_str());
    auto key = quorvant_testkit::run_tool({"xdotool", "search", "--sync", "--name",
                                           "Kestrelon PDF", "windowfocus", "--sync", "key",
                                           "ctrl+o"});
    EXPECT_EQ(key.exit_code, 0) << key.err;
    const auto until = Steady::now() + 20s;
    while (!fs::exists(fd_list) && Steady::now() < until) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(fd_list)) << "the stand-in dialog never ran";
    // The shell creates the output file before the loop writes to it, so its existence does not
    // yet mean the list is complete.
    std::this_thread::sleep_for(300ms);
    const std::string inherited = read_file(fd_list);
    for (const auto& r : tcp_rows(cf->port)) {
        // The closing bracket matters: inode 12 must not match "socket:[123]".
        EXPECT_THAT(inherited, testing::Not(HasSubstr("socket:[" + r.inode + "]")))
            << "the dialog inherited " << r.local;
    }

    app.signal(SIGTERM);
    auto status = app.wait(kExitLimit);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << read_file(dir.file("err"));
    // Trace level, and still the token is in neither the log nor standard error.
    const std::string err = read_file(dir.file("err"));
    // Shows that the channel did log its start, so the missing token below is not just the result
    // of empty output.
    EXPECT_THAT(err, HasSubstr("UI control channel on 127.0.0.1:"));
    EXPECT_THAT(err, testing::Not(HasSubstr(cf->token)));
    EXPECT_THAT(read_file(dir.file("data/Quorvant/logs/quorvant.log")),
                testing::Not(HasSubstr(cf->token)));
}

TEST(ControlWindow, AFolderOthersCanChangeRefusesTheStart) {
    XServer x;
    QV_REQUIRE_X(x);
    TempDir dir;
    struct Row {
        const char* name;
        fs::perms mode;
        bool starts;
    };
    // Mode 0777 lets any user replace a file in the folder. With the sticky bit, as on /tmp, only
    // the owner of the file or of the folder, or root, can remove or rename it, so that start is
    // accepted.
    const Row rows[] = {
        {"writable by all", fs::perms::all, false},
        {"writable by all, sticky", fs::perms::all | fs::perms::sticky_bit, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = dir.file(row.starts ? "sticky" : "open");
        fs::create_directories(folder);
        // Set separately because the umask trims the mode a new folder gets: with 022 it would be
        // 0755 and the first row would test nothing.
        fs::permissions(folder, row.mode);
        const std::string path = folder + "/control.json";
        Child app({QV_QUORVANT_EXE, "--control", path}, env_for(x, dir), dir.file("out"),
                  dir.file("err"));
        if (row.starts) {
            ASSERT_TRUE(wait_for_text(dir.file("err"), "first frame drawn"))
                << read_file(dir.file("err"));
            ASSERT_TRUE(read_control_file(path, 30s)) << read_file(dir.file("err"));
            app.signal(SIGTERM);
            auto status = app.wait(kExitLimit);
            ASSERT_TRUE(status);
            EXPECT_EQ(*status, 0) << read_file(dir.file("err"));
        } else {
            // No signal is sent here: the refused program has to end by itself, with status 1, the
            // folder named in its message and no control file left behind.
            auto status = app.wait(kExitLimit);
            ASSERT_TRUE(status);
            EXPECT_EQ(*status, 1);
            EXPECT_THAT(read_file(dir.file("err")),
                        HasSubstr(fmt::format("--control {}: the folder {} can be changed by other "
                                              "users. Use a control file in a folder only you can "
                                              "write, such as ~/.quorvant-control.json",
                                              path, folder)));
            EXPECT_FALSE(fs::exists(path));
        }
    }
}

}  // namespace

}  // namespace control_window_test
