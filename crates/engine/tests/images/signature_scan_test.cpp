// Lifting a signature off a photo: the filters against brute force, the fixed numbers of the
// thresholds and windows, and synthetic photos (anti-aliased strokes of a known mask on paper
// with a shadow, noise and a dark table edge, JPEG-compressed) found, framed and scanned.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <numeric>
#include <string>
#include <vector>

#include "quorvant_create/picture.hpp"
#include "quorvant_engine/signature_scan.hpp"

namespace signature_scan_test {

namespace {

using namespace quorvant_engine::signature_scan;
using Bytes = std::vector<std::uint8_t>;
using ErrKind = ScanError::Kind;

// A small deterministic generator, so every run sees the same noise.
struct Lcg {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int noise(int amplitude) { return static_cast<int>(next() % (2 * amplitude + 1)) - amplitude; }
};

Bytes encode_jpeg(const Bytes& rgb, std::uint32_t w, std::uint32_t h, int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Full-resolution colour, as cameras keep it at their better settings.
    for (int c = 0; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + std::size_t{cinfo.next_scanline} * w * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

// A photo of a signed sheet: the paper (light, with a shadow darkening it towards the bottom
// right, and noise) covers the left part; a dark table fills the rest. The signature is a
// looping pen line of known coverage.
struct Sheet {
    std::uint32_t w = 0, h = 0;
    Bytes rgb;
    std::vector<float> coverage;  // of the ink, 0…1 a pixel
    Frame ink_box;                // of the pixels with coverage ≥ 0.5
    std::uint32_t table_x = 0;    // first column of the table
    std::array<int, 3> ink{28, 42, 140};
};

// The signature runs from `left` to `right` (shares of the width) and swings `swing` (a share
// of the height) about the middle.
Sheet make_sheet(std::uint32_t w, std::uint32_t h, double left = 0.2, double right = 0.7, double swing = 0.08) {
    Sheet s;
    s.w = w;
    s.h = h;
    s.table_x = w * 9 / 10;
    // The pen's path: three loops along a baseline, then a flourish.
    std::vector<std::array<double, 2>> path;
    const double x0 = w * left, x1 = w * right, yc = h * 0.5, amp = h * swing;
    for (int i = 0; i <= 400; ++i) {
        const double t = i / 400.0;
        const double x = x0 + (x1 - x0) * t + std::cos(t * 6 * M_PI) * w * 0.02;
        const double y = yc + std::sin(t * 6 * M_PI) * amp + std::sin(t * 1.3 * M_PI) * amp * 0.6;
        path.push_back({x, y});
    }
    const double half = std::max(2.0, w * 0.008);  // half a felt pen's width
    std::vector<float> dist(std::size_t{w} * h, 1e9f);
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
        const auto a = path[k], b = path[k + 1];
        const int lx = static_cast<int>(std::floor(std::min(a[0], b[0]) - half - 2));
        const int hx = static_cast<int>(std::ceil(std::max(a[0], b[0]) + half + 2));
        const int ly = static_cast<int>(std::floor(std::min(a[1], b[1]) - half - 2));
        const int hy = static_cast<int>(std::ceil(std::max(a[1], b[1]) + half + 2));
        const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
        for (int y = std::max(ly, 0); y <= std::min<int>(hy, h - 1); ++y)
            for (int x = std::max(lx, 0); x <= std::min<int>(hx, w - 1); ++x) {
                const double px = x + 0.5 - a[0], py = y + 0.5 - a[1];
                const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
                const double ex = px - t * dx, ey = py - t * dy;
                float& d = dist[std::size_t(y) * w + x];
                d = std::min(d, static_cast<float>(std::sqrt(ex * ex + ey * ey)));
            }
    }
    s.coverage.resize(dist.size());
    std::uint32_t bx0 = w, by0 = h, bx1 = 0, by1 = 0;
    Lcg rng{7};
    s.rgb.resize(std::size_t{w} * h * 3);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const float c = std::clamp(static_cast<float>(half + 0.5 - static_cast<double>(dist[i])), 0.0f, 1.0f);
            s.coverage[i] = c;
            if (c >= 0.5f) {
                bx0 = std::min(bx0, x), by0 = std::min(by0, y), bx1 = std::max(bx1, x), by1 = std::max(by1, y);
            }
            std::array<double, 3> paper;
            if (x >= s.table_x) {
                paper = {36, 28, 22};
            } else {
                const double shade = 236 - 40.0 * (double(x) / w + double(y) / h) / 2;
                paper = {shade, shade - 2, shade - 8};
            }
            const int n = rng.noise(5);
            for (int ch = 0; ch < 3; ++ch) {
                const double cd = c;
                const double v = paper[ch] * (1 - cd) + s.ink[ch] * cd + n;
                s.rgb[i * 3 + ch] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    s.ink_box = {bx0, by0, bx1 - bx0 + 1, by1 - by0 + 1};
    return s;
}

SignaturePhoto photo_of(const Sheet& s) {
    auto photo = SignaturePhoto::from_bytes(encode_jpeg(s.rgb, s.w, s.h, 90));
    EXPECT_TRUE(photo.has_value()) << (photo ? "" : photo.error().message());
    return *photo;
}

double overlap(Frame a, Frame b) {
    const double ix0 = std::max(a.x, b.x), iy0 = std::max(a.y, b.y);
    const double ix1 = std::min(a.x + a.width, b.x + b.width), iy1 = std::min(a.y + a.height, b.y + b.height);
    const double inter = std::max(0.0, ix1 - ix0) * std::max(0.0, iy1 - iy0);
    return inter / (double(a.width) * a.height + double(b.width) * b.height - inter);
}

SignaturePhoto white(std::uint32_t w, std::uint32_t h, std::uint8_t v = 235) {
    return *SignaturePhoto::from_rgb(w, h, Bytes(std::size_t{w} * h * 3, v));
}

TEST(SignatureScanNumbers, ThresholdsAndTheSmoothstepBetweenThem) {
    struct Row {
        std::uint8_t s;
        float high, low;
    };
    for (const Row row : {Row{0, 100, 50}, Row{50, 56, 28}, Row{70, 38.4f, 19.2f}, Row{100, 12, 6}, Row{200, 12, 6}}) {
        SCOPED_TRACE(int(row.s));
        const Thresholds t = thresholds(row.s);
        EXPECT_NEAR(t.high, row.high, 1e-4);
        EXPECT_NEAR(t.low, row.low, 1e-4);
        EXPECT_EQ(ink_alpha(t.high, t), 255);
        EXPECT_EQ(ink_alpha(t.low, t), 0);
        EXPECT_EQ(ink_alpha((t.high + t.low) / 2, t), 128);
        EXPECT_EQ(ink_alpha(t.high + 50, t), 255);
        EXPECT_EQ(ink_alpha(0, t), 0);
    }
}

TEST(SignatureScanNumbers, WindowsOfAFrameAtEachLongestSide) {
    const SignaturePhoto photo = white(2000, 1500);
    struct Row {
        std::uint32_t longest, w, h;
        float stroke;
        InkWindows win;
    };
    for (const Row& row : {Row{2400, 1428, 450, 24, {24, 4, 24, 6, 1, 3}}, Row{900, 900, 284, 15, {15, 2, 15, 3, 0, 2}}}) {
        SCOPED_TRACE(row.longest);
        const ScanPlan plan = scan_plan(photo, {285, 525, 1428, 450}, row.longest);
        EXPECT_EQ(plan.width, row.w);
        EXPECT_EQ(plan.height, row.h);
        EXPECT_EQ(plan.stroke, row.stroke);
        const InkWindows win = ink_windows(plan.width, plan.height, plan.stroke);
        EXPECT_EQ(win.stroke, row.win.stroke);
        EXPECT_EQ(2 * win.paper + 1, 2 * row.win.paper + 1);
        EXPECT_EQ(win.denoise, row.win.denoise);
        EXPECT_EQ(win.paper_blur, row.win.paper_blur);
        EXPECT_EQ(win.contrast, row.win.contrast);
        EXPECT_EQ(win.guard, row.win.guard);
        EXPECT_EQ(scaled(photo, {285, 525, 1428, 450}, row.longest).width, row.w);
    }
    // The stroke estimate without a given one, and its floor of 4.
    EXPECT_EQ(ink_windows(2000, 10, std::nullopt).stroke, 24u);
    EXPECT_EQ(ink_windows(100, 10, std::nullopt).stroke, 4u);
    EXPECT_EQ(ink_windows(100, 10, 1.0f).stroke, 4u);
    EXPECT_EQ(scan_plan(photo, {0, 0, 100, 100}, 1).longest, kMinLongest);
    EXPECT_EQ(scan_plan(photo, {0, 0, 100, 100}, 99999).longest, kMaxLongest);
}

TEST(SignatureScanNumbers, ResultsAreCappedBySideAndArea) {
    struct Row {
        std::uint32_t w, h, ew, eh;
    };
    for (const Row row : {Row{2400, 1800, 2364, 1773}, Row{2048, 2048, 2048, 2048}, Row{5000, 10, 4096, 8},
                          Row{4096, 1024, 4096, 1024}, Row{100, 1, 100, 1}}) {
        SCOPED_TRACE(testing::Message() << row.w << "x" << row.h);
        const auto [w, h] = result_size(row.w, row.h);
        EXPECT_EQ(w, row.ew);
        EXPECT_EQ(h, row.eh);
    }
}

TEST(SignatureScanFilters, AgreeWithBruteForceAtEveryRadius) {
    Lcg rng{3};
    const std::uint32_t w = 37, h = 23;
    Bytes bytes(std::size_t{w} * h);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng.next());
    for (const std::uint32_t radius : {0u, 1u, 2u, 5u, 18u, 40u, 1000000u}) {
        SCOPED_TRACE(radius);
        for (const Extremum kind : {Extremum::Maximum, Extremum::Minimum}) {
            const Bytes got = square_filter(bytes, w, h, radius, kind);
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    std::uint8_t want = bytes[y * w + x];
                    // Repeating the border pixels adds no new values, so the window is cut.
                    const std::int64_t r = radius;
                    for (std::int64_t sy = std::max<std::int64_t>(0, y - r); sy <= std::min<std::int64_t>(h - 1, y + r); ++sy)
                        for (std::int64_t sx = std::max<std::int64_t>(0, x - r); sx <= std::min<std::int64_t>(w - 1, x + r); ++sx) {
                            const std::uint8_t v = bytes[sy * w + sx];
                            want = kind == Extremum::Maximum ? std::max(want, v) : std::min(want, v);
                        }
                    ASSERT_EQ(got[y * w + x], want) << x << "," << y;
                }
        }
        std::vector<float> values(bytes.begin(), bytes.end());
        box_blur(values, w, h, std::min(radius, 40u));
        const std::int64_t br = std::min(radius, 40u);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                // Rows then columns of means cut at the edges.
                double col = 0;
                int rows = 0;
                for (std::int64_t sy = std::max<std::int64_t>(0, y - br); sy <= std::min<std::int64_t>(h - 1, y + br); ++sy, ++rows) {
                    double row = 0;
                    int n = 0;
                    for (std::int64_t sx = std::max<std::int64_t>(0, x - br); sx <= std::min<std::int64_t>(w - 1, x + br); ++sx, ++n)
                        row += bytes[sy * w + sx];
                    col += row / n;
                }
                ASSERT_NEAR(values[y * w + x], col / rows, 1e-3) << x << "," << y;
            }
    }
    // A size that doesn't match leaves everything as it was.
    std::vector<float> short_values(10, 3.0f);
    box_blur(short_values, w, h, 2);
    EXPECT_EQ(short_values, std::vector<float>(10, 3.0f));
    EXPECT_EQ(square_filter(Bytes{1, 2, 3}, w, h, 2, Extremum::Maximum), (Bytes{1, 2, 3}));
}

TEST(SignatureScanFilters, ComponentsAreEightConnectedAndNumberedInRasterOrder) {
    // Two diagonal touches join; a gap of one pixel separates.
    const Bytes mask = {1, 0, 0, 1, 1,  //
                        0, 1, 0, 0, 0,  //
                        0, 0, 0, 1, 0,  //
                        1, 0, 0, 0, 1};
    const Labels got = label_components(mask, 5, 4);
    EXPECT_EQ(got.count, 4u);
    EXPECT_EQ(got.labels, (std::vector<std::uint32_t>{1, 0, 0, 2, 2, 0, 1, 0, 0, 0, 0, 0, 0, 3, 0, 4, 0, 0, 0, 3}));
    // A 4-megapixel snake, one component many columns long, needs no recursion.
    const std::uint32_t side = 2048;
    Bytes snake(std::size_t{side} * side, 0);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            if (y % 2 == 0 || (y % 4 == 1 && x == side - 1) || (y % 4 == 3 && x == 0)) snake[std::size_t(y) * side + x] = 1;
    const Labels one = label_components(snake, side, side);
    EXPECT_EQ(one.count, 1u);
    EXPECT_EQ(one.labels[std::size_t(side - 2) * side + side - 1], 1u);
    EXPECT_EQ(label_components(Bytes(7, 1), 2, 4).count, 0u);  // wrong size
}

TEST(SignatureScanInk, SpecksBelowTheSmallestStrokeAndBlankSheetsFindNothing) {
    struct Row {
        const char* name;
        std::uint32_t w, h, dot;
        bool found;
    };
    // 200 × 100 keeps 6 strong pixels; 990 × 700 keeps round(693000 × 0.00002) = 14.
    for (const Row& row : {Row{"blank", 200, 100, 0, false}, Row{"2×2 dot", 200, 100, 2, false},
                           Row{"3×3 dot", 200, 100, 3, true}, Row{"3×3 dot, big sheet", 990, 700, 3, false},
                           Row{"4×4 dot, big sheet", 990, 700, 4, true}}) {
        SCOPED_TRACE(row.name);
        Bytes grey(std::size_t{row.w} * row.h, 230);
        for (std::uint32_t y = 40; y < 40 + row.dot; ++y)
            for (std::uint32_t x = 60; x < 60 + row.dot; ++x) grey[std::size_t(y) * row.w + x] = 20;
        const Ink ink = extract_ink(grey, row.w, row.h, std::nullopt, 50);
        EXPECT_EQ(ink.found, row.found);
        ASSERT_EQ(ink.alpha.size(), grey.size());
        if (row.found) {
            EXPECT_EQ(ink.box, (Frame{60, 40, row.dot, row.dot}));
        } else {
            EXPECT_EQ(std::count(ink.alpha.begin(), ink.alpha.end(), 0), std::ptrdiff_t(grey.size()));
        }
    }
    const Ink mismatched = extract_ink(Bytes(5, 0), 4, 4, std::nullopt, 50);
    EXPECT_FALSE(mismatched.found);
    EXPECT_EQ(mismatched.alpha, Bytes(16, 0));
    EXPECT_EQ(white(300, 200).scan({0, 0, 300, 200}, 50, 2400).error().kind, ErrKind::NothingFound);
}

TEST(SignatureScanPhoto, FramesAreClampedAndQuarterTurnsGoBack) {
    Bytes rgb(6 * 4 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i);
    const SignaturePhoto photo = *SignaturePhoto::from_rgb(6, 4, rgb);
    EXPECT_EQ(photo.clamp({0, 0, 0, 0}), (Frame{0, 0, 1, 1}));
    EXPECT_EQ(photo.clamp({5, 9, 3, 100}), (Frame{3, 0, 3, 4}));
    for (const bool ccw : {true, false}) {
        SCOPED_TRACE(ccw);
        SignaturePhoto turned = photo;
        const Frame f = turned.turn(ccw, {1, 2, 3, 1});
        EXPECT_EQ(turned.width(), 4u);
        EXPECT_EQ(turned.height(), 6u);
        EXPECT_EQ(f, ccw ? (Frame{2, 2, 1, 3}) : (Frame{1, 1, 1, 3}));
        // The pixel at (x, y) = (1, 2) moved as the frame did.
        const std::size_t nx = ccw ? 2 : 4 - 1 - 2, ny = ccw ? 6 - 1 - 1 : 1;
        EXPECT_EQ((*turned.rgb())[(ny * 4 + nx) * 3], rgb[(2 * 6 + 1) * 3]);
        const Frame back = turned.turn(!ccw, f);
        EXPECT_EQ(back, (Frame{1, 2, 3, 1}));
        EXPECT_EQ(*turned.rgb(), rgb);
        EXPECT_EQ(*photo.rgb(), rgb);  // the other copy kept its pixels
    }
}

TEST(SignatureScanPhoto, BytesAreRefusedBySizeAndContent) {
    EXPECT_EQ(SignaturePhoto::from_bytes(Bytes(4194305, 0)).error().kind, ErrKind::TooLarge);
    EXPECT_EQ(SignaturePhoto::from_bytes(Bytes{'G', 'I', 'F', '8', '9', 'a'}).error().message(),
              "Choose a PNG or JPEG photo.");
    const auto corrupt = SignaturePhoto::from_bytes(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'});
    ASSERT_FALSE(corrupt.has_value());
    EXPECT_EQ(corrupt.error().kind, ErrKind::Picture);
    EXPECT_TRUE(corrupt.error().message().starts_with("Couldn't decode the signature image: "));
    // An RGBA PNG loses its alpha.
    const Bytes rgba = {10, 20, 30, 0, 40, 50, 60, 255};
    const auto png = SignaturePhoto::from_bytes(quorvant_create::picture::encode_rgba_png(rgba, 2, 1).value());
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(*png->rgb(), (Bytes{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(ScanError{ErrKind::TooLarge}.message(),
              "Choose a photo smaller than 4 MiB and 32 megapixels (at most 8192 pixels per side).");
    EXPECT_EQ((ScanError{ErrKind::Read, "No such file"}.message()), "Couldn't read the photo: No such file");
}

TEST(SignatureScanPhoto, DetectFramesTheSignatureAndIgnoresInkOnTheBorder) {
    // A close-up: the frame's margin (3 % of the longer side) is small beside the ink.
    const Sheet sheet = make_sheet(1600, 1200, 0.06, 0.84, 0.2);
    SignaturePhoto photo = photo_of(sheet);
    const auto frame = photo.detect();
    ASSERT_TRUE(frame.has_value());
    EXPECT_GE(overlap(*frame, sheet.ink_box), 0.8) << frame->x << "," << frame->y << " " << frame->width << "×" << frame->height;
    // Lying on its side, the find is taller than twice its width.
    SignaturePhoto sideways = photo_of(make_sheet(1600, 1200));
    sideways.turn(false, {});
    const auto tall = sideways.detect();
    ASSERT_TRUE(tall.has_value());
    EXPECT_GT(tall->height, 2 * tall->width);

    // Ink that touches the border is not a signature.
    Bytes rgb(std::size_t{400} * 300 * 3, 235);
    for (std::uint32_t y = 0; y < 300; ++y)
        for (std::uint32_t x = 0; x < 12; ++x)
            for (int c = 0; c < 3; ++c) rgb[(std::size_t(y) * 400 + x) * 3 + c] = 20;
    EXPECT_FALSE(SignaturePhoto::from_rgb(400, 300, rgb)->detect().has_value());
    EXPECT_FALSE(white(400, 300).detect().has_value());
}

TEST(SignatureScanPhoto, AFinalScanLiftsTheInkAndDropsTheTableEdge) {
    const Sheet sheet = make_sheet(1600, 1200);
    const SignaturePhoto photo = photo_of(sheet);
    // The frame reaches over the paper's edge into the table.
    const Frame frame{sheet.ink_box.x - 60, sheet.ink_box.y - 60, sheet.w - (sheet.ink_box.x - 60),
                      sheet.ink_box.height + 120};
    ASSERT_GT(frame.x + frame.width, sheet.table_x + 20);
    const ScanPlan plan = scan_plan(photo, frame, 2400);
    ASSERT_EQ(plan.width, frame.width);  // worked on unscaled
    const Picture work = scaled(photo, frame, 2400);
    const Ink ink = extract_ink(luminance(work.bytes), work.width, work.height, plan.stroke, 50);
    ASSERT_TRUE(ink.found);

    std::size_t ink_pixels = 0, agreed = 0, stray = 0;
    for (std::uint32_t y = 0; y < work.height; ++y)
        for (std::uint32_t x = 0; x < work.width; ++x) {
            const float c = sheet.coverage[std::size_t(y + frame.y) * sheet.w + x + frame.x];
            const bool strong = ink.alpha[std::size_t(y) * work.width + x] >= 128;
            if (c >= 0.5f) {
                ++ink_pixels;
                agreed += strong;
            } else if (strong && c == 0) {
                ++stray;
            }
            if (x + frame.x >= sheet.table_x - 3) {
                ASSERT_LT(ink.alpha[std::size_t(y) * work.width + x], 128) << "table at " << x;
            }
        }
    EXPECT_GE(double(agreed) / double(ink_pixels), 0.95) << agreed << " of " << ink_pixels;
    EXPECT_LE(double(stray) / double(ink_pixels), 0.25) << stray;
    // The box ends before the table.
    EXPECT_LT(ink.box.x + ink.box.width + frame.x, sheet.table_x);

    const auto image = photo.scan(frame, 50, 2400);
    ASSERT_TRUE(image.has_value()) << image.error().message();
    EXPECT_EQ(image->width(), ink.box.width + 2 * kMargin);
    EXPECT_EQ(image->height(), ink.box.height + 2 * kMargin);
    const auto& px = *image->pixels();
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], sheet.ink[c], 8) << c;
    std::size_t strong = 0;
    for (std::size_t i = 3; i < px.size(); i += 4) strong += px[i] >= 128;
    EXPECT_EQ(strong, std::size_t(std::count_if(ink.alpha.begin(), ink.alpha.end(), [](auto a) { return a >= 128; })));

    // A quick scan of the same frame works on a smaller picture and still finds the ink.
    const auto quick = photo.scan(frame, 50, 900);
    ASSERT_TRUE(quick.has_value()) << quick.error().message();
    EXPECT_LT(quick->width(), image->width());
}

}  // namespace

}  // namespace signature_scan_test
