// Image files as image objects and as new documents: the readers' records, the marker and box
// walks, soft masks, shared profiles and page sizes, with files made by peer tools.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_create/images.hpp"
#include "quorvant_create/service.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace images_test_file {

namespace {

using quorvant_cos::Object;
using Bytes = std::vector<std::uint8_t>;
namespace qc = quorvant_create;

// Writes the high byte first, as JPEG, PNG and JPEG 2000 all store their numbers. Bits above the
// lowest 16 are dropped by the casts.
void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
// Sends the upper half first, so 0x01020304 becomes the bytes 1, 2, 3, 4.
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

// A JPEG of markers only: the readers never decode JPEG data.
struct Jpeg {
    // Starts with the start-of-image marker. The calls below append segments in the order they are
    // made, and done() closes the file.
    Bytes b{0xFF, 0xD8};
    // The length field counts its own two bytes but not the marker, so a payload of 6 bytes is
    // stored with length 8. A payload above 65533 bytes would wrap the field. Returning the object
    // lets the calls be chained.
    Jpeg& segment(std::uint8_t marker, const Bytes& payload) {
        b.push_back(0xFF);
        b.push_back(marker);
        put16(b, static_cast<unsigned>(payload.size() + 2));
        b.insert(b.end(), payload.begin(), payload.end());
        return *this;
    }
    // In JFIF, units 0 means that x and y are just an aspect ratio, 1 means dots per inch and 2
    // dots per centimetre.
    Jpeg& jfif(std::uint8_t units, unsigned x, unsigned y) {
        Bytes p{'J', 'F', 'I', 'F', 0, 1, 2, units};
        put16(p, x);
        put16(p, y);
        // Thumbnail width and height, both zero, so no thumbnail data has to follow.
        p.push_back(0);
        p.push_back(0);
        return segment(0xE0, p);
    }
    // Writes the sample precision, then the height before the width, as the JPEG frame header
    // orders them. The table of components that a decoder needs is left out.
    Jpeg& frame(unsigned w, unsigned h, std::uint8_t components) {
        Bytes p{8};
        put16(p, h);
        put16(p, w);
        p.push_back(components);
        return segment(0xC0, p);
    }
    // A profile may be split over several segments. seq counts from 1, and count is the total that
    // each segment repeats.
    Jpeg& icc(std::uint8_t seq, std::uint8_t count, const Bytes& data) {
        Bytes p{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, seq, count};
        p.insert(p.end(), data.begin(), data.end());
        return segment(0xE2, p);
    }
    // Adds the end marker to a copy, so the builder itself stays open for more segments.
    Bytes done() {
        Bytes out = b;
        out.push_back(0xFF);
        out.push_back(0xD9);
        return out;
    }
};

// A small PNG written here, so each case holds exactly the chunks it tests.
Bytes png(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t type, const Bytes& raw_rows,
          const Bytes& plte = {}, const Bytes& trns = {}, std::optional<std::array<std::uint32_t, 3>> phys = {}) {
    // The eight signature bytes come first. raw_rows must already hold the filter byte in front of
    // each row, as this function adds none: a 2 by 1 grey image of 16 bits takes 1 + 4 bytes.
    Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The length field counts the data alone, while the checksum covers the chunk's type and data
    // together. That is why both are gathered in body first.
    auto chunk = [&](const char* type_name, const Bytes& data) {
        put32(out, static_cast<std::uint32_t>(data.size()));
        Bytes body(type_name, type_name + 4);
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
    // The order of the chunks matters: pHYs and PLTE must stand before IDAT, and tRNS must follow
    // PLTE because its values belong to the palette entries.
    if (phys) {
        Bytes p;
        put32(p, (*phys)[0]);
        put32(p, (*phys)[1]);
        p.push_back(static_cast<std::uint8_t>((*phys)[2]));
        chunk("pHYs", p);
    }
    if (!plte.empty()) chunk("PLTE", plte);
    if (!trns.empty()) chunk("tRNS", trns);
    // compressBound gives the worst case, which can be larger than the input. compress then writes
    // the real length into size, and the buffer is cut to it so that no stray bytes end up in
    // IDAT.
    uLongf size = compressBound(static_cast<uLong>(raw_rows.size()));
    Bytes z(size);
    compress(z.data(), &size, raw_rows.data(), static_cast<uLong>(raw_rows.size()));
    z.resize(size);
    chunk("IDAT", z);
    chunk("IEND", {});
    return out;
}

// Gives an empty string when /ColorSpace is absent and also when it isn't a plain name, such as
// the array used for an ICC profile.
std::string space_of(const qc::Embedded& e) {
    const Object* cs = e.dict.get("ColorSpace");
    const auto* n = cs ? std::get_if<quorvant_cos::object::Name>(&cs->value) : nullptr;
    return n ? n->bytes : "";
}

// The name is always pic.jpg, so each expected message starts with it. An empty result means that
// the file was accepted.
std::string error_of(const Bytes& bytes) {
    auto r = qc::embed("pic.jpg", bytes, 0);
    return r ? "" : r.error().message();
}

// Covers what the markers alone decide: the colour space from the component count, the resolution
// from JFIF, the size from the frame header, and one message for each way the marker walk can
// break off.
TEST(JpegRecords, MarkersDecideSpaceResolutionAndErrors) {
    // The EE segment is Adobe's marker. Together with four components it leads to a /Decode array.
    auto cmyk = qc::embed("c.jpg", Jpeg{}.segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0}).frame(4, 3, 4).done(), 1);
    ASSERT_TRUE(cmyk);
    const auto& e = cmyk->front();
    EXPECT_EQ(space_of(e), "DeviceCMYK");
    ASSERT_NE(e.dict.get("Decode"), nullptr);
    // Two numbers for each of the four CMYK components.
    EXPECT_EQ(e.dict.get("Decode")->as_array()->size(), 8u);
    EXPECT_EQ(e.dict.entries().front().first, "Decode");
    // The JPEG data is embedded as it stands, unlike PNG and BMP pixels, which are unpacked first.
    EXPECT_TRUE(e.encoded);
    EXPECT_EQ(std::pair(e.width, e.height), std::pair(4u, 3u));
    auto plain = qc::embed("c.jpg", Jpeg{}.frame(4, 3, 4).done(), 1);
    // Without the Adobe marker the same four components get no /Decode.
    EXPECT_EQ(plain->front().dict.get("Decode"), nullptr);

    auto cm = qc::embed("d.jpg", Jpeg{}.jfif(2, 118, 118).frame(10, 10, 3).done(), 1);
    // 118 dots per centimetre times 2.54 is 299.72 dots per inch.
    EXPECT_NEAR(cm->front().dpi[0], 299.72, 1e-9);
    auto none = qc::embed("d.jpg", Jpeg{}.jfif(0, 300, 300).frame(10, 10, 1).done(), 1);
    // With units 0 the value 300 is no resolution, so the default of 72 applies.
    EXPECT_EQ(none->front().dpi[0], 72.0);
    EXPECT_EQ(space_of(none->front()), "DeviceGray");
    // Only the first frame header sets the size.
    auto two = qc::embed("d.jpg", Jpeg{}.frame(10, 20, 3).frame(30, 40, 3).done(), 1);
    EXPECT_EQ(std::pair(two->front().width, two->front().height), std::pair(10u, 20u));

    EXPECT_EQ(error_of(Jpeg{}.frame(2, 0, 3).done()), "pic.jpg: no image size");
    EXPECT_EQ(error_of(Jpeg{}.frame(2, 2, 2).done()), "pic.jpg: 2 colour components are not supported");
    EXPECT_EQ(error_of({0xFF, 0xD8, 0xFF}), "pic.jpg: not a JPEG file");
    EXPECT_EQ(error_of({0xFF}), "pic.jpg: use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image");
    // After the start marker a 0xFF has to introduce the next one, and here a zero byte stands in
    // its place.
    EXPECT_EQ(error_of({0xFF, 0xD8, 0x00, 0xFF}), "pic.jpg: truncated JPEG marker");
    EXPECT_EQ(error_of({0xFF, 0xD8, 0xFF, 0xE0, 0x00}), "pic.jpg: truncated JPEG segment length");
    // A length of 1 is impossible, because the field already counts its own two bytes.
    EXPECT_EQ(error_of({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01}), "pic.jpg: invalid JPEG segment length");
    // Length 9 promises seven bytes of payload, but one is left.
    EXPECT_EQ(error_of({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x09, 1}), "pic.jpg: truncated JPEG segment");
    // The payload stops inside the height, before the width and the component count.
    EXPECT_EQ(error_of(Jpeg{}.segment(0xC0, {8, 0, 1}).done()), "pic.jpg: bad frame header");
}

TEST(JpegRecords, IccChunksJoinOnlyWhenConsistent) {
    auto chunk = [](std::uint8_t seq, std::uint8_t count, std::uint8_t fill) {
        return qc::IccChunk{seq, count, Bytes(2, fill)};
    };
    // The chunks arrive as 2, 1, 3 and are joined by their sequence numbers, not by their position
    // in the file.
    EXPECT_EQ(qc::jpeg_icc({chunk(2, 3, 'b'), chunk(1, 3, 'a'), chunk(3, 3, 'c')}),
              (Bytes{'a', 'a', 'b', 'b', 'c', 'c'}));
    // Three chunks are present, as the count says, but number 1 appears twice and number 2 is
    // missing. Comparing the totals alone wouldn't catch this.
    EXPECT_EQ(qc::jpeg_icc({chunk(1, 3, 'a'), chunk(1, 3, 'b'), chunk(3, 3, 'c')}), std::nullopt);
    // Two chunks of a promised three give no profile at all, not a partial one.
    EXPECT_EQ(qc::jpeg_icc({chunk(1, 3, 'a'), chunk(2, 3, 'b')}), std::nullopt);
    EXPECT_EQ(qc::jpeg_icc({}), std::nullopt);
}

TEST(Jpeg2000Records, BoxesAndSizes) {
    // A box with LBox 0 runs to the end; one claiming more than remains is cut to the data.
    Bytes data{0, 0, 0, 0, 'a', 'b', 'c', 'd', 1, 2, 3};
    auto boxes = qc::jp2_boxes(data);
    ASSERT_EQ(boxes.size(), 1u);
    // The box has 11 bytes, and the 8 of its header are not part of the content, which leaves 3.
    EXPECT_EQ(boxes[0].second.size(), 3u);
    Bytes cut{0, 0, 0, 50, 'x', 'x', 'x', 'x', 9};
    ASSERT_EQ(qc::jp2_boxes(cut).size(), 1u);
    // The box claims 50 bytes but the data has 9, so 1 byte remains after the header.
    EXPECT_EQ(qc::jp2_boxes(cut)[0].second.size(), 1u);

    // Builds the signature box and a jp2h box holding ihdr and, on request, a resolution box. No
    // codestream follows, so the size must be read from the header boxes.
    auto jp2 = [](std::uint32_t w, std::uint32_t h, bool zero_resolution) {
        Bytes out{0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
        Bytes ihdr;
        // 22 is the 8-byte box header plus 14 bytes of content: height, width and the six bytes
        // added below them.
        put32(ihdr, 22);
        ihdr.insert(ihdr.end(), {'i', 'h', 'd', 'r'});
        // ihdr stores the height before the width. The test uses 640 by 480, so swapped fields
        // would show.
        put32(ihdr, h);
        put32(ihdr, w);
        ihdr.insert(ihdr.end(), {0, 3, 7, 7, 0, 0});
        Bytes res;
        if (zero_resolution) {
            Bytes resd;
            // 18 is the box header plus 10 bytes: two fractions of 16-bit numbers and two
            // exponents. Both fractions are 0/1, so the stated resolution is zero.
            put32(resd, 18);
            resd.insert(resd.end(), {'r', 'e', 's', 'd', 0, 0, 0, 1, 0, 0, 0, 1, 0, 0});
            put32(res, static_cast<std::uint32_t>(8 + resd.size()));
            res.insert(res.end(), {'r', 'e', 's', ' '});
            res.insert(res.end(), resd.begin(), resd.end());
        }
        // The outer length can be written once both parts are finished: 8 + 22 + 26 = 56 with the
        // resolution box, 30 without it.
        put32(out, static_cast<std::uint32_t>(8 + ihdr.size() + res.size()));
        out.insert(out.end(), {'j', 'p', '2', 'h'});
        out.insert(out.end(), ihdr.begin(), ihdr.end());
        out.insert(out.end(), res.begin(), res.end());
        return out;
    };
    auto ok = qc::embed("a.jp2", jp2(640, 480, true), 1);
    ASSERT_TRUE(ok) << ok.error().message();
    // A resolution of zero can't give a page size, so the default of 72 is used.
    EXPECT_EQ(ok->front().dpi[0], 72.0);
    EXPECT_EQ(std::pair(ok->front().width, ok->front().height), std::pair(640u, 480u));
    EXPECT_EQ(ok->front().dict.entries().size(), 1u);  // /Filter /JPXDecode alone
    EXPECT_EQ(qc::embed("a.jp2", jp2(100001, 10, false), 1).error().message(),
              "a.jp2: unusual JPEG 2000 image size");
    // These bytes begin a bare codestream without boxes. It is recognised as JPEG 2000 but ends
    // inside its size segment.
    EXPECT_EQ(qc::embed("a.j2k", Bytes{0xFF, 0x4F, 0xFF, 0x51, 0}, 1).error().message(),
              "a.j2k: a damaged JPEG 2000 codestream");
}

// PNG pixels are unpacked to 8-bit samples without filter bytes. Transparency goes into a separate
// soft mask, and that is made just when some pixel isn't opaque.
TEST(PngRecords, NormalisedSamplesMasksAndResolution) {
    // 16-bit grey keeps the high bytes.
    auto grey16 = qc::embed("g.png", png(2, 1, 16, 0, {0, 0x12, 0x34, 0xAB, 0xCD}), 1);
    ASSERT_TRUE(grey16) << grey16.error().message();
    EXPECT_EQ(space_of(grey16->front()), "DeviceGray");
    // The samples 0x1234 and 0xABCD keep 0x12 and 0xAB.
    EXPECT_EQ(grey16->front().data, (Bytes{0x12, 0xAB}));
    EXPECT_FALSE(grey16->front().encoded);
    // A palette with a transparent entry: RGB and a soft mask; without tRNS no mask.
    const Bytes plte{255, 0, 0, 0, 0, 255};
    // The single tRNS value covers palette entry 0. Entry 1 has none and counts as opaque, so the
    // mask is 0, 255 for the two pixels.
    auto masked = qc::embed("p.png", png(2, 1, 8, 3, {0, 0, 1}, plte, {0}), 1);
    ASSERT_TRUE(masked) << masked.error().message();
    EXPECT_EQ(space_of(masked->front()), "DeviceRGB");
    EXPECT_EQ(masked->front().data, (Bytes{255, 0, 0, 0, 0, 255}));
    ASSERT_TRUE(masked->front().smask);
    EXPECT_EQ(masked->front().smask->second, (Bytes{0, 255}));
    EXPECT_FALSE(qc::embed("p.png", png(2, 1, 8, 3, {0, 0, 1}, plte), 1)->front().smask);
    // Opaque RGBA: no mask.
    auto rgba = qc::embed("a.png", png(1, 1, 8, 6, {0, 1, 2, 3, 255}), 1);
    // An alpha of 255 throughout would make a mask without effect, so the fourth sample is simply
    // removed.
    EXPECT_FALSE(rgba->front().smask);
    EXPECT_EQ(rgba->front().data, (Bytes{1, 2, 3}));
    // pHYs in pixels per metre; unit 0 says nothing of size.
    auto phys = qc::embed("r.png", png(1, 1, 8, 0, {0, 7}, {}, {}, std::array<std::uint32_t, 3>{11811, 11811, 1}), 1);
    // 11811 pixels per metre times 0.0254 is 299.9994 dots per inch.
    EXPECT_NEAR(phys->front().dpi[0], 299.9994, 1e-9);
    auto unitless = qc::embed("r.png", png(1, 1, 8, 0, {0, 7}, {}, {}, std::array<std::uint32_t, 3>{11811, 11811, 0}), 1);
    EXPECT_EQ(unitless->front().dpi[0], 72.0);
    // A damaged file fails with the codec's text, naming the file.
    Bytes broken = png(4, 4, 8, 2, Bytes(4 * 13, 0));
    // Takes away the 12 bytes of IEND and the last 8 of IDAT, which include its checksum.
    broken.resize(broken.size() - 20);
    auto bad = qc::embed("bad.png", broken, 1);
    ASSERT_FALSE(bad);
    // rfind with position 0 can match just at the start, so this checks the prefix and leaves the
    // wording of the codec open.
    EXPECT_EQ(bad.error().message().rfind("bad.png: ", 0), 0u) << bad.error().message();
}

// Pixel data starts at byte 54. Two pixels of three bytes make 6, padded to 8, for 62 bytes in
// all. In each pixel the three colour bytes are equal, which lets the picture be stored with one
// grey byte per pixel.
TEST(BmpRecords, AnOpaqueGreyBmpIsGrey) {
    // 2 × 1, 24 bits, rows padded to four bytes.
    Bytes bmp{'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
              1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0,
              0, 0, 0, 0, 40, 40, 40, 200, 200, 200, 0, 0};
    auto e = qc::embed("g.bmp", bmp, 1);
    ASSERT_TRUE(e) << e.error().message();
    EXPECT_EQ(space_of(e->front()), "DeviceGray");
    EXPECT_EQ(e->front().data, (Bytes{40, 200}));
    EXPECT_FALSE(e->front().smask);
    // The header states 2835 pixels per metre, which would be 72.009 dots per inch, yet exactly 72
    // is expected.
    EXPECT_EQ(e->front().dpi[0], 72.0);
}

TEST(ImagePages, SizesLimitsAndSharedProfiles) {
    // Follows the trailer's Root and Pages to the kid at index i. This relies on a flat page tree.
    // The dictionary is returned by value, so it doesn't depend on the local lookups.
    auto page_of = [](const qc::NewDoc& doc, std::size_t i) {
        const auto catalog = doc.dict(Object(*doc.trailer().reference("Root")));
        const auto tree = doc.dict(Object(*catalog->reference("Pages")));
        return *doc.dict((*tree->get("Kids")->as_array())[i]);
    };
    const Bytes small = Jpeg{}.frame(600, 400, 3).done();
    const Bytes huge = Jpeg{}.frame(60000, 30000, 3).done();
    // No resolution is given, so each image's own applies, and these JPEGs carry none. At 72 dots
    // per inch one pixel is one point.
    auto doc = qc::from_images_with_resolution({{"first.photo.jpg", small}, {"b.jpg", huge}}, std::nullopt);
    ASSERT_TRUE(doc) << doc.error().message();
    const auto first = page_of(*doc, 0);
    auto content = doc->resolve(*first.get("Contents"))->as_stream()->decoded_strict();
    // The matrix scales the unit square of an image to 600 by 400 points. The numbers are written
    // with three decimals.
    EXPECT_EQ(std::string(content->begin(), content->end()), "q 600.000 0 0 400.000 0 0 cm /Im0 Do Q\n");
    const auto box = *page_of(*doc, 1).get("MediaBox")->as_array();
    // 60000 by 30000 points is too large for a page, so both sides shrink by the same factor,
    // 0.24. The longer one becomes 14400 and the 2:1 shape is kept.
    EXPECT_DOUBLE_EQ(*std::get_if<double>(&box[2].value), 14400.0);
    EXPECT_DOUBLE_EQ(*std::get_if<double>(&box[3].value), 7200.0);
    const auto info = doc->dict(*doc->trailer().get("Info"));
    // The title comes from the first file's name, and just the last extension is removed.
    EXPECT_EQ(info->get("Title")->as_string()->to_text(), "first.photo");
    auto at300 = qc::from_images_with_resolution({{"x", Jpeg{}.frame(3000, 2000, 3).done()}}, 300.0);
    const auto box300 = *page_of(*at300, 0).get("MediaBox")->as_array();
    // 3000 pixels at 300 dots per inch are 10 inches, or 720 points.
    EXPECT_DOUBLE_EQ(*std::get_if<double>(&box300[2].value), 720.0);

    // NaN is neither below 1 nor above 1200, so a plain range comparison could let it through. The
    // two calls after the loop show that both limits themselves are allowed.
    for (double bad : {0.5, 1201.0, std::nan("")})
        EXPECT_EQ(qc::from_images_with_resolution({{"x", small}}, bad).error().message(),
                  "image DPI must be finite and between 1 and 1200");
    EXPECT_TRUE(qc::from_images_with_resolution({{"x", small}}, 1.0));
    EXPECT_TRUE(qc::from_images_with_resolution({{"x", small}}, 1200.0));
    EXPECT_EQ(qc::from_images_with_resolution({}, std::nullopt).error().message(), "no images");
    // The second file is a bare PNG signature. One bad file fails the whole call, and the message
    // names that file and not the good one before it.
    EXPECT_EQ(qc::from_images_with_resolution({{"a.jpg", small}, {"b.png", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}}},
                                              std::nullopt).error().message().rfind("b.png: ", 0), 0u);

    // Two JPEGs with one RGB profile share its stream; a 100-byte profile is dropped.
    Bytes profile(200, 0);
    // An ICC header keeps its colour space at byte 16 and the signature acsp at byte 36. The rest
    // of the profile may stay zero for this test.
    std::memcpy(profile.data() + 16, "RGB ", 4);
    std::memcpy(profile.data() + 36, "acsp", 4);
    const Bytes with_icc = Jpeg{}.icc(1, 1, profile).frame(8, 8, 3).done();
    auto shared = qc::from_images_with_resolution({{"a", with_icc}, {"b", with_icc}}, std::nullopt);
    ASSERT_TRUE(shared);
    // With a profile, /ColorSpace is an array whose second element refers to the profile's stream.
    // Equal object numbers on both pages show that the stream was stored once.
    std::vector<std::uint32_t> icc_refs;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto page = page_of(*shared, i);
        const auto xobjects = page.get("Resources")->as_dict()->get("XObject")->as_dict();
        const auto image = shared->resolve(*xobjects->get("Im0"))->as_stream()->dict;
        const auto* cs = image.get("ColorSpace")->as_array();
        ASSERT_TRUE(cs);
        icc_refs.push_back(std::get_if<quorvant_cos::ObjRef>(&(*cs)[1].value)->num);
    }
    EXPECT_EQ(icc_refs[0], icc_refs[1]);
    auto short_profile = qc::from_images_with_resolution({{"a", Jpeg{}.icc(1, 1, Bytes(100, 0)).frame(8, 8, 3).done()}}, std::nullopt);
    const auto short_page = page_of(*short_profile, 0);
    const auto xo = short_page.get("Resources")->as_dict()->get("XObject")->as_dict();
    // 100 bytes can't even hold the 128-byte ICC header, so the image falls back to a plain device
    // name. The found dictionary is wrapped in an Embedded so that space_of can read it.
    EXPECT_EQ(space_of(qc::Embedded{short_profile->resolve(*xo->get("Im0"))->as_stream()->dict}), "DeviceRGB");
}

// Real files from peer tools: a page drawn as PNG and as a three-page TIFF become documents
// that qpdf accepts and that draw like the pictures they came from.
TEST(ImagePages, PeerToolPicturesRoundTrip) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"pdftoppm", "tiffcp", "qpdf"})
        if (!quorvant_testkit::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    quorvant_testkit::TempDir dir;
    const auto source = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    ASSERT_EQ(quorvant_testkit::run_tool({"pdftoppm", "-png", "-r", "30", "-f", "1", "-l", "1", "-singlefile",
                                          source, dir.file("page")}).exit_code, 0);
    ASSERT_EQ(quorvant_testkit::run_tool({"pdftoppm", "-tiff", "-r", "20", "-f", "1", "-l", "3", source,
                                          dir.file("t")}).exit_code, 0);
    std::vector<std::string> tiffs;
    // pdftoppm pads page numbers to the width of the document's last one, hence 01 and not 1.
    for (const char* n : {"t-01.tif", "t-02.tif", "t-03.tif"}) tiffs.push_back(dir.file(n));
    std::vector<std::string> argv{"tiffcp"};
    argv.insert(argv.end(), tiffs.begin(), tiffs.end());
    argv.push_back(dir.file("three.tif"));
    ASSERT_EQ(quorvant_testkit::run_tool(argv).exit_code, 0);

    // Gives shared, constant bytes, the form in which the service below takes its files. embed
    // gets the vector behind the pointer.
    auto read = [](const std::string& path) {
        const auto text = quorvant_testkit::read_file(path);
        return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    };
    const auto png_bytes = read(dir.file("page.png"));
    const auto tiff_bytes = read(dir.file("three.tif"));
    // The last argument limits the number of pictures read from one file: 0 reads all three TIFF
    // pages, while 1 stops after the first.
    auto pages = qc::embed("three.tif", *tiff_bytes, 0);
    ASSERT_TRUE(pages) << pages.error().message();
    EXPECT_EQ(pages->size(), 3u);
    EXPECT_EQ(qc::embed("three.tif", *tiff_bytes, 1)->size(), 1u);
    EXPECT_NEAR(pages->front().dpi[0], 20.0, 0.01);

    auto service = qc::default_service();
    auto pdf = service->from_images_with_resolution({{"page.png", png_bytes}, {"three.tif", tiff_bytes}}, std::nullopt);
    ASSERT_TRUE(pdf) << pdf.error().message();
    const auto out = dir.file("made.pdf");
    quorvant_testkit::write_file(out, std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
    auto check = quorvant_testkit::run_tool({"qpdf", "--check", out});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    auto info = quorvant_testkit::run_tool({"pdfinfo", out});
    // One page from the PNG and three from the TIFF. The spaces must match the columns that
    // pdfinfo prints.
    EXPECT_NE(info.out.find("Pages:           4"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Title:           page"), std::string::npos) << info.out;
    // The PNG says 30 dpi, so its page is letter size; drawn at 30 dpi it is the PNG again.
    ASSERT_EQ(quorvant_testkit::run_tool({"pdftoppm", "-png", "-r", "30", "-f", "1", "-l", "1", "-singlefile", out,
                                          dir.file("back")}).exit_code, 0);
    const auto original = qc::embed("a.png", *png_bytes, 1);
    const auto back = qc::embed("b.png", *read(dir.file("back.png")), 1);
    ASSERT_TRUE(original && back);
    const auto& a = original->front();
    const auto& b = back->front();
    // 30 dpi stored as whole pixels per metre is 29.997 dpi: the drawing may gain a pixel.
    EXPECT_NEAR(double(b.width), double(a.width), 1.0);
    EXPECT_NEAR(double(b.height), double(a.height), 1.0);
    // Samples per pixel, worked out from the data's size: 1 for grey, 3 for RGB. Both pictures
    // must agree, or the loop below would compare unrelated samples.
    const std::size_t ca = a.data.size() / (std::size_t(a.width) * a.height);
    const std::size_t cb = b.data.size() / (std::size_t(b.width) * b.height);
    ASSERT_EQ(ca, cb);
    double diff = 0;
    std::size_t count = 0;
    // Compares just the area both pictures share. Each index uses its own picture's width, because
    // the widths may differ by one and a common one would shift the rows against each other.
    for (std::uint32_t y = 0; y < std::min(a.height, b.height); ++y)
        for (std::uint32_t x = 0; x < std::min(a.width, b.width); ++x)
            for (std::size_t c = 0; c < ca; ++c, ++count)
                diff += std::abs(int(a.data[(std::size_t(y) * a.width + x) * ca + c]) -
                                 int(b.data[(std::size_t(y) * b.width + x) * cb + c]));
    // An average difference below 16 of 255 leaves room for resampling at the edges of letters,
    // but not for a wrong or displaced page.
    EXPECT_LT(diff / double(count), 16.0);

    // An image object added to a document reports its size in points.
    auto doc = quorvant_cos::document::Document::new_empty();
    auto placed = qc::image_xobject(doc, "page.png", *png_bytes);
    ASSERT_TRUE(placed);
    // Pixels times 72 divided by the dots per inch gives points, here with the resolution that
    // embed read from the same file.
    EXPECT_NEAR(placed->width, original->front().width * 72.0 / original->front().dpi[0], 1e-9);
}

}  // namespace

}  // namespace images_test_file
