// The glyph atlas: coverage at the extremes of size, uploads of what changed, and the budget.

#include "text_fixture.hpp"

namespace atlas_test {

namespace {

using namespace text_test;

std::uint32_t glyph_of(qt::Fonts& fonts, const char* text) {
    return fonts.layout(job(text))->rows[0].glyphs[0].glyph;
}

TEST(TextAtlas, GlyphsFromOnePixelToThreeHundred) {
    QV_REQUIRE_FACES();
    qt::Fonts fonts(definitions());
    fonts.begin_pass(1);
    const qt::FaceId inter = fonts.primary_face(qt::kProportional);
    const std::uint32_t w = glyph_of(fonts, "W");
    int last_w = -1;
    for (float px : {1.f, 7.f, 16.f, 48.f, 120.f, 300.f}) {
        SCOPED_TRACE(px);
        const qt::AtlasGlyph* g = fonts.atlas_glyph(inter, w, px, 0);
        ASSERT_NE(g, nullptr);
        EXPECT_GE(g->w, 1);
        EXPECT_GT(static_cast<int>(g->w), last_w); // grows with the size
        last_w = g->w;
        EXPECT_NEAR(g->w, px, px * 0.3f + 2);  // "W" is about an em wide
        EXPECT_GE(g->top, 0);
    }
    // A space has no ink and takes no room.
    const qt::AtlasGlyph* space = fonts.atlas_glyph(inter, glyph_of(fonts, " x"), 16, 0);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->w, 0);
    // An unknown glyph id or face is refused, not drawn.
    EXPECT_EQ(fonts.atlas_glyph(inter, 999999, 16, 0), nullptr);
    EXPECT_EQ(fonts.atlas_glyph(12345, 1, 16, 0), nullptr);
}

TEST(TextAtlas, UploadsCarryPremultipliedWhiteAndOnlyWhatChanged) {
    QV_REQUIRE_FACES();
    qt::Fonts fonts(definitions());
    fonts.begin_pass(1);
    const qt::FaceId inter = fonts.primary_face(qt::kProportional);
    const qt::AtlasGlyph g = *fonts.atlas_glyph(inter, glyph_of(fonts, "O"), 40, 0);
    // Subpixel positions are separate entries below 48 px.
    const qt::AtlasGlyph* shifted = fonts.atlas_glyph(inter, glyph_of(fonts, "O"), 40, 0.5f);
    ASSERT_NE(shifted, nullptr);
    EXPECT_FALSE(shifted->x == g.x && shifted->y == g.y);
    auto uploads = fonts.take_atlas_uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const auto& u = uploads[0];
    EXPECT_EQ(u.rgba.size(), static_cast<std::size_t>(u.w * u.h * 4));
    EXPECT_LE(u.x, g.x);
    EXPECT_GE(u.x + u.w, g.x + g.w);
    bool ink = false;
    for (std::size_t i = 0; i < u.rgba.size(); i += 4) {
        EXPECT_TRUE(u.rgba[i] == u.rgba[i + 3] && u.rgba[i + 1] == u.rgba[i + 3] &&
                    u.rgba[i + 2] == u.rgba[i + 3]);
        ink = ink || u.rgba[i + 3] == 255;
    }
    EXPECT_TRUE(ink);
    // Nothing new, nothing to upload; a glyph first needed now comes in the next batch.
    EXPECT_TRUE(fonts.take_atlas_uploads().empty());
    ASSERT_NE(fonts.atlas_glyph(inter, glyph_of(fonts, "Q"), 40, 0), nullptr);
    EXPECT_EQ(fonts.take_atlas_uploads().size(), 1u);
}

TEST(TextAtlas, PagesUnusedInThePassAreDroppedOverBudget) {
    QV_REQUIRE_FACES();
    qt::Fonts fonts(definitions());
    const std::size_t page = static_cast<std::size_t>(fonts.atlas_page_size()) *
                             static_cast<std::size_t>(fonts.atlas_page_size()) * 4;
    fonts.set_atlas_budget(2 * page);
    fonts.begin_pass(1);
    const qt::FaceId inter = fonts.primary_face(qt::kProportional);
    // Big glyphs fill pages quickly; all are used in this pass, so all stay for now.
    std::vector<std::uint32_t> ids;
    for (std::uint32_t gid = 1; gid < 60; ++gid)
        if (fonts.atlas_glyph(inter, gid, 280, 0)) ids.push_back(gid);
    const auto pages = fonts.stats().atlas_pages;
    EXPECT_GT(pages, 2u);
    EXPECT_TRUE(fonts.take_dropped_pages().empty());
    // Next pass uses one glyph: the pages it does not touch go as the budget demands.
    fonts.begin_pass(1);
    const qt::AtlasGlyph* kept = fonts.atlas_glyph(inter, ids.back(), 280, 0);
    ASSERT_NE(kept, nullptr);
    fonts.begin_pass(1);
    (void)fonts.atlas_glyph(inter, ids.back(), 280, 0);
    EXPECT_LE(fonts.stats().atlas_bytes, 2 * page);
    const auto dropped = fonts.take_dropped_pages();
    EXPECT_FALSE(dropped.empty());
    for (auto p : dropped) EXPECT_TRUE(fonts.atlas_page_pixels(p).empty());
    // A dropped glyph is drawn again on demand.
    EXPECT_NE(fonts.atlas_glyph(inter, ids.front(), 280, 0), nullptr);
}

} // namespace

}  // namespace atlas_test
