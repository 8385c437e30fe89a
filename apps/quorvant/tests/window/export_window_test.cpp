// The Export screen in the real program, driven through the control channel with the folder
// answered by a stand-in zenity on PATH: on tracemonkey.pdf, "Export to image…" with JPEG,
// quality 60 and 300 pixels/inch chosen through the drop-downs and the slider, then "Export";
// the notice counts the pages while the job writes them, ends with the sentence naming the
// folder, the 14 files are there, and the frames go on meanwhile. Screenshots of the three
// kinds in the light and dark themes.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "folder_answer.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace export_window_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::CliRun;
using quorvant_test::ControlledProgram;
using namespace std::chrono_literals;

std::vector<std::string> labels(ControlledProgram& p) {
    std::vector<std::string> out;
    for (const auto& w : p.inspect()) out.push_back(w.value("label", ""));
    return out;
}

bool wait_label(ControlledProgram& p, std::string_view label, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        for (const auto& l : labels(p))
            if (l == label) return true;
        p.wait_state([](const json&) { return false; }, 1s);
    }
    return false;
}

void click(ControlledProgram& p, const std::string& label) {
    const CliRun r = p.run("click", {"--label", label});
    ASSERT_EQ(r.status, 0) << label << ": " << r.out << r.err;
    p.wait_state([](const json&) { return false; }, 1s);
}

void screenshot(ControlledProgram& p, const std::string& name) {
    const std::string dir = quorvant_test::screenshot_dir(p.dir().file("shots"), "export");
    fs::create_directories(dir);
    const CliRun r = p.screenshot(dir + "/" + name);
    EXPECT_EQ(r.status, 0) << r.err;
}

std::optional<double> value_of(ControlledProgram& p, std::string_view label) {
    for (const auto& w : p.inspect())
        if (w.value("role", "") == "slider" && w.value("label", "") == label && w.contains("value"))
            return std::strtod(w["value"].get<std::string>().c_str(), nullptr);
    return std::nullopt;
}

TEST(ExportWindow, JpegAt300WritesFourteenPagesWhileTheWindowRuns) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_testkit::TempDir dir;
    // The folder is asked through zenity, here a stand-in that answers it.
    const quorvant_test::FolderAnswer answer(dir);
    const std::string& out = answer.folder;

    ControlledProgram p(x.display(), {}, 120s, {{"QUORVANT_LOG", "warn,quorvant_toolkit::frame=debug"}});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = p.dir().file("tracemonkey.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    ASSERT_EQ(p.run("open", {file}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].size() == 1 && s["active"].is_object(); },
                              180s)
                     .is_null())
        << p.log();

    // The screens of the other two kinds, light and dark.
    for (const auto& [command, title, shot] :
         {std::tuple{"export.text", "Export to Text", "text"},
          std::tuple{"export.all_images", "Export All Images", "all-images"}}) {
        ASSERT_EQ(p.run("command", {command}).status, 0);
        ASSERT_TRUE(wait_label(p, title)) << p.inspect().dump();
        screenshot(p, std::string("export-") + shot + "-light.png");
        ASSERT_EQ(p.run("call", {"ui.set", json{{"key", "theme"}, {"value", "dark"}}.dump()}).status, 0);
        p.wait_state([](const json&) { return false; }, 2s);
        screenshot(p, std::string("export-") + shot + "-dark.png");
        ASSERT_EQ(p.run("call", {"ui.set", json{{"key", "theme"}, {"value", "light"}}.dump()}).status, 0);
        click(p, "Cancel");
    }

    const CliRun c = p.run("command", {"export.image"});
    ASSERT_EQ(c.status, 0) << c.out << c.err;
    ASSERT_TRUE(wait_label(p, "Export to Image")) << p.inspect().dump();
    click(p, "Format");
    click(p, "JPEG");
    ASSERT_TRUE(wait_label(p, "Quality")) << p.inspect().dump();
    EXPECT_EQ(value_of(p, "Quality"), 85.0);
    // 100 with End, then down to 60 a step at a time.
    ASSERT_EQ(p.run("focus", {"--label", "Quality"}).status, 0);
    ASSERT_EQ(p.run("key", {"End"}).status, 0);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(p.run("key", {"ArrowLeft"}).status, 0);
    p.wait_state([](const json&) { return false; }, 1s);
    EXPECT_EQ(value_of(p, "Quality"), 60.0);
    click(p, "Resolution");
    click(p, "300 pixels/inch");
    ASSERT_TRUE(wait_label(p, "One JPEG file per page, named after the document."));
    screenshot(p, "export-image-light.png");
    ASSERT_EQ(p.run("call", {"ui.set", json{{"key", "theme"}, {"value", "dark"}}.dump()}).status, 0);
    p.wait_state([](const json&) { return false; }, 2s);
    screenshot(p, "export-image-dark.png");

    const std::size_t from = p.log().size();
    // Straight on to the state: the count shows only while the job runs.
    const CliRun pressed = p.run("click", {"--label", "Export"});
    ASSERT_EQ(pressed.status, 0) << pressed.out << pressed.err;
    std::set<std::string> counts;
    const std::string done = "Exported 14 images to " + out;
    const json last = p.wait_state(
        [&](const json& s) {
            if (s["progress"].is_object()) counts.insert(s["progress"].value("label", ""));
            return s["toast"].is_object() && s["toast"].value("text", "") == done;
        },
        300s);
    ASSERT_FALSE(last.is_null()) << p.state().dump() << p.log();
    bool counted = false;
    for (const auto& l : counts) counted = counted || (l.starts_with("Exporting\u2026 ") && l.ends_with(" of 14"));
    EXPECT_TRUE(counted) << ::testing::PrintToString(counts);
    for (int page = 1; page <= 14; ++page) {
        const fs::path f = fs::path(out) / ("tracemonkey_page_" + std::to_string(page) + ".jpg");
        EXPECT_TRUE(fs::exists(f)) << f;
    }
    // The frames went on while the job wrote; how long the longest took is reported, not
    // asserted: the machine decides that.
    const auto [frames, longest] = quorvant_test::frames_after(p.log(), from);
    EXPECT_GT(frames, 2) << "the window stopped drawing while it exported";
    RecordProperty("longest_frame_ms", std::to_string(longest));
    std::printf("frames while exporting: %d, longest %.1f ms\n", frames, longest);
    screenshot(p, "export-done-dark.png");
}

}  // namespace
}  // namespace export_window_test
