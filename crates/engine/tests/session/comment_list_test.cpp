// The comment list read from the document: in page and top-edge order with display dates, the
// same as the whole-document inspection lists, and kept current by comment edits, undo and redo.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/comments.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace comment_list_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using StoreDoc = quorvant_cos::document::Document;
using quorvant_render::inspect::Annotation;

doc_state::Bytes read_bytes(const std::string& rel) {
    auto text = tk::read_file((tk::corpus_dir() / rel).string());
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// "YYYY-MM-DD HH:mm".
bool display_date(const std::string& s) {
    const std::string shape = "dddd-dd-dd dd:dd";
    if (s.size() != shape.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool ok = shape[i] == 'd' ? (s[i] >= '0' && s[i] <= '9') : s[i] == shape[i];
        if (!ok) return false;
    }
    return true;
}

StoreDoc store_of(const doc_state::Bytes& bytes) {
    return StoreDoc::open_as(bytes, {}, StoreDoc::kMaxDecodeLimit).value();
}

TEST(CommentList, ReadsTheDocumentInPageAndTopOrderWithDisplayDates) {
    QV_REQUIRE_CORPUS();
    std::size_t dated = 0;
    // The first has no modification dates; the second dates each of its comments.
    for (const char* rel :
         {"pdfjs/tracemonkey_with_annotations.pdf", "pdfjs/annotation-square-circle.pdf"}) {
        SCOPED_TRACE(rel);
        const auto list = comments::comment_list(store_of(read_bytes(rel)));
        ASSERT_FALSE(list.empty());
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].modified) {
                ++dated;
                EXPECT_TRUE(display_date(*list[i].modified)) << *list[i].modified;
            }
            if (i == 0) continue;
            const auto& a = list[i - 1];
            const auto& b = list[i];
            EXPECT_TRUE(a.page < b.page || (a.page == b.page && a.rect.y1 >= b.rect.y1)) << i;
        }
    }
    EXPECT_GT(dated, 0u);
}

// Files the manifest lists with comments, left out the encrypted ones (the inspection reads them
// with their password handling, the store's reader here without) and the long ones.
std::vector<std::string> annotated_files() {
    std::ifstream manifest(tk::corpus_dir() / "MANIFEST.tsv");
    std::vector<std::string> out;
    std::string line;
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t')) cols.push_back(col);
        if (cols.size() > 8 && cols[8].find("annots:") != std::string::npos &&
            cols[8].find("enc:") == std::string::npos && !cols[0].starts_with("long/"))
            out.push_back(cols[0]);
    }
    return out;
}

// Two independent readers of one file: the annotation library's and the inspection's.
TEST(CommentList, AgreesWithTheInspectionOnEveryAnnotatedCorpusFile) {
    QV_REQUIRE_CORPUS();
    const auto files = annotated_files();
    ASSERT_FALSE(files.empty());
    for (const std::string& rel : files) {
        SCOPED_TRACE(rel);
        Session session;
        const auto bytes = read_bytes(rel);
        const auto id = session.open(rel, {}, bytes, {});
        ASSERT_TRUE(id) << id.error().message();
        const auto& inspected = session.find(*id).value()->info.annotations;
        const auto listed = comments::comment_list(store_of(bytes));
        ASSERT_EQ(listed.size(), inspected.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const Annotation& a = listed[i];
            const Annotation& b = inspected[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(a.page, b.page);
            EXPECT_EQ(a.index, b.index);
            EXPECT_EQ(a.subtype, b.subtype);
            EXPECT_NEAR(a.rect.x0, b.rect.x0, 1e-3f);
            EXPECT_NEAR(a.rect.y0, b.rect.y0, 1e-3f);
            EXPECT_NEAR(a.rect.x1, b.rect.x1, 1e-3f);
            EXPECT_NEAR(a.rect.y1, b.rect.y1, 1e-3f);
            EXPECT_EQ(a.author, b.author);
            EXPECT_EQ(a.contents, b.contents);
            EXPECT_EQ(a.state, b.state);
            EXPECT_EQ(a.intent, b.intent);
            EXPECT_EQ(a.in_reply_to, b.in_reply_to);
        }
    }
}

TEST(CommentList, DeletingUndoingAndRedoingChangesTheSessionList) {
    QV_REQUIRE_CORPUS();
    Session session;
    const std::string rel = "pdfjs/tracemonkey_with_annotations.pdf";
    const auto id = session.open(rel, {}, read_bytes(rel), {}).value();
    const auto& doc = *session.find(id).value();
    const auto before = doc.info.annotations;
    ASSERT_FALSE(before.empty());
    // A top-level comment, so that only it (and what belongs to it) goes.
    const Annotation target = before.front();
    ASSERT_TRUE(session.apply(id, edit::DeleteComment{{target.page, target.index}}));
    const auto after = session.find(id).value()->info.annotations;
    EXPECT_LT(after.size(), before.size());
    for (const auto& a : after)
        EXPECT_FALSE(a.page == target.page && a.name == target.name && a.subtype == target.subtype &&
                     a.rect == target.rect);
    ASSERT_TRUE(session.undo(id));
    EXPECT_EQ(session.find(id).value()->info.annotations, before);
    ASSERT_TRUE(session.redo(id));
    EXPECT_EQ(session.find(id).value()->info.annotations.size(), after.size());
}

}  // namespace

}  // namespace comment_list_test
