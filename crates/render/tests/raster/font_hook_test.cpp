/*
 * Checks how a font name and a serif flag together decide mincho, and that the fallback face, when
 * present, lists a Japanese script.
 */
#include "raster/font_hook.hpp"

#include <gtest/gtest.h>

#include "quorvant_fonts/morvo.hpp"

namespace font_hook_test {

namespace {

using quorvant_render::raster::counts_as_mincho;

TEST(FontHook, MinchoNameRule) {
    struct Row {
        const char* name;
        bool serif;
        bool mincho;
    };
    // A telling name outranks the flag: MS-Gothic stays false with serif true. The flag decides
    // only for names that tell nothing, such as SomeJapanese or the empty one.
    const Row rows[] = {
        {"MS-Mincho", false, true},   {"RyuminPro-Light", false, true},
        {"KozMinPr6N", false, true},  {"MS-Gothic", true, false},
        {"KozGoPr6N", true, false},   {"HeiseiKakuGo", true, false},
        {"MaruGothic", true, false},  {"SomeJapanese", true, true},
        {"SomeJapanese", false, false}, {"", true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(counts_as_mincho(r.name, r.serif), r.mincho);
    }
}

TEST(FontHook, OnlyAJapaneseFaceAnswers) {
    // Whatever faces a build compiles in, the answer covers Japanese or is absent.
    if (const auto* face = quorvant_render::raster::mincho_face()) {
        bool japanese = false;
        // One matching tag is enough, so a face with no scripts fails.
        for (auto s : face->scripts) japanese |= (s == "Jpan" || s == "Hani");
        EXPECT_TRUE(japanese);
    }
}

}  // namespace

}  // namespace font_hook_test
