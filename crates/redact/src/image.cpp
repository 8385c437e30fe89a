// Pixel clearing of image XObjects under redaction marks.

#include "quorvant_redact/image.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/redact.hpp"

namespace quorvant_redact::image {

using quorvant_content::Matrix;
using quorvant_content::Rect;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Document;

namespace {

std::optional<std::uint32_t> components_of_name(std::string_view n) {
    if (n.empty() || n.size() > 10) return std::nullopt;
    if (n == "G" || n == "I" || n == "CalGray" || n == "DeviceGray" || n == "Indexed" ||
        n == "Separation")
        return 1;
    if (n == "RGB" || n == "Lab" || n == "CalRGB" || n == "DeviceRGB") return 3;
    if (n == "CMYK" || n == "DeviceCMYK") return 4;
    return std::nullopt;
}

bool lossless(std::string_view f) {
    static constexpr std::array<std::string_view, 10> kNames{
        "FlateDecode",    "Fl",  "LZWDecode",       "LZW", "ASCII85Decode",
        "A85",            "ASCIIHexDecode", "AHx", "RunLengthDecode", "RL"};
    return std::find(kNames.begin(), kNames.end(), f) != kNames.end();
}

Area area_of(const Rect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

bool touches_any(const Area& box, std::span<const Area> marks) {
    return std::any_of(marks.begin(), marks.end(),
                       [&](const Area& m) { return interp::overlaps(box, m); });
}

// a * b, or nothing on overflow.
std::optional<std::uint64_t> mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

}  // namespace

std::optional<std::uint32_t> components(const Document& doc, const Dict& image) {
    const Object* cs = image.get("ColorSpace");
    if (!cs) return std::nullopt;
    const auto resolved = doc.resolve(*cs);
    if (!resolved) return std::nullopt;
    if (const auto n = resolved->as_name()) {
        if (*n == "ICCBased") return std::nullopt;
        return components_of_name(*n);
    }
    const auto* array = resolved->as_array();
    if (!array || array->empty()) return std::nullopt;
    const auto first = (*array)[0].as_name();
    if (!first) return std::nullopt;
    if (*first != "ICCBased") return components_of_name(*first);
    if (array->size() < 2) return std::nullopt;
    const auto profile = doc.resolve((*array)[1]);
    const auto* stream = profile ? profile->as_stream() : nullptr;
    if (!stream) return std::nullopt;
    const Object* nv = stream->dict.get("N");
    if (!nv || nv->kind() != Object::Kind::Integer) return std::nullopt;
    const auto n = *nv->as_int();
    if (n == 1 || n == 3 || n == 4) return static_cast<std::uint32_t>(n);
    return std::nullopt;
}

bool clearable_filters(const Dict& image) {
    const Object* f = image.get("Filter");
    if (!f) return true;
    if (const auto n = f->as_name()) return lossless(*n);
    const auto* array = f->as_array();
    if (!array) return false;
    return std::all_of(array->begin(), array->end(), [](const Object& o) {
        const auto n = o.as_name();
        return n && lossless(*n);
    });
}

namespace {

Cleared clear_counting(const Document& doc, const quorvant_cos::Stream& image, const Matrix& ctm,
                       std::span<const Area> marks, quorvant_cos::budget::DecodeBudget* budget,
                       std::uint64_t* changed);
Cleared decode_and_clear_counting(const quorvant_cos::Stream& image, const Geometry& g,
                                  const Matrix& ctm, std::span<const Area> marks,
                                  quorvant_cos::budget::DecodeBudget* budget,
                                  std::uint64_t* changed);

}  // namespace

Cleared clear(const Document& doc, const quorvant_cos::Stream& image, const Matrix& ctm,
              std::span<const Area> marks, quorvant_cos::budget::DecodeBudget* budget) {
    return clear_counting(doc, image, ctm, marks, budget, nullptr);
}

Cleared decode_and_clear(const quorvant_cos::Stream& image, const Geometry& g, const Matrix& ctm,
                         std::span<const Area> marks, quorvant_cos::budget::DecodeBudget* budget) {
    return decode_and_clear_counting(image, g, ctm, marks, budget, nullptr);
}

bool shows_under(const Document& doc, const quorvant_cos::Stream& image, const Matrix& ctm,
                 std::span<const Area> marks, quorvant_cos::budget::DecodeBudget* budget) {
    std::uint64_t changed = 0;
    const auto cleared = clear_counting(doc, image, ctm, marks, budget, &changed);
    if (std::holds_alternative<Remove>(cleared)) return true;
    if (std::holds_alternative<Unchanged>(cleared)) return false;
    return changed > 0;
}

namespace {

Cleared clear_counting(const Document& doc, const quorvant_cos::Stream& image, const Matrix& ctm,
                       std::span<const Area> marks, quorvant_cos::budget::DecodeBudget* budget,
                       std::uint64_t* changed) {
    const Dict& d = image.dict;
    if (d.get("SMask") || d.get("Mask")) return Remove{};
    if (!clearable_filters(d)) return Remove{};
    const auto w = d.integer("Width");
    const auto h = d.integer("Height");
    if (!w || !h || *w <= 0 || *h <= 0) return Remove{};
    const auto pixels = mul(static_cast<std::uint64_t>(*w), static_cast<std::uint64_t>(*h));
    if (!pixels || *pixels > kMaxPixels) return Remove{};

    Geometry g;
    g.width = static_cast<std::uint64_t>(*w);
    g.height = static_cast<std::uint64_t>(*h);
    std::uint64_t c = 0;
    std::uint64_t bits = 0;
    const Object* mask = d.get("ImageMask");
    if (mask && mask->as_bool() == true) {
        c = 1;
        bits = 1;
        // The unpainted value of a stencil mask: 1, or 0 when /Decode is [1 0].
        g.fill_ones = true;
        if (const Object* dec = d.get("Decode"); dec && dec->as_array() && !dec->as_array()->empty()) {
            const Object& first = dec->as_array()->front();
            if (first.as_f64() && *first.as_f64() == 1.0) g.fill_ones = false;
        }
    } else {
        const auto comps = components(doc, d);
        if (!comps) return Remove{};
        c = *comps;
        const auto b = d.integer("BitsPerComponent");
        if (!b || (*b != 1 && *b != 2 && *b != 4 && *b != 8 && *b != 16)) return Remove{};
        bits = static_cast<std::uint64_t>(*b);
    }
    const auto bpp = mul(c, bits);
    const auto row_bits = bpp ? mul(g.width, *bpp) : std::nullopt;
    if (!row_bits) return Remove{};
    g.bits_per_pixel = *bpp;
    g.row_bytes = *row_bits / 8 + (*row_bits % 8 != 0 ? 1 : 0);
    if (!mul(g.height, g.row_bytes)) return Remove{};
    return decode_and_clear_counting(image, g, ctm, marks, budget, changed);
}

Cleared decode_and_clear_counting(const quorvant_cos::Stream& image, const Geometry& g,
                                  const Matrix& ctm, std::span<const Area> marks,
                                  quorvant_cos::budget::DecodeBudget* budget,
                                  std::uint64_t* changed) {
    if (marks.empty()) return Unchanged{};
    const auto size = mul(g.height, g.row_bytes);
    if (!size) return Remove{};
    // Twice the samples with room for a predictor byte per row: more means the data is not
    // what the dictionary says.
    std::uint64_t limit = 0;
    if (__builtin_add_overflow(*size, g.height, &limit) ||
        __builtin_mul_overflow(limit, std::uint64_t{2}, &limit) ||
        __builtin_add_overflow(limit, std::uint64_t{4'096}, &limit))
        return Remove{};
    if (budget) limit = std::min<std::uint64_t>(limit, budget->remaining);
    if (limit == 0 || limit > std::numeric_limits<std::size_t>::max()) return Remove{};
    auto decoded = decoded_whole(image, static_cast<std::size_t>(limit));
    if (budget) {
        const std::size_t charged = decoded ? decoded->size() : static_cast<std::size_t>(limit);
        budget->remaining -= std::min(budget->remaining, charged);
    }
    if (!decoded || decoded->size() < *size) return Remove{};
    std::vector<std::uint8_t>& data = *decoded;
    data.resize(static_cast<std::size_t>(*size));

    const double hh = static_cast<double>(g.height);
    const double ww = static_cast<double>(g.width);
    std::uint64_t cleared = 0;
    for (std::uint64_t y = 0; y < g.height; ++y) {
        const double v0 = 1.0 - static_cast<double>(y + 1) / hh;
        const double v1 = 1.0 - static_cast<double>(y) / hh;
        if (!touches_any(area_of(ctm.bbox({0.0, v0, 1.0, v1})), marks)) continue;
        for (std::uint64_t x = 0; x < g.width; ++x) {
            const Rect px{static_cast<double>(x) / ww, v0, static_cast<double>(x + 1) / ww, v1};
            if (!touches_any(area_of(ctm.bbox(px)), marks)) continue;
            ++cleared;
            bool differs = false;
            std::uint64_t bit = y * g.row_bytes * 8 + x * g.bits_per_pixel;
            std::uint64_t left = g.bits_per_pixel;
            // Whole bytes where the pixel covers them, single bits at its edges.
            while (left > 0) {
                const std::size_t at = static_cast<std::size_t>(bit / 8);
                const unsigned shift = static_cast<unsigned>(bit % 8);
                if (shift == 0 && left >= 8) {
                    const std::uint8_t fill = g.fill_ones ? 0xFF : 0x00;
                    differs = differs || data[at] != fill;
                    data[at] = fill;
                    bit += 8;
                    left -= 8;
                    continue;
                }
                const auto mask_bit = static_cast<std::uint8_t>(0x80u >> shift);
                const auto next = g.fill_ones ? static_cast<std::uint8_t>(data[at] | mask_bit)
                                              : static_cast<std::uint8_t>(data[at] & ~mask_bit);
                differs = differs || next != data[at];
                data[at] = next;
                ++bit;
                --left;
            }
            if (differs && changed) ++*changed;
        }
    }
    if (cleared == 0) return Unchanged{};
    Dict dict = image.dict;
    dict.remove("Length");
    dict.remove("DecodeParms");
    dict.remove("Alternates");
    // The picture's own metadata describes it as it was: it may name or show what went.
    dict.remove("Metadata");
    return quorvant_cos::Stream::flate(std::move(dict), data);
}

}  // namespace

}  // namespace quorvant_redact::image
