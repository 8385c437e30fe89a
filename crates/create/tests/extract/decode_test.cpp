// Image XObjects to files: sample unpacking and conversion, masks, colour keys, the JPEG paths
// and the limits, over small generated images.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <zlib.h>

#include "extract_support.hpp"
#include "quorvant_create/extract.hpp"
#include "quorvant_create/jpeg.hpp"

namespace {

using namespace extract_test;
namespace ex = quorvant_create::extract;

// Runs one image through the exporter and reads the resulting PNG back. A refusal is recorded with
// ADD_FAILURE, as ASSERT can't return a value, and the empty Png then fails the caller's own
// checks.
Png png_of(const Doc& doc, const Stream& s) {
    auto file = ex::image(doc, s);
    if (!file) {
        ADD_FAILURE() << "no file: " << file.error();
        return {};
    }
    EXPECT_EQ(file->ext, "png");
    return read_png(file->bytes);
}

// The data is the stream as stored, so still encoded when the dictionary names a filter. The type
// is the PNG colour type, 2 for RGB or 6 for RGBA, and the pixels have three or four bytes each to
// match; grey is expected as three equal channels.
struct PixelCase {
    const char* name;
    const char* dict;
    Bytes data;
    int type;
    Bytes pixels;
};

class Pixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(Pixels, ConvertToTheExpectedPngPixels) {
    const auto& c = GetParam();
    // An empty document is enough, because no dictionary in this table refers to another object.
    Doc doc = Doc::new_empty();
    const Png p = png_of(doc, stream(c.dict, c.data));
    EXPECT_EQ(p.type, c.type);
    EXPECT_EQ(p.pixels, c.pixels);
}


// Low depths are stretched to 0..255: 0x6C starts with the two-bit samples 1 and 2, giving 85 and
// 170. In cmyk, inks 128, 0, 0 with black 128 give 127 * 127 / 255 = 63, then 127 and 127. Stencil
// bits 0 and 1 come out white and black. An index above the palette's top is clamped, so 7 reads
// entry 3, and entries missing from a short lookup are black. Key ranges include both ends: 10 and
// 20 turn transparent and 9 stays opaque. A Decode or key of the wrong length is ignored.
INSTANTIATE_TEST_SUITE_P(
    Samples, Pixels,
    ::testing::Values(
        PixelCase{"gray8", "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", {0, 200}, 2,
                  {0, 0, 0, 200, 200, 200}},
        PixelCase{"gray1", "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 >>", {0x40}, 2,
                  {0, 0, 0, 255, 255, 255}},
        PixelCase{"gray2", "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 2 >>", {0x6C}, 2,
                  {85, 85, 85, 170, 170, 170}},
        PixelCase{"gray4", "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4 >>", {0x1F}, 2,
                  {17, 17, 17, 255, 255, 255}},
        PixelCase{"gray16", "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16 >>", {0x12, 0x34}, 2,
                  {0x12, 0x12, 0x12}},
        // Rows start on byte boundaries: 3 one-bit samples a row, two rows.
        PixelCase{"rows_padded", "<< /Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
                  {0xA0, 0x40}, 2, {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0}},
        PixelCase{"bpc_real", "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8.0 >>", {7}, 2,
                  {7, 7, 7}},
        PixelCase{"bpc_absent", "<< /Width 1 /Height 1 /ColorSpace /DeviceGray >>", {9}, 2, {9, 9, 9}},
        PixelCase{"decode_inverts", "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /Decode [1 0] >>", {0, 200}, 2,
                  {255, 255, 255, 55, 55, 55}},
        PixelCase{"decode_wrong_length", "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /Decode [0 1 0 1] >>",
                  {0, 200}, 2, {0, 0, 0, 200, 200, 200}},
        PixelCase{"stencil", "<< /Width 2 /Height 1 /ImageMask true >>", {0x40}, 2, {255, 255, 255, 0, 0, 0}},
        PixelCase{"stencil_decode", "<< /Width 2 /Height 1 /ImageMask true /Decode [1 0] >>", {0x40}, 2,
                  {0, 0, 0, 255, 255, 255}},
        PixelCase{"cmyk", "<< /Width 3 /Height 1 /ColorSpace /DeviceCMYK >>",
                  {0, 0, 0, 255, 255, 0, 0, 0, 128, 0, 0, 128}, 2, {0, 0, 0, 0, 255, 255, 63, 127, 127}},
        PixelCase{"rgb", "<< /Width 1 /Height 1 /ColorSpace /DeviceRGB >>", {1, 2, 3}, 2, {1, 2, 3}},
        PixelCase{"short_rgb_lookup", "<< /Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <0A0B0C>] >>",
                  {0, 1}, 2, {10, 11, 12, 0, 0, 0}},
        PixelCase{"index_clamped",
                  "<< /Width 1 /Height 1 /BitsPerComponent 4 /ColorSpace [/I /G 3 <00112233>] >>", {0x70}, 2,
                  {0x33, 0x33, 0x33}},
        PixelCase{"cmyk_palette", "<< /Width 1 /Height 1 /ColorSpace [/Indexed /DeviceCMYK 0 <FF000000>] >>", {0},
                  2, {0, 255, 255}},
        PixelCase{"key8", "<< /Width 3 /Height 1 /ColorSpace /DeviceGray /Mask [10 20] >>", {9, 10, 20}, 6,
                  {9, 9, 9, 255, 10, 10, 10, 0, 20, 20, 20, 0}},
        PixelCase{"key_wrong_count", "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /Mask [10 20 0 0] >>", {15}, 2,
                  {15, 15, 15}},
        PixelCase{"key_odd", "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /Mask [10 20 30] >>", {15}, 2,
                  {15, 15, 15}},
        PixelCase{"key16", "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16 /Mask [4608 4863] >>",
                  {0x12, 0x34}, 6, {0x12, 0x12, 0x12, 0}},
        // Only high bytes are compared: 0x12FF is inside [4608 4660] too.
        PixelCase{"key16_high_bytes",
                  "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16 /Mask [4608 4660] >>",
                  {0x12, 0xFF}, 6, {0x12, 0x12, 0x12, 0}},
        // The key is compared with palette indices, before the lookup.
        PixelCase{"key_palette", "<< /Width 2 /Height 1 /ColorSpace [/I /G 1 (ab)] /Mask [1 1] >>", {0, 1}, 6,
                  {0x61, 0x61, 0x61, 255, 0x62, 0x62, 0x62, 0}},
        PixelCase{"filter_array", "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /Filter [/AHx] >>",
                  {'4', '1', '>'}, 2, {0x41, 0x41, 0x41}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Most refusals come before the samples are looked at, so their data can be empty; the others
// carry just enough bytes to reach the check they are meant for.
struct MessageCase {
    const char* name;
    const char* dict;
    Bytes data;
    const char* message;
};

class Messages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Messages, RefuseWithTheirMessage) {
    const auto& c = GetParam();
    Doc doc = Doc::new_empty();
    auto file = ex::image(doc, stream(c.dict, c.data));
    // The streamed extension is evaluated only when the assertion fails, that is when a file does
    // exist, so the dereference is valid.
    ASSERT_FALSE(file) << file->ext;
    EXPECT_EQ(file.error(), c.message);
}

// The cases also pin the order of the checks. The overflowing case has no colour space, yet its
// size is what gets reported, and its product doesn't fit in 64 bits, so it must be refused and
// not wrap to a small number. 10000 by 10001 is 100010000 pixels, just past the limit of
// 100000000. Data is measured in whole rows: nine one-bit samples need two bytes, so one byte is
// too short.
INSTANTIATE_TEST_SUITE_P(
    Refusals, Messages,
    ::testing::Values(
        MessageCase{"jpeg_inside", "<< /Width 1 /Height 1 /Filter [/FlateDecode /DCTDecode] >>", {},
                    "JPEG images inside other filters can't be exported yet"},
        MessageCase{"jpx", "<< /Width 1 /Height 1 /Filter /JPXDecode >>", {}, "JPEG 2000 images can't be exported yet"},
        MessageCase{"jbig2", "<< /Width 1 /Height 1 /Filter [/JBIG2Decode] >>", {}, "JBIG2 images can't be exported yet"},
        MessageCase{"ccitt", "<< /Width 1 /Height 1 /Filter /CCF >>", {}, "CCITT fax images can't be exported yet"},
        MessageCase{"too_large", "<< /Width 10000 /Height 10001 /ColorSpace /DeviceGray >>", {},
                    "10000 \u00d7 10001 is too large to export"},
        MessageCase{"overflowing", "<< /Width 9223372036854775807 /Height 9223372036854775807 >>", {},
                    "9223372036854775807 \u00d7 9223372036854775807 is too large to export"},
        MessageCase{"no_size", "<< /Height 4 /ColorSpace /DeviceGray >>", {}, "the image has no size"},
        MessageCase{"width_reference", "<< /Width 5 0 R /Height 4 /ColorSpace /DeviceGray >>", {},
                    "the image has no size"},
        MessageCase{"negative", "<< /Width -1 /Height 4 >>", {}, "the image has no size"},
        MessageCase{"bpc12", "<< /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 12 >>", {0, 0},
                    "12 bits per component isn't supported"},
        MessageCase{"short_data", "<< /Width 2 /Height 2 /ColorSpace /DeviceGray >>", {1, 2, 3},
                    "the image data is shorter than its size says"},
        MessageCase{"short_row", "<< /Width 9 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 >>", {0xFF},
                    "the image data is shorter than its size says"},
        MessageCase{"no_space", "<< /Width 1 /Height 1 >>", {0}, "the image has no colour space"},
        MessageCase{"lab", "<< /Width 1 /Height 1 /ColorSpace [/Lab << >>] >>", {0},
                    "Lab images can't be exported yet"},
        // The size gate holds at its limit: 10000 × 10000 is accepted and fails only on its data.
        MessageCase{"at_the_limit", "<< /Width 10000 /Height 10000 /ColorSpace /DeviceRGB >>", {1, 2, 3},
                    "the image data is shorter than its size says"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ImageDecoding, AFilterAfterTheJpegFilterFailsInTheStreamDecoding) {
    Doc doc = Doc::new_empty();
    const Stream s = stream("<< /Width 1 /Height 1 /ColorSpace /DeviceGray /Filter [/DCTDecode /FlateDecode] >>",
                            {1, 2, 3, 4});
    auto file = ex::image(doc, s);
    ASSERT_FALSE(file);
    // The expected text is taken from the stream's own decoder with a limit of 1 GiB, so the
    // exporter must pass that message on unchanged. The next check makes sure it is the decoding
    // error and not some other one.
    EXPECT_EQ(file.error(), s.decoded_within(std::size_t{1} << 30).error().message());
    EXPECT_NE(file.error().find("stream data could not be decoded"), std::string::npos) << file.error();
}

Bytes jpeg_of(std::uint32_t w, std::uint32_t h, int components) {
    Bytes rows(std::size_t{w} * h * static_cast<std::size_t>(components));
    // A repeatable pattern with some variety: 0, 37, 74 and so on up to 222, then 259 % 251 = 8.
    // The remainder is at most 250, so it fits in a byte.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 37 % 251);
    auto file = quorvant_create::jpeg_codec::encode(rows, w, h, components, 90);
    EXPECT_TRUE(file);
    // An encoding failure is recorded by the EXPECT and yields empty bytes, so the tests that use
    // the result fail as well.
    return file ? *file : Bytes{};
}

TEST(ImageDecoding, StoredJpegsAreHandedOutByteForByte) {
    Doc doc = Doc::new_empty();
    // The JPEG is 8 by 4 with three components, and the dictionaries below agree with that or
    // contradict it on purpose. A missing or huge size, which makes the exporter refuse raw
    // samples, does not matter here, since the stored bytes are handed out without decoding.
    const Bytes jpeg = jpeg_of(8, 4, 3);
    for (const char* d : {"<< /Width 8 /Height 4 /ColorSpace /DeviceRGB /Filter /DCTDecode >>",
                          "<< /Width 8 /Height 4 /ColorSpace /DeviceRGB /Filter [/DCT] >>",
                          // no usable size
                          "<< /Height 4 /ColorSpace /DeviceRGB /Filter /DCTDecode >>",
                          "<< /Width 100000 /Height 100000 /Filter /DCTDecode >>",
                          // a palette JPEG is always kept, even under a colour key
                          "<< /Width 8 /Height 4 /ColorSpace [/Indexed /DeviceRGB 0 <000000>] /Filter /DCTDecode "
                          "/Mask [0 0] >>",
                          // CMYK with an inverting Decode
                          "<< /Width 8 /Height 4 /ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0] /Filter /DCTDecode >>",
                          // CMYK that is not really a CMYK JPEG: decoding is refused, the JPEG kept
                          "<< /Width 8 /Height 4 /ColorSpace /DeviceCMYK /Filter /DCTDecode >>",
                          // a colour key with another pair count leaves no alpha
                          "<< /Width 8 /Height 4 /ColorSpace /DeviceRGB /Mask [0 10] /Filter /DCTDecode >>"}) {
        auto file = ex::image(doc, stream(d, jpeg));
        ASSERT_TRUE(file) << d << ": " << file.error();
        EXPECT_EQ(file->ext, "jpg") << d;
        EXPECT_EQ(file->bytes, jpeg) << d;
    }
}

TEST(ImageDecoding, AJpegWithAMaskBecomesAPngWithAlpha) {
    Doc doc = Doc::new_empty();
    const Bytes jpeg = jpeg_of(4, 2, 3);
    // The mask has the size of the image, so no resampling takes place and its eight samples must
    // turn up unchanged as alpha.
    const auto mask = doc.add(Object(stream("<< /Width 4 /Height 2 /ColorSpace /DeviceGray >>", {0, 50, 100, 150, 200, 250, 255, 1})));
    // JPEG is lossy, so the pattern from jpeg_of can't serve as the expected colour. Decoding the
    // same bytes with the same codec gives values that can be compared exactly.
    auto decoded = quorvant_create::jpeg_codec::decode(jpeg, {});
    ASSERT_EQ(decoded.outcome, quorvant_create::jpeg_codec::Decoded::Outcome::Ok);
    const Png p = png_of(doc, stream(fmt::format("<< /Width 4 /Height 2 /ColorSpace /DeviceRGB /Filter /DCTDecode "
                                                 "/SMask {} {} R >>", mask.num, mask.generation),
                                     jpeg));
    ASSERT_EQ(p.type, 6);
    // 4 * 2 pixels of four bytes each.
    ASSERT_EQ(p.pixels.size(), 32u);
    for (std::size_t i = 0; i < 8; ++i) {
        // Source pixels are three bytes apart and the output's four. Only the first channel is
        // compared.
        EXPECT_EQ(p.pixels[4 * i], decoded.pixels[3 * i]);
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into further macro arguments.
        EXPECT_EQ(p.pixels[4 * i + 3], (Bytes{0, 50, 100, 150, 200, 250, 255, 1}[i]));
    }
    // A gray colour space over an RGB JPEG is converted to gray.
    const Png g = png_of(doc, stream(fmt::format("<< /Width 4 /Height 2 /ColorSpace /DeviceGray /Filter /DCTDecode "
                                                 "/SMask {} 0 R >>", mask.num),
                                     jpeg));
    ASSERT_EQ(g.pixels.size(), 32u);
    EXPECT_EQ(g.pixels[0], g.pixels[1]);
    EXPECT_EQ(g.pixels[1], g.pixels[2]);
    // A JPEG whose frame is not the dictionary's size is kept.
    auto kept = ex::image(doc, stream(fmt::format("<< /Width 5 /Height 2 /ColorSpace /DeviceRGB /Filter /DCTDecode "
                                                  "/SMask {} 0 R >>", mask.num),
                                      jpeg));
    ASSERT_TRUE(kept);
    // The mask alone would have called for a PNG. With a width of 5 against the JPEG's 4 the
    // stored file wins, and the transparency is lost.
    EXPECT_EQ(kept->ext, "jpg");
}

TEST(ImageDecoding, MasksAreReadResampledOrDropped) {
    Doc doc = Doc::new_empty();
    const Bytes gray(16, 100);
    // Without a colour space or depth the mask is still read, as 8-bit grey. Both of its rows are
    // 0, 255.
    const auto small = doc.add(Object(stream("<< /Width 2 /Height 2 >>", {0, 255, 0, 255})));
    const auto no_width = doc.add(Object(stream("<< /Width 0 /Height 2 >>", {0, 255, 0, 255})));
    // Each row of four one-bit samples takes a whole byte, with the low four bits as padding. 0xF0
    // is thus a row of ones, and the mask is ones in the top two rows and zeros in the bottom two.
    const auto stencil = doc.add(Object(stream("<< /Width 4 /Height 4 /ImageMask true >>", {0xF0, 0xF0, 0, 0})));
    auto image_with = [&](std::string entry) {
        return stream("<< /Width 4 /Height 4 /ColorSpace /DeviceGray " + entry + " >>", gray);
    };
    // A 2 × 2 soft mask on a 4 × 4 image: resampled, dark on the left, light on the right.
    const Png p = png_of(doc, image_with(fmt::format("/SMask {} 0 R", small.num)));
    ASSERT_EQ(p.type, 6);
    ASSERT_EQ(p.pixels.size(), 64u);
    for (std::size_t y = 0; y < 4; ++y) {
        // A row is 16 bytes, with the alphas at offsets 3, 7, 11 and 15. The outer two must be
        // exactly the mask's values; the inner two need only rise from left to right, so the test
        // doesn't depend on the exact resampling weights.
        const std::uint8_t* row = p.pixels.data() + y * 16;
        EXPECT_EQ(row[3], 0);
        EXPECT_LT(row[7], row[11]);
        EXPECT_EQ(row[15], 255);
    }
    // /Width 0: the mask is dropped and the image comes out without alpha.
    EXPECT_EQ(png_of(doc, image_with(fmt::format("/SMask {} 0 R", no_width.num))).type, 2);
    // A direct /SMask is not a mask.
    EXPECT_EQ(png_of(doc, image_with("/SMask << /Width 4 /Height 4 >>")).type, 2);
    // An explicit stencil mask: painted samples (1 after the inversion) are transparent.
    const Png m = png_of(doc, image_with(fmt::format("/Mask {} 0 R", stencil.num)));
    ASSERT_EQ(m.type, 6);
    EXPECT_EQ(m.pixels[3], 0);
    // Pixel 8 is the first of the third row, where the stencil holds 0 and leaves the image
    // opaque. The soft mask is 0 at the same place, so the next check can tell from this one alpha
    // which of the two masks was used.
    EXPECT_EQ(m.pixels[4 * 8 + 3], 255);
    // A soft mask wins over an explicit one.
    EXPECT_EQ(png_of(doc, image_with(fmt::format("/SMask {} 0 R /Mask {} 0 R", small.num, stencil.num))).pixels[4 * 8 + 3],
              0);
}

TEST(ImageDecoding, MatteUnpremultipliesTruncatingTowardZero) {
    Doc doc = Doc::new_empty();
    // A matte of 1 is 255 in samples. Each colour becomes 255 + (c - 255) * 255 / alpha, so 255
    // stays. For 128 at alpha 128 the second term is -32385 / 128 = -253.008, which truncates to
    // -253 and gives 2; rounding down would give -254 and 1.
    const auto smask = doc.add(Object(stream("<< /Width 2 /Height 1 /Matte [1] >>", {128, 128})));
    const Png p = png_of(doc, stream(fmt::format("<< /Width 2 /Height 1 /ColorSpace /DeviceGray /SMask {} 0 R >>",
                                                 smask.num),
                                     {255, 128}));
    EXPECT_EQ(p.pixels, (Bytes{255, 255, 255, 128, 2, 2, 2, 128}));
    // The matte of /SMask applies even when the alpha came from a colour key; alpha 0 keeps.
    const auto broken = doc.add(Object(stream("<< /Width 0 /Height 1 /Matte [1] >>", {})));
    const Png k = png_of(doc, stream(fmt::format("<< /Width 2 /Height 1 /ColorSpace /DeviceGray /SMask {} 0 R "
                                                 "/Mask [0 0] >>", broken.num),
                                     {0, 128}));
    EXPECT_EQ(k.pixels, (Bytes{0, 0, 0, 0, 128, 128, 128, 255}));
}

TEST(ImageDecoding, UnpackKeepsRawValuesAndHighBytes) {
    // The arguments after the data are width, height, components and bits. 0xE4 is 11 10 01 00 in
    // binary, so the result is 3, 2, 1, 0: raw values, not stretched to 255, which palette indices
    // and colour keys depend on.
    EXPECT_EQ(ex::unpack(Bytes{0xE4}, 4, 1, 1, 2), (Bytes{3, 2, 1, 0}));
    EXPECT_EQ(ex::unpack(Bytes{0x12, 0x34, 0x56, 0x78}, 1, 1, 2, 16), (Bytes{0x12, 0x56}));
    // Bytes beyond the needed size are ignored, while too few give no result at all.
    EXPECT_EQ(ex::unpack(Bytes{1, 2, 3, 9}, 3, 1, 1, 8), (Bytes{1, 2, 3}));
    EXPECT_FALSE(ex::unpack(Bytes{1, 2}, 3, 1, 1, 8));
}

TEST(ImageDecoding, FlateBeyondTheDecodeCapFailsWithTheStoreText) {
    // 1 GiB and one byte of zeros, deflated to about a megabyte.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    // The output buffer is never refilled, so it must hold the whole compressed stream; 2 MiB is
    // ample for about a megabyte.
    Bytes out(2 << 20), zeros(1 << 20);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // 1024 passes feed 1 MiB each, and the last one adds a single byte, for 1073741825 in total.
    // Only that pass uses Z_FINISH, and Z_STREAM_END shows that the stream was written to its end.
    for (int k = 0; k <= 1024; ++k) {
        z.next_in = zeros.data();
        z.avail_in = k == 1024 ? 1 : static_cast<uInt>(zeros.size());
        ASSERT_EQ(deflate(&z, k == 1024 ? Z_FINISH : Z_NO_FLUSH), k == 1024 ? Z_STREAM_END : Z_OK);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    Doc doc = Doc::new_empty();
    // The size is chosen to get past the earlier gate: 32768 * 3000 is 98304000 pixels, under the
    // limit of 100000000. The image needs only 294912000 bytes, so what fails is the decoding of
    // the whole stream.
    const Stream s = stream("<< /Width 32768 /Height 3000 /ColorSpace /DeviceRGB /Filter /FlateDecode >>", out);
    auto file = ex::image(doc, s);
    ASSERT_FALSE(file);
    // The number is 1 GiB, one byte less than the stream inflates to, so the test sits right at
    // the edge of the cap.
    EXPECT_EQ(file.error(), "stream data could not be decoded: decoded output exceeds the limit of 1073741824 bytes");
}

}  // namespace
