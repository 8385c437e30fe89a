// Copying a whole document's text: page texts the view holds are used as they are, the others
// are extracted from the job's bytes, empty pages leave no blank lines, a cancelled copy
// delivers nothing, and the worker wakes the window before it hands the text over.

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/text_copy.hpp"
#include "quorvant_ui/platform/worker_guard.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace document_copy_test {

namespace {

namespace app = quorvant_ui::app;
using app::TextCopyJob;
using quorvant_ui::state::CopyPage;
using quorvant_ui::state::DocumentCopyJob;
using Bytes = quorvant_engine::doc_state::Bytes;
using PageText = quorvant_render::text::PageText;
using Kind = CopyPage::Kind;

Bytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// Three pages: "Hello there", nothing, "Second words".
Bytes three_pages() {
    auto page = [](int n, int contents) {
        return std::to_string(n) +
               " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font "
               "<< /F1 9 0 R >> >> /Contents " +
               std::to_string(contents) + " 0 R >> endobj\n";
    };
    auto stream = [](int n, const std::string& body) {
        return std::to_string(n) + " 0 obj << /Length {{len}} >> stream\n" + body +
               "\nendstream endobj\n";
    };
    return bytes_of(quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj\n" +
        page(3, 6) + page(4, 7) + page(5, 8) +
        stream(6, "BT /F1 12 Tf 20 100 Td (Hello there) Tj ET") + stream(7, "") +
        stream(8, "BT /F1 12 Tf 20 100 Td (Second words) Tj ET") +
        "9 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
}

DocumentCopyJob job_over(const Bytes& bytes) {
    DocumentCopyJob job;
    job.bytes = bytes;
    return job;
}

// The texts of every page as the view would hold them.
std::vector<std::shared_ptr<const PageText>> texts_of(const Bytes& bytes, std::uint32_t n) {
    quorvant_render::raster::PageRenderer renderer(bytes, {});
    std::vector<std::shared_ptr<const PageText>> out;
    for (std::uint32_t i = 0; i < n; ++i) {
        auto text = renderer.filtered_text(i, {});
        out.push_back(text ? std::make_shared<const PageText>(std::move(*text)) : nullptr);
    }
    return out;
}

CopyPage held(std::uint32_t page, std::shared_ptr<const PageText> text) {
    return CopyPage{Kind::Text, page, std::move(text)};
}
CopyPage missing(std::uint32_t page) { return CopyPage{Kind::Missing, page, nullptr}; }
CopyPage failed(std::uint32_t page) { return CopyPage{Kind::Failed, page, nullptr}; }

auto never = [] { return false; };

TEST(DocumentCopy, HeldTextsNeedNoBytesAndEmptyPagesLeaveNoBlankLine) {
    const auto bytes = three_pages();
    const auto texts = texts_of(bytes, 3);
    // Without bytes nothing can be extracted: the pages the view holds are enough.
    DocumentCopyJob all_held;
    all_held.pages = {held(0, texts[0]), held(1, texts[1]), held(2, texts[2])};
    EXPECT_EQ(app::document_text(all_held, never), "Hello there\nSecond words");

    // Extracted, failed, empty, held and a page the file does not have.
    DocumentCopyJob mixed = job_over(bytes);
    mixed.pages = {missing(0), failed(0), missing(1), held(2, texts[2]), missing(7)};
    EXPECT_EQ(app::document_text(mixed, never), "Hello there\nSecond words");

    int checks = 0;
    EXPECT_FALSE(app::document_text(all_held, [&] { return ++checks > 1; }));
    EXPECT_EQ(checks, 2) << "the cancel switch is read before every page";
}

TEST(DocumentCopy, CorpusTextEqualsThePagesJoined) {
    QV_REQUIRE_CORPUS();
    const auto file = quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf";
    const auto bytes = bytes_of(quorvant_testkit::read_file(file.string()));
    const auto texts = texts_of(bytes, 14);
    std::string expected;
    DocumentCopyJob job = job_over(bytes);
    for (std::uint32_t i = 0; i < 14; ++i) {
        ASSERT_TRUE(texts[i]);
        const std::string t = texts[i]->text_of(0, texts[i]->size());
        if (!t.empty()) expected += (expected.empty() ? "" : "\n") + t;
        job.pages.push_back(i % 2 ? held(i, texts[i]) : missing(i));
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(app::document_text(job, never), expected);
}

std::string wait_text(TextCopyJob& job) {
    std::string text;
    for (int i = 0; i < 6000; ++i) {
        switch (job.try_take(text)) {
        case TextCopyJob::Poll::Text: return text;
        case TextCopyJob::Poll::Closed: return "<closed>";
        case TextCopyJob::Poll::Pending: break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "<timeout>";
}

// A worker that throws, whatever it throws, ends its job closed instead of ending the process.
TEST(DocumentCopy, AWorkerThatThrowsEndsItsJob) {
    using Hook = void (*)(std::string_view);
    const std::vector<Hook> throwers = {
        [](std::string_view) { throw std::runtime_error("broken invariant"); },
        [](std::string_view) { throw 7; },
    };
    const auto bytes = three_pages();
    const auto texts = texts_of(bytes, 3);
    for (const Hook thrower : throwers) {
        DocumentCopyJob job = job_over(bytes);
        job.pages = {held(2, texts[2])};
        auto [receiver, sender] = app::TextHandover::make({});
        app::worker_fault_hook = thrower;
        app::start_document_copy(std::move(job), std::move(sender), {});
        const std::string got = wait_text(*receiver);
        app::worker_fault_hook = nullptr;
        EXPECT_EQ(got, "<closed>");
    }
}

TEST(DocumentCopy, ASecondCopyDeliversOnlyItsOwnTextAndTheWindowIsWokenFirst) {
    QV_REQUIRE_CORPUS();
    // The first copy extracts every page of a long file; it is cancelled as the app cancels it
    // when a second copy starts.
    const auto file = quorvant_testkit::corpus_dir() / "pdfjs/freeculture.pdf";
    DocumentCopyJob long_job = job_over(bytes_of(quorvant_testkit::read_file(file.string())));
    for (std::uint32_t p = 0; p < 300; ++p) long_job.pages.push_back(missing(p));
    auto [first, first_sender] = app::TextHandover::make({});
    app::start_document_copy(std::move(long_job), std::move(first_sender), {});
    first->cancel();

    const auto bytes = three_pages();
    const auto texts = texts_of(bytes, 3);
    DocumentCopyJob short_job = job_over(bytes);
    short_job.pages = {held(2, texts[2])};
    auto [second, second_sender] = app::TextHandover::make({});
    auto woken = std::make_shared<std::atomic<bool>>(false);
    app::start_document_copy(std::move(short_job), std::move(second_sender),
                             [woken] { woken->store(true); });
    EXPECT_EQ(wait_text(*second), "Second words");
    // The hand-over waits for a frame, so the frame was asked for before the text was taken.
    EXPECT_TRUE(woken->load());

    std::string none;
    EXPECT_NE(first->try_take(none), TextCopyJob::Poll::Text);
    EXPECT_TRUE(none.empty());
}

}  // namespace

}  // namespace document_copy_test
