/*
 * Checks the reading colours without rendering anything: parsing a mode and its colour texts,
 * mapping single RGBA colours, and the JSON form. Parsing and JSON reading both return either a
 * ReadingColors or a failure, and a ReadingColors without params means that recolouring is off, so
 * the tests keep "off" and "failed" apart.
 */
#include "quorvant_render/reading.hpp"

#include <gtest/gtest.h>

namespace reading_test {

namespace {

using namespace quorvant_render::reading;

TEST(ReadingColors, ParseModesAndErrors) {
    auto yellow = ReadingColors::parse("yellow-on-black", {}, {}, {}, {});
    ASSERT_TRUE(yellow);
    EXPECT_EQ(yellow->params, (ReadingParams{{255, 255, 0}, {0, 0, 0}, false, true}));
    // Upper-case hex digits are accepted, and the result equals the named mode because only the
    // resulting parameters count.
    EXPECT_EQ(*ReadingColors::parse("custom", "#FFFF00", "#000000", {}, {}), *yellow);
    // Colour texts are ignored outside custom.
    EXPECT_TRUE(ReadingColors::parse("white-on-black", "not a colour", {}, {}, {}));
    // "off" parses successfully; it is the params that are absent.
    EXPECT_FALSE(ReadingColors::parse("off", {}, {}, {}, {})->params);

    struct Row {
        const char* mode;
        std::optional<std::string_view> text, background;
        const char* error;
    };
    // Mode names are case-sensitive, three-digit colours are refused, and of two bad colours the
    // text one is reported. Quotes and backslashes in the input are escaped in the message.
    const Row rows[] = {
        {"Custom", {}, {}, "unknown mode \"Custom\"; expected one of: off, black-on-white, "
                           "white-on-black, yellow-on-black, green-on-black, custom"},
        {"custom", "#ff0000", "#000", "invalid background colour \"#000\"; expected #rrggbb "
                                      "(six hex digits, e.g. #00ff00)"},
        {"custom", {}, "#000000", "custom needs text as #rrggbb"},
        {"custom", "#000000", {}, "custom needs background as #rrggbb"},
        {"custom", {}, {}, "custom needs text and background as #rrggbb"},
        {"custom", "#gg0000", "bad", "invalid text colour \"#gg0000\"; expected #rrggbb (six "
                                     "hex digits, e.g. #00ff00)"},
        {"a\"b\\", {}, {}, "unknown mode \"a\\\"b\\\\\"; expected one of: off, black-on-white, "
                           "white-on-black, yellow-on-black, green-on-black, custom"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.error);
        auto got = ReadingColors::parse(r.mode, r.text, r.background, {}, {});
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), r.error);
    }
}

// The colour's luminance picks a point between text and background. Pure red has luminance 54 of
// 255, so yellow on black gives 255 - 54 = 201 in red and green, and black on white gives 54.
// Alpha passes through unchanged. With the only-black flag set, near-black 20 is mapped to 235
// while 26 is left alone.
TEST(ReadingColors, MapSpreadsTonesBetweenTheTwoColours) {
    const ReadingParams yellow{{255, 255, 0}, {0, 0, 0}, false, true};
    const ReadingParams black_on_white{{0, 0, 0}, {255, 255, 255}, false, false};
    struct Row {
        ReadingParams p;
        std::array<std::uint8_t, 4> in;
        bool text;
        std::array<std::uint8_t, 4> out;
    };
    const Row rows[] = {
        {yellow, {0, 0, 0, 255}, true, {255, 255, 0, 255}},
        {yellow, {255, 255, 255, 255}, false, {0, 0, 0, 255}},
        {yellow, {255, 0, 0, 255}, true, {201, 201, 0, 255}},
        {yellow, {128, 128, 128, 255}, true, {127, 127, 0, 255}},
        {black_on_white, {255, 0, 0, 255}, true, {54, 54, 54, 255}},
        {black_on_white, {0, 0, 255, 255}, true, {18, 18, 18, 255}},
        {black_on_white, {255, 0, 0, 255}, false, {255, 0, 0, 255}},  // no line art
        {yellow, {0, 0, 0, 128}, true, {255, 255, 0, 128}},
        {ReadingParams{{255, 255, 0}, {0, 0, 0}, true, true}, {20, 20, 20, 255}, true,
         {235, 235, 0, 255}},
        {ReadingParams{{255, 255, 0}, {0, 0, 0}, true, true}, {26, 26, 26, 255}, true,
         {26, 26, 26, 255}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.in));
        EXPECT_EQ(map(r.p, r.in, r.text), r.out);
    }
}

TEST(ReadingColors, JsonForm) {
    // All six channels differ and so do the two flags, so swapping any of them in the JSON would
    // break the equality.
    ReadingColors on{ReadingParams{{1, 2, 3}, {4, 5, 6}, true, false}};
    auto back = ReadingColors::from_json(on.to_json());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, on);
    // A null or absent params reads successfully as off, hence the arrow; the cases further down
    // must fail as a whole.
    EXPECT_FALSE(ReadingColors::from_json("{\"params\": null}")->params);
    EXPECT_FALSE(ReadingColors::from_json("{}")->params);
    // Once params is present its fields are required: here line_art is missing.
    EXPECT_FALSE(ReadingColors::from_json(
        "{\"params\": {\"text\": [0, 0, 0], \"background\": [255, 255, 255], "
        "\"only_black\": false}}"));
    // 256 does not fit a colour byte and is refused, not wrapped or clamped.
    EXPECT_FALSE(ReadingColors::from_json("{\"params\": {\"text\": [0, 0, 256], \"background\": "
                                          "[0,0,0], \"only_black\": false, \"line_art\": true}}"));
    // Valid JSON that is not an object fails just as text that is not JSON does.
    EXPECT_FALSE(ReadingColors::from_json("[1]"));
    EXPECT_FALSE(ReadingColors::from_json("not json"));
}

}  // namespace

}  // namespace reading_test
