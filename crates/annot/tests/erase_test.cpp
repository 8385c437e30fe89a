// Erasing ink: the pieces left, the new rectangle, refusals, deleting what is wholly erased,
// and the bound on drawings too large to sample.

#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_cos/writer/incremental.hpp"

#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace erase_test {

namespace {

using namespace annot_test;
namespace lookup = quorvant_annot::lookup;
namespace modify = quorvant_annot::modify;
namespace tk = quorvant_testkit;
using quorvant_annot::Meta;
using quorvant_annot::Point;

// The date in the second member is what the first test expects in /M after an erase, in place of
// the D:old that ink_doc writes.
const Meta kMeta{"", "D:20260102030405Z"};

// Builds a one-page document whose drawing is object 10 and the first entry of /Annots, so tests
// reach it as page 0, annotation 0. extra_annots holds references appended after it, extra_objects
// whole objects. The starting /Rect and /M differ from what an erase should leave, so a stale
// value shows.
Doc ink_doc(std::string_view ink_entries, std::string_view extra_annots = "",
            std::string_view extra_objects = "") {
    std::string text = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                       "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R " +
                       std::string(extra_annots) + "] >> endobj\n" +
                       "10 0 obj << /Type /Annot /Subtype /Ink /Rect [0 0 100 100] /C [0 0 1] /M (D:old) " +
                       std::string(ink_entries) + " >> endobj\n" + std::string(extra_objects);
    return doc_of(text);
}

std::string text_of(const Object& value) {
    std::vector<std::uint8_t> out;
    quorvant_cos::writer::serialize(value, out);
    return std::string(out.begin(), out.end());
}

// Reads each inner array of /InkList as x, y pairs; the i + 1 bound drops an odd number at the
// end. The arrays must sit directly in the dictionary, since no reference is resolved here.
std::vector<std::vector<Point>> strokes(const Dict& d) {
    std::vector<std::vector<Point>> out;
    for (const Object& s : *d.get("InkList")->as_array()) {
        std::vector<Point> stroke;
        const auto& n = *s.as_array();
        for (std::size_t i = 0; i + 1 < n.size(); i += 2)
            stroke.emplace_back(*n[i].as_f64(), *n[i + 1].as_f64());
        out.push_back(std::move(stroke));
    }
    return out;
}

Dict annot10(const Doc& doc) {
    return lookup::annot_dict(doc, {10, 0});
}

TEST(EraseInk, CutsTheStrokeIntoTwoPiecesAndFitsTheRectangle) {
    Doc doc = ink_doc("/InkList [[0 50 100 50]] /BS << /W 1 >>");
    const std::vector<Point> eraser{{50, 50}};
    const auto r = modify::erase_ink(doc, 0, 0, eraser, 5, kMeta);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(*r);
    const Dict d = annot10(doc);
    // A step of 2.5, half the radius, puts 41 samples on the stroke. The five from 45 to 55 go,
    // which leaves 18 from 0 to 42.5 and 18 from 57.5 to 100.
    const auto pieces = strokes(d);
    ASSERT_EQ(pieces.size(), 2u);
    // Samples 2.5 apart; those from 45 to 55 are within reach (55 exactly at the radius).
    ASSERT_EQ(pieces[0].size(), 18u);
    EXPECT_EQ(pieces[0].front(), Point(0, 50));
    EXPECT_EQ(pieces[0].back(), Point(42.5, 50));
    ASSERT_EQ(pieces[1].size(), 18u);
    EXPECT_EQ(pieces[1].front(), Point(57.5, 50));
    EXPECT_EQ(pieces[1].back(), Point(100, 50));
    // The remaining points span x 0 to 100 at y 50. Each side moves out by 1.5, which is half the
    // border width of 1 plus 1.
    EXPECT_EQ(text_of(*d.get("Rect")), "[-1.5 48.5 101.5 51.5]");
    EXPECT_EQ(text_of(*d.get("M")), "(D:20260102030405Z)");
    // ink_doc writes no /AP, so finding one shows that the erase added an appearance.
    EXPECT_NE(d.get("AP"), nullptr);
}

TEST(EraseInk, AMissChangesNothingAndAnExactReachErases) {
    Doc doc = ink_doc("/InkList [[0 50 100 50] [300 300]]");
    const auto before = *doc.get(10);
    // The point is 10.01 above the stroke and the radius is 10. A miss is a successful result
    // holding false, not an error, and the whole object must stay equal, /M included.
    const std::vector<Point> miss{{50, 60.01}};
    EXPECT_EQ(modify::erase_ink(doc, 0, 0, miss, 10, kMeta), false);
    EXPECT_EQ(*doc.get(10), before);

    // A swept path whose nearest point to the sample (50, 50) is exactly 5 away; the lone point
    // that was not touched goes too, as a piece of one sample.
    const std::vector<Point> sweep{{40, 55}, {60, 55}};
    EXPECT_EQ(modify::erase_ink(doc, 0, 0, sweep, 5, kMeta), true);
    const auto pieces = strokes(annot10(doc));
    ASSERT_EQ(pieces.size(), 2u);
    // Samples from x 40 to 60 lie exactly 5 below the sweep and go. The one at 37.5 is about 5.6
    // from the end (40, 55) and stays.
    EXPECT_EQ(pieces[0].back(), Point(37.5, 50));
    EXPECT_EQ(pieces[1].front(), Point(62.5, 50));
}

TEST(EraseInk, ANegativeBorderWidthTightensTheRectangle) {
    Doc doc = ink_doc("/InkList [[0 50 100 50]] /BS << /W -4 >>");
    const std::vector<Point> eraser{{50, 50}};
    ASSERT_EQ(modify::erase_ink(doc, 0, 0, eraser, 5, kMeta), true);
    // Half of -4 plus 1 gives a margin of -1, so each side moves inward. The stroke is flat, so
    // the lower y becomes 51 and the upper 49; the result is expected in that order, not sorted.
    EXPECT_EQ(text_of(*annot10(doc).get("Rect")), "[1 51 99 49]");
}

TEST(EraseInk, ErasingEverythingDeletesTheDrawingAndItsPopup) {
    Doc doc = ink_doc("/InkList [[10 10 20 20]] /Popup 11 0 R", "11 0 R 12 0 R",
                      "11 0 obj << /Type /Annot /Subtype /Popup /Parent 10 0 R >> endobj\n"
                      "12 0 obj << /Type /Annot /Subtype /Square >> endobj\n");
    const std::vector<Point> eraser{{15, 15}};
    ASSERT_EQ(modify::erase_ink(doc, 0, 0, eraser, 50, kMeta), true);
    // The popup's reference must leave the page's /Annots along with the drawing's, while the
    // unrelated square stays.
    const auto left = lookup::annots(doc, {3, 0});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].as_ref(), (ObjRef{12, 0}));
}

TEST(EraseInk, RefusalsComeBeforeAnythingIsRead) {
    // Every ordered comparison with NaN is false, so a test such as radius <= 0 would let it
    // through.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        std::string entries;
        std::string subtype;
        std::vector<Point> path;
        double radius;
        std::string message;
    };
    const std::vector<Point> one{{1, 1}};
    // Each row breaks one condition and keeps the rest valid, so the message points to that
    // condition. The square still carries an /InkList, which leaves its subtype as the only ground
    // for refusal.
    const std::vector<Row> rows = {
        {"radius 0", "", "Ink", one, 0, "invalid eraser path"},
        {"NaN radius", "", "Ink", one, kNaN, "invalid eraser path"},
        {"no path", "", "Ink", {}, 5, "invalid eraser path"},
        {"far point", "", "Ink", {{1e7, 0}}, 5, "invalid eraser path"},
        {"square", "", "Square", one, 5, "only drawings can be erased"},
        {"locked", "/F 128", "Ink", one, 5, "the comment is locked"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Doc doc = doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                         "3 0 obj << /Type /Page /Parent 2 0 R /Annots [10 0 R] >> endobj\n"
                         "10 0 obj << /Subtype /" + row.subtype + " /InkList [[0 0 1 1]] " +
                         row.entries + " >> endobj\n");
        const auto before = *doc.get(10);
        const auto r = modify::erase_ink(doc, 0, 0, row.path, row.radius, kMeta);
        // A refusal is an error, unlike the false of a miss. A failed assertion here ends the
        // whole test, so later rows would not run.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), row.message);
        EXPECT_EQ(*doc.get(10), before);
    }
    // Any positive radius is taken.
    Doc doc = ink_doc("/InkList [[0 0 1 1]]");
    // Sampling even this short stroke at half of 1e-300 would take over 1e300 steps, so the miss
    // has to be settled without that. Squaring the radius would also underflow to zero.
    const std::vector<Point> beside{{5, 5}};
    EXPECT_EQ(modify::erase_ink(doc, 0, 0, beside, 1e-300, kMeta), false);
}

// Points far apart erased with a tiny radius would ask for thousands of samples per segment.
TEST(EraseInk, ADrawingTooLargeToSampleIsRefusedUnchanged) {
    std::string ink = "/InkList [[";
    for (int i = 0; i < 20'000; ++i)
        ink += std::to_string(i * 1000 % 9'000'000) + " " + std::to_string(i % 2 * 5000) + " ";
    ink += "]]";
    Doc doc = ink_doc(ink);
    const auto before = *doc.get(10);
    // This is the first point of the stroke, so the eraser does touch the drawing and the call
    // cannot end early as a miss.
    const std::vector<Point> eraser{{0, 0}};
    const auto r = modify::erase_ink(doc, 0, 0, eraser, 0.01, kMeta);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the drawing is too large to erase");
    EXPECT_EQ(*doc.get(10), before);
}

TEST(EraseInk, CorpusDrawingIsCutAndStillSavesCleanly) {
    QV_REQUIRE_CORPUS();
    Doc doc = open_corpus("pdfjs/inks_basic.pdf");
    const auto page = lookup::page_refs(doc).value().at(0);
    const auto entries = lookup::annots(doc, page);
    std::optional<std::size_t> ink;
    // Stops at the first drawing. Its position in the annotation list is the index that erase_ink
    // takes.
    for (std::size_t i = 0; i < entries.size() && !ink; ++i) {
        const auto o = doc.resolve(entries[i]);
        const Dict* d = lookup::dict_of(*o);
        if (d && d->name("Subtype") == std::string_view("Ink")) ink = i;
    }
    ASSERT_TRUE(ink);
    // The reference is kept so that the same object can be read before and after the edit.
    const auto before = lookup::annot_ref(doc, 0, *ink).value().second;
    const Dict original = lookup::annot_dict(doc, before);
    const auto first = strokes(original).at(0);
    ASSERT_GE(first.size(), 2u);
    // An eraser on the middle point of the first stroke.
    const std::vector<Point> eraser{first[first.size() / 2]};
    const auto r = modify::erase_ink(doc, 0, *ink, eraser, 3, kMeta);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(*r);
    const Dict after = lookup::annot_dict(doc, before);
    // Real strokes have no spacing known in advance, so the check is on the number of pieces not
    // falling rather than on an exact count.
    EXPECT_GE(strokes(after).size(), strokes(original).size());
    EXPECT_NE(*after.get("Rect"), *original.get("Rect"));

    // Without qpdf the test still passes on the checks above; only the check of the saved file is
    // left out.
    if (!tk::tool_exists("qpdf")) return;
    const auto bytes = quorvant_cos::writer::write_incremental(doc, {}).value();
    tk::TempDir dir;
    const std::string path = dir.file("erased.pdf");
    tk::write_file(path, std::string(bytes.begin(), bytes.end()));
    // qpdf exits with a nonzero code for warnings as well as errors, so 0 is the strict result.
    const auto check = tk::run_tool({"qpdf", "--check", path});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

} // namespace

}  // namespace erase_test
