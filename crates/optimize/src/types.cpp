#include "quorvant_optimize/types.hpp"

#include <fmt/format.h>

namespace quorvant_optimize {

std::optional<std::string_view> version_text(VersionChoice choice) {
    switch (choice) {
    case VersionChoice::Keep:
        return std::nullopt;
    case VersionChoice::V1_4:
        return "1.4";
    case VersionChoice::V1_5:
        return "1.5";
    case VersionChoice::V1_6:
        return "1.6";
    case VersionChoice::V1_7:
        return "1.7";
    case VersionChoice::V2_0:
        return "2.0";
    }
    return std::nullopt;
}

namespace {

OptimizeOptions named(double target, double threshold, std::uint8_t quality) {
    OptimizeOptions o;
    const ImageSettings images{target, threshold, Compression::jpeg(quality), true};
    o.color_images = images;
    o.gray_images = images;
    o.version = VersionChoice::Keep;
    o.merge_fragments = true;
    o.discard_thumbnails = true;
    o.discard_alternates = true;
    o.discard_tags = false;
    o.discard_print_settings = false;
    o.flate_unencoded = true;
    o.recompress_flate = true;
    o.object_streams = true;
    o.convert_lzw = true;
    o.remove_invalid_links = true;
    o.remove_unreferenced_dests = true;
    return o;
}

bool images_are(const OptimizeOptions& o, double target, double threshold, std::uint8_t quality) {
    for (const ImageSettings* s : {&o.color_images, &o.gray_images})
        if (!(s->target_ppi == target && s->threshold_ppi == threshold &&
              s->compression.quality == quality))
            return false;
    return true;
}

} // namespace

Preset Preset::of(const OptimizeOptions& o) {
    const bool flags = o.merge_fragments && o.discard_thumbnails && o.discard_alternates &&
                       o.flate_unencoded && o.recompress_flate && o.object_streams && o.convert_lzw &&
                       o.remove_invalid_links && o.remove_unreferenced_dests && !o.discard_tags &&
                       !o.discard_print_settings;
    const bool images = o.color_images.downsample && o.gray_images.downsample &&
                        o.color_images.compression.kind == Compression::Kind::Jpeg &&
                        o.gray_images.compression.kind == Compression::Kind::Jpeg;
    if (!flags || !images || o.version != VersionChoice::Keep) return {Kind::Custom};
    if (images_are(o, 150.0, 225.0, 60)) return {Kind::Standard};
    if (images_are(o, 96.0, 144.0, 80)) return {Kind::Mobile};
    return {Kind::Custom};
}

std::optional<OptimizeOptions> Preset::options() const {
    switch (kind) {
    case Kind::Standard:
        return named(150.0, 225.0, 60);
    case Kind::Mobile:
        return named(96.0, 144.0, 80);
    case Kind::Custom:
        return std::nullopt;
    }
    return std::nullopt;
}

std::string_view Preset::label() const {
    switch (kind) {
    case Kind::Standard:
        return "Standard";
    case Kind::Mobile:
        return "Mobile";
    case Kind::Custom:
        return "Custom";
    }
    return "Custom";
}

std::string skipped_summary(const OptimizeReport& report) {
    const std::uint64_t total = report.skipped_total();
    if (total == 0) return {};
    struct Reason {
        ImageSkip why;
        const char* one;
        const char* many;
    };
    static constexpr Reason kReasons[] = {
        {ImageSkip::ColorSpace, "in a colour space other than grey, RGB or CMYK",
         "in colour spaces other than grey, RGB or CMYK"},
        {ImageSkip::Decode, "with a Decode array", "with Decode arrays"},
        {ImageSkip::Mask, "with a mask", "with masks"},
        {ImageSkip::Bits, "with other than 8 bits a component",
         "with other than 8 bits a component"},
        {ImageSkip::Filter, "in JPEG 2000, JBIG2 or CCITT", "in JPEG 2000, JBIG2 or CCITT"},
        {ImageSkip::TooLarge, "over 80 million pixels", "over 80 million pixels"},
        {ImageSkip::SoftMask, "whose soft mask can't be resized",
         "whose soft masks can't be resized"},
        {ImageSkip::Unreadable, "that couldn't be read", "that couldn't be read"},
    };
    std::string why;
    for (const Reason& r : kReasons) {
        const std::uint64_t n = report.skipped(r.why);
        if (n == 0) continue;
        why += fmt::format("{}{} {}", why.empty() ? "" : ", ", n, n == 1 ? r.one : r.many);
    }
    return fmt::format("{} {}: {}", total,
                       total == 1 ? "image left as it was" : "images left as they were", why);
}

std::string OptimizeError::message() const {
    switch (kind) {
    case Kind::NoPageTree:
        return "the document has no page tree";
    case Kind::EncryptionNeedsVersion:
        return fmt::format("the document's encryption requires PDF {} or later (chosen: PDF {})",
                           required, chosen);
    case Kind::Cos:
        return cos.message();
    case Kind::Cancelled:
        return "the optimization was cancelled";
    case Kind::Unavailable:
        return "optimizing isn't available yet";
    }
    return {};
}

} // namespace quorvant_optimize
