// The quorvant-cli program without a window: its command line, the control file's checks,
// and its answers and exit statuses against a scripted stand-in for the window's channel that
// listens in this process (so the port is held by the process the control file names).

#include "quorvant_cli/cli.hpp"
#include "quorvant_cli/control_file.hpp"

#include "quorvant_core/base64.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace cli_test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HasSubstr;
using testing::Not;

// Has the 32 lowercase hex digits read_control_file asks for. FakeWindow accepts a sign-in that
// carries it and refuses others.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs the program inside this process, with string streams for its input and output. That lets a
// control file with this process's pid match the port FakeWindow holds. The arguments start after
// the program name.
Ran run(std::vector<std::string> args, std::string input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    Ran r;
    r.status = quorvant_cli::run(args, in, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// A private folder with a control file in it.
struct Folder {
    fs::path dir;
    Folder() {
        // mkdtemp writes the final name over the X characters, so it needs a string it may change.
        // It makes the folder with mode 0700.
        std::string t = (fs::temp_directory_path() / "qv-cli-XXXXXX").string();
        dir = ::mkdtemp(t.data());
    }
    ~Folder() {
        std::error_code ec;
        // The overload with an error code does not throw when the file system refuses, which
        // matters in a destructor.
        fs::remove_all(dir, ec);
    }
    // Returns the full path. An existing file of that name is replaced, which the tests use to
    // change a control file between runs.
    std::string write(std::string_view name, std::string_view text, fs::perms mode = fs::perms(0600)) {
        const fs::path p = dir / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the mode changes. The mode is set separately because the umask shapes the one a new file
        // gets.
        std::ofstream(p) << text;
        fs::permissions(p, mode);
        return p.string();
    }
    // The default pid is this process, the one that holds FakeWindow's listener. The name is
    // fixed, so a second call replaces the first file. Doubled braces in the format stand for
    // single ones.
    std::string control(int port, pid_t pid = ::getpid()) {
        return write("control.json",
                     fmt::format(R"({{"pid":{},"port":{},"token":"{}"}})", pid, port, kToken));
    }
};

// The channel's stand-in: a listener on 127.0.0.1 whose connections answer the auth line and
// then each request line with what `answer` gives ("" sends nothing, "close" hangs up).
class FakeWindow {
public:
    // Runs on the server thread. A test must set it before its first command arrives, since
    // calling an empty std::function throws.
    std::function<std::string(const json& request)> answer;
    // Holds the commands in order of arrival; sign-ins are not recorded.
    std::vector<json> requests;
    // Guards requests, which the server thread fills while the test thread reads and clears it.
    std::mutex mutex;

    FakeWindow() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // sin_port stays 0, so the kernel picks a free port and getsockname below reads it back.
        // Tests need no fixed port number.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // Started last, because the thread uses fd_. The socket already listens by now, so a
        // client can connect before the first accept4 call.
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeWindow() {
        // The order matters: the flag stops the loop, shutdown wakes a thread blocked in accept4,
        // and join waits for it to finish. Closing comes after that, so the thread cannot use a
        // descriptor number that has been given out again.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    int port = 0;

private:
    void serve() {
        // Serves one connection at a time; a second client waits in the backlog until the first
        // one hangs up.
        while (!stop_) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            std::string buf;
            char chunk[65536];
            bool open = true;
            while (open) {
                const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
                // A client that closes its connection gives 0 here, which leads back to accept4.
                if (n <= 0) break;
                buf.append(chunk, static_cast<std::size_t>(n));
                // One recv may bring several lines or part of one. Whole lines are taken off the
                // front, and an unfinished one stays in buf for the next recv.
                for (auto lf = buf.find('\n'); lf != std::string::npos; lf = buf.find('\n')) {
                    const json req = json::parse(buf.substr(0, lf), nullptr, false);
                    buf.erase(0, lf + 1);
                    std::string reply;
                    // Answered here without calling answer or recording anything, so a test that
                    // counts requests sees commands alone. The id is fixed at 1, which is enough
                    // for exchange, as it reads just error and result.
                    if (req.value("method", "") == "auth") {
                        reply = req["params"]["token"] == kToken
                                    ? R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})"
                                    : R"({"error":{"code":-32001,"message":"authentication failed"},"id":1,"jsonrpc":"2.0"})";
                    } else {
                        {
                            // The lock ends before answer runs, so a slow answer does not hold up
                            // a test that wants to look at requests. Recording comes before
                            // replying, so the request is already there when the client has its
                            // answer.
                            std::lock_guard lock(mutex);
                            requests.push_back(req);
                        }
                        reply = answer(req);
                    }
                    if (reply == "close") {
                        // The break leaves just the for loop; clearing open ends the while loop
                        // too, and the socket is then closed without a reply.
                        open = false;
                        break;
                    }
                    // With an empty reply the connection stays open, so the client waits until its
                    // own deadline.
                    if (!reply.empty()) {
                        // exchange looks for this line feed to find the end of the response.
                        reply += "\n";
                        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                    }
                }
            }
            ::close(c);
        }
    }
    int fd_ = -1;
    // Atomic because the destructor sets it on the test thread while serve reads it on its own.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Builds a success response that repeats the request's id. dump writes one line without blanks, as
// the line framing needs.
std::string result(const json& req, const json& value) {
    return json{{"id", req["id"]}, {"jsonrpc", "2.0"}, {"result", value}}.dump();
}
// The code matters as well as the message: AnswersAndExitStatuses expects the exit status to
// follow from it.
std::string error(const json& req, int code, std::string_view message) {
    return json{{"error", {{"code", code}, {"message", message}}}, {"id", req["id"]}, {"jsonrpc", "2.0"}}
        .dump();
}

TEST(Cli, HelpVersionAndUsageErrors) {
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string text;  // in standard output for 0, standard error otherwise
    };
    // The control file "f" is not created by this test. A missing file would give status 3, so the
    // 2 expected in these rows shows that the arguments are judged before the file is opened. In
    // the row with "call", "m", "--help" stands where PARAMS goes and is read as such, not as a
    // request for help.
    const Row rows[] = {
        {{"--version"}, 0, "quorvant-cli 0.15.0\n"},
        {{"--help"}, 0, "  ui    inspect and drive a running Quorvant window"},
        {{"--help"}, 0, "  4  no answer in time"},
        {{"ui", "--help"}, 0, "screenshot [--region X0,Y0,X1,Y1] [--out FILE]"},
        {{"ui", "--help"}, 0, "Type passwords that way"},
        {{"ui", "click", "--help"}, 0, "Usage: quorvant-cli ui --control <file> click X Y | --id ID"},
        {{"ui", "--control", "f", "call", "m", "--help"}, 2, "call: PARAMS is not JSON"},
        {{}, 2, "quorvant-cli: no area given"},
        {{"pdf"}, 2, "unknown area \"pdf\""},
        {{"ui"}, 2, "no command given"},
        {{"ui", "--control", "f", "frobnicate"}, 2, "unknown command \"frobnicate\" (quorvant-cli ui --help)"},
        {{"ui", "state"}, 2, "--control <file> is required"},
        {{"ui", "--control", "f", "click", "1"}, 2, "usage: click X Y | --id ID"},
        {{"ui", "--control", "f", "click", "1", "2", "--id", "3"}, 2, "usage: click"},
        {{"ui", "--control", "f", "click", "x", "2"}, 2, "click: X and Y must be numbers, not \"x\""},
        {{"ui", "--control", "f", "click", "--label", "Save", "--button", "left"}, 2, "--button must be primary"},
        {{"ui", "--control", "f", "focus"}, 2, "usage: focus --id ID | --label T"},
        {{"ui", "--control", "f", "drag", "1", "2", "3"}, 2, "usage: drag"},
        {{"ui", "--control", "f", "drag", "1", "2", "3", "4", "--steps", "-1"}, 2, "--steps must be"},
        {{"ui", "--control", "f", "inspect", "--focused", "yes"}, 2, "--focused must be true or false"},
        {{"ui", "--control", "f", "inspect", "--limit"}, 2, "--limit needs a value"},
        {{"ui", "--control", "f", "inspect", "--colour", "red"}, 2, "inspect: unknown option --colour"},
        {{"ui", "--control", "f", "set", "zoom"}, 2, "usage: set KEY VALUE"},
        {{"ui", "--control", "f", "set", "zoom", "{", "--json"}, 2, "set: VALUE is not JSON"},
        {{"ui", "--control", "f", "command", "page.rotate", "--params", "{"}, 2, "--params is not JSON"},
        {{"ui", "--control", "f", "call", "ui.state", "[1,"}, 2, "PARAMS is not JSON"},
        {{"ui", "--control", "f", "screenshot", "--region", "1,2,3"}, 2, "--region must be X0,Y0,X1,Y1"},
        {{"ui", "--control", "f", "screenshot", "--region", "1,2,3,z"}, 2, "must be numbers, not \"z\""},
        {{"ui", "--control", "f", "panel", "left"}, 2, "the panel must be side or tools"},
        {{"ui", "--control", "f", "type"}, 2, "usage: type TEXT | --stdin"},
        {{"ui", "--timeout", "0", "--control", "f", "state"}, 2, "--timeout must be"},
        {{"ui", "--control", "f", "open", ""}, 2, "open: PATH must name a file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const Ran r = run(row.args);
        EXPECT_EQ(r.status, row.status);
        // HasSubstr lets a row give a telling part of a long help text. The stream depends on the
        // expected status, so a message on the wrong stream fails the row.
        EXPECT_THAT(row.status == 0 ? r.out : r.err, HasSubstr(row.text));
        if (row.status != 0) {
            EXPECT_THAT(r.err, testing::StartsWith("quorvant-cli: "));
        }
    }
}

TEST(Cli, TheControlFileMustBeThisUsersPrivateFile) {
    Folder f;
    // Valid in every field, so a row that uses it unchanged can be refused just for its mode, its
    // size or how it is reached.
    const std::string good = fmt::format(R"({{"pid":{},"port":4000,"token":"{}"}})", ::getpid(), kToken);
    fs::create_directory(f.dir / "folder");
    // With 0700 the folder has no group or other bits and belongs to this user, so its type is the
    // one thing left to refuse.
    fs::permissions(f.dir / "folder", fs::perms(0700));
    // The link points to a file that would be accepted by itself, which shows that it is the link
    // that is refused.
    const std::string target = f.write("target.json", good);
    fs::create_symlink(target, f.dir / "link.json");
    struct Row {
        std::string name, text;
        fs::perms mode;
        std::string error;  // after "the control file {path} "; "" = read
    };
    // big.json is valid JSON followed by 4096 blanks, so its size is the reason for refusal and
    // not its content. extra.json swaps the closing brace for a fourth key, which breaks the rule
    // of exactly three.
    const Row rows[] = {
        {"ok.json", good, fs::perms(0600), ""},
        {"missing.json", "", fs::perms(0600), "does not exist"},
        {"open.json", good, fs::perms(0644), "can be read or changed by other users (mode 0644; it must be 0600)"},
        {"group.json", good, fs::perms(0620), "can be read or changed by other users (mode 0620"},
        {"link.json", "", fs::perms(0600), "is a symbolic link"},
        {"folder", "", fs::perms(0700), "is not a regular file"},
        {"big.json", good + std::string(4096, ' '), fs::perms(0600), "is larger than 4096 bytes"},
        {"extra.json", good.substr(0, good.size() - 1) + R"(,"x":1})", fs::perms(0600), "is not a control file"},
        {"text.json", "pid=1", fs::perms(0600), "is not a control file"},
        {"upper.json", fmt::format(R"({{"pid":1,"port":4000,"token":"{}"}})", "0123456789ABCDEF0123456789ABCDEF"),
         fs::perms(0600), "does not hold a token of 32 lowercase hex digits"},
        {"short.json", R"({"pid":1,"port":4000,"token":"abc"})", fs::perms(0600), "does not hold a token"},
        {"port0.json", fmt::format(R"({{"pid":1,"port":0,"token":"{}"}})", kToken), fs::perms(0600), "does not name a port from 1 to 65535"},
        {"port65536.json", fmt::format(R"({{"pid":1,"port":65536,"token":"{}"}})", kToken), fs::perms(0600), "does not name a port"},
        {"pidtext.json", fmt::format(R"({{"pid":"1","port":4000,"token":"{}"}})", kToken), fs::perms(0600), "does not name a process id"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = (f.dir / row.name).string();
        // An empty text means nothing is written: missing.json must stay absent, and link.json and
        // folder were made above.
        if (!row.text.empty()) f.write(row.name, row.text, row.mode);
        auto read = quorvant_cli::read_control_file(path);
        if (row.error.empty()) {
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(read->port, 4000);
            EXPECT_EQ(read->token, kToken);
            // The accepted file is not run through the program, because this test has no listener
            // on port 4000.
            continue;
        }
        ASSERT_FALSE(read);
        // Includes the path and the first words of the reason, so an error from a later check
        // would not pass.
        EXPECT_THAT(read.error(), HasSubstr("the control file " + path + " " + row.error));
        // Through the program: status 3, and never the token.
        const Ran r = run({"ui", "--control", path, "state"});
        EXPECT_EQ(r.status, 3);
        EXPECT_THAT(r.err, HasSubstr(row.error));
        // Looks at both streams together, so the token may not turn up in either.
        EXPECT_THAT(r.err + r.out, Not(HasSubstr(std::string(kToken))));
    }
    // Another user's file, where this test may hand one over (it runs as root).
    if (::geteuid() == 0) {
        // The mode is 0600 and the content is valid, which leaves the owner as the one reason to
        // refuse it.
        const std::string theirs = f.write("theirs.json", good);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        auto read = quorvant_cli::read_control_file(theirs);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), "the control file " + theirs + " belongs to another user");
    }
}

TEST(Cli, ThePortMustBeHeldByTheProgramThatWroteTheFile) {
    Folder f;
    FakeWindow window;
    // An empty result is enough, since the rows check the exit status and the error text, not the
    // output.
    window.answer = [](const json& req) { return result(req, json::object()); };
    // Another process of this user, alive, that holds no such socket.
    // (It runs another program, so the listener, opened close-on-exec, is not inherited.)
    const pid_t other = ::fork();
    if (other == 0) {
        ::execlp("sleep", "sleep", "60", nullptr);
        ::_exit(127);
    }
    // A process that has ended.
    const pid_t gone = ::fork();
    // The child ends at once with _exit, which skips the test program's own exit handlers. An
    // ended child keeps its entry under /proc until it is reaped, so waitpid has to run before the
    // check can find the pid gone.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);

    // The same path that Folder::control writes to, needed here already because the expected
    // errors quote it.
    const std::string path = (f.dir / "control.json").string();
    struct Row {
        const char* name;
        pid_t pid;
        int port;
        int status;
        std::string error;
    };
    // Each failing row changes one thing. The pid is looked up before the port, so the process
    // that quit gives "is not running" although something does listen on that port. In the last
    // row the pid is right but the port is 1.
    const Row rows[] = {
        {"the program holds its port", ::getpid(), window.port, 0, ""},
        {"another process of yours", other, window.port, 3,
         fmt::format("port {} is not held by the program that wrote {}", window.port, path)},
        {"the program has quit", gone, window.port, 3,
         fmt::format("the program that wrote {} (pid {}) is not running", path, gone)},
        {"nobody listens on the port", ::getpid(), 1, 3,
         fmt::format("port 1 is not held by the program that wrote {}", path)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Rewrites the same control file for each row.
        f.control(row.port, row.pid);
        const Ran r = run({"ui", "--control", path, "state"});
        EXPECT_EQ(r.status, row.status) << r.err;
        if (!row.error.empty()) {
            // Compared in full, so a second line or a changed prefix fails as well.
            EXPECT_EQ(r.err, "quorvant-cli: " + row.error + "\n");
        }
    }
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    // Nothing reached the window but the one request that was allowed through.
    std::lock_guard lock(window.mutex);
    // Four runs and one request: the three refused rows sent no command. FakeWindow does not
    // record sign-ins, so this number is about commands alone.
    EXPECT_EQ(window.requests.size(), 1u);
}

TEST(Cli, CommandsSendTheirMethodAndParams) {
    Folder f;
    FakeWindow window;
    // The keys are given as b, then a, and the value is not ASCII. The output checks below thus
    // also show that keys come out sorted and ü is not escaped.
    window.answer = [](const json& req) { return result(req, json{{"b", 1}, {"a", "ü"}}); };
    const std::string path = f.control(window.port);
    // The open row passes a relative path and expects it joined to this folder. The working
    // directory belongs to the whole process, so it is changed back at the end.
    fs::current_path(f.dir);
    struct Row {
        std::vector<std::string> args;
        // An empty string marks a command that must be refused with status 2 before anything is
        // sent.
        std::string request;  // method and params as sent, compact
        std::string input = "";
    };
    // Object keys are sorted when written, so params appear in alphabetical order whatever the
    // order of the options. --id stays a string while coordinates become numbers, and set sends
    // 150 as a string unless --json is given. The open row drops the leading ./ but keeps a/.. as
    // it is.
    const Row rows[] = {
        {{"state"}, R"(ui.state null)"},
        {{"inspect", "--query", "Save", "--role", "button", "--focused", "false", "--limit", "3"},
         R"(ui.inspect {"focused":false,"limit":3,"query":"Save","role":"button"})"},
        {{"click", "10", "20.5"}, R"(ui.click {"x":10,"y":20.5})"},
        {{"click", "--id", "42", "--button", "secondary"}, R"(ui.click {"button":"secondary","id":"42"})"},
        {{"click", "--label", "Save"}, R"(ui.click {"label":"Save"})"},
        {{"focus", "--label", "Name"}, R"(ui.focus {"label":"Name"})"},
        {{"move", "-5", "7"}, R"(ui.move {"x":-5,"y":7})"},
        {{"drag", "1", "2", "3", "4", "--steps", "5", "--modifiers", "cmd,shift"},
         R"(ui.drag {"from":[1,2],"modifiers":["cmd","shift"],"steps":5,"to":[3,4]})"},
        {{"type", "hello"}, R"(ui.type {"text":"hello"})"},
        {{"type", "--stdin"}, R"(ui.type {"text":"secret pass"})", "secret pass\n"},
        {{"key", "S", "--modifiers", "cmd"}, R"(ui.key {"key":"S","modifiers":["cmd"]})"},
        {{"resize", "1440", "920"}, R"(ui.resize {"height":920,"width":1440})"},
        {{"command", "page.rotate"}, R"(ui.command {"id":"page.rotate"})"},
        {{"command", "ui.panel", "--params", R"({"panel":"side"})"},
         R"(ui.command {"id":"ui.panel","params":{"panel":"side"}})"},
        {{"commands"}, R"(ui.commands null)"},
        {{"set", "zoom", "150"}, R"(ui.set {"key":"zoom","value":"150"})"},
        {{"set", "zoom", "150", "--json"}, R"(ui.set {"key":"zoom","value":150})"},
        {{"open", "./a/../b.pdf"}, "ui.open {\"path\":\"" + (f.dir / "a/../b.pdf").string() + "\"}"},
        {{"screenshot", "--region", "0,0,200,100.5"}, R"(ui.screenshot {"region":[0,0,200,100.5]})"},
        {{"panel", "tools", "--open", "true", "--width", "300"},
         R"(ui.panel {"open":true,"panel":"tools","width":300})"},
        {{"dock-reset"}, R"(ui.dock.reset null)"},
        {{"quit"}, R"(ui.quit null)"},
        {{"call", "ui.anything", "{\"z\": 1,\n \"a\": [--1]}"}, ""},
        {{"call", "ui.state"}, R"(ui.state null)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        std::vector<std::string> args = {"ui", "--control", path};
        args.insert(args.end(), row.args.begin(), row.args.end());
        {
            std::lock_guard lock(window.mutex);
            // Cleared for each row, so the count of one below is about this run alone.
            window.requests.clear();
        }
        const Ran r = run(args, row.input);
        if (row.request.empty()) {
            // Not JSON after all ("--1"): refused before sending.
            EXPECT_EQ(r.status, 2);
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        // The default output is one compact line.
        EXPECT_EQ(r.out, "{\"a\":\"ü\",\"b\":1}\n");
        std::lock_guard lock(window.mutex);
        ASSERT_EQ(window.requests.size(), 1u);
        const json& req = window.requests[0];
        // A request without params is written as "null" here, which matches rows such as "ui.state
        // null". Connection::call leaves the member out when params is null.
        EXPECT_EQ(req["method"].get<std::string>() + " " +
                      (req.contains("params") ? req["params"].dump() : "null"),
                  row.request);
    }
    // call sends its params text as written.
    {
        std::lock_guard lock(window.mutex);
        window.requests.clear();
    }
    const Ran r = run({"ui", "--control", path, "--pretty", "call", "ui.x", "{\"z\": 1, \"a\": [2]}"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With --pretty the same answer is indented by two blanks, with its keys still sorted.
    EXPECT_EQ(r.out, "{\n  \"a\": \"ü\",\n  \"b\": 1\n}\n");
    // Leaves the folder before its destructor removes it, so later tests do not run in a directory
    // that is gone.
    fs::current_path("/");
}

TEST(Cli, AnswersAndExitStatuses) {
    Folder f;
    FakeWindow window;
    // Captured by reference and changed between runs. The server thread reads it when a command
    // arrives, so one window can play every case.
    std::string mode;
    window.answer = [&](const json& req) -> std::string {
        if (mode == "refused") return error(req, -32000, "ui.set: unknown setting \"x\"");
        if (mode == "no answer") return error(req, -32002, "the app did not answer within 30 s");
        if (mode == "busy") return error(req, -32003, "too many connections");
        if (mode == "invalid") return error(req, -32600, "invalid request");
        // Reaches the client as a whole line that does not parse, which exchange reports as not
        // being JSON-RPC.
        if (mode == "garbage") return "HTTP/1.1 400 Bad Request";
        if (mode == "closed") return "close";
        if (mode == "silent") return "";
        return result(req, json::object());
    };
    const std::string path = f.control(window.port);
    struct Row {
        std::string mode;
        std::vector<std::string> extra;
        int status;
        std::string err;
    };
    // Status 1 is a command the app refused, and 4 means no answer in time, whether the window
    // says so with -32002 or the client's own wait ends. The other failures give 3. The silent row
    // waits 0.3 s, yet its message says 1 s.
    const Row rows[] = {
        {"ok", {}, 0, ""},
        {"refused", {}, 1, "quorvant-cli: ui.set: unknown setting \"x\"\n"},
        {"no answer", {}, 4, "quorvant-cli: the app did not answer within 30 s\n"},
        {"busy", {}, 3, "quorvant-cli: too many connections\n"},
        {"invalid", {}, 3, "quorvant-cli: invalid request\n"},
        {"garbage", {}, 3, "quorvant-cli: the window's response is not JSON-RPC\n"},
        {"closed", {}, 3, "quorvant-cli: the window closed the connection\n"},
        {"silent", {"--timeout", "0.3"}, 4, "quorvant-cli: no answer from the window within 1 s\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        mode = row.mode;
        std::vector<std::string> args = {"ui", "--control", path};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        args.push_back("state");
        const Ran r = run(args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.err, row.err);
    }
    // A wrong token never gets further than the sign-in.
    f.write("control.json",
            fmt::format(R"({{"pid":{},"port":{},"token":"{}"}})", ::getpid(), window.port,
                        std::string(32, 'f')));
    // With this mode a command would succeed, so the failure below has to come from the sign-in.
    // The 32 f digits pass the control file's own check, and the pid and port are right.
    mode = "ok";
    const Ran r = run({"ui", "--control", path, "state"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "quorvant-cli: authentication failed\n");
}

TEST(Cli, ScreenshotOutWritesThePngAndPrintsItsPath) {
    Folder f;
    FakeWindow window;
    // Seven bytes are enough, as the test compares bytes and does not decode an image. 0x89 is not
    // valid text, so handling the data as text would show.
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    window.answer = [&](const json& req) {
        return result(req, json{{"height", 1}, {"pixels_per_point", 1}, {"png_base64", quorvant_core::base64::encode(png)}, {"width", 1}});
    };
    const std::string path = f.control(window.port);
    const std::string out = (f.dir / "shot.png").string();
    const Ran r = run({"ui", "--control", path, "screenshot", "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    // The image data is gone from the printed answer and path stands in its place; the other
    // members are passed on.
    EXPECT_EQ(r.out, fmt::format(R"({{"height":1,"path":"{}","pixels_per_point":1,"width":1}})", out) + "\n");
    // Opened in binary mode so that the bytes are compared as they were written.
    std::ifstream in(out, std::ios::binary);
    const std::vector<std::uint8_t> got{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(got, png);
    // Nothing is left beside it, and a folder that is not there is a clear failure.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(f.dir)) ++entries;
    // The two entries are control.json and shot.png. A temporary file left behind would make
    // three.
    EXPECT_EQ(entries, 2u);
    // The folder "no" does not exist. The window's answer is fine, so the failure is in writing
    // the file, and it gives status 1 instead of the 3 used for connection trouble.
    const Ran bad = run({"ui", "--control", path, "screenshot", "--out", (f.dir / "no/shot.png").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, HasSubstr("cannot write " + (f.dir / "no/shot.png").string()));
}

}  // namespace

}  // namespace cli_test
