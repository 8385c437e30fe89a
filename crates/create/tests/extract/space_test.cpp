// Colour-space values read into the four models image extraction converts from.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "extract_support.hpp"
#include "quorvant_create/extract.hpp"

namespace {

using namespace extract_test;
namespace ex = quorvant_create::extract;

// One row of the table below: a colour space in PDF syntax with either the expected kind or the
// expected error text. The name becomes part of the test's name, so it must be unique and hold
// just letters, digits and underscores.
struct SpaceCase {
    const char* name;
    // {rgbname} and {damaged} are filled in as well. The text is a format string, so a literal
    // brace would have to be doubled.
    std::string value;  // {icc2}, {icc4}, {lut}, {big}: objects the test adds
    int kind;           // Space::Kind, or -1 for a failure
    std::string message;
};

class Spaces : public ::testing::TestWithParam<SpaceCase> {};

// Adds the helper objects, puts their numbers into the row's text, parses it and reads the result
// as a colour space. The message is compared for failures alone, so successful rows leave it
// empty.
TEST_P(Spaces, ReadOrRefuse) {
    const auto& c = GetParam();
    Doc doc = Doc::new_empty();
    const auto icc2 = doc.add(Object(stream("<< /N 2 >>", {})));
    // /N and /Alternate disagree on purpose. The icc4 row expects Cmyk, so the component count
    // decides and not the alternate space.
    const auto icc4 = doc.add(Object(stream("<< /N 4 /Alternate /DeviceRGB >>", {})));
    // The next two tables stand on either side of the size limit: 65536 bytes are accepted,
    // although 256 RGB entries need just 768, and 65537 are refused.
    const auto lut = doc.add(Object(stream("<< >>", Bytes(65536, 7))));
    const auto big = doc.add(Object(stream("<< >>", Bytes(65537, 7))));
    const auto rgb_name = doc.add(Object::name("DeviceRGB"));
    // The filter name is unknown, so the bytes can't be decoded and the lookup table counts as
    // damaged.
    const auto damaged = doc.add(Object(stream("<< /Filter /NoSuchFilter >>", Bytes{1, 2, 3})));
    // The pattern comes from the test parameter and isn't a compile-time constant, which is why
    // fmt::runtime is needed. Named arguments that a row doesn't use are ignored.
    const std::string text = fmt::format(fmt::runtime(c.value), fmt::arg("icc2", icc2.num), fmt::arg("icc4", icc4.num),
                                         fmt::arg("lut", lut.num), fmt::arg("big", big.num),
                                         fmt::arg("rgbname", rgb_name.num), fmt::arg("damaged", damaged.num));
    const Object value = parse(text);
    auto s = ex::space(doc, &value);
    // The kinds are compared as plain integers, so -1 is free to mean that an error is expected.
    if (c.kind < 0) {
        ASSERT_FALSE(s) << text;
        EXPECT_EQ(s.error(), c.message) << text;
    } else {
        ASSERT_TRUE(s) << text << ": " << s.error();
        EXPECT_EQ(static_cast<int>(s->kind), c.kind) << text;
    }
}

constexpr int kGray = ex::Space::Gray, kRgb = ex::Space::Rgb, kCmyk = ex::Space::Cmyk, kIndexed = ex::Space::Indexed;

// Some rows differ in one detail. /DeviceGray as a name is read, but the array [/DeviceGray] is
// refused. In indexed_768, 1536 hex digits make 768 bytes, three for each of the 256 entries up to
// hival 255. A hival of 256 or a real 255.0 is invalid. The base space is checked too, so a
// palette over Lab gives the Lab message. In invalid_utf8, #FF is a byte that isn't UTF-8, and the
// message shows the replacement character in its place.
INSTANTIATE_TEST_SUITE_P(
    ColourSpaces, Spaces,
    ::testing::Values(
        SpaceCase{"device_gray", "/DeviceGray", kGray, ""}, SpaceCase{"g", "/G", kGray, ""},
        SpaceCase{"bare_calgray", "/CalGray", kGray, ""}, SpaceCase{"device_rgb", "/DeviceRGB", kRgb, ""},
        SpaceCase{"rgb", "/RGB", kRgb, ""}, SpaceCase{"bare_calrgb", "/CalRGB", kRgb, ""},
        SpaceCase{"device_cmyk", "/DeviceCMYK", kCmyk, ""}, SpaceCase{"cmyk", "/CMYK", kCmyk, ""},
        SpaceCase{"calgray", "[/CalGray << /WhitePoint [1 1 1] >>]", kGray, ""},
        SpaceCase{"calrgb", "[/CalRGB]", kRgb, ""},
        SpaceCase{"reference_to_name", "{rgbname} 0 R", kRgb, ""},
        SpaceCase{"icc4", "[/ICCBased {icc4} 0 R]", kCmyk, ""},
        SpaceCase{"icc2", "[/ICCBased {icc2} 0 R]", -1, "an ICC colour space with an unusual number of components"},
        SpaceCase{"icc_without_stream", "[/ICCBased]", -1, "a damaged ICC colour space"},
        SpaceCase{"icc_dict", "[/ICCBased << /N 3 >>]", -1, "a damaged ICC colour space"},
        SpaceCase{"indexed_768", "[/Indexed /DeviceRGB 255 <" + std::string(1536, 'A') + ">]", kIndexed, ""},
        SpaceCase{"hival_256", "[/Indexed /DeviceRGB 256 <00>]", -1, "an indexed colour space with an invalid hival"},
        SpaceCase{"hival_real", "[/Indexed /DeviceRGB 255.0 <00>]", -1,
                  "an indexed colour space with an invalid hival"},
        SpaceCase{"hival_missing", "[/I /G]", -1, "an indexed colour space with an invalid hival"},
        SpaceCase{"lookup_stream", "[/Indexed /DeviceRGB 255 {lut} 0 R]", kIndexed, ""},
        SpaceCase{"lookup_65537", "[/Indexed /DeviceRGB 255 {big} 0 R]", -1,
                  "an indexed colour space with an oversized or damaged lookup table"},
        SpaceCase{"lookup_damaged", "[/Indexed /DeviceRGB 255 {damaged} 0 R]", -1,
                  "an indexed colour space with an oversized or damaged lookup table"},
        SpaceCase{"lookup_missing", "[/Indexed /DeviceRGB 1]", -1, "an indexed colour space without a lookup table"},
        SpaceCase{"lookup_number", "[/Indexed /DeviceRGB 1 5]", -1, "an indexed colour space without a lookup table"},
        SpaceCase{"nested_name", "[/Indexed /I 1 <00>]", -1, "nested indexed colour spaces aren't valid"},
        SpaceCase{"nested_array", "[/Indexed [/Indexed /DeviceRGB 1 <00>] 1 <00>]", -1,
                  "nested indexed colour spaces aren't valid"},
        SpaceCase{"palette_over_lab", "[/Indexed [/Lab << >>] 1 <00>]", -1, "Lab images can't be exported yet"},
        SpaceCase{"indexed_alone", "[/Indexed]", -1, "the image has no colour space"},
        SpaceCase{"array_device_gray", "[/DeviceGray]", -1, "DeviceGray images can't be exported yet"},
        SpaceCase{"separation", "[/Separation /Spot /DeviceCMYK << >>]", -1,
                  "Separation images can't be exported yet"},
        SpaceCase{"pattern_name", "/Pattern", -1, "Pattern images can't be exported yet"},
        SpaceCase{"resource_name", "/CS0", -1, "CS0 images can't be exported yet"},
        SpaceCase{"invalid_utf8", "/A#FFB", -1, "A\uFFFDB images can't be exported yet"},
        SpaceCase{"dict", "<< /N 3 >>", -1, "a damaged colour space"},
        SpaceCase{"number", "3", -1, "a damaged colour space"},
        SpaceCase{"empty_array", "[]", -1, "a damaged colour space"},
        SpaceCase{"array_of_number", "[1 /DeviceRGB]", -1, "a damaged colour space"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Uses the short names /I and /G and a literal string as the table. Hival 1 means two entries of
// one grey byte each, which the string (ab) fills exactly with 0x61 and 0x62.
TEST(ColourSpace, PaletteKeepsItsBaseHivalAndBytes) {
    Doc doc = Doc::new_empty();
    const Object value = parse("[/I /G 1 (ab)]");
    auto s = ex::space(doc, &value);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, ex::Space::Indexed);
    EXPECT_EQ(s->base->kind, ex::Space::Gray);
    EXPECT_EQ(s->hival, 1);
    EXPECT_EQ(s->lookup, (Bytes{0x61, 0x62}));
    // A null pointer stands for an image without a /ColorSpace entry and gives an error instead of
    // a default space.
    EXPECT_EQ(ex::space(doc, nullptr).error(), "the image has no colour space");
}

}  // namespace
