#pragma once
// The plain values that drive the optimizer and report back: options with their per-class image
// settings, the version choice, the named presets, progress stages, errors and the result counts.

#include "quorvant_cos/error.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_optimize {

// How replaced images are encoded. `quality` (JPEG's 1–100; 0 is taken as 1, above 100 as 100)
// means something only for Jpeg.
struct Compression {
    enum class Kind : std::uint8_t { Jpeg, Zip, Retain };
    Kind kind = Kind::Jpeg;
    std::uint8_t quality = 60;

    static Compression jpeg(std::uint8_t quality) { return {Kind::Jpeg, quality}; }
    static Compression zip() { return {Kind::Zip, 0}; }
    // Keep the kind of encoding the image had.
    static Compression retain() { return {Kind::Retain, 0}; }

    // The quality takes part only for Jpeg.
    friend bool operator==(const Compression& a, const Compression& b) {
        return a.kind == b.kind && (a.kind != Kind::Jpeg || a.quality == b.quality);
    }
};

// One image class: greyscale images, or images with more than one colour component.
struct ImageSettings {
    double target_ppi = 150.0;    // what a resampled image gets
    double threshold_ppi = 225.0; // resampled only when drawn above this
    Compression compression = Compression::jpeg(60);
    bool downsample = true;

    friend bool operator==(const ImageSettings&, const ImageSettings&) = default;
};

// The PDF version to write: keep the document's, or one of five fixed versions.
enum class VersionChoice : std::uint8_t {
    Keep = 0,
    V1_4 = 1,
    V1_5 = 2,
    V1_6 = 3,
    V1_7 = 4,
    V2_0 = 5
};

// "1.4" … "2.0"; none for Keep and for a value outside the six.
std::optional<std::string_view> version_text(VersionChoice choice);

// The options of a run. A default value holds the Standard preset's values.
struct OptimizeOptions {
    ImageSettings color_images;
    ImageSettings gray_images;
    VersionChoice version = VersionChoice::Keep;
    bool merge_fragments = true;
    bool discard_thumbnails = true;
    bool discard_alternates = true;
    bool discard_tags = false;
    bool discard_print_settings = false;
    bool flate_unencoded = true;
    // Flate data deflated again at the highest level, kept when shorter.
    bool recompress_flate = true;
    // Not read by the run: the caller's writer uses object streams when it is on.
    bool object_streams = true;
    bool convert_lzw = true;
    bool remove_invalid_links = true;
    bool remove_unreferenced_dests = true;

    friend bool operator==(const OptimizeOptions&, const OptimizeOptions&) = default;
};

// The named option sets the optimize screen offers, and the name of every other value.
struct Preset {
    enum class Kind : std::uint8_t { Standard, Mobile, Custom };
    Kind kind = Kind::Custom;

    // The preset whose values `options` equal exactly (floats compared with ==), else Custom.
    static Preset of(const OptimizeOptions& options);
    // The complete options of Standard or Mobile; none for Custom, which has no values.
    std::optional<OptimizeOptions> options() const;
    // "Standard", "Mobile" or "Custom".
    std::string_view label() const;

    friend bool operator==(const Preset&, const Preset&) = default;
};

// What a run is doing when it asks the progress callback whether to go on.
struct Stage {
    enum class Kind : std::uint8_t { Image, MergingFragments, CleaningUp };
    Kind kind = Kind::Image;
    // Image only: the 0-based index of the image about to be handled, and the number of
    // candidates; done == total once after the last one.
    std::uint64_t done = 0;
    std::uint64_t total = 0;

    static Stage image(std::uint64_t done, std::uint64_t total) {
        return {Kind::Image, done, total};
    }
    static Stage merging_fragments() { return {Kind::MergingFragments, 0, 0}; }
    static Stage cleaning_up() { return {Kind::CleaningUp, 0, 0}; }

    friend bool operator==(const Stage&, const Stage&) = default;
};

// The library's error. The service answers Unavailable until the run is installed.
struct OptimizeError {
    enum class Kind : std::uint8_t {
        NoPageTree,
        EncryptionNeedsVersion,
        Cos,
        Cancelled,
        Unavailable
    };
    Kind kind = Kind::Cancelled;
    // EncryptionNeedsVersion: version texts such as "1.6".
    std::string required;
    std::string chosen;
    // Cos: the document store's error, passed on unchanged.
    quorvant_cos::CosError cos;

    static OptimizeError no_page_tree() { return {Kind::NoPageTree, {}, {}, {}}; }
    static OptimizeError encryption_needs_version(std::string required, std::string chosen) {
        return {Kind::EncryptionNeedsVersion, std::move(required), std::move(chosen), {}};
    }
    static OptimizeError from_cos(quorvant_cos::CosError e) {
        return {Kind::Cos, {}, {}, std::move(e)};
    }
    static OptimizeError cancelled() { return {Kind::Cancelled, {}, {}, {}}; }
    static OptimizeError unavailable() { return {Kind::Unavailable, {}, {}, {}}; }

    std::string message() const;
    friend bool operator==(const OptimizeError&, const OptimizeError&) = default;
};

// Why the image pass left as it was an image the options would have changed (resampled or
// re-encoded at its size).
enum class ImageSkip : std::uint8_t {
    ColorSpace, // not grey, RGB or CMYK (Indexed, Lab, Separation, DeviceN, …)
    Decode,     // a Decode array other than the identity (or, for CMYK, the inversion)
    Mask,       // a colour-key or stencil Mask that would no longer fit
    Bits,       // other than 8 bits a component, stencil masks included
    Filter,     // JPEG 2000, JBIG2, CCITT, encrypted or unknown data
    TooLarge,   // more than 80,000,000 pixels
    SoftMask,   // a soft mask that cannot follow a new size
    Unreadable, // damaged data, a JPEG colour model that cannot be told, or no valid size
};
inline constexpr std::size_t kImageSkips = 8;

// The counts of a successful run; every field starts at zero (false) and is filled by the pass
// named beside it.
struct OptimizeReport {
    std::uint64_t merged_images = 0;       // fragment merging: merged images created
    std::uint64_t merged_fragments = 0;    // fragment images replaced by merged ones
    std::uint64_t images_examined = 0;     // image pass: candidates looked at
    std::uint64_t images_resampled = 0;    // replaced at a new size
    std::uint64_t images_recompressed = 0; // replaced at their size
    std::uint64_t image_bytes_before = 0;  // stored bytes of the replaced images (no soft masks)
    std::uint64_t image_bytes_after = 0;
    std::array<std::uint64_t, kImageSkips> images_skipped{}; // by ImageSkip
    std::uint64_t thumbnails_removed = 0;
    std::uint64_t alternates_removed = 0;
    std::uint64_t print_settings_removed = 0;
    std::uint64_t streams_reencoded = 0;
    std::uint64_t flate_recompressed = 0;
    std::uint64_t lzw_converted = 0;
    std::uint64_t links_removed = 0;
    std::uint64_t bookmarks_cleared = 0;
    std::uint64_t destinations_removed = 0;
    std::uint64_t xobjects_removed = 0;
    bool tags_removed = false;

    std::uint64_t skipped(ImageSkip why) const { return images_skipped[static_cast<std::size_t>(why)]; }
    std::uint64_t skipped_total() const {
        std::uint64_t n = 0;
        for (const std::uint64_t k : images_skipped)
            n += k;
        return n;
    }

    friend bool operator==(const OptimizeReport&, const OptimizeReport&) = default;
};

// "3 images left as they were: 2 in colour spaces other than grey, RGB or CMYK, 1 in JPEG 2000,
// JBIG2 or CCITT" (English, for logs); empty when the report names no skipped image.
std::string skipped_summary(const OptimizeReport& report);

} // namespace quorvant_optimize
