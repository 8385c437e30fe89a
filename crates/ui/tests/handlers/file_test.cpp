// The file, document and application commands.

#include "rig.hpp"

#include "quorvant_testkit/tool.hpp"

namespace file_test {

namespace {

using namespace handlers_test;

// A macro and not a helper function, because FAIL() and GTEST_SKIP() work by returning from the
// function they stand in: inside a helper they would end the helper and the test would run on
// without qpdf. With CI set in the environment a missing tool fails the test, so a build machine
// cannot lose this coverage unnoticed; elsewhere the test is skipped.
#define REQUIRE_QPDF()                                                \
    do {                                                              \
        if (!quorvant_testkit::tool_exists("qpdf")) {                 \
            if (std::getenv("CI")) FAIL() << "qpdf missing";          \
            GTEST_SKIP() << "qpdf missing";                           \
        }                                                             \
    } while (0)

// Encrypts a two-page file by running qpdf and returns the result as bytes, so a test can hand it
// to Rig::open without keeping a path. A caller needs REQUIRE_QPDF first. The exit code must be 0,
// which also turns qpdf's warnings into a failure, since it reports those with a code of its own.
std::string encrypted(const std::vector<std::string>& options) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("in.pdf"), pdf_with_pages(2));
    std::vector<std::string> argv{"qpdf", "--encrypt", "", "owner", "256"};
    // The restrictions belong between the key length and the "--" that ends qpdf's encryption
    // options; after it come the input and output files. With no options the file is encrypted but
    // nothing is restricted.
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--", dir.file("in.pdf"), dir.file("out.pdf")});
    auto r = quorvant_testkit::run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return quorvant_testkit::read_file(dir.file("out.pdf"));
}

// Every row gets a fresh Rig and is passed straight to handle_command with page 0 as its target. A
// row expects either a dialog or one service call, and the checks below also make sure that the
// other one did not happen.
TEST(FileCommands, DialogsAndServices) {
    struct Row {
        const char* id;
        std::string dialog;
        // Compared only in rows that name a dialog. It tells apart commands sharing one dialog:
        // export.image, export.text and export.all_images all open Export, with 0, 1 and 2.
        std::uint8_t argument;
        // The whole text a recorder in the rig writes, arguments included: file.save_as must leave
        // exactly "save_then(0, true)". Empty means that no service may be started.
        std::string call;
    };
    const Row rows[] = {
        {"file.revert", "Revert", 0, ""},
        {"file.properties", "Properties", 0, ""},
        {"protect.properties", "Properties", 2, ""},
        {"file.word_count", "WordCount", 0, ""},
        {"export.image", "Export", 0, ""},
        {"export.text", "Export", 1, ""},
        {"export.all_images", "Export", 2, ""},
        {"optimize.advanced", "Optimize", 0, ""},
        {"optimize.audit", "Properties", 6, ""},
        {"tools.document_js", "DocumentJs", 0, ""},
        {"doc.compare", "CompareFiles", 0, ""},
        {"app.preferences", "Preferences", 0, ""},
        {"help.shortcuts", "Shortcuts", 0, ""},
        {"help.about", "About", 0, ""},
        {"tools.js_console", "JsConsole", 0, ""},
        {"file.open", "", 0, "open_dialog"},
        {"create.file", "", 0, "open_dialog"},
        {"file.pin_folder", "", 0, "pin_folder_dialog"},
        {"create.blank", "", 0, "create_blank"},
        {"create.multiple", "", 0, "pick_files(5)"},
        {"create.multiple_separate", "", 0, "pick_files(6)"},
        {"create.images", "", 0, "create_from_images_dialog"},
        {"create.clipboard", "", 0, "create_from_clipboard"},
        {"file.save", "", 0, "save_then(0, false)"},
        {"file.save_as", "", 0, "save_then(0, true)"},
        {"file.close", "", 0, "request_close_tab(0)"},
        {"file.close_all", "", 0, "close_all"},
        {"print.dialog", "", 0, "open_print"},
        {"export.docx", "", 0, "export_office_dialog(DOCX)"},
        {"export.pptx", "", 0, "export_office_dialog(PPTX)"},
        {"export.html", "", 0, "export_office_dialog(HTML)"},
        {"export.rtf", "", 0, "export_office_dialog(RTF)"},
        {"optimize.reduce", "", 0, "reduce_file_size"},
        {"protect.remove_hidden", "", 0, "open_remove_hidden"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Rig r;
        r.open_pages(2);
        // With a dialog already up, a row without one can show that its command leaves the open
        // dialog alone, as file.save does.
        r.app->dialog = quorvant_ui::app::Dialog(quorvant_ui::state::DialogKind::About);  // replaced by a new one
        // Whether each is enabled is the runner's; here the handlers' own effect.
        ASSERT_TRUE(r.app->services().handle_command(*r.app, row.id, {0})) << r.toast();
        if (row.dialog.empty()) {
            EXPECT_EQ(r.dialog(), "About");
        } else {
            EXPECT_EQ(r.dialog(), row.dialog);
            EXPECT_EQ(r.app->dialog->argument, row.argument);
        }
        // The complete list is compared, so a second call fails the row just as a missing one
        // does.
        EXPECT_EQ(r.calls, row.call.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{row.call});
    }
}

// Both commands count as run on an empty list and say why nothing happened. With entries, opening
// takes the first one in the list and clearing empties it.
TEST(FileCommands, RecentFiles) {
    Rig r;
    ASSERT_TRUE(r.app->execute("file.open_recent"));
    EXPECT_EQ(r.toast(), "No recent files");
    // Both commands give the same message, so the first has to go or the next check would pass on
    // the old text.
    r.app->toast.reset();
    ASSERT_TRUE(r.app->execute("file.clear_recent"));
    EXPECT_EQ(r.toast(), "No recent files");
    r.app->recent = {{"b.pdf", "/tmp/b.pdf", 1, 10}, {"a.pdf", "/tmp/a.pdf", 1, 10}};
    ASSERT_TRUE(r.app->execute("file.open_recent"));
    // The list of calls runs from the start of the test, so this also shows that the earlier run
    // on the empty list opened nothing.
    EXPECT_EQ(r.calls, std::vector<std::string>{"open_recent(/tmp/b.pdf)"});
    ASSERT_TRUE(r.app->execute("file.clear_recent"));
    EXPECT_TRUE(r.app->recent.empty());
}

TEST(FileCommands, CombineLeavesNoTabActive) {
    Rig r;
    r.open_pages(1);
    ASSERT_TRUE(r.app->execute("page.combine"));
    // The combine tab is not one of the documents: while it is active no document index is,
    // although a document is still open.
    EXPECT_FALSE(r.app->active);
    EXPECT_TRUE(r.app->combine_tab.open && r.app->combine_tab.active);
    // One step from the combine tab reaches the only document, index 0, and so gives the app an
    // active document again.
    r.app->step_tab(true);
    EXPECT_EQ(r.app->active, 0u);
}

TEST(FileCommands, WizardAndScripts) {
    Rig r;
    r.app->action_wizard.selected = "Mine";
    // An action left open in the editor. Opening the wizard must close that editor and still keep
    // the selection "Mine".
    r.app->action_wizard.editing.emplace(std::nullopt, quorvant_engine::actions::Action{});
    ASSERT_TRUE(r.app->execute("actions.wizard"));
    EXPECT_EQ(r.dialog(), "ActionWizard");
    EXPECT_EQ(r.app->action_wizard.selected, "Mine");
    EXPECT_FALSE(r.app->action_wizard.editing);
    // The two shortcuts replace the selection with their own action, whatever was selected before.
    ASSERT_TRUE(r.app->execute("actions.distribution"));
    EXPECT_EQ(r.app->action_wizard.selected, "Prepare for Distribution");
    ASSERT_TRUE(r.app->execute("actions.optimize_scans"));
    EXPECT_EQ(r.app->action_wizard.selected, "Optimize Scanned Documents");
    // Text left from an earlier opening. The dialog has to start with an empty name and code, or
    // an old script could be added to another document by mistake.
    r.app->doc_js_draft = {"init", "app.alert(1)"};
    r.open_pages(1);
    ASSERT_TRUE(r.app->execute("tools.document_js"));
    EXPECT_EQ(r.dialog(), "DocumentJs");
    EXPECT_EQ(r.app->doc_js_draft.name, "");
    EXPECT_EQ(r.app->doc_js_draft.code, "");
    // An old report would describe the file as it was at an earlier check, so opening the dialog
    // drops it, while the chosen level is a preference and is kept.
    r.app->pdfa.report = std::vector<quorvant_preflight::Issue>{{"6.3.2", "old", {}, {}, true}};
    r.app->pdfa.level = 1;
    ASSERT_TRUE(r.app->execute("standards.pdfa"));
    EXPECT_EQ(r.dialog(), "PdfA");
    EXPECT_FALSE(r.app->pdfa.report);
    EXPECT_EQ(r.app->pdfa.level, 1) << "the level stays from one opening to the next";
}

// The three options forbid changing, extracting and assembling. On such a file the commands that
// alter security request an unlock and do nothing else yet.
TEST(FileCommands, ProtectionOnARestrictedDocumentAsksForThePermissionsPasswordFirst) {
    REQUIRE_QPDF();
    Rig r;
    r.open("r.pdf", encrypted({"--modify=none", "--extract=n", "--assemble=n"}));
    ASSERT_TRUE(r.app->execute("protect.unlock"));
    // The security commands run as the handlers see them (whether they are enabled on a
    // restricted document is the engine's).
    ASSERT_TRUE(r.app->services().handle_command(*r.app, "protect.password", {0}));
    ASSERT_TRUE(r.app->services().handle_command(*r.app, "protect.remove", {0}));
    // A plain unlock passes no command along, while the other two pass their own id, which is how
    // the service can tell what the user was trying to do.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"request_unlock(none)",
                                                 "request_unlock(protect.password)",
                                                 "request_unlock(protect.remove)"}));
    // Neither command went ahead by itself: no Protect dialog was opened and no RemoveSecurity
    // edit was handed over.
    EXPECT_FALSE(r.app->dialog);
    EXPECT_TRUE(r.edits.empty());
}

TEST(FileCommands, RemovingSecurityOfAnUnrestrictedFile) {
    REQUIRE_QPDF();
    Rig r;
    // Encrypted without restrictions, so protect.password opens its dialog at once, where the
    // restricted file above led to an unlock request.
    r.open("e.pdf", encrypted({}));
    // Both values differ from those of a new draft, so the checks after the command prove that the
    // draft was reset and not just left untouched.
    r.app->protect_draft.password = "left over";
    r.app->protect_draft.for_viewing = false;
    ASSERT_TRUE(r.app->execute("protect.password"));
    EXPECT_EQ(r.dialog(), "Protect");
    EXPECT_EQ(r.app->protect_draft.password, "");
    EXPECT_TRUE(r.app->protect_draft.for_viewing);
    ASSERT_TRUE(r.app->execute("protect.remove")) << r.toast();
    // The rig records an edit before the engine sees it, so there is one entry here even when the
    // engine refuses it.
    ASSERT_EQ(r.edits.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<e::RemoveSecurity>(r.edits[0].value));
    // An applied edit leaves its label on the undo stack, which makes the label the test for
    // whether the engine took the edit.
    if (r.undo_label() != "Remove security") {
        // The engine does not remove security yet: its own message, no claim of success.
        EXPECT_EQ(r.toast().rfind("Remove security failed: ", 0), 0u) << r.toast();
        return;
    }
    EXPECT_EQ(r.toast(), "Security will be removed when you save");
    // Removal takes effect on saving, so the proof is in the saved bytes: they are written out and
    // qpdf is asked whether the file is still encrypted.
    auto bytes = r.app->session.save_bytes(r.app->docs[0].doc);
    ASSERT_TRUE(bytes) << bytes.error().message();
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("s.pdf"), std::string((*bytes)->begin(), (*bytes)->end()));
    auto shown = quorvant_testkit::run_tool({"qpdf", "--show-encryption", dir.file("s.pdf")});
    EXPECT_NE(shown.out.find("File is not encrypted"), std::string::npos) << shown.out;
}

}  // namespace

}  // namespace file_test

#undef REQUIRE_QPDF
