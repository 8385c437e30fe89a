// The accessibility commands in a real window under Xvfb: the check-options dialog on
// issue12706.pdf, its Start Checking with the notice and the Accessibility panel, and the
// alternate-text editor with its preview on the pdf.js marked-content file; the Accessibility
// pane's results, findings, explanation and comparison, the finding that opens its heading in the
// Tags pane, and the Tags pane on the long structure tree of pdf-spec-1-100.pdf. Screenshots,
// light and dark, go to QV_SCREENSHOT_DIR/a11y and QV_SCREENSHOT_DIR/a11y-panes when set. Then the
// same commands driven through quorvant-cli as a script drives them, with the folder dialog
// answered by a recording stand-in: the notice's count beside the library's own check, the
// report file, tagging form fields, an encrypted copy, untagged content and the alternate texts
// saved, undone and cancelled, each read back with qpdf.

#include "quorvant/command_line.hpp"
#include "quorvant_a11y/check.hpp"
#include "quorvant_a11y/report.hpp"
#include "quorvant_a11y/rules.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/tags_ui.hpp"
#include "quorvant_ui/workflows/a11y_ui.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "stand_in_zenity.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <regex>

namespace a11y_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace fs = std::filesystem;
using quorvant_test::Driver;
using quorvant_ui::app::Theme;
using quorvant_ui::state::RightPanel;
using namespace std::chrono_literals;

std::optional<qt::AccessNode> node(Driver& d, qt::Role role, std::string_view label) {
    return d.wait_label(role, [&](const std::string& l) { return l == label; }, 60s);
}

// Moves the pointer onto `n` and clicks `button` there (1 primary, 3 secondary).
void click_at(Driver& d, const qt::AccessNode& n, int button) {
    const auto c = n.bounds.center();
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(c.x)),
               std::to_string(static_cast<int>(c.y))});
    d.settle(2);
    d.xdotool({"click", std::to_string(button)});
    d.settle(4);
}

void click(Driver& d, qt::Role role, std::string_view label) {
    const auto n = node(d, role, label);
    ASSERT_TRUE(n) << label << "\n" << d.labels_seen();
    click_at(d, *n, 1);
}

// `base`.png in the light theme and `base`-dark.png in the dark one.
void shots(Driver& d, const std::string& base) {
    for (const Theme theme : {Theme::Light, Theme::Dark}) {
        d.on_main([theme](auto& app) { app.set_theme_preference(theme); });
        d.settle(10);
        ASSERT_TRUE(d.screenshot(base + (theme == Theme::Dark ? "-dark.png" : ".png")));
    }
    d.on_main([](auto& app) { app.set_theme_preference(Theme::Light); });
    d.settle(4);
}

TEST(A11yWindow, CheckOptionsAndTheAlternateTextEditor) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    QV_REQUIRE_CORPUS();
    quorvant_test::WindowHome home;
    const std::string dir = quorvant_test::screenshot_dir(home.dir.file("a11y"), "a11y");
    fs::create_directories(dir);
    quorvant::Launch launch;
    launch.files = {
        fs::canonical(quorvant_testkit::corpus_dir() / "pdfjs/issue12706.pdf").string(),
        fs::canonical(quorvant_testkit::corpus_dir() / "pdfjs/chrome-text-selection-markedContent.pdf")
            .string()};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 2 && app.active; }, 90s))
            << d.labels_seen();
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.active = 0;
            app.run_command("a11y.check");
        }));
        ASSERT_TRUE(node(d, qt::Role::Label, "Checking Options (31 of 32 in all categories)"))
            << d.labels_seen();
        EXPECT_TRUE(node(d, qt::Role::CheckBox, "Document has appropriate color contrast"));
        shots(d, dir + "/check-options");
        click(d, qt::Role::Button, "Start Checking");
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                return app.a11y && app.a11y->state.report.has_value() && app.toast.has_value();
            },
            90s));
        bool panel = false, dialog = true;
        std::string toast;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            panel = app.right_panel == quorvant_ui::state::RightPanel::Accessibility;
            dialog = app.dialog.has_value();
            toast = app.toast.value_or("");
        }));
        EXPECT_TRUE(panel);
        EXPECT_FALSE(dialog);
        EXPECT_NE(toast.find("The checker found"), std::string::npos) << toast;

        ASSERT_TRUE(d.on_main([](auto& app) {
            app.active = 1;
            app.run_command("a11y.alt_text");
        }));
        ASSERT_TRUE(d.wait_label(qt::Role::Label,
                                 [](const std::string& l) { return l.starts_with("Figure 1 of "); }, 90s))
            << d.labels_seen();
        ASSERT_TRUE(d.wait_main(
            [](auto& app) { return app.a11y && app.a11y->alt && app.a11y->alt->preview.has_value(); },
            60s));
        shots(d, dir + "/alt-text");
        click(d, qt::Role::Button, "Cancel");
    });
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.error, "");
}

void type(Driver& d, qt::Role role, std::string_view field, std::string_view text) {
    click(d, role, field);
    d.xdotool({"key", "ctrl+a", "BackSpace"});
    if (!text.empty()) d.xdotool({"type", "--delay", "20", std::string(text)});
    d.settle(6);
}

TEST(A11yPanesWindow, ResultsFindingsAndTheTagsEditorOnIssue12706) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    QV_REQUIRE_CORPUS();
    quorvant_test::WindowHome home;
    const std::string dir = quorvant_test::screenshot_dir(home.dir.file("a11y-panes"), "a11y-panes");
    fs::create_directories(dir);
    quorvant::Launch launch;
    launch.files = {fs::canonical(quorvant_testkit::corpus_dir() / "pdfjs/issue12706.pdf").string()};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.active; }, 90s));
        ASSERT_TRUE(d.on_main([](auto& app) { app.run_accessibility_check(); }));
        ASSERT_TRUE(node(d, qt::Role::Button, "Headings (1 issue)")) << d.labels_seen();
        std::size_t failed = 0;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            for (const auto& r : app.a11y->state.report->report->results)
                failed += r.status == quorvant_a11y::Status::Failed;
        }));
        EXPECT_TRUE(node(d, qt::Role::Label, std::to_string(failed) + " issues")) << d.labels_seen();
        EXPECT_TRUE(node(d, qt::Role::Button, "Check again"));
        EXPECT_TRUE(node(d, qt::Role::Button, "Report"));
        shots(d, dir + "/results");

        // Explain on one rule, then another: only the second shows.
        const auto title = d.wait_label(qt::Role::Button, [](const std::string& l) { return l.starts_with("Title - "); }, 10s);
        const auto tagged = d.wait_label(qt::Role::Button, [](const std::string& l) { return l.starts_with("Tagged PDF - "); }, 10s);
        ASSERT_TRUE(title && tagged) << d.labels_seen();
        click_at(d, *title, 3);
        click(d, qt::Role::MenuItem, "Explain");
        click_at(d, *tagged, 3);
        click(d, qt::Role::MenuItem, "Explain");
        d.settle(4);
        EXPECT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l.starts_with("Tags give the document"); }, 10s));
        EXPECT_FALSE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l.starts_with("The window should show"); }, 2s));
        shots(d, dir + "/explanation");

        // A second check with the same settings compares.
        click(d, qt::Role::Button, "Check again");
        ASSERT_TRUE(node(d, qt::Role::Button, "Compare")) << d.labels_seen();
        EXPECT_TRUE(d.wait_label(qt::Role::Label, [](const std::string& l) { return l.starts_with("Passed: "); }, 10s));
        shots(d, dir + "/compare");

        // The heading finding opens its element in the Tags pane; the categories above fold
        // away to bring it into view.
        for (const char* header : {"Document (1 issue)", "Page Content (1 issue)", "Forms (2 issues)",
                                   "Alternate Text (1 issue)"})
            click(d, qt::Role::Button, header);
        click(d, qt::Role::Button, "Appropriate nesting - Failed");
        const std::string message = "H3 element on page 1: H3 follows an H1; headings should not skip levels";
        click(d, qt::Role::Link, message);
        ASSERT_TRUE(node(d, qt::Role::Label, "31 0 R")) << d.labels_seen();
        const auto type_field = node(d, qt::Role::TextField, "Tag type");
        ASSERT_TRUE(type_field);
        EXPECT_EQ(type_field->value_text, "Heading 3");
        bool on_tags = false;
        std::uint64_t page = 99;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            on_tags = app.right_panel == RightPanel::Tags;
            page = app.docs[*app.active].page;
        }));
        EXPECT_TRUE(on_tags);
        EXPECT_EQ(page, 0u);
        shots(d, dir + "/tags-editor");

        // The search.
        ASSERT_TRUE(node(d, qt::Role::Label, "16 tags")) << d.labels_seen();
        type(d, qt::Role::TextField, "Find a tag", "heading");
        EXPECT_TRUE(node(d, qt::Role::Label, "4 tags")) << d.labels_seen();
        shots(d, dir + "/tags-search");
        type(d, qt::Role::TextField, "Find a tag", "");
        EXPECT_TRUE(node(d, qt::Role::Label, "16 tags")) << d.labels_seen();
    });
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.error, "");
}

TEST(A11yPanesWindow, TheLongTagListScrollsAndSearches) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    QV_REQUIRE_CORPUS();
    const fs::path file = quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf";
    if (!fs::exists(file)) GTEST_SKIP() << "no pdf-spec-1-100.pdf";
    quorvant_test::WindowHome home;
    const std::string dir = quorvant_test::screenshot_dir(home.dir.file("a11y-panes"), "a11y-panes");
    fs::create_directories(dir);
    quorvant::Launch launch;
    launch.files = {fs::canonical(file).string()};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.active; }, 120s));
        ASSERT_TRUE(d.on_main([](auto& app) { app.run_command("a11y.tags"); }));
        const auto count = d.wait_label(qt::Role::Label, [](const std::string& l) { return l.ends_with(" tags"); }, 120s);
        ASSERT_TRUE(count) << d.labels_seen();
        std::size_t total = 0;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            total = quorvant_ui::tools::tags_ui::State::tags(app, app.docs[*app.active].doc)->tags.size();
        }));
        EXPECT_GT(total, 10000u);
        EXPECT_EQ(count->label, std::to_string(total) + " tags");
        // Wheel steps over the list until its last row shows.
        const auto first = d.wait_label(qt::Role::ListItem, [](const std::string&) { return true; }, 10s);
        ASSERT_TRUE(first);
        const auto c = first->bounds.center();
        d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(c.x)),
                   std::to_string(static_cast<int>(c.y))});
        const std::uint64_t before = d.passes();
        for (int i = 0; i < 10; ++i) d.xdotool({"click", "--repeat", "20", "--delay", "5", "5"});
        d.settle(4);
        EXPECT_GT(d.passes(), before) << "frames keep coming";
        const auto moved = d.wait_label(qt::Role::ListItem, [&](const std::string& l) { return l != first->label; }, 10s);
        EXPECT_TRUE(moved);
        shots(d, dir + "/long-list");
        type(d, qt::Role::TextField, "Find a tag", "figure");
        const auto searched = d.wait_label(qt::Role::Label, [&](const std::string& l) {
            return l.ends_with(" tags") && l != count->label;
        }, 60s);
        EXPECT_TRUE(searched) << d.labels_seen();
        shots(d, dir + "/long-search");
    });
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.error, "");
}

// ---- Driven through quorvant-cli ----

using nlohmann::json;
using quorvant_test::CliRun;
using quorvant_test::ControlledProgram;

void pause(ControlledProgram& p, std::chrono::seconds s = 1s) {
    p.wait_state([](const json&) { return false; }, s);
}

bool has_label(ControlledProgram& p, std::string_view label, std::string_view role = {}) {
    for (const auto& w : p.inspect())
        if (w.value("label", "") == label && (role.empty() || w.value("role", "") == role)) return true;
    return false;
}

bool wait_label(ControlledProgram& p, std::string_view label, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (has_label(p, label)) return true;
        pause(p);
    }
    return false;
}

// The first widget with `label` (and `role` when given), or null.
json widget(ControlledProgram& p, std::string_view label, std::string_view role = {}) {
    for (const auto& w : p.inspect())
        if (w.value("label", "") == label && (role.empty() || w.value("role", "") == role)) return w;
    return nullptr;
}

void press(ControlledProgram& p, const std::string& label) {
    const CliRun r = p.run("click", {"--label", label});
    ASSERT_EQ(r.status, 0) << label << ": " << r.out << r.err;
    pause(p);
}

void command(ControlledProgram& p, const std::string& id) {
    const CliRun r = p.run("command", {id});
    ASSERT_EQ(r.status, 0) << id << ": " << r.out << r.err;
}

std::string toast_of(const json& s) {
    return s["toast"].is_object() ? s["toast"].value("text", "") : std::string();
}

// Waits for a toast other than `before` and gives its text ("" when none came).
std::string next_toast(ControlledProgram& p, const std::string& before, std::chrono::seconds limit = 120s) {
    const json s = p.wait_state(
        [&](const json& st) {
            const std::string t = toast_of(st);
            return !t.empty() && t != before && st["progress"].is_null();
        },
        limit);
    return s.is_null() ? std::string() : toast_of(s);
}

void save(ControlledProgram& p) {
    command(p, "file.save");
    ASSERT_FALSE(p.wait_state([](const json& s) {
                      return !s["documents"][0].value("dirty", true) && s["progress"].is_null();
                  }, 120s)
                     .is_null())
        << p.log();
}

std::string qpdf_object(const std::string& file, int num) {
    return quorvant_testkit::run_tool({"qpdf", "--show-object=" + std::to_string(num), file}).out;
}

// The objects of `file` as qpdf's JSON gives them, by "obj:N 0 R".
json qpdf_objects(const std::string& file) {
    const auto r = quorvant_testkit::run_tool({"qpdf", "--json=2", "--json-key=qpdf", file});
    const json j = json::parse(r.out, nullptr, false);
    return j.is_object() && j["qpdf"].is_array() && j["qpdf"].size() > 1 ? j["qpdf"][1] : json::object();
}

std::size_t lines_in(const std::string& path) {
    const std::string text = quorvant_testkit::read_file(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string without_dates(const std::string& html) {
    static const std::regex date(R"(\d{4}-\d{2}-\d{2})");
    return std::regex_replace(html, date, "DATE");
}

// The checker's failures and report for `file` with `options`, from the library itself.
std::pair<std::size_t, std::string> library_check(const std::string& file, const quorvant_a11y::Options& options) {
    const std::string bytes = quorvant_testkit::read_file(file);
    auto doc = quorvant_cos::document::Document::open_as(
        std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), {},
        quorvant_cos::document::Document::kMaxDecodeLimit);
    if (!doc) return {};
    const auto report = quorvant_a11y::check(*doc, options);
    std::size_t failed = 0;
    for (const auto& r : report.results) failed += r.status == quorvant_a11y::Status::Failed;
    const std::string name = fs::path(file).filename().string();
    return {failed, quorvant_a11y::report::report_html(report, name, "DATE", "en",
                                                       [](std::string_view s) { return std::string(s); })};
}

std::string problems(std::size_t n) {
    if (n == 1) return "The checker found 1 problem which may prevent the document from being fully accessible.";
    return "The checker found " + std::to_string(n) +
           " problems which may prevent the document from being fully accessible.";
}

TEST(A11yWindow, TheCheckItsOptionsAndTheReportThroughTheControlChannel) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("xmllint")) GTEST_SKIP() << "xmllint missing";
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_test::StandInZenity zenity;
    quorvant_testkit::TempDir out;
    zenity.answer_with(out.path());
    ControlledProgram p(x.display(), {}, 120s, zenity.env());
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = quorvant_test::corpus_copy(p, "pdfjs/issue12706.pdf", "issue12706.pdf");
    quorvant_test::open_doc(p, file);

    // The dialog with the default options, then the check: the notice counts what the library's
    // own check fails.
    command(p, "a11y.check");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"] == "AccessibilityOptions"; }).is_null())
        << p.state().dump();
    ASSERT_TRUE(wait_label(p, "Checking Options (31 of 32 in all categories)")) << p.inspect().dump();
    std::size_t documents = 0;
    for (std::size_t i = 0; i < quorvant_a11y::kRuleCount; ++i) {
        const auto rule = static_cast<quorvant_a11y::Rule>(i);
        if (quorvant_a11y::rule_category(rule) != quorvant_a11y::Category::Document) continue;
        ++documents;
        const std::string d(quorvant_a11y::rule_description(rule));
        SCOPED_TRACE(d);
        EXPECT_TRUE(has_label(p, d, "check box"));
    }
    EXPECT_EQ(documents, 8u);
    EXPECT_EQ(widget(p, "Document has appropriate color contrast", "check box").value("toggled", ""), "false");
    const auto [failed, html] = library_check(file, quorvant_a11y::Options::defaults());
    ASSERT_GT(failed, 0u);
    press(p, "Start Checking");
    const std::string notice = next_toast(p, "");
    EXPECT_EQ(notice, problems(failed));
    const json after = p.state();
    EXPECT_TRUE(after["dialog"].is_null());
    EXPECT_EQ(after["right_panel"], "Accessibility");
    EXPECT_FALSE(zenity.called());

    // The report, into the folder the stand-in answers, equal to the library's but for its date.
    const std::string report = out.file("issue12706 Accessibility Report.html");
    command(p, "a11y.report");
    ASSERT_FALSE(p.wait_state([&](const json&) { return fs::exists(report); }, 60s).is_null()) << p.log();
    pause(p, 2s);
    EXPECT_EQ(lines_in(zenity.calls), 1u);
    const auto lint = quorvant_testkit::run_tool({"xmllint", "--html", "--noout", report});
    EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err;
    EXPECT_EQ(without_dates(quorvant_testkit::read_file(report)), without_dates(html));

    // "Select All" on Document ticks contrast too; "Cancel" keeps it, and the next check runs it.
    command(p, "a11y.check");
    ASSERT_TRUE(wait_label(p, "Checking Options (31 of 32 in all categories)")) << p.inspect().dump();
    press(p, "Select All");
    EXPECT_TRUE(wait_label(p, "Checking Options (32 of 32 in all categories)")) << p.inspect().dump();
    press(p, "Cancel");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"].is_null(); }).is_null());
    command(p, "a11y.check");
    EXPECT_TRUE(wait_label(p, "Checking Options (32 of 32 in all categories)")) << p.inspect().dump();
    EXPECT_EQ(widget(p, "Document has appropriate color contrast", "check box").value("toggled", ""), "true");

    // With "Create accessibility report" ticked one check writes the report once.
    fs::remove(report);
    press(p, "Create accessibility report");
    auto all = quorvant_a11y::Options::defaults();
    all.rules.insert(quorvant_a11y::Rule::ColorContrast);
    const auto [failed_all, html_all] = library_check(file, all);
    press(p, "Start Checking");
    ASSERT_FALSE(p.wait_state([&](const json&) { return fs::exists(report); }, 60s).is_null()) << p.log();
    pause(p, 3s);
    // The check's notice gives way at once to the one the writing leaves.
    EXPECT_EQ(toast_of(p.state()), "Wrote 1 file to " + out.path());
    EXPECT_EQ(lines_in(zenity.calls), 2u) << quorvant_testkit::read_file(zenity.calls);
    EXPECT_EQ(without_dates(quorvant_testkit::read_file(report)), without_dates(html_all));

    // With the dialog turned off the command checks at once.
    command(p, "a11y.check");
    ASSERT_TRUE(wait_label(p, "Show this dialog when the Checker starts")) << p.inspect().dump();
    press(p, "Show this dialog when the Checker starts");
    press(p, "Create accessibility report");
    press(p, "Cancel");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"].is_null(); }).is_null());
    const std::size_t calls = lines_in(zenity.calls);
    command(p, "a11y.check");
    bool opened = false;
    const json checked = p.wait_state(
        [&](const json& s) {
            opened = opened || !s["dialog"].is_null();
            return s["progress"].is_null() && toast_of(s) == problems(failed_all) &&
                   s["toast"].value("age", 99.0) < 2.0;
        },
        60s);
    EXPECT_FALSE(checked.is_null()) << p.state().dump();
    EXPECT_FALSE(opened);
    pause(p, 2s);
    EXPECT_EQ(lines_in(zenity.calls), calls);
}

// Whether each command of `ids` is listed, and enabled, by ui.commands.
std::map<std::string, bool> enabled(ControlledProgram& p, const std::vector<std::string>& ids) {
    std::map<std::string, bool> out;
    const CliRun listed = p.run("commands");
    for (const json& c : listed.value.value("commands", json::array()))
        if (std::find(ids.begin(), ids.end(), c.value("id", "")) != ids.end())
            out[c.value("id", "")] = c.value("enabled", false);
    return out;
}

TEST(A11yWindow, TaggingFormFieldsUntaggedContentAndAnEncryptedCopy) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    ControlledProgram p(x.display(), {}, 120s, {{"QUORVANT_LOG", "warn"}});
    ASSERT_TRUE(p.ready()) << p.log();

    // Form fields: the Tags panel opens, and the saved widgets carry /StructParent.
    const std::string form = quorvant_test::corpus_copy(p, "pdfjs/form_two_pages.pdf", "form.pdf");
    quorvant_test::open_doc(p, form);
    command(p, "a11y.autotag_fields");
    ASSERT_FALSE(p.wait_state([](const json& s) {
                      return s["right_panel"] == "Tags" && s["documents"][0].value("dirty", false) &&
                             s["progress"].is_null();
                  }, 120s)
                     .is_null())
        << p.state().dump() << p.log();
    save(p);
    std::size_t tagged = 0, widgets = 0;
    const json objects = qpdf_objects(form);
    for (const auto& [key, o] : objects.items()) {
        const json v = o.value("value", json());
        if (!v.is_object() || v.value("/Subtype", "") != "/Widget") continue;
        ++widgets;
        tagged += v.contains("/StructParent");
    }
    EXPECT_EQ(widgets, 6u);
    EXPECT_EQ(tagged, 6u);
    command(p, "file.close");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].empty(); }).is_null());

    // An encrypted copy that forbids changes: the editing commands are offered disabled.
    const std::string locked = p.dir().file("locked.pdf");
    const auto enc = quorvant_testkit::run_tool({"qpdf", "--encrypt", "", "own", "256", "--modify=none", "--",
                                                 (quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf").string(),
                                                 locked});
    ASSERT_EQ(enc.exit_code, 0) << enc.err;
    quorvant_test::open_doc(p, locked);
    pause(p, 2s);
    const auto on = enabled(p, {"a11y.autotag_fields", "a11y.alt_text", "a11y.check"});
    EXPECT_EQ(on, (std::map<std::string, bool>{
                      {"a11y.alt_text", false}, {"a11y.autotag_fields", false}, {"a11y.check", true}}));
    command(p, "file.close");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].empty(); }).is_null());

    // comments.pdf has untagged annotations and content.
    quorvant_test::open_doc(p, quorvant_test::corpus_copy(p, "pdfjs/comments.pdf", "comments.pdf"));
    const std::string saved = toast_of(p.state());
    command(p, "a11y.find_untagged");
    EXPECT_EQ(next_toast(p, saved), "Found 2 untagged content problems.");
    command(p, "file.close");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].empty(); }).is_null());

    // good17 has no figures; tagged automatically it has no untagged content left.
    quorvant_test::open_doc(p, quorvant_test::corpus_copy(p, "qpdf/good17.pdf", "good17.pdf"));
    command(p, "a11y.alt_text");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"] == "AltText"; }).is_null()) << p.state().dump();
    ASSERT_TRUE(wait_label(p, "This document has no tagged figures.")) << p.inspect().dump();
    std::vector<std::string> buttons;
    for (const auto& w : p.inspect({"--role", "button"}))
        if (w.value("depth", 0) > 0 && w.contains("label")) buttons.push_back(w["label"]);
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), "Close"), buttons.end());
    for (const char* gone : {"Save & Close", "Cancel", "Next figure"})
        EXPECT_EQ(std::find(buttons.begin(), buttons.end(), gone), buttons.end()) << gone;
    press(p, "Close");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"].is_null(); }).is_null());
    command(p, "a11y.autotag");
    ASSERT_FALSE(p.wait_state([](const json& s) {
                      return s["right_panel"] == "Tags" && s["documents"][0].value("dirty", false) &&
                             s["progress"].is_null();
                  }, 120s)
                     .is_null())
        << p.state().dump();
    const std::string before = toast_of(p.state());
    command(p, "a11y.find_untagged");
    EXPECT_EQ(next_toast(p, before), "No untagged content was found.");
}

TEST(A11yWindow, AlternateTextsSavedUndoneAndCancelled) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    ControlledProgram p(x.display(), {}, 120s, {{"QUORVANT_LOG", "warn"}});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file =
        quorvant_test::corpus_copy(p, "pdfjs/chrome-text-selection-markedContent.pdf", "figures.pdf");
    quorvant_test::open_doc(p, file);
    const std::string original = quorvant_testkit::read_file(file);
    // Figures 1–3 are 496–498 0 R, kids of the section 70 0 R; figure 3's content is MCID 182
    // on the one page, 6 0 R: its content streams, joined.
    const auto content_of_page = [&] {
        static const std::regex ref(R"((\d+) 0 R)");
        const std::string page = qpdf_object(file, 6);
        const auto at = page.find("/Contents");
        if (at == std::string::npos) return std::string();
        const std::string after = page.substr(at + 9);
        const auto end = after.front() == ' ' && after.find('[') == 1 ? after.find(']') : after.find('R') + 1;
        std::string joined;
        const std::string list = after.substr(0, end);
        for (std::sregex_iterator it(list.begin(), list.end(), ref), stop; it != stop; ++it)
            joined += quorvant_testkit::run_tool({"qpdf", "--show-object=" + (*it)[1].str(), "--filtered-stream-data", file}).out + "\n";
        return joined;
    };
    const auto artifacts = [&] {
        const std::string c = content_of_page();
        std::size_t n = 0;
        for (auto at = c.find("/Artifact BMC"); at != std::string::npos; at = c.find("/Artifact BMC", at + 1)) ++n;
        return n;
    };
    ASSERT_NE(content_of_page().find("/MCID 182"), std::string::npos);
    const std::size_t artifacts_before = artifacts();

    // "Cancel" writes nothing.
    command(p, "a11y.alt_text");
    ASSERT_TRUE(wait_label(p, "Figure 1 of 10 on page 1")) << p.inspect().dump();
    press(p, "Next figure");
    ASSERT_TRUE(wait_label(p, "Figure 2 of 10 on page 1"));
    ASSERT_EQ(p.run("focus", {"--label", "Alternate text"}).status, 0);
    ASSERT_EQ(p.run("type", {"Thrown away"}).status, 0);
    press(p, "Cancel");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"].is_null(); }).is_null());
    EXPECT_FALSE(p.state()["documents"][0].value("dirty", true));

    command(p, "a11y.alt_text");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"] == "AltText"; }).is_null()) << p.state().dump();
    ASSERT_TRUE(wait_label(p, "Figure 1 of 10 on page 1")) << p.inspect().dump();
    // Figure 1's own text (empty in this file) is in the field, and nothing of the cancelled one.
    json field = widget(p, "Alternate text", "text field");
    ASSERT_FALSE(field.is_null()) << p.inspect().dump();
    EXPECT_EQ(field.value("value", ""), "");
    press(p, "Next figure");
    ASSERT_TRUE(wait_label(p, "Figure 2 of 10 on page 1"));
    ASSERT_EQ(p.run("focus", {"--label", "Alternate text"}).status, 0);
    ASSERT_EQ(p.run("key", {"A", "--modifiers", "cmd"}).status, 0);
    ASSERT_EQ(p.run("type", {"Quarterly chart"}).status, 0);
    pause(p);
    EXPECT_EQ(widget(p, "Alternate text", "text field").value("value", ""), "Quarterly chart");
    press(p, "Next figure");
    ASSERT_TRUE(wait_label(p, "Figure 3 of 10 on page 1"));
    press(p, "Decorative figure");
    field = widget(p, "Alternate text", "text field");
    EXPECT_FALSE(field.value("enabled", true)) << field.dump();
    press(p, "Save & Close");
    ASSERT_FALSE(p.wait_state([](const json& s) {
                      return s["dialog"].is_null() && s["documents"][0].value("dirty", false) && s["progress"].is_null();
                  }, 120s)
                     .is_null())
        << p.state().dump();
    save(p);
    EXPECT_NE(qpdf_object(file, 497).find("/Alt (Quarterly chart)"), std::string::npos) << qpdf_object(file, 497);
    EXPECT_EQ(qpdf_object(file, 70).find("498 0 R"), std::string::npos) << qpdf_object(file, 70);
    EXPECT_EQ(content_of_page().find("/MCID 182"), std::string::npos);
    EXPECT_EQ(artifacts(), artifacts_before + 1);
    EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", file}).exit_code, 0);

    // One undo step gives both back.
    command(p, "edit.undo");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0].value("dirty", false); }).is_null());
    save(p);
    EXPECT_EQ(qpdf_object(file, 497).find("Quarterly chart"), std::string::npos) << qpdf_object(file, 497);
    EXPECT_NE(qpdf_object(file, 70).find("497 0 R 498 0 R"), std::string::npos) << qpdf_object(file, 70);
    EXPECT_NE(content_of_page().find("/MCID 182"), std::string::npos);
    EXPECT_EQ(artifacts(), artifacts_before);
}

}  // namespace
}  // namespace a11y_window_test
