// Reading an image's samples: which colour spaces, filters and decode arrays the pass can read,
// and the samples themselves, through the store's decoders or the shared JPEG codec.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/stream_decode.hpp"
#include "quorvant_create/jpeg.hpp"
#include "quorvant_filters/filters.hpp"
#include "quorvant_optimize/images.hpp"

#include <cmath>
#include <cstring>
#include <limits>

namespace quorvant_optimize::images {

namespace {

// The largest image pixels() accepts needs 80,000,000 × 4 = 320,000,000 bytes, so this cap leaves
// room for surplus data while still bounding what a small compressed stream can expand to.
constexpr std::size_t kMaxDecoded = 1'073'741'824; // 1 GiB
// Bounds the loop in adobe_transform. Fill bytes and markers without a length count as well, so a
// long run of 0xFF ends in an error.
constexpr int kMaxMarkers = 4096;

// True for the general-purpose filters, by full or abbreviated name, whose output is the raw
// samples. "No filter" means no image codec: is_dct reports any name outside this list and the DCT
// names as CannotDecode.
bool is_no_filter(std::string_view f) {
    for (std::string_view n : {"FlateDecode", "Fl", "LZWDecode", "LZW", "ASCII85Decode", "A85",
                               "ASCIIHexDecode", "AHx", "RunLengthDecode", "RL"})
        if (f == n) return true;
    return false;
}

bool is_dct_name(std::string_view f) {
    return f == "DCTDecode" || f == "DCT";
}

// Width and Height as pixels() takes them: integers (or integral reals) from 1 below 2^32 with
// at most 80,000,000 pixels together.
std::optional<std::pair<std::uint64_t, std::uint64_t>> size_of(const Dict& d) {
    const auto w = d.integer("Width");
    const auto h = d.integer("Height");
    if (!w || !h || *w <= 0 || *h <= 0) return std::nullopt;
    const auto uw = static_cast<std::uint64_t>(*w), uh = static_cast<std::uint64_t>(*h);
    // The sides are tested before the product: with both at most 2^32−1, uw * uh fits in 64 bits
    // and cannot wrap round to a small, acceptable number.
    if (uw > kMaxSide || uh > kMaxSide || uw * uh > kMaxPixels) return std::nullopt;
    return std::pair{uw, uh};
}

// CannotTell is kept apart from No because No lets the caller fall back to a default, while
// CannotTell must make it refuse the image.
enum class Given : std::uint8_t { No, Yes, CannotTell };

// The ColorTransform parameter of the DCT filter: not given, given as t, or cannot tell.
std::pair<Given, std::int64_t> color_transform(const Doc& doc, const Dict& d) {
    const Object* dp = d.get("DecodeParms");
    if (!dp) return {Given::No, 0};
    const auto parms = doc.resolve(*dp);
    const Object* filter = d.get("Filter");
    const auto f = filter ? doc.resolve(*filter) : std::make_shared<const Object>();
    std::shared_ptr<const Object> value;
    // An array of filters pairs with an array of parameters, entry by entry. Only a single entry
    // is accepted, which fits is_dct, where DCT counts only as the sole filter.
    if (f->as_array() && parms->as_array()) {
        if (parms->as_array()->size() != 1) return {Given::CannotTell, 0};
        value = doc.resolve(parms->as_array()->front());
    } else if (f->as_name()) {
        value = parms;
    } else {
        // Filter and DecodeParms have mismatched shapes here, for example an array of filters with
        // a bare dictionary. Only null parameters are harmless, and they end as No below.
        if (!parms->is_null()) return {Given::CannotTell, 0};
        value = parms;
    }
    if (value->is_null()) return {Given::No, 0};
    const Dict* pd = value->as_dict();
    if (!pd) return {Given::CannotTell, 0};
    const Object* ct = pd->get("ColorTransform");
    if (!ct) return {Given::No, 0};
    const auto resolved = doc.resolve(*ct);
    if (resolved->kind() != Object::Kind::Integer) return {Given::CannotTell, 0};
    return {Given::Yes, *resolved->as_int()};
}

// The transform flag of the last Adobe APP14 segment before the first scan; none without one;
// an error when the marker sequence cannot be followed.
quorvant_core::Result<std::optional<std::uint8_t>, bool>
adobe_transform(std::span<const std::uint8_t> b) {
    // Two kinds of "nothing" leave this function: the error for a broken marker sequence, and a
    // successful result holding an empty optional when no Adobe segment was met. Callers test the
    // outer one first, then the inner one.
    const auto bad = std::unexpected(false);
    if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8) return bad;
    std::optional<std::uint8_t> flag;
    std::size_t at = 2;
    for (int markers = 0;; ++markers) {
        if (markers >= kMaxMarkers) return bad;
        // `at` never passes b.size(), because each step forward is checked first, so the unsigned
        // subtraction cannot wrap.
        if (b.size() - at < 2 || b[at] != 0xFF) return bad;
        const std::uint8_t marker = b[at + 1];
        // These markers (TEM, the restart markers and SOI) stand alone with no length field, so
        // reading one would take the following bytes for a size.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xFF) { // fill byte
            // Stepping by one byte, not two, lets the second 0xFF serve as the prefix of the
            // marker that follows: in FF FF EE the next round sees FF EE.
            at += 1;
            continue;
        }
        // End of image or start of scan: entropy-coded data follows a scan header, so segments can
        // no longer be walked by their lengths.
        if (marker == 0xD9 || marker == 0xDA) return flag;
        if (b.size() - at < 4) return bad;
        const std::size_t length = static_cast<std::size_t>(b[at + 2]) << 8 | b[at + 3];
        // The stored length counts its own two bytes but not the marker. A usual Adobe segment
        // stores 00 0E = 14, which gives a payload of 12 bytes and an end at `at` + 16.
        if (length < 2 || b.size() - at - 2 < length) return bad;
        const std::size_t end = at + 2 + length;
        if (marker == 0xEE) {
            const auto payload = b.subspan(at + 4, length - 2);
            if (payload.size() >= 5 && std::memcmp(payload.data(), "Adobe", 5) == 0) {
                if (payload.size() < 12) return bad;
                // The transform flag is the twelfth payload byte, after "Adobe", a two-byte
                // version and two two-byte flag fields. A later Adobe segment overwrites an
                // earlier one.
                flag = payload[11];
            }
        }
        at = end;
    }
}

} // namespace

// Gives 1, 3 or 4 for grey, RGB or CMYK, and nothing for every other space, such as Indexed or
// Separation, whose samples cannot be averaged or re-encoded as plain colour. An ICCBased space is
// judged by the N of its profile stream alone; the profile itself is not read.
std::optional<int> channels(const Doc& doc, const Object& color_space) {
    const auto cs = doc.resolve(color_space);
    if (const auto name = cs->as_name()) {
        if (*name == "G" || *name == "DeviceGray") return 1;
        if (*name == "RGB" || *name == "DeviceRGB") return 3;
        if (*name == "CMYK" || *name == "DeviceCMYK") return 4;
        return std::nullopt;
    }
    const auto* arr = cs->as_array();
    if (!arr || arr->empty()) return std::nullopt;
    const auto family = arr->front().as_name();
    if (!family) return std::nullopt;
    if (*family == "CalGray") return 1;
    if (*family == "CalRGB") return 3;
    if (*family == "ICCBased" && arr->size() >= 2) {
        const auto profile = doc.resolve((*arr)[1]);
        if (const Stream* s = profile->as_stream()) {
            const auto n = s->dict.integer("N");
            if (n == 1 || n == 3 || n == 4) return static_cast<int>(*n);
        }
    }
    return std::nullopt;
}

// The narrower form of channels(): four-channel spaces are refused, so decodable() never accepts
// CMYK, although pixels() can read it.
std::optional<int> components(const Doc& doc, const Object& color_space) {
    const auto n = channels(doc, color_space);
    if (n == 1 || n == 3) return n;
    return std::nullopt;
}

namespace {

// Whether `decode` holds `count` pairs each equal to (low, high).
bool decode_of_pairs(const Doc& doc, const Object& decode, int count, double low, double high) {
    const auto value = doc.resolve(decode);
    const auto* arr = value->as_array();
    if (!arr || count < 0 || arr->size() != 2 * static_cast<std::size_t>(count)) return false;
    for (std::size_t i = 0; i < arr->size(); ++i) {
        const auto item = doc.resolve((*arr)[i]);
        const auto kind = item->kind();
        // The kind is checked first because the next line dereferences the number without testing
        // it.
        if (kind != Object::Kind::Integer && kind != Object::Kind::Real) return false;
        // The comparison is exact, with even positions holding the low end. For three channels the
        // identity is 0 1 0 1 0 1; a single 0.99 makes the array fail.
        if (*item->as_f64() != (i % 2 == 0 ? low : high)) return false;
    }
    return true;
}

} // namespace

bool is_identity_decode(const Doc& doc, const Object& decode, int count) {
    return decode_of_pairs(doc, decode, count, 0.0, 1.0);
}

bool is_inverted_decode(const Doc& doc, const Object& decode, int count) {
    return decode_of_pairs(doc, decode, count, 1.0, 0.0);
}

// Sorts the Filter entry into three cases. DCT counts only when it stands alone: a chain such as
// FlateDecode then DCTDecode gives CannotDecode, since the JPEG codec is handed the stored bytes
// directly. An empty array gives No, as does a missing Filter.
Dct is_dct(const Dict& d) {
    const Object* filter = d.get("Filter");
    if (!filter) return Dct::No;
    if (const auto name = filter->as_name()) {
        if (is_dct_name(*name)) return Dct::Yes;
        return is_no_filter(*name) ? Dct::No : Dct::CannotDecode;
    }
    const auto* arr = filter->as_array();
    if (!arr) return Dct::CannotDecode;
    const auto names = quorvant_cos::object::names_strict(*arr);
    if (!names) return Dct::CannotDecode;
    if (names->size() == 1 && is_dct_name(names->front())) return Dct::Yes;
    for (std::string_view n : *names)
        if (!is_no_filter(n)) return Dct::CannotDecode;
    return Dct::No;
}

// Tells whether three-component JPEG data is stored as YCbCr. Nothing is returned when the sources
// disagree or cannot be read, because a wrong guess would shift every colour in the re-encoded
// image.
std::optional<bool> ycc_encoded(const Doc& doc, const Stream& image) {
    const auto [given, t] = color_transform(doc, image.dict);
    if (given == Given::CannotTell) return std::nullopt;
    const auto flag = adobe_transform(image.data.view());
    if (!flag) return std::nullopt;
    if (*flag) {
        const std::uint8_t f = **flag;
        if (f >= 2) return std::nullopt;
        // Marker and parameter must agree when both are present: a flag of 1 with ColorTransform 0
        // is refused rather than settled in favour of either.
        if (given == Given::Yes && t != f) return std::nullopt;
        return f == 1;
    }
    if (given == Given::No) return true; // the default for 3-component JPEG data
    if (t == 1) return true;
    if (t == 0) return false;
    return std::nullopt;
}

// The four-component counterpart of ycc_encoded: true for YCCK, false for plain CMYK, nothing when
// it cannot be settled.
std::optional<bool> ycck_encoded(const Doc& doc, const Stream& image) {
    const auto [given, t] = color_transform(doc, image.dict);
    if (given == Given::CannotTell) return std::nullopt;
    const auto flag = adobe_transform(image.data.view());
    if (!flag) return std::nullopt;
    if (*flag) {
        // The marker decides; 1 (YCbCr) means nothing for four components.
        const std::uint8_t f = **flag;
        if (f != 0 && f != 2) return std::nullopt;
        // The two scales differ: the marker says 2 for YCCK where ColorTransform says 1. Flag 2
        // with ColorTransform 1 therefore agrees, and flag 2 with 0 is refused.
        if (given == Given::Yes && t != (f == 2 ? 1 : 0)) return std::nullopt;
        return f == 2;
    }
    // Without the marker the decoder cannot undo a transform: only plain CMYK is read.
    if (given == Given::No || t == 0) return false;
    return std::nullopt;
}

// Answers from the dictionary and the JPEG markers without decoding samples, so true does not
// promise that pixels() succeeds: size and stream damage are not looked at here.
bool decodable(const Doc& doc, const Stream& image) {
    const Object* cs = image.dict.get("ColorSpace");
    if (!cs) return false;
    const auto n = components(doc, *cs);
    if (!n) return false;
    const Dct dct = is_dct(image.dict);
    if (dct == Dct::CannotDecode) return false;
    if (const Object* decode = image.dict.get("Decode");
        decode && !is_identity_decode(doc, *decode, *n))
        return false;
    if (*n == 3 && dct == Dct::Yes && !ycc_encoded(doc, image)) return false;
    return true;
}

std::optional<Samples> jpeg_samples(std::span<const std::uint8_t> data, std::uint64_t width,
                                    std::uint64_t height, int count, bool ycc) {
    using quorvant_create::jpeg_codec::Stored;
    if (count != 1 && count != 3 && count != 4) return std::nullopt;
    // Each side is bounded first so that the product cannot overflow.
    if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels)
        return std::nullopt;
    const auto header = quorvant_create::jpeg_codec::header(data);
    if (!header) return std::nullopt;
    // The header is compared with the caller's figures before any decoding, so a mismatched image
    // costs no pixel buffer.
    if (header->width != width || header->height != height || header->components != count)
        return std::nullopt;
    auto output = quorvant_create::jpeg_codec::Output::Stored;
    if (count == 1) {
        if (header->space != Stored::Gray) return std::nullopt;
    } else if (count == 4) {
        // `ycc` here: the data is YCCK, turned back into CMYK by the decoder.
        if (header->space != (ycc ? Stored::Ycck : Stored::Cmyk)) return std::nullopt;
        output = quorvant_create::jpeg_codec::Output::Inks;
    } else if (ycc) {
        if (header->space != Stored::YCbCr) return std::nullopt;
        output = quorvant_create::jpeg_codec::Output::Converted;
    } else if (header->space != Stored::YCbCr && header->space != Stored::Rgb) {
        // With `ycc` false both labels pass and the output stays Stored, so three-component
        // samples come back without a colour conversion, even where the codec labels them YCbCr.
        return std::nullopt;
    }
    quorvant_create::jpeg_codec::Limits limits;
    // The side limit is lifted on purpose: a long, thin image is acceptable, and the pixel count
    // is what bounds the work.
    limits.max_side = std::numeric_limits<std::uint32_t>::max();
    limits.max_pixels = kMaxPixels;
    limits.max_memory = 1L << 30;
    auto decoded = quorvant_create::jpeg_codec::decode(data, limits, output);
    if (decoded.outcome != quorvant_create::jpeg_codec::Decoded::Outcome::Ok) return std::nullopt;
    if (decoded.width != width || decoded.height != height || decoded.components != count ||
        decoded.pixels.size() != width * height * static_cast<std::uint64_t>(count))
        return std::nullopt;
    return std::move(decoded.pixels);
}

// Returns exactly width × height × count bytes, interleaved, or nothing. The Decode array is not
// applied; process() undoes an inverted one itself. It also leaves BitsPerComponent and ColorSpace
// unchecked, so the caller must have established 8-bit data with `count` channels.
std::optional<Samples> pixels(const Doc& doc, const Stream& image, int count) {
    if (count != 1 && count != 3 && count != 4) return std::nullopt;
    const auto size = size_of(image.dict);
    if (!size) return std::nullopt;
    const auto [w, h] = *size;
    const std::uint64_t want = w * h * static_cast<std::uint64_t>(count);
    const Dct dct = is_dct(image.dict);
    if (dct == Dct::CannotDecode) return std::nullopt;
    if (dct == Dct::No) {
        // A damaged stream decodes to a recovered prefix; re-encoding it would lose the rest.
        auto decoded = quorvant_cos::object::decoded_within_marked(image, kMaxDecoded);
        if (!decoded || decoded->damaged || decoded->bytes.size() < want) return std::nullopt;
        Samples out = std::move(decoded->bytes);
        // This only ever cuts, as shorter data was refused above. A 100 × 50 RGB image needs
        // 15,000 bytes: 15,001 lose the last one, 14,999 are refused.
        out.resize(want);
        out.shrink_to_fit();
        return out;
    }
    // Grey data has no colour transform to settle, so it skips the question and stays false.
    bool ycc = false;
    if (count == 3 || count == 4) {
        const auto answer = count == 3 ? ycc_encoded(doc, image) : ycck_encoded(doc, image);
        if (!answer) return std::nullopt;
        ycc = *answer;
    }
    return jpeg_samples(image.data.view(), w, h, count, ycc);
}

} // namespace quorvant_optimize::images
