// The photo itself: decoding, frames, quarter turns, the scan of a frame and the proposal of
// a frame around the signature.

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "quorvant_create/picture.hpp"
#include "quorvant_engine/signature_scan.hpp"

namespace quorvant_engine::signature_scan {

namespace {

namespace qp = quorvant_create::picture;
using Kind = ScanError::Kind;

// Multiplied by the longer side of the whole photo: a side of 4000 pixels gives an expected stroke
// of 48 photo pixels, which scan_plan then scales to the working picture.
constexpr double kStrokeShare = 0.012;
// Taken of the longer side of the reduced picture in detect: 1000 pixels give 30, used both to
// join nearby strokes and to pad the proposed frame.
constexpr double kGroupShare = 0.03;
// A group joins the proposed frame only if it has at least this share of the best group's strong
// pixels: 500 when the best has 5000.
constexpr double kMergeShare = 0.1;

// Writing the test as !(v > 0) also sends NaN to 0, and the cap comes before the cast because
// converting a double outside the range of the integer type is undefined.
std::uint32_t round_u32(double v) {
    if (!(v > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(std::round(v), 4294967295.0));
}

// The result is at least 1 even for a zero side or a zero photo, so no clamped frame is empty and
// the scale factors never divide by zero.
std::uint32_t limit_side(std::uint32_t side, std::uint32_t photo) {
    if (side == 0) return 1;
    return std::min(side, std::max(photo, 1u));
}

}  // namespace

std::string ScanError::message() const {
    switch (kind) {
    case Kind::UnsupportedFormat: return "Choose a PNG or JPEG photo.";
    case Kind::TooLarge:
        return "Choose a photo smaller than 4 MiB and 32 megapixels (at most 8192 pixels per side).";
    case Kind::NothingFound:
        return "No signature was found in the frame. Move the frame over the signature or raise the ink "
               "sensitivity.";
    case Kind::Read: return fmt::format("Couldn't read the photo: {}", detail);
    case Kind::Decode: return fmt::format("Couldn't decode the photo: {}", detail);
    case Kind::Picture: return picture.message();
    }
    return {};
}

// The byte count is checked before decoding, so an oversized file costs no decoding work. The
// samples then go through from_rgb, which checks their length and bounds again and takes them
// over.
quorvant_core::Result<SignaturePhoto, ScanError> SignaturePhoto::from_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > qp::kMaxInput) return std::unexpected(ScanError{Kind::TooLarge, {}, {}});
    auto decoded = qp::decode_limited(bytes);
    if (!decoded) {
        switch (decoded.error().kind) {
        case qp::DecodeError::Kind::Unsupported: return std::unexpected(ScanError{Kind::UnsupportedFormat, {}, {}});
        case qp::DecodeError::Kind::TooLarge: return std::unexpected(ScanError{Kind::TooLarge, {}, {}});
        case qp::DecodeError::Kind::Failed:
            // The failure is carried as a picture error, so message() takes its text from the
            // nested error and not from the detail field.
            return std::unexpected(ScanError{
                Kind::Picture, {}, {SignatureImageError::Kind::Decode, decoded.error().detail}});
        }
    }
    std::vector<std::uint8_t> rgb;
    // Samples that are already 8-bit RGB are moved without a copy. Any other layout goes through
    // RGBA, where the alpha byte is dropped without blending: 8 bytes for two pixels become 6.
    if (decoded->bits == 8 && decoded->channels == 3) {
        rgb = std::move(decoded->samples);
    } else {
        const std::vector<std::uint8_t> rgba = qp::to_rgba8(*decoded);
        rgb.resize(rgba.size() / 4 * 3);
        for (std::size_t i = 0, j = 0; i + 3 < rgba.size(); i += 4, j += 3) {
            rgb[j] = rgba[i];
            rgb[j + 1] = rgba[i + 1];
            rgb[j + 2] = rgba[i + 2];
        }
    }
    auto photo = from_rgb(decoded->width, decoded->height, std::move(rgb));
    if (!photo)
        return std::unexpected(ScanError{Kind::Picture, {}, {SignatureImageError::Kind::Decode, "no pixels"}});
    return *photo;
}

// Takes rows of three bytes a pixel without padding, and refuses a buffer of any other length,
// since scaled and turn compute offsets from the sides without checking them.
std::optional<SignaturePhoto> SignaturePhoto::from_rgb(std::uint32_t width, std::uint32_t height,
                                                       std::vector<std::uint8_t> rgb) {
    if (width == 0 || height == 0 || rgb.size() != std::size_t{width} * height * 3) return std::nullopt;
    // The same bounds a decoded photo keeps (the header's promise of at most 4096 a side and
    // 4,194,304 pixels), so that every scan stays within them.
    if (width > qp::kMaxSide || height > qp::kMaxSide || std::uint64_t{width} * height > qp::kMaxPixels)
        return std::nullopt;
    SignaturePhoto p;
    p.width_ = width;
    p.height_ = height;
    // The pixels are shared and constant, so copies of a photo are cheap; turn swaps in a new
    // buffer instead of writing to this one, and other copies keep their own view.
    p.rgb_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(rgb));
    return p;
}

// The sides are limited first because the room left for the position depends on them. A frame past
// the edge slides back rather than being cut: in a photo 100 wide, x 90 with width 30 becomes x 70
// with width 30.
Frame SignaturePhoto::clamp(Frame f) const {
    f.width = limit_side(f.width, width_);
    f.height = limit_side(f.height, height_);
    f.x = std::min(f.x, width_ > f.width ? width_ - f.width : 0u);
    f.y = std::min(f.y, height_ > f.height ? height_ - f.height : 0u);
    return f;
}

// Turns the pixels by a quarter and returns the frame that covers the same part of the turned
// photo. The frame is clamped while the old sides still hold, so the subtractions below stay
// within the photo.
Frame SignaturePhoto::turn(bool counterclockwise, Frame frame) {
    const Frame f = clamp(frame);
    const std::size_t w = width_, h = height_;
    const auto& src = *rgb_;
    std::vector<std::uint8_t> out(src.size());
    // The turned photo is h wide and w high.
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            // In a photo 4 wide and 3 high, the top left pixel goes to column 2 of row 0 when
            // turned clockwise, and to column 0 of row 3 when turned counterclockwise.
            const std::size_t nx = counterclockwise ? y : h - 1 - y;
            const std::size_t ny = counterclockwise ? w - 1 - x : x;
            const std::uint8_t* p = src.data() + (y * w + x) * 3;
            std::copy(p, p + 3, out.data() + (ny * h + nx) * 3);
        }
    rgb_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(out));
    const std::uint32_t old_w = width_, old_h = height_;
    width_ = old_h;
    height_ = old_w;
    // The distance from the far edge of the frame to the edge of the photo, which becomes the new
    // near offset on the axis that the turn reverses.
    const auto rest = [](std::uint32_t side, std::uint32_t pos, std::uint32_t len) {
        return side > pos + len ? side - (pos + len) : 0u;
    };
    // For a 100 by 60 photo and a frame at (10, 5) of 30 by 20, counterclockwise gives (5, 60) and
    // clockwise (35, 10), both 20 by 30.
    if (counterclockwise) return {f.y, rest(old_w, f.x, f.width), f.height, f.width};
    return {rest(old_h, f.y, f.height), f.x, f.height, f.width};
}

// Copies the clamped frame out row by row and then shrinks it so that its longer side is
// `longest`. It never enlarges: a frame already small enough comes back at its own size.
Picture scaled(const SignaturePhoto& photo, Frame frame, std::uint32_t longest) {
    const Frame f = photo.clamp(frame);
    Picture crop{f.width, f.height, {}};
    crop.bytes.resize(std::size_t{f.width} * f.height * 3);
    const auto& src = *photo.rgb();
    for (std::size_t y = 0; y < f.height; ++y) {
        const std::uint8_t* row = src.data() + ((std::size_t{f.y} + y) * photo.width() + f.x) * 3;
        std::copy(row, row + std::size_t{f.width} * 3, crop.bytes.data() + y * f.width * 3);
    }
    const std::uint32_t longer = std::max(f.width, f.height);
    if (longest >= longer) return crop;
    const double r = static_cast<double>(longest) / longer;
    // Rounding could bring the short side of a thin frame to 0, so each side is held to at least
    // 1.
    const std::uint32_t w = std::max(1u, round_u32(f.width * r));
    const std::uint32_t h = std::max(1u, round_u32(f.height * r));
    return resample(crop, 3, w, h);
}

// Works out the sizes of a scan without touching pixels. The comparison and rounding mirror those
// in scaled, so width and height match the picture that scaled makes from plan.frame and
// plan.longest; change both together.
ScanPlan scan_plan(const SignaturePhoto& photo, Frame frame, std::uint32_t longest) {
    ScanPlan plan;
    plan.frame = photo.clamp(frame);
    plan.longest = std::clamp(longest, kMinLongest, kMaxLongest);
    const std::uint32_t longer = std::max(plan.frame.width, plan.frame.height);
    if (plan.longest < longer) {
        const double r = static_cast<double>(plan.longest) / longer;
        plan.width = std::max(1u, round_u32(plan.frame.width * r));
        plan.height = std::max(1u, round_u32(plan.frame.height * r));
    } else {
        plan.width = plan.frame.width;
        plan.height = plan.frame.height;
    }
    const float photo_stroke = static_cast<float>(std::max(photo.width(), photo.height())) * static_cast<float>(kStrokeShare);
    // The stroke is measured against the whole photo, so a tighter frame doesn't change it in
    // photo pixels; only the reduction does. With a longer side of 4000 and a frame 2000 wide
    // reduced to 1000, 48 becomes 24.
    plan.stroke = std::round(static_cast<float>(plan.width) / static_cast<float>(std::max(plan.frame.width, 1u)) * photo_stroke);
    return plan;
}

// Sizes within both limits are kept. Otherwise the smaller factor serves both sides, which keeps
// the proportions and meets both limits. The area factor is a square root because it acts on both
// sides: four times too many pixels give one half.
std::pair<std::uint32_t, std::uint32_t> result_size(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    const std::uint32_t longer = std::max(width, height);
    if (pixels <= kMaxResultPixels && longer <= kMaxResultSide) return {width, height};
    const double by_side = static_cast<double>(kMaxResultSide) / longer;
    const double by_area = std::sqrt(static_cast<double>(kMaxResultPixels) / static_cast<double>(pixels));
    const double k = std::isnan(by_side) ? by_area : std::min(by_side, by_area);
    const auto side = [k](std::uint32_t s) {
        // Rounding down keeps the result from creeping over a limit, and the floor of 1 keeps a
        // very thin strip from vanishing.
        return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(s * k)));
    };
    return {side(width), side(height)};
}

// Reduces the frame, extracts the ink as an alpha mask, crops it to the ink with a margin, and
// builds an image of one flat colour whose shape lies wholly in the alpha channel.
quorvant_core::Result<SignatureImage, ScanError> SignaturePhoto::scan(Frame frame, std::uint8_t sensitivity,
                                                                     std::uint32_t longest) const {
    const ScanPlan plan = scan_plan(*this, frame, longest);
    const Picture work = scaled(*this, plan.frame, plan.longest);
    const std::vector<std::uint8_t> grey = luminance(work.bytes);
    const Ink ink = extract_ink(grey, work.width, work.height, plan.stroke, sensitivity);
    const ScanError nothing{Kind::NothingFound, {}, {}};
    if (!ink.found) return std::unexpected(nothing);

    // The comparison comes before the subtraction because these values are unsigned and would wrap
    // for ink nearer to the edge than the margin.
    const std::uint32_t x0 = ink.box.x > kMargin ? ink.box.x - kMargin : 0;
    const std::uint32_t y0 = ink.box.y > kMargin ? ink.box.y - kMargin : 0;
    const std::uint32_t x1 = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{ink.box.x} + ink.box.width + kMargin, work.width));
    const std::uint32_t y1 = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{ink.box.y} + ink.box.height + kMargin, work.height));
    // An empty crop is reported as nothing found; past this point both differences are positive,
    // so the sizes below can't wrap.
    if (x1 <= x0 || y1 <= y0) return std::unexpected(nothing);

    // The ink's colour: the mean of the pixels that are surely ink.
    std::uint64_t sum[3] = {0, 0, 0}, count = 0;
    // The mask has one entry for each pixel of the working picture, so index i there is byte i * 3
    // here. Partly covered pixels are skipped, as paper mixed into them would shift the mean; with
    // no full pixel the colour stays black.
    for (std::size_t i = 0; i < ink.alpha.size(); ++i) {
        if (ink.alpha[i] != 255) continue;
        for (int c = 0; c < 3; ++c) sum[c] += work.bytes[i * 3 + c];
        ++count;
    }
    std::uint8_t colour[3] = {0, 0, 0};
    if (count > 0)
        for (int c = 0; c < 3; ++c) colour[c] = static_cast<std::uint8_t>(std::min<std::uint64_t>(sum[c] / count, 255));

    Picture alpha{x1 - x0, y1 - y0, {}};
    alpha.bytes.resize(std::size_t{alpha.width} * alpha.height);
    for (std::size_t y = 0; y < alpha.height; ++y) {
        const std::uint8_t* row = ink.alpha.data() + (y0 + y) * work.width + x0;
        std::copy(row, row + alpha.width, alpha.bytes.data() + y * alpha.width);
    }
    const auto [w, h] = result_size(alpha.width, alpha.height);
    // Only the mask needs resampling, since the colour is the same for every pixel.
    if (w != alpha.width || h != alpha.height) alpha = resample(alpha, 1, w, h);

    std::vector<std::uint8_t> rgba(std::size_t{alpha.width} * alpha.height * 4);
    for (std::size_t i = 0; i < alpha.bytes.size(); ++i) {
        rgba[i * 4] = colour[0];
        rgba[i * 4 + 1] = colour[1];
        rgba[i * 4 + 2] = colour[2];
        rgba[i * 4 + 3] = alpha.bytes[i];
    }
    auto png = qp::encode_rgba_png(rgba, alpha.width, alpha.height);
    if (!png) return std::unexpected(ScanError{Kind::Decode, png.error(), {}});
    // The encoded PNG is read back through SignatureImage, so a result it refuses is returned as
    // an error and not as an image.
    auto image = SignatureImage::from_bytes(*png);
    if (!image) return std::unexpected(ScanError{Kind::Picture, {}, image.error()});
    return std::move(*image);
}

// Looks for the signature in a reduced copy of the whole photo: strong ink is joined into groups,
// the largest group clear of the edges is chosen, comparable groups level with it are added, and
// the padded box is scaled back to photo pixels.
std::optional<Frame> SignaturePhoto::detect() const {
    const Picture work = scaled(*this, {0, 0, width_, height_}, kDetectLongest);
    const std::uint32_t w = work.width, h = work.height;
    const std::vector<std::uint8_t> grey = luminance(work.bytes);
    const Ink ink = extract_ink(grey, w, h, std::nullopt, kDetectSensitivity);
    if (!ink.found) return std::nullopt;

    const std::size_t n = std::size_t{w} * h;
    std::vector<std::uint8_t> strong(n);
    for (std::size_t i = 0; i < n; ++i) strong[i] = ink.alpha[i] >= 128 ? 1 : 0;
    // The maximum filter widens the strong pixels so that separate strokes of one signature touch
    // and get one label. The lower limit of 2 matters for tiny pictures: 40 pixels would otherwise
    // give 1.
    const std::uint32_t d = std::max<std::uint32_t>(round_u32(std::max(w, h) * kGroupShare), 2);
    const auto grouped = square_filter(strong, w, h, d, Extremum::Maximum);
    const Labels labels = label_components(grouped, w, h);

    struct Group {
        std::uint64_t count = 0;
        // The minima start at the largest value, so the first strong pixel sets them; a group
        // without strong pixels keeps this inverted box and must be skipped.
        std::uint32_t left = std::numeric_limits<std::uint32_t>::max(), top = left, right = 0, bottom = 0;
        bool border = false;
    };
    // Label 0 is the background, so the extra entry lets a label index its group directly.
    std::vector<Group> groups(std::size_t{labels.count} + 1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t label = labels.labels[i];
        if (label == 0) continue;
        Group& g = groups[label];
        const auto x = static_cast<std::uint32_t>(i % w), y = static_cast<std::uint32_t>(i / w);
        // The edge test comes before the strong test on purpose: a group counts as touching the
        // border when its widened area does, even if its own ink stops short. The count and the
        // box below use strong pixels only.
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1) g.border = true;
        if (!strong[i]) continue;
        ++g.count;
        g.left = std::min(g.left, x);
        g.top = std::min(g.top, y);
        g.right = std::max(g.right, x);
        g.bottom = std::max(g.bottom, y);
    }
    std::size_t best = 0;
    // 0 stands for no choice yet. On equal counts the later label wins: counts of 40, 90 and 90
    // choose the third.
    for (std::size_t l = 1; l < groups.size(); ++l)
        if (!groups[l].border && groups[l].count > 0 && (best == 0 || groups[l].count >= groups[best].count))
            best = l;
    if (best == 0) return std::nullopt;

    const Group& b = groups[best];
    // The band reaches one height of the best group above and below it: rows 100 to 140 give a
    // band from 60 to 180.
    const std::uint32_t span = b.bottom - b.top;
    const std::uint32_t band_top = b.top > span ? b.top - span : 0;
    const std::uint64_t band_bottom = std::uint64_t{b.bottom} + span;
    std::uint32_t left = b.left, top = b.top, right = b.right, bottom = b.bottom;
    // The band stays fixed while the box grows, so the order of the groups doesn't matter and the
    // box can't creep from line to line. Sideways distance isn't limited. The best group passes
    // these tests too.
    for (std::size_t l = 1; l < groups.size(); ++l) {
        const Group& g = groups[l];
        if (g.border || g.count == 0) continue;
        if (static_cast<double>(b.count) * kMergeShare > static_cast<double>(g.count)) continue;
        if (g.bottom < band_top || g.top > band_bottom) continue;
        left = std::min(left, g.left);
        top = std::min(top, g.top);
        right = std::max(right, g.right);
        bottom = std::max(bottom, g.bottom);
    }
    const std::uint32_t x0 = left > d ? left - d : 0;
    const std::uint32_t y0 = top > d ? top - d : 0;
    // right and bottom name the last ink pixel, so 1 is added to get an exclusive end before the
    // cap at the picture's edge.
    const auto x1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{right} + d + 1, w));
    const auto y1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{bottom} + d + 1, h));
    // One factor serves both axes because the reduction kept the proportions up to rounding: 4000
    // over 1000 gives 4, and x0 of 50 becomes 200. The final clamp absorbs any rounding past the
    // edge.
    const double k = static_cast<double>(width_) / std::max(w, 1u);
    return clamp({round_u32(x0 * k), round_u32(y0 * k), round_u32((x1 - x0) * k), round_u32((y1 - y0) * k)});
}

}  // namespace quorvant_engine::signature_scan
