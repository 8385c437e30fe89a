// A page's plain background colour read from the first thing its content paints: fills, insets,
// clips, graphics states, colour spaces and nesting, and the geometry helpers beneath.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "quorvant_edit/background.hpp"
#include "support.hpp"

namespace background_test {

namespace {

using namespace edit_test;
namespace bg = quorvant_edit::background;
using quorvant_edit::Rgb;

// Page dictionary source handed to one_page by default, so the gs rows of the table can name these
// states. /Missing is left out of it on purpose, as the row for an unknown state needs a name that
// resolves to nothing, and /Bad holds a string where /ca takes a number.
constexpr const char* kStates =
    "/Resources << /ExtGState << /Half << /ca 0.5 >> /Near << /ca 0.9995 >> "
    "/Mask << /SMask /Luminosity >> /NoMask << /SMask /None >> /Multiply << /BM /Multiply >> "
    "/Listed << /BM [/Compatible /Multiply] >> /Bad << /ca (x) >> >> >>";

// A result has two layers: the call can fail, or succeed with no plain colour. Both come back from
// here as nullopt, so the EXPECT_TRUE is what keeps an error from passing in a row that wants
// nullopt.
std::optional<Rgb> background_of(const std::string& content, const std::string& page = kStates) {
    // The page text replaces the default rather than adding to it: a caller that passes its own,
    // as the crop box test does, has none of the states in kStates.
    Doc doc = one_page(page);
    set_contents(doc, {add_stream(doc, content)});
    const auto r = bg::page_background(doc, 0);
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return r ? *r : std::nullopt;
}

// Builds the deep q and Q runs of the table. With 64 saves already open, a further q is only
// counted and its Q only uncounted, so a colour set between the two stays in force.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Expected channels are 0, 0.25, 0.5 or 1, which binary floating point holds exactly, so the rows
// compare with plain equality and no tolerance.
TEST(PageBackground, FirstPaintTable) {
    const Rgb red{1, 0, 0};
    struct Row {
        const char* what;
        std::string content;
        std::optional<Rgb> want;
    };
    // Coverage is judged after the matrix. In the turned row, 0 1 -1 0 612 0 sends (x, y) to (612
    // - y, x), so a 792 by 612 rectangle lands on 612 by 792. The inset is relative to the page:
    // 0.5 % of 612 is 3.06, hence 2.448 passes and 3.672 does not. Two full rectangles drawn in
    // opposite directions cancel under the nonzero rule, so that fill leaves the page bare.
    const Row rows[] = {
        {"rgb fill", "1 1 0 rg 0 0 612 792 re f", Rgb{1, 1, 0}},
        {"gray fill", "0.5 g 0 0 612 792 re f", Rgb{0.5, 0.5, 0.5}},
        {"no colour operator is black", "0 0 612 792 re f", Rgb{0, 0, 0}},
        {"cmyk", "0 0 1 0 k 0 0 612 792 re f", Rgb{1, 1, 0}},
        {"cmyk with black", "0 0 0 0.5 k 0 0 612 792 re f", Rgb{0.5, 0.5, 0.5}},
        {"clamped", "2 -1 0.5 rg 0 0 612 792 re f", Rgb{1, 0, 0.5}},
        {"fill and stroke", "1 0 0 rg 0 0 612 792 re B", red},
        {"even-odd", "1 0 0 rg 0 0 612 792 re f*", red},
        // The 0.5 % inset.
        {"0.4 % strip uncovered", "1 0 0 rg 2.448 0 609.552 792 re f", red},
        {"0.6 % strip uncovered", "1 0 0 rg 3.672 0 608.328 792 re f", std::nullopt},
        {"scaled to cover", "q 0.5 0 0 0.5 0 0 cm 1 0 0 rg 0 0 1224 1584 re f Q", red},
        {"turned and covering", "0 1 -1 0 612 0 cm 1 0 0 rg 0 0 792 612 re f", red},
        {"drawn with negative size", "1 0 0 rg 612 792 -612 -792 re f", red},
        // What is painted first.
        {"text first", "BT /F1 12 Tf (x) Tj ET 1 0 0 rg 0 0 612 792 re f", std::nullopt},
        {"text object without text", "BT /F1 12 Tf ET 1 0 0 rg 0 0 612 792 re f", red},
        {"stroke first", "0 0 612 792 re S 1 0 0 rg 0 0 612 792 re f", std::nullopt},
        {"image first", "/Im0 Do 0 0 612 792 re f", std::nullopt},
        {"shading first", "/Sh0 sh 0 0 612 792 re f", std::nullopt},
        {"inline image first", "BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI 0 0 612 792 re f", std::nullopt},
        {"small fill first", "1 0 0 rg 0 0 10 10 re f 0 0 612 792 re f", std::nullopt},
        {"nothing painted", "1 0 0 rg", std::nullopt},
        {"empty", "", std::nullopt},
        // Graphics states.
        {"/ca 0.5", "/Half gs 1 0 0 rg 0 0 612 792 re f", std::nullopt},
        {"/ca 0.9995", "/Near gs 1 0 0 rg 0 0 612 792 re f", red},
        {"/ca restored by Q", "q /Half gs Q 1 0 0 rg 0 0 612 792 re f", red},
        {"soft mask", "/Mask gs 1 0 0 rg 0 0 612 792 re f", std::nullopt},
        {"soft mask None", "/NoMask gs 1 0 0 rg 0 0 612 792 re f", red},
        {"blend mode", "/Multiply gs 1 0 0 rg 0 0 612 792 re f", std::nullopt},
        {"blend list led by Compatible", "/Listed gs 1 0 0 rg 0 0 612 792 re f", red},
        {"unknown state", "/Missing gs 1 0 0 rg 0 0 612 792 re f", red},
        {"/ca not a number", "/Bad gs 1 0 0 rg 0 0 612 792 re f", red},
        // Clips.
        {"full clip", "0 0 612 792 re W n 1 0 0 rg 0 0 612 792 re f", red},
        {"half clip", "0 0 306 792 re W n 1 0 0 rg 0 0 612 792 re f", std::nullopt},
        {"clip restored", "q 0 0 306 792 re W n Q 1 0 0 rg 0 0 612 792 re f", red},
        {"clip not a rectangle", "0 0 m 612 0 l 612 792 l h W n 0 0 612 792 re f", std::nullopt},
        {"clip and fill at once", "1 0 0 rg 0 0 612 792 re W f", std::nullopt},
        // Paths.
        {"two rectangles opposite", "0 0 612 792 re 0 792 612 -792 re f", std::nullopt},
        {"two rectangles alike", "1 0 0 rg 0 0 10 10 re 0 0 612 792 re f", red},
        {"not rectangles", "0 0 m 612 0 l 612 792 l 0 792 l h f", std::nullopt},
        {"a rectangle short of operands", "0 0 612 re 0 0 612 792 re f", std::nullopt},
        // Colour spaces.
        {"rgb space", "/DeviceRGB cs 0 1 0 sc 0 0 612 792 re f", Rgb{0, 1, 0}},
        {"cmyk space", "/DeviceCMYK cs 0 0 0 0 scn 0 0 612 792 re f", Rgb{1, 1, 1}},
        {"gray space by short name", "/G cs 0.25 sc 0 0 612 792 re f", Rgb{0.25, 0.25, 0.25}},
        {"pattern", "/Pattern cs /P0 scn 0 0 612 792 re f", std::nullopt},
        {"space without colour", "1 0 0 rg /DeviceRGB cs 0 0 612 792 re f", std::nullopt},
        {"wrong count for the space", "/DeviceRGB cs 1 sc 0 0 612 792 re f", std::nullopt},
        {"a colour that is not numbers", "/x g 0 0 612 792 re f", std::nullopt},
        // 65 saves: the state saved before them comes back; the deepest level is only counted.
        {"65 nested q", "1 0 0 rg " + repeat("q ", 65) + "0 0 1 rg " + repeat("Q ", 65) + "0 0 612 792 re f", red},
        {"beyond the stack nothing is restored",
         repeat("q ", 64) + "1 0 0 rg q 0 0 1 rg Q 0 0 612 792 re f", Rgb{0, 0, 1}},
        {"unmatched Q", "Q Q 1 0 0 rg 0 0 612 792 re f", red},
    };
    for (const Row& r : rows) {
        // Names the row in each failure below it, including one raised inside background_of.
        SCOPED_TRACE(r.what);
        EXPECT_EQ(background_of(r.content), r.want);
    }
}

// The fill has to cover the crop box, not start at the origin. The box spans 100 to 300 on both
// axes, so a width of 200 from x 100 fills it and a width of 100 stops at x 200, halfway.
TEST(PageBackground, CropBoxAndPages) {
    const std::string box = "/CropBox [100 100 300 300]";
    EXPECT_EQ(background_of("1 0 0 rg 100 100 200 200 re f", box), (Rgb{1, 0, 0}));
    EXPECT_EQ(background_of("1 0 0 rg 100 100 100 200 re f", box), std::nullopt);
    Doc doc = one_page();
    // Page indexes start at 0 while the message counts from 1, so index 1 in a one-page document
    // is reported as page 2.
    const auto past = bg::page_background(doc, 1);
    // Must be an ASSERT: the next check reads the error, which exists only if the call failed.
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().message(), "page 2 does not exist");
    // No /Contents at all paints nothing.
    EXPECT_EQ(bg::page_background(doc, 0).value(), std::nullopt);
}

TEST(PageBackground, Geometry) {
    // Maps (x, y) to (10 - y, x). The corners (0,0), (2,0), (2,3), (0,3) become (10,0), (10,2),
    // (7,2), (7,0), and the quad keeps them in that order.
    const quorvant_content::Matrix turn{0, 1, -1, 0, 10, 0};
    EXPECT_EQ(bg::quad(turn, 0, 0, 2, 3), (bg::Quad{10, 0, 10, 2, 7, 2, 7, 0}));
    const quorvant_content::Rect page{0, 0, 100, 100};
    EXPECT_TRUE(bg::covers(bg::quad({}, 0, 0, 100, 100), page));
    // The four numbers are two opposite corners, not an origin and a size; read as a size, 0 by 0
    // would have no area. Either side may come with its corners swapped.
    EXPECT_TRUE(bg::covers(bg::quad({}, 100, 100, 0, 0), quorvant_content::Rect{100, 100, 0, 0}));
    // The inset on a side of 100 is 0.5, so a gap of 0.4 on all sides still covers and the 0.6 on
    // one side below does not.
    EXPECT_TRUE(bg::covers(bg::quad({}, 0.4, 0.4, 99.6, 99.6), page));
    EXPECT_FALSE(bg::covers(bg::quad({}, 0.6, 0, 100, 100), page));
    EXPECT_FALSE(bg::covers(bg::quad({}, 0, 0, 0, 100), page));  // no area
    // Comparisons with NaN are false, so a check that only looks for a corner lying outside would
    // accept this quad.
    EXPECT_FALSE(bg::covers(bg::quad({}, 0, 0, NAN, 100), page));
    // A diamond around the page does not cover its corners.
    EXPECT_FALSE(bg::covers({50, -10, 110, 50, 50, 110, -10, 50}, page));
    // This diamond reaches 110 from the centre (50, 50), measured as |dx| + |dy|, and a page
    // corner is 50 + 50 = 100 away, so it fits. The one above reaches only 60, though its bounding
    // box contains the page.
    EXPECT_TRUE(bg::covers({50, -60, 160, 50, 50, 160, -60, 50}, page));
}

TEST(PageBackground, GraphicsStateAlphaNotFiniteIsTransparent) {
    Doc doc = one_page();
    bg::State state;
    Dict d;
    // An infinite /ca is still a number, so it is not skipped like the string in /Bad: it sets the
    // alpha to 0, and the blend flag stays as it was.
    d.set("ca", Object::real(INFINITY));
    bg::apply_gstate(doc, d, state);
    EXPECT_EQ(state.fill_alpha, 0.0);
    EXPECT_TRUE(state.normal);
    // An empty blend list has no first name to go by, unlike /Listed, where the leading
    // /Compatible decides, and it counts as not normal.
    d.set("BM", Object(quorvant_cos::Array{}));
    bg::apply_gstate(doc, d, state);
    EXPECT_FALSE(state.normal);
}

}  // namespace

}  // namespace background_test
