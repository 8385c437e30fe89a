// Files written into a chosen folder, and the Split and Extract Pages workflows on real
// documents, checked with qpdf and pdftotext.

#include "quorvant_edit/testing/images.hpp"
#include "open_fixture.hpp"

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_engine/split.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/workflows/file_names.hpp"
#include "quorvant_ui/app/image_copy.hpp"
#include "quorvant_ui/canvas/page_out.hpp"
#include "quorvant_xfa/testing/fake.hpp"
#include "images/image_fakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace split_extract_test {

namespace {

using namespace files_test;
using quorvant_testkit::read_file;
using quorvant_testkit::run_tool;
using quorvant_testkit::TempDir;
using quorvant_testkit::write_file;
using quorvant_ui::workflows::files::OutputFile;
namespace pk = quorvant_ui::platform::pickers;

// Builds a path inside the shared test corpus. Tests that pass such a path run QV_REQUIRE_CORPUS()
// first, and ExtractCase reads the corpus in its constructor, so the macro must come before that
// object is made.
std::string corpus(const char* name) { return (quorvant_testkit::corpus_dir() / name).string(); }

// The file dialogs of a test: each answers with `paths` at once, or is held until `release`.
struct Pickers {
    // An empty list stands for a cancelled dialog. The list is read when the answer is sent, so a
    // held request gets the paths set at the time of `release`.
    std::vector<std::string> paths;
    bool hold = false;
    // Counts requests whether they are answered at once or held, so 0 proves that no dialog was
    // asked for.
    int shown = 0;
    std::optional<pk::Waiting> held;
    std::optional<pk::Ask> last;

    // The lambda keeps `this`, so a Pickers must stay at its address while the application can
    // still ask for a dialog. It is a member of Real for that reason, next to the app it serves.
    void install(Fixture& f) {
        f.app->services().show_picker = [this](QuorvantApp& app, pk::Waiting r) {
            ++shown;
            // Copied before the request can be moved away below, so a test can still look at what
            // the dialog was asked to offer.
            last = r.ask;
            if (hold) {
                held = std::move(r);
                return;
            }
            // The answer goes onto the application's queue with the request's own guard and
            // continuation; the continuation is not called here. A test therefore has to run
            // frames before the effects of a choice can be seen.
            app.pickers.picked->push(pk::Picked{r.guard, paths, std::move(r.then)});
        };
    }
    // ASSERT_TRUE returns from this function and not from the test that called it, so releasing
    // with nothing held is reported while the caller runs on.
    void release(Fixture& f) {
        ASSERT_TRUE(held);
        f.app->pickers.picked->push(pk::Picked{held->guard, paths, std::move(held->then)});
        // Moving out of the request leaves the optional engaged. Without the reset a second
        // `release` would send a continuation that has already been moved from.
        held.reset();
    }
};

// The whole application with the real editing engine behind it.
struct Real : Fixture {
    Pickers pickers;
    explicit Real(const std::string& folder) {
        // Takes just the edit service from the defaults; the other services stay as the Fixture
        // set them. The base is built before this body runs, so `app` is there to be changed.
        app->services().apply_edit = quorvant_ui::app::FrameServices::defaults().apply_edit;
        pickers.paths = {folder};
        pickers.install(*this);
        settle();
    }
    // A failed open ends this helper but not the calling test, which then goes on without the
    // document it expects.
    void open_file(const std::string& name, const std::string& bytes) {
        auto r = app->open_bytes_with_focus(name, bytes_of(bytes), true);
        ASSERT_TRUE(r) << r.error();
    }
    // No toast reads as an empty string, which no non-empty prefix can match, so `until_toast`
    // keeps waiting in that case.
    std::string toast() const { return app->toast.value_or(""); }
    // Frames until the toast starts with `prefix`.
    bool until_toast(std::string_view prefix) {
        return pump(*this, [&] { return toast().starts_with(prefix); });
    }
};

OutputFile out(std::string name, std::string text) {
    return {std::move(name), bytes_of(text)};
}

// Lists whatever the folder holds, including subfolders and dangling links, since the entries are
// not filtered by type.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // The iterator's order is unspecified, so the names are sorted by byte. A space sorts before a
    // dot, which is why "a (2).txt" comes ahead of "a.txt" in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives -1 when qpdf exits with anything but 0, so an unreadable file fails a comparison with a
// page count instead of making std::stoi throw.
int npages(const std::string& path) {
    auto r = run_tool({"qpdf", "--show-npages", path});
    return r.exit_code == 0 ? std::stoi(r.out) : -1;
}

// qpdf also exits non-zero for mere warnings, so a file passes when the check has nothing at all
// to report. The failure is not fatal, and a loop over several files reports each bad one.
void expect_sound(const std::string& path) {
    auto r = run_tool({"qpdf", "--check", path});
    EXPECT_EQ(r.exit_code, 0) << path << "\n" << r.out << r.err;
}

// `page` counts from 1, as pdftotext does. Giving the same number as first and last page limits
// the text to that page, and the final "-" sends it to standard output.
std::string page_text(const std::string& path, int page) {
    const std::string p = std::to_string(page);
    return run_tool({"pdftotext", "-f", p, "-l", p, "-layout", path, "-"}).out;
}

TEST(WriteFiles, NamesAreCheckedFirstAndOutcomesAreNotices) {
    {
        SCOPED_TRACE("the empty list still asks and says so");
        TempDir dir;
        Real f(dir.path());
        f.app->write_files({}, "Save");
        ASSERT_TRUE(f.until_toast("Wrote"));
        // Zero takes the plural form, and the folder is still asked for although there is nothing
        // to put in it.
        EXPECT_EQ(f.toast(), "Wrote 0 files to " + dir.path());
        EXPECT_EQ(f.pickers.shown, 1);
    }
    {
        SCOPED_TRACE("a bad name in third place writes nothing and opens no dialog");
        TempDir dir;
        Real f(dir.path());
        // Two good names come before the bad one, so a check made file by file during writing
        // would leave a.txt and b.txt behind.
        f.app->write_files({out("a.txt", "a"), out("b.txt", "b"), out("c/d.txt", "c")}, "Save");
        EXPECT_EQ(f.toast(), "Couldn't write c/d.txt: the name is not a plain file name");
        // A dialog or a write could come some frames later, so a few frames run before their
        // absence is checked.
        for (int i = 0; i < 5; ++i) f.step();
        EXPECT_EQ(f.pickers.shown, 0);
        EXPECT_TRUE(names_in(dir.path()).empty());
    }
    {
        SCOPED_TRACE("names the folder holds are numbered around; nothing there changes");
        TempDir dir;
        write_file(dir.file("b.txt"), "kept");
        // The existing file is made read-only. The new text must go to another name, which needs
        // no write access to this one.
        ASSERT_EQ(::chmod(dir.file("b.txt").c_str(), 0444), 0);
        std::filesystem::create_directory(dir.file("c.txt"));
        write_file(dir.file("c (2).txt"), "kept too");
        ::symlink("nowhere", dir.file("a.txt").c_str());  // a dangling link holds its name
        Real f(dir.path());
        f.app->write_files({out("a.txt", "a"), out("b.txt", "b"), out("c.txt", "c")}, "Save");
        ASSERT_TRUE(f.until_toast("Wrote"));
        EXPECT_EQ(f.toast(), "Wrote 3 files to " + dir.path());
        // Each name moves to the first free number: a.txt is held by the link and becomes "a
        // (2).txt", b.txt becomes "b (2).txt", and c.txt is a folder with "c (2).txt" also taken,
        // so it becomes "c (3).txt". Four old entries and three new ones make seven.
        EXPECT_EQ(names_in(dir.path()),
                  (std::vector<std::string>{"a (2).txt", "a.txt", "b (2).txt", "b.txt",
                                            "c (2).txt", "c (3).txt", "c.txt"}));
        EXPECT_EQ(read_file(dir.file("b.txt")), "kept");
        EXPECT_EQ(read_file(dir.file("c (2).txt")), "kept too");
        EXPECT_EQ(read_file(dir.file("b (2).txt")), "b");
        EXPECT_EQ(read_file(dir.file("c (3).txt")), "c");
        // Writing through the dangling link would have created its target in this folder.
        EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
    }
    {
        SCOPED_TRACE("a failure stops and says so");
        TempDir dir;
        write_file(dir.file("not a folder"), "");
        // The chosen "folder" is an empty regular file, so the first write has to fail with the
        // system's own error text.
        Real f(dir.file("not a folder"));
        f.app->write_files({out("a.txt", "a"), out("b.txt", "b")}, "Save");
        ASSERT_TRUE(f.until_toast("Couldn't write"));
        // The notice names the first file, and the sorted listing below shows that nothing was
        // left beside the chosen path.
        EXPECT_EQ(f.toast(), "Couldn't write a.txt: Not a directory");
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"not a folder"}));
    }
    {
        SCOPED_TRACE("a folder typed into the dialog that is not there yet is made");
        TempDir dir;
        // Neither "typed" nor "new folder" exists, so two levels have to be made.
        Real f(dir.file("typed/new folder"));
        f.app->write_files({out("a.txt", "a"), out("b.txt", "b")}, "Save");
        ASSERT_TRUE(f.until_toast("Wrote"));
        EXPECT_EQ(f.toast(), "Wrote 2 files to " + dir.file("typed/new folder"));
        EXPECT_EQ(names_in(dir.file("typed/new folder")), (std::vector<std::string>{"a.txt", "b.txt"}));
    }
    {
        SCOPED_TRACE("a cancelled dialog shows nothing; one file is one file");
        TempDir dir;
        Real f(dir.path());
        f.pickers.paths.clear();
        // Counting notices catches one that was shown and replaced or cleared, which a look at the
        // current toast could miss.
        const auto shown = f.app->notices_shown;
        f.app->write_files({out("a.txt", "a")}, "Save");
        for (int i = 0; i < 5; ++i) f.step();
        EXPECT_EQ(f.app->notices_shown, shown);
        // The same application now gets a real answer, which shows that the cancelled request does
        // not block the next one.
        f.pickers.paths = {dir.path()};
        write_file(dir.file("a.txt"), "old");
        f.app->write_files({out("a.txt", "new")}, "Save");
        ASSERT_TRUE(f.until_toast("Wrote"));
        EXPECT_EQ(f.toast(), "Wrote 1 file to " + dir.path());
        EXPECT_EQ(read_file(dir.file("a.txt")), "old");
        EXPECT_EQ(read_file(dir.file("a (2).txt")), "new");
    }
}

// "Save image" writes the image's own file under its page and number; an embedded file's
// stored name is cleaned before it is offered.
TEST(WriteFiles, SaveImageWritesOneFile) {
    QV_REQUIRE_CORPUS();
    const auto& row = images_test::kCorpusImages[0];
    TempDir dir;
    Real f(dir.path());
    auto pages = std::make_shared<images_test::PageList>();
    // The session is replaced before the file is opened, because a document opened earlier would
    // belong to the old session.
    f.app->session = quorvant_engine::Session(images_test::image_services(pages));
    f.open_file("a.pdf", read_file(corpus(row.file)));
    // The list is shared with the services by pointer, so it can be filled after the file is open
    // and before the action asks for the image.
    pages->images = {quorvant_edit::testing::placed_image(row.box, std::pair{row.object, std::uint16_t{0}}, false)};
    // The action counts from 0, while the offered name counts from 1: page 0 and image 0 give
    // "Image page 1 #1".
    quorvant_ui::app::page_image_action(*f.app, 0, {quorvant_ui::canvas::ImageAction::Save, 0, 0});
    ASSERT_TRUE(f.until_toast("Wrote")) << f.toast();
    EXPECT_EQ(f.toast(), "Wrote 1 file to " + dir.path());
    const auto names = names_in(dir.path());
    ASSERT_EQ(names.size(), 1u);
    // The extension is left out of the comparison because it depends on the kind of image the
    // corpus row names.
    EXPECT_TRUE(names[0].starts_with("Image page 1 #1.")) << names[0];
    EXPECT_GT(std::filesystem::file_size(dir.file(names[0])), 0u);
}

TEST(WriteFiles, AnAttachmentIsOfferedUnderItsCleanedName) {
    TempDir dir;
    Real f(dir.path());
    // Replaces the reading of attachments with a fixed single byte, whatever document and index
    // are asked for. The entry added below has no stored data behind it.
    f.app->file_seams.attachment_reader = [](const quorvant_engine::document::Document&,
                                             std::size_t) -> quorvant_ui::platform::open_worker::ByteReader {
        return [] {
            return quorvant_core::Result<std::vector<std::uint8_t>, std::string>(
                std::vector<std::uint8_t>{'x'});
        };
    };
    f.open_file("holder.pdf", pdf_with_pages(1));
    // The attachment is put straight into the document's info, since the built PDF has none. Its
    // name holds a right-to-left override, which makes the text after it display reversed, and a
    // tab.
    f.app->session.documents[0].info.attachments.push_back(
        {std::nullopt, "invoice\u202Efdp.exe\t.pdf", {}, {}});
    f.pickers.paths = {dir.file("saved.pdf")};
    f.app->attachment_action(f.app->docs[0].doc, 0, false);
    // The request is made inside `attachment_action` itself, so no frame has to run before it is
    // looked at.
    ASSERT_TRUE(f.pickers.last);
    // Both the override and the tab are dropped and nothing takes their place; the visible letters
    // stay in their stored order.
    EXPECT_EQ(f.pickers.last->file_name, "invoicefdp.exe.pdf");
}

TEST(SplitActive, EveryTwoPagesOfAFivePageReport) {
    QV_REQUIRE_CORPUS();
    TempDir src, dir;
    // Cuts the first five pages of a longer document into a file of their own. It goes into `src`,
    // so the listings of `dir` hold nothing but the split's output.
    ASSERT_EQ(run_tool({"qpdf", "--empty", "--pages", corpus("pdfjs/tracemonkey.pdf"), "1-5", "--",
                        src.file("Report.pdf")})
                  .exit_code,
              0);
    Real f(dir.path());
    f.open_file("Report.pdf", read_file(src.file("Report.pdf")));
    quorvant_ui::dialogs::SplitPlan plan;
    plan.mode = 0;
    // Five pages in twos give 1-2, 3-4 and a last part with page 5 alone, which is named "page"
    // and not "pages".
    plan.pages_per_file = 2;
    f.app->split_active(plan);
    ASSERT_TRUE(f.until_toast("Wrote")) << f.toast();
    EXPECT_EQ(f.toast(), "Wrote 3 files to " + dir.path());
    const std::vector<std::string> want{"Report (page 5).pdf", "Report (pages 1-2).pdf",
                                        "Report (pages 3-4).pdf"};
    ASSERT_EQ(names_in(dir.path()), want);
    // In the order of `want`, which is sorted by name: the single page comes first because the
    // space in "(page 5" sorts before the "s" in "(pages".
    const int pages[] = {1, 2, 2};
    for (std::size_t i = 0; i < want.size(); ++i) {
        expect_sound(dir.file(want[i]));
        EXPECT_EQ(npages(dir.file(want[i])), pages[i]) << want[i];
    }
    // The second part starts after two pages, so its page 1 must be page 3 of the source.
    EXPECT_EQ(page_text(dir.file("Report (pages 3-4).pdf"), 1), page_text(src.file("Report.pdf"), 3));

    // Split again into the same folder: the files there stay byte for byte, the new parts are
    // numbered around them.
    std::vector<std::string> before;
    for (const auto& name : want) before.push_back(read_file(dir.file(name)));
    // The first split's toast also starts with "Wrote"; left in place, it would end the next wait
    // before the second split had written anything.
    f.app->toast.reset();
    f.app->split_active(plan);
    ASSERT_TRUE(f.until_toast("Wrote")) << f.toast();
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(read_file(dir.file(want[i])), before[i]);
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"Report (page 5) (2).pdf", "Report (page 5).pdf",
                                        "Report (pages 1-2) (2).pdf", "Report (pages 1-2).pdf",
                                        "Report (pages 3-4) (2).pdf", "Report (pages 3-4).pdf"}));
    // The numbered copy is a full part with both pages, not an empty placeholder.
    EXPECT_EQ(npages(dir.file("Report (pages 3-4) (2).pdf")), 2);
}

TEST(SplitActive, StemsKeepTheirOwnCaseAndProtectedFilesRefuse) {
    QV_REQUIRE_CORPUS();
    {
        SCOPED_TRACE("scan.Pdf keeps .Pdf");
        TempDir dir;
        Real f(dir.path());
        f.open_file("scan.Pdf", pdf_with_pages(2));
        quorvant_ui::dialogs::SplitPlan plan;
        plan.pages_per_file = 2;
        f.app->split_active(plan);
        ASSERT_TRUE(f.until_toast("Wrote")) << f.toast();
        // One part that covers the whole document still carries its page range. The stem keeps
        // ".Pdf", and ".pdf" is added after the range.
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"scan.Pdf (pages 1-2).pdf"}));
    }
    {
        SCOPED_TRACE("no page assembly");
        TempDir src, dir;
        // "u" is the user password and "o" the owner password. Page assembly and modification are
        // both denied to whoever opens the file with the user password.
        ASSERT_EQ(run_tool({"qpdf", "--encrypt", "u", "o", "256", "--assemble=n", "--modify=none",
                            "--", corpus("pdfjs/tracemonkey.pdf"), src.file("locked.pdf")})
                      .exit_code,
                  0);
        Real f(dir.path());
        // Opened with the user password, so the restrictions apply; the owner password would lift
        // them.
        auto r = f.app->try_open("locked.pdf", std::nullopt,
                                 bytes_of(read_file(src.file("locked.pdf"))), "u", true);
        ASSERT_TRUE(r) << r.error();
        ASSERT_EQ(f.app->docs.size(), 1u);
        quorvant_ui::dialogs::SplitPlan plan;
        plan.pages_per_file = 3;
        f.app->split_active(plan);
        ASSERT_TRUE(f.until_toast("Couldn't split: ")) << f.toast();
        // The refusal comes before the folder is asked for, so nobody picks a folder for a split
        // that cannot happen.
        EXPECT_EQ(f.pickers.shown, 0);
        EXPECT_TRUE(names_in(dir.path()).empty());
    }
}

// Five pages with top-level bookmarks on pages 2 to 5: two titles differing only in case, one
// with "/" and ":", and one of 400 two-byte letters.
std::string bookmarked() {
    std::string long_title;
    for (int i = 0; i < 400; ++i) long_title += "\xC3\xA9";
    // The long title as a UTF-16BE text string, so the reader takes it as Unicode.
    std::string utf16 = "<FEFF";
    // Each letter is one UTF-16 unit here, but two bytes in a UTF-8 file name. 400 letters come to
    // 800 bytes, far beyond the 255 that a name may have.
    for (int i = 0; i < 400; ++i) utf16 += "00E9";
    utf16 += ">";
    std::string kids, pages;
    for (int i = 0; i < 5; ++i) {
        // Pages are objects 10 to 14, in order, and the bookmarks further down are objects 20 to
        // 23.
        kids += std::to_string(10 + i) + " 0 R ";
        pages += std::to_string(10 + i) +
                 " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
    }
    // The null entry stands for the long title, which is put in when the items are written.
    const char* titles[] = {"(Intro)", "(INTRO)", "(a/b: c)", nullptr};
    std::string items;
    for (int i = 0; i < 4; ++i) {
        const int num = 20 + i;
        // Bookmark `i` points at object 11 + i, so the first one lands on page 2 and page 1 stays
        // unmarked.
        items += std::to_string(num) + " 0 obj << /Title " + (titles[i] ? titles[i] : utf16) +
                 " /Parent 3 0 R /Dest [" + std::to_string(11 + i) + " 0 R /Fit]";
        // The first item has no /Prev and the last has no /Next; the outline's /First and /Last
        // name these same two objects.
        if (i > 0) items += " /Prev " + std::to_string(num - 1) + " 0 R";
        if (i < 3) items += " /Next " + std::to_string(num + 1) + " 0 R";
        items += " >> endobj\n";
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count 5 >> endobj\n"
        "3 0 obj << /Type /Outlines /First 20 0 R /Last 23 0 R /Count 4 >> endobj\n" + pages +
        items + "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

TEST(SplitActive, AtBookmarksNamesComeFromTitlesAndFitTheFolder) {
    TempDir dir;
    Real f(dir.path());
    f.open_file("Book.pdf", bookmarked());
    quorvant_ui::dialogs::SplitPlan plan;
    plan.mode = 2;
    f.app->split_active(plan);
    ASSERT_TRUE(f.until_toast("Wrote")) << f.toast();
    // Four bookmarks and the unmarked page 1 before them make five parts.
    EXPECT_EQ(f.toast(), "Wrote 5 files to " + dir.path());
    const auto names = names_in(dir.path());
    ASSERT_EQ(names.size(), 5u);
    const std::set<std::string> got(names.begin(), names.end());
    EXPECT_TRUE(got.contains("Book (page 1).pdf"));
    EXPECT_TRUE(got.contains("Book - Intro.pdf"));
    // "Intro" and "INTRO" would be the same file in a folder that ignores case, so the second is
    // numbered although the names differ in bytes.
    EXPECT_TRUE(got.contains("Book - INTRO (2).pdf"));
    EXPECT_TRUE(got.contains("Book - a_b_ c.pdf"));
    for (const auto& name : names) {
        // This is where the 800-byte title matters: its name has to be cut to fit. The check by
        // qpdf then shows that a file with the shortened name was really written.
        EXPECT_LE(name.size(), 255u) << name;
        expect_sound(dir.file(name));
        EXPECT_EQ(npages(dir.file(name)), 1) << name;
    }
}

TEST(SplitActive, FreeCultureAtItsTopLevelBookmarks) {
    QV_REQUIRE_CORPUS();
    TempDir dir;
    Real f(dir.path());
    f.open_file("freeculture.pdf", read_file(corpus("pdfjs/freeculture.pdf")));
    // The marks come from the engine that the split itself uses. The test checks that files and
    // marks agree, not where the book's bookmarks ought to be.
    const auto marks =
        quorvant_engine::splitting::bookmark_splits(f.app->session, f.app->docs[0].doc);
    ASSERT_FALSE(marks.empty());
    quorvant_ui::dialogs::SplitPlan plan;
    plan.mode = 2;
    f.app->split_active(plan);
    ASSERT_TRUE(f.until_toast("Wrote")) << f.toast();
    const auto names = names_in(dir.path());
    // Marks count pages from 0. When the first one is further in, the pages before it become one
    // more part: marks at 3 and 10 would give three files.
    const bool first_is_marked = marks.front().first == 0;
    EXPECT_EQ(names.size(), marks.size() + (first_is_marked ? 0 : 1));
    int total = 0;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        expect_sound(dir.file(name));
        total += npages(dir.file(name));
    }
    // The parts together must hold as many pages as the source, so a page dropped or written twice
    // between neighbouring parts shows up here.
    EXPECT_EQ(total, npages(corpus("pdfjs/freeculture.pdf")));
    // Each bookmarked part begins with the bookmark's page.
    TempDir whole;
    write_file(whole.file("w.pdf"), read_file(corpus("pdfjs/freeculture.pdf")));
    for (const auto& [page, title] : marks) {
        const std::string name =
            "freeculture - " + quorvant_ui::workflows::files::title_for_name(title) + ".pdf";
        SCOPED_TRACE(name);
        if (!std::filesystem::exists(dir.file(name))) continue;  // numbered as a repeat
        // The mark counts from 0 and pdftotext from 1, hence the added one.
        EXPECT_EQ(page_text(dir.file(name), 1), page_text(whole.file("w.pdf"), int(page) + 1));
    }
}

struct ExtractCase : Real {
    // Separate from the output folder, so listings of that folder show nothing but what the
    // extraction wrote.
    TempDir src;
    explicit ExtractCase(const std::string& folder) : Real(folder) {
        write_file(src.file("t.pdf"), read_file(corpus("pdfjs/tracemonkey.pdf")));
        open_file("tracemonkey.pdf", read_file(src.file("t.pdf")));
    }
    // Reads the first tab, not the active one, so the count stays that of the source when another
    // tab is active.
    std::size_t pages() const { return app->tab_document(0)->info.pages.size(); }
    // The dialog is opened before the fields are set because opening it resets the name to the
    // document's stem and clears the pages. Values set earlier would be lost.
    void draft(std::string pages_text, std::string name, bool separate, bool del) {
        app->open_extract_dialog();
        EXPECT_EQ(app->extract_draft.file_name, "tracemonkey");
        app->extract_draft.pages = std::move(pages_text);
        app->extract_draft.file_name = std::move(name);
        app->extract_draft.separate_files = separate;
        app->extract_draft.delete_after = del;
    }
};

TEST(ExtractSelection, OneDocumentInTheTypedOrderThenOneDelete) {
    QV_REQUIRE_CORPUS();
    TempDir dir;
    ExtractCase f(dir.path());
    const std::size_t before = f.pages();
    // The second 3 repeats a page already chosen and is dropped, which leaves 3, 1, 2. The name
    // equals the source's stem, so the new document gets " (extract)" added.
    f.draft("3, 1-2, 3", "tracemonkey", false, true);
    f.app->extract_selection();
    ASSERT_TRUE(f.until_toast("Extracted")) << f.toast();
    EXPECT_EQ(f.toast(), "Extracted 3 pages");
    ASSERT_EQ(f.app->docs.size(), 2u);
    const auto* made = f.app->tab_document(1);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "tracemonkey (extract).pdf");
    EXPECT_FALSE(made->path);
    // The new document has no file behind it, so it counts as modified from the start.
    EXPECT_TRUE(made->modified);
    auto bytes = f.app->session.save_full_bytes(f.app->docs[1].doc);
    ASSERT_TRUE(bytes);
    // The result exists in memory alone, so it is written out for pdftotext to read.
    write_file(dir.file("made.pdf"), std::string((*bytes)->begin(), (*bytes)->end()));
    const int order[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page_text(dir.file("made.pdf"), i + 1), page_text(f.src.file("t.pdf"), order[i]));
    }
    // The source lost pages 1 to 3 in one step.
    EXPECT_EQ(f.pages(), before - 3);
    // A single undo must bring all three pages back; deleting them one by one would leave two
    // missing.
    ASSERT_TRUE(f.app->session.undo(f.app->docs[0].doc));
    EXPECT_EQ(f.pages(), before);
}

TEST(ExtractSelection, SeparateFilesAreNamedByTheirPages) {
    QV_REQUIRE_CORPUS();
    // A single page under a name of its own gets just that name, and several pages get their
    // numbers. A name that comes down to the source's stem after trimming and losing ".PDF" gets
    // the page even for one file, and an empty name falls back to that stem.
    const struct {
        const char* pages;
        const char* name;
        std::vector<std::string> files;
    } cases[] = {
        {"2", "Chosen", {"Chosen.pdf"}},
        {"4, 2", "Chosen.pdf", {"Chosen (page 2).pdf", "Chosen (page 4).pdf"}},
        {"5", " tracemonkey.PDF ", {"tracemonkey (page 5).pdf"}},
        {"6", "", {"tracemonkey (page 6).pdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        TempDir dir;
        ExtractCase f(dir.path());
        const std::size_t before = f.pages();
        f.draft(c.pages, c.name, true, false);
        f.app->extract_selection();
        ASSERT_TRUE(f.until_toast("Wrote")) << f.toast();
        EXPECT_EQ(names_in(dir.path()), c.files);
        for (const auto& name : c.files) {
            expect_sound(dir.file(name));
            EXPECT_EQ(npages(dir.file(name)), 1);
        }
        EXPECT_EQ(f.pages(), before);
        // Separate files go to disk and open no tab, unlike the single result document.
        EXPECT_EQ(f.app->docs.size(), 1u);
    }
}

TEST(ExtractSelection, ADocumentChangedWhileTheFolderIsChosenKeepsItsPages) {
    QV_REQUIRE_CORPUS();
    for (const bool switch_tab : {false, true}) {
        SCOPED_TRACE(switch_tab ? "another tab" : "an edit");
        TempDir dir;
        ExtractCase f(dir.path());
        if (switch_tab) f.open_file("other.pdf", pdf_with_pages(1));
        // Opening the other file moved the focus to it, and the extraction works on the active
        // tab.
        f.app->active = 0;
        const std::size_t before = f.pages();
        f.pickers.hold = true;
        f.draft("1-2", "Part", true, true);
        f.app->extract_selection();
        // The change has to fall between the request for a folder and its answer, so the test
        // waits until the request is really held.
        ASSERT_TRUE(pump(f, [&] { return f.pickers.held.has_value(); }));
        if (switch_tab) {
            f.app->active = 1;
        } else {
            // A rotation changes the document but not its number of pages, so the count checked
            // below can differ through a deletion alone.
            ASSERT_TRUE(f.app->apply_edit(quorvant_engine::edit::RotatePages{{0}, 90}));
        }
        f.pickers.release(f);
        ASSERT_TRUE(f.until_toast("The pages were extracted but not deleted")) << f.toast();
        // The extraction still completes with the pages as chosen; it is just the deletion that is
        // given up.
        EXPECT_EQ(names_in(dir.path()),
                  (std::vector<std::string>{"Part (page 1).pdf", "Part (page 2).pdf"}));
        EXPECT_EQ(f.pages(), before);
    }
}

TEST(ExtractSelection, SeparateFilesWithDeleteDeleteOnceWritten) {
    QV_REQUIRE_CORPUS();
    TempDir dir;
    ExtractCase f(dir.path());
    const std::size_t before = f.pages();
    f.draft("2-3", "Part", true, true);
    f.app->extract_selection();
    ASSERT_TRUE(f.until_toast("Wrote 2 files")) << f.toast();
    // The toast and the deletion belong to the same completion: once the files are reported, the
    // source is already two pages shorter.
    EXPECT_EQ(f.pages(), before - 2);
}

// A result that does not open deletes nothing: the pages would otherwise exist nowhere.
TEST(ExtractSelection, AResultThatDoesNotOpenDeletesNothing) {
    QV_REQUIRE_CORPUS();
    TempDir dir;
    Real f(dir.path());
    auto services = quorvant_engine::Services::defaults();
    auto xfa = std::make_shared<::testing::NiceMock<quorvant_xfa::testing::FakeService>>();
    services.xfa = xfa;
    f.app->session = quorvant_engine::Session(services);
    // The source is opened while the fake still answers and inspection is not deferred. Set up
    // earlier, the failure would hit this open and not that of the result.
    f.open_file("tracemonkey.pdf", read_file(corpus("pdfjs/tracemonkey.pdf")));
    const std::size_t before = f.app->tab_document(0)->info.pages.size();
    // A deferring open needs the form's shape for its page list, so a failing look fails it.
    ON_CALL(*xfa, xfa_shape(::testing::_))
        .WillByDefault(::testing::Throw(std::runtime_error("no shape")));
    f.app->session.defer_inspection = true;
    f.app->open_extract_dialog();
    f.app->extract_draft.pages = "1-2";
    f.app->extract_draft.delete_after = true;
    // Set explicitly because opening the dialog keeps the last choice, and the failure under test
    // needs a result that is opened as a document.
    f.app->extract_draft.separate_files = false;
    f.app->extract_selection();
    ASSERT_TRUE(f.until_toast("Couldn't open the result: ")) << f.toast();
    EXPECT_EQ(f.app->docs.size(), 1u);
    EXPECT_EQ(f.app->tab_document(0)->info.pages.size(), before);
    // An unchanged page count could also follow a deletion that was undone; the flag shows that
    // the source was not edited.
    EXPECT_FALSE(f.app->tab_document(0)->modified);
}

TEST(ExtractSelection, ARefusedChoiceChangesNothing) {
    QV_REQUIRE_CORPUS();
    TempDir dir;
    ExtractCase f(dir.path());
    f.draft("99", "", false, true);
    f.app->extract_selection();
    // The choice is refused during the call itself, so no frames are run before the toast is read.
    EXPECT_TRUE(f.toast().starts_with("Couldn't extract pages: ")) << f.toast();
    EXPECT_EQ(f.app->docs.size(), 1u);
    // The organizer's extract request opens the dialog with the document's stem.
    f.app->extract_draft.file_name = "x";
    f.app->open_extract_dialog();
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->kind, quorvant_ui::state::DialogKind::Extract);
    EXPECT_EQ(f.app->extract_draft.file_name, "tracemonkey");
    EXPECT_TRUE(f.app->extract_draft.pages.empty());
    EXPECT_TRUE(f.app->extract_draft.delete_after);  // kept from the last use
}

}  // namespace

}  // namespace split_extract_test
