/*
 * Lays out one line of mixed Latin and Arabic with the default fonts, expects a single row and
 * prints its glyphs for inspection.
 */
#include "quorvant_toolkit/text.hpp"
#include <gtest/gtest.h>
using namespace quorvant_toolkit::text;
TEST(TextSmoke, LaysOut) {
    Fonts fonts;
    fonts.begin_pass(1);
    auto g = fonts.layout(LayoutJob::simple("Hello مرحبا world", FontId{}, Color32{}));
    ASSERT_EQ(g->rows.size(), 1u);
    for (auto& gl : g->rows[0].glyphs) printf("%s %u x=%.2f c=%u\n", fonts.face_name(gl.face).c_str(), gl.glyph, double(gl.x), gl.cluster);
}
