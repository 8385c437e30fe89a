// Reading pending marks: the areas, the overlay fields and what can't be read.

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvant_redact/redact.hpp"

namespace marks_test {

namespace {

using quorvant_redact::Area;
using quorvant_redact::Rgb;
using redact_test::Doc;

// One page whose /Annots is `annots`, with the annotation `annot` as object 4 and two helper
// objects: 5 is true, 6 is the integer 1.
Doc one_mark(const std::string& annot, const std::string& annots = "[4 0 R]") {
    // `annots` is pasted in as the value of /Annots, so a row can pass an array, a dictionary or a
    // reference. Objects 7 and 99 do not exist here, which some rows rely on.
    return redact_test::doc_of({
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj",
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots " + annots +
            " >> endobj",
        "4 0 obj " + annot + " endobj",
        "5 0 obj true endobj",
        "6 0 obj 1 endobj",
    });
}

// The defaults are the values a mark takes when its annotation says nothing usable, so a row names
// just the fields that differ.
struct Expect {
    std::vector<Area> areas;  // empty: no mark made
    // How many marks on the page are reported as having no usable area.
    std::size_t no_area = 0;
    std::optional<Rgb> fill;
    std::uint8_t font = 0;
    // Zero stands for automatic size.
    double font_size = 0;
    // Red is the fallback when /DA sets no colour that is understood.
    Rgb text = {1, 0, 0};
    // 0 is left, 1 centre and 2 right.
    std::uint8_t align = 1;
    bool repeat = false;
    std::string overlay;
};

TEST(MarksChecked, FieldsAsWrittenAndTheirFallbacks) {
    const std::string r = "/Type /Annot /Subtype /Redact ";
    struct Row {
        const char* name;
        std::string annot;
        std::string annots = "[4 0 R]";
        Expect want;
    };
    // A quad is eight numbers, four x y pairs, and its area is their bounding box as left, bottom,
    // right, top: 10 20 30 20 10 5 30 5 gives {10, 5, 30, 20}. Twelve numbers hold one whole quad
    // and the last four are dropped; seven hold none, so /Rect is used. Following `6 0 R` would
    // make the lowest y 1 and the area {10, 1, 30, 20}.
    const std::vector<Row> rows = {
        {"quads win over the rect",
         "<< " + r + "/Rect [0 0 50 50] /QuadPoints [10 20 30 20 10 5 30 5] >>", "[4 0 R]",
         {.areas = {{10, 5, 30, 20}}}},
        {"twelve numbers give one quad",
         "<< " + r + "/Rect [0 0 50 50] /QuadPoints [10 20 30 20 10 5 30 5 1 2 3 4] >>", "[4 0 R]",
         {.areas = {{10, 5, 30, 20}}}},
        {"seven numbers leave it to the rect",
         "<< " + r + "/Rect [0 0 50 50] /QuadPoints [10 20 30 20 10 5 30] >>", "[4 0 R]",
         {.areas = {{0, 0, 50, 50}}}},
        // Resolved, the reference would make the eighth number 1.
        {"a referenced number in a quad is skipped",
         "<< " + r + "/Rect [0 0 50 50] /QuadPoints [10 20 30 20 10 5 30 6 0 R 5] >>", "[4 0 R]",
         {.areas = {{10, 5, 30, 20}}}},
        {"two quads stay two areas",
         "<< " + r + "/QuadPoints [0 10 10 10 0 0 10 0 20 30 40 30 20 20 40 20] >>", "[4 0 R]",
         {.areas = {{0, 0, 10, 10}, {20, 20, 40, 30}}}},
        {"a reversed rect is normalised", "<< " + r + "/Rect [100 200 50 150] >>", "[4 0 R]",
         {.areas = {{50, 150, 100, 200}}}},
        {"cmyk black fills black", "<< " + r + "/Rect [0 0 1 1] /IC [0 0 0 1] >>", "[4 0 R]",
         {.areas = {{0, 0, 1, 1}}, .fill = Rgb{0, 0, 0}}},
        {"one grey number", "<< " + r + "/Rect [0 0 1 1] /IC [0.5] >>", "[4 0 R]",
         {.areas = {{0, 0, 1, 1}}, .fill = Rgb{0.5, 0.5, 0.5}}},
        {"an empty fill is none", "<< " + r + "/Rect [0 0 1 1] /IC [] >>", "[4 0 R]",
         {.areas = {{0, 0, 1, 1}}}},
        {"two numbers are no fill", "<< " + r + "/Rect [0 0 1 1] /IC [0.2 0.4] >>", "[4 0 R]",
         {.areas = {{0, 0, 1, 1}}}},
        {"automatic size, black", "<< " + r + "/Rect [0 0 1 1] /DA (/Helv 0 Tf 0 g) >>",
         "[4 0 R]", {.areas = {{0, 0, 1, 1}}, .text = {0, 0, 0}}},
        {"times, nine points, blue", "<< " + r + "/Rect [0 0 1 1] /DA (/TiRo 9 Tf 0 0 1 rg) >>",
         "[4 0 R]", {.areas = {{0, 0, 1, 1}}, .font = 1, .font_size = 9, .text = {0, 0, 1}}},
        {"cmyk text colour is ignored", "<< " + r + "/Rect [0 0 1 1] /DA (0 0 0 1 k) >>",
         "[4 0 R]", {.areas = {{0, 0, 1, 1}}}},
        {"courier, later operators win",
         "<< " + r + "/Rect [0 0 1 1] /DA (/Helv 5 Tf 1 g //Courier 7 Tf 0.25 g) >>", "[4 0 R]",
         {.areas = {{0, 0, 1, 1}}, .font = 2, .font_size = 7, .text = {0.25, 0.25, 0.25}}},
        {"a negative size is automatic", "<< " + r + "/Rect [0 0 1 1] /DA (/Cour -4 Tf) >>",
         "[4 0 R]", {.areas = {{0, 0, 1, 1}}, .font = 2}},
        {"Q 1.5 centres", "<< " + r + "/Rect [0 0 1 1] /Q 1.5 >>", "[4 0 R]",
         {.areas = {{0, 0, 1, 1}}}},
        {"Q 7 is right", "<< " + r + "/Rect [0 0 1 1] /Q 7 >>", "[4 0 R]",
         {.areas = {{0, 0, 1, 1}}, .align = 2}},
        {"Q -3 is left", "<< " + r + "/Rect [0 0 1 1] /Q -3 >>", "[4 0 R]",
         {.areas = {{0, 0, 1, 1}}, .align = 0}},
        {"Q 2.0 is right", "<< " + r + "/Rect [0 0 1 1] /Q 2.0 >>", "[4 0 R]",
         {.areas = {{0, 0, 1, 1}}, .align = 2}},
        {"Q by reference centres", "<< " + r + "/Rect [0 0 1 1] /Q 6 0 R >>", "[4 0 R]",
         {.areas = {{0, 0, 1, 1}}}},
        {"Repeat true", "<< " + r + "/Rect [0 0 1 1] /Repeat true >>", "[4 0 R]",
         {.areas = {{0, 0, 1, 1}}, .repeat = true}},
        {"Repeat by reference is false", "<< " + r + "/Rect [0 0 1 1] /Repeat 5 0 R >>",
         "[4 0 R]", {.areas = {{0, 0, 1, 1}}}},
        {"overlay text decoded", "<< " + r + "/Rect [0 0 1 1] /OverlayText <FEFF00E9> >>",
         "[4 0 R]", {.areas = {{0, 0, 1, 1}}, .overlay = "\xC3\xA9"}},
        {"overlay text that is no string", "<< " + r + "/Rect [0 0 1 1] /OverlayText /X >>",
         "[4 0 R]", {.areas = {{0, 0, 1, 1}}}},
        {"no area at all", "<< " + r + "/Rect [0 0 1] >>", "[4 0 R]", {.no_area = 1}},
        {"a direct mark has no area even with a rect", "<< /Type /Annot >>",
         "[<< /Subtype /Redact /Rect [0 0 10 10] >>]", {.no_area = 1}},
        {"a missing object is ignored", "<< /Type /Annot >>", "[99 0 R]", {}},
        {"another subtype is not a mark", "<< /Subtype /Square /Rect [0 0 1 1] >>", "[4 0 R]", {}},
        {"a subtype by reference is not a mark", "<< /Subtype 7 0 R /Rect [0 0 1 1] >>",
         "[4 0 R]", {}},
        {"an /Annots dictionary lists nothing", "<< " + r + "/Rect [0 0 1 1] >>",
         "<< /A 4 0 R >>", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Doc doc = one_mark(row.annot, row.annots);
        const auto got = quorvant_redact::marks_checked(doc);
        // `no_area` holds a page index for each such mark, so on this single page it is that many
        // zeros. It is compared before the early `continue`, so rows that make no mark are checked
        // too.
        EXPECT_EQ(got.no_area, std::vector<std::uint64_t>(row.want.no_area, 0));
        if (row.want.areas.empty()) {
            EXPECT_TRUE(got.marks.empty());
            continue;
        }
        ASSERT_EQ(got.marks.size(), 1u);
        const auto& m = got.marks[0];
        EXPECT_EQ(m.page, 0u);
        // A mark is named by its object number. One written directly inside /Annots has none, and
        // its row expects it under `no_area` despite its /Rect.
        EXPECT_EQ(m.annot, (quorvant_cos::ObjRef{4, 0}));
        EXPECT_EQ(m.areas, row.want.areas);
        // The number of /IC entries picks the colour space: one is grey, so 0.5 becomes {0.5, 0.5,
        // 0.5}, and four are CMYK, so 0 0 0 1 becomes black. Empty or two-number arrays mean no
        // fill, which is different from a black one.
        EXPECT_EQ(m.fill, row.want.fill);
        // Expected numbers are 0 for /Helv, 1 for /TiRo and 2 for /Cour or /Courier, even with a
        // doubled slash.
        EXPECT_EQ(m.font, row.want.font);
        // The last Tf wins, so 5 followed by 7 gives 7, and -4 becomes 0, the automatic size.
        EXPECT_EQ(m.font_size, row.want.font_size);
        // `g` and `rg` set the colour, the last one winning. The CMYK operator `k` is passed over
        // and leaves the red default, unlike CMYK in /IC.
        EXPECT_EQ(m.text_color, row.want.text);
        // /Q is held within 0 to 2: 7 becomes 2 and -3 becomes 0. A real with a whole value
        // counts, so 2.0 is right-aligned.
        EXPECT_EQ(m.align, row.want.align);
        // Object 5 is true, yet `5 0 R` must still read as false: the flag has to be written
        // directly.
        EXPECT_EQ(m.repeat, row.want.repeat);
        // The text comes back as UTF-8, so <FEFF00E9> is expected as the two bytes C3 A9. A value
        // that is not a string leaves it empty.
        EXPECT_EQ(m.overlay_text, row.want.overlay);
    }
}

TEST(MarksChecked, AnInfiniteQuadIsDroppedAndTheOthersStay) {
    Doc doc = one_mark("<< /Subtype /Redact /Rect [0 0 99 99] /QuadPoints [0 10 10 10 0 0 10 0 "
                       "20 30 40 30 20 20 40 20] >>");
    // PDF number syntax has no way to write infinity, so it is put in after parsing. Position 3 is
    // the y of the first quad's second point.
    auto changed = doc.update_dict(4, 0, [](quorvant_cos::Dict& d) {
        d.get_mut("QuadPoints")->as_array_mut()->at(3) =
            quorvant_cos::Object::real(std::numeric_limits<double>::infinity());
    });
    ASSERT_TRUE(changed);
    const auto got = quorvant_redact::marks_checked(doc);
    ASSERT_EQ(got.marks.size(), 1u);
    // The quad that is left is enough, so /Rect does not step in to replace the dropped one.
    EXPECT_EQ(got.marks[0].areas, (std::vector<Area>{{20, 20, 40, 30}}));
}

TEST(MarksChecked, TheDefaultAppearanceIsReadAsUnicodeText) {
    // A no-break space separates tokens; an enormous size reads as infinite (the overlay then
    // refuses it); broken UTF-8 does not stop the walk.
    Doc doc = one_mark("<< /Subtype /Redact /Rect [0 0 1 1] /DA <2F436F7572C2A03132C2A054660A"
                       "FF20302E352067> >>");
    // Font, size and colour are each checked, because the colour comes last in the string and is
    // reached only if the walk gets past the broken byte.
    auto got = quorvant_redact::marks_checked(doc);
    ASSERT_EQ(got.marks.size(), 1u);
    EXPECT_EQ(got.marks[0].font, 2);
    EXPECT_EQ(got.marks[0].font_size, 12);
    EXPECT_EQ(got.marks[0].text_color, (Rgb{0.5, 0.5, 0.5}));

    // 1e999 is beyond the range of a double. Unlike a negative size, it is not turned into 0 but
    // stays in the mark.
    doc = one_mark("<< /Subtype /Redact /Rect [0 0 1 1] /DA (/Helv 1e999 Tf) >>");
    got = quorvant_redact::marks_checked(doc);
    ASSERT_EQ(got.marks.size(), 1u);
    EXPECT_TRUE(std::isinf(got.marks[0].font_size));
}

TEST(MarksChecked, HostileValuesStayBounded) {
    // Megabytes of appearance string and quadrilaterals: read once, no error.
    std::string da(4 << 20, ' ');
    // Three of every four bytes are overwritten and the fourth stays a space, which keeps the
    // operators apart. The length does not change, and 4,194,304 bytes give 1,048,576 colour
    // operators.
    for (std::size_t i = 0; i < da.size(); i += 4) da.replace(i, 3, "1 g");
    std::string quads = "[";
    // 200,001 numbers make 25,000 whole quads with one number left over, which must be dropped.
    for (int i = 0; i < 200'001; ++i) quads += "1 ";
    quads += "]";
    const Doc doc = one_mark("<< /Subtype /Redact /Rect [0 0 1 1] /DA (" + da +
                             ") /QuadPoints " + quads + " >>");
    const auto got = quorvant_redact::marks_checked(doc);
    ASSERT_EQ(got.marks.size(), 1u);
    // Every point is (1, 1), so these areas have no width or height; they are still kept, and
    // equal ones are not merged.
    EXPECT_EQ(got.marks[0].areas.size(), 25'000u);
    EXPECT_EQ(got.marks[0].text_color, (Rgb{1, 1, 1}));
}

TEST(MarksChecked, PagesInOrderAndNoMarksGiveTwoEmptyLists) {
    const Doc none = redact_test::doc_of({
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj",
        "3 0 obj << /Type /Page /Parent 2 0 R /Annots [4 0 R] >> endobj",
        "4 0 obj << /Subtype /Text /Rect [0 0 1 1] >> endobj",
    });
    // An annotation of another subtype counts neither as a mark nor as a mark without an area.
    EXPECT_EQ(quorvant_redact::marks_checked(none), quorvant_redact::CheckedMarks{});

    // Page 3 lists object 6 before 5, to tell /Annots order from object number order. Page 4 holds
    // its /Annots by reference, which is followed here, and its array mixes a direct mark with a
    // referenced one.
    const Doc two = redact_test::doc_of({
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj",
        "3 0 obj << /Type /Page /Parent 2 0 R /Annots [6 0 R 5 0 R] >> endobj",
        "4 0 obj << /Type /Page /Parent 2 0 R /Annots 7 0 R >> endobj",
        "5 0 obj << /Subtype /Redact /Rect [0 0 5 5] >> endobj",
        "6 0 obj << /Subtype /Redact /Rect [1 1 2 2] >> endobj",
        "7 0 obj [<< /Subtype /Redact >> 8 0 R] endobj",
        "8 0 obj << /Subtype /Redact /Rect [3 3 4 4] >> endobj",
    });
    const auto got = quorvant_redact::marks_checked(two);
    ASSERT_EQ(got.marks.size(), 3u);
    EXPECT_EQ(got.marks[0].annot.num, 6u);
    EXPECT_EQ(got.marks[1].annot.num, 5u);
    EXPECT_EQ(got.marks[2].annot.num, 8u);
    EXPECT_EQ(got.marks[2].page, 1u);
    // The direct mark on the second page is reported by page index, and it does not stop object 8,
    // next in the same array, from being read.
    EXPECT_EQ(got.no_area, (std::vector<std::uint64_t>{1}));
}

}  // namespace

}  // namespace marks_test
