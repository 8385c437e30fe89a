// Saving documents with the real engine on corpus files, read back with qpdf (and pdfsig for
// signed files): incremental updates in place, full rewrites under "Save as", files changed on
// disk, failures that write nothing and run no follow-up, and reverting.

#include "built_surfaces.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace save_doc_test {

namespace {

using quorvant_ui::app::DocId;
using quorvant_ui::app::FrameServices;
using quorvant_ui::app::QuorvantApp;
namespace e = quorvant_engine::edit;
namespace fs = std::filesystem;
namespace tk = quorvant_testkit;

// Runs the app with the disk watch and the recovery store replaced by recorders, while saving
// itself works on real files in a temporary folder. The callbacks capture `this`, so a Saver must
// not move once built.
struct Saver {
    // The answer the app gets when it asks whether the file changed behind its back. It is set by
    // hand and does not follow what is really on disk.
    bool disk_differs = false;
    using Stamp = quorvant_ui::platform::file_watch::Stamp;
    // The stamps the app reported after saves, in order; an empty entry would mean that it had
    // none to give.
    std::vector<std::optional<Stamp>> known;
    // Names of the documents whose recovery data the app asked to drop.
    std::vector<std::string> forgotten;
    std::unique_ptr<QuorvantApp> app;
    tk::TempDir dir;

    Saver() {
        FrameServices s;
        ui_test::with_built_surfaces(s);
        s.disk_differs = [this](const QuorvantApp&, DocId, const std::string&) {
            return disk_differs;
        };
        s.known_as = [this](QuorvantApp&, DocId, const std::optional<Stamp>& st) {
            known.push_back(st);
        };
        s.forget_recovery = [this](QuorvantApp& a, DocId id) {
            // The name is looked up during the call, so it is the one the document has at that
            // moment; "?" marks a document the session no longer holds.
            forgotten.push_back(a.session.find(id) ? (*a.session.find(id))->name : "?");
        };
        app = std::make_unique<QuorvantApp>(std::move(s));
    }

    // Copies a corpus file into the temporary folder and opens it from there in a new tab.
    DocId open_copy(const std::string& rel) {
        // The corpus subfolder is dropped, so pdfjs/autoprint.pdf lands directly in the temporary
        // folder as autoprint.pdf.
        const std::string path = dir.file(fs::path(rel).filename().string());
        fs::copy_file(tk::corpus_dir() / rel, path, fs::copy_options::overwrite_existing);
        // copy_file carries the source's permissions over. From a read-only corpus the copy would
        // be read-only too, and a save in place would be refused.
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        const std::string data = tk::read_file(path);
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
        auto id = app->session.open(fs::path(path).filename().string(), path, bytes, std::nullopt);
        EXPECT_TRUE(id) << rel;
        // ASSERT cannot be used in a function that returns a value, so a failed open is reported
        // above and ends here with an empty id.
        if (!id) return {};
        app->docs.push_back(quorvant_ui::canvas::DocView::make(
            *id, (*app->session.find(*id))->info, app->view_defaults));
        app->active = app->docs.size() - 1;
        return *id;
    }
    // The id must belong to an open document, as the lookup is not checked. The tests call this
    // again after each step instead of keeping the reference, so they see the current state.
    const quorvant_engine::document::Document& doc(DocId id) { return **app->session.find(id); }
    std::string toast() const { return app->toast.value_or(""); }
};

// qpdf exits with 0 for a sound file, 3 for warnings and 2 for errors.
int qpdf_check(const std::string& path) {
    return tk::run_tool({"qpdf", "--check", path}).exit_code;
}

// Keeps just the validation lines, so that two files can be compared without their paths and other
// details. Certificate checks and online revocation queries are turned off, which leaves a verdict
// that depends on the file's bytes and not on the network or the machine's trust store.
std::string pdfsig_verdicts(const std::string& path) {
    auto r = tk::run_tool({"pdfsig", "-nocert", "-no-ocsp", path});
    std::string verdicts;
    std::size_t at = 0;
    while ((at = r.out.find("Signature Validation:", at)) != std::string::npos) {
        const auto end = r.out.find('\n', at);
        verdicts += r.out.substr(at, end - at) + "\n";
        // Going on from the line's end finds the next signature. If the last line has no newline,
        // `end` is npos, the rest of the text is taken and the next search finds nothing, which
        // ends the loop.
        at = end;
    }
    return verdicts;
}

TEST(SaveDoc, EditedDocumentSavedInPlaceAppendsAnIncrementalUpdate) {
    QV_REQUIRE_CORPUS();
    for (const std::string rel :
         {"pdfjs/Test-plusminus.pdf", "pdfjs/annotation-line.pdf", "pdfjs/autoprint.pdf"}) {
        SCOPED_TRACE(rel);
        Saver s;
        const DocId id = s.open_copy(rel);
        const std::string path = *s.doc(id).path;
        const std::string old_bytes = tk::read_file(path);
        // A corpus file may already have warnings of its own, so its state before the save is the
        // measure for the state after it.
        const int check_before = qpdf_check(path);
        ASSERT_TRUE(s.app->apply_edit(e::RotatePages{{0}, 90})) << s.toast();
        ASSERT_TRUE(s.doc(id).modified);
        // Set by hand, so that the save can be seen to clear it.
        s.app->docs[0].file_changed = true;

        int follow_ups = 0;
        // A full rewrite is asked for on purpose: the target is the document's own path, and that
        // decides against it.
        ASSERT_TRUE(s.app->save_doc_to_then(id, path, /*full=*/true,
                                            [&](QuorvantApp&) { ++follow_ups; }))
            << s.toast();
        EXPECT_EQ(follow_ups, 1);
        EXPECT_EQ(s.toast(), "Saved " + fs::path(path).filename().string());
        const std::string new_bytes = tk::read_file(path);
        // The document's own file is updated in place even when a full rewrite was asked for.
        ASSERT_GT(new_bytes.size(), old_bytes.size());
        // The old file must be an unchanged prefix of the new one, which is what makes the save an
        // incremental update.
        EXPECT_EQ(new_bytes.compare(0, old_bytes.size(), old_bytes), 0);
        // The exit code must not rise: a file that gave 0 must still give 0, one that gave 3 may
        // keep its warnings. A negative code from before counts as 0.
        EXPECT_LE(qpdf_check(path), std::max(check_before, 0));
        // The page count is compared with the untouched corpus file, since the copy has been
        // overwritten.
        EXPECT_EQ(tk::run_tool({"qpdf", "--show-npages", path}).out,
                  tk::run_tool({"qpdf", "--show-npages", (tk::corpus_dir() / rel).string()}).out);
        EXPECT_FALSE(s.doc(id).modified);
        EXPECT_FALSE(s.app->docs[0].file_changed);
        // The watch learns the file as the save left it.
        ASSERT_EQ(s.known.size(), 1u);
        ASSERT_TRUE(s.known[0]);
        EXPECT_EQ(s.known[0], Saver::Stamp::at(path));
        // The size is that of the grown file, so the stamp was taken after the write. An earlier
        // stamp would make the app's own save look like a change by someone else.
        EXPECT_EQ(s.known[0]->size, new_bytes.size());
        EXPECT_EQ(s.forgotten.size(), 1u);
        // No temporary file is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(s.dir.path()), fs::directory_iterator{}), 1);

        // The saved file opens again and carries the turned page.
        auto again = s.app->session.prepare_open(
            "again.pdf", path,
            std::make_shared<const std::vector<std::uint8_t>>(new_bytes.begin(), new_bytes.end()),
            std::nullopt);
        ASSERT_TRUE(again) << rel;
        EXPECT_EQ(again->info.pages[0].rotation, s.doc(id).info.pages[0].rotation);
        EXPECT_EQ(again->load_error, std::nullopt);
    }
}

TEST(SaveDoc, SaveAsRewritesFullyAndTheDocumentMovesToTheNewPath) {
    QV_REQUIRE_CORPUS();
    Saver s;
    const DocId id = s.open_copy("pdfjs/annotation-line.pdf");
    const std::string old_bytes = tk::read_file(*s.doc(id).path);
    ASSERT_TRUE(s.app->apply_edit(e::RotatePages{{0}, 90})) << s.toast();
    const std::string target = s.dir.file("copy.pdf");
    ASSERT_TRUE(s.app->save_doc_to(id, target, /*full=*/true)) << s.toast();
    EXPECT_EQ(s.toast(), "Saved copy.pdf");
    const std::string written = tk::read_file(target);
    // Unlike in the test above, the old bytes are not a prefix: the new file was composed anew.
    EXPECT_NE(written.compare(0, old_bytes.size(), old_bytes), 0);
    EXPECT_EQ(qpdf_check(target), 0);
    // Later saves go to the copy, as the document now takes it for its own file.
    EXPECT_EQ(s.doc(id).path, target);
    EXPECT_EQ(s.doc(id).name, "copy.pdf");
    // The original file is left as it was.
    EXPECT_EQ(tk::read_file(s.dir.file("annotation-line.pdf")), old_bytes);
}

TEST(SaveDoc, SignedDocumentIsNeverRewritten) {
    QV_REQUIRE_CORPUS();
    Saver s;
    const DocId id = s.open_copy("qpdf/digitally-signed.pdf");
    const std::string source = *s.doc(id).path;
    const std::string old_bytes = tk::read_file(source);
    const std::string verdicts = pdfsig_verdicts(source);
    // Without a valid signature to begin with, equal verdicts at the end would prove nothing.
    ASSERT_NE(verdicts.find("Signature is Valid."), std::string::npos) << verdicts;
    (void)s.app->apply_edit(e::RotatePages{{0}, 90});  // refused or appended: both keep it signed

    const std::string target = s.dir.file("signed-copy.pdf");
    ASSERT_TRUE(s.app->save_doc_to(id, target, /*full=*/true)) << s.toast();
    const std::string written = tk::read_file(target);
    // Equal size is allowed, because a refused rotation leaves nothing to append.
    ASSERT_GE(written.size(), old_bytes.size());
    // The signature covers byte ranges of the original, so these must survive even though a full
    // rewrite was asked for.
    EXPECT_EQ(written.compare(0, old_bytes.size(), old_bytes), 0);
    EXPECT_EQ(pdfsig_verdicts(target), verdicts);
}

TEST(SaveDoc, FileChangedOnDiskWaitsForTheOverwriteQuestion) {
    QV_REQUIRE_CORPUS();
    Saver s;
    const DocId id = s.open_copy("pdfjs/Test-plusminus.pdf");
    const std::string path = *s.doc(id).path;
    ASSERT_TRUE(s.app->apply_edit(e::RotatePages{{0}, 90}));
    // The text on disk is one the app would never write, so an overwrite could not go unnoticed.
    tk::write_file(path, "changed by someone else");
    s.disk_differs = true;

    int follow_ups = 0;
    // False here means "not yet": the target is kept in pending_overwrite, and the follow-up does
    // not run while the question is open.
    EXPECT_FALSE(s.app->save_doc_to_then(id, path, false, [&](QuorvantApp&) { ++follow_ups; }));
    EXPECT_EQ(tk::read_file(path), "changed by someone else");
    ASSERT_TRUE(s.app->pending_overwrite);
    EXPECT_EQ(s.app->pending_overwrite->target, path);
    EXPECT_EQ(s.app->pending_overwrite->doc, id);
    ASSERT_TRUE(s.app->dialog);
    EXPECT_EQ(s.app->dialog->kind, quorvant_ui::state::DialogKind::OverwriteChanged);
    EXPECT_EQ(follow_ups, 0);
    EXPECT_TRUE(s.doc(id).modified);

    // Another file is not the document's own: no question.
    s.app->dialog.reset();
    // disk_differs is still true, so it is the other target that avoids the question.
    EXPECT_TRUE(s.app->save_doc_to_then(id, s.dir.file("elsewhere.pdf"), false,
                                        [&](QuorvantApp&) { ++follow_ups; }));
    EXPECT_EQ(follow_ups, 1);
}

TEST(SaveDoc, FailuresWriteNothingAndDropTheFollowUp) {
    QV_REQUIRE_CORPUS();
    Saver s;
    const DocId id = s.open_copy("pdfjs/Test-plusminus.pdf");
    ASSERT_TRUE(s.app->apply_edit(e::RotatePages{{0}, 90}));
    int follow_ups = 0;
    auto count = [&](QuorvantApp&) { ++follow_ups; };

    // An I/O error names the target as passed.
    const std::string missing = s.dir.file("no-such-folder/out.pdf");
    EXPECT_FALSE(s.app->save_doc_to_then(id, missing, false, count));
    // Just the start is compared, since the system's own wording of the error follows it.
    EXPECT_TRUE(s.toast().starts_with("Couldn't save " + missing + ": ")) << s.toast();

    // A read-only file stays as it was.
    const std::string locked = s.dir.file("locked.pdf");
    tk::write_file(locked, "old");
    // The permissions are replaced, not added to, so no write bit is left.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(s.app->save_doc_to_then(id, locked, false, count));
    EXPECT_EQ(s.toast(), "Couldn't save " + locked +
                             ": the file is read-only; save a copy with Save As");
    EXPECT_EQ(tk::read_file(locked), "old");

    // A document that is gone.
    EXPECT_FALSE(s.app->save_doc_to_then(DocId{9999}, s.dir.file("x.pdf"), false, count));
    EXPECT_EQ(s.toast(), "The document was closed before it could be saved.");

    // One counter serves the three failed saves, so a single follow-up run by mistake would show
    // here.
    EXPECT_EQ(follow_ups, 0);
    EXPECT_TRUE(s.doc(id).modified);
    // No stamp was reported either: the watch must not learn about a file that was not saved.
    EXPECT_TRUE(s.known.empty());
}

TEST(SaveDoc, RevertReloadsTheLastSavedBytes) {
    QV_REQUIRE_CORPUS();
    Saver s;
    const DocId id = s.open_copy("pdfjs/Test-plusminus.pdf");
    const auto rotation = s.doc(id).info.pages[0].rotation;
    ASSERT_TRUE(s.app->apply_edit(e::RotatePages{{0}, 90}));
    ASSERT_TRUE(s.app->save_doc_to(id, *s.doc(id).path, false));
    const auto saved_rotation = s.doc(id).info.pages[0].rotation;
    // The saved state and the state at opening must differ, or the test could not tell which of
    // them revert brings back.
    EXPECT_NE(saved_rotation, rotation);

    ASSERT_TRUE(s.app->apply_edit(e::RotatePages{{0}, 90}));
    // A half-typed field and a changed widget stand for form state made after the save. It belongs
    // to the discarded edits and must go with them.
    s.app->docs[0].forms.focus = quorvant_ui::tools::forms_ui::Focus{.field_name = "f", .text = "typed"};
    s.app->docs[0].changed_widgets.insert({"f", 0});
    s.app->revert_active();
    EXPECT_EQ(s.toast(), "Reverted to the last saved version");
    EXPECT_EQ(s.doc(id).info.pages[0].rotation, saved_rotation);
    EXPECT_FALSE(s.doc(id).modified);
    EXPECT_FALSE(s.app->docs[0].forms.focus);
    EXPECT_TRUE(s.app->docs[0].changed_widgets.empty());
}


TEST(SaveDoc, ADocumentWithNoFileBehindItIsWrittenWhole) {
    // A document made in memory (from a photo, images or the clipboard) whose first save was an
    // update kept every state it went through: here a page of 200 KB that was deleted before
    // the save stayed in the file as its earlier revision.
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    // Letters drawn evenly from 26 carry about 4.7 bits each, so 200,000 of them take well over
    // 100 KB even when compressed. The limit of 20,000 bytes below therefore catches the page's
    // content in either form.
    std::string noise(200'000, '\0');
    std::uint32_t x = 12345;
    for (char& c : noise) {
        // The fixed seed and the wrap-around of 32-bit unsigned arithmetic give the same text on
        // each run. The letter comes from the upper bits, because the low bits of such a generator
        // repeat after short periods.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>('a' + (x >> 16) % 26);
    }
    // The noise has no line breaks and follows a percent sign, so the page's content stream is one
    // long comment and draws nothing.
    const std::string made = tk::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >> endobj\n"
        "5 0 obj << /Length {{len}} >>\nstream\n% " + noise + "\nendstream\nendobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    Saver s;
    ASSERT_TRUE(s.app->open_created_bytes(
        "photo.pdf", quorvant_core::Result<quorvant_engine::doc_state::Bytes, std::string>(
                         std::make_shared<const std::vector<std::uint8_t>>(made.begin(), made.end()))));
    ASSERT_EQ(s.app->docs.size(), 1u);
    const DocId id = s.app->docs[0].doc;
    // No path means that there is no file an update could be appended to.
    ASSERT_FALSE(s.doc(id).path);
    // Page indexes start at 0, so this removes the second page, the one with the noise.
    ASSERT_TRUE(s.app->apply_edit(e::DeletePages{{1}})) << s.toast();
    const std::string target = s.dir.file("photo.pdf");
    // An incremental save is asked for, yet the file must come out whole. The empty function means
    // that nothing follows the save.
    ASSERT_TRUE(s.app->save_doc_to_then(id, target, /*full=*/false, {})) << s.toast();
    EXPECT_EQ(s.toast(), "Saved photo.pdf");
    const std::string saved = tk::read_file(target);
    EXPECT_LT(saved.size(), 20'000u) << "the deleted page stayed in the file";
    // Finds the text if it was left uncompressed; the size limit above covers a compressed copy.
    EXPECT_EQ(saved.find(noise.substr(0, 64)), std::string::npos);
    std::size_t eofs = 0;
    // An incremental update ends with an end-of-file mark of its own, so the number of marks is
    // the number of revisions.
    for (std::size_t at = saved.find("%%EOF"); at != std::string::npos; at = saved.find("%%EOF", at + 1))
        ++eofs;
    EXPECT_EQ(eofs, 1u) << "one revision";
    EXPECT_EQ(qpdf_check(target), 0);
    EXPECT_EQ(tk::run_tool({"qpdf", "--show-npages", target}).out, "1\n");
    EXPECT_FALSE(s.doc(id).modified);
    // Saved once, it has a file: the next save appends to it as usual.
    ASSERT_TRUE(s.doc(id).path);
    ASSERT_TRUE(s.app->apply_edit(e::RotatePages{{0}, 90})) << s.toast();
    ASSERT_TRUE(s.app->save_doc_to_then(id, *s.doc(id).path, /*full=*/false, {})) << s.toast();
    const std::string again = tk::read_file(target);
    ASSERT_GT(again.size(), saved.size());
    // The whole first file is a prefix of the second, which shows an update and not another
    // rewrite.
    EXPECT_EQ(again.compare(0, saved.size(), saved), 0);
}

}  // namespace

}  // namespace save_doc_test
