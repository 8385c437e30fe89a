// Pictures from outside decoded under limits: refusals by size, content and header, the
// downscale of large pictures, PNGs and JPEGs compared with what pngtopnm and djpeg make of
// the same files, EXIF orientations, and the RGBA PNG writer.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "quorvant_create/picture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace picture_test {

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace qp = quorvant_create::picture;
using Kind = qp::DecodeError::Kind;

// Most significant byte first, as PNG wants its lengths, sizes and checksums: 8193 becomes 0, 0,
// 0x20, 0x01.
void put32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// A PNG written here chunk by chunk; `raw_rows` already carry their filter bytes.
Bytes png(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t type, const Bytes& raw_rows,
          const Bytes& plte = {}, const Bytes& trns = {}) {
    Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The length counts the data alone, while the checksum runs over the four-letter name and the
    // data together. This is why the two are joined in `body` before crc32 is called.
    auto chunk = [&](const char* name, const Bytes& data) {
        put32(out, static_cast<std::uint32_t>(data.size()));
        Bytes body(name, name + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        put32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    };
    Bytes ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    // The three zeros are the compression method, the filter method and no interlacing.
    ihdr.insert(ihdr.end(), {depth, type, 0, 0, 0});
    chunk("IHDR", ihdr);
    // PNG requires the palette before the transparency chunk, and both before the image data.
    if (!plte.empty()) chunk("PLTE", plte);
    if (!trns.empty()) chunk("tRNS", trns);
    // Empty rows leave out IDAT altogether. The limit tests use this for files that announce a
    // size but carry no pixels.
    if (!raw_rows.empty()) {
        // `size` goes in as the room available and comes out as the bytes written, so the buffer
        // is shortened to it before it becomes a chunk.
        uLongf size = compressBound(static_cast<uLong>(raw_rows.size()));
        Bytes z(size);
        compress2(z.data(), &size, raw_rows.data(), static_cast<uLong>(raw_rows.size()), 1);
        z.resize(size);
        chunk("IDAT", z);
    }
    chunk("IEND", {});
    return out;
}

// Rows of `bytes_per_row` bytes each from `sample(x_byte, y)`, each led by filter type 0.
template <class F>
Bytes rows(std::uint32_t h, std::size_t bytes_per_row, F&& sample) {
    Bytes r;
    r.reserve((bytes_per_row + 1) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        // Filter type 0 stores the row as it is, so the sample bytes need no prediction from the
        // row above or the pixel to the left.
        r.push_back(0);
        for (std::size_t x = 0; x < bytes_per_row; ++x) r.push_back(static_cast<std::uint8_t>(sample(x, y)));
    }
    return r;
}

// A netpbm file (P5 or P6, maxval 255 or 65535) as its header values and samples.
struct Pnm {
    // Stays 0 for an unknown magic number, which makes the expected sample count 0 as well.
    int channels = 0;
    std::uint32_t width = 0, height = 0;
    unsigned maxval = 0;
    std::vector<unsigned> samples;
};

// Takes the magic, width, height and maxval as words parted by white space and the rest as binary
// samples. The header must hold no comment lines, and std::stoul throws when a number is missing.
Pnm read_pnm(const std::string& text) {
    Pnm p;
    std::size_t at = 0;
    auto token = [&] {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        const std::size_t start = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        return text.substr(start, at - start);
    };
    const std::string magic = token();
    p.channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    p.width = static_cast<std::uint32_t>(std::stoul(token()));
    p.height = static_cast<std::uint32_t>(std::stoul(token()));
    p.maxval = static_cast<unsigned>(std::stoul(token()));
    // Exactly one white space byte separates maxval from the samples. Skipping more would swallow
    // samples whose value happens to be a space or a line break, such as 32 or 10.
    ++at;
    const std::size_t count = std::size_t{p.width} * p.height * static_cast<std::size_t>(p.channels);
    const std::size_t step = p.maxval > 255 ? 2 : 1;
    // A short file ends the loop early instead of reading past the text, so `samples` is then
    // smaller than the header promises.
    for (std::size_t i = 0; i < count && at + step <= text.size(); ++i, at += step) {
        const auto hi = static_cast<unsigned char>(text[at]);
        // Two-byte samples have the high byte first: 0x12, 0x34 gives 0x1234.
        p.samples.push_back(step == 2 ? hi << 8 | static_cast<unsigned char>(text[at + 1]) : hi);
    }
    return p;
}

std::string save(const quorvant_testkit::TempDir& dir, const std::string& name, const Bytes& b) {
    const std::string path = dir.file(name);
    quorvant_testkit::write_file(path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    return path;
}

Pnm peer(const std::vector<std::string>& argv) {
    const auto r = quorvant_testkit::run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << argv[0] << ": " << r.err;
    return read_pnm(r.out);
}

// Rounds to the nearest step by adding half the divisor: 32768 of 65535 gives 8388607 / 65535 =
// 128. The largest product, 65535 × 255, fits in 32 bits. maxval must not be 0.
std::uint8_t to8(unsigned v, unsigned maxval) {
    return static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
}

TEST(PictureLimits, RefusedBySizeContentAndHeaderBeforeDecoding) {
    Bytes small = png(2, 2, 8, 0, rows(2, 2, [](std::size_t, std::uint32_t) { return 7; }));
    // Filled with zeros up to the limit, this is a valid small PNG whose length alone is at the
    // edge, so the next case differs from it by a single byte.
    Bytes exact = small;
    exact.resize(qp::kMaxInput, 0);  // bytes after IEND are never read
    Bytes over = exact;
    over.push_back(0);
    Bytes gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    Bytes webp{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '};
    Bytes bmp{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    Bytes tiff{'I', 'I', 42, 0, 8, 0, 0, 0};
    struct Row {
        const char* what;
        Bytes bytes;
        // No value means that the picture has to be accepted.
        std::optional<Kind> refused;
    };
    // The size cases reach different limits. 8193 is one more than the 8192 that the scaling test
    // accepts, while 6000 × 6000 stays below that on both sides and is refused for its 36 million
    // pixels. A width of 0 counts as TooLarge too. The damaged file has 13 bytes of rows, one of
    // the four that a 4 × 4 RGB picture needs.
    const Row table[] = {
        {"exactly 4 MiB", exact, std::nullopt},
        {"one byte more", over, Kind::TooLarge},
        {"GIF", gif, Kind::Unsupported},
        {"WebP", webp, Kind::Unsupported},
        {"BMP", bmp, Kind::Unsupported},
        {"TIFF", tiff, Kind::Unsupported},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, Kind::Unsupported},
        {"empty", Bytes{}, Kind::Unsupported},
        {"two JPEG bytes", Bytes{0xFF, 0xD8}, Kind::Unsupported},
        // Only the header: no pixel data would be there to decode.
        {"8193 wide", png(8193, 1, 8, 0, {}), Kind::TooLarge},
        {"8193 high", png(1, 8193, 8, 0, {}), Kind::TooLarge},
        {"6000 x 6000", png(6000, 6000, 8, 0, {}), Kind::TooLarge},
        {"no width", png(0, 5, 8, 0, {}), Kind::TooLarge},
        {"damaged", png(4, 4, 8, 2, Bytes(13, 0)), Kind::Failed},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        const auto r = qp::decode_limited(row.bytes);
        if (!row.refused) {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(r->width, 2u);
            continue;
        }
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, *row.refused);
        // A failed decode must say why; for the other refusals the kind is enough here.
        if (*row.refused == Kind::Failed) {
            EXPECT_FALSE(r.error().detail.empty());
        }
    }
}

TEST(PictureLimits, LargePicturesAreScaledDownByAreaAveraging) {
    struct Row {
        std::uint32_t w, h, tw, th;
    };
    // 2896 × 1448 is 4,193,408 pixels, just under 2048 × 2048 = 4,194,304, and keeps the 2:1
    // shape. 8192 × 100 has few pixels but is halved to a width of 4096. The last two rows have
    // exactly 4,194,304 pixels and sides of at most 4096, and stay as they are.
    const Row table[] = {{6000, 3000, 2896, 1448}, {8192, 100, 4096, 50}, {4096, 1024, 4096, 1024}, {2048, 2048, 2048, 2048}};
    for (const Row& row : table) {
        SCOPED_TRACE(std::to_string(row.w) + " x " + std::to_string(row.h));
        // Left half black, right half white in columns of two: the average keeps the halves.
        const Bytes file = png(row.w, row.h, 8, 0, rows(row.h, row.w, [&](std::size_t x, std::uint32_t) {
                                   return x < row.w / 2 ? 0 : 255;
                               }));
        const auto r = qp::decode_limited(file);
        ASSERT_TRUE(r.has_value()) << r.error().detail;
        EXPECT_EQ(r->width, row.tw);
        EXPECT_EQ(r->height, row.th);
        // One sample per pixel: a grey source stays grey through the scaling.
        ASSERT_EQ(r->samples.size(), std::size_t{row.tw} * row.th);
        // The corners and a point a quarter of the way along the last row lie well inside one
        // half, where an average of equal samples must give exactly 0 or 255.
        EXPECT_EQ(r->samples[0], 0);
        EXPECT_EQ(r->samples[row.tw - 1], 255);
        EXPECT_EQ(r->samples[std::size_t{row.th - 1} * row.tw + row.tw / 4], 0);
    }
}

TEST(PicturePeers, PngsDecodeToWhatPngtopnmGives) {
    if (!quorvant_testkit::tool_exists("pngtopnm")) GTEST_SKIP() << "pngtopnm missing";
    const quorvant_testkit::TempDir dir;
    // Changes along both axes, so swapped rows or shifted bytes do not go unnoticed.
    auto wave = [](std::size_t x, std::uint32_t y) { return (x * 37 + y * 11) % 256; };
    const Bytes plte{255, 0, 0, 0, 255, 0, 0, 0, 255, 250, 250, 250};
    struct Row {
        const char* name;
        Bytes file;
        bool alpha;
    };
    // The byte counts follow from width and format: 16 pixels of 2 bits are 4 bytes, 5 grey and
    // alpha pixels of 16 bits are 20, and 6 RGB pixels of 16 bits are 36. The palette has four
    // colours but three transparency values; PNG treats the one left over as opaque.
    const Row table[] = {
        {"grey", png(13, 7, 8, 0, rows(7, 13, wave)), false},
        {"grey 2-bit", png(16, 3, 2, 0, rows(3, 4, wave)), false},
        {"palette with transparency",
         png(9, 5, 8, 3, rows(5, 9, [](std::size_t x, std::uint32_t y) { return (x + y) % 4; }), plte, {255, 128, 0}),
         true},
        {"grey and alpha 16-bit", png(5, 4, 16, 4, rows(4, 20, wave)), true},
        {"RGB 16-bit", png(6, 3, 16, 2, rows(3, 36, wave)), false},
        {"RGBA", png(11, 6, 8, 6, rows(6, 44, wave)), true},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        const std::string path = save(dir, "p.png", row.file);
        const auto ours = qp::decode_limited(row.file);
        ASSERT_TRUE(ours.has_value()) << ours.error().detail;
        // Brings the different channel counts and depths to one layout of four bytes per pixel,
        // which can be compared in a single loop.
        const Bytes rgba = qp::to_rgba8(*ours);
        const Pnm colour = peer({"pngtopnm", path});
        ASSERT_EQ(colour.width, ours->width);
        ASSERT_EQ(colour.height, ours->height);
        // pngtopnm leaves transparency out of its normal output and writes it as a separate grey
        // picture with -alpha, so a second run is needed.
        const Pnm alpha = row.alpha ? peer({"pngtopnm", "-alpha", path}) : Pnm{};
        const std::size_t count = std::size_t{colour.width} * colour.height;
        ASSERT_EQ(colour.samples.size(), count * static_cast<std::size_t>(colour.channels));
        for (std::size_t i = 0; i < count; ++i) {
            for (int k = 0; k < 3; ++k) {
                // A grey file has one sample per pixel in the tool's output, which is compared
                // with red, green and blue in turn.
                const unsigned v = colour.samples[i * static_cast<std::size_t>(colour.channels) +
                                                  static_cast<std::size_t>(colour.channels == 3 ? k : 0)];
                ASSERT_EQ(rgba[i * 4 + static_cast<std::size_t>(k)], to8(v, colour.maxval)) << "pixel " << i;
            }
            // Without transparency in the source the fourth byte must be fully opaque.
            const std::uint8_t a = row.alpha ? to8(alpha.samples[i], alpha.maxval) : 255;
            ASSERT_EQ(rgba[i * 4 + 3], a) << "pixel " << i;
        }
    }
}

// ---- JPEGs made with libjpeg, with an EXIF orientation.

Bytes exif_app1(int orientation) {
    // The same single-entry directory as a little-endian TIFF, with the orientation in the low
    // byte of its value field.
    const auto o = static_cast<std::uint8_t>(orientation);
    return Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0,
                 1,   0,   0,   0,   o, 0, 0, 0, 0, 0, 0, 0};
}

// Orientation 0 writes no EXIF segment at all.
Bytes jpeg(std::uint32_t w, std::uint32_t h, int orientation) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    // The marker has to go between the start of compression and the first scanline.
    if (orientation != 0) {
        const Bytes app1 = exif_app1(orientation);
        jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    std::vector<std::uint8_t> row(std::size_t{w} * 3);
    while (c.next_scanline < h) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // Red grows with x, green with y, and blue jumps at the middle column, so a mirrored,
            // flipped or transposed result differs from the expected one.
            row[x * 3] = static_cast<std::uint8_t>(x * 255 / w);
            row[x * 3 + 1] = static_cast<std::uint8_t>(c.next_scanline * 255 / h);
            row[x * 3 + 2] = static_cast<std::uint8_t>(x < w / 2 ? 40 : 200);
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&c, &line, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

TEST(PicturePeers, JpegsStandUprightForEveryOrientation) {
    if (!quorvant_testkit::tool_exists("djpeg")) GTEST_SKIP() << "djpeg missing";
    const quorvant_testkit::TempDir dir;
    // Unequal sides reveal swapped axes, and 10 rows do not fill whole 8 × 8 blocks, so the
    // padding of the last block must not slip into the turned picture.
    constexpr std::uint32_t w = 24, h = 10;
    for (int orientation = 0; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const Bytes file = jpeg(w, h, orientation);
        // djpeg ignores the EXIF orientation, so its output is the picture as stored, against
        // which the upright one is looked up.
        const Pnm stored = peer({"djpeg", "-pnm", save(dir, "o.jpg", file)});
        ASSERT_EQ(stored.width, w);
        const auto ours = qp::decode_limited(file);
        ASSERT_TRUE(ours.has_value()) << ours.error().detail;
        const bool quarter = orientation >= 5;
        ASSERT_EQ(ours->width, quarter ? h : w);
        ASSERT_EQ(ours->height, quarter ? w : h);
        ASSERT_EQ(ours->channels, 3);
        for (std::uint32_t oy = 0; oy < ours->height; ++oy) {
            for (std::uint32_t ox = 0; ox < ours->width; ++ox) {
                // Where the upright pixel was stored (EXIF: 2 mirror, 3 half turn, 4 flip,
                // 5 transpose, 6 quarter turn clockwise, 7 transverse, 8 counter-clockwise).
                std::uint32_t sx = ox, sy = oy;
                // Goes backwards from the upright pixel to its stored place. For orientation 6 the
                // upright corner (0, 0) comes from x = 0, y = 9, the stored bottom-left corner.
                // Values 0 and 1 fall to the default and compare the pictures without a turn.
                switch (orientation) {
                case 2: sx = w - 1 - ox; break;
                case 3: sx = w - 1 - ox; sy = h - 1 - oy; break;
                case 4: sy = h - 1 - oy; break;
                case 5: sx = oy; sy = ox; break;
                case 6: sx = oy; sy = h - 1 - ox; break;
                case 7: sx = w - 1 - oy; sy = h - 1 - ox; break;
                case 8: sx = w - 1 - oy; sy = ox; break;
                default: break;
                }
                // The comparison is exact, with no margin for JPEG loss: both sides decode the
                // same file, and turning only moves samples.
                for (std::size_t k = 0; k < 3; ++k)
                    ASSERT_EQ(ours->samples[(std::size_t{oy} * ours->width + ox) * 3 + k],
                              stored.samples[(std::size_t{sy} * w + sx) * 3 + k])
                        << ox << ", " << oy;
            }
        }
    }
}

TEST(PictureLimits, ATruncatedJpegIsADecodeFailureWithTheDecodersText) {
    Bytes file = jpeg(64, 64, 0);
    // Losing the second half leaves a file that still starts like a JPEG, so it is not refused as
    // an unknown format.
    file.resize(file.size() / 2);
    const auto r = qp::decode_limited(file);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Failed);
    EXPECT_FALSE(r.error().detail.empty());
    // A JPEG header asking for more than the source limit is refused before its pixels.
    Bytes huge = jpeg(16, 16, 0);
    // The SOF0 frame header holds the height and width after its length and precision.
    for (std::size_t i = 0; i + 9 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            // 0x2001 is 8193. The width stays 16, so the picture has just 131,088 pixels and is
            // refused for the length of its side.
            huge[i + 5] = 0x20, huge[i + 6] = 0x01;  // 8193 high
            break;
        }
    }
    const auto refused = qp::decode_limited(huge);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, Kind::TooLarge);
}

TEST(PictureWriter, RgbaPngRoundTripsAndCarriesNoExtraChunks) {
    constexpr std::uint32_t w = 7, h = 5;
    Bytes rgba(std::size_t{w} * h * 4);
    // 29 is odd, so the 140 bytes all have different values, and a swapped channel or a shifted
    // row cannot go unnoticed.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 29 % 256);
    const auto file = qp::encode_rgba_png(rgba, w, h);
    ASSERT_TRUE(file.has_value()) << file.error();
    // 33 bytes are the signature of 8 and the IHDR chunk of 25. The check comes first because the
    // next lines index into that header: 8 signature, 8 chunk head and 8 size bytes put the depth
    // at offset 24.
    ASSERT_GT(file->size(), 33u);
    EXPECT_EQ((*file)[24], 8);  // bit depth
    EXPECT_EQ((*file)[25], 6);  // RGBA
    const std::string text(file->begin(), file->end());
    EXPECT_EQ(text.find("iCCP"), std::string::npos);
    EXPECT_EQ(text.find("eXIf"), std::string::npos);
    const auto back = qp::decode_limited(*file);
    ASSERT_TRUE(back.has_value());
    // PNG is lossless, so the bytes must come back unchanged, alpha included.
    EXPECT_EQ(qp::to_rgba8(*back), rgba);
    // One RGBA pixel takes four bytes, so three are refused.
    EXPECT_FALSE(qp::encode_rgba_png(Bytes(3), 1, 1).has_value());
}

}  // namespace

}  // namespace picture_test
