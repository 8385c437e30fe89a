// quorvant-cli against the real program under Xvfb: screenshots beside the window system's own
// picture of the window, every command and every class of failure with its exit status, and a
// document edited and saved through the command-line program alone.

#include "quorvant_cli/connection.hpp"
#include "quorvant_cli/control_file.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/image.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

namespace cli_window_test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::CliRun;
using quorvant_test::ControlledProgram;
using quorvant_testkit::read_file;
using quorvant_testkit::run_tool;
using testing::HasSubstr;
using namespace std::chrono_literals;

// The file is read-only in the corpus. The first two tests open it in place because they never
// save, while the last one works on a writable copy.
std::string tracemonkey() {
    return (quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf").string();
}

// The first page is on screen and every render it asked for has arrived.
bool page_drawn(const json& s) {
    const json& a = s["active"];
    // The tests run from left to right, so a state with no active document stops at is_object()
    // and nothing inside it is indexed. The page_count test rules out the moment before a render
    // has been asked for, when the pending count is zero as well.
    return a.is_object() && !a["pages_on_screen"].empty() &&
           a["raster_memory"]["pending_requests"] == 0 && a["raster_memory"]["page_count"] > 0;
}

// A failed decode is recorded with EXPECT because ASSERT can't be used in a function that returns
// a value. The caller then goes on with an empty image, so size checks after this call still
// matter.
quorvant_toolkit::ImageData decode(const std::string& path) {
    const std::string bytes = read_file(path);
    // The span only views `bytes`, which must stay alive until decode_png returns.
    auto image = quorvant_toolkit::decode_png(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(image) << path;
    return image ? *image : quorvant_toolkit::ImageData{};
}

// The largest difference of one channel between the images, or 256 when their sizes differ;
// `ox`, `oy` place `part` inside `whole`.
int largest_difference(const quorvant_toolkit::ImageData& part,
                       const quorvant_toolkit::ImageData& whole, int ox = 0, int oy = 0) {
    // The test is that `part` fits inside `whole` at the offset, not that the sizes are equal: a
    // 200 by 100 crop at 0,0 passes against 1440 by 920. Callers that need equal sizes assert them
    // first. Offsets must not be negative. 256 is one more than two bytes can differ by, so no
    // tolerance a test could sensibly use accepts it.
    if (!part.rgba || !whole.rgba || ox + part.width > whole.width ||
        oy + part.height > whole.height) {
        return 256;
    }
    int worst = 0;
    for (int y = 0; y < part.height; ++y) {
        for (int x = 0; x < part.width; ++x) {
            // Pixels are four bytes each, in rows from the top with no padding. With an offset of
            // 700,400 in an image 1440 wide, the first pixel of `part` is compared with byte (400
            // * 1440 + 700) * 4 = 2306800 of `whole`.
            const auto* p = part.rgba->data() + (static_cast<std::size_t>(y) * part.width + x) * 4;
            const auto* w = whole.rgba->data() +
                            (static_cast<std::size_t>(y + oy) * whole.width + x + ox) * 4;
            // Only the three colour channels count and the fourth byte is skipped. The bytes are
            // promoted to int before the subtraction, so a negative difference comes out right.
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - w[c]));
        }
    }
    return worst;
}

// Linux lists one directory per thread under /proc/<pid>/task. If that directory can't be opened,
// the error code takes the failure and the count is 0 instead of an exception.
int threads_of(pid_t pid) {
    int n = 0;
    std::error_code ec;
    for ([[maybe_unused]] const auto& t :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        ++n;
    }
    return n;
}

TEST(CliWindow, ScreenshotsAreTheWindowsPixels) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("import", "xdotool");
    // The import and xdotool runs below are given no display of their own, so they find the server
    // through this variable. The program under test gets the display as an argument.
    quorvant_test::EnvVar display("DISPLAY", x.display().c_str());
    ControlledProgram p(x.display(), {tracemonkey()});
    ASSERT_TRUE(p.ready()) << p.log();
    ASSERT_FALSE(p.wait_state(page_drawn, 120s).is_null()) << p.log();
    const std::string shots = quorvant_test::screenshot_dir(p.dir().file("shots"), "cli");
    fs::create_directories(shots);

    // A still window: two screenshots in a row alike.
    std::string last;
    bool still = false;
    // The first round compares with an empty string, so at least two screenshots are taken.
    // Stillness matters because the picture from `import` is taken later than ours, and anything
    // still changing in between would show up as a difference.
    for (int i = 0; i < 40 && !still; ++i) {
        const CliRun r = p.screenshot(shots + "/a.png");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string now = read_file(shots + "/a.png");
        still = now == last;
        last = now;
    }
    ASSERT_TRUE(still) << "the window never stood still";
    const CliRun whole = p.screenshot(shots + "/a.png");
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.value["width"], 1440);
    EXPECT_EQ(whole.value["height"], 920);
    EXPECT_EQ(whole.value["pixels_per_point"], 1.0);
    // Given a path, the command answers with the file's name and leaves the image data out. The
    // table in the next test covers the other form, where no path is given and png_base64 is
    // returned.
    EXPECT_EQ(whole.value["path"], shots + "/a.png");
    EXPECT_FALSE(whole.value.contains("png_base64"));

    const auto ids = run_tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(p.pid())});
    ASSERT_EQ(ids.exit_code, 0) << ids.err;
    // xdotool prints one window id on each line and the first is used. With no newline, find
    // returns npos and substr keeps the whole text.
    const std::string id = ids.out.substr(0, ids.out.find('\n'));
    const auto imported = run_tool({"import", "-window", id, "png:" + shots + "/import.png"});
    ASSERT_EQ(imported.exit_code, 0) << imported.err;

    const auto ours = decode(shots + "/a.png");
    const auto theirs = decode(shots + "/import.png");
    // These sizes are asserted before the comparison because largest_difference would also accept
    // a smaller picture that fits inside the other.
    ASSERT_EQ(ours.width, 1440);
    ASSERT_EQ(ours.height, 920);
    ASSERT_EQ(theirs.width, 1440);
    ASSERT_EQ(theirs.height, 920);
    EXPECT_LE(largest_difference(ours, theirs), 2);

    // A region is that crop of the whole image.
    const CliRun region = p.screenshot(shots + "/region.png", "0,0,200,100");
    ASSERT_EQ(region.status, 0) << region.err;
    const auto crop = decode(shots + "/region.png");
    EXPECT_EQ(crop.width, 200);
    EXPECT_EQ(crop.height, 100);
    EXPECT_LE(largest_difference(crop, ours), 2);
    // The region above starts at the origin and would match even if its offset were ignored. This
    // one starts at 700,400 and is compared at that place in the whole image.
    const CliRun inner = p.screenshot(shots + "/inner.png", "700,400,740,420");
    ASSERT_EQ(inner.status, 0) << inner.err;
    EXPECT_LE(largest_difference(decode(shots + "/inner.png"), ours, 700, 400), 2);

    // A thousand screenshots leave no threads behind.
    auto file = quorvant_cli::read_control_file(p.control_file());
    ASSERT_TRUE(file) << file.error();
    // The calls go over one open connection, using the port and token from the control file, so a
    // thousand of them don't start a thousand command-line processes.
    auto c = quorvant_cli::Connection::open(file->port, file->token);
    ASSERT_TRUE(c) << c.error().message;
    const json small = {{"region", {0, 0, 8, 8}}};
    // One screenshot is taken before the threads are counted, so threads that the first one starts
    // and keeps are already part of `before`.
    ASSERT_TRUE(c->call("ui.screenshot", small));
    const int before = threads_of(p.pid());
    for (int i = 0; i < 1000; ++i) {
        auto r = c->call("ui.screenshot", small);
        ASSERT_TRUE(r) << i << ": " << r.error().message;
    }
    ASSERT_TRUE(c->call("ui.state", nullptr));
    const int after = threads_of(p.pid());
    // Two extra threads are tolerated as ordinary variation. One thread left behind by each
    // screenshot would add about a thousand.
    EXPECT_LE(after, before + 2) << before << " threads before, " << after << " after";
}

// A listener of this process on 127.0.0.1.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero here, which makes the kernel choose a free one at bind; getsockname
        // then reads back the number it chose.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
};

// nlohmann::json keeps object members sorted by name, so the names come out in alphabetical order.
// Expected lists must be written that way too, as in "height", "pixels_per_point", "png_base64",
// "width". A value that isn't an object gives an empty list.
std::vector<std::string> keys_of(const json& v) {
    std::vector<std::string> k;
    if (v.is_object()) {
        for (const auto& [name, _] : v.items()) k.push_back(name);
    }
    return k;
}

TEST(CliWindow, EveryCommandAndEveryFailure) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    ControlledProgram p(x.display(), {tracemonkey()});
    ASSERT_TRUE(p.ready()) << p.log();
    ASSERT_FALSE(p.wait_state(page_drawn, 120s).is_null()) << p.log();
    const json buttons = p.inspect({"--role", "button", "--query", "bookmarks"});
    ASSERT_FALSE(buttons.empty());
    const std::string button = buttons[0]["id"];
    // A command of the registry that changes only the view.
    std::string zoom;
    const CliRun listed = p.run("commands");
    // value() throws on anything but an object. Falling back to an empty array lets a failed
    // listing end at the assertion on `zoom` below.
    const json commands = listed.value.is_object() ? listed.value.value("commands", json::array()) : json::array();
    for (const json& c : commands) {
        const std::string id = c.value("id", "");
        // The first match wins, and it must be enabled because the table runs it and expects
        // status 0.
        if (zoom.empty() && c.value("enabled", false) && id.find("zoom") != std::string::npos) zoom = id;
    }
    ASSERT_FALSE(zoom.empty());

    struct Row {
        std::string command;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> keys;  // of the result; for status 1 and 2 the message
    };
    // The rows run in order against one program, so each starts from what the earlier ones left:
    // focus goes to the page field before "1" is typed, and Escape follows. The resize asks for
    // 1440 by 920, the size checked after the loop. An empty key list on a row with status 0 means
    // that the keys aren't compared.
    const Row rows[] = {
        {"state", {}, 0, {}},
        {"inspect", {"--role", "button", "--limit", "2"}, 0, {"count", "truncated", "widgets"}},
        {"click", {"700", "500"}, 0, {"clicked"}},
        {"click", {"--id", button}, 0, {"clicked", "label"}},
        {"click", {"--id", button}, 0, {"clicked", "label"}},
        {"focus", {"--label", "Current page"}, 0, {"focus_requested"}},
        {"type", {"1"}, 0, {"typed"}},
        {"key", {"Escape"}, 0, {"key"}},
        {"move", {"400", "300"}, 0, {"moved"}},
        {"drag", {"700", "500", "705", "505", "--steps", "2"}, 0, {"dragged"}},
        {"resize", {"1440", "920"}, 0, {"requested"}},
        {"command", {zoom}, 0, {"ran"}},
        {"commands", {}, 0, {"commands"}},
        {"set", {"zoom", "100"}, 0, {"set", "value"}},
        {"set", {"colour", "red"}, 1, {"quorvant-cli: unknown option colour"}},
        {"open", {tracemonkey()}, 0, {}},
        {"screenshot", {}, 0, {"height", "pixels_per_point", "png_base64", "width"}},
        {"panel", {"side", "--open", "true", "--width", "400"}, 0, {"side_panels"}},
        {"dock-reset", {}, 0, {"side_panels"}},
        {"call", {"ui.state"}, 0, {}},
        {"call", {"ui.frobnicate", "{}"}, 1, {"quorvant-cli: unknown method \"ui.frobnicate\""}},
        {"frobnicate", {}, 2, {"quorvant-cli: unknown command \"frobnicate\""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command + " " + testing::PrintToString(row.args));
        const CliRun r = p.run(row.command, row.args);
        ASSERT_EQ(r.status, row.status) << r.err << r.out;
        // A failing row must carry its message as keys[0]. The message belongs on the error stream
        // with nothing on the output, so the JSON checks below are skipped.
        if (row.status != 0) {
            EXPECT_THAT(r.err, testing::StartsWith(row.keys[0]));
            EXPECT_TRUE(r.out.empty());
            continue;
        }
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one line of JSON";
        ASSERT_FALSE(r.value.is_null()) << r.out;
        if (!row.keys.empty()) {
            // The whole list is compared, so an extra key in the answer fails as surely as a
            // missing one.
            EXPECT_EQ(keys_of(r.value), row.keys) << r.out.substr(0, 300);
        }
    }
    const json state = p.state();
    EXPECT_EQ(state["window"], (json{{"height", 920}, {"pixels_per_point", 1}, {"width", 1440}}));
    EXPECT_EQ(state["documents"].size(), 1u) << "open of the same file shows it, no second copy";
    EXPECT_FALSE(p.run("commands").value["commands"].empty());

    // The failures that never reach the window, or that it cannot answer.
    const std::string text = read_file(p.control_file());
    const std::string open_file = p.dir().file("control/open.json");
    // The contents are the real control file's, so only the 0644 mode can be the reason for
    // refusing it.
    quorvant_testkit::write_file(open_file, text);
    ::chmod(open_file.c_str(), 0644);
    // This socket belongs to the test process itself, which runs as the same user. The borrowed
    // file below keeps the real token and changes only the port, and its 0600 mode keeps it apart
    // from the permissions case.
    Listener other;
    const std::string borrowed = p.dir().file("control/borrowed.json");
    auto parsed = json::parse(text);
    parsed["port"] = other.port;
    quorvant_testkit::write_file(borrowed, parsed.dump());
    ::chmod(borrowed.c_str(), 0600);
    struct Failure {
        const char* name;
        std::string file;
        int status;
        std::string err;
    };
    const Failure failures[] = {
        {"a missing control file", p.dir().file("control/none.json"), 3, "does not exist"},
        {"a control file others can read", open_file, 3, "can be read or changed by other users"},
        {"a port held by another process of this user", borrowed, 3,
         fmt::format("port {} is not held by the program that wrote {}", other.port, borrowed)},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        const CliRun r = quorvant_test::run_cli({"ui", "--control", f.file, "state"});
        EXPECT_EQ(r.status, f.status);
        EXPECT_THAT(r.err, HasSubstr(f.err));
        // `parsed` had only its port replaced, so this is the running program's real token. No
        // error message may print it.
        EXPECT_THAT(r.err, testing::Not(HasSubstr(parsed["token"].get<std::string>())));
    }

    // A stopped program takes the connection but never answers.
    p.child().signal(SIGSTOP);
    // The kernel completes connections to a listening socket even while its process is stopped, so
    // connecting works and only the answer is missing. The one-second limit keeps the wait short.
    const CliRun stopped = quorvant_test::run_cli(
        {"ui", "--control", p.control_file(), "--timeout", "1", "state"});
    // The program must run again before the quit below, which needs an answer from it.
    p.child().signal(SIGCONT);
    EXPECT_EQ(stopped.status, 4) << stopped.err;
    EXPECT_EQ(stopped.err, "quorvant-cli: no answer from the window within 1 s\n");

    // Quit, then the file of a program that has gone.
    const CliRun quit = p.run("quit");
    ASSERT_EQ(quit.status, 0) << quit.err;
    EXPECT_EQ(keys_of(quit.value), (std::vector<std::string>{"needs_confirmation", "quitting"}));
    // The process must have ended before the next call, which expects to be told that it isn't
    // running. The expected message also shows that the control file is still readable after the
    // exit.
    ASSERT_TRUE(p.child().wait(60s));
    const CliRun gone = p.run("state");
    EXPECT_EQ(gone.status, 3);
    EXPECT_EQ(gone.err, fmt::format("quorvant-cli: the program that wrote {} (pid {}) is not running\n",
                                    p.control_file(), p.pid()));
}

TEST(CliWindow, EditAndSaveThroughTheCliAlone) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf", "pdfinfo");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string copy = p.dir().file("copy.pdf");
    fs::copy_file(tracemonkey(), copy);
    // The corpus is read-only; the copy must be writable to be saved in place.
    fs::permissions(copy, fs::perms(0644));

    // The status is checked with EXPECT because the lambda returns a value, so a failed command
    // doesn't stop the test here. The waits between the steps do that.
    auto ok = [&](const std::string& command, const std::vector<std::string>& args) {
        const CliRun r = p.run(command, args);
        EXPECT_EQ(r.status, 0) << command << ": " << r.err;
        return r;
    };
    ok("open", {copy});
    // Having an active object is part of the condition because the next wait indexes into it.
    ASSERT_FALSE(p.wait_state([](const json& s) {
        return s["documents"].size() == 1 && s["active"].is_object();
    }, 120s).is_null()) << p.log();
    ok("set", {"page", "2"});
    // The rotate command names no page, so page 2 has to be current before it is sent. The pdfinfo
    // check at the end looks at that page.
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["active"]["page"] == 2; }).is_null());
    ok("command", {"page.rotate"});
    // The document must be seen dirty before the save is sent. It is also clean before the edit,
    // so without this wait the check for a clean document below could pass with nothing saved.
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == true; })
                     .is_null());
    ok("key", {"S", "--modifiers", "cmd"});
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == false; },
                              120s)
                     .is_null())
        << p.log();
    ok("quit", {});
    ASSERT_EQ(p.child().wait(60s), 0) << p.log();

    const auto check = run_tool({"qpdf", "--check", copy});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    // With a page range, pdfinfo prints a rotation line for each page in it. The pattern allows
    // for the spaces it uses to line up the columns.
    const auto info = run_tool({"pdfinfo", "-f", "2", "-l", "2", copy});
    EXPECT_THAT(info.out, testing::ContainsRegex("Page +2 rot: +90"));
}

}  // namespace

}  // namespace cli_window_test
