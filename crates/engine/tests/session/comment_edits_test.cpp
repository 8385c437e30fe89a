// Comments made and changed through the session with the real annotation library: each step
// applied, undone and redone shows in the display bytes the pages are drawn from, and what is
// saved passes qpdf's check.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_measure/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace comment_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
namespace annot = quorvant_annot;

// The text is copied byte by byte into a shared, immutable vector, the form in which the tests
// here hand a file to session.open.
doc_state::Bytes read_bytes(const std::string& rel) {
    auto text = tk::read_file((tk::corpus_dir() / rel).string());
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::string text_of(const doc_state::Bytes& bytes) {
    // Built from pointer and length, so zero bytes inside the PDF don't cut the string short.
    return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

// Page 1 at 36 dpi as pdftoppm draws it.
std::string page_pixels(const std::string& pdf, const std::string& out) {
    // With -singlefile pdftoppm adds no page number to the output name, so the image is at out +
    // ".ppm", where the next read looks for it. At 36 dpi one pixel covers 2 points.
    auto r = tk::run_tool({"pdftoppm", "-r", "36", "-f", "1", "-l", "1", "-singlefile", pdf, out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return tk::read_file(out + ".ppm");
}

std::size_t differing(const std::string& a, const std::string& b) {
    EXPECT_EQ(a.size(), b.size());
    std::size_t n = 0;
    // A size mismatch is recorded above but doesn't stop the function, so the loop ends with the
    // shorter string.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        // This counts bytes of the image, so one pixel can count up to three times. The casts make
        // 0xFF read as 255 even where char is signed. A step of exactly 32, such as 255 against
        // 223, is still taken as equal; 33 counts.
        if (std::abs(int{static_cast<unsigned char>(a[i])} -
                     int{static_cast<unsigned char>(b[i])}) > 32)
            ++n;
    }
    return n;
}

std::size_t comments_on_first_page(const quorvant_cos::document::Document& doc) {
    return annot::lookup::annots(doc, annot::lookup::page_refs(doc).value().at(0)).size();
}

TEST(CommentEdits, AddedCommentIsUndoneRedoneAndSaved) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    const char* rel = "perf/pdf-spec-1-100.pdf";
    Session session;
    const auto id = session.open(rel, {}, read_bytes(rel), {}).value();
    tk::TempDir dir;
    const auto pixels = [&](const std::string& name) {
        const auto path = dir.file(name + ".pdf");
        // The bytes are looked up at each call, so each picture shows the document as the latest
        // step left it.
        tk::write_file(path, text_of((*session.find(id))->display_bytes));
        return page_pixels(path, dir.file(name));
    };
    // Fetched anew on each use instead of held as one reference across apply, undo and redo.
    const auto doc = [&]() -> const quorvant_cos::document::Document& {
        return (*session.find(id))->editor->doc;
    };
    const std::size_t before = comments_on_first_page(doc());
    const std::string bare = pixels("bare");

    annot::NewAnnotation square;
    // The square is 300 by 200 points, so 150 by 100 pixels at 36 dpi, with a 3-pixel outline:
    // some 1500 pixels. Red on white changes two channels of each, so the 500 asked for below
    // leaves plenty of room for page content underneath.
    square.shape = annot::shape::Square{{100, 300, 400, 500}};
    square.color = {1, 0, 0};
    square.width = 6;
    square.author = "Ann";
    auto applied = session.apply(id, edit::AddAnnotation{square});
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_EQ(comments_on_first_page(doc()), before + 1);
    const std::string drawn = pixels("drawn");
    EXPECT_GT(differing(bare, drawn), 500u);

    ASSERT_TRUE(session.undo(id));
    EXPECT_EQ(comments_on_first_page(doc()), before);
    // Compared with the first picture, not just by count: a comment gone from the list but still
    // drawn would fail here.
    EXPECT_EQ(differing(bare, pixels("undone")), 0u);
    ASSERT_TRUE(session.redo(id));
    EXPECT_EQ(comments_on_first_page(doc()), before + 1);
    EXPECT_EQ(differing(drawn, pixels("redone")), 0u);

    // Then changed: moved by (5, -2) and locked, each a step of its own.
    const edit::AnnotAddress at{0, before};
    // The address uses the old count as index: with zero-based indexes the added comment comes
    // right after the `before` existing ones on page 0.
    ASSERT_TRUE(session.apply(id, edit::MoveComment{at, {5, -2}}));
    ASSERT_TRUE(session.apply(id, edit::SetCommentLocked{at, true}));
    // The same move succeeded before the lock was set, so the lock is what makes the difference.
    auto refused = session.apply(id, edit::MoveComment{at, {5, -2}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "the comment is locked");

    auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    const auto path = dir.file("saved.pdf");
    tk::write_file(path, text_of(*saved));
    // qpdf exits with 0 only when it has neither errors nor warnings to report.
    const auto check = tk::run_tool({"qpdf", "--check", path});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto json = tk::run_tool({"qpdf", "--json=2", "--json-key=pages", path});
    EXPECT_NE(json.out.find("\"object\""), std::string::npos);
}

// A measurement is a comment made by the annotation library; through the engine it is added,
// undone and redone like any other.
TEST(CommentEdits, MeasurementIsAddedThroughTheEngine) {
    QV_REQUIRE_CORPUS();
    const char* rel = "perf/pdf-spec-1-100.pdf";
    Session session;
    const auto id = session.open(rel, {}, read_bytes(rel), {}).value();
    const auto doc = [&]() -> const quorvant_cos::document::Document& {
        return (*session.find(id))->editor->doc;
    };
    const std::size_t before = comments_on_first_page(doc());
    quorvant_measure::NewMeasurement m;
    // The points lie 72 units apart, which is one inch in default PDF user space.
    m.points = {{100, 100}, {172, 100}};
    m.scale = quorvant_measure::Scale::from_ratio({0, 0}, {1, 0}, quorvant_measure::PageUnit::In,
                                                  "in", 1, 1, 2)
                  .value();
    auto applied = session.apply(id, edit::AddMeasurement{m});
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_EQ(comments_on_first_page(doc()), before + 1);
    ASSERT_TRUE(session.undo(id));
    EXPECT_EQ(comments_on_first_page(doc()), before);
    ASSERT_TRUE(session.redo(id));
    EXPECT_EQ(comments_on_first_page(doc()), before + 1);
}

} // namespace

namespace {

// An eraser stroke is one step only when it took something away: a stroke that crosses none of
// the drawing's lines leaves the document unmodified and the undo list as it was.
TEST(CommentEdits, EraserStrokeThatMissesEveryLineIsNoStep) {
    QV_REQUIRE_CORPUS();
    const char* rel = "perf/pdf-spec-1-100.pdf";
    Session session;
    const auto id = session.open(rel, {}, read_bytes(rel), {}).value();
    const auto document = [&]() -> const document::Document& { return **session.find(id); };
    annot::NewAnnotation ink;
    ink.shape = annot::shape::Ink{{{{100, 300}, {400, 300}}}};
    ink.width = 2;
    ASSERT_TRUE(session.apply(id, edit::AddAnnotation{ink}));
    // Taken after the ink was added: the new comment is the last one, so its index is the count
    // less one.
    const std::uint64_t index = comments_on_first_page(document().editor->doc) - 1;
    const auto erase = [&](edit::Point from, edit::Point to) {
        // The stroke goes in as one batch, so whatever it erases makes a single undo step.
        edit::Batch stroke;
        stroke.label = "Erase";
        stroke.edits.emplace_back(edit::EraseInk{{from, to}, edit::AnnotAddress{0, index}, 3});
        return session.apply(id, edit::Edit(std::move(stroke)));
    };
    // Both counters are read after the ink was added, so its own step isn't counted below.
    const std::size_t steps = document().editor->undo.size();
    const std::uint64_t changes = document().changes;

    // Alongside the line, 40 points from it.
    auto missed = erase({150, 340}, {350, 340});
    // A miss is a success that changes nothing, not an error.
    ASSERT_TRUE(missed) << missed.error().message();
    EXPECT_EQ(document().editor->undo.size(), steps);
    EXPECT_EQ(document().changes, changes);

    // This vertical stroke meets the line in its middle, at (250, 300).
    auto crossed = erase({250, 250}, {250, 350});
    ASSERT_TRUE(crossed) << crossed.error().message();
    EXPECT_EQ(document().editor->undo.size(), steps + 1);
    EXPECT_EQ(document().changes, changes + 1);
}

}  // namespace

}  // namespace comment_edits_test
