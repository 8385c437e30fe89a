// Copying a whole document's text: page texts the view holds are used as they are, the others
// are rendered with one renderer, empty pages leave no blank lines, and a cancelled copy
// delivers nothing.

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/document_copy.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace dc = quorvant_ui::app::document_copy;
using quorvant_ui::app::TextCopyJob;
using quorvant_ui::state::CopyPage;
using Bytes = quorvant_engine::doc_state::Bytes;
using PageText = quorvant_render::text::PageText;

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

// The texts of every page as the view would hold them.
std::vector<std::shared_ptr<const PageText>> texts_of(const Bytes& bytes, std::uint32_t n) {
    auto render = dc::page_renderer_factory(bytes, nullptr)();
    std::vector<std::shared_ptr<const PageText>> out;
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(render(i));
    return out;
}

auto never = [] { return false; };

TEST(DocumentCopy, HeldTextsNeedNoRendererAndEmptyPagesLeaveNoBlankLine) {
    const auto bytes = three_pages();
    const auto held = texts_of(bytes, 3);
    int made = 0;
    auto counting = [&]() -> dc::PageTextRenderer {
        ++made;
        return dc::page_renderer_factory(bytes, nullptr)();
    };
    std::vector<CopyPage> all_held{{held[0]}, {held[1]}, {held[2]}};
    EXPECT_EQ(dc::collect(all_held, never, counting), "Hello there\nSecond words");
    EXPECT_EQ(made, 0);

    std::vector<CopyPage> mixed{{CopyPage::Render{0}}, {CopyPage::Skip{}}, {CopyPage::Render{1}},
                                {held[2]}, {CopyPage::Render{7}}};
    EXPECT_EQ(dc::collect(mixed, never, counting), "Hello there\nSecond words");
    EXPECT_EQ(made, 1) << "one renderer for the whole copy";

    int checks = 0;
    EXPECT_FALSE(dc::collect(all_held, [&] { return ++checks > 1; }, counting));
}

TEST(DocumentCopy, CorpusTextEqualsThePagesJoined) {
    const auto file = quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "corpus missing";
    const auto bytes = bytes_of(quorvant_testkit::read_file(file.string()));
    const auto held = texts_of(bytes, 4);
    std::string expected;
    std::vector<CopyPage> pages;
    for (std::uint32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(held[i]);
        const std::string t = held[i]->text_of(0, held[i]->size());
        if (!t.empty()) expected += (expected.empty() ? "" : "\n") + t;
        pages.push_back(i % 2 ? CopyPage{held[i]} : CopyPage{CopyPage::Render{i}});
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(dc::collect(pages, never, dc::page_renderer_factory(bytes, nullptr)), expected);
}

std::string wait_text(TextCopyJob& job) {
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        switch (job.try_take(text)) {
        case TextCopyJob::Poll::Text: return text;
        case TextCopyJob::Poll::Closed: return "<closed>";
        case TextCopyJob::Poll::Pending: break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "<timeout>";
}

TEST(DocumentCopy, ASecondCopyDeliversOnlyItsOwnText) {
    const auto bytes = three_pages();
    const auto held = texts_of(bytes, 3);
    // The first copy's renderer waits until the second copy has started.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto slow = [bytes, release]() -> dc::PageTextRenderer {
        while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return dc::page_renderer_factory(bytes, nullptr)();
    };
    auto first = dc::start({}, {{CopyPage::Render{0}}, {CopyPage::Render{2}}}, bytes, nullptr,
                           nullptr, slow);
    // Starting the second copy cancels the first, as the app does.
    first->cancel();
    auto second = dc::start({}, {{held[2]}}, bytes, nullptr, nullptr);
    release->store(true);
    EXPECT_EQ(wait_text(*second), "Second words");
    std::string none;
    EXPECT_NE(first->try_take(none), TextCopyJob::Poll::Text);
    EXPECT_TRUE(none.empty());
}

}  // namespace
