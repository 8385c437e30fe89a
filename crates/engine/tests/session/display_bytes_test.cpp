// The display bytes of real files: comments without an appearance are drawn on a copy that the
// pages show, the file itself stays as it was, and the editor's cache keeps the drawings across
// the refreshes that leave comments alone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/testing/fake.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using StoreDoc = quorvant_cos::document::Document;

doc_state::Bytes read_bytes(const std::string& rel) {
    auto text = tk::read_file((tk::corpus_dir() / rel).string());
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::string text_of(const doc_state::Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

// The pixels of page 1 as pdftoppm draws them at 72 dpi, with or without annotations.
std::string poppler_page(const std::string& pdf, const std::string& out, bool annotations) {
    std::vector<std::string> argv{"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile"};
    if (!annotations) argv.push_back("-hide-annotations");
    argv.insert(argv.end(), {pdf, out});
    auto r = tk::run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return tk::read_file(out + ".ppm");
}

std::string mupdf_page(const std::string& pdf, const std::string& out) {
    auto r = tk::run_tool({"mutool", "draw", "-q", "-r", "72", "-o", out + ".ppm", pdf, "1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return tk::read_file(out + ".ppm");
}

// How many bytes of two pictures of one size differ by more than `levels`.
std::size_t differing(const std::string& a, const std::string& b, int levels) {
    EXPECT_EQ(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (std::abs(int{static_cast<unsigned char>(a[i])} - int{static_cast<unsigned char>(b[i])}) >
            levels)
            ++n;
    }
    return n;
}

TEST(DisplayBytes, CommentsWithoutAppearanceAreDrawnOnACopy) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    struct Case {
        const char* rel;
        const char* subtype;  // the comment that lacks an appearance
    };
    for (const Case& c : {Case{"pdfjs/freetext_no_appearance.pdf", "FreeText"},
                          Case{"pdfjs/issue20062.pdf", "Polygon"}}) {
        SCOPED_TRACE(c.rel);
        Session session;
        const auto file = read_bytes(c.rel);
        const auto id = session.open(c.rel, {}, file, {}).value();
        auto& doc = *session.find(id).value();
        ASSERT_NE(text_of(doc.display_bytes), text_of(file));
        // The file and the working document stay as opened: a save writes no appearance.
        EXPECT_EQ(doc.bytes, file);
        EXPECT_TRUE(doc.editor->doc.edits().empty());
        EXPECT_GT(doc.editor->annot_cache.builds(), 0u);

        tk::TempDir dir;
        const auto pdf = dir.file("display.pdf");
        tk::write_file(pdf, text_of(doc.display_bytes));
        auto check = tk::run_tool({"qpdf", "--check", pdf});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

        // The copy holds an appearance for the comment.
        auto shown = StoreDoc::open_as(doc.display_bytes, {}, StoreDoc::kMaxDecodeLimit).value();
        bool found = false;
        auto pages = quorvant_annot::lookup::page_refs(shown);
        ASSERT_TRUE(pages);
        const std::vector<quorvant_cos::ObjRef> refs = *pages;
        for (const auto& page : refs) {
            for (const auto& entry : quorvant_annot::lookup::annots(shown, page)) {
                auto ref = entry.as_ref();
                if (!ref) continue;
                auto dict = quorvant_annot::lookup::annot_dict(shown, *ref);
                const auto* subtype = dict.get("Subtype");
                if (!subtype || subtype->as_name() != c.subtype) continue;
                found = true;
                const auto* ap = dict.get("AP");
                ASSERT_NE(ap, nullptr);
                const auto resolved = shown.resolve(*ap);
                ASSERT_NE(resolved->as_dict(), nullptr);
                EXPECT_NE(resolved->as_dict()->get("N"), nullptr);
            }
        }
        EXPECT_TRUE(found);

        // The page shows it, and both peers draw the copy alike.
        const auto with = poppler_page(pdf, dir.file("with"), true);
        const auto without = poppler_page(pdf, dir.file("without"), false);
        EXPECT_GT(differing(with, without, 16), 20u);
        const auto mupdf = mupdf_page(pdf, dir.file("mupdf"));
        if (mupdf.size() == with.size()) {
            EXPECT_LE(static_cast<double>(differing(with, mupdf, 16)),
                      0.02 * static_cast<double>(with.size()));
        }
    }
}

TEST(DisplayBytes, NothingMissingShowsTheFileItself) {
    QV_REQUIRE_CORPUS();
    Session session;
    const auto file = read_bytes("pdfjs/tracemonkey_with_annotations.pdf");
    const auto id = session.open("t.pdf", {}, file, {}).value();
    auto& doc = *session.find(id).value();
    EXPECT_EQ(doc.display_bytes.get(), file.get());
    EXPECT_EQ(doc.editor->annot_cache.builds(), 0u);
}

TEST(DisplayBytes, CacheServesUnchangedCommentsAcrossRefreshesUndoAndRedo) {
    QV_REQUIRE_CORPUS();
    Session session;
    const auto file = read_bytes("pdfjs/freetext_no_appearance.pdf");
    const auto id = session.open("f.pdf", {}, file, {}).value();
    auto& doc = *session.find(id).value();
    auto& cache = doc.editor->annot_cache;
    const auto drawn = cache.builds();
    ASSERT_GT(drawn, 0u);
    EXPECT_EQ(cache.hits(), 0u);

    // Every appearance of a second display after an Info refresh comes from the cache.
    ASSERT_TRUE(session.refresh_scoped(doc, history::Scope::Info));
    const auto again = document::display_bytes(&*doc.editor, doc.bytes, session.services());
    EXPECT_EQ(text_of(again), text_of(doc.display_bytes));
    EXPECT_EQ(cache.builds(), drawn);
    EXPECT_EQ(cache.hits(), drawn);

    // A comment refresh that changed no comment draws none of them again.
    ASSERT_TRUE(session.refresh_scoped(doc, history::Scope::Annots));
    EXPECT_EQ(cache.builds(), drawn);
    EXPECT_GE(cache.hits(), drawn);

    // Nor do a change, its undo and its redo, which leave the comments as they were.
    ASSERT_TRUE(session.apply(id, edit::RotatePages{{0}, 90}));
    ASSERT_TRUE(session.undo(id));
    EXPECT_EQ(text_of(doc.bytes), text_of(file));
    ASSERT_TRUE(session.redo(id));
    EXPECT_EQ(cache.builds(), drawn);
    // What shows is what a display drawn without the cache shows.
    const std::string shown = text_of(doc.display_bytes);
    cache.clear();
    EXPECT_EQ(text_of(document::display_bytes(&*doc.editor, doc.bytes, session.services())), shown);
    EXPECT_EQ(cache.builds(), drawn);
    EXPECT_EQ(cache.hits(), 0u);
}

// A drawn copy that cannot be written (here one opened read-only under a small decode limit)
// leaves the file's own bytes on screen and says so in the repair notes.
TEST(DisplayBytes, AFailedWriteShowsTheFileAndNotesIt) {
    QV_REQUIRE_CORPUS();
    const auto file = read_bytes("pdfjs/freetext_no_appearance.pdf");
    auto annot = std::make_shared<::testing::NiceMock<quorvant_annot::testing::FakeService>>();
    ON_CALL(*annot, with_missing_appearances_cached)
        .WillByDefault([file](const StoreDoc&, quorvant_annot::draw::AppearanceCache&) {
            return std::optional<StoreDoc>(StoreDoc::open_as(file, {}, 1 << 20).value());
        });
    auto services = Services::defaults();
    services.annot = annot;
    Session session(services);
    const auto id = session.open("f.pdf", {}, file, {}).value();
    auto& doc = *session.find(id).value();
    EXPECT_EQ(doc.display_bytes.get(), file.get());
    const auto& notes = doc.editor->doc.repair_notes();
    ASSERT_FALSE(notes.empty());
    EXPECT_THAT(notes.back(), ::testing::StartsWith(
                                  "missing comment or field appearances could not be drawn ("));
    EXPECT_EQ(text_of(doc.bytes), text_of(file));
}

// A document whose comments all have appearances needs no drawing after a page turn, an undo,
// a redo or a save of the same objects: none of them walks the comments again.
TEST(DisplayBytes, StepsThatAddNoCommentDoNotLookAgain) {
    QV_REQUIRE_CORPUS();
    auto annot = std::make_shared<::testing::NiceMock<quorvant_annot::testing::FakeService>>();
    int walks = 0;
    ON_CALL(*annot, with_missing_appearances_cached)
        .WillByDefault([&walks](const StoreDoc&, quorvant_annot::draw::AppearanceCache&) {
            ++walks;
            return std::optional<StoreDoc>();
        });
    auto services = Services::defaults();
    services.annot = annot;
    Session session(services);
    const auto id =
        session.open("t.pdf", {}, read_bytes("pdfjs/tracemonkey_with_annotations.pdf"), {}).value();
    auto& doc = *session.find(id).value();
    ASSERT_EQ(walks, 1);
    ASSERT_TRUE(session.apply(id, edit::RotatePages{{0}, 90}));
    ASSERT_TRUE(session.undo(id));
    ASSERT_TRUE(session.redo(id));
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(doc.display_bytes.get(), doc.bytes.get());
    auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    ASSERT_TRUE(session.check_save(id, *saved));
    ASSERT_TRUE(session.mark_saved(id, *saved, std::nullopt));
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(doc.display_bytes.get(), doc.bytes.get());
}

}  // namespace
