// The page clipboard on the real engine: copying and cutting, where a paste goes and what it
// carries, the copy permission of the source and the password that opens its bytes, and pasted
// pages saved and read back by peer tools.

#include "edits_fixture.hpp"
#include "quorvant_testkit/corpus.hpp"

namespace clipboard_test {

namespace {

using namespace edits_test;
namespace editing = quorvant_ui::editing;
namespace pa = quorvant_ui::canvas::page_action;

// The path is relative to the corpus directory. Tests that read from it run QV_REQUIRE_CORPUS
// first.
std::string corpus(const std::string& rel) {
    return quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string());
}

// Works on the active tab and dereferences `active` directly, so a document must be open. The page
// numbers are zero-based.
void select(QuorvantApp& app, std::vector<std::uint64_t> pages) {
    app.docs[*app.active].select_pages(pages);
}

TEST(CopyPages, CuttingEveryPageIsRefusedAndChangesNothing) {
    App a;
    const DocId id = a.open("a.pdf", pdf_with_pages(3));
    select(*a.app, {0, 1, 2});
    // The argument true means cut. Taking all three pages would leave the document empty, so the
    // refusal comes before either the clipboard or the document is touched.
    a->copy_pages(true);
    EXPECT_EQ(a.toast(), "A document needs at least one page: copy instead");
    EXPECT_FALSE(a->page_clipboard);
    EXPECT_EQ(a.pages(id), 3u);
    EXPECT_TRUE(a.history(id).empty());

    // An earlier copy stays on the clipboard.
    select(*a.app, {1});
    a->copy_pages(false);
    select(*a.app, {0, 1, 2});
    a->copy_pages(true);
    // Still page 1 from the copy above: a refused cut must not replace the clipboard with {0, 1,
    // 2}.
    ASSERT_TRUE(a->page_clipboard);
    EXPECT_EQ(a->page_clipboard->pages, std::vector<std::uint64_t>{1});
}

TEST(CopyPages, CopyingTheCurrentPageSharesTheDocumentsBytes) {
    App a;
    const DocId id = a.open("report.pdf", pdf_with_pages(4));
    // The rotation makes the current bytes differ from those the file was opened with, so the
    // buffer comparison below shows which of the two the clipboard holds.
    ASSERT_TRUE(a->apply_edit(ed::RotatePages{{0}, 90}));
    // With no page selected, the copy falls back to the page being viewed, here index 2.
    a->docs[0].selected_pages.clear();
    a->docs[0].page = 2;
    a->copy_pages(false);
    EXPECT_EQ(a.toast(), "Copied 1 page");
    ASSERT_TRUE(a->page_clipboard);
    const auto& clip = *a->page_clipboard;
    EXPECT_EQ(clip.name, "report.pdf");
    EXPECT_EQ(clip.pages, std::vector<std::uint64_t>{2});
    EXPECT_EQ(clip.source, id);
    EXPECT_TRUE(clip.allows_copying);
    EXPECT_FALSE(clip.password);
    // The very buffer of the current bytes (with the rotation), not a copy of it.
    EXPECT_EQ(clip.bytes.get(), a.doc(id).bytes.get());
    EXPECT_EQ(a.pages(id), 4u);
}

TEST(CopyPages, CutThroughThePageActionDeletesAndKeepsTheSnapshot) {
    App a;
    const DocId id = a.open("five.pdf", pdf_with_pages(5));
    // Holding this pointer keeps the old buffer alive through the cut, so the address comparison
    // below can't match a new buffer that happens to reuse the same memory.
    const auto before = a.doc(id).bytes;
    // Given out of order on purpose: the clipboard lists the pages in document order, {1, 3}.
    select(*a.app, {3, 1});
    a->docs[0].page_action = pa::kCopyPages;
    a->docs[0].page_action_args.flag = true;  // cut
    EXPECT_TRUE(a->process_pending_edits());
    // The pending action is consumed when it is processed, so a later frame does not cut again.
    EXPECT_FALSE(a->docs[0].page_action);
    ASSERT_TRUE(a->page_clipboard);
    EXPECT_EQ(a->page_clipboard->pages, (std::vector<std::uint64_t>{1, 3}));
    // The snapshot is of the moment before the cut: the cut pages are still in it.
    EXPECT_EQ(a->page_clipboard->bytes.get(), before.get());
    EXPECT_EQ(a.toast(), "Cut 2 pages");
    // Page i is 600 + i wide, so removing pages 1 and 3 from 600..604 leaves 600, 602 and 604.
    EXPECT_EQ(a.widths(id), (std::vector<int>{600, 602, 604}));
    EXPECT_TRUE(a->docs[0].selected_pages.empty());
}

TEST(CopyPages, ARefusedCutKeepsThePagesOnTheClipboardAndInTheDocument) {
    EDITS_REQUIRE_QPDF();
    App a;
    // The empty user password lets the file open without one, while its permissions forbid
    // changes, so the copy half of the cut succeeds and the delete half is refused.
    const DocId id =
        a.open("locked.pdf", encrypted(pdf_with_pages(3), "", {"--modify=none", "--assemble=n"}));
    select(*a.app, {1});
    a->copy_pages(true);
    EXPECT_TRUE(a.toast().starts_with("Delete page failed: ")) << a.toast();
    EXPECT_EQ(a.pages(id), 3u);
    ASSERT_TRUE(a->page_clipboard);
    EXPECT_EQ(a->page_clipboard->pages, std::vector<std::uint64_t>{1});
}

TEST(PastePages, WhereThePagesGoAndWhatTheEditCarries) {
    App a;
    // Nothing is open yet: an empty clipboard is reported even without an active tab.
    a->paste_pages();
    EXPECT_EQ(a.toast(), "Copy or cut pages first");

    // The position is the index the first pasted page will have: one past the last selected page
    // (5 gives 6), or one past the current page when nothing is selected (3 gives 4).
    EXPECT_EQ(editing::paste_position({2, 5}, 0), 6u);
    EXPECT_EQ(editing::paste_position({}, 3), 4u);

    // No session is involved here. The ids 7 and 8 only have to differ, so that the same clipboard
    // can be pasted once into another document and once into its own source.
    editing::PageClipboard clip;
    clip.name = "source.pdf";
    clip.pages = {0, 2};
    clip.bytes = bytes_of(pdf_with_pages(3));
    clip.source = DocId{7};
    clip.password = quorvant_crypt::SecretBytes::from_text("user");
    const auto into_other = editing::paste_edit(clip, DocId{8}, 6);
    EXPECT_EQ(into_other.source_name, "source.pdf");
    EXPECT_EQ(into_other.pages, (std::vector<std::uint64_t>{0, 2}));
    // The edit shares the clipboard's buffer, so a paste does not duplicate the source file in
    // memory.
    EXPECT_EQ(into_other.source.get(), clip.bytes.get());
    EXPECT_EQ(into_other.at, 6u);
    // Field names are kept only when the target is the clipboard's source document, as the last
    // check of this test shows.
    EXPECT_FALSE(into_other.keep_field_names);
    ASSERT_TRUE(into_other.password);
    EXPECT_EQ(into_other.password->text(), "user");
    EXPECT_EQ(ed::Edit(into_other).label().text, "Insert pages from source.pdf");
    EXPECT_TRUE(editing::paste_edit(clip, DocId{7}, 1).keep_field_names) << "same document";
}

TEST(PastePages, ThroughThePageActionReachesTheEngineAndLeavesTheClipboard) {
    App a;
    a.open("a.pdf", pdf_with_pages(2));
    const DocId b = a.open("b.pdf", pdf_with_pages(6));
    // Opening b.pdf made its tab active, so the copy has to switch back to a.pdf first. Nothing is
    // selected there, and its current page is the 600 wide one.
    a->active = 0;
    a->copy_pages(false);
    a->active = 1;
    select(*a.app, {2, 5});
    a->docs[1].page_action = pa::kPastePages;
    EXPECT_TRUE(a->process_pending_edits());
    // The copied page lands after the last selected page, and is selected there.
    EXPECT_EQ(a.pages(b), 7u);
    EXPECT_EQ(a.history(b), std::vector<std::string>{"Insert pages from a.pdf"});
    EXPECT_EQ(a->docs[1].selected_pages, (std::set<std::uint64_t>{6}));
    // The 600 at the end is the page from a.pdf. Page 5 was the last selected, so the paste went
    // in at index 6, behind all six original pages.
    EXPECT_EQ(a.widths(b), (std::vector<int>{600, 601, 602, 603, 604, 605, 600}));
    ASSERT_TRUE(a->page_clipboard);
    EXPECT_EQ(a->page_clipboard->name, "a.pdf");

    if (quorvant_testkit::tool_exists("qpdf")) {
        auto bytes = a->session.save_bytes(b);
        ASSERT_TRUE(bytes) << bytes.error().message();
        quorvant_testkit::TempDir dir;
        quorvant_testkit::write_file(dir.file("out.pdf"),
                                     std::string((*bytes)->begin(), (*bytes)->end()));
        auto checked = quorvant_testkit::run_tool({"qpdf", "--check", dir.file("out.pdf")});
        EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
        EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--show-npages", dir.file("out.pdf")}).out,
                  "7\n");
    }
    a->history_step(true);
    EXPECT_EQ(a.pages(b), 6u);
}

// The pages of a document that forbids copying may be rearranged inside it but never leave
// it through the clipboard.
TEST(PastePages, ASourceThatForbidsCopyingKeepsItsPages) {
    EDITS_REQUIRE_QPDF();
    App a;
    // Opened with an empty user password, the document is held to its permissions, and extraction
    // is denied.
    const DocId locked = a.open("locked.pdf", encrypted(pdf_with_pages(3), "", {"--extract=n"}));
    const DocId open = a.open("open.pdf", pdf_with_pages(2));
    a->active = 0;
    select(*a.app, {1});
    a->copy_pages(false);
    EXPECT_EQ(a.toast(), "Copied 1 page");
    ASSERT_TRUE(a->page_clipboard);
    // The copy itself succeeds and only records the permission. It is the paste that decides,
    // because only then is the target document known.
    EXPECT_FALSE(a->page_clipboard->allows_copying);

    a->active = 1;
    a->paste_pages();
    EXPECT_EQ(a.toast(), "The document's security settings don't allow copying text and images");
    EXPECT_EQ(a.pages(open), 2u);
    // The refusal comes before the engine is asked, so there is no history entry to undo.
    EXPECT_TRUE(a.history(open).empty());

    // Back into the same document the paste goes on to the engine.
    a->active = 0;
    a->paste_pages();
    EXPECT_EQ(a.pages(locked), 4u);
    EXPECT_EQ(a.history(locked), std::vector<std::string>{"Insert pages from locked.pdf"});
}

// qpdf/20-pages.pdf opens with the user password "user". Its bytes stay encrypted, so the
// clipboard carries the password that opens them, and the paste hands it on.
TEST(PastePages, PagesOfAPasswordProtectedFileCarryTheirPassword) {
    QV_REQUIRE_CORPUS();
    App a;
    const DocId src = a.open("20-pages.pdf", corpus("qpdf/20-pages.pdf"), "user");
    a.open("form-document-defaults.pdf", corpus("qpdf/form-document-defaults.pdf"));
    a->active = 0;
    select(*a.app, {4, 5});
    a->copy_pages(false);
    EXPECT_EQ(a.toast(), "Copied 2 pages");
    ASSERT_TRUE(a->page_clipboard);
    const auto& clip = *a->page_clipboard;
    ASSERT_TRUE(clip.password);
    EXPECT_TRUE(clip.allows_copying);
    EXPECT_EQ(clip.bytes.get(), a.doc(src).bytes.get());

    // The bytes do not open without it, and do with it.
    EXPECT_FALSE(a->session.prepare_open("x.pdf", std::nullopt, clip.bytes, std::nullopt));
    auto opened = a->session.prepare_open("x.pdf", std::nullopt, clip.bytes,
                                          std::string(clip.password->text()));
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());

    a->active = 1;
    // This edit is only inspected, never applied. The real paste follows below and chooses its own
    // position.
    const auto edit = editing::paste_edit(clip, a->docs[1].doc, 1);
    ASSERT_TRUE(edit.password);
    EXPECT_TRUE(*edit.password == *clip.password);

    // Pasted into the unencrypted document, the pages' text reads back.
    if (!quorvant_testkit::tool_exists("pdftotext")) return;
    const DocId dst = a->docs[1].doc;
    const std::size_t before = a.pages(dst);
    a->paste_pages();
    ASSERT_EQ(a.pages(dst), before + 2);
    auto bytes = a->session.save_bytes(dst);
    ASSERT_TRUE(bytes) << bytes.error().message();
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("out.pdf"),
                                 std::string((*bytes)->begin(), (*bytes)->end()));
    // The paste leaves its new pages selected, so the lowest selected index is the first of them.
    // pdftotext counts pages from 1, hence the + 1.
    const auto first = *a->docs[1].selected_pages.begin() + 1;
    auto text = [](const std::string& path, std::uint64_t from, std::uint64_t to,
                   std::vector<std::string> extra) {
        std::vector<std::string> args{"pdftotext"};
        args.insert(args.end(), extra.begin(), extra.end());
        for (const std::string& s : {std::string("-f"), std::to_string(from), std::string("-l"),
                                     std::to_string(to), path, std::string("-")})
            args.push_back(s);
        // The exit code is not looked at, so a run that fails may simply give empty text.
        return quorvant_testkit::run_tool(args).out;
    };
    const std::string source = (quorvant_testkit::corpus_dir() / "qpdf/20-pages.pdf").string();
    // Zero-based pages 4 and 5 are pages 5 and 6 to pdftotext. Only the source needs the password.
    const auto want = text(source, 5, 6, {"-upw", "user"});
    // Without this check, two runs that both printed nothing would compare as equal.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(text(dir.file("out.pdf"), first, first + 1, {}), want);
}

// A cut in one corpus file, saved, read by qpdf; the undo brings the pages back.
TEST(CopyPages, ACutInACorpusFileSavesAndUndoes) {
    QV_REQUIRE_CORPUS();
    EDITS_REQUIRE_QPDF();
    App a;
    const DocId id = a.open("20-pages.pdf", corpus("qpdf/20-pages.pdf"), "user");
    // The first and the last of the twenty pages, so the cut touches both ends of the document.
    select(*a.app, {0, 19});
    a->copy_pages(true);
    ASSERT_EQ(a.toast(), "Cut 2 pages");
    EXPECT_EQ(a.pages(id), 18u);

    auto check = [&](int want_pages) {
        auto bytes = a->session.save_bytes(id);
        // A failed ASSERT leaves only this lambda; the rest of the test still runs.
        ASSERT_TRUE(bytes) << bytes.error().message();
        quorvant_testkit::TempDir dir;
        quorvant_testkit::write_file(dir.file("out.pdf"),
                                     std::string((*bytes)->begin(), (*bytes)->end()));
        // The saved file is still encrypted after the cut, so qpdf needs the password here too.
        auto checked = quorvant_testkit::run_tool(
            {"qpdf", "--password=user", "--check", dir.file("out.pdf")});
        EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
        auto n = quorvant_testkit::run_tool(
            {"qpdf", "--password=user", "--show-npages", dir.file("out.pdf")});
        EXPECT_EQ(n.out, std::to_string(want_pages) + "\n");
    };
    check(18);
    a->history_step(true);
    // A cut has no label of its own: in the history it is the deletion of the pages.
    EXPECT_EQ(a.toast(), "Undid Delete pages");
    EXPECT_EQ(a.pages(id), 20u);
    // The tab keeps its own page count beside the engine's, and the undo must bring both back to
    // 20.
    EXPECT_EQ(a->docs[0].page_count, 20u);
    check(20);
}

}  // namespace

}  // namespace clipboard_test
