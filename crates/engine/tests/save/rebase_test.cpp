// Reload, revert, unlock, earlier revisions, signing and its date, and new trusted
// certificates: the operations that change what a document is based on without an edit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "quorvant_annot/types.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pkcs12.hpp"
#include "quorvant_sign/service.hpp"
#include "quorvant_sign/testing/fake.hpp"
#include "save_support.hpp"

namespace rebase_test {

namespace {

using namespace quorvant_engine;
using namespace save_test;
using quorvant_engine::doc_state::DocId;
using quorvant_engine::edit::RotatePages;
using quorvant_testkit::run_tool;

quorvant_crypt::SecretBytes secret(std::string_view text) {
    return quorvant_crypt::SecretBytes::from_text(text);
}

// ---- revert ----

TEST(Revert, AfterThreeEditsTheSavedBufferIsBackAndHistoryEmpty) {
    QV_REQUIRE_CORPUS();
    Session session;
    // The buffer is kept so that its address can be compared after the revert.
    auto original = read_bytes(corpus("qpdf/20-pages.pdf"));
    auto id = session.open("20-pages.pdf", {}, original, "user").value();
    auto& doc = *session.find(id).value();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(session.apply(id, RotatePages{{0}, 90}));
    // Leaves two entries to undo and one to redo, so both stacks have something that the revert
    // must clear.
    ASSERT_TRUE(session.undo(id));  // one entry to redo as well
    auto changes = doc.changes;
    ASSERT_TRUE(session.revert(id));
    EXPECT_TRUE(doc.editor->undo.empty());
    EXPECT_TRUE(doc.editor->redo.empty());
    EXPECT_FALSE(doc.modified);
    // A revert counts as one more change. The counter goes on and doesn't return to its value at
    // the save, so whatever compares counters sees that the document is different.
    EXPECT_EQ(doc.changes, changes + 1);
    // The pointers are compared, not the contents: the revert goes back to the very buffer that
    // was opened and makes no copy of it.
    EXPECT_EQ(doc.editor->doc.file().get(), original.get());
    EXPECT_EQ(doc.bytes.get(), original.get());
    EXPECT_EQ(doc.info.pages[0].rotation, 0);
    EXPECT_EQ(std::string(doc.password->text()), "user");
}

TEST(Revert, KeysFallBackToTheHistoryAndNoneThatOpensChangesNothing) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto id = session.open("20-pages.pdf", {}, read_bytes(corpus("qpdf/20-pages.pdf")), "user")
                  .value();
    auto& doc = *session.find(id).value();
    // Three edits give three history entries, each with the keys that were in use at the time.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(session.apply(id, RotatePages{{0}, 90}));
    // This reference is used again after each revert, so the test relies on the revert changing
    // the editor in place.
    auto& editor = *doc.editor;
    // Neither the keys at the save nor the current ones open the saved file; the history's do.
    editor.saved_keys = {secret("bad1"), secret("bad1")};
    editor.keys = {secret("bad2"), secret("bad2")};
    // Only the first entry is spoiled. The other two still hold "user", so the search has to go
    // past an entry whose keys fail.
    editor.undo[0].keys = {secret("bad3"), secret("bad3")};
    ASSERT_TRUE(session.revert(id));
    // The keys that opened the file become the current ones, in the editor and in the document's
    // own password, in place of "bad2".
    EXPECT_EQ(editor.keys.owner->text(), "user");
    EXPECT_EQ(doc.password->text(), "user");

    // Now no key at all opens it.
    ASSERT_TRUE(session.apply(id, RotatePages{{0}, 90}));
    // The revert above emptied the history, so the new edit left a single entry. Spoiling it along
    // with the saved and current keys leaves no password that works.
    editor.saved_keys = {secret("bad1"), secret("bad1")};
    editor.keys = {secret("bad2"), secret("bad2")};
    editor.undo[0].keys = {secret("bad3"), secret("bad3")};
    auto bytes = doc.bytes;
    auto changes = doc.changes;
    auto e = session.revert(id);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message(),
              "the edited document could not be reopened: the saved file can't be opened");
    // A failed revert must leave everything as it was: the history entry, the modified flag, the
    // counter, the buffer, and even the wrong keys that were current.
    EXPECT_EQ(editor.undo.size(), 1u);
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(doc.changes, changes);
    EXPECT_EQ(doc.bytes, bytes);
    EXPECT_EQ(editor.keys.owner->text(), "bad2");
    EXPECT_EQ(session.revert(DocId{77}).error().message(), "no such document");
}

TEST(Revert, AfterASaveGoesBackToTheSavedFile) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto id = session.open("a.pdf", {}, read_bytes(corpus("pdfjs/issue12337.pdf")), std::nullopt)
                  .value();
    auto& doc = *session.find(id).value();
    ASSERT_TRUE(session.apply(id, RotatePages{{0}, 90}));
    auto saved = session.save_bytes(id).value();
    // The bytes are checked before they are marked as saved, because marking makes them the state
    // that a later revert returns to.
    ASSERT_TRUE(session.check_save(id, saved));
    ASSERT_TRUE(session.mark_saved(id, saved, std::nullopt));
    ASSERT_TRUE(session.apply(id, RotatePages{{1}, 90}));
    ASSERT_TRUE(session.revert(id));
    // The saved buffer has taken the place of the opened one as the base. Page 0 was turned before
    // the save and keeps its 90 degrees; page 1 was turned after it and goes back to 0.
    EXPECT_EQ(doc.editor->doc.file().get(), saved.get());
    EXPECT_EQ(doc.info.pages[0].rotation, 90);
    EXPECT_EQ(doc.info.pages[1].rotation, 0);
    EXPECT_FALSE(doc.modified);
}

// ---- unlock ----

TEST(Unlock, OwnerPasswordLiftsTheRestrictionForTheDocumentAndItsHistory) {
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(quorvant_testkit::tool_exists("qpdf"));
    quorvant_testkit::TempDir dir;
    auto out = dir.file("restricted.pdf");
    // Makes a file with the user password "u" and the owner password "o" that forbids changes to
    // anyone who opens it with "u".
    auto r = run_tool({"qpdf", "--encrypt", "u", "o", "256", "--modify=none", "--",
                       corpus("qpdf/annotations-rotated-180.pdf"), out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Session session;
    auto id = session.open("restricted.pdf", {}, read_bytes(out), "u").value();
    auto& doc = *session.find(id).value();
    auto& editor = *doc.editor;
    // Shows that the restriction is really in force first; without this the checks after the
    // unlock would prove nothing.
    ASSERT_FALSE(editor.doc.read_handler()->permissions().owner);
    EXPECT_FALSE(session.apply(id, RotatePages{{0}, 90}));
    // Restricted documents in both stacks, as edits the restriction allows would leave them.
    editor.undo.push_back({history::Label::of("Old"), editor.doc.clone(), editor.keys, {}});
    editor.redo.push_back({history::Label::of("Undone"), editor.doc.clone(), editor.keys, {}});

    auto wrong = session.unlock(id, "x");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message(), "the password is incorrect");
    // The password used to open the file fills the owner slot of the keys even though it gave no
    // owner rights. A wrong password must leave that slot as it was.
    EXPECT_EQ(editor.keys.owner->text(), "u");
    EXPECT_FALSE(editor.doc.read_handler()->permissions().owner);

    ASSERT_TRUE(session.unlock(id, "o"));
    // Only the owner slot changes. The user password stays "u", so both are known from here on.
    EXPECT_EQ(editor.keys.owner->text(), "o");
    EXPECT_EQ(editor.keys.user->text(), "u");
    EXPECT_TRUE(editor.doc.read_handler()->permissions().owner);
    // Every entry in the history holds its own copy of the document and its own keys, so each one
    // has to be unlocked, not just the current document.
    for (const auto* stack : {&editor.undo, &editor.redo}) {
        for (const auto& entry : *stack) {
            EXPECT_TRUE(entry.doc.read_handler()->permissions().owner);
            EXPECT_EQ(entry.keys.owner->text(), "o");
        }
    }
    // Undo keeps the rights; the change is now allowed and reads back with the owner password.
    ASSERT_TRUE(session.undo(id));
    // The undo has put the old entry's document in place. Had the unlock raised only the current
    // document, the restriction would be back at this point.
    EXPECT_TRUE(editor.doc.read_handler()->permissions().owner);
    // The same edit was refused before the unlock.
    ASSERT_TRUE(session.apply(id, RotatePages{{0}, 90}));
    auto bytes = session.save_bytes(id).value();
    EXPECT_TRUE(session.check_save(id, bytes));
    EXPECT_TRUE(session.mark_saved(id, bytes, std::nullopt));
    // Marking the save changes what the document is based on, and the owner rights have to survive
    // that.
    EXPECT_TRUE(editor.doc.read_handler()->permissions().owner);
    // Unlocking again does nothing.
    EXPECT_TRUE(session.unlock(id, "anything"));
    // "anything" is not the owner password, yet the call succeeds: a document that already has
    // owner rights needs no password, and the text given must not replace the good key.
    EXPECT_EQ(editor.keys.owner->text(), "o");
}

TEST(Unlock, AnUnprotectedDocumentSucceedsAndNothingChanges) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto id = session.open("a.pdf", {}, read_bytes(corpus("pdfjs/issue12337.pdf")), std::nullopt)
                  .value();
    auto& doc = *session.find(id).value();
    // With no protection there is nothing to unlock, so any password is accepted, none is stored,
    // and the document doesn't count as modified.
    EXPECT_TRUE(session.unlock(id, "whatever"));
    EXPECT_FALSE(doc.editor->keys.owner);
    EXPECT_FALSE(doc.modified);
    EXPECT_EQ(session.unlock(DocId{9}, "x").error().message(), "no such document");
}

// ---- revisions ----

// The files NOTABLE.md lists under its incremental-updates heading.
std::vector<std::string> incremental_files() {
    // If the list can't be read the loop ends at once and the result is empty, which the caller's
    // minimum count turns into a failure.
    std::ifstream in(quorvant_testkit::corpus_dir() / "NOTABLE.md");
    std::vector<std::string> out;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // Each heading of this level switches the section on or off. Deeper headings start with
        // "###" and don't match, so they stay part of the section around them.
        if (line.starts_with("## ")) inside = line.starts_with("## Incremental updates");
        if (!inside || !line.starts_with("- `")) continue;
        // The name starts at index 3, after the dash, the blank and the backtick. In "- `a/b.pdf`"
        // the closing backtick is at 10, so seven characters are taken: "a/b.pdf". A line with no
        // closing backtick is skipped.
        auto end = line.find('`', 3);
        if (end != std::string::npos) out.push_back(line.substr(3, end - 3));
    }
    return out;
}

TEST(OpenRevision, EveryRevisionOpensWithThePageCountQpdfGives) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    auto files = incremental_files();
    ASSERT_GE(files.size(), 30u);
    std::map<std::string, std::string> passwords;
    // Passwords are looked up by relative path. A file that the corpus list doesn't name gets an
    // empty entry from the lookup below.
    for (const auto& f : quorvant_testkit::corpus_files()) passwords[f.rel] = f.password;
    int opened = 0, compared = 0;
    for (const auto& rel : files) {
        SCOPED_TRACE(rel);
        auto password = manifest_password(passwords[rel]);
        Session session;
        auto id = session.open("report.pdf.pdf", {}, read_bytes(corpus(rel)), password);
        // Files that don't open, or that open without an editor, are passed over. The minimum
        // counts at the end keep the test from passing when too much is skipped.
        if (!id) continue;
        auto& doc = *session.find(*id).value();
        if (!doc.editor) continue;
        // A copy, taken before any revision is opened, because opening one adds to the session's
        // documents. The entry at n - 1 is where revision n ends.
        const auto ends = doc.editor->doc.revision_ends();
        const std::uint64_t whole = doc.bytes->size();  // `doc` moves as documents are added
        const auto r = ends.size();
        const auto count_text = "the document has " + std::to_string(r) + " revision(s)";
        // Revisions are numbered from 1 up to and including r. With three of them, both 0 and 4
        // are refused, and the message names the number there is.
        EXPECT_EQ(session.open_revision(*id, 0).error(), count_text);
        EXPECT_EQ(session.open_revision(*id, r + 1).error(), count_text);
        for (std::uint64_t n = 1; n <= r; ++n) {
            SCOPED_TRACE(n);
            auto rev = session.open_revision(*id, n);
            if (!rev) {
                // An early revision may be no readable PDF on its own; it says so.
                EXPECT_FALSE(rev.error().empty());
                continue;
            }
            ++opened;
            auto& revision = *session.find(*rev).value();
            // Both ".pdf" endings of "report.pdf.pdf" are taken off before the revision number and
            // a single ending are added.
            EXPECT_EQ(revision.name, "report (revision " + std::to_string(n) + ").pdf");
            // A revision has no path of its own, as it is made from part of another file's bytes.
            EXPECT_FALSE(revision.path);
            // A recorded end can lie past the last byte, so it is limited to the size of the file.
            const auto prefix = std::min<std::uint64_t>(ends[n - 1], whole);
            if (revision.xfa_report) {
                // A dynamic XFA form is laid out as it opens: its pages are appended to the
                // revision's bytes (none to the revision that holds that layout already).
                ASSERT_GE(revision.bytes->size(), prefix);
                const auto original = read_bytes(corpus(rel));
                // The session's buffer may already include pages added by the layout, which makes
                // it longer than the file on disk. Only the part that both have can be compared.
                const auto keep = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(prefix, original->size()));
                EXPECT_TRUE(std::equal(original->begin(), original->begin() + keep,
                                       revision.bytes->begin()));
            } else {
                EXPECT_EQ(revision.bytes->size(), prefix);
            }
            auto out = dir.file("rev.pdf");
            quorvant_testkit::write_file(out, text_of(revision.bytes));
            // qpdf can't read every early revision. A count of zero or less leaves the revision
            // out of the comparison, though it still counts as opened.
            if (long pages = qpdf_pages(out, password); pages > 0) {
                EXPECT_EQ(static_cast<long>(revision.info.pages.size()), pages);
                ++compared;
            }
            // Drops the revision just opened, which is the last in the list, so the next one
            // starts again with only the file itself. `revision` must not be used after this.
            session.documents.pop_back();
        }
    }
    std::fprintf(stderr, "revisions opened %d, compared %d\n", opened, compared);
    // Lower bounds that fail the test if the skips above come to cover most of the corpus.
    EXPECT_GT(opened, 40);
    EXPECT_GT(compared, 30);
}

// ---- reload ----

TEST(Reload, KeepsTheIdTheTabPlaceAndTheViewSettings) {
    QV_REQUIRE_CORPUS();
    Session session;
    // The document to be reloaded sits between two others, so a reload that appended it or changed
    // the order would show in the positions checked below.
    auto a = session.open("a", {}, read_bytes(corpus("pdfjs/issue12337.pdf")), std::nullopt).value();
    auto b = session.open("b.pdf", "/d/b.pdf", read_bytes(corpus("qpdf/20-pages.pdf")), "user")
                 .value();
    auto c = session.open("c", {}, read_bytes(corpus("pdfjs/issue12337.pdf")), std::nullopt).value();
    // An edit that isn't saved; the reload has to drop it.
    ASSERT_TRUE(session.apply(b, RotatePages{{0}, 90}));
    auto& old = session.documents[1];
    // A view setting that differs from its default, to show that it is carried over to the new
    // version.
    old.render_config.hide_comments = true;
    const auto changes = old.changes;
    // The new version: the file with its first page turned, as another program saved it.
    quorvant_testkit::TempDir dir;
    auto out = dir.file("b.pdf");
    // qpdf keeps the encryption of its input, so the new version still needs a password. The
    // reload below is given none and has to use the one the document was opened with.
    auto r = run_tool({"qpdf", "--password=user", "--rotate=+180:1", corpus("qpdf/20-pages.pdf"),
                       out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(session.reload(b, read_bytes(out)));
    ASSERT_EQ(session.documents.size(), 3u);
    EXPECT_EQ(session.documents[0].id, a);
    EXPECT_EQ(session.documents[2].id, c);
    const auto& fresh = session.documents[1];
    EXPECT_EQ(fresh.id, b);
    EXPECT_EQ(fresh.name, "b.pdf");
    EXPECT_EQ(fresh.path, "/d/b.pdf");
    // The counter goes on from the old document and the snapshot's counter matches it, so the new
    // content is not mistaken for what was shown before.
    EXPECT_EQ(fresh.changes, changes + 1);
    EXPECT_EQ(fresh.snapshot_changes, changes + 1);
    EXPECT_FALSE(fresh.modified);
    EXPECT_TRUE(fresh.editor->undo.empty());
    EXPECT_TRUE(fresh.render_config.hide_comments);
    // The turn made by qpdf alone. The 90 degrees applied in the session are gone, not added to
    // it.
    EXPECT_EQ(fresh.info.pages[0].rotation, 180);
    // Three opens and the reload each took an id. The new version is opened under the fourth and
    // then given the old one, so the next document gets 5.
    EXPECT_EQ(session.last_id, 4u);  // the new version's own id is not reused
    EXPECT_EQ(session.reload(DocId{99}, read_bytes(out)).error().message(),
              "the document is not open");
    // A version that cannot be opened leaves the document as it was.
    auto e = session.reload(b, bytes_of("not a pdf"));
    ASSERT_FALSE(e);
    // The new version is opened before the old one is given up, so a failure takes nothing away
    // from the list.
    EXPECT_EQ(session.documents.size(), 3u);
    EXPECT_EQ(session.documents[1].id, b);
}

// ---- signing ----

TEST(SigningDate, OffsetsAndTheZuluSuffix) {
    struct Row {
        std::optional<std::int32_t> offset;
        const char* expected;
    };
    // The clock stands at 22:13:20 UTC on 14 November 2023. With 5:45 added the local time is
    // 03:58:20 on the 15th, so the date has to move too. With 3:30 taken off it is 18:43:20, and
    // the sign is written once, before hours and minutes that are both positive. An offset of zero
    // gives Z and not +00'00'.
    const Row rows[] = {
        {std::nullopt, "D:20231114221320Z"},  // a clock and no offset callback: UTC
        {0, "D:20231114221320Z"},
        {-(3 * 3600 + 30 * 60), "D:20231114184320-03'30'"},
        {5 * 3600 + 45 * 60, "D:20231115035820+05'45'"},
        {3600, "D:20231114231320+01'00'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        Session session;
        session.clock = [] { return std::int64_t{1700000000}; };
        // The callback stays unset for the first row, which is a different case from one that
        // returns zero even though both give the same text.
        if (row.offset) session.utc_offset = [o = *row.offset] { return o; };
        EXPECT_EQ(session.signing_date(), row.expected);
    }
    // Without callbacks: the system's time and zone; the shape only.
    Session plain;
    EXPECT_THAT(plain.signing_date(),
                ::testing::MatchesRegex("D:[0-9]{14}(Z|[-+][0-9][0-9]'[0-9][0-9]')"));
}

// A P-256 digital ID made for the run; no key is kept anywhere.
const quorvant_sign::pkcs12::DigitalId& test_id() {
    // Built on first use and then shared, so the tests that sign use one key and one certificate.
    static const quorvant_sign::pkcs12::DigitalId id = [] {
        auto key = quorvant_sign::keys::PrivateKey::generate_p256().value();
        const auto name =
            quorvant_sign::x509::Name::build("Session Signer", "", "Quorvant Test", "", "");
        const std::uint8_t serial[] = {0x01, 0x60};
        auto cert = quorvant_sign::x509::Certificate::self_signed(name, key, {2024, 1, 1, 0, 0, 0},
                                                                  5, serial)
                        .value();
        // The key signs its own certificate first and is moved into the result only afterwards.
        return quorvant_sign::pkcs12::DigitalId{std::move(key), std::move(cert), {}, {}};
    }();
    return id;
}

TEST(Sign, TheDateIsFilledAndMarkSignedEmptiesTheHistory) {
    QV_REQUIRE_CORPUS();
    // A NiceMock stays quiet about calls that have no expectation, such as those made while a
    // document opens.
    auto sign = std::make_shared<::testing::NiceMock<quorvant_sign::testing::FakeService>>();
    auto services = Services::defaults();
    services.sign = sign;
    Session session(services);
    session.clock = [] { return std::int64_t{1700000000}; };
    auto original = read_bytes(corpus("pdfjs/issue12337.pdf"));
    auto id = session.open("a.pdf", {}, original, std::nullopt).value();
    auto& doc = *session.find(id).value();
    // Two edits and one undo leave an entry in each stack, so that marking the file as signed has
    // both to empty.
    ASSERT_TRUE(session.apply(id, RotatePages{{0}, 90}));
    ASSERT_TRUE(session.apply(id, RotatePages{{1}, 90}));
    ASSERT_TRUE(session.undo(id));
    // The stand-in signer appends what an incremental save would.
    EXPECT_CALL(*sign, sign_inner)
        .WillOnce([](const quorvant_sign::Doc& d, const quorvant_sign::pkcs12::DigitalId&,
                     const quorvant_sign::SignOptions& options,
                     const quorvant_sign::TimestampFn& timestamp)
                      -> quorvant_sign::Result<std::vector<std::uint8_t>> {
            EXPECT_FALSE(timestamp);
            // The caller sets only the reason. The session fills in the date from its clock, and
            // with no offset callback that means UTC.
            EXPECT_EQ(options.date, "D:20231114221320Z");
            EXPECT_EQ(options.reason, "approved");
            quorvant_cos::writer::WriteOptions o;
            return quorvant_cos::writer::write_incremental(d, o).value();
        });
    quorvant_sign::SignOptions options;
    options.reason = "approved";
    auto bytes = session.sign(id, test_id(), options);
    ASSERT_TRUE(bytes) << bytes.error().message();
    ASSERT_TRUE(session.check_save(id, *bytes));
    // Works like marking a save, with the signed bytes as the new base, and takes the document's
    // name from the path. The history must go, since undoing past this point would bring back a
    // state without the signature.
    ASSERT_TRUE(session.mark_signed(id, *bytes, "/tmp/signed.pdf"));
    EXPECT_TRUE(doc.editor->undo.empty());
    EXPECT_TRUE(doc.editor->redo.empty());
    EXPECT_FALSE(doc.modified);
    EXPECT_EQ(doc.name, "signed.pdf");
    EXPECT_EQ(session.undo(id).error().message(), "nothing to undo");

    // The signing library's own signer, the engine's default: the open document is not
    // changed, and the file is the bytes as opened followed by one update that other programs
    // accept.
    Session plain;
    plain.clock = [] { return std::int64_t{1700000000}; };
    plain.utc_offset = [] { return std::int32_t{0}; };
    auto other = plain.open("a.pdf", {}, original, std::nullopt).value();
    auto& other_doc = *plain.find(other).value();
    // Recorded before signing, to show that the signer works without leaving changes in the open
    // document.
    const auto before = other_doc.editor->doc.modified_objects();
    quorvant_sign::SignOptions visible;
    visible.rect = std::array<double, 4>{50, 50, 250, 110};
    visible.reason = "approved";
    auto real = plain.sign(other, test_id(), visible);
    ASSERT_TRUE(real) << real.error().message();
    EXPECT_EQ(other_doc.editor->doc.modified_objects(), before);
    // Must hold before the comparison below, which reads as many bytes from the result as the
    // original has.
    ASSERT_GT((*real)->size(), original->size());
    // The original bytes must come first and unchanged, because an update that is appended leaves
    // what was there before as it was.
    EXPECT_TRUE(std::equal(original->begin(), original->end(), (*real)->begin()));
    EXPECT_FALSE(plain.sign(DocId{99}, test_id(), {}));
    // Without pdfsig the test ends here and passes on the checks already made.
    if (!quorvant_testkit::tool_exists("pdfsig")) return;
    const auto path = ::testing::TempDir() + "/session-signed.pdf";
    quorvant_testkit::write_file(
        path, std::string_view(reinterpret_cast<const char*>((*real)->data()), (*real)->size()));
    // The certificate is self-signed, so its validation is turned off, along with the online
    // status query. What is left to judge is the signature itself and the range it covers.
    const auto r = run_tool({"pdfsig", "-nocert", "-no-ocsp", path});
    EXPECT_NE(r.out.find("Signature is Valid."), std::string::npos) << r.out << r.err;
    // Says that the signed range reaches to the end of the file, with nothing after it left out.
    EXPECT_NE(r.out.find("Total document signed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Signing Time: Nov 14 2023"), std::string::npos) << r.out;
}

// Fills only what the listing test compares. With no signer given, a later name shows that the
// entry was replaced.
quorvant_sign::SignatureInfo signature_info(std::string field, std::optional<std::string> signer) {
    quorvant_sign::SignatureInfo info;
    info.field_name = std::move(field);
    info.is_signed = true;
    info.signer_name = std::move(signer);
    return info;
}

TEST(TrustedCertificates, OnlyDocumentsWithSignaturesAreListedAgainButAllAreRedrawn) {
    QV_REQUIRE_CORPUS();
    auto sign = std::make_shared<::testing::NiceMock<quorvant_sign::testing::FakeService>>();
    auto services = Services::defaults();
    services.sign = sign;
    Session session(services);
    auto a = session.open("a", {}, read_bytes(corpus("pdfjs/issue12337.pdf")), std::nullopt).value();
    auto b = session.open("b", {}, read_bytes(corpus("pdfjs/bug854315.pdf")), std::nullopt).value();
    // Both references are taken after the last open, since adding a document can move the ones
    // already there.
    auto& with = *session.find(b).value();
    auto& without = *session.find(a).value();
    // The list is set by hand because the fake service finds no signatures; this alone makes the
    // second document one that has to be listed again.
    with.signatures = std::make_shared<const std::vector<quorvant_sign::SignatureInfo>>(
        std::vector<quorvant_sign::SignatureInfo>{signature_info("Signature1", {})});
    auto pool_with = with.pool.get(), pool_without = without.pool.get();
    // Exactly one listing is expected, and for this document's bytes. A call for the other
    // document would match no expectation and fail the test, even with a NiceMock.
    EXPECT_CALL(*sign, list_cached(::testing::_, with.bytes, ::testing::_, ::testing::_))
        .WillOnce(::testing::Return(std::vector<quorvant_sign::SignatureInfo>{
            signature_info("Signature1", std::string("CN=x"))}));
    session.set_trusted_certificates({{0x30, 0x00}});
    EXPECT_EQ(session.trust->certificates.size(), 1u);
    // Both documents share the session's new trust object, including the one that has no
    // signatures.
    EXPECT_EQ(with.trust, session.trust);
    EXPECT_EQ(without.trust, session.trust);
    ASSERT_EQ(with.signatures->size(), 1u);
    // The name exists only in the fake's answer, so finding it here shows that the new listing was
    // stored.
    EXPECT_EQ((*with.signatures)[0].signer_name, "CN=x");
    EXPECT_TRUE(without.signatures->empty());
    // A new pool in both documents means that pages are drawn again, also where no signature was
    // listed.
    EXPECT_NE(with.pool.get(), pool_with);
    EXPECT_NE(without.pool.get(), pool_without);
}

// The library's own listing validates: trusting the root certificate that the signature of
// bug854315.pdf carries makes it valid, and a comment re-lists it, permitted, without hashing
// the signed ranges again.
TEST(RebaseSignatures, TrustAndACommentReListWithTheRealService) {
    QV_REQUIRE_CORPUS();
    Session session;
    const auto id =
        session.open("b", {}, read_bytes(corpus("pdfjs/bug854315.pdf")), std::nullopt).value();
    // Looks the list up anew on each call, because trusting a certificate and applying an edit
    // both replace it. A list kept from earlier would show the old status.
    const auto listed = [&] { return (*session.find(id).value()).signatures; };
    ASSERT_TRUE(listed());
    ASSERT_EQ(listed()->size(), 1u);
    // The status before any trust is given, so that the change to Valid can only come from the
    // certificate added below.
    EXPECT_EQ((*listed())[0].status, quorvant_sign::SignatureStatus::Unknown);
    ASSERT_FALSE((*listed())[0].chain.empty());
    // The last certificate in the chain is the root, and its encoded bytes are what the session is
    // told to trust.
    session.set_trusted_certificates({(*listed())[0].chain.back().der});
    EXPECT_EQ((*listed())[0].status, quorvant_sign::SignatureStatus::Valid);
    // The reference is kept across the edit below, so the test relies on the document keeping the
    // same digest cache.
    const auto& digests = *(*session.find(id).value()).digests;
    const auto hashed = digests.counts().digests_computed;
    // At least one digest must have been computed, or the equal counts at the end would say
    // nothing.
    EXPECT_GE(hashed, 1u);

    quorvant_annot::NewAnnotation square;
    square.shape = quorvant_annot::shape::Square{{100, 300, 400, 500}};
    ASSERT_TRUE(session.apply(id, edit::AddAnnotation{square}));
    ASSERT_EQ(listed()->size(), 1u);
    // The comment comes after the signed bytes, so it is reported as a change that the signature
    // permits, and the signature stays valid.
    EXPECT_EQ((*listed())[0].modification.kind,
              quorvant_sign::pdf::types::Modification::Kind::Permitted);
    EXPECT_EQ((*listed())[0].status, quorvant_sign::SignatureStatus::Valid);
    // The count has not moved: the new listing took the digests of the signed ranges from the
    // cache.
    EXPECT_EQ(digests.counts().digests_computed, hashed);
}

}  // namespace

}  // namespace rebase_test
