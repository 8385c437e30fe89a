// Pixel clearing of image XObjects: which images can be cleared exactly, which pixels change and
// what the new stream keeps.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_redact/image.hpp"

namespace image_test {

namespace {

using quorvant_content::Matrix;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using quorvant_redact::Area;
namespace image = quorvant_redact::image;
using Doc = quorvant_cos::document::Document;

// Takes a std::string rather than a C string, so NUL bytes in the test data are copied too.
std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Leaves out Filter and Length. A stream built straight from this dictionary has raw pixel bytes
// as its data, unless a case adds a filter.
Dict image_dict(std::int64_t w, std::int64_t h, const Object& cs, std::int64_t bpc) {
    Dict d;
    d.set("Type", Object::name("XObject"));
    d.set("Subtype", Object::name("Image"));
    d.set("Width", Object::integer(w));
    d.set("Height", Object::integer(h));
    d.set("ColorSpace", cs);
    d.set("BitsPerComponent", Object::integer(bpc));
    return d;
}

// Each pixel 10 x 10 units, the image's top left corner at (0, 10 h).
Matrix matrix_of(double w, double h) { return Matrix{10 * w, 0, 0, 10 * h, 0, 0}; }

// Folds the possible outcomes of a clear into one string, so a table row can state any of them. A
// stream gives its decoded pixel bytes, and the other outcomes give a marker in angle brackets.
std::string pixels_of(const image::Cleared& c) {
    const auto* s = std::get_if<Stream>(&c);
    if (!s) return std::holds_alternative<image::Remove>(c) ? "<remove>" : "<unchanged>";
    // The decoded size is capped at 16 MiB, far above the few bytes the tables expect, so a stream
    // that decodes to more gives a marker that fails the comparison.
    auto d = s->decoded_within(1 << 24);
    return d ? std::string(d->begin(), d->end()) : "<undecodable>";
}

// Runs each row through clear and shows_under with the same matrix and marks, so the two must
// agree on what lies under a mark.
TEST(ImageClear, Cases) {
    Doc doc = Doc::new_empty();
    const auto gray = Object::name("DeviceGray");
    struct Case {
        const char* name;
        Dict dict;
        // The stream data as stored, before any filter is undone: the ASCIIHex row holds "6162>",
        // which stands for the pixels "ab".
        std::string data;
        // Rectangles as x0, y0, x1, y1 in user space, where y grows upwards, while the pixel rows
        // run from the top down.
        std::vector<Area> marks;
        // The decoded pixels, or a marker from pixels_of. Expected bytes that contain NUL need an
        // explicit length, because building from a bare literal would stop at the first NUL.
        std::string want;
    };
    // The dictionary comes in by value, so the change stays in the returned copy and rows cannot
    // affect one another.
    auto with = [](Dict d, const char* key, Object v) {
        d.set(key, std::move(v));
        return d;
    };
    // A stencil mask has no colour space and one bit per pixel by definition, so both entries go.
    // At width 8 a row is exactly one byte.
    auto mask_dict = [&](std::int64_t w, std::int64_t h) {
        Dict d = image_dict(w, h, gray, 1);
        d.remove("ColorSpace");
        d.remove("BitsPerComponent");
        d.set("ImageMask", Object::boolean(true));
        return d;
    };
    const std::vector<Area> left_half{{0, 0, 20, 20}};  // pixels 0 and 1 of a 4 x 2 image
    // Below 8 bits, only the marked pixel's bits may change. At 4 bits a mark on pixel 1 turns AB
    // into A0, and the next byte, CD, stays whole. At width 9 a row takes two bytes, so pixel 8 is
    // bit 7 of the second: FF becomes 7F. A plain stencil paints where bits are 0, so clearing
    // pixels 0 and 1 sets them, 00 to C0; with Decode [1 0] they are unset, FF to 3F. A mark that
    // starts at x 40, where the image ends, overlaps nothing.
    const std::vector<Case> cases{
        {"RGB half under a mark", image_dict(4, 2, Object::name("DeviceRGB"), 8),
         "abcdefghijklABCDEFGHIJKL", left_half,
         std::string(6, '\0') + "ghijkl" + std::string(6, '\0') + "GHIJKL"},
        {"CMYK clears to no ink", image_dict(2, 1, Object::name("DeviceCMYK"), 8), "abcdefgh",
         {{0, 0, 10, 10}}, std::string(4, '\0') + "efgh"},
        {"Indexed takes index 0",
         image_dict(4, 1, Object(quorvant_cos::Array{Object::name("Indexed"),
                                                     Object::name("DeviceRGB"), Object::integer(1),
                                                     Object::string("abcdef")}),
                    8),
         "\1\1\1\1", {{0, 0, 20, 10}}, std::string("\0\0\1\1", 4)},
        {"16 bits", image_dict(2, 1, gray, 16), "abcd", {{0, 0, 10, 10}},
         std::string("\0\0cd", 4)},
        {"stencil mask clears to unpainted", mask_dict(8, 1), std::string(1, '\0'), {{0, 0, 20, 10}},
         "\xC0"},
        {"stencil mask with Decode [1 0]",
         with(mask_dict(8, 1), "Decode",
              Object(quorvant_cos::Array{Object::integer(1), Object::integer(0)})),
         "\xFF", {{0, 0, 20, 10}}, "\x3F"},
        {"1 bit, width 9: pixel 8 is the second byte's top bit", image_dict(9, 1, gray, 1),
         "\xFF\xFF", {{80, 0, 90, 10}}, "\xFF\x7F"},
        {"4 bits", image_dict(3, 1, gray, 4), "\xAB\xCD", {{10, 0, 20, 10}}, "\xA0\xCD"},
        {"ASCIIHex filter in an array",
         with(image_dict(2, 1, gray, 8), "Filter",
              Object(quorvant_cos::Array{Object::name("AHx")})),
         "6162>", {{0, 0, 10, 10}}, std::string("\0b", 2)},
        {"every pixel row-skipped", image_dict(4, 2, gray, 8), "abcdefgh", {{0, 30, 10, 40}},
         "<unchanged>"},
        {"edge touch only", image_dict(4, 2, gray, 8), "abcdefgh", {{40, 0, 50, 20}},
         "<unchanged>"},
        {"no marks", image_dict(4, 2, gray, 8), "abcdefgh", {}, "<unchanged>"},
        {"JPEG", with(image_dict(4, 2, gray, 8), "Filter", Object::name("DCTDecode")),
         "abcdefgh", left_half, "<remove>"},
        {"JPEG in a chain",
         with(image_dict(4, 2, gray, 8), "Filter",
              Object(quorvant_cos::Array{Object::name("FlateDecode"), Object::name("DCTDecode")})),
         "abcdefgh", left_half, "<remove>"},
        {"filter given by reference",
         with(image_dict(4, 2, gray, 8), "Filter", Object(quorvant_cos::ObjRef{9, 0})),
         "abcdefgh", left_half, "<remove>"},
        {"soft mask", with(image_dict(4, 2, gray, 8), "SMask", Object::null()), "abcdefgh",
         left_half, "<remove>"},
        {"colour-key mask", with(image_dict(4, 2, gray, 8), "Mask", Object::null()),
         "abcdefgh", left_half, "<remove>"},
        {"more than 2^26 pixels", image_dict(8192, 8193, gray, 8), "", left_half, "<remove>"},
        {"12 bits", image_dict(4, 2, gray, 12), "abcdefghijkl", left_half, "<remove>"},
        {"DeviceN", image_dict(4, 2, Object::name("DeviceN"), 8), "abcdefgh", left_half,
         "<remove>"},
        {"no colour space", [&] {
             // Built in a lambda called on the spot, because the with helper can only set keys,
             // not remove them.
             Dict d = image_dict(4, 2, gray, 8);
             d.remove("ColorSpace");
             return d;
         }(),
         "abcdefgh", left_half, "<remove>"},
        {"short data", image_dict(4, 2, gray, 8), "abc", left_half, "<remove>"},
        {"zero width", image_dict(0, 2, gray, 8), "", left_half, "<remove>"},
        {"real width that is whole", with(image_dict(4, 2, gray, 8), "Width", Object::real(4.0)),
         "abcdefgh", left_half, std::string("\0\0cd\0\0gh", 8)},
        {"real width that is not whole",
         with(image_dict(4, 2, gray, 8), "Width", Object::real(4.5)), "abcdefgh", left_half,
         "<remove>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fallback of 1 only gives the matrix a size when the dictionary yields no integer.
        // The image code still reads the real entry from the dictionary.
        const auto w = c.dict.integer("Width").value_or(1);
        const auto h = c.dict.integer("Height").value_or(1);
        const Stream s = Stream::from_raw(c.dict, bytes_of(c.data));
        // A 4 x 2 image covers 40 x 20 units: row 0 lies at y 10 to 20 and row 1 at y 0 to 10.
        const Matrix m = matrix_of(static_cast<double>(w), static_cast<double>(h));
        // No budget is passed here; charging one is tested separately below.
        const auto got = image::clear(doc, s, m, c.marks);
        EXPECT_EQ(pixels_of(got), c.want);
        // What clearing would change or remove shows under the marks; a cleared copy shows
        // nothing there, and clearing it again changes no pixel.
        EXPECT_EQ(image::shows_under(doc, s, m, c.marks), c.want != "<unchanged>");
        // Only a stream can be fed back in. Removed and unchanged images leave no new copy to
        // check.
        if (const auto* copy = std::get_if<Stream>(&got)) {
            // The geometry is the same as before, so this holds only if shows_under looks at the
            // pixel values and not just at whether a mark meets the image.
            EXPECT_FALSE(image::shows_under(doc, *copy, m, c.marks));
            // Expects a stream again, not the unchanged marker: unchanged means that no pixel lies
            // under a mark, not that the pixels there are already clear.
            EXPECT_EQ(pixels_of(image::clear(doc, *copy, m, c.marks)), c.want);
        }
    }
}

TEST(ImageClear, NewStreamKeepsTheDictionary) {
    Doc doc = Doc::new_empty();
    Dict d = image_dict(4, 2, Object::name("DeviceGray"), 8);
    d.set("Intent", Object::name("Perceptual"));
    d.set("Interpolate", Object::boolean(true));
    // Alternates lists other versions of the same image, which would still show the cleared pixels
    // if the entry were kept.
    d.set("Alternates", Object(quorvant_cos::Array{}));
    // The image's metadata describes the picture as it was, and may name what was cleared.
    d.set("Metadata", Object(quorvant_cos::ObjRef{40, 0}));
    // Describes the old data. The new stream is compressed and its length differs, so this key is
    // not among those compared below.
    d.set("Length", Object::integer(8));
    Dict parms;
    // Predictor 1 means no prediction, so the pixels read the same with or without it. The entry
    // is there to show that parameters of the old encoding are not carried over to the new filter.
    parms.set("Predictor", Object::integer(1));
    d.set("DecodeParms", Object(parms));
    // The mark covers x 0 to 10 and y 0 to 10, which is row 1, pixel 0. With 4 bytes to a row that
    // is byte 4, the "e".
    const auto got = image::clear(doc, Stream::from_raw(d, bytes_of("abcdefgh")),
                                  matrix_of(4, 2), std::vector<Area>{{0, 0, 10, 10}});
    const auto* s = std::get_if<Stream>(&got);
    // Stops the test here, since the checks below dereference the pointer.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->dict.name("Filter"), "FlateDecode");
    EXPECT_FALSE(s->dict.get("DecodeParms"));
    EXPECT_FALSE(s->dict.get("Alternates"));
    EXPECT_FALSE(s->dict.get("Metadata"));
    // These keys say how to read the samples or how to paint them, and the cleared samples keep
    // the same layout, so each must come through with an equal value.
    for (const char* key : {"Type", "Subtype", "Width", "Height", "ColorSpace",
                            "BitsPerComponent", "Intent", "Interpolate"})
        EXPECT_EQ(*s->dict.get(key), *d.get(key)) << key;
    // Only the bottom-left pixel: row 1, pixel 0.
    EXPECT_EQ(pixels_of(got), std::string("abcd\0fgh", 8));
}

TEST(ImageClear, BombIsHeldToTheBudget) {
    Doc doc = Doc::new_empty();
    // 4 MiB of zeros behind a few kilobytes of Flate data, more than the budget has left.
    const std::vector<std::uint8_t> zeros(4u << 20, 0);
    // 2048 x 2048 gray pixels at 8 bits are 4,194,304 bytes, exactly the size of the zeros, so the
    // image is refused for its budget and not for short data.
    const Stream s = Stream::flate(image_dict(2048, 2048, Object::name("DeviceGray"), 8), zeros);
    // Makes sure the stored data is tiny next to what it decodes to; otherwise the test would say
    // nothing about expansion.
    ASSERT_LT(s.data.size(), 64'000u);
    quorvant_cos::budget::DecodeBudget budget;
    // 1 MiB, a quarter of what the image needs.
    budget.remaining = 1u << 20;
    const auto got = image::clear(doc, s, matrix_of(2048, 2048), std::vector<Area>{{0, 0, 5, 5}},
                                  &budget);
    EXPECT_TRUE(std::holds_alternative<image::Remove>(got));
    // The failed decode uses up what was left, so a later stream cannot spend it again.
    EXPECT_EQ(budget.remaining, 0u);
    // With the whole budget the same image is cleared, and what it decoded is charged.
    quorvant_cos::budget::DecodeBudget full;
    // The mark touches a single pixel, yet the whole image has to be decoded to write the copy.
    const auto cleared = image::clear(doc, s, matrix_of(2048, 2048),
                                      std::vector<Area>{{0, 0, 5, 5}}, &full);
    EXPECT_TRUE(std::holds_alternative<Stream>(cleared));
    // The charge is the decoded size, 4 MiB, not the few kilobytes stored.
    EXPECT_EQ(full.remaining, full.limit - zeros.size());
}

TEST(ImageClear, Components) {
    struct Case {
        // PDF source text, pasted as the ColorSpace value of object 6 below.
        std::string cs;
        // Samples per pixel, or nullopt where the colour space is not one the code can count.
        std::optional<std::uint32_t> want;
    };
    // An ICCBased space takes its count from the profile's N: object 3 has 3 and is accepted,
    // object 4 has 2 and is not. "5 0 R" has to be followed to DeviceCMYK. A string in place of a
    // name does not count, and neither does a longer name that merely starts with a known one.
    const std::vector<Case> cases{
        {"/G", 1},          {"/DeviceGray", 1},   {"[/CalGray << >>]", 1}, {"[/Separation /A]", 1},
        {"/RGB", 3},        {"[/Lab << >>]", 3},  {"/CMYK", 4},            {"5 0 R", 4},
        {"[/ICCBased 3 0 R]", 3}, {"[/ICCBased 4 0 R]", std::nullopt},
        {"/ICCBased", std::nullopt}, {"/DeviceN", std::nullopt}, {"/Pattern", std::nullopt},
        {"[(DeviceRGB)]", std::nullopt}, {"/DeviceRGBDevice", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cs);
        // The document is rebuilt for each case, because the colour space is part of its source.
        auto d = redact_test::doc_of(
            {"1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
             "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj",
             "3 0 obj << /N 3 /Length {{len}} >>\nstream\nx\nendstream\nendobj",
             "4 0 obj << /N 2 /Length {{len}} >>\nstream\nx\nendstream\nendobj",
             "5 0 obj /DeviceCMYK endobj", "6 0 obj << /ColorSpace " + c.cs + " >> endobj"});
        // components gets the dictionary that holds ColorSpace, not the colour space itself, and
        // the document to resolve references with.
        EXPECT_EQ(image::components(d, *d.get(6)->as_dict()), c.want);
    }
}

}  // namespace

}  // namespace image_test
