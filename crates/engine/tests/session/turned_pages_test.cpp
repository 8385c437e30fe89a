// Turning a few pages reads only those pages again: the inspection it leaves is the one a
// walk of the whole new file gives, and undo lands on the walked inspection too.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorvant_engine/session.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "../same_inspection.hpp"

namespace turned_pages_test {

namespace {

using engine_test::expect_same_inspection;

using namespace quorvant_engine;
using quorvant_engine::edit::RotatePages;
using quorvant_render::inspect::DocInfo;

doc_state::Bytes read_bytes(const std::string& rel) {
    auto text = quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string());
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// The document's inspection against a walk of its current bytes, as the full refresh makes it.
void expect_walked(const Session& session, const document::Document& doc) {
    std::optional<std::string> password;
    if (doc.password) password = std::string(doc.password->text());
    auto walked = quorvant_render::inspect::core::inspect(doc.bytes, password);
    ASSERT_TRUE(walked) << walked.error().message();
    document::fill_info_fields(*walked, doc.editor->doc, session.services(), false);
    expect_same_inspection(doc.info, *walked);
}

TEST(TurnedPages, TheInspectionEqualsAWalkOfTheNewFile) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* file;
        std::optional<std::string> password;
        std::vector<std::uint64_t> pages;  // "last" is the last page
        std::int64_t degrees;
    };
    constexpr std::uint64_t kLast = ~std::uint64_t{0};
    const std::vector<Row> rows = {
        {"perf/pdf-spec-1-100.pdf", std::nullopt, {0}, 90},         // links, outline
        {"perf/pdf-spec-1-100.pdf", std::nullopt, {kLast, 3}, -90},
        {"pdfjs/comments.pdf", std::nullopt, {0, kLast}, 180},      // comments, repaired
        {"pdfjs/issue12706.pdf", std::nullopt, {0}, 270},           // layers, fields
        {"qpdf/annotations-rotated-180.pdf", std::nullopt, {0}, 90},  // already turned
        {"qpdf/20-pages.pdf", "user", {kLast}, 90},                 // encrypted
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        Session session;
        auto id = session.open(row.file, {}, read_bytes(row.file), row.password).value();
        auto& doc = *session.find(id).value();
        const auto before = doc.info.clone();
        std::vector<std::uint64_t> pages = row.pages;
        for (auto& p : pages)
            if (p == kLast) p = doc.info.pages.size() - 1;
        ASSERT_TRUE(session.apply(id, RotatePages{pages, row.degrees}));
        expect_walked(session, doc);
        const auto turned = doc.info.pages[pages.front()].rotation;
        EXPECT_EQ(turned, (before.pages[pages.front()].rotation + row.degrees + 360) % 360);
        ASSERT_TRUE(session.undo(id));
        expect_walked(session, doc);
        EXPECT_EQ(doc.info.pages, before.pages);
        ASSERT_TRUE(session.redo(id));
        EXPECT_EQ(doc.info.pages[pages.front()].rotation, turned);
    }
}

}  // namespace

}  // namespace turned_pages_test
