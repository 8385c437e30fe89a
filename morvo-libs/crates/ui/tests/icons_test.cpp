// The icon set: recolouring and restroking, later entries winning, the fallback under the
// requested name, and real icons of the installed set rasterised by the toolkit.

#include "morvo_ui/icons.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "quorvant_toolkit/image.hpp"

namespace morvo_ui_test {
// Only declared here. An empty span is taken by the rasterising test below to mean that the icon
// set is not installed.
std::span<const morvo_ui::icons::IconEntry> lucide_icons();
}

namespace icons_test {

namespace {

using morvo_ui::icons::IconEntry;
using morvo_ui::icons::IconStyle;
using morvo_ui::icons::SvgIconSet;

// Copies the bytes into a string so that they compare and print as text. It dereferences `bytes`
// without a check, so a source whose pointer may be null has to be asserted first.
std::string text(const quorvant_toolkit::ImageSource& s) {
    return std::string(s.bytes->begin(), s.bytes->end());
}

// Runs each row through both ways of styling an icon: building a set and reading the icon back,
// and calling `restyle` directly. Both must give the same text.
TEST(SvgIconSet, Substitutions) {
    struct Row {
        const char* name;
        std::string_view svg;
        std::optional<std::string> stroke;
        std::string want;
    };
    // The width is matched as the whole text `stroke-width="2"`, closing quote included, which is
    // why "2.5" and the single-quoted 2 stay as they are. Invalid bytes are replaced one by one:
    // \xff\xfe turns into two U+FFFD.
    const Row rows[] = {
        {"colour in attributes and style text", "<g stroke=\"currentColor\"><style>a{fill:currentColor}</style>",
         std::nullopt, "<g stroke=\"#112233\"><style>a{fill:#112233}</style>"},
        {"without a stroke width only the colour changes", "<path stroke-width=\"2\"/>", std::nullopt,
         "<path stroke-width=\"2\"/>"},
        {"every stroke-width=\"2\" changes", "<a stroke-width=\"2\"/><b stroke-width=\"2\"/>", "1.5",
         "<a stroke-width=\"1.5\"/><b stroke-width=\"1.5\"/>"},
        {"other widths stay", "<a stroke-width=\"1.5\"/><b stroke-width=\"2.5\"/><c stroke-width='2'/>",
         "1", "<a stroke-width=\"1.5\"/><b stroke-width=\"2.5\"/><c stroke-width='2'/>"},
        {"invalid UTF-8 becomes U+FFFD", "<a>\xff\xfe</a>", std::nullopt, "<a>\uFFFD\uFFFD</a>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        IconStyle st{"#112233", row.stroke};
        const IconEntry table[] = {{"i", row.svg}};
        SvgIconSet set(table, st, "icons://", "i");
        EXPECT_EQ(text(set.source("i")), row.want);
        EXPECT_EQ(SvgIconSet::restyle(row.svg, st), row.want);
    }
}

TEST(SvgIconSet, LookupFallbackAndSharing) {
    // "a" appears twice on purpose: three entries must leave a set of size 2.
    const IconEntry table[] = {{"a", "<first/>"}, {"help", "<help/>"}, {"a", "<second/>"}};
    SvgIconSet set(table, {"#000"}, "bytes://icons/", "help");
    EXPECT_EQ(set.size(), 2u);
    auto a = set.source("a");
    EXPECT_EQ(a.uri, "bytes://icons/a.svg");
    EXPECT_EQ(text(a), "<second/>") << "the later entry wins";
    EXPECT_EQ(set.source("a").bytes.get(), a.bytes.get()) << "bytes are shared, not copied";
    auto unknown = set.source("nope");
    EXPECT_EQ(unknown.uri, "bytes://icons/nope.svg");
    // Equal pointers show that the unknown name gets the very bytes of "help", while its
    // identifier above still carries the name that was asked for.
    EXPECT_EQ(unknown.bytes.get(), set.source("help").bytes.get());

    // The fallback name itself is not in the table, so an unknown name has nothing to resolve to.
    // The source must still hold a valid pointer to empty bytes, so callers can dereference it.
    SvgIconSet no_fallback(table, {"#000"}, "p:", "missing");
    auto none = no_fallback.source("nope");
    EXPECT_EQ(none.uri, "p:nope.svg");
    ASSERT_TRUE(none.bytes);
    EXPECT_TRUE(none.bytes->empty());
}

TEST(SvgIconSet, SourceOrFallbackIsTheSourceOfTheNameItResolvesTo) {
    // One lookup in place of contains() and source(): a known name gives its own source, an
    // unknown one the fallback's, identifier included; a set without its fallback gives
    // empty bytes under the fallback's identifier.
    const IconEntry table[] = {{"a", "<a/>"}, {"help", "<help/>"}};
    SvgIconSet set(table, {"#000"}, "bytes://icons/", "help");
    SvgIconSet no_fallback(table, {"#000"}, "p:", "missing");
    struct Row {
        const SvgIconSet* set;
        std::string_view name;
        std::string_view resolves_to;
    };
    // The empty name counts as unknown like any other. For "nope", `source` would answer with
    // nope.svg, but `source_or_fallback` must answer with help.svg.
    const Row rows[] = {
        {&set, "a", "a"},           {&set, "help", "help"},         {&set, "nope", "help"},
        {&set, "", "help"},         {&no_fallback, "a", "a"},       {&no_fallback, "nope", "missing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name));
        const auto got = row.set->source_or_fallback(row.name);
        const auto want = row.set->source(row.resolves_to);
        EXPECT_EQ(got.uri, want.uri);
        ASSERT_TRUE(got.bytes);
        // Compares addresses, not contents. In the "missing" row both sides are empty, so this
        // passes only if the set hands out one shared empty buffer instead of making a new one per
        // call.
        EXPECT_EQ(got.bytes.get(), want.bytes.get());
    }
}

TEST(SvgIconSet, LucideIconsRasteriseInTheirColour) {
    auto table = morvo_ui_test::lucide_icons();
    if (table.empty()) {
        // On CI a missing icon set is a failure, since a skip there would let the test stop
        // running unnoticed.
        if (std::getenv("CI")) FAIL() << "icon set missing (run scripts/setup)";
        GTEST_SKIP() << "icon set not installed (scripts/setup installs it)";
    }
    // Stops the test before `table[0]` is read from a table of another size.
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].name, "x");
    // Lucide sources carry exactly what the set substitutes.
    EXPECT_NE(table[0].svg.find("stroke=\"currentColor\""), std::string_view::npos);
    EXPECT_NE(table[0].svg.find("stroke-width=\"2\""), std::string_view::npos);

    // Both values differ from what the sources carry, so the colour and the width checked below
    // can only come from the substitution.
    SvgIconSet set(table, {"#d03020", "2.5"}, "icons://", "circle");
    auto x = set.source("x");
    EXPECT_EQ(text(x).find("currentColor"), std::string::npos);
    EXPECT_NE(text(x).find("stroke-width=\"2.5\""), std::string::npos);
    for (int px : {16, 32}) {
        SCOPED_TRACE(px);
        auto img = quorvant_toolkit::rasterize_svg(*x.bytes, px, px);
        ASSERT_TRUE(img) << img.error().message();
        ASSERT_EQ(img->width, px);
        auto at = [&](int cx, int cy) {
            // Four bytes per pixel in rows of `px` pixels, which holds because the width was
            // asserted just before. At 32 px the centre (16, 16) starts at byte (16 * 32 + 16) * 4
            // = 2112.
            const std::uint8_t* p = img->rgba->data() + (cy * px + cx) * 4;
            return std::array<int, 4>{p[0], p[1], p[2], p[3]};
        };
        // The crossing of the two strokes is opaque in the tint (premultiplied, alpha 255).
        auto c = at(px / 2, px / 2);
        EXPECT_EQ(c[3], 255);
        // The tint #d03020 is 208, 48, 32. At alpha 255 premultiplying changes nothing, so the
        // channels compare directly, with 2 steps of room for rounding.
        EXPECT_NEAR(c[0], 0xd0, 2);
        EXPECT_NEAR(c[1], 0x30, 2);
        EXPECT_NEAR(c[2], 0x20, 2);
        // Beside the strokes the icon is transparent.
        EXPECT_EQ(at(px / 2, 1)[3], 0);
    }
}

}  // namespace

}  // namespace icons_test
