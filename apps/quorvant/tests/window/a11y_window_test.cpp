// The accessibility commands in a real window under Xvfb: the check-options dialog on
// issue12706.pdf, its Start Checking with the notice and the Accessibility panel, and the
// alternate-text editor with its preview on the pdf.js marked-content file. Then the same
// commands driven through quorvant-cli as a script drives them, with the folder dialog answered
// by a recording stand-in: the notice's count beside the library's own check, the report file,
// tagging form fields, an encrypted copy, untagged content and the alternate texts saved, undone
// and cancelled, each read back with qpdf. Last, the Accessibility and Tags panes through
// quorvant-cli: results, explanations, skipped rules and the comparison, the finding that opens
// its heading in the Tags pane, the tag edits read back with qpdf, the title fix, read-only and
// empty documents, and the long structure tree of pdf-spec-1-100.pdf wheeled to its end.
// Screenshots, light and dark, go to QV_SCREENSHOT_DIR/a11y and QV_SCREENSHOT_DIR/a11y-panes
// when set.

#include "quorvant/command_line.hpp"
#include "quorvant_a11y/check.hpp"
#include "quorvant_a11y/report.hpp"
#include "quorvant_a11y/rules.hpp"
#include "quorvant_a11y/tags.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/workflows/a11y_panel.hpp"
#include "quorvant_ui/workflows/a11y_ui.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "stand_in_zenity.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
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

// An exact match on the label, polled for up to a minute; the empty optional means no such node
// came in that time, which callers turn into a failure.
std::optional<qt::AccessNode> node(Driver& d, qt::Role role, std::string_view label) {
    return d.wait_label(role, [&](const std::string& l) { return l == label; }, 60s);
}

// Moves the pointer onto `n` and clicks `button` there (1 primary, 3 secondary).
void click_at(Driver& d, const qt::AccessNode& n, int button) {
    // The centre is in window coordinates, matching `--window`, and the casts cut the fraction: a
    // centre of 10.7 goes out as 10.
    const auto c = n.bounds.center();
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(c.x)),
               std::to_string(static_cast<int>(c.y))});
    d.settle(2);
    // The click carries no position of its own and lands wherever the pointer is, so the move and
    // its settling have to come first.
    d.xdotool({"click", std::to_string(button)});
    d.settle(4);
}

// ASSERT_TRUE returns from this helper alone. The caller runs on after a failed click, so its next
// wait reports a failure as well, after the one with the list of labels seen here.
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
    // Light is put back so that the steps after the pictures run in the theme they started in.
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
    // The order matters: the steps below pick a document by its index, 0 for issue12706.pdf and 1
    // for the marked-content file.
    launch.files = {
        fs::canonical(quorvant_testkit::corpus_dir() / "pdfjs/issue12706.pdf").string(),
        fs::canonical(quorvant_testkit::corpus_dir() / "pdfjs/chrome-text-selection-markedContent.pdf")
            .string()};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        // Both documents have to be there before `active` is set by index, and an active one shows
        // that opening has got that far.
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 2 && app.active; }, 90s))
            << d.labels_seen();
        // Runs on the program's main thread, where the app state may be changed; choosing the
        // document and running the command in one call leaves no frame between them.
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.active = 0;
            app.run_command("a11y.check");
        }));
        // The one rule of the 32 left out by default is colour contrast, whose check box is looked
        // for next.
        ASSERT_TRUE(node(d, qt::Role::Label, "Checking Options (31 of 32 in all categories)"))
            << d.labels_seen();
        EXPECT_TRUE(node(d, qt::Role::CheckBox, "Document has appropriate color contrast"));
        shots(d, dir + "/check-options");
        click(d, qt::Role::Button, "Start Checking");
        // The report and the notice are awaited together, as the panel, the dialog and the toast
        // are read in a single look afterwards.
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                return app.a11y && app.a11y->state.report.has_value() && app.toast.has_value();
            },
            90s));
        // Both start as the opposite of what is expected, so values that the main-thread call did
        // not fill in cannot pass.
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
        // Only the start of the label is matched here; how many figures the file has is left to
        // the test that saves alternate texts.
        ASSERT_TRUE(d.wait_label(qt::Role::Label,
                                 [](const std::string& l) { return l.starts_with("Figure 1 of "); }, 90s))
            << d.labels_seen();
        // The label can show before the preview is drawn. Without this wait the screenshots could
        // be taken with the picture still absent.
        ASSERT_TRUE(d.wait_main(
            [](auto& app) { return app.a11y && app.a11y->alt && app.a11y->alt->preview.has_value(); },
            60s));
        shots(d, dir + "/alt-text");
        click(d, qt::Role::Button, "Cancel");
    });
    // An ASSERT inside the lambda leaves the lambda and not the test, so how the run itself went
    // is checked separately here.
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.error, "");
}

// ---- Driven through quorvant-cli ----

using nlohmann::json;
using quorvant_test::CliRun;
using quorvant_test::ControlledProgram;

// The predicate never holds, so wait_state runs to its limit and its result is dropped. This is
// the plain delay that the helpers below use to let a click or key take effect.
void pause(ControlledProgram& p, std::chrono::seconds s = 1s) {
    p.wait_state([](const json&) { return false; }, s);
}

// Takes one snapshot and does not wait. An empty `role` accepts any role, and a widget with no
// label is compared as "". Use wait_label when the label may still be on its way.
bool has_label(ControlledProgram& p, std::string_view label, std::string_view role = {}) {
    for (const auto& w : p.inspect())
        if (w.value("label", "") == label && (role.empty() || w.value("role", "") == role)) return true;
    return false;
}

// Looks first and pauses afterwards, so a label already present costs no delay. Each miss costs a
// second, so a limit of 10 s gives about ten looks, and a limit of zero gives none.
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

// The widget is named by its label alone. Where one label belongs to several widgets, click_widget
// picks by role as well. The pause afterwards lets the next inspect see the result of the click.
void press(ControlledProgram& p, const std::string& label) {
    const CliRun r = p.run("click", {"--label", label});
    ASSERT_EQ(r.status, 0) << label << ": " << r.out << r.err;
    pause(p);
}

// Status 0 says that the command was taken, not that its work is done. There is no pause here, so
// callers wait for the state or the widget that the command brings about.
void command(ControlledProgram& p, const std::string& id) {
    const CliRun r = p.run("command", {id});
    ASSERT_EQ(r.status, 0) << id << ": " << r.out << r.err;
}

// `s` must be a state object with a `toast` key, null when none is up: operator[] on a const json
// does not add an absent key. No toast and a toast without text both come back as "".
std::string toast_of(const json& s) {
    return s["toast"].is_object() ? s["toast"].value("text", "") : std::string();
}

// Waits for a toast other than `before` and gives its text ("" when none came).
std::string next_toast(ControlledProgram& p, const std::string& before, std::chrono::seconds limit = 120s) {
    // Toasts are told apart by their text alone, so `before` has to be read ahead of the command,
    // and a new toast with the same words as the old one goes unnoticed until the limit.
    const json s = p.wait_state(
        [&](const json& st) {
            const std::string t = toast_of(st);
            // A toast that shows while work is still in progress does not count; the one left when
            // the work ends does.
            return !t.empty() && t != before && st["progress"].is_null();
        },
        limit);
    return s.is_null() ? std::string() : toast_of(s);
}

// Waits on the first document, so it suits tests that keep one open at a time. An absent `dirty`
// reads as true and keeps the wait going. The qpdf helpers read the file on disk, so an edit has
// to pass through here before they can see it.
void save(ControlledProgram& p) {
    command(p, "file.save");
    ASSERT_FALSE(p.wait_state([](const json& s) {
                      return !s["documents"][0].value("dirty", true) && s["progress"].is_null();
                  }, 120s)
                     .is_null())
        << p.log();
}

// qpdf takes a bare number as generation 0. When the tool fails the result is whatever it printed
// to standard output, which may be nothing, so a search for text that should be absent needs a
// check that the object was there at all.
std::string qpdf_object(const std::string& file, int num) {
    return quorvant_testkit::run_tool({"qpdf", "--show-object=" + std::to_string(num), file}).out;
}

// The objects of `file` as qpdf's JSON gives them, by "obj:N 0 R".
json qpdf_objects(const std::string& file) {
    // In version 2 of qpdf's JSON the `qpdf` key holds a pair: a header, then the map of objects,
    // hence index 1.
    const auto r = quorvant_testkit::run_tool({"qpdf", "--json=2", "--json-key=qpdf", file});
    // With exceptions turned off, bad output parses to a discarded value, which is not an object.
    // The result is then an empty map, and the counts taken from it fail rather than the parse
    // throwing.
    const json j = json::parse(r.out, nullptr, false);
    return j.is_object() && j["qpdf"].is_array() && j["qpdf"].size() > 1 ? j["qpdf"][1] : json::object();
}

std::size_t lines_in(const std::string& path) {
    const std::string text = quorvant_testkit::read_file(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Any run of four, two and two digits joined by hyphens becomes DATE, the word that library_check
// passes as the report's date. Both sides of a comparison go through here, so a date-like string
// in the body is replaced alike in both.
std::string without_dates(const std::string& html) {
    static const std::regex date(R"(\d{4}-\d{2}-\d{2})");
    return std::regex_replace(html, date, "DATE");
}

// `file` opened by the library itself.
auto library_open(const std::string& file) {
    // Reads the file on disk and shares nothing with the running program, so it gives a second
    // opinion on what the program shows, and sees its edits only once they are saved.
    const std::string bytes = quorvant_testkit::read_file(file);
    return quorvant_cos::document::Document::open_as(
        std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), {},
        quorvant_cos::document::Document::kMaxDecodeLimit);
}

// The checker's failures and report for `file` with `options`, from the library itself.
std::pair<std::size_t, std::string> library_check(const std::string& file, const quorvant_a11y::Options& options) {
    auto doc = library_open(file);
    // A file that does not open gives zero failures and an empty report. Callers that compare with
    // the program assert first that the count is above zero, so this cannot pass for a clean
    // result.
    if (!doc) return {};
    const auto report = quorvant_a11y::check(*doc, options);
    std::size_t failed = 0;
    // Adds the comparison itself, 1 for a failed rule and 0 for another status, so the count is of
    // rules and not of the findings under them.
    for (const auto& r : report.results) failed += r.status == quorvant_a11y::Status::Failed;
    const std::string name = fs::path(file).filename().string();
    // The fixed date, "en" and a translator that returns its input make the text depend on the
    // report and the file name alone.
    return {failed, quorvant_a11y::report::report_html(report, name, "DATE", "en",
                                                       [](std::string_view s) { return std::string(s); })};
}

// The wording of the program's own notice, with a separate singular: 1 gives "1 problem which", 3
// gives "3 problems which", and 0 would take the plural.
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
    // The answer is set before the program starts, so any folder dialog it opens is answered with
    // this directory and the report lands there.
    zenity.answer_with(out.path());
    ControlledProgram p(x.display(), {}, 120s, zenity.env());
    ASSERT_TRUE(p.ready()) << p.log();
    // The copy's name matters as well as its content: the report's file name below is built from
    // its stem.
    const std::string file = quorvant_test::corpus_copy(p, "pdfjs/issue12706.pdf", "issue12706.pdf");
    quorvant_test::open_doc(p, file);

    // The dialog with the default options, then the check: the notice counts what the library's
    // own check fails.
    command(p, "a11y.check");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"] == "AccessibilityOptions"; }).is_null())
        << p.state().dump();
    ASSERT_TRUE(wait_label(p, "Checking Options (31 of 32 in all categories)")) << p.inspect().dump();
    // Walks the whole list of rules and keeps those in the Document category, the one the dialog
    // opens on. Their number is checked after the loop, as a loop that matched nothing would pass.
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
    // Check box states come as the strings "true" and "false", not as JSON booleans.
    EXPECT_EQ(widget(p, "Document has appropriate color contrast", "check box").value("toggled", ""), "false");
    // Worked out before the program's check starts, so the expected number owes nothing to what
    // the program shows.
    const auto [failed, html] = library_check(file, quorvant_a11y::Options::defaults());
    ASSERT_GT(failed, 0u);
    press(p, "Start Checking");
    // Comparing with "" accepts the first toast there is, which does because no earlier step of
    // this test raises one.
    const std::string notice = next_toast(p, "");
    EXPECT_EQ(notice, problems(failed));
    const json after = p.state();
    EXPECT_TRUE(after["dialog"].is_null());
    EXPECT_EQ(after["right_panel"], "Accessibility");
    // A check without the report option must not ask for a folder.
    EXPECT_FALSE(zenity.called());

    // The report, into the folder the stand-in answers, equal to the library's but for its date.
    const std::string report = out.file("issue12706 Accessibility Report.html");
    command(p, "a11y.report");
    // The path exists as soon as the file is created, which can be before its last byte is
    // written; the pause below gives the writing time to end. It also leaves room for an unwanted
    // second folder dialog to be counted.
    ASSERT_FALSE(p.wait_state([&](const json&) { return fs::exists(report); }, 60s).is_null()) << p.log();
    pause(p, 2s);
    EXPECT_EQ(lines_in(zenity.calls), 1u);
    const auto lint = quorvant_testkit::run_tool({"xmllint", "--html", "--noout", report});
    EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err;
    // The library's report already says DATE, while the program's carries the real day. After the
    // replacement every other character has to agree.
    EXPECT_EQ(without_dates(quorvant_testkit::read_file(report)), without_dates(html));

    // "Select All" on Document ticks contrast too; "Cancel" keeps it, and the next check runs it.
    command(p, "a11y.check");
    ASSERT_TRUE(wait_label(p, "Checking Options (31 of 32 in all categories)")) << p.inspect().dump();
    // The button acts on the category in view. Contrast was the one rule off, so ticking it takes
    // the title from 31 to 32.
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
    // Mirrors the choice that the dialog kept after "Cancel": the defaults with contrast added.
    // The library then checks the same 32 rules as the program.
    auto all = quorvant_a11y::Options::defaults();
    all.rules.insert(quorvant_a11y::Rule::ColorContrast);
    const auto [failed_all, html_all] = library_check(file, all);
    press(p, "Start Checking");
    // The earlier report was removed above, so a file at this path can only come from this check.
    ASSERT_FALSE(p.wait_state([&](const json&) { return fs::exists(report); }, 60s).is_null()) << p.log();
    pause(p, 3s);
    // The check's notice gives way at once to the one the writing leaves.
    EXPECT_EQ(toast_of(p.state()), "Wrote 1 file to " + out.path());
    // One call for the report command earlier and one for this check. A third would mean that the
    // folder was asked for twice.
    EXPECT_EQ(lines_in(zenity.calls), 2u) << quorvant_testkit::read_file(zenity.calls);
    EXPECT_EQ(without_dates(quorvant_testkit::read_file(report)), without_dates(html_all));

    // With the dialog turned off the command checks at once.
    command(p, "a11y.check");
    ASSERT_TRUE(wait_label(p, "Show this dialog when the Checker starts")) << p.inspect().dump();
    // Both presses are toggles. The report option was left ticked by the check before, so pressing
    // it again turns it off; otherwise the next check would ask for a folder and the count of
    // calls would change.
    press(p, "Show this dialog when the Checker starts");
    press(p, "Create accessibility report");
    press(p, "Cancel");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"].is_null(); }).is_null());
    // Taken after the dialog has closed, so the comparison at the end covers the direct check
    // alone.
    const std::size_t calls = lines_in(zenity.calls);
    command(p, "a11y.check");
    bool opened = false;
    const json checked = p.wait_state(
        [&](const json& s) {
            // The predicate also keeps a record: it remembers whether any state it was shown had a
            // dialog, so one that opened and closed again during the wait still counts.
            opened = opened || !s["dialog"].is_null();
            // The age keeps an older notice with the same words from passing for this one. A toast
            // that gives no age is taken as 99 and so as old.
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
    // A command that is not listed gets no entry at all, so comparing the whole map catches an
    // absent command as well as one in the wrong state.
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
    // Panel, dirty flag and progress are asked for together, because any of them can change before
    // the others and saving has to wait for all three. An absent `dirty` reads as false here, so
    // it cannot end the wait early.
    ASSERT_FALSE(p.wait_state([](const json& s) {
                      return s["right_panel"] == "Tags" && s["documents"][0].value("dirty", false) &&
                             s["progress"].is_null();
                  }, 120s)
                     .is_null())
        << p.state().dump() << p.log();
    save(p);
    std::size_t tagged = 0, widgets = 0;
    // Held in a named variable because items() refers to the json it is called on and would
    // outlive a temporary.
    const json objects = qpdf_objects(form);
    for (const auto& [key, o] : objects.items()) {
        // Stream objects have no `value` key in this format and come out as null, so they are
        // passed over together with arrays and plain values.
        const json v = o.value("value", json());
        if (!v.is_object() || v.value("/Subtype", "") != "/Widget") continue;
        ++widgets;
        tagged += v.contains("/StructParent");
    }
    // The total is pinned too; with no widgets found, comparing the two counts with each other
    // would pass at zero.
    EXPECT_EQ(widgets, 6u);
    EXPECT_EQ(tagged, 6u);
    command(p, "file.close");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].empty(); }).is_null());

    // An encrypted copy that forbids changes: the editing commands are offered disabled.
    const std::string locked = p.dir().file("locked.pdf");
    // Made from the corpus file and not from the copy saved above, whose fields are tagged by now.
    // The owner's restriction `--modify=none` is what the commands must respect.
    const auto enc = quorvant_testkit::run_tool({"qpdf", "--encrypt", "", "own", "256", "--modify=none", "--",
                                                 (quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf").string(),
                                                 locked});
    ASSERT_EQ(enc.exit_code, 0) << enc.err;
    quorvant_test::open_doc(p, locked);
    // The list of commands is asked for once and not polled, so opening has to be over before it
    // is read.
    pause(p, 2s);
    const auto on = enabled(p, {"a11y.autotag_fields", "a11y.alt_text", "a11y.check"});
    // Checking only reads the document, which is why it stays enabled beside two commands that
    // would change it.
    EXPECT_EQ(on, (std::map<std::string, bool>{
                      {"a11y.alt_text", false}, {"a11y.autotag_fields", false}, {"a11y.check", true}}));
    command(p, "file.close");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].empty(); }).is_null());

    // comments.pdf has untagged annotations and content.
    quorvant_test::open_doc(p, quorvant_test::corpus_copy(p, "pdfjs/comments.pdf", "comments.pdf"));
    // The toast from an earlier step may still be up; its text is handed to next_toast so that it
    // is not taken for the result of the search.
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
    // With no figure there is nothing to save, discard or step through, so the editor must offer
    // none of these.
    for (const char* gone : {"Save & Close", "Cancel", "Next figure"})
        EXPECT_EQ(std::find(buttons.begin(), buttons.end(), gone), buttons.end()) << gone;
    press(p, "Close");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"].is_null(); }).is_null());
    command(p, "a11y.autotag");
    // Automatic tagging ends with the same signs as tagging the fields: the Tags panel open, the
    // document dirty and no work in progress.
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
        // The page is read anew on every call, because saving an edit can give it other content
        // streams under other object numbers.
        const std::string page = qpdf_object(file, 6);
        const auto at = page.find("/Contents");
        if (at == std::string::npos) return std::string();
        // Skips the nine characters of "/Contents". The value is then either an array or a single
        // reference: " [ 7 0 R 8 0 R ]" is cut at the bracket, while " 7 0 R /Group" has its first
        // R at index 5 and is cut after it, to " 7 0 R".
        const std::string after = page.substr(at + 9);
        const auto end = after.front() == ' ' && after.find('[') == 1 ? after.find(']') : after.find('R') + 1;
        std::string joined;
        const std::string list = after.substr(0, end);
        // Each match gives an object number whose decoded stream is fetched in turn. The newline
        // put after each keeps the last token of one stream from running into the first of the
        // next.
        for (std::sregex_iterator it(list.begin(), list.end(), ref), stop; it != stop; ++it)
            joined += quorvant_testkit::run_tool({"qpdf", "--show-object=" + (*it)[1].str(), "--filtered-stream-data", file}).out + "\n";
        return joined;
    };
    // Counts the exact spelling "/Artifact BMC". An artifact opened with a property list and BDC
    // is not counted, so the tests compare the number before and after an edit and not with a
    // fixed total.
    const auto artifacts = [&] {
        const std::string c = content_of_page();
        std::size_t n = 0;
        for (auto at = c.find("/Artifact BMC"); at != std::string::npos; at = c.find("/Artifact BMC", at + 1)) ++n;
        return n;
    };
    // Shows that the lookup finds the sequence at all; without this, its absence after the save
    // below would prove nothing.
    ASSERT_NE(content_of_page().find("/MCID 182"), std::string::npos);
    const std::size_t artifacts_before = artifacts();

    // "Cancel" writes nothing.
    command(p, "a11y.alt_text");
    ASSERT_TRUE(wait_label(p, "Figure 1 of 10 on page 1")) << p.inspect().dump();
    // Figure 2 is the one typed into here and again below, so text kept by mistake from the
    // cancelled edit would meet the later one.
    press(p, "Next figure");
    ASSERT_TRUE(wait_label(p, "Figure 2 of 10 on page 1"));
    // Typing goes to whatever has the focus, so the field has to be focused first.
    ASSERT_EQ(p.run("focus", {"--label", "Alternate text"}).status, 0);
    ASSERT_EQ(p.run("type", {"Thrown away"}).status, 0);
    press(p, "Cancel");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"].is_null(); }).is_null());
    // An absent flag reads as dirty, so the test cannot pass merely because the state lacks it.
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
    // Selecting the whole text first makes the typing replace what the field holds instead of
    // adding to it.
    ASSERT_EQ(p.run("key", {"A", "--modifiers", "cmd"}).status, 0);
    ASSERT_EQ(p.run("type", {"Quarterly chart"}).status, 0);
    pause(p);
    EXPECT_EQ(widget(p, "Alternate text", "text field").value("value", ""), "Quarterly chart");
    press(p, "Next figure");
    ASSERT_TRUE(wait_label(p, "Figure 3 of 10 on page 1"));
    // Marking a figure as decorative rules out an alternate text, so the field goes disabled at
    // once, before anything is saved.
    press(p, "Decorative figure");
    field = widget(p, "Alternate text", "text field");
    EXPECT_FALSE(field.value("enabled", true)) << field.dump();
    press(p, "Save & Close");
    // The edit reaches the document when the dialog closes, but not the file; the save that
    // follows writes it out.
    ASSERT_FALSE(p.wait_state([](const json& s) {
                      return s["dialog"].is_null() && s["documents"][0].value("dirty", false) && s["progress"].is_null();
                  }, 120s)
                     .is_null())
        << p.state().dump();
    save(p);
    // The two edits in the file: figure 2 has its text, and figure 3 is gone from the section's
    // kids. Its marked sequence loses MCID 182 and becomes one more artifact, so the content stays
    // on the page without a tag.
    EXPECT_NE(qpdf_object(file, 497).find("/Alt (Quarterly chart)"), std::string::npos) << qpdf_object(file, 497);
    EXPECT_EQ(qpdf_object(file, 70).find("498 0 R"), std::string::npos) << qpdf_object(file, 70);
    EXPECT_EQ(content_of_page().find("/MCID 182"), std::string::npos);
    EXPECT_EQ(artifacts(), artifacts_before + 1);
    // qpdf leaves with a nonzero status for warnings as well as for errors, so 0 means that it had
    // no complaint about the structure of the file.
    EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", file}).exit_code, 0);

    // One undo step gives both back.
    command(p, "edit.undo");
    // The save cleared the dirty flag, so its return is the sign that the undo has been applied.
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0].value("dirty", false); }).is_null());
    save(p);
    EXPECT_EQ(qpdf_object(file, 497).find("Quarterly chart"), std::string::npos) << qpdf_object(file, 497);
    // The order is checked as well as the presence: figure 3 has to come back right after figure
    // 2.
    EXPECT_NE(qpdf_object(file, 70).find("497 0 R 498 0 R"), std::string::npos) << qpdf_object(file, 70);
    EXPECT_NE(content_of_page().find("/MCID 182"), std::string::npos);
    EXPECT_EQ(artifacts(), artifacts_before);
}

// ---- The Accessibility and Tags panes through quorvant-cli ----

// The first widget labelled `label` (with `role` when given) within `limit`, or null.
json wait_widget(ControlledProgram& p, std::string_view label, std::string_view role,
                 std::chrono::seconds limit = 30s) {
    // Looks at least once even with a limit of zero, and takes a last look when the time is up,
    // where wait_label would stop without one. The result is null if the widget did not come.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (json w = widget(p, label, role); !w.is_null() || std::chrono::steady_clock::now() >= end) return w;
        pause(p);
    }
}

// Clicks the widget with `label` and `role` by its id: some labels (Edit, Title) name more
// than one widget.
void click_widget(ControlledProgram& p, std::string_view label, std::string_view role) {
    const json w = wait_widget(p, label, role);
    ASSERT_FALSE(w.is_null()) << role << " " << label << "\n" << p.inspect().dump();
    // The id comes from the snapshot just taken, so the click goes to the widget that matched both
    // label and role and not to another with the same label.
    const CliRun r = p.run("click", {"--id", w.value("id", "")});
    ASSERT_EQ(r.status, 0) << label << ": " << r.out << r.err;
    pause(p);
}

// Rounds to the nearest whole number, with halves away from zero: 12.5 becomes "13". The control
// channel and xdotool both take the result as an argument.
std::string coordinate(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

// The rule row's menu, opened by a secondary click where the row lies.
void open_menu(ControlledProgram& p, std::string_view row) {
    const json w = wait_widget(p, row, "button");
    ASSERT_FALSE(w.is_null()) << row << "\n" << p.inspect().dump();
    // The rectangle holds left, top, right and bottom in that order: [10, 20, 110, 46] gives a
    // click at 60, 33.
    const json& r = w["rect"];
    const CliRun c = p.run("click", {coordinate((r[0].get<double>() + r[2].get<double>()) / 2),
                                     coordinate((r[1].get<double>() + r[3].get<double>()) / 2), "--button", "secondary"});
    ASSERT_EQ(c.status, 0) << c.out << c.err;
    // Explain is an item of every rule row's menu used here, so its appearance shows that the menu
    // is open. Items are then looked up by callers without further waiting.
    ASSERT_FALSE(wait_widget(p, "Explain", "menu item", 10s).is_null()) << p.inspect().dump();
}

void choose(ControlledProgram& p, std::string_view row, std::string_view item) {
    // If the row is not found, open_menu returns to here and click_widget then fails on its own
    // wait, so both messages appear.
    open_menu(p, row);
    click_widget(p, item, "menu item");
}

// Selects all of the text field `field` and types `text` over it ("" empties it).
void type_into(ControlledProgram& p, std::string_view field, const std::string& text) {
    const json w = wait_widget(p, field, "text field");
    ASSERT_FALSE(w.is_null()) << field << "\n" << p.inspect().dump();
    // By id, since labels such as Title belong to a rule row as well as to a text field.
    ASSERT_EQ(p.run("focus", {"--id", w.value("id", "")}).status, 0);
    pause(p);
    ASSERT_EQ(p.run("key", {"A", "--modifiers", "cmd"}).status, 0);
    // Deleting the selection as a step of its own is what makes an empty `text` work, as there is
    // then nothing to type over it.
    ASSERT_EQ(p.run("key", {"Backspace"}).status, 0);
    if (!text.empty()) {
        ASSERT_EQ(p.run("type", {text}).status, 0);
    }
    pause(p);
}

// Reads one snapshot without waiting, so the field must already be on screen.
std::string field_value(ControlledProgram& p, std::string_view field) {
    return widget(p, field, "text field").value("value", "");
}

// The options dialog, then Start Checking with what it shows; waits for the results.
void check_from_options(ControlledProgram& p) {
    // Depends on the dialog being set to show when a check starts; with that option turned off the
    // wait below would run out.
    command(p, "a11y.check");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"] == "AccessibilityOptions"; }).is_null())
        << p.state().dump();
    ASSERT_TRUE(wait_label(p, "Start Checking"));
    press(p, "Start Checking");
    // The closed dialog shows that the check was started, the end of progress that it is over, and
    // the panel that its results are in view.
    ASSERT_FALSE(p.wait_state([](const json& s) {
                      return s["dialog"].is_null() && s["progress"].is_null() && s["right_panel"] == "Accessibility";
                  }, 120s)
                     .is_null())
        << p.state().dump();
    ASSERT_TRUE(wait_label(p, "Check again")) << p.inspect().dump();
}

// The Edit menu names `step` as the one to undo.
bool undo_names(ControlledProgram& p, const std::string& step) {
    // The menu is closed with Escape and nothing in it is chosen, so the step is named but not
    // undone and the edits can go on.
    click_widget(p, "Edit", "menu item");
    const bool named = !wait_widget(p, "Undo " + step, "menu item", 10s).is_null();
    p.run("key", {"Escape"});
    pause(p);
    return named;
}

// `base`.png in the light theme and `base`-dark.png in the dark one.
void shots(ControlledProgram& p, const std::string& base) {
    // The loop variable is a std::string so that == compares the text; with the bare literals it
    // would compare pointers.
    for (const std::string theme : {"light", "dark"}) {
        ASSERT_EQ(p.run("set", {"theme", theme}).status, 0);
        pause(p, 2s);
        // A failed picture is recorded without leaving the loop, so the other theme is still taken
        // and light is still put back.
        const CliRun r = p.screenshot(base + (theme == "dark" ? "-dark.png" : ".png"));
        EXPECT_EQ(r.status, 0) << r.err;
    }
    ASSERT_EQ(p.run("set", {"theme", "light"}).status, 0);
    pause(p);
}

std::string screenshots(const ControlledProgram& p) {
    const std::string dir = quorvant_test::screenshot_dir(p.dir().file("a11y-panes"), "a11y-panes");
    fs::create_directories(dir);
    return dir;
}

// The tags of `file` in list order, as the library reads them.
std::vector<quorvant_a11y::tags::TagInfo> library_tags(const std::string& file) {
    // A file that does not open gives an empty list, which the size checks at the callers turn
    // into a failure.
    const auto doc = library_open(file);
    return doc ? quorvant_a11y::tags::tags(*doc) : std::vector<quorvant_a11y::tags::TagInfo>{};
}

// A row's label in the Tags pane: the title, else the type, and the object number.
std::string row_of(const quorvant_a11y::tags::TagInfo& t) {
    return (t.title && !t.title->empty() ? *t.title : t.tag_type) + " \u00b7 " + std::to_string(t.id.num);
}

// A rule row's label joins the rule's name and its status, so it changes whenever the status does.
// The finding below is the line that appears once this row is opened.
const std::string kNesting = "Appropriate nesting - Failed";
const std::string kNestingFinding = "H3 element on page 1: H3 follows an H1; headings should not skip levels";

TEST(A11yPanesWindow, ResultsExplanationsSkipAndCompareOnIssue12706) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    ControlledProgram p(x.display(), {}, 120s, {{"QUORVANT_LOG", "warn"}});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string dir = screenshots(p);
    const std::string file = quorvant_test::corpus_copy(p, "pdfjs/issue12706.pdf", "issue12706.pdf");
    quorvant_test::open_doc(p, file);

    // The summary counts what the library's own check fails.
    check_from_options(p);
    const auto [failed, html] = library_check(file, quorvant_a11y::Options::defaults());
    // More than one, because the label looked for next is in the plural.
    ASSERT_GT(failed, 1u);
    EXPECT_TRUE(wait_label(p, std::to_string(failed) + " issues")) << p.inspect().dump();
    EXPECT_TRUE(has_label(p, "Check again", "button"));
    EXPECT_TRUE(has_label(p, "Report", "button"));
    EXPECT_TRUE(has_label(p, "Headings (1 issue)", "button"));
    shots(p, dir + "/results");

    // Explain on one rule, then another, shows only the second; again, it hides.
    namespace au = quorvant_ui::workflows::a11y_ui;
    // Taken from the program's own table, so the test follows any change to the wording and checks
    // only when each text is shown.
    const std::string title(au::explanation(quorvant_a11y::Rule::Title));
    const std::string tagged(au::explanation(quorvant_a11y::Rule::TaggedPdf));
    choose(p, "Title - Failed", "Explain");
    EXPECT_TRUE(wait_label(p, title, 10s)) << p.inspect().dump();
    choose(p, "Tagged PDF - Passed", "Explain");
    EXPECT_TRUE(wait_label(p, tagged, 10s)) << p.inspect().dump();
    EXPECT_FALSE(has_label(p, title));
    shots(p, dir + "/explanation");
    // The same item on the same row closes what it opened; the checks below make sure that the
    // first rule's text does not come back in its place.
    choose(p, "Tagged PDF - Passed", "Explain");
    EXPECT_FALSE(has_label(p, tagged));
    EXPECT_FALSE(has_label(p, title));

    // A rule with findings opens them.
    EXPECT_FALSE(has_label(p, kNestingFinding));
    press(p, kNesting);
    EXPECT_TRUE(wait_label(p, kNestingFinding, 10s)) << p.inspect().dump();

    // Skip Rule turns the row Skipped, and is offered no more.
    choose(p, "Figures alternate text - Failed", "Skip Rule");
    ASSERT_TRUE(wait_label(p, "Figures alternate text - Skipped", 10s)) << p.inspect().dump();
    open_menu(p, "Figures alternate text - Skipped");
    // An absent flag reads as enabled, so the test needs the item to say outright that it is
    // disabled.
    EXPECT_FALSE(widget(p, "Skip Rule", "menu item").value("enabled", true));
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);
    pause(p);

    // Check again keeps it skipped, and compares with the same settings: four count lines.
    press(p, "Check again");
    // The button is offered once there is an earlier run with the same settings to compare with,
    // so it also marks the end of this check.
    ASSERT_FALSE(wait_widget(p, "Compare", "button", 60s).is_null()) << p.inspect().dump();
    EXPECT_TRUE(wait_label(p, "Figures alternate text - Skipped", 10s));
    std::size_t counts = 0;
    for (const auto& w : p.inspect())
        for (const char* status : {"Passed: ", "Failed: ", "Needs manual check: ", "Skipped: "})
            counts += w.value("label", "").starts_with(status) && w.value("label", "").find(" \u2192 ") != std::string::npos;
    EXPECT_EQ(counts, 4u) << p.inspect().dump();
    shots(p, dir + "/compare");

    // A check started from the options dialog brings the skipped rule back.
    check_from_options(p);
    EXPECT_TRUE(wait_label(p, "Figures alternate text - Failed", 30s)) << p.inspect().dump();
    EXPECT_FALSE(has_label(p, "Figures alternate text - Skipped"));

    // The heading's finding opens its element in the Tags pane, the view on its page.
    if (!has_label(p, kNestingFinding)) press(p, kNesting);
    ASSERT_TRUE(wait_label(p, kNestingFinding, 10s)) << p.inspect().dump();
    press(p, kNestingFinding);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["right_panel"] == "Tags"; }, 30s).is_null())
        << p.state().dump();
    // The reference shown by the tag editor identifies the element itself; the type alone would
    // fit another heading of the same level.
    ASSERT_TRUE(wait_label(p, "31 0 R", 30s)) << p.inspect().dump();
    EXPECT_EQ(field_value(p, "Tag type"), "Heading 3");
    // An absent page reads as 0, so the test cannot pass on a state that does not name it.
    EXPECT_EQ(p.state()["active"].value("page", 0), 1);
    shots(p, dir + "/tags-editor");
}

TEST(A11yPanesWindow, TagsSearchedEditedMovedAndMarkedOnIssue12706) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    ControlledProgram p(x.display(), {}, 120s, {{"QUORVANT_LOG", "warn"}});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string dir = screenshots(p);
    const std::string file = quorvant_test::corpus_copy(p, "pdfjs/issue12706.pdf", "issue12706.pdf");
    // Read before any edit and not refreshed, so the labels made from it describe the original
    // file.
    const auto tags = library_tags(file);
    ASSERT_EQ(tags.size(), 16u);
    // Turns an object number into the row's label. The label holds the title, so the one for 26
    // fits until its new title is saved; after that only rows left as they were, such as 28, are
    // looked up this way.
    const auto tag = [&](std::uint32_t num) {
        const auto at = std::find_if(tags.begin(), tags.end(), [&](const auto& t) { return t.id.num == num; });
        return at == tags.end() ? std::string() : row_of(*at);
    };
    quorvant_test::open_doc(p, file);
    check_from_options(p);
    press(p, kNesting);

    // The search matches types and titles and keeps the ancestors.
    command(p, "a11y.tags");
    ASSERT_TRUE(wait_label(p, "16 tags", 60s)) << p.inspect().dump();
    type_into(p, "Find a tag", "heading");
    // Four counts the matching headings together with the ancestors kept to place them in the
    // tree.
    EXPECT_TRUE(wait_label(p, "4 tags", 10s)) << p.inspect().dump();
    shots(p, dir + "/tags-search");
    type_into(p, "Find a tag", "");
    EXPECT_TRUE(wait_label(p, "16 tags", 10s)) << p.inspect().dump();

    // A typed Title disables every other row and the moves.
    click_widget(p, tag(26), "list item");
    ASSERT_TRUE(wait_label(p, "26 0 R", 10s)) << p.inspect().dump();
    type_into(p, "Title", "Intro");
    std::size_t enabled_rows = 0, rows = 0;
    // One row may stay enabled, and it must be the selected one, so that the unsaved text cannot
    // be left behind by choosing another tag.
    for (const auto& w : p.inspect({"--role", "list item"})) {
        ++rows;
        enabled_rows += w.value("enabled", false);
        if (w.value("enabled", false)) {
            EXPECT_TRUE(w.value("selected", false)) << w.dump();
        }
    }
    // Guards the count below: with a list of one row, a single enabled row would prove nothing.
    EXPECT_GE(rows, 10u);
    EXPECT_EQ(enabled_rows, 1u);
    for (const char* b : {"Move tag earlier", "Move tag later", "Mark as artifact"})
        EXPECT_FALSE(widget(p, b, "button").value("enabled", true)) << b;
    shots(p, dir + "/tags-unsaved");

    // With the Title unsaved a finding is refused and the selection stays.
    click_widget(p, "Accessibility Checker", "button");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["right_panel"] == "Accessibility"; }, 10s).is_null());
    // The row is a toggle and may still be open from before, so it is pressed only when the
    // finding is hidden; pressing it regardless could close it.
    if (!has_label(p, kNestingFinding)) press(p, kNesting);
    const std::string before = toast_of(p.state());
    press(p, kNestingFinding);
    EXPECT_EQ(next_toast(p, before, 20s), "Save or revert changes before selecting another tag.");
    command(p, "a11y.tags");
    ASSERT_TRUE(wait_label(p, "26 0 R", 10s)) << p.inspect().dump();
    // The typed text has to survive the change of panes and the refused selection.
    EXPECT_EQ(field_value(p, "Title"), "Intro");

    // Saved: one step, and the file has the title.
    press(p, "Save tag properties");
    EXPECT_TRUE(undo_names(p, "Change tag properties"));
    save(p);
    EXPECT_NE(qpdf_object(file, 26).find("/T (Intro)"), std::string::npos) << qpdf_object(file, 26);

    // Move later swaps it with 27 0 R in the section's /K.
    ASSERT_FALSE(p.wait_state([&](const json&) { return widget(p, "Move tag later", "button").value("enabled", false); }, 30s)
                     .is_null());
    // The button was disabled while the title was unsaved; the wait above lets the save enable it
    // again, since a click before that would do nothing.
    press(p, "Move tag later");
    EXPECT_TRUE(undo_names(p, "Move object"));
    save(p);
    // Object 15 is the section whose kids hold the row. 26 stood before 27, and after one move
    // they have changed places between 25 and 28.
    const std::string section = qpdf_object(file, 15);
    EXPECT_NE(section.find("25 0 R 27 0 R 26 0 R 28 0 R"), std::string::npos) << section;

    // Marking a leaf tag as an artifact drops it from the list and selects the first tag.
    const std::string content_before = quorvant_testkit::run_tool({"qpdf", "--show-object=48", "--filtered-stream-data", file}).out;
    // The page's content was read above, before the click, because marking rewrites it and the old
    // sequence is needed for the comparison below.
    click_widget(p, tag(28), "list item");
    ASSERT_TRUE(wait_label(p, "28 0 R", 10s)) << p.inspect().dump();
    ASSERT_FALSE(p.wait_state([&](const json&) { return widget(p, "Mark as artifact", "button").value("enabled", false); }, 30s)
                     .is_null());
    press(p, "Mark as artifact");
    // One fewer than the 16 at the start: the leaf goes and nothing else does.
    ASSERT_TRUE(wait_label(p, "15 tags", 30s)) << p.inspect().dump();
    EXPECT_TRUE(undo_names(p, "Mark content as artifact"));
    const json first = p.inspect({"--role", "list item"}).at(0);
    EXPECT_TRUE(first.value("selected", false)) << first.dump();
    // The first tag was not edited, so the reference from the original list still names it.
    EXPECT_TRUE(has_label(p, tags.front().id.to_string())) << p.inspect().dump();
    save(p);

    // The page's new stream opens MCID 3's old sequence as an artifact, the others as they were.
    // The streams as tokens: the writer may space them otherwise.
    const auto spaced = [](const std::string& s) {
        std::string out = " ";
        for (const char c : s) {
            const bool delimiter = std::string_view("[]()<>").find(c) != std::string_view::npos;
            if (delimiter || std::isspace(static_cast<unsigned char>(c))) {
                if (out.back() != ' ') out += ' ';
                if (delimiter) out += std::string{c, ' '};
            } else {
                out += c;
            }
        }
        return out;
    };
    const std::string old_stream = spaced(content_before);
    // Written in the form that `spaced` produces. The space after the 3 keeps 30 and the like from
    // matching.
    const std::string open3 = " /P < < /MCID 3 > > BDC ";
    const auto start = old_stream.find(open3);
    ASSERT_NE(start, std::string::npos) << content_before;
    const auto end = old_stream.find(" EMC ", start);
    // The operators between the opening and its EMC. The opening ends with a space and the search
    // for EMC stops on one, so the body has neither in front nor behind, and the text before it in
    // the new content ends with a space.
    const std::string body = old_stream.substr(start + open3.size(), end - start - open3.size());
    std::string pages_content;
    static const std::regex ref(R"((\d+) 0 R)");
    const std::string page = qpdf_object(file, 44);
    ASSERT_NE(page.find("/Contents"), std::string::npos) << page;
    std::string list = page.substr(page.find("/Contents") + 9);
    // Finds the first character that is not a space and cuts after the closing bracket for an
    // array or after the first R for a single reference. References to other things later in the
    // page are thus left out.
    list = list.substr(0, list.find(list.find_first_not_of(' ') < list.size() && list[list.find_first_not_of(' ')] == '[' ? ']' : 'R') + 1);
    for (std::sregex_iterator it(list.begin(), list.end(), ref), stop; it != stop; ++it)
        pages_content += quorvant_testkit::run_tool({"qpdf", "--show-object=" + (*it)[1].str(), "--filtered-stream-data", file}).out + "\n";
    const std::string now = spaced(pages_content);
    // The spaces on both sides make this a whole token: 3 must be gone, while 30 would not be
    // mistaken for it. The neighbours 2 and 4, checked next, show that the rest of the marking was
    // kept.
    EXPECT_EQ(now.find(" /MCID 3 "), std::string::npos) << pages_content;
    for (const char* kept : {" /MCID 2 ", " /MCID 4 "}) EXPECT_NE(now.find(kept), std::string::npos) << kept << "\n" << page << "\n" << pages_content.substr(0, 1500);
    // The operators themselves must be unchanged in the new content; only what opens the sequence
    // may differ.
    const auto moved = now.find(body);
    ASSERT_NE(moved, std::string::npos) << pages_content;
    // Anchored at the end, so the artifact opening has to stand directly before the body. Both
    // forms are accepted, the bare BMC and BDC with a property list, and [^>]* holds the match
    // inside one dictionary.
    static const std::regex artifact(R"( /Artifact (< < [^>]*> > BDC|BMC) $)");
    EXPECT_TRUE(std::regex_search(now.substr(0, moved), artifact)) << now.substr(moved > 200 ? moved - 200 : 0, 240);
    EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", file}).exit_code, 0);
}

TEST(A11yPanesWindow, FixTheTitleReadOnlyAndEmptyDocuments) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf") || !quorvant_testkit::tool_exists("pdfinfo"))
        GTEST_SKIP() << "qpdf or pdfinfo missing";
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    ControlledProgram p(x.display(), {}, 120s, {{"QUORVANT_LOG", "warn"}});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string good17 = quorvant_test::corpus_copy(p, "qpdf/good17.pdf", "good17.pdf");
    quorvant_test::open_doc(p, good17);

    // Fix on the failed Title: one step, checked again, the Description tab of Properties.
    check_from_options(p);
    // A second run gives the pane something to compare, which the line about the changed rule
    // after the fix depends on.
    press(p, "Check again");
    ASSERT_FALSE(wait_widget(p, "Compare", "button", 60s).is_null()) << p.inspect().dump();
    choose(p, "Title - Failed", "Fix");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"] == "Properties(Description)"; }, 60s).is_null())
        << p.state().dump();
    // The pane is read while the Properties dialog is still open above it, so the fix has checked
    // again without waiting for the dialog to close.
    EXPECT_TRUE(wait_label(p, "Title - Passed", 30s)) << p.inspect().dump();
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"].is_null(); }, 10s).is_null());
    EXPECT_TRUE(undo_names(p, "Set document title"));
    // The fix's own check compares with the one before: a line names the changed rule.
    bool named = false;
    for (const auto& w : p.inspect()) {
        const std::string l = w.value("label", "");
        // The line has to name the rule and hold both statuses in order, Failed before the arrow
        // and Passed after it; either half alone could come from another label.
        named = named || (l.starts_with("Title: Failed (") && l.find("\u2192 Passed (") != std::string::npos);
    }
    EXPECT_TRUE(named) << p.inspect().dump();
    save(p);
    // pdfinfo prints this line when the document information has a title, which makes it a reading
    // independent of the program and of qpdf.
    EXPECT_NE(quorvant_testkit::run_tool({"pdfinfo", good17}).out.find("Title:"), std::string::npos);
    // Written out uncompressed and without object streams, where the catalog's entries could not
    // be found by a plain text search. The dash sends the file to standard output.
    const std::string plain = quorvant_testkit::run_tool({"qpdf", "--qdf", "--object-streams=disable", good17, "-"}).out;
    EXPECT_NE(plain.find("/DisplayDocTitle true"), std::string::npos);

    // No structure tags to edit.
    command(p, "a11y.tags");
    EXPECT_TRUE(wait_label(p, "This document has no editable structure tags.", 30s)) << p.inspect().dump();
    command(p, "file.close");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].empty(); }).is_null());

    // Failed Bookmarks have no fix.
    quorvant_test::open_doc(p, quorvant_test::corpus_copy(p, "qpdf/examples_qtest_bookmarks_5.pdf", "bookmarks.pdf"));
    check_from_options(p);
    open_menu(p, "Bookmarks - Failed");
    // The item is still in the menu but disabled, and an absent flag would read as enabled and
    // fail.
    EXPECT_FALSE(widget(p, "Fix", "menu item").value("enabled", true));
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);
    command(p, "file.close");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].empty(); }).is_null());

    // A copy that forbids changes: the five fields and the buttons are disabled.
    const std::string locked = p.dir().file("locked.pdf");
    const auto enc = quorvant_testkit::run_tool({"qpdf", "--encrypt", "", "own", "256", "--modify=none", "--",
                                                 (quorvant_testkit::corpus_dir() / "pdfjs/issue12706.pdf").string(), locked});
    ASSERT_EQ(enc.exit_code, 0) << enc.err;
    quorvant_test::open_doc(p, locked);
    command(p, "a11y.tags");
    // The whole list is there as in the unlocked file: the restriction stops editing, not reading.
    ASSERT_TRUE(wait_label(p, "16 tags", 60s)) << p.inspect().dump();
    for (const char* field : {"Tag type", "Title", "Actual text", "Alternate text", "Language"})
        EXPECT_FALSE(widget(p, field, "text field").value("enabled", true)) << field;
    for (const char* button : {"Save tag properties", "Move tag earlier", "Move tag later", "Mark as artifact"})
        EXPECT_FALSE(widget(p, button, "button").value("enabled", true)) << button;
}

TEST(A11yPanesWindow, TheLongTagListWheeledToItsEndAndSearched) {
    QV_REQUIRE_CORPUS();
    QV_REQUIRE_TOOLS("xdotool");
    const fs::path spec = quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf";
    if (!fs::exists(spec)) GTEST_SKIP() << "no pdf-spec-1-100.pdf";
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    // xdotool runs here as a child of the test and finds the server through DISPLAY, so the
    // variable has to hold for as long as the wheel is turned.
    quorvant_test::EnvVar display("DISPLAY", x.display().c_str());
    // The debug level for frames writes the lines from which frames_after counts the passes below;
    // at plain `warn` there would be nothing to count.
    ControlledProgram p(x.display(), {}, 120s, {{"QUORVANT_LOG", "warn,quorvant_toolkit::frame=debug"}});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string dir = screenshots(p);
    const std::string file = quorvant_test::corpus_copy(p, "perf/pdf-spec-1-100.pdf", "spec.pdf");
    const auto tags = library_tags(file);
    ASSERT_GT(tags.size(), 100000u);
    const std::string all = std::to_string(tags.size()) + " tags";
    quorvant_test::open_doc(p, file);
    command(p, "a11y.tags");
    ASSERT_TRUE(wait_label(p, all, 120s)) << p.inspect().dump();

    // The wheel over the rows, in bursts of notches as a hand gives them, until the list stops
    // moving; its last row then shows.
    const json first = wait_widget(p, row_of(tags.front()), "list item");
    ASSERT_FALSE(first.is_null()) << p.inspect().dump();
    const auto ids = quorvant_testkit::run_tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(p.pid())});
    ASSERT_EQ(ids.exit_code, 0) << ids.err;
    // One window id comes on each line, and the first is taken. With no newline in the output,
    // find gives npos and substr keeps the whole.
    const std::string window = ids.out.substr(0, ids.out.find('\n'));
    const json& r = first["rect"];
    ASSERT_EQ(quorvant_testkit::run_tool({"xdotool", "mousemove", "--window", window,
                                          coordinate((r[0].get<double>() + r[2].get<double>()) / 2),
                                          coordinate((r[1].get<double>() + r[3].get<double>()) / 2)})
                  .exit_code,
              0);
    // Several scroll areas can be on screen, and the largest offset is taken for the tag list,
    // which is by far the longest. The result is -1 when none reports a value.
    const auto offset = [&] {
        double most = -1;
        for (const auto& w : p.inspect({"--role", "scroll area"}))
            if (w.contains("value")) most = std::max(most, std::strtod(w.value("value", "0").c_str(), nullptr));
        return most;
    };
    // Marks the end of the log so far, so that frames drawn while the document was opening are not
    // counted as scrolling.
    const std::size_t from = p.log().size();
    double last = -1;
    // Ends when a whole burst leaves the offset unchanged, which is what the end of the list does.
    // The cap of 200 bursts, 400000 notches in all, stops a list that keeps moving. If no offset
    // is reported, the first comparison is -1 with -1, and the check after the loop fails.
    for (int burst = 0; burst < 200; ++burst) {
        // Button 5 is one notch of the wheel downwards in X.
        ASSERT_EQ(quorvant_testkit::run_tool({"xdotool", "click", "--repeat", "2000", "--delay", "0", "5"}).exit_code, 0);
        pause(p);
        const double now = offset();
        if (now == last) break;
        last = now;
    }
    // Rows are 26 points and their spacing: the list is more than 26 points a tag long.
    EXPECT_GT(last, 26.0 * static_cast<double>(tags.size() - 40));
    const json rows = p.inspect({"--role", "list item"});
    ASSERT_FALSE(rows.empty());
    // Reaching the far offset is not enough: the last row shown must be the document's last tag.
    EXPECT_EQ(rows.back().value("label", ""), row_of(tags.back())) << rows.dump();
    const auto [frames, longest] = quorvant_test::frames_after(p.log(), from);
    EXPECT_GT(frames, 10) << "frames keep coming while the wheel turns";
    std::printf("wheel to the end: %d passes, the longest %.1f ms\n", frames, longest);
    shots(p, dir + "/long-list");

    // A search over the whole list.
    const std::size_t figures = static_cast<std::size_t>(std::count_if(tags.begin(), tags.end(), [](const auto& t) {
        // The same text the search goes through, type and title in lower case. The newline between
        // them keeps a match from spanning the end of one and the start of the other. The cast
        // matters because tolower is undefined for a negative char.
        std::string s = t.tag_type + "\n" + t.title.value_or("");
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s.find("figure") != std::string::npos;
    }));
    ASSERT_GT(figures, 0u);
    type_into(p, "Find a tag", "figure");
    json shown;
    // The full count is on screen until the search is done, so a label with another number is
    // waited for, with a look about every second and sixty at most.
    for (int i = 0; i < 60 && shown.is_null(); ++i, pause(p))
        for (const auto& w : p.inspect({"--query", " tags"}))
            if (w.value("label", "") != all && w.value("label", "").ends_with(" tags")) shown = w;
    ASSERT_FALSE(shown.is_null()) << p.inspect().dump();
    // stoul reads the leading digits and stops at the space, so "412 tags" gives 412.
    const std::size_t n = std::stoul(shown.value("label", "0"));
    // The matches and their ancestors.
    EXPECT_GT(n, figures);
    // Fewer than all shows that the list was really narrowed and not merely relabelled with the
    // ancestors included.
    EXPECT_LT(n, tags.size());
    shots(p, dir + "/long-search");
}

}  // namespace
}  // namespace a11y_window_test
