// The pass over the candidates: which images qualify, their new size and encoding, the soft
// mask that follows a resized image, and the replacement kept only when it is shorter.

#include "quorvant_core/log.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_create/jpeg.hpp"
#include "quorvant_optimize/images.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace quorvant_optimize::images {

namespace {

constexpr std::uint64_t kSmallImage =
    4096; // pixels below which a same-size re-encoding is not tried
constexpr std::uint8_t kRetainQuality = 80;
// A lossy re-encoding at an unchanged size loses detail for nothing the reader sees: it is kept
// only when it at least halves the stored data.
constexpr std::uint64_t kLossyGainDivisor = 2;
// Nor, under a preset, JPEG data re-encoded at its size that moves the samples by more than this
// on average (0 to 1 for the whole range): about one level in 255, which a page does not show.
constexpr double kMaxSameSizeError = 0.004;
constexpr const char* kTarget = "quorvant_optimize::images";

// Why an image stays as it was, for the debug log; the report counts the skips by kind.
void left(ObjRef ref, std::string_view why) {
    QV_LOG_DEBUG(kTarget, "image {} left as it was: {}", ref.to_string(), why);
}

// A new side length: rounded half away from zero, clamped to 0…2^32−1, at least 1.
std::uint32_t scaled(std::int64_t side, double factor) {
    const double v = std::round(static_cast<double>(side) * factor);
    if (!(v >= 1.0)) return 1; // below 1, and NaN
    if (v >= static_cast<double>(kMaxSide)) return static_cast<std::uint32_t>(kMaxSide);
    return static_cast<std::uint32_t>(v);
}

// The mean absolute difference of two sample runs of one length, 0 to 1.
double mean_error(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += static_cast<std::uint64_t>(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
    return static_cast<double>(sum) / (255.0 * static_cast<double>(a.size()));
}

bool same_entry(const Dict& a, const Dict& b, std::string_view key) {
    const Object* x = a.get(key);
    const Object* y = b.get(key);
    if (!x || !y) return !x && !y;
    return *x == *y;
}

} // namespace

std::optional<Stream> image_stream(const Dict& dict, std::span<const std::uint8_t> samples,
                                   int count, std::uint32_t new_width, std::uint32_t new_height,
                                   Compression::Kind compression, std::uint8_t quality,
                                   bool stored_as_jpeg) {
    Dict d = dict;
    for (std::string_view key : {"Filter", "DecodeParms", "Decode", "Length", "DL"})
        d.remove(key);
    d.set("Width", Object::integer(new_width));
    d.set("Height", Object::integer(new_height));
    d.set("BitsPerComponent", Object::integer(8));
    const int n = count == 1 || count == 4 ? count : 3;
    if (samples.size() != std::uint64_t{new_width} * new_height * static_cast<std::uint64_t>(n))
        return std::nullopt;
    const bool flate = compression == Compression::Kind::Zip ||
                       (compression == Compression::Kind::Retain && !stored_as_jpeg);
    if (flate) return Stream::flate(std::move(d), samples);
    const int q = compression == Compression::Kind::Retain ? kRetainQuality
                                                           : std::clamp<int>(quality, 1, 100);
    // The codec refuses frames over 65,500 pixels a side, the most a JPEG frame can take.
    auto encoded = quorvant_create::jpeg_codec::encode(samples, new_width, new_height, n, q);
    if (!encoded) return std::nullopt;
    d.set("Filter", Object::name("DCTDecode"));
    return Stream::from_raw(std::move(d), std::move(*encoded));
}

void process(Doc& doc, ObjRef ref, double r, const OptimizeOptions& options,
             OptimizeReport& report) {
    const auto obj = doc.get(ref.num);
    const Stream* image = obj->as_stream();
    if (!image) return;
    ++report.images_examined;
    const Dict& d = image->dict;

    // Whether the options would change the image at all, had the pass been able to read it: only
    // then is leaving it as it was an outcome the report names.
    const Object* cs = d.get("ColorSpace");
    const auto n = cs ? channels(doc, *cs) : std::nullopt;
    const ImageSettings& settings = n == 1 ? options.gray_images : options.color_images;
    const auto w = d.integer("Width"), h = d.integer("Height");
    const bool sized = w && h && *w >= 1 && *h >= 1 && static_cast<std::uint64_t>(*w) <= kMaxSide &&
                       static_cast<std::uint64_t>(*h) <= kMaxSide;
    const std::uint64_t area =
        sized ? static_cast<std::uint64_t>(*w) * static_cast<std::uint64_t>(*h) : 0;
    const Dct dct = is_dct(d);
    const bool jpeg = dct == Dct::Yes;
    const bool resample_it = std::isfinite(r) && settings.downsample &&
                             r > settings.threshold_ppi && settings.target_ppi > 0.0;
    bool wanted = resample_it;
    switch (settings.compression.kind) {
    case Compression::Kind::Jpeg:
        wanted = wanted || area >= kSmallImage;
        break;
    case Compression::Kind::Zip:
        wanted = wanted || (area >= kSmallImage && jpeg);
        break;
    case Compression::Kind::Retain:
        break;
    }
    auto skip = [&](ImageSkip why, std::string_view text) {
        if (wanted || !sized) ++report.images_skipped[static_cast<std::size_t>(why)];
        left(ref, text);
    };

    // Which images qualify, in this order.
    if (const Object* mask = d.get("ImageMask");
        mask && (mask->as_name() || mask->as_bool() == true))
        return skip(ImageSkip::Bits, "it is a stencil mask");
    if (!n) return skip(ImageSkip::ColorSpace, "its colour space is not grey, RGB or CMYK");
    // CMYK JPEG data is often stored inverted, with a Decode array that turns it back.
    bool inverted = false;
    if (const Object* decode = d.get("Decode"); decode && !is_identity_decode(doc, *decode, *n)) {
        inverted = *n == 4 && is_inverted_decode(doc, *decode, *n);
        if (!inverted) return skip(ImageSkip::Decode, "its Decode array is not the identity");
    }
    if (d.get("Mask")) return skip(ImageSkip::Mask, "it has a Mask");
    if (d.integer("BitsPerComponent") != 8)
        return skip(ImageSkip::Bits, "it has not 8 bits per component");
    if (dct == Dct::CannotDecode) return skip(ImageSkip::Filter, "its filters are not read");
    if (!sized) return skip(ImageSkip::Unreadable, "its size is not valid");
    if (area > kMaxPixels)
        return skip(ImageSkip::TooLarge, "it has more than 80,000,000 pixels");
    if (!wanted) {
        if (settings.compression.kind == Compression::Kind::Jpeg)
            return left(ref, "it is small and not resampled");
        return left(ref, "nothing to change");
    }

    // Whether and how much to change.
    auto new_w = static_cast<std::uint32_t>(*w), new_h = static_cast<std::uint32_t>(*h);
    if (resample_it) {
        const double factor = settings.target_ppi / r;
        new_w = scaled(*w, factor);
        new_h = scaled(*h, factor);
    }
    const bool resized =
        new_w != static_cast<std::uint64_t>(*w) || new_h != static_cast<std::uint64_t>(*h);

    // The samples, one image's buffers at a time.
    std::optional<Stream> fresh;
    // A preset promises no visible loss on an image it does not resize; JPEG data re-encoded at
    // its size loses a second time on top of the loss its author accepted, so the loss is
    // measured. Converting lossless data, or a quality the user chose, keeps the halving rule.
    const bool measure = !resized && jpeg && Preset::of(options).kind != Preset::Kind::Custom;
    double error = 0.0; // of that re-encoding
    {
        auto samples = pixels(doc, *image, *n);
        if (!samples) return skip(ImageSkip::Unreadable, "its samples could not be read");
        if (inverted)
            for (std::uint8_t& v : *samples)
                v = static_cast<std::uint8_t>(255 - v);
        if (resized) {
            samples = resample(*samples, *n, static_cast<std::uint32_t>(*w),
                               static_cast<std::uint32_t>(*h), new_w, new_h);
            if (!samples) return skip(ImageSkip::Unreadable, "it could not be resampled");
        }
        fresh = image_stream(d, *samples, *n, new_w, new_h, settings.compression.kind,
                             settings.compression.quality, jpeg);
        if (!fresh) return skip(ImageSkip::Unreadable, "it could not be encoded");
        if (measure && fresh->dict.name("Filter") == "DCTDecode") {
            const auto again = jpeg_samples(fresh->data.view(), new_w, new_h, *n, *n == 3);
            if (!again) return skip(ImageSkip::Unreadable, "its new data could not be read back");
            error = mean_error(*samples, *again);
        }
    }

    // The soft mask follows a resized image.
    std::optional<std::pair<ObjRef, Stream>> new_mask;
    std::uint64_t old_mask_len = 0;
    if (const auto mask_ref = d.reference("SMask")) {
        const auto mask_obj = doc.get(mask_ref->num);
        const Stream* mask = mask_obj->as_stream();
        if (!mask) return skip(ImageSkip::SoftMask, "its soft mask is not a stream");
        if (resized) {
            const Dict& md = mask->dict;
            if (md.integer("BitsPerComponent") != 8 || md.get("Matte") || md.get("Decode"))
                return skip(ImageSkip::SoftMask, "its soft mask cannot be resized (bits, Matte or Decode)");
            const auto mw = md.integer("Width"), mh = md.integer("Height");
            if (!mw || !mh || *mw < 1 || *mh < 1 || static_cast<std::uint64_t>(*mw) > kMaxSide ||
                static_cast<std::uint64_t>(*mh) > kMaxSide)
                return skip(ImageSkip::SoftMask, "its soft mask has no valid size");
            auto mask_samples = pixels(doc, *mask, 1);
            if (mask_samples)
                mask_samples = resample(*mask_samples, 1, static_cast<std::uint32_t>(*mw),
                                        static_cast<std::uint32_t>(*mh), new_w, new_h);
            auto rebuilt = mask_samples ? image_stream(md, *mask_samples, 1, new_w, new_h,
                                                       Compression::Kind::Zip, 0, false)
                                        : std::nullopt;
            if (!rebuilt) return skip(ImageSkip::SoftMask, "its soft mask could not be rebuilt");
            old_mask_len = mask->data.size();
            new_mask.emplace(*mask_ref, std::move(*rebuilt));
        }
    }

    // Keep only a strictly shorter result.
    const std::uint64_t old_len = image->data.size() + old_mask_len;
    const std::uint64_t new_len =
        fresh->data.size() + (new_mask ? new_mask->second.data.size() : 0);
    if (new_len >= old_len) {
        QV_LOG_DEBUG(kTarget,
                     "image {} left as it was: its new data was not smaller ({} against {} bytes)",
                     ref.to_string(), new_len, old_len);
        return;
    }
    const bool lossy = fresh->dict.name("Filter") == "DCTDecode";
    if (!resized && lossy && new_len * kLossyGainDivisor > old_len) {
        QV_LOG_DEBUG(kTarget,
                     "image {} left as it was: re-encoding it at its size saved too little for "
                     "the loss ({} against {} bytes)",
                     ref.to_string(), new_len, old_len);
        return;
    }
    if (measure && lossy && error > kMaxSameSizeError) {
        QV_LOG_DEBUG(kTarget,
                     "image {} left as it was: re-encoding it at its size would move its samples "
                     "by {:.4f} on average",
                     ref.to_string(), error);
        return;
    }
    const bool size_changed =
        !same_entry(d, fresh->dict, "Width") || !same_entry(d, fresh->dict, "Height");
    const std::uint64_t before = image->data.size(), after = fresh->data.size();
    doc.set(ref.num, doc.generation(ref.num), Object(std::move(*fresh)));
    if (new_mask)
        doc.set(new_mask->first.num, doc.generation(new_mask->first.num),
                Object(std::move(new_mask->second)));
    if (size_changed)
        ++report.images_resampled;
    else
        ++report.images_recompressed;
    report.image_bytes_before += before;
    report.image_bytes_after += after;
}

Result<void> run(Doc& doc, std::span<const ObjRef> pages, const OptimizeOptions& options,
                 OptimizeReport& report, Progress& progress) {
    const Resolutions found = effective_resolutions(doc, pages);
    // An image that is the soft mask of a listed image changes only with its parent.
    std::set<ObjRef> masks;
    for (const auto& [ref, r] : found) {
        const auto obj = doc.get(ref.num);
        if (const Stream* s = obj->as_stream())
            if (const auto mask = s->dict.reference("SMask")) masks.insert(*mask);
    }
    std::vector<std::pair<ObjRef, double>> candidates;
    for (const auto& [ref, r] : found)
        if (!masks.contains(ref)) candidates.emplace_back(ref, r);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first.num < b.first.num; });
    const std::uint64_t total = candidates.size();
    for (std::uint64_t i = 0; i < total; ++i) {
        if (!progress.report(Stage::image(i, total)))
            return std::unexpected(OptimizeError::cancelled());
        process(doc, candidates[i].first, candidates[i].second, options, report);
    }
    if (!progress.report(Stage::image(total, total)))
        return std::unexpected(OptimizeError::cancelled());
    return {};
}

} // namespace quorvant_optimize::images
