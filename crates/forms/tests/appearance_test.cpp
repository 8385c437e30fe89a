/*
 * Checks the helpers that turn widget dictionaries and default-appearance strings into numbers and
 * drawing operators, mostly by tables of input and exact result. Where a helper needs a
 * dictionary, doc_with builds a one-page document around the row's text and dict fetches the
 * object by number, 4 being the first. The caller's keep vector owns the fetched objects, so it
 * must outlive the references that dict returns. The final test instead gathers /DA strings from
 * the corpus with collect_das and checks ranges and the agreement between parse_da and stroke_op.
 */
#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/appearance.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace appearance_test {

namespace {

namespace ap = quorvant_forms::appearance;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Document;

TEST(AppearanceNumbers, ThreeDecimalsTrimmed) {
    struct Row {
        double x;
        std::string text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {12, "12"},    {0.5, "0.5"},       {1.23456, "1.235"},    {-2.5, "-2.5"},
        {0.0004, "0"}, {0.00049, "0"},     {-0.00049, "0"},       {-1e-9, "0"},
        {100, "100"},  {0.1 + 0.2, "0.3"}, {-0.0, "0"},           {1e20, "100000000000000000000"},
        {1.0005, "1"}, {2.0005, "2.001"}, // from the exact doubles, just below and above
        {inf, "inf"},  {-inf, "-inf"},     {std::nan(""), "NaN"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(ap::n(r.x), r.text);
    }
}

// One-page document whose objects 4 and up are the given dictionaries.
Document doc_with(const std::vector<std::string>& objects) {
    std::string text = "%PDF-1.7\n"
                       "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                       "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n";
    // The string at index i becomes object i + 4, so the rows can refer to one another as 4 0 R, 5
    // 0 R and so on. Objects 1 to 3 are the catalog, the page tree and the page.
    for (std::size_t i = 0; i < objects.size(); ++i)
        text += std::to_string(i + 4) + " 0 obj " + objects[i] + " endobj\n";
    const auto built = quorvant_testkit::build_pdf(text);
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(built.begin(), built.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

// Returns a reference into an object held by keep. Pushing the object there before taking the
// reference is what keeps it alive after the call.
const Dict& dict(const Document& doc, std::uint32_t num,
                 std::vector<quorvant_cos::document::ObjectPtr>& keep) {
    keep.push_back(doc.get(num));
    // Stands in when the object has no dictionary: the expectation below records the failure, and
    // the caller still gets a valid reference to go on with.
    static const Dict empty;
    const Dict* d = keep.back()->as_dict();
    // A stream is accepted too, by way of its own dictionary.
    if (d == nullptr && keep.back()->as_stream()) d = &keep.back()->as_stream()->dict;
    EXPECT_NE(d, nullptr) << num;
    return d ? *d : empty;
}

// The count of numbers picks the operator: one gives g, three rg, four k, and any other count no
// colour. Elements that are not numbers are passed over before counting, so [0 (x) 1 0] has three
// and reads as "0 1 0 rg".
TEST(AppearanceColours, ArraysByTheirNumbers) {
    struct Row {
        std::string mk;
        std::optional<std::string> bg;
    };
    const std::vector<Row> rows = {
        {"<< /BG [] >>", std::nullopt},
        {"<< /BG [0.5 0.5] >>", std::nullopt},
        {"<< /BG [1] >>", "1 g"},
        {"<< /BG [0 (x) 1 0] >>", "0 1 0 rg"},
        {"<< /BG [0 0 0 1] >>", "0 0 0 1 k"},
        {"<< /BG [0.25 0.5 0.754321] >>", "0.25 0.5 0.754 rg"},
        {"<< /BG [1 2 3 4 5] >>", std::nullopt},
        {"<< /BG 99 0 R >>", std::nullopt}, // a reference that does not resolve
        {"<< /BG (1 g) >>", std::nullopt},
        {"<< /BC [1] >>", std::nullopt},
        {"<< >>", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mk);
        const Document doc = doc_with({r.mk});
        std::vector<quorvant_cos::document::ObjectPtr> keep;
        EXPECT_EQ(ap::color_array(doc, &dict(doc, 4, keep), "BG"), r.bg);
    }
    // Elements and the array itself may be references; no dictionary gives no colour.
    const Document doc = doc_with({"<< /BG 5 0 R >>", "[6 0 R 0 0]", "1"});
    // Traced: /BG in object 4 leads to the array in object 5, whose first element leads to the 1
    // in object 6, which gives "1 0 0 rg".
    std::vector<quorvant_cos::document::ObjectPtr> keep;
    EXPECT_EQ(ap::color_array(doc, &dict(doc, 4, keep), "BG"), "1 0 0 rg");
    EXPECT_EQ(ap::color_array(doc, nullptr, "BG"), std::nullopt);
}

// Turns a filling operator into its stroking twin by changing g, rg or k to upper case and keeping
// the operands. Anything else falls back to black, "0 G": no operand, an operator that strokes
// already, or one outside these three.
TEST(AppearanceColours, StrokingForms) {
    struct Row {
        std::string fill;
        std::string stroke;
    };
    const Row rows[] = {
        {"0.5 g", "0.5 G"},
        {"1 0 0 rg", "1 0 0 RG"},
        {"0 0 0 1 k", "0 0 0 1 K"},
        {"0 g ", "0 G"},
        {"g", "0 G"},
        {"", "0 G"},
        {"1 0 0 RG", "0 G"},
        {"0.2 sc", "0 G"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fill);
        EXPECT_EQ(ap::stroke_op(r.fill), r.stroke);
    }
}

TEST(AppearanceBorders, LineAndBorderWidths) {
    struct Row {
        std::string widget;
        double line;
        double border;
    };
    const std::vector<Row> rows = {
        {"<< /BS << /W 3 /S /I >> /MK << /BC [0] >> >>", 3, 6},
        {"<< /BS << /W 3 /S /B >> /MK << /BC [0 0 1] >> >>", 3, 6},
        {"<< /BS << /W 3 /S /S >> /MK << /BC [0] >> >>", 3, 3},
        {"<< /BS << /W 3 /S /I >> /MK << /BG [1] >> >>", 3, 0}, // no border colour
        {"<< /BS << /W 3 /S /I >> /MK << /BC [] >> >>", 3, 0},
        {"<< /BS << /W -2 >> /MK << /BC [0] >> >>", 0, 0},
        {"<< /BS << /W 0.5 >> /MK << /BC [0] >> >>", 0.5, 0.5},
        {"<< /BS << /W (2) >> /MK << /BC [0] >> >>", 1, 1},
        {"<< /BS << >> /MK << /BC [0] >> >>", 1, 1},
        {"<< /MK << /BC [0] >> >>", 1, 1},
        {"<< /BS 5 0 R /MK 6 0 R >>", 4, 8},
        {"<< >>", 1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.widget);
        const Document doc = doc_with({r.widget, "<< /W 4 /S /B >>", "<< /BC [1 0 0] >>"});
        std::vector<quorvant_cos::document::ObjectPtr> keep;
        const Dict& w = dict(doc, 4, keep);
        EXPECT_EQ(ap::line_width(doc, w), r.line);
        EXPECT_EQ(ap::border_width(doc, w), r.border);
    }
}

// The angle is rounded to a whole number, reduced modulo 360 into 0 to 359, and kept if it is a
// right angle; otherwise it is 0. So -89.5 rounds to -90 and becomes 270, and 450 becomes 90. The
// largest 64-bit integer is odd, hence no multiple of 90, and values beyond that range or not
// numeric give 0 too.
TEST(AppearanceRotation, OnlyRightAnglesSurvive) {
    struct Row {
        std::string r;
        std::int64_t rotation;
    };
    const Row rows[] = {
        {"0", 0},
        {"90", 90},
        {"180", 180},
        {"270", 270},
        {"-90", 270},
        {"450", 90},
        {"45", 0},
        {"89.6", 90},
        {"-89.5", 270},
        {"90.0", 90},
        {"10000000.5", 0},
        {"1000000.4", 0}, // rounds to 1000000, which is 280 modulo 360
        {"-720", 0},
        {"360", 0},
        {"9223372036854775807", 0},
        {"1e300", 0},
        {"/R90", 0},
        {"(90)", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.r);
        const Document doc = doc_with({"<< /MK << /R " + r.r + " >> >>"});
        std::vector<quorvant_cos::document::ObjectPtr> keep;
        EXPECT_EQ(ap::mk_rotation(doc, dict(doc, 4, keep)), r.rotation);
    }
    const Document doc = doc_with({"<< >>", "<< /MK 6 0 R >>", "<< /R 5 0 R >>"});
    std::vector<quorvant_cos::document::ObjectPtr> keep;
    EXPECT_EQ(ap::mk_rotation(doc, dict(doc, 4, keep)), 0);
}

// The corners may come in any order, and each side is at least 1, also when it is zero or not a
// number. At 90 and 270 the box swaps width and height, and the matrix turns it back onto the
// rectangle: for 90 a point (x, y) goes to (100 - y, x), so the corner (20, 100) lands on (0, 20).
TEST(AppearanceFormBox, BoxesAndMatrices) {
    using Box = ap::FormBox;
    struct Row {
        std::array<double, 4> rect;
        std::int64_t rotation;
        Box box;
    };
    const Row rows[] = {
        {{10, 20, 110, 40}, 0, Box{false, {1, 0, 0, 1, 0, 0}, 100, 20}},
        {{110, 40, 10, 20}, 90, Box{true, {0, 1, -1, 0, 100, 0}, 20, 100}},
        {{10, 20, 110, 40}, 180, Box{true, {-1, 0, 0, -1, 100, 20}, 100, 20}},
        {{10, 20, 110, 40}, 270, Box{true, {0, -1, 1, 0, 0, 20}, 20, 100}},
        {{5, 5, 5, 30}, 0, Box{false, {1, 0, 0, 1, 0, 0}, 1, 25}}, // zero width
        {{5, 5, 5.5, 5}, 90, Box{true, {0, 1, -1, 0, 1, 0}, 1, 1}},
        {{0, 0, std::nan(""), 10}, 0, Box{false, {1, 0, 0, 1, 0, 0}, 1, 10}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.rotation);
        EXPECT_EQ(Box::of(r.rect, r.rotation), r.box);
    }
}

// /BBox starts out between two other keys to show that its value is replaced where it stands,
// while the new /Matrix goes to the end.
TEST(AppearanceFormBox, SetReplacesInPlace) {
    Dict d;
    d.set("Type", Object::name("XObject"));
    d.set("BBox", Object::integer(0));
    d.set("Subtype", Object::name("Form"));
    ap::set_form_box(d, ap::FormBox::of({0, 0, 100, 20}, 90));
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d.entries()[1].first, "BBox");
    EXPECT_EQ(d.entries()[3].first, "Matrix");
    const auto* bbox = d.get("BBox")->as_array();
    ASSERT_TRUE(bbox);
    ASSERT_EQ(bbox->size(), 4u);
    // The sides are whole numbers here, yet they must be stored as reals.
    for (const auto& v : *bbox)
        EXPECT_EQ(v.kind(), Object::Kind::Real);
    EXPECT_EQ(quorvant_cos::object::f64s_of(*bbox), (std::vector<double>{0, 0, 20, 100}));
    EXPECT_EQ(quorvant_cos::object::f64s_of(*d.get("Matrix")->as_array()),
              (std::vector<double>{0, 1, -1, 0, 100, 0}));

    // An unturned box needs no matrix, so /BBox is the one key written.
    Dict upright;
    ap::set_form_box(upright, ap::FormBox::of({0, 0, 100, 20}, 0));
    EXPECT_EQ(upright.size(), 1u);
    EXPECT_EQ(upright.get("Matrix"), nullptr);
}

// The path starts at the rightmost point and runs counterclockwise in four curves, with control
// points 0.5523 of the radius from each quarter point: 5.523 for radius 10. It ends in a space so
// that a painting operator can be appended directly.
TEST(AppearanceCircle, FourCurvesFromTheRight) {
    EXPECT_EQ(ap::circle_path(0, 0, 10),
              "10 0 m 10 5.523 5.523 10 0 10 c -5.523 10 -10 5.523 -10 0 c -10 -5.523 -5.523 -10 "
              "0 -10 c 5.523 -10 10 -5.523 10 0 c ");
    EXPECT_EQ(ap::circle_path(100, 50, 1),
              "101 50 m 101 50.552 100.552 51 100 51 c 99.448 51 99 50.552 99 50 c 99 49.448 "
              "99.448 49 100 49 c 100.552 49 101 49.448 101 50 c ");
}

// The defaults are Helv, "0 g" and size 0, and each valid operator replaces what came before it.
// An operator without enough numeric operands changes nothing, so "1 0 rg" leaves black. Tf takes
// its font even when the size is unusable; the size is held between 0 and 300, with -3, 1e400 and
// nan all giving 0. The stroking "1 G" does not touch the fill colour.
TEST(DefaultAppearance, LaterOperatorsWin) {
    struct Row {
        std::string da;
        ap::Da want;
    };
    const Row rows[] = {
        {"", {"Helv", "0 g", 0}},
        {"/Helv 0 Tf 0 g", {"Helv", "0 g", 0}},
        {"/TiRo 12 Tf 1 0 0 rg", {"TiRo", "1 0 0 rg", 12}},
        {"/F1 -3 Tf", {"F1", "0 g", 0}},
        {"/F1 500 Tf", {"F1", "0 g", 300}},
        {"//X 9 Tf", {"X", "0 g", 9}},
        {"0.5 g 1 0 0 rg", {"Helv", "1 0 0 rg", 0}},
        {"a g", {"Helv", "0 g", 0}},
        {"/F1 x Tf", {"F1", "0 g", 0}},
        {"/F1 1e400 Tf", {"F1", "0 g", 0}},
        {"/F1 nan Tf", {"F1", "0 g", 0}},
        {"/A 8 Tf /B 10 Tf", {"B", "0 g", 10}},
        {"0 0 0 1 k\t/Cour 7.5 Tf\r\n1 G", {"Cour", "0 0 0 1 k", 7.5}},
        {"1 0 rg", {"Helv", "0 g", 0}},    // too few operands
        {"+.50 g", {"Helv", "+.50 g", 0}}, // operands kept as written
        {"Tf g rg k", {"Helv", "0 g", 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.da);
        EXPECT_EQ(ap::parse_da(r.da), r.want);
    }
}

// The second result is the top row that brings the selection into view, and the first is the same
// row held to total - rows. Selecting row 7 with 5 rows showing gives 7 - 5 + 1 = 3. A top of 18
// among 20 options stays 18 in the second and becomes 20 - 5 = 15 in the first. Zero visible rows
// count as one.
TEST(ListRows, TopShowing) {
    struct Row {
        std::uint64_t top;
        std::vector<std::uint64_t> selected;
        std::uint64_t rows;
        std::uint64_t total;
        std::pair<std::uint64_t, std::uint64_t> want;
    };
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // The rows with max check that sums and differences stop at the ends of the 64-bit range: 2 -
    // max must give 0, where plain unsigned arithmetic would wrap around to a large top row.
    const Row rows[] = {
        {0, {7}, 5, 20, {3, 3}},
        {10, {2, 9}, 5, 20, {2, 2}},
        {18, {}, 5, 20, {15, 18}},
        {0, {1}, 0, 3, {1, 1}},
        {0, {2, 3}, 5, 20, {0, 0}},  // already in view
        {0, {1, 9}, 5, 20, {1, 1}},  // wider than the rows: the first selected on top
        {0, {}, 5, 3, {0, 0}},       // fewer options than rows
        {max, {}, max, 2, {0, max}}, // saturating both ways
        {max - 1, {max}, max, max, {0, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.top);
        EXPECT_EQ(ap::ListRows::top_showing(r.top, r.selected, r.rows, r.total), r.want);
    }
}

// The expected values are the top row, the inset, the row height (1.15 times the size) and the
// font size. A /TI that is no whole number falls through from the widget to the field and then to
// 0, whereas 4.0 counts as 4 and a negative one gives 0 at once. A widget's own /DA string wins
// over the field's, and size 0 becomes 12.
TEST(ListRows, OfAWidget) {
    struct Row {
        std::string widget;
        std::string field;
        std::string field_da;
        ap::ListRows want;
    };
    const std::vector<Row> rows = {
        {"<< >>", "<< >>", "/Helv 0 Tf 0 g", {0, 2, 1.15 * 12, 12}},
        {"<< /TI 3 >>", "<< /TI 1 >>", "/Helv 10 Tf", {3, 2, 1.15 * 10, 10}},
        {"<< /TI 2.5 >>", "<< /TI 1 >>", "", {1, 2, 1.15 * 12, 12}},
        {"<< /TI 2.5 >>", "<< >>", "", {0, 2, 1.15 * 12, 12}},
        {"<< /TI 4.0 >>", "<< /TI 1 >>", "", {4, 2, 1.15 * 12, 12}},
        {"<< /TI -4 >>", "<< /TI 1 >>", "", {0, 2, 1.15 * 12, 12}},
        {"<< /TI (2) >>", "<< /TI 6 >>", "", {6, 2, 1.15 * 12, 12}},
        {"<< /DA (/F1 8 Tf) >>", "<< >>", "/Helv 20 Tf", {0, 2, 1.15 * 8, 8}},
        {"<< /DA 5 >>", "<< >>", "/Helv 20 Tf", {0, 2, 1.15 * 20, 20}},
        {"<< /MK << /BC [0] >> /BS << /W 2 /S /I >> >>", "<< >>", "", {0, 6, 1.15 * 12, 12}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.widget);
        const Document doc = doc_with({r.widget, r.field});
        std::vector<quorvant_cos::document::ObjectPtr> keep;
        const Dict& w = dict(doc, 4, keep);
        const Dict& f = dict(doc, 5, keep);
        EXPECT_EQ(ap::list_rows_of(doc, r.field_da, &f, w), r.want);
    }
    const Document doc = doc_with({"<< /TI 2.5 >>"});
    std::vector<quorvant_cos::document::ObjectPtr> keep;
    // With no field dictionary to fall back on, the fractional /TI leaves the top row at 0.
    EXPECT_EQ(ap::list_rows_of(doc, "", nullptr, dict(doc, 4, keep)).top_index, 0u);
}

// Every /DA string found directly in an object, or in the dictionaries and arrays written
// inside it.
void collect_das(const Object& o, std::vector<std::string>& out, int depth) {
    // Limits the recursion on deeply nested input; anything more than 32 levels down is not
    // collected.
    if (depth > 32) return;
    const Dict* d = o.as_dict();
    if (d == nullptr && o.as_stream()) d = &o.as_stream()->dict;
    if (d != nullptr) {
        // Goes through values written in place and does not follow references. The caller visits
        // each object by its number, so an indirect dictionary is still covered, once, and
        // reference cycles cannot trap the walk.
        for (const auto& [key, value] : *d) {
            if (key == "DA" && value.as_string()) out.push_back(value.as_string()->to_text());
            collect_das(value, out, depth + 1);
        }
    } else if (const auto* a = o.as_array()) {
        for (const auto& e : *a)
            collect_das(e, out, depth + 1);
    }
}

TEST(DefaultAppearance, EveryCorpusFormsStrings) {
    QV_REQUIRE_CORPUS();
    std::size_t files = 0;
    std::size_t strings = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        if (!file.has_feature("acroform") || file.rel.starts_with("long/")) continue;
        SCOPED_TRACE(file.rel);
        const std::string file_text = quorvant_testkit::read_file(file.path.string());
        auto bytes =
            std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
        auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
        if (!doc) continue; // encrypted without its password, or beyond repair
        ++files;
        std::vector<std::string> das;
        for (const auto num : doc->object_numbers())
            collect_das(*doc->get(num), das, 0);
        for (const auto& text : das) {
            SCOPED_TRACE(text);
            ++strings;
            const ap::Da da = ap::parse_da(text);
            // These are the bounds parse_da has to keep for whatever a real file contains, since
            // exact results are not known in advance.
            EXPECT_GE(da.size, 0);
            EXPECT_LE(da.size, 300);
            EXPECT_FALSE(da.font.starts_with('/'));
            // The colour operator's stroking form is the same operands with the operator in
            // upper case.
            const auto space = da.colour.rfind(' ');
            // The parsed colour ends in its operator after the last space, so a space must be
            // there before the loop below may change the letters that follow it to upper case.
            ASSERT_NE(space, std::string::npos);
            std::string upper = da.colour;
            for (std::size_t i = space + 1; i < upper.size(); ++i)
                upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
            EXPECT_EQ(ap::stroke_op(da.colour), upper);
        }
    }
    // Files that cannot be opened are skipped without failing, so these lower limits make sure
    // that enough forms and strings were really looked at.
    EXPECT_GT(files, 40u);
    EXPECT_GT(strings, 100u);
}

} // namespace

}  // namespace appearance_test
