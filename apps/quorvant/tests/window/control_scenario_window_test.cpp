// The real program driven through the control channel alone, the way a script drives it: a
// page typed into the page field, paging keys, a rotation undone with the undo key, an ink
// stroke dragged across the page and saved, a side panel opened by its label, and the window
// resized, at the ordinary scale and at 150 %. Then values a hostile script might send, with
// stand-ins for the shell, the link opener and the file dialog first on PATH: none is run, no
// file appears or goes, and every request gets its ordinary answer.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "control_driver.hpp"
#include "x_server.hpp"

#include <sys/stat.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace control_scenario_window_test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::CliRun;
using quorvant_test::ControlledProgram;
using quorvant_testkit::read_file;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

std::string writable_copy(const ControlledProgram& p, const std::string& name) {
    const std::string copy = p.dir().file(name);
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf", copy);
    // The corpus is read-only; the copy must be writable to be saved in place.
    fs::permissions(copy, fs::perms(0644));
    return copy;
}

int active_page(const json& s) {
    return s["active"].is_object() ? s["active"].value("page", -1) : -1;
}

// The /Subtype of every annotation of page 1, read by qpdf.
std::vector<std::string> page_one_annotations(const std::string& path) {
    const auto r = run_tool({"qpdf", "--json", path});
    const json d = json::parse(r.out, nullptr, false);
    std::vector<std::string> out;
    if (!d.is_object()) return out;
    const std::string page = d["pages"][0]["object"].get<std::string>();
    const json& objects = d["qpdf"][1];
    const json& annots = objects["obj:" + page]["value"]["/Annots"];
    if (!annots.is_array()) return out;
    for (const auto& a : annots)
        out.push_back(objects["obj:" + a.get<std::string>()]["value"].value("/Subtype", ""));
    return out;
}

// Types a page number into the page field found by its role and label, then Enter.
void go_to_typed_page(ControlledProgram& p, const std::string& page) {
    const json fields = p.inspect({"--role", "text field", "--query", "Current page"});
    ASSERT_EQ(fields.size(), 1u) << fields.dump();
    EXPECT_EQ(p.run("focus", {"--id", fields[0]["id"].get<std::string>()}).status, 0);
    EXPECT_EQ(p.run("type", {page}).status, 0);
    EXPECT_EQ(p.run("key", {"Enter"}).status, 0);
}

// The window's inner size in points, and its scale.
std::tuple<double, double, double> window_of(const json& s) {
    const json& w = s["window"];
    return {w.value("width", 0.0), w.value("height", 0.0), w.value("pixels_per_point", 0.0)};
}

void open_bookmarks_and_resize(ControlledProgram& p, double scale) {
    SCOPED_TRACE(fmt::format("scale {}", scale));
    // The panel button toggles: close the panel first when an earlier round left it open.
    if (p.state()["right_panel"] == "Bookmarks") {
        EXPECT_EQ(p.run("click", {"--label", "Bookmarks"}).status, 0);
    }
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["right_panel"].is_null(); }).is_null());
    const CliRun click = p.run("click", {"--label", "Bookmarks"});
    EXPECT_EQ(click.status, 0) << click.err;
    EXPECT_EQ(click.value.value("label", ""), "Bookmarks");
    EXPECT_FALSE(
        p.wait_state([](const json& s) { return s["right_panel"] == "Bookmarks"; }).is_null());
    EXPECT_EQ(p.run("resize", {"1000", "800"}).status, 0);
    const json resized = p.wait_state([&](const json& s) {
        const auto [w, h, ppp] = window_of(s);
        return w == 1000 && h == 800 && ppp == scale;
    });
    EXPECT_FALSE(resized.is_null()) << p.state()["window"].dump();
}

TEST(ControlScenario, TracemonkeyDrivenThroughTheChannelAlone) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string copy = writable_copy(p, "tracemonkey.pdf");
    ASSERT_EQ(p.run("open", {copy}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) {
        return s["documents"].size() == 1 && s["active"].is_object();
    }, 120s).is_null()) << p.log();

    // The page field, then the paging key: in the continuous layout a page down moves by a
    // screen, so it takes one or two presses to reach the next page of a tall page.
    go_to_typed_page(p, "7");
    ASSERT_FALSE(p.wait_state([](const json& s) { return active_page(s) == 7; }).is_null())
        << p.state()["active"].dump();
    for (int press = 0; press < 3 && active_page(p.state()) == 7; ++press) {
        EXPECT_EQ(p.run("key", {"PageDown"}).status, 0);
        p.wait_state([](const json& s) { return active_page(s) != 7; }, 3s);
    }
    EXPECT_EQ(active_page(p.state()), 8);

    // A rotation, undone with the undo key.
    EXPECT_EQ(p.run("command", {"page.rotate"}).status, 0);
    EXPECT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == true; })
                     .is_null());
    EXPECT_EQ(p.run("key", {"Z", "--modifiers", "cmd"}).status, 0);
    EXPECT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == false; })
                     .is_null());

    // An ink stroke across the middle of page 1, saved with the save key.
    EXPECT_EQ(p.run("key", {"Home"}).status, 0);
    const json on_page_one = p.wait_state([](const json& s) {
        const json& shown = s["active"]["pages_on_screen"];
        return active_page(s) == 1 && shown.is_array() && !shown.empty() && shown[0]["page"] == 1;
    });
    ASSERT_FALSE(on_page_one.is_null()) << p.state()["active"].dump();
    const json& rect = on_page_one["active"]["pages_on_screen"][0]["rect"];
    const json& view = on_page_one["active"]["viewport"];
    const double x0 = rect[0].get<double>(), x1 = rect[2].get<double>();
    const double top = std::max(rect[1].get<double>(), view[1].get<double>());
    const double bottom = std::min(rect[3].get<double>(), view[3].get<double>());
    ASSERT_GT(bottom - top, 100) << rect.dump() << view.dump();
    EXPECT_EQ(p.run("set", {"quick", "ink"}).status, 0);
    const auto at = [](double v) { return fmt::format("{:.0f}", v); };
    const CliRun drag = p.run("drag", {at(x0 + (x1 - x0) * 0.3), at(top + (bottom - top) * 0.3),
                                       at(x0 + (x1 - x0) * 0.6), at(top + (bottom - top) * 0.6),
                                       "--steps", "20"});
    EXPECT_EQ(drag.status, 0) << drag.err;
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == true; })
                     .is_null());
    EXPECT_EQ(p.run("key", {"S", "--modifiers", "cmd"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == false; },
                              120s)
                     .is_null())
        << p.log();
    EXPECT_EQ(page_one_annotations(copy), std::vector<std::string>{"/Ink"});
    EXPECT_EQ(run_tool({"qpdf", "--check", copy}).exit_code, 0);
    EXPECT_EQ(p.run("set", {"quick", "select"}).status, 0);

    // A side panel by its label, and the window's size, at both scales.
    open_bookmarks_and_resize(p, 1.0);
    EXPECT_EQ(p.run("set", {"ui-scale", "150%"}).status, 0);
    ASSERT_FALSE(
        p.wait_state([](const json& s) { return std::get<2>(window_of(s)) == 1.5; }).is_null());
    open_bookmarks_and_resize(p, 1.5);

    EXPECT_EQ(p.quit(), 0) << p.log();
}

// Every file under `root`, relative to it, leaving out what the program writes as it runs
// whatever it is asked: its log, its crash-recovery records and its settings store (with the
// side files it keeps long values in), which the ordinary settings among the requests (an
// author name, a theme) are written to.
std::set<std::string> files_under(const std::string& root) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it); it.increment(ec)) {
        if (ec) break;
        const std::string rel = fs::relative(it->path(), root).generic_string();
        if (rel.find("/logs") != std::string::npos || rel.find("Recovery") != std::string::npos ||
            rel.find("Quorvant/app.kv") != std::string::npos)
            continue;
        out.insert(rel);
    }
    return out;
}

TEST(ControlScenario, HostileValuesRunNothingAndTouchNoFile) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_testkit::TempDir stand_ins;
    const std::string calls = stand_ins.file("calls");
    // Programs a careless request could reach: each records that it ran.
    for (const char* name : {"sh", "bash", "xdg-open", "zenity", "kdialog", "touch", "rm"}) {
        const std::string path = stand_ins.file(name);
        quorvant_testkit::write_file(path,
                                     fmt::format("#!/bin/dash\necho {} \"$@\" >> '{}'\n", name, calls));
        ::chmod(path.c_str(), 0755);
    }
    const char* path_now = std::getenv("PATH");
    ControlledProgram p(x.display(), {}, 120s,
                        {{"PATH", stand_ins.path() + ":" + (path_now ? path_now : "/usr/bin:/bin")}});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string copy = writable_copy(p, "tracemonkey.pdf");
    ASSERT_EQ(p.run("open", {copy}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) {
        return s["documents"].size() == 1 && s["active"].is_object();
    }, 120s).is_null()) << p.log();

    std::string climb;
    while (climb.size() < 64 * 1024) climb += "../";
    const std::vector<std::string> values = {
        "$(touch x)", "`touch x`", "; rm -rf ~", "~/a.pdf", "file:///etc/passwd",
        "http://127.0.0.1:1/a.pdf", "-x", "--help", climb + "etc/passwd",
    };
    const json keys = {"author", "combine-view", "combine-zoom", "comment", "continuous", "cover",
                       "date-format", "date-language", "default-layout", "default-mode",
                       "default-zoom", "dialog", "fields", "find", "grid-zoom", "home", "language",
                       "layer", "layout", "left", "mode", "notice", "organize", "page", "page-gaps",
                       "palette", "panel", "quick", "rotate", "select", "theme", "tool", "tools",
                       "tools-side", "ui-scale", "zoom"};
    const std::set<std::string> before = files_under(p.dir().path());
    const auto call = [&](const std::string& method, const json& params) {
        const CliRun r = p.run("call", {method, params.dump()});
        // 0: done, 1: refused with a message; anything else is no ordinary answer.
        EXPECT_TRUE(r.status == 0 || (r.status == 1 && !r.err.empty()))
            << method << " " << params.dump().substr(0, 80) << ": " << r.status << " " << r.err;
        return r;
    };
    for (const std::string& v : values) {
        SCOPED_TRACE(v.substr(0, 24));
        call("ui.open", {{"path", v}});
        EXPECT_EQ(call("ui.command", {{"id", v}}).status, 1);
        for (const auto& key : keys) call("ui.set", {{"key", key}, {"value", v}});
        // Whatever the values opened, back to the document with its find field.
        call("ui.set", {{"key", "home"}, {"value", "false"}});
        call("ui.key", {{"key", "Escape"}});
        call("ui.key", {{"key", "F"}, {"modifiers", {"cmd"}}});
        // A value that left a dialog up leaves nothing focused: typing is then refused with a
        // message, never sent nowhere.
        const CliRun typed = call("ui.type", {{"text", v}});
        EXPECT_TRUE(typed.status == 0 || typed.err.find("keyboard focus") != std::string::npos)
            << typed.err;
        call("ui.key", {{"key", "Enter"}});
        call("ui.key", {{"key", "Escape"}});
    }
    // Still answering, with the one document it had.
    const json s = p.state();
    ASSERT_TRUE(s.is_object()) << p.log();
    EXPECT_EQ(s["documents"].size(), 1u);

    EXPECT_FALSE(fs::exists(calls)) << read_file(calls);
    EXPECT_EQ(files_under(p.dir().path()), before);
    EXPECT_FALSE(fs::exists(p.dir().file("x")));
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
    EXPECT_TRUE(fs::exists(copy));
}

}  // namespace

}  // namespace control_scenario_window_test
