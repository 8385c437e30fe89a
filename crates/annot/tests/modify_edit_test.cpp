// Changing existing comments: moving, resizing, reshaping, text, font size, style, fill, lock
// and checkmark, each with the refusals that must leave the document as it was.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_cos/writer/full.hpp"

#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace modify_edit_test {

namespace {

using namespace annot_test;
namespace modify = quorvant_annot::modify;
namespace lookup = quorvant_annot::lookup;
using quorvant_annot::LineEnding;
using quorvant_annot::Meta;
using quorvant_annot::Point;
using quorvant_annot::StyleChange;
using ::testing::HasSubstr;

// Every ordered comparison with NaN is false, so a range check that only asks whether a value is
// too large or too small lets it through. The rows that use it pin down that each entry point
// refuses it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Both values are compared literally below: the date turns up as /M and /CreationDate, the id as
// the /NM of a new annotation.
const Meta kMeta{"id", "D:20260301"};

// Positions on page 0 of `comments()`.
enum At : std::uint64_t {
    // The values are indexes into the page's /Annots array, not object numbers, and must follow
    // its order. They run 0 to 12. Object 17 is only a rectangle and is not listed, so object 16
    // is at position 10 and object 18 at 11.
    kSquare,   // 6, with its pop-up 7
    kPopup,    // 7
    kInk,      // 8
    kLine,     // 9
    kCallout,  // 10
    kStamp,    // 11
    kLocked,   // 12: a locked note
    kTextBox,  // 13
    kPolyLine, // 14
    kCloud,    // 15
    kRefRect,  // 16: a square whose /Rect is a reference
    kCircle,   // 18
    kBadColour // 19: a text box whose /C cannot be drawn
};

// Builds a new document on each call, so tests and rows cannot affect one another and an untouched
// copy is at hand for comparison. Several objects carry odd entries on purpose: the ink list ends
// in a stray number, object 16 has its /Rect in another object, and the /C of object 19 has two
// components. An annotation appended to the list lands at position 13.
Doc comments() {
    return doc_of(R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]
  /Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 18 0 R 19 0 R] >> endobj
6 0 obj << /Type /Annot /Subtype /Square /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0]
  /F 4 /Popup 7 0 R /RD [1 1 1 1] /M (D:old) >> endobj
7 0 obj << /Type /Annot /Subtype /Popup /Rect [20 0 40 10] /Parent 6 0 R >> endobj
8 0 obj << /Type /Annot /Subtype /Ink /Rect [9 9 31 31] /InkList [[10 10 30 30] 5] /C [0 0 1] >> endobj
9 0 obj << /Type /Annot /Subtype /Line /Rect [9 9 91 11] /L [10 10 90 10] /BS << /W 1 >> /C [1 0 0] >> endobj
10 0 obj << /Type /Annot /Subtype /FreeText /IT /FreeTextCallout /Rect [100 100 200 150]
  /CL [50 50 80 125 0 0] /RD [0 0 0 0] /DA (0 0 1 rg /Helv 12 Tf) /Contents (Hi) >> endobj
11 0 obj << /Type /Annot /Subtype /Stamp /Rect [0 0 10 10] /Name /Draft >> endobj
12 0 obj << /Type /Annot /Subtype /Text /Rect [0 0 20 20] /F 132 /Contents (x) /RC (<p>x</p>) >> endobj
13 0 obj << /Type /Annot /Subtype /FreeText /Rect [100 500 300 600] /DA (1 0 0 rg /Helv 12 Tf)
  /Contents (one\ntwo) /C [1 1 0] >> endobj
14 0 obj << /Type /Annot /Subtype /PolyLine /Rect [0 0 50 50] /Vertices [0 0 50 50] /C [0 1 0] >> endobj
15 0 obj << /Type /Annot /Subtype /Polygon /Rect [0 0 50 50] /Vertices [0 0 50 0 25 50]
  /BE << /S /C /I 1 >> /C [0 1 0] >> endobj
16 0 obj << /Type /Annot /Subtype /Square /Rect 17 0 R /QuadPoints [1 2] >> endobj
17 0 obj [0 0 10 10] endobj
18 0 obj << /Type /Annot /Subtype /Circle /Rect [0 0 40 40] /IC [1 0 0] /CA 0.5
  /BS << /W 2 /S /D /D [3] >> /Border [0 0 1] >> endobj
19 0 obj << /Type /Annot /Subtype /FreeText /Rect [100 500 300 600] /C [1 2] /Contents (c) >> endobj)");
}

// Only for entries that are references, as all of those in comments() are; the result of as_ref is
// dereferenced without a check. A position past the end throws from at().
ObjRef ref_at(const Doc& doc, std::uint64_t index) {
    return *lookup::annots(doc, {3, 0}).at(static_cast<std::size_t>(index)).as_ref();
}
// Returns the dictionary by value, so the tests fetch it again after a change instead of reading
// an earlier result.
Dict at(const Doc& doc, std::uint64_t index) {
    return lookup::annot_dict(doc, ref_at(doc, index));
}

// Gives the value in PDF syntax, which lets a whole array or dictionary be compared with one
// literal. Whole reals print without a decimal point, so the text alone does not tell 5 from 5.0.
std::string text_of(const Object& value) {
    std::vector<std::uint8_t> out;
    quorvant_cos::writer::serialize(value, out);
    return std::string(out.begin(), out.end());
}
// The marker for a missing key cannot be mistaken for an empty array or string. References are not
// followed: a referenced rectangle shows as "17 0 R".
std::string entry(const Dict& d, std::string_view key) {
    const Object* v = d.get(key);
    return v ? text_of(*v) : "<absent>";
}
// A missing or unreadable entry becomes an empty list, which the size check in expect_near then
// reports.
std::vector<double> nums(const Dict& d, std::string_view key) {
    return quorvant_annot::appearance::nums(d, key).value_or(std::vector<double>{});
}
// The bytes of the complete file, which allow two states of a document to be compared without
// knowing which object might have changed.
std::vector<std::uint8_t> full(const Doc& doc) {
    return quorvant_cos::writer::write_full(doc, {}).value();
}
void expect_near(const std::vector<double>& got, const std::vector<double>& want) {
    // The size has to match before the loop, which indexes both lists by the length of the first.
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

using Change = std::function<quorvant_annot::modify::Result<void>(Doc&)>;

// Every refusal names its reason and leaves the document byte for byte as it was.
TEST(ModifyRefusals, LeaveTheDocumentAsItWas) {
    struct Row {
        const char* message;
        Change change;
    };
    // These helpers return a closure that runs later, in the loop over the rows. It captures by
    // value, because the parameters are gone by then; capturing by reference would leave it
    // dangling.
    const auto moved = [](std::uint64_t i, double dx) {
        return [=](Doc& d) { return modify::move_annotation(d, 0, i, dx, 0, kMeta); };
    };
    const auto resized = [](std::uint64_t i, quorvant_annot::Rect r) {
        return [=](Doc& d) { return modify::set_rect(d, 0, i, r, kMeta); };
    };
    const auto reshaped = [](std::uint64_t i, std::vector<Point> p) {
        return [=](Doc& d) { return modify::set_points(d, 0, i, p, kMeta); };
    };
    // The four fields of the style are given by position: colour, opacity, border width and line
    // endings. An empty pair of braces leaves that property unchanged.
    const auto styled = [](std::uint64_t i, StyleChange s) {
        return [=](Doc& d) { return modify::set_style(d, 0, i, s, kMeta); };
    };
    const auto filled = [](std::uint64_t i, std::optional<quorvant_annot::Rgb> f) {
        return [=](Doc& d) { return modify::set_fill(d, 0, i, f, kMeta); };
    };
    const auto sized = [](std::uint64_t i, double s) {
        return [=](Doc& d) { return modify::set_font_size(d, 0, i, s, kMeta); };
    };
    // Many rows sit right beside a limit that another test shows to be accepted: an offset of 1e7
    // against 9,999,999, 100,001 points against 100,000, and 400.5 pt against 400. The smallest
    // size depends on the kind: ink 0.5 wide is refused, while a stamp may be 0.5 by 0.5. Line
    // endings must fit the comment too: a line needs two, and a text box without a callout line
    // takes none.
    const std::vector<Row> rows = {
        {"invalid offset", moved(kSquare, 1e7)},
        {"invalid offset", moved(kSquare, kNaN)},
        {"the comment is locked", moved(kLocked, 1)},
        {"there is no comment 40 on page 0", moved(40, 1)},
        {"page 3 does not exist",
         [](Doc& d) { return modify::move_annotation(d, 2, 0, 1, 1, kMeta); }},
        {"the comment is locked", resized(kLocked, {0, 0, 50, 50})},
        {"Line comments can't be resized", resized(kLine, {0, 0, 50, 50})},
        {"invalid rectangle (too small)", resized(kStamp, {0, 0, 0, 10})},
        {"invalid rectangle (too small)", resized(kStamp, {0, 0, kNaN, 10})},
        {"invalid rectangle (too small)", resized(kInk, {0, 0, 0.5, 50})},
        {"invalid rectangle (too small)", resized(kSquare, {0, 0, 1e7, 50})},
        {"invalid rectangle (too small)", resized(kTextBox, {0, 0, 50, 0.99})},
        {"the comment is locked", reshaped(kLocked, {{0, 0}, {1, 1}})},
        {"a line has two ends", reshaped(kLine, {{0, 0}, {10, 10}, {20, 0}})},
        {"Square comments have no points to move", reshaped(kSquare, {{0, 0}, {10, 10}})},
        {"at most 100000 points", reshaped(kPolyLine, std::vector<Point>(100'001, {1, 1}))},
        {"invalid polygon (it needs three points)", reshaped(kCloud, {{0, 0}, {10, 10}})},
        {"invalid line (too short)", reshaped(kLine, {{0, 0}, {0.5, 0}})},
        {"the comment is locked", styled(kLocked, {{{0, 0, 0}}, {}, {}, {}})},
        {"invalid style", styled(kSquare, {{{0, kNaN, 0}}, {}, {}, {}})},
        {"invalid style", styled(kSquare, {{{0, 1e7, 0}}, {}, {}, {}})},
        {"invalid style", styled(kSquare, {{}, INFINITY, {}, {}})},
        {"invalid style", styled(kSquare, {{}, {}, kNaN, {}})},
        {"this comment has no line endings to change",
         styled(kSquare, {{}, {}, {}, {{LineEnding::Circle, LineEnding::Circle}}})},
        {"this comment has no line endings to change",
         styled(kTextBox, {{}, {}, {}, {{LineEnding::Circle}}})},
        {"this comment has no line endings to change",
         styled(kLine, {{}, {}, {}, {{LineEnding::Circle}}})},
        {"Popup comments can't be restyled yet (their appearance can't be regenerated)",
         styled(kPopup, {{{1, 0, 0}}, {}, {}, {}})},
        {"FreeText comments can't be restyled yet (their appearance can't be regenerated)",
         styled(kBadColour, {{}, 0.5, {}, {}})},
        {"the comment is locked", filled(kLocked, std::nullopt)},
        {"only rectangles, ovals, polygons and text boxes can be filled",
         filled(kLine, {{1, 0, 0}})},
        {"invalid fill colour", filled(kSquare, {{1, 1e7, 0}})},
        {"invalid fill colour", filled(kSquare, {{1, kNaN, 0}})},
        {"the comment is locked", sized(kLocked, 12)},
        {"only text boxes, typewriter text and callouts have a font size", sized(kSquare, 12)},
        {"font size must be 1\u2013400 pt", sized(kTextBox, 0.5)},
        {"font size must be 1\u2013400 pt", sized(kTextBox, 400.5)},
        {"font size must be 1\u2013400 pt", sized(kTextBox, kNaN)},
        // The redraw fails: the dictionary from before the call is stored back.
        {"FreeText comments can't be restyled yet (their appearance can't be regenerated)",
         sized(kBadColour, 20)},
        {"FreeText comments can't be restyled yet (their appearance can't be regenerated)",
         resized(kBadColour, {0, 0, 50, 50})},
        {"pop-ups can't be marked",
         [](Doc& d) {
             // set_marked returns the position of the new annotation, so its result is converted
             // to the type shared by the rows; only the error is carried over.
             auto r = modify::set_marked(d, 0, kPopup, true, "me", kMeta);
             return r ? quorvant_annot::modify::Result<void>{}
                      : quorvant_annot::modify::Result<void>(std::unexpected(r.error()));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        // A new document for each row, so that the bytes taken before the call belong to an
        // untouched state.
        Doc doc = comments();
        const auto before = full(doc);
        const auto r = row.change(doc);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), row.message);
        // A redraw can fail after the dictionary was already changed and stored back. The object
        // then counts as modified, so the test compares its dictionary with that of a new document
        // instead of comparing file bytes. Refusals of the same kind that come before any change
        // still go through the byte comparison.
        if (r.error().kind == quorvant_annot::AnnotError::Kind::NotRestylable &&
            !doc.modified_objects().empty()) {
            // A redraw that failed after the change: the comment has its dictionary back.
            const ObjRef bad = ref_at(doc, kBadColour);
            // The position is fixed to kBadColour, the one comment here whose redraw fails after a
            // change. A new row that fails this way on another comment would need its own position
            // here.
            EXPECT_EQ(lookup::annot_dict(doc, bad), lookup::annot_dict(comments(), bad));
        } else {
            EXPECT_EQ(full(doc), before);
        }
    }
}

TEST(MoveAnnotation, ShiftsDirectGeometryAndThePopup) {
    Doc doc = comments();
    { const auto r_ = modify::move_annotation(doc, 0, kSquare, 5, -2, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    const Dict square = at(doc, kSquare);
    // The offset (5, −2) is added to each pair: the corner (10, 10) becomes (15, 8), and the first
    // quad point (0, 10) becomes (5, 8).
    EXPECT_EQ(entry(square, "Rect"), "[5 -2 15 8]");
    EXPECT_EQ(entry(square, "QuadPoints"), "[5 8 15 8 5 -2 15 -2]");
    // The moved numbers are stored as reals even when they are whole, which the text comparison
    // above cannot show.
    EXPECT_EQ(square.get("Rect")->as_array()->at(0).kind(),
              quorvant_cos::object::ObjectKind::Real);
    EXPECT_EQ(entry(square, "M"), "(D:20260301)");
    EXPECT_EQ(entry(square, "AP"), "<absent>"); // not redrawn
    // The pop-up is a separate annotation that the square names in /Popup. It moves by the same
    // offset, from [20 0 40 10] to [25 -2 45 8], but its modification date is not written.
    const Dict popup = at(doc, kPopup);
    EXPECT_EQ(entry(popup, "Rect"), "[25 -2 45 8]");
    EXPECT_EQ(entry(popup, "M"), "<absent>");

    { const auto r_ = modify::move_annotation(doc, 0, kInk, 9'999'999, 1, Meta{}); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // An offset just under the limit of 1e7 is accepted, and the result may lie beyond it: 10 +
    // 9,999,999 = 10,000,009. The stray 5 is no list of points and stays where it is.
    EXPECT_EQ(entry(at(doc, kInk), "InkList"), "[[10000009 11 10000029 31] 5]");
    { const auto r_ = modify::move_annotation(doc, 0, kRefRect, 1, 1, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // Only geometry held directly in the dictionary moves. The /Rect here is a reference and stays
    // one, while the direct /QuadPoints shift from [1 2] to [2 3].
    EXPECT_EQ(entry(at(doc, kRefRect), "Rect"), "17 0 R");
    EXPECT_EQ(entry(at(doc, kRefRect), "QuadPoints"), "[2 3]");
    { const auto r_ = modify::move_annotation(doc, 0, kCallout, 1, 1, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    EXPECT_EQ(entry(at(doc, kCallout), "CL"), "[51 51 81 126 1 1]");
}

TEST(SetRect, ScalesInkKeepingItsMargins) {
    Doc doc = comments();
    { const auto r_ = modify::set_rect(doc, 0, kInk, {100, 50, 0, 0}, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // The corners were passed in reverse and come out sorted. The old rectangle 9 to 31 leaves a
    // margin of 1 around the points 10 to 30. The margin is kept, not scaled, so the points are
    // stretched into 1 to 99 across and 1 to 49 up. The stray number in the list turns into an
    // empty stroke.
    const Dict ink = at(doc, kInk);
    EXPECT_EQ(entry(ink, "InkList"), "[[1 1 99 49] []]");
    EXPECT_EQ(entry(ink, "Rect"), "[0 0 100 50]");
    EXPECT_NE(ink.get("AP"), nullptr);

    // Points on one horizontal line go to the middle of the target box.
    Doc flat = doc_of(R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Ink /Rect [0 0 20 10] /InkList [[0 5 20 5]] /C [0 0 0] >> endobj
5 0 obj << /Type /Annot /Subtype /Ink /Rect [-20 -20 40 40] /InkList [[0 0 20 20]] /C [0 0 0] >> endobj)");
    { const auto r_ = modify::set_rect(flat, 0, 0, {0, 0, 40, 100}, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // The points have no height, so there is no vertical scale to work out. The margins above and
    // below are 5 each, which leaves 5 to 95 in the new box, and its middle is 50.
    EXPECT_EQ(entry(at(flat, 0), "InkList"), "[[0 50 40 50]]");
    // Margins of 20 on each side do not fit into 30.
    EXPECT_EQ(modify::set_rect(flat, 0, 1, {0, 0, 30, 100}, kMeta).error().message(),
              "invalid rectangle (too small)");
    { const auto r_ = modify::set_rect(flat, 0, 1, {0, 0, 41, 100}, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // The second ink has points from 0 to 20 in a rectangle from −20 to 40. A width of 30 would
    // leave 30 − 40 = −10 for them. A width of 41 leaves exactly 1, so x runs from 20 to 21, and
    // the height of 100 leaves y from 20 to 80.
    EXPECT_EQ(entry(at(flat, 1), "InkList"), "[[20 20 21 80]]");
}

TEST(SetRect, StampsAndBoxes) {
    Doc doc = comments();
    { const auto r_ = modify::set_rect(doc, 0, kStamp, {0.5, 0.5, 0, 0}, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // The reversed corners are sorted, and half a unit is enough for a stamp.
    EXPECT_EQ(entry(at(doc, kStamp), "Rect"), "[0 0 0.5 0.5]");
    EXPECT_EQ(entry(at(doc, kStamp), "AP"), "<absent>"); // stretched by the viewer

    { const auto r_ = modify::set_rect(doc, 0, kSquare, {10, 10, 60, 40}, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    const Dict square = at(doc, kSquare);
    // The square had an inset /RD of 1 on each side. It is dropped, and the shape gets a new
    // appearance that fits the new rectangle.
    EXPECT_EQ(entry(square, "Rect"), "[10 10 60 40]");
    EXPECT_EQ(entry(square, "RD"), "<absent>");
    EXPECT_NE(square.get("AP"), nullptr);
}

TEST(ApplyTextBox, RoutesTheCalloutByItsKnee) {
    struct Row {
        const char* cl;
        const char* rect;
        const char* routed;
        const char* rd;
    };
    // The position of the knee, the second point, relative to the text box 100 to 200 by 100 to
    // 150 picks the edge: left, above, inside and right. The line's end, stored as 0 0, moves to
    // the middle of that edge; a knee inside the box goes to the bottom edge here. In the first
    // row the rectangle reaches 10.5 beyond the line's start, 50 − 10.5 = 39.5, and /RD holds the
    // way back to the box, 100 − 39.5 = 60.5, in the order left, bottom, right, top.
    const Row rows[] = {
        {"[50 50 80 125 0 0]", "[39.5 39.5 200 150]", "[50 50 80 125 100 125]",
         "[60.5 60.5 0 0]"},
        {"[150 250 150 180 0 0]", "[100 100 200 260.5]", "[150 250 150 180 150 150]",
         "[0 0 0 110.5]"},
        {"[150 130 150 120 0 0]", "[100 100 200 150]", "[150 130 150 120 150 100]",
         "[0 0 0 0]"},
        {"[250 125 220 125 0 0]", "[100 100 260.5 150]", "[250 125 220 125 200 125]",
         "[0 0 60.5 0]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cl);
        Doc doc = doc_of(std::string(R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /FreeText /IT /FreeTextCallout /Rect [0 0 300 300] /CL )") +
                         row.cl + " /Contents (Hi) >> endobj");
        { const auto r_ = modify::apply_text_box(doc, {4, 0}, {100, 100, 200, 150}, kMeta, false); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
        const Dict d = at(doc, 0);
        EXPECT_EQ(entry(d, "Rect"), row.rect);
        EXPECT_EQ(entry(d, "CL"), row.routed);
        EXPECT_EQ(entry(d, "RD"), row.rd);
    }
    // Two points: the line stays and the box is the rectangle, which the callout's drawing
    // needs written as a zero inset.
    Doc doc = doc_of(R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /FreeText /Rect [0 0 300 300] /CL [0 0 50 50] /RD [1 1 1 1] >> endobj)");
    { const auto r_ = modify::apply_text_box(doc, {4, 0}, {100, 100, 200, 150}, kMeta, false); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // A line of two points has no knee to route by, so its end is left alone even though the box
    // has moved. The old /RD of 1 on each side must be overwritten, or it would describe a box
    // smaller than the rectangle asked for.
    EXPECT_EQ(entry(at(doc, 0), "CL"), "[0 0 50 50]");
    EXPECT_EQ(entry(at(doc, 0), "Rect"), "[100 100 200 150]");
    EXPECT_EQ(entry(at(doc, 0), "RD"), "[0 0 0 0]");
    EXPECT_NE(at(doc, 0).get("AP"), nullptr);
}

TEST(SetPoints, ReshapesWithTheRectangleTheShapeNeeds) {
    Doc doc = comments();
    { const auto r_ = modify::set_points(doc, 0, kLine, {{0, 0}, {100, 0}}, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    EXPECT_EQ(entry(at(doc, kLine), "L"), "[0 0 100 0]");
    // The border is 1 wide, so the rectangle reaches half of that plus one point beyond the ends:
    // 0.5 + 1 = 1.5 on each side.
    EXPECT_EQ(entry(at(doc, kLine), "Rect"), "[-1.5 -1.5 101.5 1.5]");
    { const auto r_ = modify::set_points(doc, 0, kCloud, {{0, 0}, {100, 0}, {50, 80}}, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // The cloud's bumps: 1.5 × (1.5 × 1 + 6) beyond the border's half and a point.
    EXPECT_EQ(entry(at(doc, kCloud), "Rect"), "[-12.75 -12.75 112.75 92.75]");
    // The stored corners are the ones passed in; only the rectangle makes room for the cloud's
    // bumps. With 11.25 for the bumps, 0.5 for half the border and 1 more, the margin is 12.75, so
    // the top is 80 + 12.75 = 92.75.
    EXPECT_EQ(entry(at(doc, kCloud), "Vertices"), "[0 0 100 0 50 80]");
    // Exactly the largest accepted number of points. Integer division keeps both coordinates
    // between 0 and 99, and the margin of 1.5 gives a rectangle from −1.5 to 100.5.
    std::vector<Point> many;
    for (int i = 0; i < 100'000; ++i)
        many.emplace_back(i % 100, i / 1000);
    { const auto r_ = modify::set_points(doc, 0, kPolyLine, many, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    EXPECT_EQ(entry(at(doc, kPolyLine), "Rect"), "[-1.5 -1.5 100.5 100.5]");
    { const auto r_ = modify::set_points(doc, 0, kPolyLine, {{0, 0}, {10, 0}, {10, 10}}, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    EXPECT_NE(at(doc, kPolyLine).get("AP"), nullptr);
}

TEST(PairPoints, ReadsOnlyWholePairsHeldDirectly) {
    // At least two whole points are needed, so two or three numbers give nothing. 1e400 is beyond
    // the range of a double and does not count as a coordinate. An entry that is no number is
    // skipped before pairing: [1 /x 2 3 4] reads as (1, 2) and (3, 4). No document is passed in,
    // so a reference cannot be followed.
    const std::pair<const char*, std::optional<std::vector<Point>>> rows[] = {
        {"<< /L [1 2 3] >>", std::nullopt},
        {"<< /L [1 2] >>", std::nullopt},
        {"<< /L [1 2 3 1e400] >>", std::nullopt},
        {"<< /L 4 0 R >>", std::nullopt},
        {"<< /L [1 /x 2 3 4] >>", std::vector<Point>{{1, 2}, {3, 4}}},
        {"<< >>", std::nullopt},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(modify::pair_points(dict_of(text), "L"), expected);
    }
}

TEST(SetContents, RefitsTextBoxesAndLeavesOtherKindsLooks) {
    Doc doc = comments();
    { const auto r_ = modify::set_contents(doc, 0, kTextBox, "Hello\nWorld", kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // The top edge and the width stay, and the bottom moves to fit the text: two lines of 14.4,
    // which is 1.2 × 12, plus 8 make 36.8, and 600 − 36.8 = 563.2. Each line of the text becomes a
    // paragraph of its own in /RC.
    const Dict box = at(doc, kTextBox);
    expect_near(nums(box, "Rect"), {100, 563.2, 300, 600});
    EXPECT_THAT(entry(box, "RC"), HasSubstr("<p dir=\"ltr\">Hello</p><p dir=\"ltr\">World</p>"));
    EXPECT_NE(box.get("AP"), nullptr);

    // A locked note takes new text; it keeps its look and loses its rich text.
    { const auto r_ = modify::set_contents(doc, 0, kLocked, "new", kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // The lock stops moving, resizing and styling but not a change of the text. The old /RC has to
    // go, because it would still hold the former wording.
    const Dict note = at(doc, kLocked);
    EXPECT_EQ(entry(note, "Contents"), "(new)");
    EXPECT_EQ(entry(note, "RC"), "<absent>");
    EXPECT_EQ(entry(note, "AP"), "<absent>");
    EXPECT_EQ(entry(note, "M"), "(D:20260301)");

    // A callout is fitted inside its /RD, and its line goes to the middle of the new box's left
    // edge.
    {
        const auto r = modify::set_contents(doc, 0, kCallout, "a much longer text", kMeta);
        ASSERT_TRUE(r.has_value()) << r.error().message();
    }
    // The box of the callout is 100 wide and the text gets 6 less, hence 94. The number of lines
    // is taken from the same wrapping function, so the expected height does not depend on font
    // widths written into the test.
    const auto lines = quorvant_fonts::wrap("a much longer text", 12, 94).size();
    const double bottom = 150 - 14.4 * static_cast<double>(lines) - 8;
    expect_near(nums(at(doc, kCallout), "Rect"), {39.5, 39.5, 200, 150});
    // The line's start and knee stay. Its end goes halfway between the new bottom and the top at
    // 150, and /RD grows at the bottom by as much as the box got shorter, since the rectangle must
    // still reach the line's start.
    expect_near(nums(at(doc, kCallout), "CL"), {50, 50, 80, 125, 100, (bottom + 150) / 2});
    expect_near(nums(at(doc, kCallout), "RD"), {60.5, bottom - 39.5, 0, 0});
    EXPECT_NE(at(doc, kCallout).get("AP"), nullptr);
}

TEST(FittedBox, WidthFromTheLongestLineWhenTheBoxHasNone) {
    // The annotation is on no page: fitted_box takes the object reference directly, so the catalog
    // needs no page tree.
    const auto box_of = [](const char* rect, const char* text) {
        const Doc doc = doc_of(std::string("1 0 obj << /Type /Catalog >> endobj\n4 0 obj << "
                                           "/Subtype /FreeText /Rect ") +
                               rect + " >> endobj");
        return modify::fitted_box(doc, {4, 0}, text);
    };
    // The rectangle has no width to wrap in, so the width comes from the text. The point (100,
    // 600) becomes the upper left corner, and the box grows to the right and downwards.
    const auto hello = box_of("[100 600 100 600]", "Hello");
    ASSERT_TRUE(hello.has_value());
    expect_near({(*hello)[0], (*hello)[1], (*hello)[2], (*hello)[3]},
                {100, 600 - 14.4 - 6 - 2, 140, 600});
    const auto wide = box_of("[100 600 100 600]", std::string(500, 'W').c_str());
    ASSERT_TRUE(wide.has_value());
    // A single line of 500 wide letters would run far past any page, so the computed width stops
    // at 300.
    EXPECT_DOUBLE_EQ((*wide)[2] - (*wide)[0], 300);
    // Three numbers, a string among the numbers and a reference in place of the array all leave no
    // usable rectangle, and the result is then empty.
    EXPECT_FALSE(box_of("[0 0 10]", "x").has_value());
    EXPECT_FALSE(box_of("[0 0 10 (x)]", "x").has_value());
    EXPECT_FALSE(box_of("5 0 R", "x").has_value());
    // A callout needs its /RD, every entry at least 0.
    const Doc callout = doc_of("1 0 obj << /Type /Catalog >> endobj\n4 0 obj << /Subtype "
                               "/FreeText /Rect [0 0 100 100] /CL [0 0 1 1] /RD [1 -1 0 0] >> "
                               "endobj");
    EXPECT_FALSE(modify::fitted_box(callout, {4, 0}, "x").has_value());
}

TEST(SetFontSize, RewritesTheAppearanceStringAndNeverShrinksAPlainBox) {
    Doc doc = comments();
    { const auto r_ = modify::set_font_size(doc, 0, kTextBox, 400, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    { const auto r_ = modify::set_font_size(doc, 0, kTextBox, 10, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // Both size changes have been made by now, first to 400 pt and then to 10 pt. The font size in
    // /DA is replaced, while the colour and the font name in the same string stay.
    const Dict box = at(doc, kTextBox);
    EXPECT_EQ(entry(box, "DA"), "(1 0 0 rg /Helv 10 Tf)");
    EXPECT_THAT(entry(box, "DS"), HasSubstr("10pt"));
    // At 400 pt the six letters of "one" and "two" each take a line of their own, so the bottom
    // goes down to 600 − 2880 − 8 = −2288. The later change to 10 pt leaves it there.
    const auto rect = nums(box, "Rect");
    ASSERT_EQ(rect.size(), 4u);
    // Grown at 400 points (every letter is wider than the box: six lines), and kept when the
    // font got smaller.
    EXPECT_NEAR(rect[1], 600 - 1.2 * 400 * 6 - 8, 1e-9);
    Doc fresh = comments();
    { const auto r_ = modify::set_font_size(fresh, 0, kTextBox, 12, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // Two lines at 12 pt need only 36.8, but the box keeps its height of 100. set_contents
    // differs: it shrinks the same box to fit.
    expect_near(nums(at(fresh, kTextBox), "Rect"), {100, 500, 300, 600});
    // A callout takes the fitted box as it is.
    { const auto r_ = modify::set_font_size(fresh, 0, kCallout, 20, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    EXPECT_EQ(entry(at(fresh, kCallout), "DA"), "(0 0 1 rg /Helv 20 Tf)");
}

TEST(SetStyle, ChangesWhatIsGiven) {
    Doc doc = comments();
    { const auto r_ = modify::set_style(doc, 0, kCircle, {{{2, -1, 0.5}}, 1.5, -3, {}}, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    const Dict circle = at(doc, kCircle);
    // Colour parts are clamped into 0 to 1, so 2 becomes 1 and −1 becomes 0. The refusals above
    // show that values as large as 1e7 are rejected instead.
    EXPECT_EQ(entry(circle, "C"), "[1 0 0.5]");
    // An opacity of 1.5 is clamped to 1, which is what a missing /CA means in PDF, so the old 0.5
    // is removed instead of replaced.
    EXPECT_EQ(entry(circle, "CA"), "<absent>");
    // The width −3 becomes 0, and the dash settings beside it in /BS are kept. The older /Border
    // entry is dropped, so that only one entry states the width.
    EXPECT_EQ(entry(circle, "BS"), "<</W 0/S /D/D [3]>>");
    EXPECT_EQ(entry(circle, "Border"), "<absent>");
    EXPECT_EQ(entry(circle, "IC"), "[1 0 0]");
    // The order matters: the value 1 comes last, when /CA is present, so the loop also shows that
    // the entry is taken out again.
    const std::pair<double, const char*> opacities[] = {{0.4, "0.4"}, {-1, "0"}, {1, "<absent>"}};
    for (const auto& [opacity, written] : opacities) {
        { const auto r_ = modify::set_style(doc, 0, kCircle, {{}, opacity, {}, {}}, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
        EXPECT_EQ(entry(at(doc, kCircle), "CA"), written);
    }

    // A text box's colour is its text's: /DA with the size it had, /C (background) untouched.
    { const auto r_ = modify::set_style(doc, 0, kTextBox, {{{0, 0.5, 1}}, {}, {}, {}}, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    EXPECT_EQ(entry(at(doc, kTextBox), "DA"), "(0 0.5 1 rg /Helv 12 Tf)");
    EXPECT_EQ(entry(at(doc, kTextBox), "C"), "[1 1 0]");
    // The rich text style repeats the colour in hexadecimal. The green part 0.5 × 255 = 127.5 is
    // rounded up to 128, written as 80.
    EXPECT_THAT(entry(at(doc, kTextBox), "DS"), HasSubstr("#0080FF"));
    { const auto r_ = modify::set_style(doc, 0, kCallout, {{}, {}, {}, {{LineEnding::Slash}}}, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // A callout has one free end, so /LE is a single name, where a line stores an array of two.
    EXPECT_EQ(entry(at(doc, kCallout), "LE"), "/Slash");
}

TEST(SetStyle, EndingsGrowTheRectangleButNeverShrinkIt) {
    Doc doc = comments();
    ASSERT_TRUE(modify::set_style(doc, 0, kLine, {{}, {}, {}, {{LineEnding::None, LineEnding::None}}},
                                  kMeta));
    // Without endings no extra room is needed, and the stored rectangle stays even though it is
    // tighter than the one set_points would write.
    EXPECT_EQ(entry(at(doc, kLine), "Rect"), "[9 9 91 11]");
    ASSERT_TRUE(modify::set_style(
        doc, 0, kLine, {{}, {}, {}, {{LineEnding::None, LineEnding::ClosedArrow}}}, kMeta));
    EXPECT_EQ(entry(at(doc, kLine), "LE"), "[/None /ClosedArrow]");
    // The closed arrow asks for 10.5 around the line from (10, 10) to (90, 10): 10 − 10.5 = −0.5
    // and 90 + 10.5 = 100.5. The room is added at both ends although only the second has an arrow.
    EXPECT_EQ(entry(at(doc, kLine), "Rect"), "[-0.5 -0.5 100.5 20.5]");
    // Wide enough already: the rectangle stays as stored.
    ASSERT_TRUE(modify::set_style(
        doc, 0, kLine, {{}, {}, {}, {{LineEnding::Circle, LineEnding::ClosedArrow}}}, kMeta));
    EXPECT_EQ(entry(at(doc, kLine), "Rect"), "[-0.5 -0.5 100.5 20.5]");
}

TEST(SetFill, SetsAndRemovesTheInteriorOrBackground) {
    Doc doc = comments();
    { const auto r_ = modify::set_fill(doc, 0, kSquare, {{2, -1, 0.5}}, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // The fill is clamped in the same way as the line colour: 2 becomes 1 and −1 becomes 0.
    EXPECT_EQ(entry(at(doc, kSquare), "IC"), "[1 0 0.5]");
    { const auto r_ = modify::set_fill(doc, 0, kSquare, std::nullopt, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    EXPECT_EQ(entry(at(doc, kSquare), "IC"), "<absent>");
    { const auto r_ = modify::set_fill(doc, 0, kTextBox, std::nullopt, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // The background of a text box is stored in /C, not in /IC. Passing no colour removes the key,
    // and nothing is written in its place.
    EXPECT_EQ(entry(at(doc, kTextBox), "C"), "<absent>");
    { const auto r_ = modify::set_fill(doc, 0, kCloud, {{0, 0, 1}}, kMeta); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    EXPECT_EQ(entry(at(doc, kCloud), "IC"), "[0 0 1]");
    EXPECT_EQ(entry(at(doc, kCloud), "M"), "(D:20260301)");
}

TEST(SetLocked, TogglesOnlyTheLockBit) {
    Doc doc = comments();
    { const auto r_ = modify::set_locked(doc, 0, kSquare, true); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // The lock is the bit worth 128, added to the print flag 4 that was already set. The bit is
    // set and not toggled, so locking a second time gives 132 again.
    EXPECT_EQ(entry(at(doc, kSquare), "F"), "132");
    // set_locked takes no Meta, so locking does not count as an edit and the modification date
    // stays.
    EXPECT_EQ(entry(at(doc, kSquare), "M"), "(D:old)");
    { const auto r_ = modify::set_locked(doc, 0, kSquare, true); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    EXPECT_EQ(entry(at(doc, kSquare), "F"), "132");
    { const auto r_ = modify::set_locked(doc, 0, kSquare, false); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    EXPECT_EQ(entry(at(doc, kSquare), "F"), "4");
    { const auto r_ = modify::set_locked(doc, 0, kLocked, false); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // A locked comment accepts this call, as otherwise it could not be unlocked.
    EXPECT_EQ(entry(at(doc, kLocked), "F"), "4");
    ASSERT_TRUE(modify::set_locked(doc, 0, kStamp, true)); // no /F at all
    // A missing /F counts as 0, so only the lock bit is written.
    EXPECT_EQ(entry(at(doc, kStamp), "F"), "128");
}

TEST(SetMarked, AddsAHiddenStateAnnotation) {
    Doc doc = comments();
    const auto position = modify::set_marked(doc, 0, kLocked, true, "", kMeta);
    ASSERT_TRUE(position.has_value()) << position.error().message();
    // The list held 13 comments at positions 0 to 12, so the new annotation is appended at 13 and
    // the existing positions stay valid. The comment is a locked one, and marking it is allowed.
    EXPECT_EQ(*position, 13u);
    const Dict state = at(doc, 13);
    // The mark is a note of its own that names the comment in /IRT and copies its rectangle. An
    // empty author reads as "unknown" in the text and gives no /T entry. The flags 30 are 2 + 4 +
    // 8 + 16: hidden, print, no zoom and no rotate.
    EXPECT_EQ(text_of(Object(state)),
              "<</Type /Annot/Subtype /Text/Rect [0 0 20 20]/Contents (Marked set by unknown)"
              "/M (D:20260301)/CreationDate (D:20260301)/NM (id)/P 3 0 R/F 30/IRT 12 0 R"
              "/State (Marked)/StateModel (Marked)>>");
    EXPECT_EQ(at(doc, kLocked), at(comments(), kLocked)); // the comment is not touched
    { const auto r_ = modify::set_marked(doc, 0, kRefRect, false, "Ann", Meta{}); ASSERT_TRUE(r_.has_value()) << r_.error().message(); }
    // Position 14, because the mark added above took 13.
    const Dict second = at(doc, 14);
    EXPECT_EQ(entry(second, "Contents"), "(Unmarked set by Ann)");
    EXPECT_EQ(entry(second, "T"), "(Ann)");
    // The rectangle is copied as the entry stands, so the mark refers to the same object 17 as its
    // comment.
    EXPECT_EQ(entry(second, "Rect"), "17 0 R");
}

TEST(BorderWidthOf, ReadsTheDirectWidth) {
    // A negative width reads as 0. A missing /BS, a referenced one or a width that is no number
    // falls back to 1, the PDF default.
    const std::pair<const char*, double> rows[] = {
        {"<< /BS << /W 3 >> >>", 3}, {"<< /BS << /W -2 >> >>", 0}, {"<< /BS 4 0 R >>", 1},
        {"<< >>", 1},                {"<< /BS << /W (x) >> >>", 1},
    };
    for (const auto& [text, w] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(modify::border_width_of(dict_of(text)), w);
    }
}

} // namespace

}  // namespace modify_edit_test
