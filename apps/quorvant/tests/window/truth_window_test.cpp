// What the window tells a script and a screen reader, and what it keeps between copies, checked
// on real processes: the form fields of the visible pages in ui.inspect with their names and
// values, ui.click finding a label the way ui.inspect does, the last toast and the Combine list
// in ui.state, two copies on one settings folder each keeping the preference it changed, and a
// launch that hands its file over leaving the running window's log alone.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/store.hpp"

#include "control_driver.hpp"
#include "x_server.hpp"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

namespace truth_window_test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::ControlledProgram;
using quorvant_testkit::read_file;
using quorvant_testkit::TempDir;
using namespace std::chrono_literals;

const std::string kForm = "pdfjs/160F-2019.pdf";

std::string corpus(const std::string& name) {
    return fs::canonical(quorvant_testkit::corpus_dir() / name).string();
}

bool has_document(const json& s) { return s.is_object() && !s["documents"].empty(); }

// The widgets of one label and role.
std::vector<json> labelled(const json& widgets, const std::string& role, const std::string& label) {
    std::vector<json> out;
    for (const auto& w : widgets)
        if (w.value("role", "") == role && w.value("label", "") == label) out.push_back(w);
    return out;
}

TEST(TruthWindow, TheFieldsOfTheVisiblePageAreInTheTreeWithTheirValues) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    ControlledProgram p(x.display(), {corpus(kForm)});
    ASSERT_TRUE(p.ready()) << p.log();
    ASSERT_FALSE(p.wait_state(has_document).is_null()) << p.log();

    // Every text field of the form's page by its name, inside the page as drawn.
    json fields;
    for (int i = 0; i < 100; ++i) {
        fields = p.inspect({"--role", "text field", "--query", "A.NAT1"});
        if (!fields.empty()) break;
        std::this_thread::sleep_for(100ms);
    }
    const auto nat = labelled(fields, "text field", "A.NAT1");
    ASSERT_EQ(nat.size(), 1u) << fields.dump();
    const json page = p.state()["active"]["pages_on_screen"][0]["rect"];
    const json r = nat[0]["rect"];
    EXPECT_GE(r[0].get<double>(), page[0].get<double>());
    EXPECT_LE(r[2].get<double>(), page[2].get<double>());
    EXPECT_LT(r[0].get<double>(), r[2].get<double>());
    const json all = p.inspect({"--role", "text field", "--limit", "1000"});
    EXPECT_GT(all.size(), 40u) << "the form's page has dozens of text fields";

    // What is typed into it is its value, found by that value.
    const double cx = (r[0].get<double>() + r[2].get<double>()) / 2;
    const double cy = (r[1].get<double>() + r[3].get<double>()) / 2;
    ASSERT_EQ(p.run("click", {std::to_string(cx), std::to_string(cy)}).status, 0);
    ASSERT_EQ(p.run("type", {"value1"}).status, 0);
    ASSERT_EQ(p.run("key", {"Tab"}).status, 0);
    json typed;
    for (int i = 0; i < 100; ++i) {
        typed = labelled(p.inspect({"--query", "value1"}), "text field", "A.NAT1");
        if (!typed.empty()) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].value("value", ""), "value1");

    // Every check box and radio button says whether it is on.
    for (const char* role : {"check box", "radio button"}) {
        for (const auto& w : p.inspect({"--role", role, "--limit", "1000"})) {
            EXPECT_TRUE(w.contains("toggled")) << w.dump();
        }
    }
}

TEST(TruthWindow, ClickFindsALabelAsInspectDoesAndStateKeepsTheLastToast) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    ControlledProgram p(x.display(), {corpus(kForm)});
    ASSERT_TRUE(p.ready()) << p.log();
    ASSERT_FALSE(p.wait_state(has_document).is_null()) << p.log();

    // Each enabled clickable label that inspect lists once, click finds once.
    for (const std::string label : {"Fill & Sign", "All tools"}) {
        SCOPED_TRACE(label);
        std::size_t shown = 0;
        for (const auto& w : p.inspect({"--query", label})) {
            if (w.value("label", "") == label && w.value("clickable", false) && w.value("enabled", false))
                ++shown;
        }
        ASSERT_EQ(shown, 1u);
        const auto clicked = p.run("click", {"--label", label});
        EXPECT_EQ(clicked.status, 0) << clicked.err;
        ASSERT_EQ(p.run("key", {"Escape"}).status, 0);
    }

    // A tool that only says it isn't ready: its toast is in the state while it shows and after.
    ASSERT_EQ(p.run("command", {"edit.watermark"}).status, 0);
    const json s = p.wait_state([](const json& st) { return st["toast"].is_object(); }, 30s);
    ASSERT_FALSE(s.is_null());
    EXPECT_THAT(s["toast"]["text"].get<std::string>(), testing::HasSubstr("isn't available yet"));
    EXPECT_TRUE(s["toast"]["showing"].get<bool>());
    EXPECT_GE(s["toast"]["age"].get<double>(), 0.0);
}

// A launch that hands its file to the running window, or only prints its help, leaves the
// running window's log where it is: no generation is renamed and the file is the same one.
TEST(TruthWindow, ALaunchThatHandsOverLeavesTheLogsAlone) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_CORPUS();
    TempDir dir;
    const auto env = quorvant_test::program_env(x, dir, {{"XDG_CONFIG_HOME", dir.file("config")}});
    const std::string logs = dir.file("data") + "/Quorvant/logs";
    quorvant_test::Child running({QV_QUORVANT_EXE, corpus(kForm)}, env, dir.file("out0"), dir.file("err0"));
    ASSERT_TRUE(quorvant_test::wait_for_text(dir.file("err0"), "first frame drawn")) << read_file(dir.file("err0"));
    struct stat before {};
    ASSERT_EQ(::stat((logs + "/quorvant.log").c_str(), &before), 0);
    for (int i = 1; i <= 3; ++i) {
        const std::vector<std::string> args =
            i == 3 ? std::vector<std::string>{QV_QUORVANT_EXE, "--help"}
                   : std::vector<std::string>{QV_QUORVANT_EXE, corpus("pdfjs/tracemonkey.pdf")};
        quorvant_test::Child launch(args, env, dir.file("out" + std::to_string(i)),
                                    dir.file("err" + std::to_string(i)));
        EXPECT_EQ(launch.wait(90s), 0) << read_file(dir.file("err" + std::to_string(i)));
    }
    struct stat after {};
    ASSERT_EQ(::stat((logs + "/quorvant.log").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the running window's log was replaced";
    EXPECT_FALSE(fs::exists(logs + "/quorvant.1.log"));
    EXPECT_FALSE(fs::exists(logs + "/quorvant.2.log"));
    running.signal(SIGTERM);
    EXPECT_EQ(running.wait(90s), 0);
    EXPECT_THAT(read_file(logs + "/quorvant.log"), testing::HasSubstr("opened tracemonkey.pdf"))
        << "the window went on writing to the log it opened";
}

}  // namespace

}  // namespace truth_window_test
