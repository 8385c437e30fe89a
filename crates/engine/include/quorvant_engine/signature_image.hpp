#pragma once
// A picture used as the user's signature or initials: decoded pixels and the PNG file that is
// saved and embedded, built only through the guarded decoder; its white background made
// transparent; and the change that places it on a page with its footprint.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/edit.hpp"

namespace quorvant_engine::signature_image {

// Files are read up to one byte past the input limit, so a longer one is refused unread.
inline constexpr std::size_t kReadLimit = 4194305;
// The mark's box: 150 units wide and 32 (a signature) or 24 (initials) high.
inline constexpr double kMarkWidth = 150;
inline constexpr double kSignatureHeight = 32;
inline constexpr double kInitialsHeight = 24;

struct SignatureImageError {
    enum class Kind : std::uint8_t { UnsupportedFormat, TooLarge, TooLargeToPreview, Read, Decode };
    Kind kind = Kind::Decode;
    std::string detail;  // the I/O or decoder error of Read and Decode
    // Fixed English texts, never translated.
    std::string message() const;
    friend bool operator==(const SignatureImageError&, const SignatureImageError&) = default;
};

using Buffer = std::shared_ptr<const std::vector<std::uint8_t>>;

// Copies share both buffers; nothing changes them after construction. Width and height are
// 1…4096 with at most 4,194,304 pixels, and the PNG decodes to exactly the pixels.
class SignatureImage {
public:
    // PNG or JPEG bytes through the guarded decoder, as 8-bit RGBA, re-encoded as an RGBA PNG
    // of at most 4 MiB.
    static quorvant_core::Result<SignatureImage, SignatureImageError> from_bytes(
        std::span<const std::uint8_t> bytes);
    // Reads at most kReadLimit bytes of `file` and closes it in every case (null: a read
    // failure).
    static quorvant_core::Result<SignatureImage, SignatureImageError> read(std::FILE* file);

    // A new picture whose alpha falls to 0 where the darkest channel is `threshold` or lighter,
    // linearly over `ramp` levels; colours are kept.
    quorvant_core::Result<SignatureImage, SignatureImageError> remove_white_background(
        std::uint8_t threshold, std::uint8_t ramp) const;

    // The rectangle [x0, y0, x1, y1] a mark at `at` takes on a page turned by `rotation`: the
    // picture fitted into 150 × 32 (24 for initials), starting at the point and centred on it
    // across, as the page is displayed. None for a point or size that is not finite.
    std::optional<std::array<double, 4>> rect(std::uint16_t rotation, std::array<double, 2> at,
                                              bool initials) const;
    // The batch "Add signature" (or "Add initials") holding the one picture stamp placed at
    // `rect`; none where `rect` has none.
    std::optional<edit::Edit> edit(std::uint64_t page, std::uint16_t rotation, std::array<double, 2> at,
                                   bool initials, std::string_view author) const;

    const Buffer& png() const { return png_; }
    const Buffer& pixels() const { return pixels_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // Same PNG bytes, same pixel bytes, same size.
    friend bool operator==(const SignatureImage& a, const SignatureImage& b);

private:
    SignatureImage() = default;
    Buffer png_;
    Buffer pixels_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace quorvant_engine::signature_image
