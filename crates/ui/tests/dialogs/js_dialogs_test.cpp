// Document scripts in the window: what a script's output asks for and how it shows, the
// JavaScript Console and Document JavaScripts dialogs over real documents with the real engine,
// and the Action Wizard's list and editor.

#include "dialogs_fixture.hpp"
#include "quorvant_js/model.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "quorvant_core/json.hpp"

#include <algorithm>
#include <filesystem>

namespace js_dialogs_test {

namespace {

using namespace dialogs_test;
using K = st::DialogKind;
namespace model = quorvant_js::model;
namespace tk = quorvant_testkit;
using quorvant_engine::actions::Action;

std::string pages(int n) {
    std::string objs, kids;
    for (int i = 0; i < n; ++i) {
        const std::string num = std::to_string(3 + i);
        kids += num + " 0 R ";
        objs += num + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
    }
    return tk::build_pdf("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) +
                         " >> endobj\n" + objs +
                         "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

std::vector<std::string> history(QuorvantApp& app) {
    std::vector<std::string> out;
    for (const auto& e : app.tab_document(0)->editor->undo) out.push_back(e.label.text);
    return out;
}

quorvant_js::JsOutput output(std::vector<std::string> messages, std::vector<std::string> console,
                             std::vector<model::Request> requests, std::vector<std::string> errors = {}) {
    quorvant_js::JsOutput o;
    o.messages = std::move(messages);
    o.console = std::move(console);
    o.requests = std::move(requests);
    o.errors = std::move(errors);
    return o;
}

// ---- script output ----

TEST(ScriptOutput, LinesAlertsAndRequestsAreCarriedOutInOrder) {
    Fixture f;
    const auto id = f.open("five.pdf", pages(5));
    int prints = 0;
    f.app->services().commands.open_print = [&](QuorvantApp&) { ++prints; };

    // Console lines, then errors; only the last of three alerts is the notice.
    f.app->handle_js(id, output({"one", "two", "three"}, {"a", "b"}, {model::Print{}}, {"bad"}));
    EXPECT_EQ(f.app->js_console.output, (std::vector<std::string>{"a", "b", "Error: bad"}));
    EXPECT_EQ(f.app->toast.value_or(""), "three");
    EXPECT_EQ(prints, 1);

    // A page past the last lands on the last, and the page left is remembered.
    f.app->handle_js(id, output({}, {}, {model::GoToPage{40}}));
    f.run(2);
    EXPECT_EQ(f.app->docs[0].page, 4u);
    ASSERT_FALSE(f.app->docs[0].back.empty());
    EXPECT_EQ(f.app->docs[0].back.back(), 0u);

    // A show/hide item twice opens, then closes, its pane.
    f.app->handle_js(id, output({}, {}, {model::ShowPanel{0}}));
    EXPECT_EQ(f.app->right_panel, st::RightPanel::Bookmarks);
    f.app->handle_js(id, output({}, {}, {model::ShowPanel{0}}));
    EXPECT_FALSE(f.app->right_panel);

    // A submission sends nothing and says so with the address.
    f.app->handle_js(id, output({}, {}, {model::SubmitForm{"https://example.org/form"}}));
    EXPECT_EQ(f.app->toast.value_or(""),
              "The form asks to be submitted to https://example.org/form; Kestrelon PDF doesn't send form "
              "data. Save the document to keep your entries.");

    // An address waits for the user's consent; one the link check refuses is not offered.
    f.app->handle_js(id, output({}, {}, {model::LaunchUrl{"https://example.org/"}}));
    EXPECT_TRUE(f.app->address_prompt);
    f.app->address_prompt.reset();
    f.app->handle_js(id, output({}, {}, {model::LaunchUrl{"file:///etc/passwd"}}));
    EXPECT_FALSE(f.app->address_prompt);

    // Resets, focus and beeps do nothing; an empty output changes nothing.
    const auto shown = f.app->notices_shown;
    f.app->handle_js(id, output({}, {}, {model::ResetForm{}, model::SetFocus{"x"}, model::Beep{}}));
    f.app->handle_js(id, {});
    EXPECT_EQ(f.app->notices_shown, shown);
    EXPECT_EQ(f.app->js_console.output.size(), 3u);
}

// A run that asks for Save As, Print, a panel or an address many times gets each once; page
// jumps and the other requests are carried out as often as they were asked for.
TEST(ScriptOutput, ARunAsksForEachDialogPanelAndAddressOnce) {
    Fixture f;
    const auto id = f.open("five.pdf", pages(5));
    int prints = 0;
    f.app->services().commands.open_print = [&](QuorvantApp&) { ++prints; };
    const auto save_as = [&] {
        return std::count_if(f.commands.begin(), f.commands.end(),
                             [](const auto& c) { return c.first == "file.save_as"; });
    };
    std::vector<model::Request> asked;
    for (int i = 0; i < 50; ++i) {
        asked.push_back(model::SaveAs{});
        asked.push_back(model::Print{});
        asked.push_back(model::ShowPanel{0});
        asked.push_back(model::LaunchUrl{"https://example.org/" + std::to_string(i)});
    }
    f.app->handle_js(id, output({}, {}, asked));
    EXPECT_EQ(save_as(), 1);
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(f.app->right_panel, st::RightPanel::Bookmarks) << "opened once, not opened and closed";
    ASSERT_TRUE(f.app->address_prompt);
    f.app->address_prompt.reset();

    // The next run asks afresh.
    f.app->handle_js(id, output({}, {}, {model::SaveAs{}, model::Print{}}));
    EXPECT_EQ(save_as(), 2);
    EXPECT_EQ(prints, 2);
}

TEST(ScriptOutput, TheScriptsOffNoticeShowsOncePerTab) {
    Fixture f;
    const auto id = f.open("one.pdf", pages(1));
    f.app->tab_document(0)->scripts_off = true;
    const auto shown = f.app->notices_shown;
    f.app->handle_js(id, {});
    EXPECT_EQ(f.app->toast.value_or(""),
              "This form's scripts are turned off because one ran too long. Reopen the document to run "
              "them again.");
    f.app->handle_js(id, output({}, {"more"}, {}));
    f.app->handle_js(id, {});
    f.run(3);  // the frame takes the tab's output every frame as well
    EXPECT_EQ(f.app->notices_shown, shown + 1);
}

// ---- the console ----

struct Console : Fixture {
    explicit Console(const std::string& rel) {
        if (!tk::corpus_available()) return;
        open(std::filesystem::path(rel).filename().string(), tk::read_file((tk::corpus_dir() / rel).string()));
        app->dialog = st::Dialog(K::JsConsole);
        run(3);
    }
    // Types `code` into the console and presses "Run".
    void run_code(const std::string& code) {
        app->js_console.input = code;
        press("Run");
    }
    // The modal is centred and grows with its output: it settles before the click.
    // The window has buttons of these labels of its own: the dialog's is clicked.
    void press(std::string_view label) {
        run(2);
        const auto& tree = h->tree();
        for (const auto& n : tree.nodes()) {
            if (n.role != Role::Button || n.label != label) continue;
            bool in_dialog = false;
            for (const auto* up = tree.get(n.parent); up && !in_dialog; up = tree.get(up->parent)) {
                in_dialog = up->role == Role::Dialog;
                if (up->parent == up->id) break;
            }
            if (!in_dialog) continue;
            h->click(n.bounds.center());
            run(2);
            return;
        }
        ADD_FAILURE() << "no button " << label << " in the dialog";
    }
    std::vector<std::string>& out() { return app->js_console.output; }
};

TEST(JsConsoleDialog, RunsCodeOnTheDocumentAndShowsWhatItGave) {
    QV_REQUIRE_CORPUS();
    Console f("pdfjs/js-buttons.pdf");
    EXPECT_TRUE(f.shows(Role::Label, "Output appears here."));

    // Blank input: no echo, no run.
    f.run_code("  \n\t ");
    EXPECT_TRUE(f.out().empty()) << ::testing::PrintToString(f.out());

    f.run_code("1+1");
    EXPECT_EQ(f.out(), (std::vector<std::string>{"> 1+1", "2"}));
    EXPECT_TRUE(f.shows(Role::Label, "> 1+1"));
    EXPECT_EQ(f.app->js_console.input, "1+1") << "the input stays";

    // A declaration gives only its echo.
    f.out().clear();
    f.run_code("var x = 1;");
    EXPECT_EQ(f.out(), (std::vector<std::string>{"> var x = 1;"}));

    // Printed lines, then the failure.
    f.out().clear();
    f.run_code("console.println('a'); console.println('b'); throw new Error('stop');");
    ASSERT_EQ(f.out().size(), 4u) << ::testing::PrintToString(f.out());
    EXPECT_EQ(f.out()[1], "a");
    EXPECT_EQ(f.out()[2], "b");
    EXPECT_TRUE(f.out()[3].starts_with("Error: ")) << f.out()[3];
    EXPECT_NE(f.out()[3].find("stop"), std::string::npos) << f.out()[3];

    // A field change is one undo step, and the field holds the value.
    f.out().clear();
    f.run_code("this.getField(\"Field1\").value = \"hello\"");
    EXPECT_EQ(history(*f.app), std::vector<std::string>{"Run JavaScript"});
    f.run_code("this.getField(\"Field1\").value");
    EXPECT_EQ(f.out().back(), "hello");

    // "Clear" empties the output; "Close" closes.
    f.press("Clear");
    EXPECT_TRUE(f.out().empty()) << ::testing::PrintToString(f.out());
    f.press("Close");
    EXPECT_FALSE(f.app->dialog);
}

// A line longer than the output is wide is cut into rows, so that its end shows: its node
// covers several rows, and lines after it come below them. Clearing and printing lines of
// other lengths in one go lays them out afresh.
TEST(JsConsoleDialog, ALongLineWrapsSoItsEndShows) {
    QV_REQUIRE_CORPUS();
    Console f("pdfjs/js-buttons.pdf");
    const std::string tail = "ReferenceError: identifier 'notAFunction' undefined";
    const std::string long_line = "Error: document script \"setup\" (run before the validate script of "
                                  "Name): " + tail + " " + std::string(120, 'x');
    f.out() = {"short", long_line, "after"};
    f.run(3);
    const auto node = [&](const std::string& label) -> const quorvant_toolkit::AccessNode* {
        for (const auto& n : f.h->tree().nodes())
            if (n.role == Role::Label && n.label == label) return &n;
        return nullptr;
    };
    const auto* one = node("short");
    const auto* two = node(long_line);
    const auto* three = node("after");
    ASSERT_TRUE(one && two && three);
    const float row = one->bounds.height();
    EXPECT_GT(two->bounds.height(), 2.5f * row) << "three rows or more";
    EXPECT_NEAR(three->bounds.min.y, two->bounds.max.y, 0.5f);

    // Replaced between frames by lines of other lengths: nothing of the old rows is kept.
    f.out() = {"x", std::string(300, 'y')};
    f.run(3);
    const auto* y = node(std::string(300, 'y'));
    ASSERT_TRUE(node("x") && y);
    EXPECT_GT(y->bounds.height(), 2.5f * row);
}

TEST(JsConsoleDialog, WithJavaScriptOffEveryRunIsAnErrorLine) {
    QV_REQUIRE_CORPUS();
    Console f("pdfjs/js-buttons.pdf");
    f.app->session.javascript_off = true;
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, "JavaScript is turned off (Preferences \u25B8 JavaScript)."));
    f.run_code("1+1");
    ASSERT_EQ(f.out().size(), 2u);
    EXPECT_EQ(f.out()[0], "> 1+1");
    EXPECT_TRUE(f.out()[1].starts_with("Error: ")) << f.out()[1];
}

TEST(JsConsoleDialog, ABlockedEvalIsAnErrorLineAndChangesNoField) {
    QV_REQUIRE_CORPUS();
    Console f("pdfjs/evaljs.pdf");
    f.run_code("eval('1+1')");
    ASSERT_EQ(f.out().size(), 2u);
    EXPECT_TRUE(f.out()[1].starts_with("Error: ")) << f.out()[1];
    EXPECT_TRUE(f.out()[1].ends_with("scripts can't compile code from strings (eval, Function)")) << f.out()[1];
    EXPECT_TRUE(history(*f.app).empty());
}

TEST(PushButtonScript, ItsOutputGoesToTheConsoleAndItsFailureToTheNotice) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    const auto id = f.open("b.pdf", tk::read_file((tk::corpus_dir() / "pdfjs/js-buttons.pdf").string()));
    f.app->run_button_script(id, "Button1", "console.println('pressed'); app.alert('hi')");
    EXPECT_EQ(f.app->js_console.output, std::vector<std::string>{"pressed"});
    EXPECT_EQ(f.app->toast.value_or(""), "hi");
    f.app->session.javascript_off = true;
    f.app->run_button_script(id, "Button1", "1");
    EXPECT_TRUE(f.app->toast.value_or("").starts_with("Button1: ")) << f.app->toast.value_or("");
}

// ---- document scripts ----

TEST(DocumentJsDialog, SavesReplacesAndDeletesNamedScripts) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    f.open("colors.pdf", tk::read_file((tk::corpus_dir() / "pdfjs/js-colors.pdf").string()));
    // As "tools.document_js" opens it (the fixture's commands are recorded, not run).
    f.app->doc_js_draft = {};
    f.app->dialog = st::Dialog(K::DocumentJs);
    f.run(3);
    // The document's own script is listed.
    const auto before = f.app->doc_js_list.scripts;
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(f.shows(Role::ListItem, before.front().first));

    // A blank name saves nothing.
    f.app->doc_js_draft = {"   ", "x = 1;"};
    f.run(1);
    f.h->click_node(Role::Button, "Save");
    f.run(2);
    EXPECT_TRUE(history(*f.app).empty());

    // Saved under the trimmed name; the draft stays.
    f.app->doc_js_draft = {" init ", "var started = true;"};
    f.run(1);
    f.h->click_node(Role::Button, "Save");
    f.run(2);
    EXPECT_EQ(history(*f.app), std::vector<std::string>{"Edit document JavaScript"});
    EXPECT_EQ(f.app->doc_js_draft.name, " init ");
    EXPECT_TRUE(f.shows(Role::ListItem, "init"));
    const auto listed = [&](std::string_view name) {
        const auto& s = f.app->doc_js_list.scripts;
        return std::find_if(s.begin(), s.end(), [&](const auto& e) { return e.first == name; }) != s.end();
    };
    ASSERT_TRUE(listed("init"));

    // The saved file carries it in the document's name tree.
    if (tk::tool_exists("qpdf")) {
        const auto saved = f.app->session.save_bytes(f.app->docs[0].doc);
        ASSERT_TRUE(saved);
        tk::TempDir dir;
        tk::write_file(dir.file("out.pdf"), std::string_view(reinterpret_cast<const char*>((*saved)->data()),
                                                             (*saved)->size()));
        const auto json = tk::run_tool({"qpdf", "--json", dir.file("out.pdf")});
        EXPECT_NE(json.out.find("\"u:init\""), std::string::npos);
    }

    // Picking a listed script copies it into the draft; a name no script has deletes nothing.
    f.h->click_node(Role::ListItem, "init");
    f.run(2);
    EXPECT_EQ(f.app->doc_js_draft.name, "init");
    EXPECT_EQ(f.app->doc_js_draft.code, "var started = true;");
    f.app->doc_js_draft.name = "nothing";
    f.run(1);
    f.h->click_node(Role::Button, "Delete");
    f.run(2);
    EXPECT_EQ(history(*f.app).size(), 1u);
    EXPECT_EQ(f.app->doc_js_draft.name, "nothing");

    // Delete with a trailing space removes it and empties the draft; undo brings it back.
    f.app->doc_js_draft.name = "init ";
    f.run(1);
    f.h->click_node(Role::Button, "Delete");
    f.run(2);
    EXPECT_EQ(history(*f.app).back(), "Delete document JavaScript");
    EXPECT_TRUE(f.app->doc_js_draft.name.empty() && f.app->doc_js_draft.code.empty());
    EXPECT_FALSE(listed("init"));
    f.app->undo();
    f.run(2);
    EXPECT_TRUE(listed("init"));
}

// ---- the Action Wizard ----

struct Wizard : Fixture {
    Wizard() {
        run(1);
    }
    // As the three opening commands do (the fixture's commands are recorded, not run).
    void open_with(std::optional<std::string> select) {
        app->action_wizard.editing.reset();
        if (select) app->action_wizard.selected = *select;
        app->dialog = st::Dialog(K::ActionWizard);
        run(3);
    }
    // The modal is centred: after a change of mode it settles where it is drawn from now on
    // before the click.
    void click(Role role, std::string_view label) {
        run(2);
        h->click_node(role, label);
        run(2);
    }
    bool saving_enabled() { return !h->get(Role::Button, "Save").disabled; }
};

TEST(ActionWizard, ABuiltInActionShowsItsStepsAndCannotBeEdited) {
    Wizard w;
    w.open_with("Prepare for Distribution");
    EXPECT_EQ(w.app->action_wizard.selected, "Prepare for Distribution");
    EXPECT_TRUE(w.h->get(Role::ListItem, "Prepare for Distribution").selected);
    int numbered = 0;
    for (const auto& n : w.h->tree().nodes()) {
        if (n.role == Role::Label && (n.label.starts_with("1. ") || n.label.starts_with("2. ") ||
                                      n.label.starts_with("3. ")))
            ++numbered;
    }
    EXPECT_EQ(numbered, 3);
    EXPECT_FALSE(w.shows(Role::Button, "Edit\u2026"));
    EXPECT_FALSE(w.shows(Role::Button, "Delete"));
    EXPECT_TRUE(w.shows(Role::Button, "New Action\u2026"));
}

TEST(ActionWizard, NewActionsAreSavedUnderTrimmedUniqueNames) {
    Wizard w;
    w.open_with(std::nullopt);
    w.click(Role::Button, "New Action\u2026");
    ASSERT_TRUE(w.app->action_wizard.editing);
    EXPECT_TRUE(w.shows(Role::Label, "Add the steps this action runs, in order."));
    w.app->action_wizard.editing->second.name = "  Weekly  ";
    w.run(2);
    EXPECT_FALSE(w.saving_enabled()) << "no steps yet";

    // "Add watermark" from the combo's list, then "Add Step".
    w.app->action_wizard.add_choice = 6;
    w.run(1);
    w.click(Role::Button, "Add Step");
    ASSERT_EQ(w.app->action_wizard.editing->second.steps.size(), 1u);
    EXPECT_TRUE(w.h->get(Role::TextField, "Add watermark").value_text.empty());
    EXPECT_TRUE(w.saving_enabled());
    w.click(Role::Button, "Save");
    EXPECT_FALSE(w.app->action_wizard.editing);
    ASSERT_EQ(w.app->saved_actions.size(), 1u);
    EXPECT_EQ(w.app->saved_actions[0].name, "Weekly");
    EXPECT_EQ(w.app->saved_actions[0].steps[0].text, "");
    EXPECT_EQ(w.app->action_wizard.selected, "Weekly");
    EXPECT_TRUE(w.shows(Role::Label, "1. Add watermark")) << "no \": \" without an argument";
    EXPECT_TRUE(w.shows(Role::Button, "Edit\u2026"));

    // The chosen step kind stays on the combo's face for the next editor.
    w.click(Role::Button, "New Action\u2026");
    ASSERT_TRUE(w.app->action_wizard.editing);
    EXPECT_EQ(w.app->action_wizard.add_choice, 6u);
    // A second "Weekly" and a built-in's name are taken.
    for (const char* name : {"Weekly", "Sanitize Documents"}) {
        SCOPED_TRACE(name);
        w.app->action_wizard.editing->second.name = name;
        w.run(1);
        w.click(Role::Button, "Add Step");
        EXPECT_TRUE(w.shows(Role::Label, "An action with this name already exists."));
        EXPECT_FALSE(w.saving_enabled());
    }
    w.click(Role::Button, "Cancel");
    EXPECT_EQ(w.app->action_wizard.selected, "Weekly");

    // Editing "Weekly" and saving it under its own name replaces it in place.
    w.click(Role::Button, "Edit\u2026");
    EXPECT_TRUE(w.shows(Role::Label, "Edit Action"));
    w.app->action_wizard.editing->second.steps[0].text = "DRAFT";
    w.run(1);
    EXPECT_FALSE(w.shows(Role::Label, "An action with this name already exists."));
    w.click(Role::Button, "Save");
    ASSERT_EQ(w.app->saved_actions.size(), 1u);
    EXPECT_EQ(w.app->saved_actions[0].steps[0].text, "DRAFT");
    EXPECT_TRUE(w.shows(Role::Label, "1. Add watermark: DRAFT"));

    // Deleting the selected user action selects the first built-in on the next frame.
    w.click(Role::Button, "Delete");
    EXPECT_TRUE(w.app->saved_actions.empty());
    w.run(1);
    EXPECT_EQ(w.app->action_wizard.selected, w.app->all_actions().front().name);
}

TEST(ActionWizard, AUserActionNamedLikeABuiltInLeavesDetailsAndStartToTheBuiltIn) {
    Wizard w;
    Action mine;
    mine.name = "Sanitize Documents";
    mine.steps.push_back(quorvant_engine::actions::Step::all()[9]);
    w.app->saved_actions.push_back(mine);
    w.app->action_wizard.selected = "Sanitize Documents";
    w.open_with(std::nullopt);
    int selected = 0;
    for (const auto& n : w.h->tree().nodes())
        selected += n.role == Role::ListItem && n.label == "Sanitize Documents" && n.selected;
    EXPECT_EQ(selected, 2);
    // The details are the built-in's; Edit acts on the user action.
    EXPECT_FALSE(w.shows(Role::Label, "1. Set document title"));
    w.click(Role::Button, "Edit\u2026");
    ASSERT_TRUE(w.app->action_wizard.editing);
    EXPECT_EQ(w.app->action_wizard.editing->second.steps.size(), 1u);
}

TEST(ActionWizard, StartClosesAndRunsTheSelectedActionOnTheChosenFiles) {
    QV_REQUIRE_CORPUS();
    Wizard w;
    tk::TempDir dir;
    std::filesystem::create_directories(dir.file("out"));
    Action a;
    a.name = "Watermark";
    a.steps = {*quorvant_engine::actions::Step::from_id("add_watermark", "DRAFT")};
    w.app->saved_actions.push_back(a);
    w.app->action_wizard.selected = a.name;
    w.open_with(std::nullopt);
    w.app->pickers.preset = std::vector<std::string>{(tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string()};
    w.click(Role::Button, "Start");
    EXPECT_FALSE(w.app->dialog);
    w.app->pickers.preset = std::vector<std::string>{dir.file("out")};
    for (int i = 0; i < 400 && !w.app->action_run; ++i) {
        w.app->poll_file_jobs(nullptr);
        w.run(1);
        if (!w.app->action_run) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(w.app->action_run) << w.app->toast.value_or("");
    for (int i = 0; i < 6000 && w.app->action_run; ++i) {
        w.app->poll_action(nullptr);
        if (w.app->action_run) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(w.app->toast.value_or("").starts_with("Watermark: 1 file done"))
        << w.app->toast.value_or("");
    EXPECT_TRUE(std::filesystem::exists(dir.file("out") + "/tracemonkey.pdf"));
}

}  // namespace

}  // namespace js_dialogs_test
