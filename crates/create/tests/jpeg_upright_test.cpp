// Camera JPEGs turned upright by their EXIF orientation before they are embedded: pictures made
// here with libjpeg, decoded again to see where their pixels land.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_create/images.hpp"

namespace jpeg_upright_test {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;
namespace qc = quorvant_create;

// The four quarters of every stored picture, top-left, top-right, bottom-left, bottom-right.
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
// Index 0 to 3 is row times two plus column, the same order in which the expected quarters and the
// sampling points are listed further down.
constexpr std::array<Rgb, 4> kQuarters{kRed, kGreen, kBlue, kWhite};
// The sides differ so that a quarter turn shows in the width and height. The quarters meet at x =
// 32 and y = 16, both multiples of 8, so no 8 × 8 JPEG block mixes two colours.
constexpr std::uint32_t kWidth = 64, kHeight = 32;

// The levels lie 60 apart, more than the 40 that near() tolerates, so a grey quarter in the wrong
// place cannot pass for its neighbour.
int grey_of(const Rgb& c) { return c == kRed ? 40 : c == kGreen ? 100 : c == kBlue ? 160 : 220; }

enum class Kind : std::uint8_t { Colour, Grey, AdobeCmyk };

struct Source {
    Kind kind = Kind::Colour;
    // When false, no JFIF segment is written and the density fields below never reach the file,
    // because that segment is what carries them.
    bool jfif = true;
    std::uint8_t units = 0;
    std::uint16_t x_density = 1, y_density = 1;
    std::vector<Bytes> app1;  // payloads, written after the JFIF segment
    Bytes icc;                // one ICC_PROFILE chunk when not empty
};

// A 64 × 32 picture of four coloured quarters, at full quality without chroma subsampling so
// that every quarter keeps its colour up to its edge.
Bytes make_jpeg(const Source& s) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // With a null pointer and size 0, jpeg_mem_dest allocates the buffer itself. The final address
    // and length are stored by jpeg_finish_compress, and the caller has to free the memory.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    const int n = s.kind == Kind::Grey ? 1 : s.kind == Kind::Colour ? 3 : 4;
    c.input_components = n;
    c.in_color_space = s.kind == Kind::Grey ? JCS_GRAYSCALE : s.kind == Kind::Colour ? JCS_RGB : JCS_CMYK;
    // The input colour space must be set before this call, which derives the stored components
    // from it. The call also resets quality, sampling factors, the JFIF flag and density, so the
    // settings that follow have to come after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    // The defaults give luminance a 2 × 2 factor for colour input, which would halve the chroma
    // resolution and blur the colours across the quarter borders.
    for (int k = 0; k < c.num_components; ++k) c.comp_info[k].h_samp_factor = c.comp_info[k].v_samp_factor = 1;
    c.write_JFIF_header = s.jfif;
    c.density_unit = s.units;
    c.X_density = s.x_density;
    c.Y_density = s.y_density;
    jpeg_start_compress(&c, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline. The JFIF
    // segment is already out by then, and the payloads keep their order in the vector, which
    // decides which EXIF segment comes first.
    for (const Bytes& p : s.app1) jpeg_write_marker(&c, JPEG_APP0 + 1, p.data(), static_cast<unsigned>(p.size()));
    if (!s.icc.empty()) {
        // The zero ends the signature, then come the chunk number and the chunk count: chunk 1 of
        // 1.
        Bytes p{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
        p.insert(p.end(), s.icc.begin(), s.icc.end());
        jpeg_write_marker(&c, JPEG_APP0 + 2, p.data(), static_cast<unsigned>(p.size()));
    }
    std::vector<std::uint8_t> row(kWidth * static_cast<std::size_t>(n));
    while (c.next_scanline < kHeight) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // For scanline 20 and x = 40 the index is 2 + 1 = 3, the white bottom-right quarter.
            const Rgb& q = kQuarters[(c.next_scanline >= kHeight / 2 ? 2 : 0) + (x >= kWidth / 2 ? 1 : 0)];
            std::uint8_t* px = row.data() + x * static_cast<std::size_t>(n);
            if (s.kind == Kind::Grey) {
                px[0] = static_cast<std::uint8_t>(grey_of(q));
            } else if (s.kind == Kind::Colour) {
                for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(q[k]);
            } else {
                // Adobe's inverted inks: 255 is no ink. Red is magenta and yellow, no cyan or black.
                for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(q[k]);
                // With no black ink, converting to RGB as ink times black over 255 gives back the
                // quarter's own colour, so the CMYK case can share the expected values of the RGB
                // cases.
                px[3] = 255;
            }
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&c, &line, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Copied after the finish call, which flushes the last bytes and sets pointer and size, and
    // before the malloc'ed buffer is freed.
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// Builds an APP1 payload with a TIFF header and a single directory entry: tag 0x0112, type 3 (a
// 16-bit number), count 1. The value sits in the first two bytes of a four-byte field, so the
// orientation is that field's first byte in little-endian order and its second in big-endian
// order.
Bytes exif(int orientation, bool little) {
    const auto o = static_cast<std::uint8_t>(orientation);
    Bytes p{'E', 'x', 'i', 'f', 0, 0};
    const Bytes tiff = little ? Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, o, 0, 0, 0, 0, 0, 0, 0}
                              : Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, o, 0, 0, 0, 0, 0, 0};
    p.insert(p.end(), tiff.begin(), tiff.end());
    return p;
}

struct Picture {
    std::uint32_t width = 0, height = 0;
    int components = 0;
    std::uint8_t units = 0;
    std::uint16_t x_density = 0, y_density = 0;
    bool has_app1 = false;
    // Quantisation table 0 of the decoded file, which tells at what quality it was written.
    std::array<unsigned, 64> luma_table{};
    Bytes pixels;  // grey or RGB
    // Grey is repeated into three channels so that one comparison serves both kinds. The
    // coordinates are not checked and must lie inside the picture.
    Rgb at(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = pixels.data() + (std::size_t{y} * width + x) * static_cast<std::size_t>(components);
        return components == 1 ? Rgb{p[0], p[0], p[0]} : Rgb{p[0], p[1], p[2]};
    }
};

Picture decode(const Bytes& b) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, b.data(), static_cast<unsigned long>(b.size()));
    // Has to come before jpeg_read_header: libjpeg drops APP1 segments while reading the header
    // unless told to keep them, and has_app1 would then stay false whatever the file holds.
    jpeg_save_markers(&d, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&d, TRUE);
    Picture p;
    for (auto* m = d.marker_list; m; m = m->next) p.has_app1 |= m->marker == JPEG_APP0 + 1;
    // Without a JFIF segment libjpeg reports units 0 and a density of 1 × 1.
    p.units = d.density_unit;
    p.x_density = d.X_density;
    p.y_density = d.Y_density;
    if (d.quant_tbl_ptrs[0])
        for (int k = 0; k < 64; ++k) p.luma_table[static_cast<std::size_t>(k)] = d.quant_tbl_ptrs[0]->quantval[k];
    jpeg_start_decompress(&d);
    p.width = d.output_width;
    p.height = d.output_height;
    p.components = d.output_components;
    p.pixels.resize(std::size_t{p.width} * p.height * static_cast<std::size_t>(p.components));
    // jpeg_read_scanlines advances output_scanline, which ends the loop and also gives the offset
    // of the next row in the pixel buffer.
    while (d.output_scanline < d.output_height) {
        JSAMPROW line = p.pixels.data() + std::size_t{d.output_scanline} * p.width * static_cast<std::size_t>(p.components);
        jpeg_read_scanlines(&d, &line, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return p;
}

// The luminance table libjpeg writes for a quality.
std::array<unsigned, 64> luma_table_of(int quality) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    jpeg_set_defaults(&c);
    // Fills the quantisation tables straight away, so they can be read without a destination or a
    // started compression.
    jpeg_set_quality(&c, quality, TRUE);
    std::array<unsigned, 64> t{};
    for (int k = 0; k < 64; ++k) t[static_cast<std::size_t>(k)] = c.quant_tbl_ptrs[0]->quantval[k];
    jpeg_destroy_compress(&c);
    return t;
}

qc::Embedded embed_one(const Bytes& b) {
    auto r = qc::embed("photo.jpg", b, 1);
    // A failure is recorded but does not stop here, since a gtest ASSERT cannot be used in a
    // function that returns a value. The caller then gets an empty Embedded and its own checks
    // fail too.
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r && !r->empty() ? std::move(r->front()) : qc::Embedded{};
}

// Gives an empty string when the entry is missing or is not a name, so a comparison with a device
// space fails without touching a null pointer.
std::string space_of(const qc::Embedded& e) {
    const auto* cs = e.dict.get("ColorSpace");
    const auto* n = cs ? std::get_if<quorvant_cos::object::Name>(&cs->value) : nullptr;
    return n ? n->bytes : "";
}

// The margin of 40 per channel absorbs JPEG rounding and colour conversion. Two different quarter
// colours differ by 255 in at least one channel.
bool near(const Rgb& a, const Rgb& b) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(a[k] - b[k]) > 40) return false;
    return true;
}

TEST(JpegUpright, EveryOrientationStandsUpright) {
    struct Row {
        int orientation;
        bool little;
        Kind kind;
        std::array<Rgb, 4> upright;  // the quarters as the picture is meant to be seen
    };
    // Orientation 6 as an example: the stored picture is red, green over blue, white. Turned a
    // quarter clockwise, the left column becomes the top row read from the bottom up, so blue, red
    // come first and white, green below.
    const Row rows[] = {
        {2, true, Kind::Colour, {kGreen, kRed, kWhite, kBlue}},
        {3, false, Kind::Colour, {kWhite, kBlue, kGreen, kRed}},
        {4, true, Kind::Colour, {kBlue, kWhite, kRed, kGreen}},
        {5, false, Kind::Colour, {kRed, kBlue, kGreen, kWhite}},
        {6, true, Kind::Colour, {kBlue, kRed, kWhite, kGreen}},
        {7, true, Kind::Colour, {kWhite, kGreen, kBlue, kRed}},
        {8, false, Kind::Colour, {kGreen, kWhite, kRed, kBlue}},
        {6, false, Kind::Grey, {kBlue, kRed, kWhite, kGreen}},
        {8, true, Kind::AdobeCmyk, {kGreen, kWhite, kRed, kBlue}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "orientation " << row.orientation << " kind " << static_cast<int>(row.kind));
        Source s;
        s.kind = row.kind;
        s.app1 = {exif(row.orientation, row.little)};
        const Bytes input = make_jpeg(s);
        const qc::Embedded e = embed_one(input);
        // Orientations 5 to 8 exchange the axes, so 64 × 32 becomes 32 × 64.
        const bool quarter = row.orientation >= 5;
        const std::uint32_t w = quarter ? kHeight : kWidth, h = quarter ? kWidth : kHeight;
        ASSERT_NE(e.data, input);
        EXPECT_EQ(e.width, w);
        EXPECT_EQ(e.height, h);
        EXPECT_EQ(space_of(e), row.kind == Kind::Grey ? "DeviceGray" : "DeviceRGB");
        // The CMYK source comes out as plain RGB, so no Decode array is expected to undo inverted
        // inks.
        EXPECT_EQ(e.dict.get("Decode"), nullptr);
        const Picture p = decode(e.data);
        ASSERT_EQ(p.width, w);
        ASSERT_EQ(p.height, h);
        EXPECT_EQ(p.components, row.kind == Kind::Grey ? 1 : 3);
        // An orientation tag left in the turned file could make a reader turn the picture a second
        // time.
        EXPECT_FALSE(p.has_app1);
        // The middle of each quarter, far from the borders: for a 32 × 64 result these are (8,
        // 16), (24, 16), (8, 48) and (24, 48).
        const std::array<std::array<std::uint32_t, 2>, 4> centres{
            {{w / 4, h / 4}, {w * 3 / 4, h / 4}, {w / 4, h * 3 / 4}, {w * 3 / 4, h * 3 / 4}}};
        for (int q = 0; q < 4; ++q) {
            SCOPED_TRACE(q);
            const Rgb want = row.kind == Kind::Grey ? Rgb{grey_of(row.upright[q]), grey_of(row.upright[q]),
                                                          grey_of(row.upright[q])}
                                                    : row.upright[q];
            const Rgb got = p.at(centres[q][0], centres[q][1]);
            EXPECT_TRUE(near(got, want)) << got[0] << "," << got[1] << "," << got[2];
        }
    }
}

TEST(JpegUpright, NormalOrMissingOrientationKeepsTheFile) {
    // Four ways to have nothing to turn: no EXIF, orientation 1, a value outside 1 to 8, and a
    // directory offset of 200 in eight bytes of TIFF data.
    const std::vector<Bytes> app1s[] = {{}, {exif(1, true)}, {exif(9, false)},
                                        // An image directory that points past the segment.
                                        {Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 200, 0, 0, 0}}};
    for (const auto& app1 : app1s) {
        Source s;
        s.app1 = app1;
        const Bytes input = make_jpeg(s);
        const qc::Embedded e = embed_one(input);
        EXPECT_EQ(e.data, input);
        EXPECT_EQ(e.width, kWidth);
    }
}

TEST(JpegUpright, DensityIsCopiedAndSwappedAndNothingElse) {
    Source s;
    s.units = 1;
    s.x_density = 300;
    s.y_density = 150;
    s.app1 = {exif(6, false)};
    s.icc = Bytes(200, 7);
    const qc::Embedded turned = embed_one(make_jpeg(s));
    // Orientation 6 swaps the axes, so the 300 that ran along the stored width now runs along the
    // height.
    EXPECT_EQ(turned.dpi, (std::array<double, 2>{150.0, 300.0}));
    EXPECT_FALSE(turned.icc.has_value());
    const Picture p = decode(turned.data);
    EXPECT_EQ(p.units, 1);
    EXPECT_EQ(p.x_density, 150);
    EXPECT_EQ(p.y_density, 300);
    // The source was written at quality 100, so a table equal to that of quality 92 shows that the
    // picture was encoded anew at 92.
    EXPECT_EQ(p.luma_table, luma_table_of(92));

    // An XMP packet before the EXIF segment: the first EXIF segment still counts.
    const std::string xmp("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>");
    s.app1 = {Bytes(xmp.begin(), xmp.end()), exif(3, true), exif(6, true)};
    const qc::Embedded half = embed_one(make_jpeg(s));
    // A half turn keeps the axes, so density and width are not swapped. Had the later segment with
    // orientation 6 counted, the width would be 32.
    EXPECT_EQ(half.dpi, (std::array<double, 2>{300.0, 150.0}));
    EXPECT_EQ(half.width, kWidth);
    // White is stored at the bottom right and reaches the top-left corner only through the half
    // turn.
    EXPECT_TRUE(near(decode(half.data).at(1, 1), kWhite));

    // Without a JFIF segment the new file says 1 × 1 without units, which reads as 72 dpi.
    s.jfif = false;
    s.app1 = {exif(6, true)};
    const qc::Embedded bare = embed_one(make_jpeg(s));
    EXPECT_EQ(bare.dpi, (std::array<double, 2>{72.0, 72.0}));
    const Picture q = decode(bare.data);
    EXPECT_EQ(q.units, 0);
    EXPECT_EQ(q.x_density, 1);
    EXPECT_EQ(q.y_density, 1);
}

TEST(JpegUpright, TooManyExtendedXmpSegmentsSkipTheTurn) {
    // The explicit length of 35 keeps the closing zero byte, which a string built from the bare
    // literal would lose.
    const std::string sig("http://ns.adobe.com/xmp/extension/\0", 35);
    // The count leaves out the EXIF segment put in front, so the two files hold 1025 and 1026 APP1
    // segments. The first is still turned and the second stays byte for byte.
    for (const std::size_t count : {std::size_t{1024}, std::size_t{1025}}) {
        SCOPED_TRACE(count);
        Source s;
        s.app1 = {exif(6, true)};
        for (std::size_t k = 0; k < count; ++k) s.app1.emplace_back(sig.begin(), sig.end());
        const Bytes input = make_jpeg(s);
        const qc::Embedded e = embed_one(input);
        if (count > 1024) {
            EXPECT_EQ(e.data, input);
            EXPECT_EQ(e.width, kWidth);
        } else {
            EXPECT_EQ(e.width, kHeight);
        }
    }
}

// Replaces the size in the first frame header.
Bytes with_size(Bytes b, unsigned w, unsigned h) {
    for (std::size_t at = 2; at + 9 < b.size(); ++at) {
        // Finds the baseline frame marker. Two length bytes and one precision byte follow it, then
        // height and width with the high byte first: 8000 is 0x1F40 and is written as 0x1F, 0x40.
        // The bytes are returned unchanged if the marker is absent.
        if (b[at] == 0xFF && b[at + 1] == 0xC0) {
            b[at + 5] = static_cast<std::uint8_t>(h >> 8);
            b[at + 6] = static_cast<std::uint8_t>(h);
            b[at + 7] = static_cast<std::uint8_t>(w >> 8);
            b[at + 8] = static_cast<std::uint8_t>(w);
            break;
        }
    }
    return b;
}

TEST(JpegUpright, HugeOrDamagedPicturesAreEmbeddedAsTheyAre) {
    Source s;
    s.app1 = {exif(6, true)};
    const Bytes good = make_jpeg(s);

    // Just the header lies about the size; the scan data still covers 64 × 32. The expected width
    // and height below are therefore the header's.
    const Bytes huge = with_size(good, 10000, 8000);  // 80 Mi pixels
    const qc::Embedded big = embed_one(huge);
    EXPECT_EQ(big.data, huge);
    EXPECT_EQ(big.width, 10000u);
    EXPECT_EQ(big.height, 8000u);

    // Cut in the middle of the scan data, after the markers the embedding reads.
    std::size_t scan = 2;
    while (scan + 1 < good.size() && !(good[scan] == 0xFF && good[scan + 1] == 0xDA)) ++scan;
    // Halfway between the start-of-scan marker and the end of the file, so the headers stay whole
    // and part of the pixel data is gone.
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>((scan + good.size()) / 2));
    const qc::Embedded damaged = embed_one(cut);
    EXPECT_EQ(damaged.data, cut);
    EXPECT_EQ(damaged.width, kWidth);

    // Scan data overwritten with noise: the decoder complains and the file stays.
    Bytes noisy = good;
    // Within scan data 0xFF introduces a marker unless a zero follows, so these bytes break the
    // coded stream. The bound leaves the last two bytes, the end-of-image marker, as they were.
    for (std::size_t k = (scan + noisy.size()) / 2; k + 2 < noisy.size(); k += 7) noisy[k] = 0xFF;
    const qc::Embedded noise = embed_one(noisy);
    EXPECT_EQ(noise.data, noisy);
}

}  // namespace

}  // namespace jpeg_upright_test
