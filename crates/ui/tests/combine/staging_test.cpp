// The Combine tab in the application: staging on the file job (real files from the corpus,
// images and text converted), sorting and moving, parts put back, the list's history, open
// documents, unlocking with one password, and the folder add through the paths router.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/platform/pickers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace staging_test {

namespace {

namespace qa = quorvant_ui::app;
namespace files = quorvant_ui::workflows::combine_ui::files;
namespace parts = quorvant_ui::workflows::combine_ui::parts;
namespace fs = std::filesystem;
using qa::QuorvantApp;
using V = std::vector<std::uint64_t>;

// Each call copies the characters into a new shared, immutable buffer. Tests that keep the
// returned pointer can later compare it with an entry's buffer to tell sharing from copying.
files::Bytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// Builds a small valid PDF with n empty pages. Objects 1 and 2 are the catalog and the page tree,
// so page objects are numbered from 3: n = 2 gives Kids "3 0 R 4 0 R " and Count 2. The
// double-braced marks are left for build_pdf to fill in.
std::string pdf_with_pages(int n) {
    std::string kids, objects;
    for (int i = 0; i < n; ++i) {
        const int num = 3 + i;
        kids += std::to_string(num) + " 0 R ";
        objects += std::to_string(num) +
                   " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages "
        "/Kids [" + kids + "] /Count " + std::to_string(n) + " >> endobj\n" + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

std::string corpus_path(const std::string& rel) {
    return (quorvant_testkit::corpus_dir() / rel).string();
}

// Makes an entry whose bytes are already in memory. read_from stays unset, so staging has nothing
// to read from disk, unlike the entries built from paths.
files::Incoming incoming(std::string name, files::Bytes bytes) {
    files::Incoming in;
    in.name = std::move(name);
    in.bytes = std::move(bytes);
    return in;
}

// An application whose file jobs run at once on the calling thread (unless `threaded`), with
// the paths handed to the router recorded and then staged as the default router does.
struct App {
    // Declared before app, so it is destroyed after the application whose router callback writes
    // to it. That callback captures this, so an App must stay where it was constructed.
    std::vector<std::pair<qa::FilePurpose, std::vector<std::string>>> routed;
    std::unique_ptr<QuorvantApp> app;

    explicit App(bool threaded = false) {
        qa::FrameServices s;
        // Running the work inline makes the job finish inside the call that starts it. Its result
        // still waits for poll_file_jobs before the list changes, so the tests must poll even
        // without a thread.
        if (!threaded) s.run_file_job = [](std::function<void()> work) { work(); };
        s.use_paths = [this](QuorvantApp& a, qa::FilePurpose purpose,
                             const std::vector<std::string>& paths) {
            routed.emplace_back(purpose, paths);
            std::vector<files::Incoming> in(paths.size());
            // Just the path is set here. The read happens later in the file job, which is why a
            // missing file shows up as a failed batch and not as an error in the router.
            for (std::size_t i = 0; i < paths.size(); ++i) in[i].read_from = paths[i];
            a.stage_combine_with(std::move(in));
        };
        app = std::make_unique<QuorvantApp>(std::move(s));
    }
    QuorvantApp* operator->() { return app.get(); }

    // Stages and takes the batch in.
    void stage(std::vector<files::Incoming> in) {
        // Two steps are needed: the first starts the job, the second takes its finished result
        // into combine_files. Without the poll the list would look unchanged.
        app->stage_combine_with(std::move(in));
        app->poll_file_jobs(nullptr);
    }
    void stage_pdf(const std::string& name, int pages) {
        std::vector<files::Incoming> in;
        in.push_back(incoming(name, bytes_of(pdf_with_pages(pages))));
        stage(std::move(in));
    }
    // Runs the folder walk to its end, then the staging it starts.
    void finish_walk() {
        // Also waits for folders queued behind the current walk. The count bounds the wait: 60000
        // turns of at least 1 ms give up after a minute or more, so a stuck walk fails the
        // assertions that follow instead of hanging the run.
        for (int i = 0; i < 60000 && (app->combine_walk || !app->combine_walks_waiting.empty()); ++i) {
            app->poll_combine_walk();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The walk hands its paths to the router, which starts staging jobs. This poll takes in
        // the results of those jobs, including several batches when more than one folder was
        // walked.
        app->poll_file_jobs(nullptr);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& f : app->combine_files) out.push_back(f.name);
        return out;
    }
    std::vector<std::uint64_t> ids() const {
        std::vector<std::uint64_t> out;
        for (const auto& f : app->combine_files) out.push_back(f.id);
        return out;
    }
};

TEST(CombineStaging, ConvertsImagesAndTextAndTheyPassQpdf) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    quorvant_testkit::TempDir dir;
    // With -singlefile, pdftoppm adds no page number to the output prefix, so the prefix "page"
    // yields exactly page.png, the name read back below.
    auto png = quorvant_testkit::run_tool({"pdftoppm", "-png", "-r", "30", "-f", "1", "-l", "1",
                                           "-singlefile", corpus_path("pdfjs/tracemonkey.pdf"),
                                           dir.file("page")});
    ASSERT_EQ(png.exit_code, 0) << png.err;
    std::string text;
    // Two hundred lines are more than one page holds, so the text file has to convert to several
    // pages. The page count check further down depends on this.
    for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
    App a;
    const auto png_bytes = bytes_of(quorvant_testkit::read_file(dir.file("page.png")));
    const auto txt_bytes = bytes_of(text);
    std::vector<files::Incoming> in;
    in.push_back(incoming("page.png", png_bytes));
    in.push_back(incoming("lines.txt", txt_bytes));
    a.stage(std::move(in));
    ASSERT_EQ(a->combine_files.size(), 2u);
    // These references point into the combine_files vector, so nothing between here and their last
    // use may add, remove or reorder entries.
    const auto& image = a->combine_files[0];
    const auto& lines = a->combine_files[1];
    EXPECT_EQ(image.page_count, 1u);
    EXPECT_GT(lines.page_count, 1u);
    EXPECT_FALSE(image.problem) << *image.problem;
    EXPECT_FALSE(lines.problem) << *lines.problem;
    // file_bytes keeps the very buffer that was staged, compared by address. The converted PDF
    // lives in bytes, so the loop below expects the two pointers to differ for both files.
    EXPECT_EQ(image.file_bytes.get(), png_bytes.get());
    EXPECT_EQ(lines.file_bytes.get(), txt_bytes.get());
    for (const auto* f : {&image, &lines}) {
        SCOPED_TRACE(f->name);
        EXPECT_NE(f->bytes.get(), f->file_bytes.get());
        quorvant_testkit::write_file(dir.file("out.pdf"),
                                     std::string(f->bytes->begin(), f->bytes->end()));
        auto check = quorvant_testkit::run_tool({"qpdf", "--check", dir.file("out.pdf")});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        // page_sizes holds one element per page, so its length has to agree with page_count after
        // a conversion too.
        EXPECT_EQ(f->page_sizes->size(), f->page_count);
    }
    // Ids count up from 0 in staging order, and a freshly staged entry is its own source. The two
    // values part when an entry is split into pieces.
    EXPECT_EQ(a->combine_files[0].id, 0u);
    EXPECT_EQ(a->combine_files[1].id, 1u);
    EXPECT_EQ(a->combine_files[1].source, 1u);
    EXPECT_TRUE(a->combine_tab.open && a->combine_tab.active);
    EXPECT_EQ(a->combine_tab.undo.size(), 1u) << "one undo step for the call";
}

TEST(CombineStaging, PdfsShareTheirBufferAndNoiseIsStagedAsUnreadable) {
    App a;
    const auto pdf = bytes_of(pdf_with_pages(3));
    std::string noise;
    // A fixed pattern instead of random bytes, so the outcome is the same on each run. It starts
    // 5, 42, 79 and wraps at 256, for instance i = 7 gives 264, stored as 8. It has no PDF header
    // at its start.
    for (int i = 0; i < 64; ++i) noise.push_back(static_cast<char>((i * 37 + 5) & 0xff));
    std::vector<files::Incoming> in;
    in.push_back(incoming("a.pdf", pdf));
    in.push_back(incoming("x.pdf", bytes_of(noise)));
    in.push_back(incoming("notes.docx", bytes_of("PK not really")));
    a.stage(std::move(in));
    ASSERT_EQ(a->combine_files.size(), 3u);
    // A PDF needs no conversion, so bytes and file_bytes are both the staged buffer itself.
    EXPECT_EQ(a->combine_files[0].bytes.get(), pdf.get());
    EXPECT_EQ(a->combine_files[0].file_bytes.get(), pdf.get());
    EXPECT_EQ(a->combine_files[0].page_count, 3u);
    for (std::size_t i : {1u, 2u}) {
        const auto& f = a->combine_files[i];
        SCOPED_TRACE(f.name);
        // The assert comes first because the next lines dereference problem.
        ASSERT_TRUE(f.problem);
        EXPECT_TRUE(f.problem->starts_with("Can't be read: ")) << *f.problem;
        // The conversion error's own "{name}: " is not repeated.
        EXPECT_EQ(f.problem->find(f.name + ": "), std::string::npos) << *f.problem;
        // An unreadable file still takes a place in the list, with zero pages. Its lock is Ready
        // because no password would help, and bytes falls back to the original buffer.
        EXPECT_EQ(f.page_count, 0u);
        EXPECT_EQ(f.lock, files::Lock::Ready);
        EXPECT_EQ(f.bytes.get(), f.file_bytes.get());
    }
    // Each entry staged separately gets its own auth value. The unlock tests rely on this to tell
    // one assessment of a file from another.
    EXPECT_NE(a->combine_files[0].auth, a->combine_files[1].auth);
}

TEST(CombineStaging, NothingMadeRecordsNothingButShowsTheTab) {
    App a;
    // An empty batch opens and activates the tab but pushes no undo step, as a step that restores
    // an identical list would make Undo seem to do nothing.
    a.stage({});
    EXPECT_TRUE(a->combine_tab.open && a->combine_tab.active);
    EXPECT_TRUE(a->combine_tab.undo.empty());
    // A deferred read that fails ends the batch with its message; nothing is staged.
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("ok.pdf"), pdf_with_pages(1));
    std::vector<files::Incoming> in(2);
    // The readable file comes first on purpose: it has been read by the time the second one fails,
    // so an empty list shows that the batch is taken whole or not at all.
    in[0].read_from = dir.file("ok.pdf");
    in[1].read_from = dir.file("missing.pdf");
    a.stage(std::move(in));
    EXPECT_TRUE(a->combine_files.empty());
    EXPECT_TRUE(a->combine_tab.undo.empty());
    ASSERT_TRUE(a->toast);
    EXPECT_TRUE(a->toast->starts_with("Couldn't read missing.pdf: ")) << *a->toast;
}

TEST(CombineStaging, ASortedListTakesNewFilesInTheirPlacesAndOneUndoRemovesThem) {
    App a;
    a.stage_pdf("b.pdf", 1);
    a.stage_pdf("d.pdf", 1);
    // Sorting sets sort_ascending, and while that is set, staging places new files by the current
    // key instead of appending them.
    a->combine_sort(files::SortKey::Name, true);
    std::vector<files::Incoming> in;
    for (const char* n : {"e.pdf", "a.pdf", "c10.pdf"}) in.push_back(incoming(n, bytes_of(pdf_with_pages(1))));
    in.push_back(incoming("c9.pdf", bytes_of(pdf_with_pages(1))));
    a.stage(std::move(in));
    // Runs of digits compare as numbers, so c9.pdf comes before c10.pdf although '1' sorts before
    // '9' as a character. The batch itself was given out of order.
    EXPECT_EQ(a.names(), (std::vector<std::string>{"a.pdf", "b.pdf", "c9.pdf", "c10.pdf", "d.pdf",
                                                   "e.pdf"}));
    EXPECT_EQ(a->combine_tab.sort_ascending, true);
    // Passing true steps back and false steps forward. One step removes the four new files
    // together and leaves the first two in their sorted order.
    a->combine_history_step(true);
    EXPECT_EQ(a.names(), (std::vector<std::string>{"b.pdf", "d.pdf"}));
}

// Makes a list entry directly, without staging, with id and source equal as for a fresh file. The
// bytes are filler, not a PDF, so it suits tests of the list's own logic and not ones that read
// the content.
files::CombineFile entry(std::uint64_t id, std::string name, std::uint64_t pages) {
    files::CombineFile f;
    f.id = f.source = id;
    f.name = std::move(name);
    f.page_count = pages;
    // Ten bytes per page, so 2 pages give 20 bytes. Sorting by size therefore has the same
    // expected order as sorting by pages.
    f.bytes = f.file_bytes = bytes_of(std::string(pages * 10, 'x'));
    return f;
}

TEST(CombineSort, KeysDirectionsAndTies) {
    App a;
    // Rebuilds the list for each row, because combine_sort reorders it in place and the lines
    // below set fields by index.
    auto put = [&] {
        a->combine_files.clear();
        a->combine_files.push_back(entry(0, "b", 2));
        a->combine_files.push_back(entry(1, "a", 2));
        a->combine_files.push_back(entry(2, "c", 1));
        a->combine_files.push_back(entry(3, "d", 3));
        // Both times share the first number, so the second decides: b at {100, 0} is older than c
        // at {100, 5}. Entries a and d keep no time at all.
        a->combine_files[0].modified = files::FileTime{100, 0};
        a->combine_files[2].modified = files::FileTime{100, 5};
        a->combine_files[1].warnings = {"w"};
        a->combine_files[3].range = "9";  // does not check out: rank 0
    };
    struct Row {
        files::SortKey key;
        bool ascending;
        std::vector<std::string> want;
    };
    // Ties fall back to the name in ascending order whatever the direction: by pages descending, d
    // has 3, a and b both have 2 and stay a, b, and c has 1. By warnings ascending, d with its
    // invalid range leads, a with a warning follows, then b and c, which have neither.
    const Row rows[] = {
        {files::SortKey::Name, true, {"a", "b", "c", "d"}},
        {files::SortKey::Name, false, {"d", "c", "b", "a"}},
        {files::SortKey::Pages, true, {"c", "a", "b", "d"}},
        {files::SortKey::Pages, false, {"d", "a", "b", "c"}},  // ties by name, ascending
        {files::SortKey::Size, true, {"c", "a", "b", "d"}},
        {files::SortKey::Modified, true, {"b", "c", "a", "d"}},
        {files::SortKey::Modified, false, {"c", "b", "a", "d"}},  // no time: last, by name
        {files::SortKey::Warnings, true, {"d", "a", "b", "c"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(std::to_underlying(r.key)) + (r.ascending ? " up" : " down"));
        put();
        a->combine_sort(r.key, r.ascending);
        EXPECT_EQ(a.names(), r.want);
        EXPECT_EQ(a->combine_tab.sort_key, r.key);
        EXPECT_EQ(a->combine_tab.sort_ascending, r.ascending);
    }
    // Equal names and counts (pieces of one file) keep their order; an empty list still
    // stores the key.
    a->combine_files.clear();
    // The higher id comes first, so keeping 7 before 5 shows that a full tie leaves the existing
    // order alone and does not fall back to ids.
    a->combine_files.push_back(entry(7, "same", 1));
    a->combine_files.push_back(entry(5, "same", 1));
    a->combine_sort(files::SortKey::Pages, false);
    EXPECT_EQ(a.ids(), (V{7, 5}));
    a->combine_files.clear();
    a->combine_sort(files::SortKey::Size, false);
    EXPECT_EQ(a->combine_tab.sort_key, files::SortKey::Size);
    EXPECT_EQ(a->combine_tab.sort_ascending, false);
    EXPECT_TRUE(a->combine_tab.undo.empty()) << "sorting records nothing itself";
}

TEST(CombineMoveToGap, MovesABlockAndRecordsOnlyARealChange) {
    // The gap is counted in the list as it stood before the move: 0 is before the first entry and
    // 4 after the last of four.
    struct Row {
        std::set<std::uint64_t> moving;
        std::size_t gap;
        std::vector<std::string> want;
        bool changed;
    };
    // Moving {0, 1} to gap 3 puts A and B in front of D, giving C A B D. Gaps 0, 1 and 2 touch or
    // lie inside that block, so nothing changes. Gap 99 is clamped to the end, the unknown id 42
    // moves nothing, and the scattered pair {0, 2} is gathered in list order.
    const Row rows[] = {
        {{0, 1}, 3, {"C", "A", "B", "D"}, true}, {{0, 1}, 4, {"C", "D", "A", "B"}, true},
        {{0, 1}, 0, {"A", "B", "C", "D"}, false}, {{0, 1}, 1, {"A", "B", "C", "D"}, false},
        {{0, 1}, 2, {"A", "B", "C", "D"}, false}, {{3}, 0, {"D", "A", "B", "C"}, true},
        {{0}, 99, {"B", "C", "D", "A"}, true},    {{42}, 0, {"A", "B", "C", "D"}, false},
        {{0, 2}, 4, {"B", "D", "A", "C"}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.moving) + " to " + std::to_string(r.gap));
        App a;
        for (std::uint64_t i = 0; i < 4; ++i) a->combine_files.push_back(entry(i, std::string(1, char('A' + i)), 1));
        // The sort flag and the selection start with values that a real move must replace, so a
        // row that changes nothing can be seen to leave both untouched.
        a->combine_tab.sort_ascending = true;
        a->combine_tab.selected = {1, 2, 3};
        a->combine_move_to_gap(r.moving, r.gap);
        EXPECT_EQ(a.names(), r.want);
        EXPECT_EQ(a->combine_tab.undo.size(), r.changed ? 1u : 0u);
        if (r.changed) {
            // After a real move the moved entries become the selection, and the sort direction is
            // cleared because the order is now the user's own. Later files would otherwise be
            // sorted into it.
            EXPECT_EQ(a->combine_tab.selected, r.moving);
            EXPECT_FALSE(a->combine_tab.sort_ascending);
        } else {
            EXPECT_EQ(a->combine_tab.selected, (std::set<std::uint64_t>{1, 2, 3}));
            EXPECT_EQ(a->combine_tab.sort_ascending, true);
        }
    }
}

TEST(CombineHistory, HundredStepsAndTheirLimits) {
    App a;
    for (int i = 0; i < 101; ++i) {
        // The record is made before the change, so each step holds the list as it was: step 1
        // holds no files, step 2 one file, step 101 a hundred.
        a->combine_record();
        a->combine_files.push_back(entry(static_cast<std::uint64_t>(i), "f" + std::to_string(i), 1));
    }
    // The history keeps 100 steps and drops the oldest, here the empty list. The revision goes on
    // counting past the limit, to 101.
    EXPECT_EQ(a->combine_tab.undo.size(), 100u);
    EXPECT_EQ(a->combine_tab.revision, 101u);
    for (int i = 0; i < 100; ++i) a->combine_history_step(true);
    EXPECT_EQ(a->combine_files.size(), 1u) << "the state before step 2";
    // With undo used up, a further step back changes nothing and adds nothing to redo, which stays
    // at the 100 steps taken.
    a->combine_history_step(true);
    EXPECT_EQ(a->combine_files.size(), 1u);
    EXPECT_EQ(a->combine_tab.redo.size(), 100u);
    a->combine_history_step(false);
    EXPECT_EQ(a->combine_files.size(), 2u);
    // A recorded change empties redo.
    a->combine_record();
    EXPECT_TRUE(a->combine_tab.redo.empty());
    const std::size_t before = a->combine_files.size();
    a->combine_history_step(false);
    EXPECT_EQ(a->combine_files.size(), before);
}

TEST(CombineHistory, RestoresSelectionAndSortKeepsExpansion) {
    App a;
    a->combine_files.push_back(entry(0, "a", 3));
    a->combine_files.push_back(entry(1, "b", 3));
    a->combine_tab.selected = {1};
    a->combine_tab.sort_key = files::SortKey::Pages;
    a->combine_tab.sort_ascending = false;
    a->combine_record();
    // A snapshot copies the entries but shares their buffers through the pointer, so a hundred
    // steps do not multiply the file contents in memory.
    const auto shared = a->combine_files[0].bytes.get();
    EXPECT_EQ(a->combine_tab.undo.back().files[0].bytes.get(), shared) << "shared, not copied";
    // From here the state is changed in each respect the test checks, so what comes back can be
    // told from what was merely left alone.
    a->combine_files.erase(a->combine_files.begin());
    a->combine_tab.selected = {};
    a->combine_tab.sort_ascending.reset();
    // Set after the record, when the stored step had no expansion. Finding {1} after the undo
    // shows that expansion is kept from the present and not restored.
    a->combine_tab.expanded = {1};
    // Page selection, its anchor and a pending snapshot all describe the list being left, so the
    // undo clears them instead of carrying them over to entries that may differ.
    a->combine_tab.selected_pages = {{1, 2}};
    a->combine_tab.page_anchor = std::pair<std::uint64_t, std::uint64_t>{1, 2};
    a->combine_tab.pending = a->combine_snapshot();
    const auto rev = a->combine_tab.revision;
    // The unlock prompt holds both directions.
    a->combine_tab.unlock.emplace();
    // The prompt refers to entries by id, and the list stays at one file while it is open. The
    // same call succeeds once the prompt is reset.
    a->combine_history_step(true);
    EXPECT_EQ(a->combine_files.size(), 1u);
    a->combine_tab.unlock.reset();
    a->combine_history_step(true);
    ASSERT_EQ(a->combine_files.size(), 2u);
    EXPECT_EQ(a->combine_files[0].bytes.get(), shared);
    EXPECT_EQ(a->combine_tab.selected, (std::set<std::uint64_t>{1}));
    EXPECT_EQ(a->combine_tab.sort_key, files::SortKey::Pages);
    EXPECT_EQ(a->combine_tab.sort_ascending, false);
    EXPECT_EQ(a->combine_tab.expanded, (std::set<std::uint64_t>{1}));
    EXPECT_TRUE(a->combine_tab.selected_pages.empty());
    EXPECT_FALSE(a->combine_tab.page_anchor);
    EXPECT_FALSE(a->combine_tab.pending);
    // The refused step does not count: the revision rises by one for the step that took effect.
    EXPECT_EQ(a->combine_tab.revision, rev + 1);
}

TEST(CombineHistory, TypingIntoARangeIsOneStep) {
    App a;
    a->combine_files.push_back(entry(0, "a", 9));
    a->combine_files[0].range = "1";
    // The field takes focus: the state is kept aside; the first change records it, the next
    // four record nothing more (as the tab page drives it).
    a->combine_tab.pending = a->combine_snapshot();
    for (const char* typed : {"1-", "1-2", "1-2,", "1-2, ", "1-2, 5"}) {
        a->combine_files[0].range = typed;
        // std::exchange hands over the snapshot and leaves pending empty, so the first typed text
        // pushes a step and the other four find nothing to push.
        if (auto p = std::exchange(a->combine_tab.pending, std::nullopt)) {
            a->combine_push_undo(std::move(*p));
        }
    }
    EXPECT_EQ(a->combine_tab.undo.size(), 1u);
    // The snapshot was taken before the first change, so a single step goes back to "1" and not to
    // one of the half-typed texts.
    a->combine_history_step(true);
    EXPECT_EQ(a->combine_files[0].range, "1");
    // A drop between the focus and the typing records its own step; the typing then nothing.
    a->combine_tab.pending = a->combine_snapshot();
    // An ordinary record drops the pending snapshot. Kept, it would be pushed by the next
    // keystroke as a second step with a state older than the one just recorded.
    a->combine_record();
    EXPECT_FALSE(a->combine_tab.pending);
}

TEST(CombineParts, OfTheListAndPutBack) {
    App a;
    a->combine_files.push_back(entry(0, "ready", 4));
    a->combine_files.push_back(entry(1, "locked", 4));
    a->combine_files[1].lock = files::Lock::Locked;
    a->combine_files.push_back(entry(2, "bad range", 4));
    a->combine_files[2].range = "7";
    a->combine_files.push_back(entry(3, "typed", 6));
    a->combine_files[3].range = " 2-3 ,6";
    // Each entry yields a part, usable or not. Pages count from 0 while range texts count from 1,
    // so " 2-3 ,6" becomes {1, 2, 5} and an empty range means all pages. A locked file, or range
    // "7" on 4 pages, gives a part without pages.
    const auto list = a->combine_parts();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].pages, (V{0, 1, 2, 3}));
    EXPECT_FALSE(list[1].pages);
    EXPECT_FALSE(list[2].pages);
    EXPECT_EQ(list[3].pages, (V{1, 2, 5}));

    // Unchanged parts leave every range text as typed.
    a->combine_put_parts(list);
    ASSERT_EQ(a->combine_files.size(), 4u);
    EXPECT_EQ(a->combine_files[3].range, " 2-3 ,6");
    EXPECT_EQ(a->combine_files[0].range, "");

    // A new id of a known source copies that file with a range built from its pages; a part
    // of nothing known is dropped; an expanded file stays expanded in every piece; the
    // selection loses what left.
    a->combine_tab.expanded = {3};
    a->combine_tab.selected = {1, 3};
    // A part is given as pages, id, source. Entry 3 shrinks to its second page, and {5, 2} becomes
    // "6, 3" in that order, not sorted. Entries 1 and 2 are not named and so leave the list, while
    // entry 0 moves to the end.
    a->combine_put_parts({{V{1}, 3, 3}, {V{5, 2}, 50, 3}, {std::nullopt, 77, 77}, list[0]});
    ASSERT_EQ(a->combine_files.size(), 3u);
    EXPECT_EQ(a->combine_files[0].range, "2");
    EXPECT_EQ(a->combine_files[1].id, 50u);
    EXPECT_EQ(a->combine_files[1].source, 3u);
    EXPECT_EQ(a->combine_files[1].range, "6, 3");
    EXPECT_EQ(a->combine_files[1].bytes.get(), a->combine_files[0].bytes.get());
    EXPECT_EQ(a->combine_files[2].id, 0u);
    EXPECT_EQ(a->combine_tab.expanded, (std::set<std::uint64_t>{3, 50}));
    // Unlike the expansion, the selection is not passed on to new pieces: 50 comes from the
    // selected entry 3 but is not selected itself.
    EXPECT_EQ(a->combine_tab.selected, (std::set<std::uint64_t>{3}));
    EXPECT_TRUE(a->combine_tab.undo.empty()) << "the callers record";
}

// Stages files from the corpus by path.
void stage_corpus(App& a, std::initializer_list<const char*> rels) {
    std::vector<files::Incoming> in;
    for (const char* r : rels) {
        files::Incoming f;
        f.read_from = corpus_path(r);
        in.push_back(std::move(f));
    }
    a.stage(std::move(in));
}

TEST(CombineUnlock, SplitEntriesUnlockAsOneSource) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    App a;
    stage_corpus(a, {"qpdf/20-pages.pdf"});
    ASSERT_EQ(a->combine_files.size(), 1u);
    EXPECT_EQ(a->combine_files[0].lock, files::Lock::Locked);
    EXPECT_EQ(a->combine_files[0].problem, "Password-protected");
    EXPECT_TRUE(a->combine_files[0].modified);
    const std::uint64_t id = a->combine_files[0].id;
    // Splits the locked file into two entries of one source. Their pages are unset because a
    // locked file's pages can't be listed yet, and 9 is simply an id not in use. This call records
    // no undo step.
    a->combine_put_parts({{std::nullopt, id, id}, {std::nullopt, 9, id}});
    ASSERT_EQ(a->combine_files.size(), 2u);
    a->combine_tab.unlock.emplace().ids = {id, 9};
    // The return value says whether a job was started. The job has already run inline here, yet
    // the prompt keeps waiting until the poll takes the answer in.
    EXPECT_TRUE(a->combine_unlock({id, 9}, "user"));
    EXPECT_TRUE(a->combine_tab.unlock->waiting);
    a->poll_file_jobs(nullptr);
    EXPECT_FALSE(a->combine_tab.unlock) << "the prompt closes on success";
    for (const auto& f : a->combine_files) {
        EXPECT_EQ(f.lock, files::Lock::Ready);
        EXPECT_FALSE(f.problem);
        ASSERT_FALSE(f.warnings.empty());
        EXPECT_EQ(f.warnings[0], "Unlocked: the combined file won't be password-protected");
        ASSERT_TRUE(f.password);
        EXPECT_EQ(f.password->text(), "user");
        EXPECT_EQ(f.page_count, 20u);
    }
    // Both pieces get the same auth because the source is assessed once and the result applied to
    // each entry made from it.
    EXPECT_EQ(a->combine_files[0].auth, a->combine_files[1].auth);
    // One step from staging and one from the unlock. The split in between was not recorded.
    EXPECT_EQ(a->combine_tab.undo.size(), 2u);
    // Nothing locked is left: no job.
    EXPECT_FALSE(a->combine_unlock({id, 9}, "user"));
}

TEST(CombineUnlock, OneOfTwoAndAWrongPassword) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    App a;
    stage_corpus(a, {"qpdf/20-pages.pdf", "pdfjs/print_protection.pdf"});
    ASSERT_EQ(a->combine_files.size(), 2u);
    EXPECT_NE(a->combine_files[1].lock, files::Lock::Ready);
    const auto ids = a.ids();
    // A wrong password on the one locked file: the prompt says so, nothing is recorded.
    a->combine_tab.unlock.emplace().ids = {ids[0]};
    const auto steps = a->combine_tab.undo.size();
    EXPECT_TRUE(a->combine_unlock({ids[0]}, "nope"));
    a->poll_file_jobs(nullptr);
    ASSERT_TRUE(a->combine_tab.unlock);
    EXPECT_EQ(a->combine_tab.unlock->error, "Wrong password");
    // A failed attempt leaves the prompt open and no longer waiting, so another password can be
    // tried. The list and its history stay as they were.
    EXPECT_FALSE(a->combine_tab.unlock->waiting);
    EXPECT_EQ(a->combine_tab.undo.size(), steps);
    EXPECT_EQ(a->combine_files[0].lock, files::Lock::Locked);
    // "user" opens the first and leaves the second restricted.
    EXPECT_TRUE(a->combine_unlock(ids, "user"));
    a->poll_file_jobs(nullptr);
    EXPECT_EQ(a->toast, "Unlocked 1 of 2 files");
    EXPECT_EQ(a->combine_files[0].lock, files::Lock::Ready);
    EXPECT_NE(a->combine_files[1].lock, files::Lock::Ready);
    EXPECT_EQ(a->combine_tab.undo.size(), steps + 1);
}

TEST(CombineUnlock, AnEntryAssessedAgainMeanwhileIsLeftAlone) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    App a;
    std::vector<std::function<void()>> held;
    // Replaces the inline runner with one that keeps the work, so the test decides when a job runs
    // and can change the list in between.
    a->services().run_file_job = [&](std::function<void()> w) { held.push_back(std::move(w)); };
    files::Incoming in;
    in.read_from = corpus_path("qpdf/20-pages.pdf");
    a->stage_combine_with({in});
    ASSERT_EQ(held.size(), 1u);
    held.back()();
    a->poll_file_jobs(nullptr);
    ASSERT_EQ(a->combine_files.size(), 1u);
    const auto id = a->combine_files[0].id;
    EXPECT_TRUE(a->combine_unlock({id}, "user"));
    EXPECT_TRUE(a->combine_busy());
    // The right password would have opened the file, but the answer belongs to the auth value the
    // job started with. Since that no longer matches, the result is dropped and the entry stays
    // locked.
    a->combine_files[0].auth = files::next_auth::take();  // assessed anew before the answer
    // The last element is now the unlock job, as the staging job was pushed before it.
    held.back()();
    a->poll_file_jobs(nullptr);
    EXPECT_FALSE(a->combine_busy());
    EXPECT_EQ(a->combine_files[0].lock, files::Lock::Locked);
}

TEST(CombineOpenDocuments, StagedOnceWithTheirUnsavedChanges) {
    App a;
    ASSERT_TRUE(a->open_bytes_with_focus("Report", bytes_of(pdf_with_pages(2)), true));
    ASSERT_TRUE(a->open_bytes_with_focus("b.PDF", bytes_of(pdf_with_pages(1)), false));
    // The repeated 0 is staged once, and 7, which is beyond the two open documents, is ignored.
    a->add_open_documents({0, 0, 1, 7});
    a->poll_file_jobs(nullptr);
    // A title without the extension gets ".pdf" added. "b.PDF" is kept as it is, since the check
    // ignores case.
    EXPECT_EQ(a.names(), (std::vector<std::string>{"Report.pdf", "b.PDF"}));
    EXPECT_FALSE(a->active) << "the Combine tab shows";
    // A document that already has an entry is not staged again, so the count stays at two.
    a->add_open_documents({0});
    a->poll_file_jobs(nullptr);
    EXPECT_EQ(a->combine_files.size(), 2u);
    // After an edit, a removed document comes back with the note and its unsaved bytes.
    a->combine_files.erase(a->combine_files.begin());
    ASSERT_TRUE(a->apply_edit_to(a->docs[0].doc, quorvant_engine::edit::RotatePages{{0}, 90}));
    a->add_open_documents({0});
    a->poll_file_jobs(nullptr);
    ASSERT_EQ(a->combine_files.size(), 2u);
    const auto& f = a->combine_files.back();
    ASSERT_FALSE(f.warnings.empty());
    EXPECT_EQ(f.warnings[0], "Includes unsaved changes");
    EXPECT_FALSE(f.modified);
    auto doc = a->session.find(a->docs[0].doc);
    ASSERT_TRUE(doc);
    // The entry shares the buffer the document currently displays, so the rotation is included
    // without the document having been saved.
    EXPECT_EQ(f.file_bytes.get(), (*doc)->display_bytes.get());
    EXPECT_EQ(f.doc, a->docs[0].doc);
}

TEST(CombineFolder, WalksOffTheFrameAndHandsPathsToTheRouter) {
    quorvant_testkit::TempDir dir;
    fs::create_directories(dir.file("sub"));
    fs::create_directories(dir.file(".git"));
    quorvant_testkit::write_file(dir.file("b.pdf"), pdf_with_pages(1));
    quorvant_testkit::write_file(dir.file("a10.txt"), "ten");
    quorvant_testkit::write_file(dir.file("a9.txt"), "nine");
    quorvant_testkit::write_file(dir.file("sub/c.pdf"), pdf_with_pages(2));
    quorvant_testkit::write_file(dir.file(".git/d.pdf"), pdf_with_pages(2));
    App a;
    a->add_folder_to_combine(dir.path(), false);
    EXPECT_TRUE(a->combine_tab.open && a->combine_tab.active) << "the tab shows at once";
    // The first walk is still under way, so this one is queued. The two calls differ in the last
    // argument, which says whether subfolders are included.
    a->add_folder_to_combine(dir.path(), true);  // waits its turn
    a.finish_walk();
    ASSERT_EQ(a.routed.size(), 2u);
    EXPECT_EQ(a.routed[0].first, qa::FilePurpose::Combine);
    // Without subfolders, the three files directly in the folder are found, in natural name order:
    // a9 before a10.
    EXPECT_EQ(a.routed[0].second, (std::vector<std::string>{dir.file("a9.txt"), dir.file("a10.txt"),
                                                             dir.file("b.pdf")}));
    // With subfolders, sub/c.pdf joins the list, but .git/d.pdf does not: the hidden folder is
    // skipped even in this mode.
    EXPECT_EQ(a.routed[1].second, (std::vector<std::string>{dir.file("a9.txt"), dir.file("a10.txt"),
                                                             dir.file("b.pdf"), dir.file("sub/c.pdf")}));
    // 3 files from the first walk and 4 from the second. Paths staged before are added again, and
    // each folder makes one undo step.
    EXPECT_EQ(a->combine_files.size(), 7u);
    EXPECT_EQ(a->combine_tab.undo.size(), 2u);

    quorvant_testkit::TempDir empty;
    fs::create_directories(empty.file("Nothing here"));
    quorvant_testkit::write_file(empty.file("Nothing here/x.docx"), "no");
    // Deactivated first, so the last check shows that adding a folder brings the tab forward even
    // when nothing in it can be used.
    a->combine_tab.active = false;
    a->add_folder_to_combine(empty.file("Nothing here"), true);
    a.finish_walk();
    // A walk that finds nothing does not call the router at all. The message takes its place, and
    // the .docx file does not count as a match.
    EXPECT_EQ(a.routed.size(), 2u);
    EXPECT_EQ(a->toast, "No PDFs, images or text files found in Nothing here");
    EXPECT_TRUE(a->combine_tab.active);
}

TEST(CombineFolder, ATruncatedWalkSaysSo) {
    quorvant_testkit::TempDir dir;
    // One file more than the 1000 a walk returns, which is the smallest folder that gets cut off.
    for (int i = 0; i < 1001; ++i) quorvant_testkit::write_file(dir.file("f" + std::to_string(i) + ".txt"), "x");
    App a;
    // This router records the paths and stages nothing, so the test checks the limit without
    // converting a thousand text files.
    a->services().use_paths = [&](QuorvantApp&, qa::FilePurpose p, const std::vector<std::string>& paths) {
        a.routed.emplace_back(p, paths);
    };
    a->add_folder_to_combine(dir.path(), false);
    a.finish_walk();
    ASSERT_EQ(a.routed.size(), 1u);
    EXPECT_EQ(a.routed[0].second.size(), 1000u);
    EXPECT_EQ(a->toast, "Added the first 1000 files in " + fs::path(dir.path()).filename().string());
}

TEST(CombineFolder, TheFolderDialogUsesTheFirstPathAndACancelDoesNothing) {
    std::vector<quorvant_ui::platform::pickers::Waiting> shown;
    App a;
    // Keeps the request instead of opening a dialog. The test then plays the user by calling then
    // with the chosen paths.
    a->services().show_picker = [&](QuorvantApp&, quorvant_ui::platform::pickers::Waiting w) {
        shown.push_back(std::move(w));
    };
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("a.pdf"), pdf_with_pages(1));
    a->combine_add_folder(true);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].ask.kind, quorvant_ui::platform::pickers::AskKind::PickFolder);
    EXPECT_EQ(shown[0].ask.title, "Add folder and subfolders");
    // An empty list of paths stands for a cancelled dialog, and no walk may start from it.
    shown[0].then(*a.app, {});
    EXPECT_FALSE(a->combine_walk) << "cancelled";
    // The second path does not exist. It causes no trouble because just the first one is used.
    shown[0].then(*a.app, {dir.path(), "/nowhere"});
    a.finish_walk();
    ASSERT_EQ(a.routed.size(), 1u);
    EXPECT_EQ(a.routed[0].second, (std::vector<std::string>{dir.file("a.pdf")}));
    // Marks the first dialog as no longer showing before the second is asked for, since the
    // replaced picker does not do that itself.
    a->pickers.showing->store(false);
    a->combine_add_folder(false);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].ask.title, "Add folder");
}

// The real file-job thread: the frame keeps running while a thousand PDFs are staged.
struct Threaded {
    App a{true};
    quorvant_testkit::TempDir dir;
    std::vector<std::string> paths;

    explicit Threaded(int n) {
        const std::string pdf = pdf_with_pages(2);
        for (int i = 0; i < n; ++i) {
            paths.push_back(dir.file("f" + std::to_string(i) + ".pdf"));
            quorvant_testkit::write_file(paths.back(), pdf);
        }
    }
    // Goes through the router callback, as a folder add does, so the files are read from their
    // paths on the worker thread.
    void start() { a->services().use_paths(*a.app, qa::FilePurpose::Combine, paths); }
    // Frames until no job of the tab is left, counting the progress lines seen.
    std::vector<std::string> run() {
        std::vector<std::string> lines;
        for (int i = 0; i < 600000 && a->combine_busy(); ++i) {
            a->poll_file_jobs(nullptr);
            a->poll_combine_walk();
            // A title is stored just when it differs from the last one stored, so the result lists
            // the changes of the progress line and not one entry per frame.
            if (!a->file_jobs.empty() && (lines.empty() || lines.back() != a->file_jobs[0].title)) {
                lines.push_back(a->file_jobs[0].title);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        a->poll_file_jobs(nullptr);
        return lines;
    }
};

TEST(CombineThreadedStaging, AThousandFilesWhileTheFrameRuns) {
    Threaded t(1000);
    t.a->combine_files.push_back(entry(500, "already", 1));
    // Set past the existing id 500 so that the batch can't reuse it. The new files are then
    // numbered from 501.
    t.a->combine_tab.next_id = 501;
    t.start();
    EXPECT_TRUE(t.a->combine_busy());
    ASSERT_FALSE(t.a->file_jobs.empty());
    EXPECT_EQ(t.a->file_jobs[0].title, "Adding files… 0 of 1000");
    EXPECT_EQ(t.a->combine_files.size(), 1u) << "nothing joins before the frame takes it in";
    // A file removed while the batch runs stays removed.
    t.a->combine_files.clear();
    const auto lines = t.run();
    ASSERT_EQ(t.a->combine_files.size(), 1000u);
    // Two different progress lines show that frames ran while files were still being read. A
    // staging that blocked the frame would show just one.
    ASSERT_GE(lines.size(), 2u) << "the line counts up";
    EXPECT_EQ(t.a->combine_files.front().id, 501u);
    t.a->combine_history_step(true);
    EXPECT_TRUE(t.a->combine_files.empty()) << "one undo removes the batch only";
}

TEST(CombineThreadedStaging, CancelAndClosingDropTheBatch) {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "cancelled");
        Threaded t(300);
        t.start();
        if (close) {
            t.a->cancel_combine_jobs();
        } else {
            t.a->cancel_file_jobs();
        }
        // Either way of stopping ends the busy state at once, before the worker has had to notice
        // it.
        EXPECT_FALSE(t.a->combine_busy());
        (void)t.run();
        // Gives the worker time to deliver a late result. The poll after it must still leave the
        // list and the history empty.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        t.a->poll_file_jobs(nullptr);
        EXPECT_TRUE(t.a->combine_files.empty());
        EXPECT_TRUE(t.a->combine_tab.undo.empty());
    }
}

TEST(CombineShell, UndoOnTheCombineTabStepsTheListNotTheDocument) {
    qa::FrameServices s;
    s.run_file_job = [](std::function<void()> work) { work(); };
    s.run_doc_job = [](std::function<void()> work) { work(); };
    auto owned = std::make_unique<QuorvantApp>(std::move(s));
    // Ownership moves to the harness below, but the object stays at the same address, so this
    // reference remains valid while the harness lives.
    QuorvantApp& app = *owned;
    quorvant_toolkit::Harness h(std::move(owned), quorvant_toolkit::Vec2{1000, 700});
    h.step();
    ASSERT_TRUE(app.open_bytes_with_focus("a.pdf", bytes_of(pdf_with_pages(2)), true));
    h.run(3);
    // Gives the document an undoable edit of its own, so that Ctrl+Z has two possible targets and
    // the test can tell which one it reached.
    ASSERT_TRUE(app.apply_edit_to(app.docs[0].doc, quorvant_engine::edit::RotatePages{{0}, 90}));
    ASSERT_TRUE(app.has_unsaved_work(0));
    std::vector<files::Incoming> in;
    in.push_back(incoming("x.pdf", bytes_of(pdf_with_pages(1))));
    app.stage_combine_with(std::move(in));
    // The harness frames poll the file jobs, so the staged file arrives without an explicit call.
    // With the Combine tab showing, active is empty.
    h.run(3);
    ASSERT_EQ(app.combine_files.size(), 1u);
    ASSERT_FALSE(app.active);
    h.key(quorvant_toolkit::Key::Z, quorvant_toolkit::Modifiers::ctrl_only());
    h.run(3);
    EXPECT_TRUE(app.combine_files.empty());
    EXPECT_TRUE(app.has_unsaved_work(0)) << "the document keeps its edit";
    // The step went to the list's history and can be redone there.
    EXPECT_EQ(app.combine_tab.redo.size(), 1u);
}

}  // namespace

}  // namespace staging_test
