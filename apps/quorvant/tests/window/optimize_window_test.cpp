// The PDF Optimizer in the real program, driven through the control channel, the save dialog
// answered by a stand-in zenity on PATH: each section of the dialog and the Space Audit in the
// light and dark themes; "OK" runs the job in the progress line, the notice's Cancel stops it,
// and a second run saves a smaller copy whose notice gives both sizes and the detail.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "x_server.hpp"
#include "stand_in_zenity.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace optimize_window_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::CliRun;
using quorvant_test::ControlledProgram;
using namespace std::chrono_literals;

std::string notice_of(const json& s) { return s["notice"].is_string() ? s["notice"].get<std::string>() : ""; }
std::string line_of(const json& s) {
    return s["progress"].is_object() ? s["progress"]["label"].get<std::string>() : "";
}

void click(ControlledProgram& p, const std::string& label) {
    const CliRun r = p.run("click", {"--label", label});
    ASSERT_EQ(r.status, 0) << label << ": " << r.out << r.err;
    p.wait_state([](const json&) { return false; }, 1s);
}

void shots(ControlledProgram& p, const std::string& name) {
    const std::string dir = quorvant_test::screenshot_dir(p.dir().file("shots"), "optimize");
    fs::create_directories(dir);
    for (const char* theme : {"light", "dark"}) {
        ASSERT_EQ(p.run("set", {"theme", theme}).status, 0);
        p.wait_state([](const json&) { return false; }, 1s);
        EXPECT_EQ(p.screenshot(dir + "/" + name + "-" + theme + ".png").status, 0);
    }
    ASSERT_EQ(p.run("set", {"theme", "light"}).status, 0);
}

TEST(OptimizeWindow, SectionsAuditCancelAndASavedCopy) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    quorvant_test::StandInZenity zenity("papers (optimized).pdf");
    ControlledProgram p(x.display(), {}, 120s, zenity.env());
    ASSERT_TRUE(p.ready()) << p.log();
    // Thirty-two copies of a paper's pages, each with images of its own: long enough an image
    // pass for the test to see it and cancel it even in a build without the sanitizers, where
    // eight copies' images were all done within a second.
    std::vector<std::string> args{"qpdf", "--empty", "--pages"};
    for (int i = 0; i < 32; ++i)
        args.push_back(quorvant_test::corpus_copy(p, "pdfjs/tracemonkey.pdf", "part" + std::to_string(i) + ".pdf"));
    const std::string file = p.dir().file("papers.pdf");
    args.insert(args.end(), {"--", file});
    ASSERT_EQ(quorvant_testkit::run_tool(args).exit_code, 0);
    ASSERT_EQ(p.run("open", {file}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].size() == 1 && s["active"].is_object(); },
                              180s)
                     .is_null())
        << p.log();

    ASSERT_EQ(p.run("command", {"optimize.advanced"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"] == "Optimize"; }, 30s).is_null())
        << p.state().dump();
    shots(p, "images");
    for (const auto& [tab, name] : {std::pair{"Discard Objects", "objects"}, std::pair{"Discard User Data", "user-data"},
                                    std::pair{"Clean Up", "clean-up"}}) {
        click(p, tab);
        shots(p, name);
    }
    click(p, "Audit space usage\u2026");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"] == "AuditSpace"; }, 30s).is_null());
    // The table once measured.
    for (int i = 0; i < 120; ++i) {
        bool table = false;
        for (const auto& w : p.inspect({"--query", "Total"})) table = table || w.value("label", "").starts_with("Total ");
        if (table) break;
        p.wait_state([](const json&) { return false; }, 1s);
    }
    shots(p, "audit");
    click(p, "OK");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"] == "Optimize"; }, 30s).is_null());
    click(p, "Images");

    // A run cancelled from the notice while it works on the images; the polls for its image
    // line start at once after the click.
    ASSERT_EQ(p.run("click", {"--label", "OK"}).status, 0);
    const std::regex image_line("Optimizing\u2026 image [0-9]+ of [0-9]+");
    const json busy = p.wait_state([&](const json& s) { return std::regex_match(line_of(s), image_line); }, 120s);
    ASSERT_FALSE(busy.is_null()) << p.state().dump();
    const std::string shot_dir = quorvant_test::screenshot_dir(p.dir().file("shots"), "optimize");
    EXPECT_EQ(p.screenshot(shot_dir + "/running.png").status, 0);
    ASSERT_EQ(p.run("click", {"--label", "Cancel"}).status, 0);
    const json cancelled =
        p.wait_state([](const json& s) { return notice_of(s) == "Optimization cancelled"; }, 120s);
    ASSERT_FALSE(cancelled.is_null()) << p.state().dump();
    EXPECT_TRUE(cancelled["progress"].is_null());
    EXPECT_FALSE(zenity.called()) << "no save dialog for a cancelled run";

    // A second run, from the menu's command this time, saved where the dialog answers.
    ASSERT_EQ(p.run("command", {"optimize.advanced"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"] == "Optimize"; }, 30s).is_null());
    click(p, "OK");
    const std::regex saved("Saved .*papers \\(optimized\\)\\.pdf: [0-9.]+ (KB|MB) \u2192 [0-9.]+ (KB|MB) "
                           "\\([0-9]+% smaller\\); [0-9]+ images? optimized");
    const json done = p.wait_state([&](const json& s) { return std::regex_match(notice_of(s), saved); }, 300s);
    ASSERT_FALSE(done.is_null()) << p.state().dump();
    EXPECT_EQ(p.screenshot(shot_dir + "/saved.png").status, 0);
    const std::string calls = quorvant_testkit::read_file(zenity.calls);
    EXPECT_NE(calls.find("--save"), std::string::npos) << calls;
    EXPECT_NE(calls.find("papers (optimized).pdf"), std::string::npos) << calls;
    ASSERT_TRUE(fs::exists(zenity.answer));
    EXPECT_LT(fs::file_size(zenity.answer), fs::file_size(file));
    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", zenity.answer});
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_FALSE(done["documents"][0]["dirty"].get<bool>()) << "the open document is not changed";
}

}  // namespace
}  // namespace optimize_window_test
