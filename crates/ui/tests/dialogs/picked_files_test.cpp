// Picked files routed by their purpose: names and filters, the reads and their refusals, the
// Combine tab's drops, one PDF from many files, one PDF per file, the command line's image
// list, and inserting or replacing pages from files. Real corpus files, images made by
// pdftoppm and qpdf as the oracle for what was written.

#include "dialogs_fixture.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/workflows/create_ui.hpp"
#include "quorvant_ui/workflows/files.hpp"

#include "quorvant_core/json.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace picked_files_test {

namespace {

using namespace dialogs_test;
namespace tk = quorvant_testkit;
namespace wf = quorvant_ui::workflows::files;
using quorvant_ui::app::FilePurpose;
using quorvant_ui::app::PickedFiles;
using Bytes = quorvant_engine::doc_state::Bytes;
using K = st::DialogKind;

// Copies the characters into a shared buffer of constant bytes, so the result outlives `s`. The
// view carries its length, so zero bytes inside the data are kept.
Bytes shared(std::string_view s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

// A 14-page document, which is what the page counts below rest on: 15 with one page added, 17 with
// three, 19 with five.
std::string tracemonkey() { return corpus("pdfjs/tracemonkey.pdf"); }

// Page `page` (1-based) of a PDF as a PNG file made by pdftoppm, at a low resolution.
std::string page_png(const std::string& pdf, int page, const std::string& out_stem) {
    // With `-singlefile` pdftoppm adds no page number to the stem, so the name returned below is
    // exactly the file written.
    const auto r = tk::run_tool({"pdftoppm", "-png", "-r", "24", "-f", std::to_string(page), "-l",
                                 std::to_string(page), "-singlefile", pdf, out_stem});
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
    // After a failure the path is still returned and may name no file.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return out_stem + ".png";
}

// Pages a…b of a PDF as a new file, made by qpdf.
std::string pages_of(const std::string& pdf, const std::string& range, const std::string& out) {
    // Starting from `--empty` takes over only the pages and none of the source's document-level
    // data; `--` ends the page list. The range is 1-based and inclusive, so "4-6" gives three
    // pages.
    const auto r = tk::run_tool({"qpdf", "--empty", "--pages", pdf, range, "--", out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return out;
}

std::string pdftotext_page(const std::string& pdf, int page) {
    // The trailing "-" sends the text to standard output. `page` is 1-based as in the other tools,
    // while the application's selections count from 0.
    const auto r = tk::run_tool({"pdftotext", "-f", std::to_string(page), "-l",
                                 std::to_string(page), "-layout", pdf, "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

// A fixture with its own temporary directory, in which three of the application's command hooks
// are replaced by recorders, so a test sees what a routed file was handed to. The hooks capture
// `this`, so a Router must stay where it was built and can't be copied or moved.
struct Router : Fixture {
    tk::TempDir dir;
    std::vector<std::pair<std::string, std::string>> word_lists;  // (name, bytes)
    std::vector<std::pair<std::uint64_t, std::size_t>> fonts_loaded;  // (page, size)
    std::vector<std::string> ocr;

    explicit Router(bool real_edits = true) : Fixture(real_edits) {
        auto& c = app->services().commands;
        // The bytes are copied into a string so that a test can compare name and content as one
        // pair.
        c.use_word_list = [this](QuorvantApp&, std::string name, Bytes b) {
            word_lists.emplace_back(name, std::string(b->begin(), b->end()));
        };
        c.source_font_loaded = [this](QuorvantApp&, std::uint64_t page, Bytes b) {
            fonts_loaded.emplace_back(page, b->size());
        };
        c.ocr_files = [this](QuorvantApp&, PickedFiles files) {
            for (auto& [n, b] : files) ocr.push_back(n);
        };
    }
    // Returns the full path, ready for `route`. A name may hold a subdirectory, as in
    // "out/photo.pdf"; the tests create that directory first.
    std::string file(const std::string& name, std::string_view bytes) {
        tk::write_file(dir.file(name), bytes);
        return dir.file(name);
    }
    // Routes the paths and takes the file jobs' answers in.
    void route(FilePurpose p, const std::vector<std::string>& paths) {
        // Asking and taking in are one step here. A test that needs something to happen between
        // the two calls `use_paths` and `settle` itself.
        app->use_paths(p, paths);
        settle();
    }
    // An answer is only taken in by a poll. Several polls in a row let work that one answer leads
    // to be picked up by a later one, and the frames after them let the interface react.
    void settle() {
        for (int i = 0; i < 3; ++i) app->poll_file_jobs(nullptr);
        run(2);
    }
    // No toast and an empty toast read the same here; a test that must tell them apart looks at
    // `app->toast` itself.
    std::string toast() const { return app->toast.value_or(""); }
    // Reads the file directly and not through the file jobs, so the document is opened without any
    // routing by purpose.
    quorvant_ui::app::DocId open_file(const std::string& path) {
        return open(std::filesystem::path(path).filename().string(), tk::read_file(path));
    }
    // Dereferences without a check: `tab` must be the index of a tab that holds a document.
    const quorvant_engine::document::Document& doc(std::size_t tab) {
        return *app->tab_document(tab);
    }
};

// ---- names, filters and reads ----

TEST(PickedFiles, NamesComeFromTheLastNormalComponent) {
    // A trailing slash or "." is skipped to reach the last real component, while a path that ends
    // in ".." or is only the root has no name and gets "file.pdf". In the last row the byte E9 is
    // not valid UTF-8 and becomes U+FFFD, the three bytes EF BF BD.
    const struct {
        std::string path, name;
    } cases[] = {
        {"/a/b/report.pdf", "report.pdf"},
        {"/a/b/report.pdf/", "report.pdf"},
        {"/a/b/report.pdf/.", "report.pdf"},
        {"/a/b/..", "file.pdf"},
        {"..", "file.pdf"},
        {"/", "file.pdf"},
        {"/tmp/caf\xE9.pdf", "caf\xEF\xBF\xBD.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(wf::picked_name(c.path), c.name);
    }
    // A path ending in ".." is named "file.pdf" in the message of its failed read too.
    Router f;
    // The path is a directory, so its read fails. Only the start of the message is compared,
    // because the reason after the colon isn't fixed by this test.
    f.route(FilePurpose::Replacement, {f.dir.path() + "/.."});
    EXPECT_TRUE(f.toast().starts_with("Couldn't read file.pdf: ")) << f.toast();
}

// The filters belong to the dialog alone. Paths handed to `use_paths` need not match them: the
// font test below routes a .ttf although its purpose asks for PDFs.
TEST(PickedFiles, EachPurposeAsksWithItsFilters) {
    using Filters = quorvant_ui::platform::pickers::Filters;
    const Filters convertible = {
        {"PDF, images and text",
         {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx", "txt",
          "text"}},
        {"PDF", {"pdf"}}};
    const Filters pdf = {{"PDF", {"pdf"}}};
    const struct {
        FilePurpose purpose;
        Filters filters;
    } cases[] = {
        {FilePurpose::source_font(2), pdf},  {FilePurpose::Combine, convertible},
        {FilePurpose::InsertPages, convertible}, {FilePurpose::Replacement, pdf},
        {FilePurpose::OcrFiles, pdf},        {FilePurpose::OnePdf, convertible},
        {FilePurpose::PdfPerFile, convertible}, {FilePurpose::WordList, {{"Text", {"txt"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.purpose.kind));
        const auto ask = wf::files_picker(c.purpose);
        // Even the purposes that use a single file ask for several, which is why the router has to
        // decide what to do with the rest.
        EXPECT_EQ(ask.kind, quorvant_ui::platform::pickers::AskKind::PickFiles);
        EXPECT_EQ(ask.filters, c.filters);
    }
}

// A word list is refused by its size before it is read; exactly 1 MiB is fine.
TEST(PickedFiles, AWordListOverOneMebibyteIsRefusedBeforeReading) {
    Router f;
    // 1024 × 1024 = 1,048,576 bytes: the limit itself is still accepted, one byte more is not.
    const std::string at_limit = f.file("words.txt", std::string(1'048'576, 'a'));
    f.route(FilePurpose::WordList, {at_limit});
    ASSERT_EQ(f.word_lists.size(), 1u) << f.toast();
    EXPECT_EQ(f.word_lists[0].first, "words.txt");
    EXPECT_EQ(f.word_lists[0].second.size(), 1'048'576u);

    // Over the limit: refused by the size the file system reports. The file is unreadable
    // (mode 000), so a read would have failed with another message.
    const std::string over = f.file("big.txt", std::string(1'048'577, 'a'));
    ASSERT_EQ(::chmod(over.c_str(), 0), 0);
    f.route(FilePurpose::WordList, {over});
    EXPECT_EQ(f.toast(), "big.txt is too large for a word list (at most 1 MB).");
    // Still the one list from the first half: the refused file never reached the hook.
    EXPECT_EQ(f.word_lists.size(), 1u);
}

// One-file purposes given several paths read them all, stop at any read error, and use the
// first only; a pipe is refused at once instead of holding the reader.
TEST(PickedFiles, OneFilePurposesReadEveryPathAndUseTheFirst) {
    Router f;
    const std::string a = f.file("a.txt", "alpha\n");
    const std::string b = f.file("b.txt", "beta\n");
    f.route(FilePurpose::WordList, {a, b});
    ASSERT_EQ(f.word_lists.size(), 1u);
    // Both files were readable, yet the hook ran once, with the name and bytes of the first.
    EXPECT_EQ(f.word_lists[0], (std::pair<std::string, std::string>{"a.txt", "alpha\n"}));

    // The first path, the only one that would be used, is readable. The request still fails on the
    // second, so all the reads come before any use.
    f.route(FilePurpose::WordList, {a, f.dir.file("missing.txt"), b});
    EXPECT_EQ(f.word_lists.size(), 1u) << "a failed read stops the whole request";
    EXPECT_TRUE(f.toast().starts_with("Couldn't read missing.txt: ")) << f.toast();

    // Opening a pipe for reading waits until someone opens it for writing, and nobody does here.
    // The file type therefore has to be checked before the open, and the .pdf name must not be
    // enough.
    const std::string fifo = f.dir.file("a.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    f.route(FilePurpose::OcrFiles, {fifo});
    EXPECT_EQ(f.toast(), "Couldn't read a.pdf: not a regular file");
    EXPECT_TRUE(f.ocr.empty());
}

// A Combine request stages nothing when one of its files cannot be read.
TEST(PickedFiles, ACombineRequestWithAnUnreadableFileStagesNothing) {
    Router f;
    const std::string pdf = tracemonkey();
    // The readable file comes first, so an empty list shows that files are staged only after every
    // read has succeeded.
    f.route(FilePurpose::Combine, {pdf, f.dir.file("gone.pdf")});
    EXPECT_TRUE(f.app->combine_files.empty());
    EXPECT_TRUE(f.toast().starts_with("Couldn't read gone.pdf: ")) << f.toast();
    // The same file alone is staged, so it was the missing one that stopped the request above.
    f.route(FilePurpose::Combine, {pdf});
    ASSERT_EQ(f.app->combine_files.size(), 1u) << f.toast();
    EXPECT_EQ(f.app->combine_files[0].name, "tracemonkey.pdf");
}

// The font file goes to the font edit for the purpose's page, then to the line editor's hook
// with that page; an edit that fails stops there.
TEST(PickedFiles, AFontIsLoadedForThePageItWasAskedFor) {
    // With `false` the edits are recorded in `edits` instead of reaching the engine, so a hundred
    // letters can be used as the font: only the page and the size are looked at.
    Router f(false);
    f.open_file(tracemonkey());
    const std::string font = f.file("face.ttf", std::string(100, 'x'));
    f.route(FilePurpose::source_font(3), {font});
    ASSERT_EQ(f.edits.size(), 1u) << f.toast();
    // `get_if` gives null when the recorded edit is of another kind, so the ASSERT has to come
    // before the fields are read.
    const auto* load = std::get_if<quorvant_engine::edit::LoadDocumentFont>(&f.edits[0].value);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->page, 3u);
    EXPECT_EQ(load->font->size(), 100u);
    EXPECT_EQ(f.fonts_loaded, (std::vector<std::pair<std::uint64_t, std::size_t>>{{3, 100}}));

    // From here on each edit reports failure. The hook for page 5 must then not run, which leaves
    // the count at the one call for page 3.
    f.app->services().commands.apply_edit = [](QuorvantApp&, quorvant_engine::edit::Edit) {
        return false;
    };
    f.route(FilePurpose::source_font(5), {font});
    EXPECT_EQ(f.fonts_loaded.size(), 1u);
}

// A request tied to the document is dropped when the document changed before its files came.
TEST(PickedFiles, ADocumentThatChangedWhileReadingTakesNothing) {
    Router f;
    f.open_file(tracemonkey());
    std::vector<std::function<void()>> held;
    // Holds the reads back instead of running them, which opens the gap between asking and
    // answering that this test is about.
    f.app->services().run_file_job = [&](std::function<void()> w) { held.push_back(std::move(w)); };
    // Not `route`, which would settle at once and leave no room for the edit below.
    f.app->use_paths(FilePurpose::InsertPages, {tracemonkey()});
    // A rotation changes the document but not its number of pages, so the 14 pages at the end can
    // only mean that nothing was inserted; the insertion would have made 28.
    ASSERT_TRUE(f.app->apply_edit(quorvant_engine::edit::Edit(quorvant_engine::edit::RotatePages{{0}, 90})));
    for (auto& w : held) w();
    f.settle();
    EXPECT_EQ(f.toast(),
              "The document changed while you were choosing a file, so nothing was changed.");
    EXPECT_EQ(f.doc(0).info.pages.size(), 14u);
}

// ---- drops onto the Combine tab ----

struct CombineDrop : Router {
    // The tab has to be showing before anything is dropped, so the constructor also runs one
    // frame.
    CombineDrop() {
        app->show_combine_tab();
        step();
    }
    // Plays one frame by hand. The input with the files is shown to the hook and then thrown away;
    // the pass gets a second, empty input. A drop thus reaches the application only through what
    // the hook does with it, not through the pass's own input.
    void drop(std::vector<qt::DroppedFile> files) {
        qt::RawInput raw;
        raw.dropped_files = files;
        app->raw_input_hook(h->ctx(), raw);
        qt::RawInput next;
        app->raw_input_hook(h->ctx(), next);
        h->ctx().begin_pass(std::move(next));
        app->logic(h->ctx());
        app->ui(h->ctx().root_ui());
        h->ctx().end_pass();
    }
    // Names in staging order, so a position tells which drop a file came from.
    std::vector<std::string> staged() const {
        std::vector<std::string> names;
        for (const auto& c : app->combine_files) names.push_back(c.name);
        return names;
    }
};

TEST(PickedFiles, FilesDroppedOnTheCombineTabAreStaged) {
    CombineDrop f;
    // No document is active, so the drops below can't be meant for one. The counts add up over the
    // test: 1, then 2, then 4.
    ASSERT_FALSE(f.app->active);
    ASSERT_TRUE(f.app->combine_tab.active);
    // A corpus file by its path.
    f.drop({{tracemonkey(), nullptr}});
    // The file is read by a job, so the test waits for the list to grow. The ASSERT also guards
    // the indexing on the next line.
    ASSERT_TRUE(f.until([&] { return f.app->combine_files.size() == 1; })) << f.toast();
    EXPECT_EQ(f.staged()[0], "tracemonkey.pdf");
    // Bytes without a path are called "dropped.pdf".
    f.drop({{"", shared(tk::read_file(corpus("pdfjs/annotation-line.pdf")))}});
    ASSERT_TRUE(f.until([&] { return f.app->combine_files.size() == 2; })) << f.toast();
    EXPECT_EQ(f.staged()[1], "dropped.pdf");
    // A folder is walked with its subfolders.
    std::filesystem::create_directories(f.dir.file("sub/deeper"));
    std::filesystem::copy_file(corpus("pdfjs/annotation-square-circle.pdf"),
                               f.dir.file("top.pdf"));
    std::filesystem::copy_file(corpus("pdfjs/annotation-stamp.pdf"),
                               f.dir.file("sub/deeper/inner.pdf"));
    // The temporary directory holds just the two copies, one at the top and one two levels down,
    // so dropping it adds exactly two.
    f.drop({{f.dir.path(), nullptr}});
    ASSERT_TRUE(f.until([&] { return f.app->combine_files.size() == 4; })) << f.toast();
    auto names = f.staged();
    // The order in which a directory is walked is unspecified, so the two names from the folder
    // are sorted before they are compared. The first two entries are known and stay in place.
    std::sort(names.begin() + 2, names.end());
    EXPECT_EQ(names[2], "inner.pdf");
    EXPECT_EQ(names[3], "top.pdf");
}

// ---- one PDF from many files ----

TEST(PickedFiles, OnePdfFromManyFilesOpensInTheOrganizer) {
    if (!tk::tool_exists("pdftoppm") || !tk::tool_exists("qpdf")) GTEST_SKIP();
    Router f;
    const std::string png = page_png(tracemonkey(), 2, f.dir.file("page"));
    const std::string note = f.file("note.png", "this is text, not an image\n");
    // Two usable files and one whose name says image but whose content is text. It is left out by
    // its content, and the others still make a document.
    f.route(FilePurpose::OnePdf, {tracemonkey(), png, note});
    EXPECT_EQ(f.toast(), "Created a PDF from 2 files; left out: note.png");
    ASSERT_EQ(f.app->docs.size(), 1u);
    EXPECT_EQ(quorvant_engine::queries::display_name(f.doc(0)), "Combined.pdf");
    // The new document exists only in memory: it has no path and counts as modified until it is
    // saved.
    EXPECT_TRUE(f.doc(0).modified);
    EXPECT_TRUE(f.app->docs[0].organize);
    EXPECT_FALSE(f.doc(0).path);

    auto saved = f.app->session.save_full_bytes(f.app->docs[0].doc);
    ASSERT_TRUE(saved);
    const std::string out = f.dir.file("combined.pdf");
    // The length is passed along because PDF data may contain zero bytes.
    tk::write_file(out, std::string_view(reinterpret_cast<const char*>((*saved)->data()),
                                         (*saved)->size()));
    // 14 pages of the PDF and one of the image; the file left out adds none.
    EXPECT_EQ(tk::run_tool({"qpdf", "--show-npages", out}).out, "15\n");
    const auto json = nlohmann::json::parse(tk::run_tool({"qpdf", "--json", out}).out);
    ASSERT_TRUE(json.contains("outlines"));
    // One top-level bookmark for each file that went in, titled with its name without the
    // extension.
    ASSERT_EQ(json["outlines"].size(), 2u);
    EXPECT_EQ(json["outlines"][0]["title"], "tracemonkey");
    EXPECT_EQ(json["outlines"][1]["title"], "page");
}

TEST(PickedFiles, OnePdfMakesNothingWhenAFileFailsToReadOrNoneConverts) {
    Router f;
    const std::string a = f.file("a.png", "text");
    const std::string b = f.file("b.bin", std::string("\x01\x02\x03", 3));
    // An image name with text inside and a file of no known kind: when every file is left out, the
    // list of names gives way to one general message.
    f.route(FilePurpose::OnePdf, {a, b});
    EXPECT_EQ(f.toast(),
              "None of those files can be made into a PDF; use PDFs, images or .txt files");
    EXPECT_TRUE(f.app->docs.empty());
    // The second of three cannot be read: nothing is made although the first was fine.
    f.route(FilePurpose::OnePdf, {tracemonkey(), f.dir.file("missing.pdf"), tracemonkey()});
    EXPECT_TRUE(f.toast().starts_with("Couldn't read missing.pdf: ")) << f.toast();
    EXPECT_TRUE(f.app->docs.empty());
    // One file alone: no "left out".
    f.route(FilePurpose::OnePdf, {f.file("n.txt", "hello\n")});
    EXPECT_EQ(f.toast(), "Created a PDF from 1 files");
    // This is the first document of the test, so neither of the two requests before it left one
    // behind.
    EXPECT_EQ(f.app->docs.size(), 1u);
}

// ---- one PDF per file ----

TEST(PickedFiles, OnePdfPerFileNamesEachOutputApart) {
    if (!tk::tool_exists("pdftoppm") || !tk::tool_exists("qpdf")) GTEST_SKIP();
    Router f;
    std::filesystem::create_directories(f.dir.file("in/one"));
    std::filesystem::create_directories(f.dir.file("in/two"));
    std::filesystem::create_directories(f.dir.file("out"));
    const std::string png = page_png(tracemonkey(), 1, f.dir.file("in/p"));
    // All the copies hold the same PNG data, even the one named .jpg, so the outputs differ only
    // by the rules for names.
    auto copy = [&](const std::string& to) {
        std::filesystem::copy_file(png, f.dir.file(to));
        return f.dir.file(to);
    };
    const std::string out = f.dir.file("out");
    // Occupies the name that photo.jpg would get, with content that must survive.
    f.file("out/photo.pdf", "already here");
    std::filesystem::copy_file(tracemonkey(), f.dir.file("in/scan.pdf"));
    // What becomes of each: scan.pdf is left out as a PDF; photo.jpg finds photo.pdf taken and
    // becomes "photo (2).pdf"; a.png becomes a.pdf; A.png clashes with it when case is ignored and
    // becomes "A (2).pdf"; .png has no stem and becomes document.pdf; Report.PDF.png loses both
    // extensions and becomes Report.pdf. The order matters: with A.png first, a.png would be the
    // one to get the number.
    const std::vector<std::string> chosen = {
        f.dir.file("in/scan.pdf"), copy("in/photo.jpg"),  copy("in/one/a.png"),
        copy("in/two/A.png"),      copy("in/.png"),       copy("in/Report.PDF.png"),
    };

    // The folder dialog first: cancelled, nothing is read and nothing shown.
    f.app->pickers.preset = std::vector<std::string>{};
    f.route(FilePurpose::PdfPerFile, chosen);
    f.run(3);
    EXPECT_FALSE(f.app->toast);
    // Only the photo.pdf put there above.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1);

    f.app->pickers.preset = std::vector<std::string>{out};
    f.route(FilePurpose::PdfPerFile, chosen);
    // The folder's answer comes in during these frames and starts the work, whose result `settle`
    // then takes in.
    f.run(3);
    f.settle();
    EXPECT_EQ(f.toast(), "Left out: scan.pdf (already a PDF)");
    for (const char* name : {"photo (2).pdf", "a.pdf", "A (2).pdf", "document.pdf", "Report.pdf"}) {
        SCOPED_TRACE(name);
        const std::string written = out + "/" + name;
        ASSERT_TRUE(std::filesystem::exists(written));
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", written}).exit_code, 0);
    }
    EXPECT_EQ(tk::read_file(out + "/photo.pdf"), "already here");
    // Five files written and the one already there. An exact count also catches a stray or
    // temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 6);

    // Without anything left out, the count of written files.
    const std::string out2 = f.dir.file("out2");
    std::filesystem::create_directories(out2);
    f.app->pickers.preset = std::vector<std::string>{out2};
    // photo.jpg and one/a.png into an empty folder: no clash and nothing left out, so the toast
    // names the count and the folder.
    f.route(FilePurpose::PdfPerFile, {chosen[1], chosen[2]});
    f.run(3);
    f.settle();
    EXPECT_EQ(f.toast(), "Wrote 2 files to " + out2);
}

// ---- the command line's images ----

TEST(PickedFiles, ImagesFromTheCommandLineOpenTheImportScreen) {
    if (!tk::tool_exists("pdftoppm")) GTEST_SKIP();
    Router f;
    const std::string one = page_png(tracemonkey(), 1, f.dir.file("one"));
    const std::string two = page_png(tracemonkey(), 2, f.dir.file("two"));
    const std::string missing = f.dir.file("missing.png");
    // The return value is the error message, and no value means success. One unreadable path
    // refuses the whole list, so the good first image opens nothing either.
    auto refused = f.app->begin_image_import_paths({one, missing});
    ASSERT_TRUE(refused);
    // This message has the full path as it was given, unlike those for picked files, which show
    // only the name.
    EXPECT_TRUE(refused->starts_with("Couldn't read " + missing + ": ")) << *refused;
    EXPECT_FALSE(f.app->image_import);
    EXPECT_FALSE(f.app->dialog);

    EXPECT_FALSE(f.app->begin_image_import_paths({one, two}));
    ASSERT_TRUE(f.app->image_import);
    EXPECT_EQ(f.app->dialog, std::optional(st::Dialog(K::CreateImages)));
    ASSERT_EQ(f.app->image_import->files.size(), 2u);
    EXPECT_EQ(f.app->image_import->files[0].first, "one.png");
    EXPECT_EQ(f.app->image_import->custom_resolution, 300);
    EXPECT_EQ(f.app->image_import->choice, 0);
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Label, "Selected image files: 2"));
}

// ---- inserting pages ----

struct Inserting : Router {
    // Two short sources cut from the document that is also opened: `three` is its pages 4 to 6,
    // `two` its pages 9 and 10. The constructor runs qpdf, so the tests check for the tool before
    // they build one.
    std::string three, two;
    quorvant_ui::app::DocId id;
    Inserting() {
        three = pages_of(tracemonkey(), "4-6", dir.file("three.pdf"));
        two = pages_of(tracemonkey(), "9-10", dir.file("two.pdf"));
        id = open_file(tracemonkey());
    }
    // Builds what the router would hand over after its reads, so `insert_files` can be tested
    // without the picker or the file jobs.
    PickedFiles files(const std::vector<std::string>& paths) {
        PickedFiles out;
        for (const auto& p : paths) {
            out.emplace_back(std::filesystem::path(p).filename().string(),
                             shared(tk::read_file(p)));
        }
        return out;
    }
    std::size_t pages() { return doc(0).info.pages.size(); }
};

TEST(PickedFiles, InsertedPagesGoAfterTheSelectionBackToBack) {
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("pdftotext")) GTEST_SKIP();
    Inserting f;
    auto& view = f.app->docs[0];
    // Indexes from 0. The pages go in after the last selected one, so from index 5: the first file
    // takes 5 to 7, the second 8 and 9, and these become the new selection. 14 + 3 + 2 = 19.
    view.selected_pages = {1, 4};
    f.app->insert_files(f.files({f.three, f.two}));
    f.settle();
    ASSERT_EQ(f.pages(), 19u) << f.toast();
    EXPECT_EQ(f.app->docs[0].selected_pages, (std::set<std::uint64_t>{5, 6, 7, 8, 9}));
    // Two undo steps, one per file.
    f.app->undo();
    f.settle();
    // The undo takes back the file inserted last, with its two pages: 19 − 2.
    EXPECT_EQ(f.pages(), 17u);

    // Saved, each inserted page reads as its source page.
    f.app->redo();
    f.settle();
    ASSERT_EQ(f.pages(), 19u);
    auto saved = f.app->session.save_full_bytes(f.id);
    ASSERT_TRUE(saved);
    const std::string out = f.dir.file("saved.pdf");
    tk::write_file(out, std::string_view(reinterpret_cast<const char*>((*saved)->data()),
                                         (*saved)->size()));
    // The tools count from 1, so index 5 is page 6 of the saved file. Comparing text with the
    // source page shows order and content, which the page count alone would not.
    for (const auto& [at, source, page] :
         {std::tuple{6, f.three, 1}, {7, f.three, 2}, {8, f.three, 3}, {9, f.two, 1}, {10, f.two, 2}}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(pdftotext_page(out, at), pdftotext_page(source, page));
    }
}

TEST(PickedFiles, TheInsertPositionIsStoredClampedAndForgotten) {
    if (!tk::tool_exists("qpdf")) GTEST_SKIP();
    Inserting f;
    // No selection: after the current page.
    f.app->docs[0].page = 0;
    // Goes in after index 0, so at 1 and 2. The document has 16 pages from here on.
    f.app->insert_files(f.files({f.two}));
    f.settle();
    EXPECT_EQ(f.app->docs[0].selected_pages, (std::set<std::uint64_t>{1, 2}));
    // A stored 50 appends, and is used up.
    f.app->pickers.preset = std::vector<std::string>{};
    f.app->insert_from_file_at(50);
    // The index is stored as it was given; it is brought into range only when the pages go in.
    // With 16 pages, 50 becomes 16, hence the selection 16 and 17 and the total of 18.
    EXPECT_EQ(f.app->docs[0].insert_at, std::optional<std::uint64_t>(50));
    f.app->insert_files(f.files({f.two}));
    f.settle();
    EXPECT_FALSE(f.app->docs[0].insert_at);
    EXPECT_EQ(f.app->docs[0].selected_pages, (std::set<std::uint64_t>{16, 17}));
    EXPECT_EQ(f.pages(), 18u);
    // The plain dialog forgets a stored index.
    f.app->insert_from_file_at(3);
    // Without this the 3 stored by the line above would steer an insertion that was asked for
    // without a position.
    f.app->insert_from_file_dialog();
    EXPECT_FALSE(f.app->docs[0].insert_at);
    f.run(3);
}

TEST(PickedFiles, AFileOfAnUnknownKindIsReportedAndTheOthersGoIn) {
    if (!tk::tool_exists("qpdf")) GTEST_SKIP();
    Inserting f;
    // The last page, so the insertion appends.
    f.app->docs[0].page = 13;
    auto files = f.files({f.three, f.two});
    // The unknown file sits between the two good ones, so the test covers both the file before it
    // and the one after. Their pages still lie back to back, at 14 to 18. The explicit length 3 is
    // needed because the data starts with a zero byte.
    files.insert(files.begin() + 1,
                 std::pair<std::string, Bytes>{"blob.xyz", shared(std::string("\x00\x01\x02", 3))});
    f.app->insert_files(std::move(files));
    f.settle();
    EXPECT_FALSE(f.toast().empty()) << "the unknown file's error is shown";
    EXPECT_EQ(f.pages(), 19u);
    EXPECT_EQ(f.app->docs[0].selected_pages, (std::set<std::uint64_t>{14, 15, 16, 17, 18}));
}

TEST(PickedFiles, AskingWithoutADocumentSaysSo) {
    Router f;
    f.app->insert_from_file_at(std::nullopt);
    EXPECT_EQ(f.toast(), "Open a document first");
    // Both calls give the same message, so the first has to be cleared for the second check to
    // mean anything.
    f.app->toast.reset();
    f.app->replace_pages_dialog();
    EXPECT_EQ(f.toast(), "Open a document first");
}

// ---- replacing pages ----

TEST(PickedFiles, TheReplacementPreparesTheDialogFromTheSelection) {
    if (!tk::tool_exists("qpdf")) GTEST_SKIP();
    Inserting f;
    // Selected from 0, shown from 1: indexes 3 to 7 become the range 4 to 8 in the dialog, while
    // `targets` keeps the indexes.
    f.app->docs[0].selected_pages = {3, 4, 5, 6, 7};
    f.route(FilePurpose::Replacement, {f.three, f.two});
    ASSERT_TRUE(f.app->replace_draft) << f.toast();
    // A reference into the draft, which is valid only until the draft is reset below.
    const auto& d = *f.app->replace_draft;
    EXPECT_EQ(d.name, "three.pdf");
    EXPECT_EQ(d.targets, (std::vector<std::uint64_t>{3, 4, 5, 6, 7}));
    EXPECT_EQ(d.from, 4u);
    EXPECT_EQ(d.to, 8u);
    EXPECT_EQ(d.first, 1u);
    // Three source pages for five targets: the draft is prepared even though the numbers differ.
    // The second file given has no part in it.
    EXPECT_EQ(d.source_page_count, 3u);
    EXPECT_FALSE(d.range_edited);
    EXPECT_EQ(d.revision, f.app->revision_of(f.id));
    EXPECT_EQ(f.app->dialog, std::optional(st::Dialog(K::ReplacePages)));

    // Nothing selected: the current page alone.
    f.app->dialog.reset();
    // Cleared so that the checks below can only see a draft made by the next request.
    f.app->replace_draft.reset();
    f.app->docs[0].selected_pages.clear();
    f.app->docs[0].page = 9;
    f.route(FilePurpose::Replacement, {f.two});
    ASSERT_TRUE(f.app->replace_draft);
    EXPECT_EQ(f.app->replace_draft->targets, (std::vector<std::uint64_t>{9}));
    EXPECT_EQ(f.app->replace_draft->from, 10u);
    EXPECT_EQ(f.app->replace_draft->to, 10u);

    // A file that is no usable PDF: "Couldn't use …", no draft, no dialog.
    f.app->dialog.reset();
    f.app->replace_draft.reset();
    // The file can be read but not loaded as a document, so the message says "use" where a failed
    // read says "read".
    f.route(FilePurpose::Replacement, {f.file("broken.pdf", "%PDF-1.4 nothing else")});
    EXPECT_TRUE(f.toast().starts_with("Couldn't use broken.pdf: ")) << f.toast();
    EXPECT_FALSE(f.app->replace_draft);
    EXPECT_FALSE(f.app->dialog);
}

}  // namespace

}  // namespace picked_files_test
