// What page marks are made of: token expansion with its date forms and Bates numbers, the
// colour operator, picture placement and its resource, the characters the mark fonts cannot
// draw, and the band line counts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "quorvant_edit/marks.hpp"
#include "support.hpp"

namespace marks_test {

namespace {

using namespace edit_test;
namespace marks = quorvant_edit::marks;

const marks::MarkDate kMarch5{2024, 3, 5};

TEST(MarkTokens, ExpandTable) {
    struct Row {
        std::string text;
        std::uint32_t page;
        std::uint64_t count;
        std::uint64_t bates;
        marks::MarkDate date;
        std::string want;
    };
    const Row rows[] = {
        {"Page <<1>> of <<n>>", 3, 12, 1, kMarch5, "Page 3 of 12"},
        {"<<Page 1 of n>>", 3, 12, 1, kMarch5, "Page 3 of 12"},
        {"<<1/n>> <<1 of n>> <<Page 1>> <<n>>", 4, 9, 1, kMarch5, "4/9 4 of 9 Page 4 9"},
        // Unknown tokens, the empty one and an unmatched opener are copied through.
        {"<<x>>", 3, 12, 1, kMarch5, "<<x>>"},
        {"<<>>", 3, 12, 1, kMarch5, "<<>>"},
        {"a <<1", 3, 12, 1, kMarch5, "a <<1"},
        {"<<1>><<1>>", 3, 12, 1, kMarch5, "33"},
        {"<<x>> <<1>> tail <<", 7, 12, 1, kMarch5, "<<x>> 7 tail <<"},
        {"<<page 1>>", 3, 12, 1, kMarch5, "<<page 1>>"},
        {">> <<n>>", 3, 12, 1, kMarch5, ">> 12"},
        // The date forms on 5 March 2024.
        {"<<dd.mm.yyyy>>", 1, 1, 1, kMarch5, "05.03.2024"},
        {"<<m/d/yy>>", 1, 1, 1, kMarch5, "3/5/24"},
        {"<<mmmm d, yyyy>>", 1, 1, 1, kMarch5, "March 5, 2024"},
        {"<<m/d>> <<d/m/yy>> <<mm/dd/yy>> <<dd.mm.yy>>", 1, 1, 1, kMarch5, "3/5 5/3/24 03/05/24 05.03.24"},
        {"<<m/d/yyyy>> <<d/m/yyyy>> <<d.m.yyyy>> <<yyyy/m/d>>", 1, 1, 1, kMarch5, "3/5/2024 5/3/2024 5.3.2024 2024/3/5"},
        {"<<mm/dd/yyyy>> <<dd/mm/yyyy>> <<yyyy-mm-dd>> <<yyyy/mm/dd>>", 1, 1, 1, kMarch5, "03/05/2024 05/03/2024 2024-03-05 2024/03/05"},
        {"<<d.m.yy>>", 1, 1, 1, {2000, 3, 5}, "5.3.00"},
        // yy is a non-negative remainder; the month name is clamped.
        {"<<d/m/yy>> <<yyyy-mm-dd>>", 1, 1, 1, {-1, 12, 31}, "31/12/99 -1-12-31"},
        {"<<mmmm d, yyyy>>", 1, 1, 1, {2024, 0, 1}, "January 1, 2024"},
        {"<<mmmm d, yyyy>>", 1, 1, 1, {2024, 13, 1}, "December 1, 2024"},
        // Bates numbers.
        {"<<Bates Number>>", 1, 1, 7, kMarch5, "000007"},
        {"<<Bates Number#3>>", 1, 1, 12345, kMarch5, "12345"},
        {"<<Bates Number#0>>", 1, 1, 7, kMarch5, "7"},
        {"<<Bates Number#99>>", 1, 1, 7, kMarch5, "000000000000007"},
        {"<<Bates Number#x>>", 1, 1, 7, kMarch5, "000007"},
        {"<<Bates Number#+4>>", 1, 1, 7, kMarch5, "0007"},
        {"<<Bates Number#->>", 1, 1, 7, kMarch5, "000007"},
        {"<<Bates Number#99999999999999999999999>>", 1, 1, 7, kMarch5, "000007"},
        {"<<Bates Number#8#1001#ABC-#>>", 1, 1, 1001, kMarch5, "ABC-00001001"},
        {"<<Bates Number#2#1#P#S#ignored>>", 1, 1, 5, kMarch5, "P05S"},
        {"<<Bates Numbers>>", 1, 1, 5, kMarch5, "000005"},
        {"<<bates number>>", 1, 1, 5, kMarch5, "<<bates number>>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(marks::expand(r.text, r.page, r.count, r.bates, r.date), r.want);
    }
}

TEST(MarkTokens, BatesStartComesFromTheFirstTextWithAToken) {
    const auto start = [](std::array<std::string, 6> texts) { return marks::bates_start(texts); };
    EXPECT_EQ(start({}), 1u);
    EXPECT_EQ(start({"", "<<Bates Number#8#1001#ABC-#>>", "<<Bates Number#6#5>>"}), 1001u);
    // Texts are taken in their order, not the band order on the page.
    EXPECT_EQ(start({"", "", "", "<<Bates Number#6#40>>", "", ""}), 40u);
    EXPECT_EQ(start({"<<Bates Number#6#+12>>"}), 12u);
    EXPECT_EQ(start({"<<Bates Number#6#18446744073709551615>>"}), 18446744073709551615u);
    // Overflow, signs alone, other characters and an unclosed token give 1.
    for (const char* t : {"<<Bates Number#6#18446744073709551616>>", "<<Bates Number#6#+>>",
                          "<<Bates Number#6#-3>>", "<<Bates Number#6#1x>>", "<<Bates Number#6#>>",
                          "<<Bates Number", "<<Bates Number#6#9"}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(start({t}), 1u);
    }
    // An unclosed token in an earlier text does not hide a later one.
    EXPECT_EQ(start({"<<Bates Number#6#9", "<<Bates Number#6#30>>"}), 30u);
}

TEST(MarkNumbers, ColourIsClampedAndShort) {
    EXPECT_EQ(marks::rgb({0.9, 0.95, 1}), "0.9 0.95 1 rg");
    EXPECT_EQ(marks::rgb({-1, 2, 0.12345}), "0 1 0.123 rg");
    EXPECT_EQ(marks::rgb({NAN, INFINITY, -INFINITY}), "0 1 0 rg");
}

TEST(MarkPictures, PlacementTable) {
    struct Row {
        const char* what;
        marks::MarkPicture pic;
        double scale;
        double rotation;
        std::string want;
    };
    const marks::MarkPicture wide{{12, 0}, {200, 100}, true};
    const marks::MarkPicture form{{9, 0}, {200, 100}, false};
    const marks::MarkPicture empty{{5, 0}, {0, 0}, true};
    const Row rows[] = {
        // 612 x 792 box: the width decides, fit 3.06.
        {"image fitted", wide, 1, 0, "1 0 0 1 306 396 cm\n612 0 0 306 -306 -153 cm\n/QVPic12 Do\n"},
        {"image at half", wide, 0.5, 0, "1 0 0 1 306 396 cm\n306 0 0 153 -153 -76.5 cm\n/QVPic12 Do\n"},
        {"form fitted", form, 1, 0, "1 0 0 1 306 396 cm\n3.06 0 0 3.06 -306 -153 cm\n/QVPic9 Do\n"},
        {"turned a quarter", wide, 1, 90, "0 1 -1 0 306 396 cm\n612 0 0 306 -306 -153 cm\n/QVPic12 Do\n"},
        // Bad scales draw at the fitting size.
        {"scale 0", wide, 0, 0, "1 0 0 1 306 396 cm\n612 0 0 306 -306 -153 cm\n/QVPic12 Do\n"},
        {"scale negative", wide, -2, 0, "1 0 0 1 306 396 cm\n612 0 0 306 -306 -153 cm\n/QVPic12 Do\n"},
        {"scale NaN", wide, NAN, 0, "1 0 0 1 306 396 cm\n612 0 0 306 -306 -153 cm\n/QVPic12 Do\n"},
        {"scale infinite", wide, INFINITY, 0, "1 0 0 1 306 396 cm\n612 0 0 306 -306 -153 cm\n/QVPic12 Do\n"},
        // A 0 x 0 picture counts as 0.01 x 0.01 and still fills the box's smaller side.
        {"0 x 0", empty, 1, 0, "1 0 0 1 306 396 cm\n612 0 0 612 -306 -306 cm\n/QVPic5 Do\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(marks::picture(r.pic, 612, 792, r.scale, r.rotation, 0, 0), r.want);
    }
    // The box's corner moves the centre.
    EXPECT_EQ(marks::picture(wide, 100, 100, 1, 0, 10, -20),
              "1 0 0 1 60 30 cm\n100 0 0 50 -50 -25 cm\n/QVPic12 Do\n");
}

TEST(MarkPictures, ResourceGoesIntoThePagesOwnResources) {
    // The page's resources are an indirect object shared with nothing else here; the page gets
    // a direct copy with the picture and keeps its font.
    Doc doc = one_page("/Resources 4 0 R");
    const ObjRef shared = doc.add(Object(Dict{}));
    ASSERT_EQ(shared.num, 4u);
    ASSERT_TRUE(doc.update_dict(4, 0, [](Dict& d) {
        Dict fonts;
        fonts.set("F1", Object::name("kept"));
        d.set("Font", Object(std::move(fonts)));
    }));
    ASSERT_TRUE(marks::add_picture_resource(doc, {3, 0}, {{12, 0}, {1, 1}, true}));
    const Dict* page = doc.get(3)->as_dict();
    const Dict* resources = page->get("Resources")->as_dict();
    ASSERT_NE(resources, nullptr);
    EXPECT_NE(resources->get("Font"), nullptr);
    const Dict* xobjects = resources->get("XObject")->as_dict();
    ASSERT_NE(xobjects, nullptr);
    EXPECT_EQ(xobjects->get("QVPic12")->as_ref(), (ObjRef{12, 0}));
    EXPECT_EQ(doc.get(4)->as_dict()->get("XObject"), nullptr);  // the shared object stays

    // A page object that is not a dictionary fails and changes nothing.
    const ObjRef number = doc.add(Object::integer(5));
    const auto r = marks::add_picture_resource(doc, number, {{12, 0}, {1, 1}, true});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "object " + std::to_string(number.num) + " 0 R is not a dictionary");
    EXPECT_EQ(*doc.get(number.num), Object::integer(5));
}

TEST(MarkCharacters, FirstUndrawable) {
    const auto header = [](std::array<std::string, 6> texts) {
        marks::HeaderFooter hf;
        hf.texts = std::move(texts);
        return hf.first_undrawable();
    };
    EXPECT_EQ(header({"€ 5", "\tTab", "Œuvre – “quoted” ™", "", "a\r\nb\n", "ÿ"}), std::nullopt);
    EXPECT_EQ(header({"", "", "", "", "", "Ω"}), U'\u03A9');
    // Texts in order, untrimmed and unexpanded; line breaks are never reported.
    EXPECT_EQ(header({"ok\nok Ж", "Ω"}), U'\u0416');
    EXPECT_EQ(header({"<<\u2603>>"}), U'\u2603');
    EXPECT_EQ(header({"  \u00A0 \u200B"}), U'\u200B');
    // A byte that is not UTF-8 cannot be drawn either.
    EXPECT_EQ(header({std::string("a\xff")}), U'\uFFFD');

    marks::Watermark w;
    w.text = "  DRAFT \u03A9  ";
    EXPECT_EQ(w.first_undrawable(), U'\u03A9');
    w.picture = marks::MarkPicture{};
    EXPECT_EQ(w.first_undrawable(), std::nullopt);
}

TEST(MarkBands, LineCounts) {
    using Bands = marks::HeaderFooter::Bands;
    struct Row {
        const char* what;
        std::array<std::string, 6> texts;
        Bands want;
    };
    const Row rows[] = {
        {"two lines, blank and one line", {"a\nb", "  ", "c"}, {2, std::nullopt}},
        {"nothing", {"", " \n ", "\t"}, {std::nullopt, std::nullopt}},
        {"a final line feed starts no line", {"", "", "", "a\n"}, {std::nullopt, 1}},
        {"an empty line between counts", {"", "", "", "", "a\n\nb"}, {std::nullopt, 3}},
        {"CR LF", {"a\r\nb\r\nc", "", "", "", "", "x"}, {3, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        marks::HeaderFooter hf;
        hf.texts = r.texts;
        EXPECT_EQ(hf.bands(), r.want);
    }
}

}  // namespace

}  // namespace marks_test
