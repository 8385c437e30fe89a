// Copying text: the copy permission, the whole-document job with its worker against
// pdftotext, cancelling, and a worker thread that cannot start.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <system_error>
#include <thread>

#include "find_fixtures.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/text_copy.hpp"

namespace copy_test {

using namespace find_test;
namespace app = quorvant_ui::app;
namespace tk = quorvant_testkit;

namespace {

constexpr std::string_view kRefusal =
    "The document's security settings don't allow copying text and images";

// The iterator pair goes to the vector's range constructor, which turns each char of the string
// into one unsigned byte, so binary data is carried over unchanged.
app::Bytes file_bytes(const std::string& rel) {
    const std::string s = tk::read_file((tk::corpus_dir() / rel).string());
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// The application with one tab on a corpus file, its whole text selected, holding the text
// layers of `held` pages. `start` replaces the copy worker when given.
struct CopyRig {
    // The tests drive this application directly. `docs[0]` is the one tab, and its `doc` id leads
    // back to the session's document.
    std::unique_ptr<app::QuorvantApp> a;
    // `rel` names the file inside the corpus and also serves as the name given to the session. A
    // file that does not open throws, since gtest's ASSERT macros cannot be used in a constructor;
    // gtest then reports the exception as that test's failure.
    CopyRig(const std::string& rel, std::optional<std::string> password,
            std::vector<std::uint32_t> held = {}, app::DocumentCopyStart start = nullptr) {
        app::FrameServices s = app::FrameServices::defaults();
        // The replacement has to be in place before the application is built, because the services
        // are moved into it. A null `start` keeps the default worker, so those tests run the real
        // one.
        if (start) s.start_document_copy = std::move(start);
        a = std::make_unique<app::QuorvantApp>(std::move(s));
        auto id = a->session.open(rel, std::nullopt, file_bytes(rel), std::move(password));
        if (!id) throw std::runtime_error("open failed");
        auto& doc = **a->session.find(*id);
        a->docs.push_back(cv::DocView::make(*id, doc.info, {}));
        a->active = 0;
        auto& v = a->docs[0];
        // This flag is what gives `copy_selected_text` something to copy;
        // NothingSelectedCopiesNothing clears it again.
        v.whole_document = true;
        quorvant_render::raster::PageRenderer r(doc.display_bytes, doc.render_config);
        // A page without a text result gets no entry, so `held` may name more pages than the
        // document has. The permission test asks for pages 0 to 63 and then checks the number of
        // layers against the page count.
        for (std::uint32_t p : held)
            if (auto t = r.filtered_text(p, {}))
                v.render.text_layers[p] = std::make_shared<const qt::PageText>(std::move(*t));
    }
};

// Polls at most 6000 times with 20 ms between tries, so about two minutes of waiting. A closed job
// and a timeout both come back as nullopt; the caller cannot tell them apart.
std::optional<std::string> wait_text(app::TextCopyJob& job) {
    std::string text;
    for (int i = 0; i < 6000; ++i) {
        // The `break` for Pending leaves only the switch, so the loop goes on to the sleep and the
        // next try.
        switch (job.try_take(text)) {
        case app::TextCopyJob::Poll::Text: return text;
        case app::TextCopyJob::Poll::Closed: return std::nullopt;
        case app::TextCopyJob::Poll::Pending: break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// Counts words split at white space. Case and punctuation stay part of a word: "The cat, the cat"
// gives The, "cat,", the and cat, once each.
std::map<std::string, int> bag(const std::string& text) {
    std::map<std::string, int> words;
    std::string cur;
    // The added space ends the last word; without it, text that does not finish in white space
    // would lose that word.
    for (char c : text + " ") {
        // The cast is needed because bytes of UTF-8 characters can be negative as plain char,
        // which `std::isspace` does not accept.
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!cur.empty()) ++words[cur];
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    return words;
}

// Twice the shared words over the words of both texts, whatever their order. For "a a b" against
// "a b b" the shared count is 1 + 1 = 2 and each text has 3 words, so the score is 4 / 6, about
// 0.67.
double f1(const std::string& ours, const std::string& ref) {
    const auto a = bag(ours), b = bag(ref);
    double common = 0, na = 0, nb = 0;
    for (const auto& [w, n] : a) {
        na += n;
        if (auto it = b.find(w); it != b.end()) common += std::min(n, it->second);
    }
    for (const auto& [w, n] : b) nb += n;
    // Two empty texts agree fully and score 1, which also avoids dividing zero by zero. If only
    // one is empty, nothing is shared and the score is 0.
    return na + nb == 0 ? 1 : 2 * common / (na + nb);
}

}  // namespace

TEST(Copy, PermissionRefusesWithoutTheOwnerPassword) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* password;
        bool held_all;  // the immediate copy; else the background one
        bool allowed;
    };
    // The "view" password opens the file but gives no right to copy, so it is tried on both copy
    // paths. The "master" password lifts the refusal and is tried on the background path.
    for (const Row row : {Row{"view", true, false}, Row{"view", false, false},
                          Row{"master", false, true}}) {
        SCOPED_TRACE(std::string(row.password) + (row.held_all ? " immediate" : " background"));
        const std::string rel = "qpdf/enc-R3_V2_U_view_O_master.pdf";
        std::vector<std::uint32_t> held;
        if (row.held_all)
            for (std::uint32_t p = 0; p < 64; ++p) held.push_back(p);
        CopyRig r(rel, row.password, held);
        if (row.held_all) {
            // If a layer were missing, the copy would no longer be the immediate one and this row
            // would test the wrong path.
            ASSERT_EQ(r.a->docs[0].render.text_layers.size(), r.a->docs[0].page_count);
        }
        EXPECT_EQ(r.a->may_copy(r.a->docs[0].doc), row.allowed);
        // Clears whatever opening the document may have left, so a toast seen below comes from the
        // copy.
        r.a->toast.reset();
        const bool copied = r.a->copy_selected_text(0, nullptr);
        if (row.allowed) {
            // Only the start of the copy is checked here; the next test compares the copied text.
            EXPECT_TRUE(copied);
            EXPECT_FALSE(r.a->toast);
        } else {
            EXPECT_FALSE(copied);
            // The refusal has to come before a job is made, so no worker is left running for text
            // that may not be copied.
            EXPECT_FALSE(r.a->document_copy);
            EXPECT_EQ(r.a->toast, std::string(kRefusal));
        }
    }
}

TEST(Copy, WholeDocumentJobAgreesWithPdftotext) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    const std::string rel = "pdfjs/freeculture.pdf";
    CopyRig r(rel, std::nullopt, {0, 1, 2, 10});  // the view holds a few pages
    const auto& v = r.a->docs[0];
    // This job is only inspected and never given to a worker; `copy_selected_text` below makes its
    // own.
    const auto job = app::document_copy_job(v, **r.a->session.find(v.doc));
    // The job lists every page, held or not. Page 10 (counted from 0) brings its text along, while
    // page 11 is marked Missing and is left to the worker.
    ASSERT_EQ(job.pages.size(), v.page_count);
    EXPECT_EQ(job.pages[10].kind, quorvant_ui::state::CopyPage::Kind::Text);
    EXPECT_EQ(job.pages[11].kind, quorvant_ui::state::CopyPage::Kind::Missing);
    // The job carries the bytes the view shows (the document as edited), not the file's.
    EXPECT_EQ(job.bytes.get(), (**r.a->session.find(v.doc)).display_bytes.get());

    ASSERT_TRUE(r.a->copy_selected_text(0, nullptr));
    ASSERT_TRUE(r.a->document_copy);
    const auto text = wait_text(*r.a->document_copy);
    ASSERT_TRUE(text);
    // The "-" sends the text to standard output, where `run_tool` collects it. With -raw a word
    // hyphenated at a line end stays in two pieces instead of being joined, which would change the
    // word counts.
    const auto ref = tk::run_tool({"pdftotext", "-q", "-raw", "-enc", "UTF-8",
                                   (tk::corpus_dir() / rel).string(), "-"});
    const double score = f1(*text, ref.out);
    std::printf("word-bag F1 against pdftotext: %.4f\n", score);
    EXPECT_GE(score, 0.98);
}

TEST(Copy, ASecondCopyCancelsTheFirstAndWakesItsWorker) {
    QV_REQUIRE_CORPUS();
    std::vector<app::TextHandover::Sender> senders;
    senders.reserve(4);  // a worker thread uses the first while the second is added
    // This start function only stores the sender and returns, so the test plays the worker and
    // decides when each text is sent.
    CopyRig r("pdfjs/tracemonkey.pdf", std::nullopt, {},
              [&](quorvant_ui::state::DocumentCopyJob, app::TextHandover::Sender s,
                  std::function<void()>) { senders.push_back(std::move(s)); });
    ASSERT_TRUE(r.a->copy_selected_text(0, nullptr));
    ASSERT_EQ(senders.size(), 1u);
    // The first worker is done and waits in its hand-over.
    std::optional<bool> delivered;
    // `send` blocks until the text is taken or the receiving end goes away, so it needs a thread
    // of its own. `delivered` is read only after the join, which keeps the two threads from racing
    // on it.
    std::thread first([&] { delivered = senders[0].send("first"); });
    // Gives the thread time to be waiting inside `send` before the second copy begins; nothing
    // checks that it got there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(r.a->copy_selected_text(0, nullptr));
    first.join();  // woken by the dropped receiving end
    EXPECT_EQ(delivered, false);
    EXPECT_TRUE(senders[0].cancelled());
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_FALSE(senders[1].cancelled());
    // The first thread has been joined, so `delivered` can be used again. This send returns true
    // once `wait_text` has taken the text.
    std::thread second([&] { delivered = senders[1].send("second"); });
    EXPECT_EQ(wait_text(*r.a->document_copy), "second");
    second.join();
    EXPECT_EQ(delivered, true);
}

TEST(Copy, AWorkerThatCannotStartLeavesAClosedJob) {
    QV_REQUIRE_CORPUS();
    CopyRig r("pdfjs/tracemonkey.pdf", std::nullopt, {},
              [](quorvant_ui::state::DocumentCopyJob, app::TextHandover::Sender,
                 std::function<void()>) {
                  // The same exception `std::thread` throws when the system cannot give it a
                  // thread.
                  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
              });
    // The exception must not escape from the copy: the call still reports a started copy and
    // leaves a job behind.
    ASSERT_TRUE(r.a->copy_selected_text(0, nullptr));
    ASSERT_TRUE(r.a->document_copy);
    std::string text;
    // The collection drops a closed job at once instead of polling it every 50 ms for ever.
    EXPECT_EQ(r.a->document_copy->try_take(text), app::TextCopyJob::Poll::Closed);
}

TEST(Copy, NothingSelectedCopiesNothing) {
    QV_REQUIRE_CORPUS();
    CopyRig r("pdfjs/tracemonkey.pdf", std::nullopt, {0});
    // The rig selects the whole document, so the selection is taken away here; page 0 is held, so
    // missing text is not the reason for the refusal.
    r.a->docs[0].whole_document = false;
    EXPECT_FALSE(r.a->copy_selected_text(0, nullptr));
    EXPECT_FALSE(r.a->document_copy);
    EXPECT_FALSE(r.a->toast);
    EXPECT_FALSE(r.a->copy_selected_text(5, nullptr));  // no such tab
}

}  // namespace copy_test
