// The word count dialog through the real host: with the real engine (totals, the current page,
// an edit, a scan, a file that forbids copying) and with a counting fake held on a latch (a
// changed option cancels the running count, closing and reopening, frames that never wait, a
// worker that ends silently, a thread that cannot start).

#include "dialogs_fixture.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/dialogs/word_count_ui.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace word_count_dialog_test {
namespace {

using namespace dialogs_test;
using K = st::DialogKind;
namespace wc = quorvant_engine::word_count;
namespace wui = quorvant_ui::dialogs::word_count_ui;

// Runs the word count dialog frame by frame inside the app host and reads what it shows from the
// accessibility tree. Dialog wraps the fixture with the steps that open a document, open the
// dialog and flip an option. Latched stands in for the counter kept in the dialog's draft: its
// runs block on a condition variable until the test thread releases them, so the state during a
// count can be checked without a race. Tests using it put it in before the dialog opens, then
// alternate between running frames and releasing runs. The other tests let the engine count and
// wait for the total to appear.
constexpr std::string_view kCounting0 = "Counting words\u2026 0 pages read";

// Three pages: "one", "two words", "three little words".
std::string three_pages() {
    // The lengths matter to the first test: 1 + 2 + 3 words make 6, 3 + 9 + 18 characters make 30,
    // and without the three spaces 27 remain.
    const char* texts[] = {"one", "two words", "three little words"};
    std::string text = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >> endobj\n"
                       "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n";
    // Pages get the object numbers 10 to 12, which must match the Kids array above, and each
    // points to the content stream ten numbers higher.
    for (int i = 0; i < 3; ++i)
        text += std::to_string(10 + i) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] "
                "/Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(20 + i) + " 0 R >> endobj\n";
    for (int i = 0; i < 3; ++i)
        text += std::to_string(20 + i) + " 0 obj << /Length {{len}} >>\nstream\nBT /F1 12 Tf 20 200 Td (" +
                texts[i] + ") Tj ET\nendstream\nendobj\n";
    // The marks in double braces are left for build_pdf, so no stream length or table offset has
    // to be corrected by hand when a text changes.
    text += "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    return quorvant_testkit::build_pdf(text);
}

// A counter that answers only when the test lets it: each run records its options and whether
// it saw its cancel flag set, waits for `release`, and answers with as many words as runs came
// before it, plus one.
struct Latched {
    // Guards the counters and the vectors, which both the worker and the test thread touch. The
    // fields silent and hold_ms are read outside it, so they are set before the first count
    // starts.
    std::mutex mutex;
    std::condition_variable cv;
    int released = 0;  // runs allowed to answer
    int started = 0;
    bool silent = false;  // end without answering
    int hold_ms = 0;      // after the release, before answering
    std::vector<wc::ExclusionOptions> options;
    std::vector<std::vector<std::uint64_t>> pages;
    std::vector<char> saw_cancel;  // not vector<bool>: its elements share words across threads

    // The returned function holds a pointer to this object, so the object must stay in place until
    // the last run has returned.
    wui::Counter counter() {
        return [this](const wc::Run& run, const std::function<bool(wui::Outcome)>& send) {
            int mine = 0;
            {
                std::unique_lock lock(mutex);
                // Runs are numbered from 0 in the order they start, and that number is also the
                // run's index in the three vectors.
                mine = started++;
                options.push_back(run.options);
                pages.push_back(run.pages);
                saw_cancel.push_back(0);
                cv.notify_all();
                // The first run has number 0 and passes once released is 1, the second needs 2.
                // Because a count is compared, a release given before the run starts waiting is
                // not lost.
                cv.wait(lock, [&] { return released > mine; });
                // Read only after the wait, so a cancel that came while the run was held is seen.
                saw_cancel[static_cast<std::size_t>(mine)] = run.cancel->load() ? 1 : 0;
            }
            // The sleep comes after the lock is dropped; otherwise runs() on the test thread would
            // block for the whole hold.
            if (hold_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
            if (run.repaint) run.repaint();
            if (silent) return;
            wc::Report r;
            // The word total names the run: a 2 on screen can only come from the second run. The
            // page number falls back to 0 when the run was given no pages.
            r.add(run.pages.empty() ? 0 : run.pages.front(), {static_cast<std::uint64_t>(mine + 1), 0, 0});
            (void)send(r);
        };
    }
    void release_one() {
        std::lock_guard lock(mutex);
        ++released;
        cv.notify_all();
    }
    void release_all() {
        std::lock_guard lock(mutex);
        // About a million, far above the number of runs a test starts, so later runs pass the wait
        // at once too.
        released = 1 << 20;
        cv.notify_all();
    }
    int runs() {
        std::lock_guard lock(mutex);
        return started;
    }
};

struct Dialog {
    Fixture f;
    Dialog() {
        f.app->services().handle_command = quorvant_ui::app::FrameServices::defaults().handle_command;
    }
    // The draft is there before the dialog is opened, which lets a test swap the counter first.
    wui::Draft& draft() { return *f.app->word_count; }
    void open_doc(const std::string& bytes) {
        f.open("doc.pdf", bytes);
        f.run(2);
    }
    // A failed ASSERT here leaves only this helper; the calling test goes on after it.
    void open_dialog() {
        ASSERT_TRUE(f.app->execute("file.word_count"));
        ASSERT_TRUE(f.app->dialog && f.app->dialog->kind == K::WordCount);
        f.run(1);
    }
    // Clicks through the accessibility action and checks that the box really flipped. The node is
    // looked up again after the two frames, because the tree is built anew as frames are drawn.
    void toggle(std::string_view label) {
        const bool before = f.h->get(Role::CheckBox, label).toggled.value_or(false);
        f.h->act(f.h->get(Role::CheckBox, label).id, qt::AccessAction::Click);
        f.step();
        f.step();
        EXPECT_NE(f.h->get(Role::CheckBox, label).toggled.value_or(false), before) << label;
    }
    // The totals grid as (label, number) pairs; empty when it does not show.
    std::vector<std::pair<std::string, std::string>> totals() const {
        const auto& tree = f.h->tree();
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& n : tree.nodes()) {
            if (n.role != Role::Table) continue;
            std::vector<std::string> cells;
            // Labels that are direct children of the table are taken in tree order, which gives
            // label, number, label, number.
            for (const auto& c : tree.nodes())
                if (c.parent == n.id && c.role == Role::Label) cells.push_back(c.label);
            // Steps by two cells; a last cell without a partner is left out instead of being read
            // past the end.
            for (std::size_t i = 0; i + 1 < cells.size(); i += 2) out.emplace_back(cells[i], cells[i + 1]);
        }
        return out;
    }
    // An empty string means that no grid is showing, which keeps a count still running apart from
    // a finished count of "0".
    std::string words() const {
        for (const auto& [k, v] : totals())
            if (k == "Words") return v;
        return "";
    }
    bool until_words(std::string_view n) {
        return f.until([&] { return words() == n; });
    }
};

TEST(WordCountDialog, CountsTheDocumentThePageAndFollowsEdits) {
    Dialog d;
    d.open_doc(three_pages());
    d.open_dialog();
    EXPECT_TRUE(d.f.shows(Role::Label, "Word count"));
    EXPECT_TRUE(d.f.shows(Role::Button, "Close"));
    ASSERT_TRUE(d.until_words("6"));
    EXPECT_EQ(d.totals(), (std::vector<std::pair<std::string, std::string>>{
                              {"Words", "6"}, {"Characters", "30"}, {"Characters without spaces", "27"},
                              {"Pages counted", "3"}}));
    EXPECT_FALSE(d.f.shows(Role::Label, "Some pages contain no countable text. Scanned images need OCR first."));

    d.toggle("Current page only");
    // The first page holds only "one".
    ASSERT_TRUE(d.until_words("1"));
    // Page numbers start at 0, so this is the third page with its three words. The dialog has to
    // notice the move by itself, as no option is touched.
    d.f.app->docs[0].go_to_page(2);
    ASSERT_TRUE(d.until_words("3"));
    d.toggle("Current page only");
    ASSERT_TRUE(d.until_words("6"));

    // An edit raises the change counter: the count starts again.
    std::atomic<int> runs{0};
    // Wraps the engine's own counter so that each start is counted while the results stay real.
    d.draft().counter = [&runs](const wc::Run& run, const std::function<bool(wui::Outcome)>& send) {
        ++runs;
        wui::engine_counter()(run, send);
    };
    ASSERT_TRUE(d.f.app->apply_edit(quorvant_engine::edit::SetInfoEntry{"Title", "Counted"}));
    // A title leaves the page text alone, so the total is 6 before and after the edit. Only the
    // run counter shows that a new count took place.
    ASSERT_TRUE(d.f.until([&] { return runs.load() == 1 && d.words() == "6"; }));
    d.f.run(3);
    EXPECT_EQ(runs.load(), 1) << "a finished count is kept while its key holds";
}

TEST(WordCountDialog, AScanShowsNoWordsAndTheNote) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    Dialog d;
    d.open_doc(quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / "pdfjs/issue1985.pdf").string()));
    d.open_dialog();
    // Waits for a finished count: before that words() gives an empty string, not "0".
    ASSERT_TRUE(d.until_words("0"));
    EXPECT_TRUE(d.f.shows(Role::Label, "Some pages contain no countable text. Scanned images need OCR first."));
}

TEST(WordCountDialog, CopyingForbiddenShowsOnlyTheRefusal) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    Dialog d;
    Latched latch;
    // Put in only to prove that it is not called; a run would show up in runs().
    d.draft().counter = latch.counter();
    const std::string bytes =
        quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / "pdfjs/print_protection.pdf").string());
    ASSERT_TRUE(d.f.app->try_open("print_protection.pdf", std::nullopt,
                                  std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
                                  std::string("password"), true));
    d.f.run(2);
    // The command is disabled for such a document; the dialog opens as the `dialog` setting
    // opens it.
    EXPECT_FALSE(d.f.app->execute("file.word_count") && d.f.app->dialog);
    // Sets the dialog directly, without going through the command.
    d.f.app->dialog = st::Dialog(K::WordCount);
    d.f.run(3);
    EXPECT_TRUE(d.f.shows(Role::Label, "Word count"));
    EXPECT_TRUE(d.f.shows(Role::Label, "the document's security settings don't allow copying text and "
                                       "images; open it with the owner password to make this change"));
    EXPECT_FALSE(d.f.shows(Role::CheckBox, "Current page only"));
    EXPECT_FALSE(d.f.shows(Role::Label, kCounting0));
    EXPECT_EQ(latch.runs(), 0);
    // With no key recorded and no run started, the refusal comes before any counting, not after a
    // count that is thrown away.
    EXPECT_FALSE(d.draft().key);
}

TEST(WordCountDialog, AChangedOptionCancelsTheRunningCountAndShowsOnlyTheLast) {
    Dialog d;
    Latched latch;
    d.draft().counter = latch.counter();
    d.open_doc(three_pages());
    d.open_dialog();
    ASSERT_TRUE(d.f.until([&] { return latch.runs() == 1; }));
    EXPECT_TRUE(d.f.shows(Role::Label, kCounting0));

    // On and off again: the running count is cancelled, none starts beside it.
    d.toggle("Exclude tagged tables");
    // The second flip brings the options back to those of the running count, yet that count was
    // already cancelled by the first flip and cannot be taken up again.
    d.toggle("Exclude tagged tables");
    d.f.run(3);
    EXPECT_EQ(latch.runs(), 1);
    EXPECT_TRUE(d.f.shows(Role::Label, kCounting0));

    latch.release_one();
    // The second run starts only when the first worker has answered, so there is at most one
    // worker at a time.
    ASSERT_TRUE(d.f.until([&] { return latch.runs() == 2; }));
    EXPECT_TRUE(latch.saw_cancel[0]);
    // Both flips cancel out, so the new run gets the default options.
    EXPECT_EQ(latch.options[1], (wc::ExclusionOptions{}));
    // The first run did answer, with one word; a grid here would mean that its stale answer was
    // accepted.
    EXPECT_TRUE(d.totals().empty()) << "the cancelled count's answer is dropped";
    latch.release_one();
    ASSERT_TRUE(d.until_words("2"));
    EXPECT_FALSE(latch.saw_cancel[1]);
    // With no page restriction the run gets all three pages, numbered from 0.
    EXPECT_EQ(latch.pages[1], (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST(WordCountDialog, ClosingCancelsAndReopeningCountsAfreshOnceTheOldWorkerAnswered) {
    Dialog d;
    Latched latch;
    d.draft().counter = latch.counter();
    d.open_doc(three_pages());
    d.open_dialog();
    ASSERT_TRUE(d.f.until([&] { return latch.runs() == 1; }));
    d.f.h->click_node(Role::Button, "Close");
    d.f.run(2);
    EXPECT_FALSE(d.f.app->dialog);
    EXPECT_TRUE(d.draft().job) << "the cancelled job stays until its worker answers";
    // Closing raises the flag at once, although the worker is still blocked on the latch and
    // cannot have reacted.
    EXPECT_TRUE(d.draft().job->cancel->load());

    d.open_dialog();
    d.f.run(3);
    // The reopened dialog shows that it is counting, but its own run has to wait for the cancelled
    // worker.
    EXPECT_EQ(latch.runs(), 1);
    EXPECT_TRUE(d.f.shows(Role::Label, kCounting0));
    latch.release_one();
    ASSERT_TRUE(d.f.until([&] { return latch.runs() == 2; }));
    EXPECT_TRUE(d.totals().empty());
    latch.release_one();
    ASSERT_TRUE(d.until_words("2"));

    // Reopening after a finished count counts again.
    d.f.h->click_node(Role::Button, "Close");
    d.f.run(2);
    d.open_dialog();
    // This is the third release. It lets run number 2 answer whether or not that run has started
    // yet.
    latch.release_one();
    // A 2 would be the kept result of the earlier count; 3 comes from a new run.
    ASSERT_TRUE(d.until_words("3"));
}

TEST(WordCountDialog, FramesNeverWaitForTheWorker) {
    Dialog d;
    Latched latch;
    // Two seconds between release and answer, set before the worker can read it.
    latch.hold_ms = 2000;
    d.draft().counter = latch.counter();
    d.open_doc(three_pages());
    d.open_dialog();
    ASSERT_TRUE(d.f.until([&] { return latch.runs() == 1; }));
    // The worker is held on the latch, which only this thread opens: a frame that waited for
    // it would never return.
    for (int i = 0; i < 30; ++i) d.f.step();
    EXPECT_TRUE(d.f.shows(Role::Label, kCounting0));
    latch.release_one();
    int frames = 0;
    ASSERT_TRUE(d.f.until([&] {
        // Counts how often the condition is tried. If a frame blocked on the worker, the total
        // would be there after very few tries.
        ++frames;
        return d.words() == "1";
    }));
    EXPECT_GT(frames, 10) << "frames went on while the worker held its answer";
}

TEST(WordCountDialog, SilentWorkersErrorsAndThreadsThatCannotStart) {
    Dialog d;
    Latched latch;
    latch.silent = true;
    // Opened ahead of the first run, so no worker in this test waits on the latch.
    latch.release_all();
    d.draft().counter = latch.counter();
    d.open_doc(three_pages());
    d.open_dialog();
    ASSERT_TRUE(d.f.until([&] { return d.f.shows(Role::Label, wui::kStoppedUnexpectedly); }));

    d.draft().counter = [](const wc::Run&, const std::function<bool(wui::Outcome)>& send) {
        (void)send(std::unexpected(std::string("page 2: the document could not be parsed")));
    };
    // Changing an option makes the dialog count again, this time with the failing counter put in
    // above.
    d.toggle("Exclude tagged code blocks");
    ASSERT_TRUE(d.f.until([&] { return d.f.shows(Role::Label, "page 2: the document could not be parsed"); }));
    EXPECT_TRUE(d.totals().empty());

    // A returned string is the reason the thread did not start; the function it was given is never
    // run.
    d.draft().start_thread = [](std::function<void()>) -> std::optional<std::string> {
        return std::string("Resource temporarily unavailable");
    };
    d.toggle("Exclude tagged code blocks");
    d.f.run(2);
    EXPECT_TRUE(d.f.shows(Role::Label, "Resource temporarily unavailable"));
    // No worker exists that could answer, so a job left here would keep the dialog counting for
    // good.
    EXPECT_FALSE(d.draft().job);
}

}  // namespace
}  // namespace word_count_dialog_test
