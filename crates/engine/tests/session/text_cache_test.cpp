// The text-block cache of an editor: one page, kept while the working document reads the same,
// errors never cached, and safe to ask from several threads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "quorvant_edit/testing/fake.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace text_cache_test {

namespace {

using namespace quorvant_engine;
using ::testing::NiceMock;

struct Counting {
    std::shared_ptr<NiceMock<quorvant_edit::testing::FakeService>> edit =
        std::make_shared<NiceMock<quorvant_edit::testing::FakeService>>();
    std::atomic<int> calls{0};
    std::atomic<bool> fail{false};
    Counting() {
        ON_CALL(*edit, text_blocks)
            .WillByDefault([this](const quorvant_edit::Doc&, std::uint64_t page)
                               -> quorvant_edit::Result<std::vector<quorvant_edit::TextBlock>> {
                ++calls;
                if (fail) return std::unexpected(quorvant_edit::EditError::message_of("no text"));
                quorvant_edit::TextBlock block;
                block.text = "page " + std::to_string(page);
                return std::vector<quorvant_edit::TextBlock>{block};
            });
    }
};

history::Editor open_editor() {
    auto text = quorvant_testkit::read_file(
        (quorvant_testkit::corpus_dir() / "qpdf/annotations-rotated-180.pdf").string());
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    return history::Editor(quorvant_cos::document::Document::open_as(bytes, {}, 1ULL << 30).value());
}

TEST(TextBlocksCache, OnePageKeptWhileTheDocumentReadsTheSame) {
    QV_REQUIRE_CORPUS();
    Counting c;
    auto editor = open_editor();
    auto first = editor.text_blocks(*c.edit, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ((**first)[0].text, "page 0");
    auto again = editor.text_blocks(*c.edit, 0);
    EXPECT_EQ(again->get(), first->get());  // the very list, shared
    EXPECT_EQ(c.calls, 1);
    // Another page replaces the entry; the first page is computed again.
    EXPECT_EQ((**editor.text_blocks(*c.edit, 1))[0].text, "page 1");
    EXPECT_EQ(c.calls, 2);
    ASSERT_TRUE(editor.text_blocks(*c.edit, 0));
    EXPECT_EQ(c.calls, 3);
    // A change of the working document makes the entry stale.
    editor.doc.set(1, 0, quorvant_cos::Object::integer(1));
    ASSERT_TRUE(editor.text_blocks(*c.edit, 0));
    EXPECT_EQ(c.calls, 4);
    ASSERT_TRUE(editor.text_blocks(*c.edit, 0));
    EXPECT_EQ(c.calls, 4);
    // Errors are returned as the editing library's and leave the entry as it was.
    c.fail = true;
    auto failed = editor.text_blocks(*c.edit, 3);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "no text");
    c.fail = false;
    ASSERT_TRUE(editor.text_blocks(*c.edit, 0));
    EXPECT_EQ(c.calls, 5);
    // A copy of the editor starts with an empty cache.
    history::Editor copy = editor;
    ASSERT_TRUE(copy.text_blocks(*c.edit, 0));
    EXPECT_EQ(c.calls, 6);
    EXPECT_FALSE(editor.text_cache.poisoned());
}

TEST(TextBlocksCache, ManyThreadsAskAtOnce) {
    QV_REQUIRE_CORPUS();
    Counting c;
    auto editor = open_editor();
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                std::uint64_t page = static_cast<std::uint64_t>((t + i / 50) % 2);
                auto r = editor.text_blocks(*c.edit, page);
                if (!r || (**r)[0].text != "page " + std::to_string(page)) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(c.calls, 1600);
}

TEST(TextBlocksCache, RealParagraphsThroughTheSession) {
    QV_REQUIRE_CORPUS();
    const auto text = quorvant_testkit::read_file(
        (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string());
    Session session;
    auto id = session.open(
        "tracemonkey.pdf", {},
        std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()), std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    auto& doc = *session.find(*id).value();
    const auto listed = queries::text_blocks(session.services(), doc, 0);
    const auto direct = quorvant_edit::text::blocks::text_blocks(doc.editor->doc, 0);
    ASSERT_TRUE(direct);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed, *direct);
    EXPECT_EQ(listed.front().text.substr(0, 20), "Trace-based Just-in-");
    // The editor keeps the list: asked again, the very same one comes back.
    auto first = doc.editor->text_blocks(*session.services().edit, 0);
    auto again = doc.editor->text_blocks(*session.services().edit, 0);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->get(), again->get());
    EXPECT_EQ(**first, *direct);
}

}  // namespace

}  // namespace text_cache_test
