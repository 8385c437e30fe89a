/*
 * Checks which enable conditions hold for a session and its active document, and what labels undo
 * and redo show. Most tests put a document into a session, reduce the command table to the set of
 * conditions that are met, and compare that set with the expected one. The documents vary in three
 * ways: with or without an editor, encrypted or not, and opened as user or as owner. Tests that
 * need an encrypted file are skipped, wholly or from that point on, when qpdf is not installed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace enable_test {

namespace {

namespace cmd = quorvant_engine::commands;
namespace kit = quorvant_testkit;
using cmd::Enable;
using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;
using quorvant_engine::Session;
using quorvant_engine::doc_state::DocId;
using quorvant_engine::history::Editor;
using quorvant_engine::history::Label;
using quorvant_engine::history::UndoEntry;
namespace engine_doc = quorvant_engine::document;

// Two pages and no form or encryption, which is why the form and security conditions are expected
// to be off for this file.
std::string plain_pdf() {
    return kit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

std::shared_ptr<const std::vector<std::uint8_t>> buffer(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// Opens the bytes and gives the document an editor, which is what the conditions for changing a
// document depend on here. The rights follow from the password passed in.
engine_doc::Document loaded(const std::string& bytes, std::optional<std::string> password = {}) {
    Credentials credentials;
    credentials.password = std::move(password);
    auto opened = Document::open_as(buffer(bytes), credentials, Document::kMaxDecodeLimit);
    EXPECT_TRUE(opened.has_value());
    engine_doc::Document doc;
    doc.name = "test.pdf";
    doc.bytes = buffer(bytes);
    doc.editor.emplace(std::move(*opened));
    return doc;
}

// The same kind of document without an editor. No password is recorded, so the restrictions of an
// encrypted file stay unreadable.
engine_doc::Document unloaded(const std::string& bytes) {
    engine_doc::Document doc;
    doc.name = "held.pdf";
    doc.bytes = buffer(bytes);
    doc.load_error = "couldn't read the page tree";
    return doc;
}

// The set of conditions for which the rows are enabled (all rows of one condition agree).
std::set<Enable> enabled_kinds(const Session& session, std::optional<DocId> active) {
    std::set<Enable> on;
    // A condition enters the set as soon as one of its rows is enabled. Its absence therefore
    // means that none of its rows is enabled, or that no row uses it.
    for (const auto& row : cmd::table()) {
        if (cmd::is_enabled(row, session, active)) on.insert(row.enable.kind);
    }
    return on;
}

// Returns an empty string when qpdf is missing, and callers skip on that. The user password is "u"
// and the owner password is "o", which the tests pass to loaded().
std::string encrypted_fixture(const std::vector<std::string>& restrictions) {
    if (!kit::tool_exists("qpdf")) {
        if (std::getenv("CI")) ADD_FAILURE() << "qpdf is missing";
        return {};
    }
    kit::TempDir dir;
    kit::write_file(dir.file("in.pdf"), plain_pdf());
    std::vector<std::string> argv{"qpdf", "--encrypt", "u", "o", "256"};
    argv.insert(argv.end(), restrictions.begin(), restrictions.end());
    argv.insert(argv.end(), {"--", dir.file("in.pdf"), dir.file("out.pdf")});
    const auto result = kit::run_tool(argv);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return kit::read_file(dir.file("out.pdf"));
}

TEST(Enable, NoActiveDocumentOnlyAlways) {
    Session session;
    // A document is open but not active, which shows that an open document alone enables nothing
    // more.
    session.adopt(loaded(plain_pdf()));
    EXPECT_EQ(enabled_kinds(session, std::nullopt), std::set<Enable>{Enable::Always});
    // An id that no document has is no document.
    EXPECT_EQ(enabled_kinds(session, DocId{999}), std::set<Enable>{Enable::Always});
    EXPECT_EQ(cmd::current_label(*cmd::command("edit.undo"), session, std::nullopt), "Undo");
}

// The sets are compared whole, so a condition that newly holds without an editor fails here just
// as a lost one does.
TEST(Enable, DocumentWithoutEditor) {
    Session session;
    const DocId plain = session.adopt(unloaded(plain_pdf()));
    EXPECT_EQ(enabled_kinds(session, plain),
              (std::set<Enable>{Enable::Always, Enable::HasDocument, Enable::TwoPageLayout,
                                Enable::Print, Enable::Copy}));
    // An encrypted file held without an editor: its copy restriction cannot be read, so
    // copying is refused rather than allowed unchecked.
    const std::string locked = encrypted_fixture({"--extract=n"});
    // The expectations for the plain file have already run by now; the skip leaves out just the
    // encrypted half.
    if (locked.empty()) GTEST_SKIP() << "qpdf missing";
    const DocId held = session.adopt(unloaded(locked));
    EXPECT_EQ(enabled_kinds(session, held),
              (std::set<Enable>{Enable::Always, Enable::HasDocument, Enable::TwoPageLayout,
                                Enable::Print}));
}

TEST(Enable, PlainLoadedDocument) {
    Session session;
    const DocId id = session.adopt(loaded(plain_pdf()));
    const auto on = enabled_kinds(session, id);
    // Asks for single conditions instead of the whole set, so conditions named in neither list are
    // left open.
    for (Enable kind : {Enable::Assemble, Enable::Modify, Enable::Annotate, Enable::Copy,
                        Enable::Print, Enable::Protect}) {
        EXPECT_TRUE(on.contains(kind)) << static_cast<int>(kind);
    }
    // No fields, no history, no security, nothing to unlock.
    for (Enable kind : {Enable::FillForm, Enable::Fields, Enable::RemoveSecurity, Enable::Unlock,
                        Enable::Undo, Enable::Redo}) {
        EXPECT_FALSE(on.contains(kind)) << static_cast<int>(kind);
    }
}

TEST(Enable, EncryptedWithUserAndOwnerPassword) {
    // Allows page assembly but no other modification, which lets the test tell the two rights
    // apart: page.rotate is on for the user while edit.text is off.
    const std::string bytes = encrypted_fixture({"--modify=none", "--assemble=y"});
    if (bytes.empty()) GTEST_SKIP() << "qpdf missing";
    Session session;
    // The same bytes are opened twice, so the differences below come from the password alone.
    const DocId user = session.adopt(loaded(bytes, "u"));
    const DocId owner = session.adopt(loaded(bytes, "o"));

    const auto as_user = enabled_kinds(session, user);
    EXPECT_TRUE(as_user.contains(Enable::Assemble));
    EXPECT_FALSE(as_user.contains(Enable::Modify));
    EXPECT_TRUE(as_user.contains(Enable::Unlock));
    EXPECT_TRUE(as_user.contains(Enable::Protect));  // by unlocking
    EXPECT_TRUE(as_user.contains(Enable::RemoveSecurity));
    EXPECT_TRUE(cmd::is_enabled(*cmd::command("page.rotate"), session, user));
    EXPECT_FALSE(cmd::is_enabled(*cmd::command("edit.text"), session, user));
    EXPECT_TRUE(cmd::is_enabled(*cmd::command("protect.unlock"), session, user));

    const auto as_owner = enabled_kinds(session, owner);
    for (Enable kind : {Enable::Assemble, Enable::Modify, Enable::Annotate, Enable::Copy,
                        Enable::Print, Enable::Protect, Enable::RemoveSecurity}) {
        EXPECT_TRUE(as_owner.contains(kind)) << static_cast<int>(kind);
    }
    // The owner already has full rights, so nothing is left to unlock, although the file is still
    // encrypted and its security can be removed.
    EXPECT_FALSE(as_owner.contains(Enable::Unlock));
}

TEST(Enable, UndoAndRedoLabelsFollowTheHistory) {
    Session session;
    const DocId id = session.adopt(loaded(plain_pdf()));
    // A reference into the session's own list, so no further document is adopted while it is in
    // use. The history is edited through it directly, without applying a real change.
    auto& editor = *session.documents.back().editor;
    const auto& undo = *cmd::command("edit.undo");
    const auto& redo = *cmd::command("edit.redo");
    const auto& revert = *cmd::command("file.revert");

    EXPECT_EQ(cmd::current_label(undo, session, id), "Undo");
    EXPECT_FALSE(cmd::is_enabled(undo, session, id));

    // One change on the history, as applying a rotation leaves it.
    editor.undo.push_back(UndoEntry{Label::of("Rotate pages"), editor.doc, {}, {}});
    EXPECT_EQ(cmd::current_label(undo, session, id), "Undo Rotate pages");
    EXPECT_EQ(cmd::current_label(redo, session, id), "Redo");
    EXPECT_TRUE(cmd::is_enabled(undo, session, id));
    // Revert becomes available together with undo, once the history holds a change.
    EXPECT_TRUE(cmd::is_enabled(revert, session, id));
    EXPECT_FALSE(cmd::is_enabled(redo, session, id));

    // Undone: it moves to the redo stack.
    editor.redo.push_back(std::move(editor.undo.back()));
    // Moving the entry out leaves an emptied one behind, which would still count as something to
    // undo if it were not removed.
    editor.undo.pop_back();
    EXPECT_EQ(cmd::current_label(redo, session, id), "Redo Rotate pages");
    EXPECT_EQ(cmd::current_label(undo, session, id), "Undo");
    EXPECT_TRUE(cmd::is_enabled(redo, session, id));

    // A label whose text holds braces is put in as it is; only the template's "{}" is replaced.
    editor.undo.push_back(UndoEntry{Label::with("Rename {}", "a {} b"), editor.doc, {}, {}});
    // The stored text is "Rename a {} b", so the row must read "Undo Rename a {} b". Using that
    // text as a template again would wrongly treat the inner braces as a placeholder.
    EXPECT_EQ(cmd::current_label(undo, session, id), "Undo " + editor.undo.back().label.text);
    // Other rows give their own label.
    EXPECT_EQ(cmd::current_label(revert, session, id), "Revert");
}

}  // namespace

}  // namespace enable_test
