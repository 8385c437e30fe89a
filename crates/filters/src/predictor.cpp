/*
 * Reverses and applies the prediction step that belongs to a filter: predictor 1 passes data
 * through, 2 takes TIFF sample differences and 10 to 15 use PNG row filters. Both directions turn
 * the parameters into a checked row geometry, then walk the data row by row and accept a short
 * last row. TIFF rows are changed in place by one shared routine, while PNG encoding builds a new
 * buffer with a type byte before each row. A bad row type found in decoding returns the rows
 * finished before it.
 */
#include "quorvant_filters/predictor.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>

namespace quorvant_filters::predictor {
namespace {

// These are the type bytes stored in front of PNG rows. Encoding counts from kNone to kPaeth and
// decoding rejects anything above kPaeth, so the values must stay contiguous with kPaeth last.
constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kSub = 1;
constexpr std::uint8_t kUp = 2;
constexpr std::uint8_t kAverage = 3;
constexpr std::uint8_t kPaeth = 4;

bool is_png(std::int64_t p) {
    return p >= 10 && p <= 15;
}

// The PNG prediction (PNG specification §9.2/§9.4) from the left, up and up-left bytes.
std::uint8_t predict(std::uint8_t type, int left, int up, int up_left) {
    switch (type) {
    case kSub:
        return static_cast<std::uint8_t>(left);
    case kUp:
        return static_cast<std::uint8_t>(up);
    case kAverage:
        return static_cast<std::uint8_t>((left + up) / 2);
    case kPaeth: {
        // Each distance is that of left + up - up_left from one neighbour, with the common terms
        // cancelled. Left 10, up 20 and up_left 12 give 8, 2 and 6, so up is chosen. The order of
        // the tests settles ties, left before up before up_left, and both directions depend on it.
        const int da = std::abs(up - up_left);
        const int db = std::abs(left - up_left);
        const int dc = std::abs(left + up - 2 * up_left);
        if (da <= db && da <= dc) return static_cast<std::uint8_t>(left);
        if (db <= dc) return static_cast<std::uint8_t>(up);
        return static_cast<std::uint8_t>(up_left);
    }
    default:
        return 0;
    }
}

// Sample `index` of a packed row of `bpc`-bit samples, most significant bit first; 16-bit
// samples are big-endian.
unsigned get_sample(const std::uint8_t* row, std::uint64_t index, unsigned bpc) {
    if (bpc == 8) return row[index];
    if (bpc == 16) return static_cast<unsigned>(row[2 * index] << 8 | row[2 * index + 1]);
    const std::uint64_t bit = index * bpc;
    // Here bpc is 1, 2 or 4, so a sample never crosses a byte and the shift cannot go below zero.
    // With 4-bit samples, index 3 starts at bit 12 and is the low half of byte 1, with shift 0.
    const unsigned shift = static_cast<unsigned>(8 - bpc - bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bpc) - 1);
}

void set_sample(std::uint8_t* row, std::uint64_t index, unsigned bpc, unsigned value) {
    if (bpc == 8) {
        row[index] = static_cast<std::uint8_t>(value);
        return;
    }
    if (bpc == 16) {
        row[2 * index] = static_cast<std::uint8_t>(value >> 8);
        row[2 * index + 1] = static_cast<std::uint8_t>(value);
        return;
    }
    const std::uint64_t bit = index * bpc;
    const unsigned shift = static_cast<unsigned>(8 - bpc - bit % 8);
    const unsigned mask = ((1u << bpc) - 1) << shift;
    row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
}

// TIFF predictor 2 (TIFF 6.0 §14) over one row, in place. Only whole samples take part.
void tiff_row(std::uint8_t* row, std::size_t length, const Layout& l, bool decoding) {
    const std::uint64_t samples = std::min<std::uint64_t>(
        l.samples_per_row, std::uint64_t{length} * 8 / l.bits_per_component);
    const unsigned bpc = l.bits_per_component;
    const unsigned mask = bpc == 16 ? 0xFFFFu : (1u << bpc) - 1;
    // The first pixel has no left neighbour and stays as it is. Returning here also keeps samples
    // - 1 from wrapping when a one-byte tail of 16-bit data holds no whole sample.
    if (samples <= l.colors) return;
    if (decoding) {
        // Forwards, because each sample adds the already decoded one a pixel to its left. The mask
        // wraps the sum: in 8 bits, 251 after 10 gives 261 & 255 = 5.
        for (std::uint64_t i = l.colors; i < samples; ++i) {
            set_sample(row, i, bpc,
                       (get_sample(row, i, bpc) + get_sample(row, i - l.colors, bpc)) & mask);
        }
    } else {
        // Backwards, so that every difference is taken against an input value.
        for (std::uint64_t i = samples - 1; i >= l.colors; --i) {
            // The unsigned difference may wrap, and the mask cuts it back to bpc bits: 5 after 10
            // is stored as 251. Since colors is at least 1, the unsigned index ends the loop
            // before it could pass zero.
            set_sample(row, i, bpc,
                       (get_sample(row, i, bpc) - get_sample(row, i - l.colors, bpc)) & mask);
        }
    }
}

Failure corrupt(ByteVec partial, std::string_view filter, std::string detail) {
    return Failure{std::move(partial), FilterError::corrupt(filter, std::move(detail))};
}

} // namespace

// Rejects values below 1 before the casts to unsigned, so row_bytes is at least 1, which the row
// loops need in order to advance. decode reports a failure as corrupt data, encode as unsupported.
quorvant_core::Result<Layout, std::string> layout(const Params& p) {
    const std::int64_t bpc = p.bits_per_component;
    if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) {
        return std::unexpected(fmt::format("invalid BitsPerComponent {}", bpc));
    }
    if (p.colors < 1 || p.colors > 255)
        return std::unexpected(fmt::format("invalid Colors {}", p.colors));
    if (p.columns < 1) return std::unexpected(fmt::format("invalid Columns {}", p.columns));
    std::uint64_t samples = 0;
    std::uint64_t bits = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(p.columns),
                               static_cast<std::uint64_t>(p.colors), &samples) ||
        __builtin_mul_overflow(samples, static_cast<std::uint64_t>(bpc), &bits)) {
        return std::unexpected(fmt::format("Columns {} too large", p.columns));
    }
    Layout l;
    l.bits_per_component = static_cast<std::uint32_t>(bpc);
    l.colors = static_cast<std::uint32_t>(p.colors);
    // Rounded up, so samples narrower than a byte are predicted from a whole byte: one 1-bit
    // colour gives 1, and three 4-bit colours give (12 + 7) / 8 = 2.
    l.bytes_per_pixel = (l.colors * l.bits_per_component + 7) / 8;
    l.row_bytes = static_cast<std::size_t>(bits / 8 + (bits % 8 != 0 ? 1 : 0));
    l.samples_per_row = samples;
    return l;
}

StepResult decode(const Params& params, ByteVec data, std::string_view filter_name) {
    if (params.predictor == 1) return data;
    if (params.predictor != 2 && !is_png(params.predictor)) {
        return std::unexpected(
            corrupt({}, filter_name, fmt::format("invalid Predictor {}", params.predictor)));
    }
    auto l = layout(params);
    if (!l) return std::unexpected(corrupt({}, filter_name, std::move(l).error()));

    if (params.predictor == 2) {
        for (std::size_t pos = 0; pos < data.size();
             pos += std::min(l->row_bytes, data.size() - pos)) {
            tiff_row(data.data() + pos, std::min(l->row_bytes, data.size() - pos), *l, true);
        }
        return data;
    }

    // PNG rows are decoded in place: row r is written at r·row_bytes while its input starts at
    // r·(row_bytes + 1), so no input byte is overwritten before it is read.
    const std::size_t bpp = l->bytes_per_pixel;
    std::uint8_t* d = data.data();
    std::size_t in = 0;
    std::size_t out = 0;
    std::size_t above = 0; // start of the previous decoded row
    bool first_row = true;
    while (in < data.size()) {
        // Only the last row can be short, so the row above always has at least length bytes for
        // up_row[j]. A type byte at the very end of the data gives length 0 and adds no output.
        const std::size_t length = std::min(l->row_bytes, data.size() - in - 1);
        const std::uint8_t type = d[in];
        if (type > kPaeth) {
            data.resize(out);
            return std::unexpected(corrupt(std::move(data), filter_name,
                                           fmt::format("invalid PNG filter type {}", type)));
        }
        const std::uint8_t* src = d + in + 1;
        std::uint8_t* dst = d + out;
        const std::uint8_t* up_row = first_row ? nullptr : d + above;
        // The row above the first one counts as zeros, so Up equals None there, and taking it here
        // keeps the kUp branch from reading a null up_row. The ranges may overlap, which a forward
        // copy allows because dst lies before src.
        if (type == kNone || (type == kUp && first_row)) {
            std::copy(src, src + length, dst);
        } else if (type == kSub) {
            for (std::size_t j = 0; j < length; ++j) {
                dst[j] = static_cast<std::uint8_t>(src[j] + (j >= bpp ? dst[j - bpp] : 0));
            }
        } else if (type == kUp) {
            for (std::size_t j = 0; j < length; ++j) {
                dst[j] = static_cast<std::uint8_t>(src[j] + up_row[j]);
            }
        } else {
            for (std::size_t j = 0; j < length; ++j) {
                const int left = j >= bpp ? dst[j - bpp] : 0;
                const int up = up_row ? up_row[j] : 0;
                const int up_left = up_row && j >= bpp ? up_row[j - bpp] : 0;
                dst[j] = static_cast<std::uint8_t>(src[j] + predict(type, left, up, up_left));
            }
        }
        above = out;
        first_row = false;
        out += length;
        in += length + 1;
    }
    data.resize(out);
    return data;
}

// Filters one row into out, type byte first, and reuses the capacity out already has. Neighbours
// come from the unfiltered bytes, which are what the decoder has rebuilt at that point, and an
// empty above stands for a row of zeros.
void png_filter(std::uint8_t type, ByteView row, ByteView above, std::size_t bytes_per_pixel,
                ByteVec& out) {
    out.clear();
    out.reserve(row.size() + 1);
    out.push_back(type);
    const std::size_t bpp = bytes_per_pixel;
    for (std::size_t j = 0; j < row.size(); ++j) {
        const int left = j >= bpp ? row[j - bpp] : 0;
        const int up = j < above.size() ? above[j] : 0;
        const int up_left = j >= bpp && j - bpp < above.size() ? above[j - bpp] : 0;
        out.push_back(static_cast<std::uint8_t>(row[j] - predict(type, left, up, up_left)));
    }
}

quorvant_core::Result<ByteVec, FilterError> encode(const Params& params, ByteView data) {
    if (params.predictor == 1) return ByteVec(data.begin(), data.end());
    if (params.predictor != 2 && !is_png(params.predictor)) {
        return std::unexpected(
            FilterError::unsupported(fmt::format("Predictor {}", params.predictor)));
    }
    auto l = layout(params);
    if (!l) return std::unexpected(FilterError::unsupported(std::move(l).error()));

    if (params.predictor == 2) {
        ByteVec out(data.begin(), data.end());
        for (std::size_t pos = 0; pos < out.size();
             pos += std::min(l->row_bytes, out.size() - pos)) {
            tiff_row(out.data() + pos, std::min(l->row_bytes, out.size() - pos), *l, false);
        }
        return out;
    }

    ByteVec out;
    const std::size_t rows = data.size() / l->row_bytes + (data.size() % l->row_bytes != 0);
    out.reserve(data.size() + rows);
    ByteVec filtered;
    ByteVec best;
    ByteView above;
    for (std::size_t pos = 0; pos < data.size();) {
        const std::size_t length = std::min(l->row_bytes, data.size() - pos);
        const ByteView row = data.subspan(pos, length);
        if (params.predictor != 15) {
            png_filter(static_cast<std::uint8_t>(params.predictor - 10), row, above,
                       l->bytes_per_pixel, best);
        } else {
            // Smallest sum of the filtered bytes read as signed values; ties keep the lower type.
            std::uint64_t best_sum = 0;
            for (std::uint8_t type = kNone; type <= kPaeth; ++type) {
                png_filter(type, row, above, l->bytes_per_pixel, filtered);
                std::uint64_t sum = 0;
                // Starts at 1 to leave out the type byte. A byte of 0xFF counts as 1, and widening
                // to int before the abs lets 0x80 count as 128.
                for (std::size_t j = 1; j < filtered.size(); ++j) {
                    sum += static_cast<std::uint64_t>(
                        std::abs(static_cast<int>(static_cast<std::int8_t>(filtered[j]))));
                }
                if (type == kNone || sum < best_sum) {
                    best_sum = sum;
                    // Swapping keeps the winner without a copy and leaves the loser as scratch
                    // space, which the next png_filter call clears.
                    std::swap(best, filtered);
                }
            }
        }
        out.insert(out.end(), best.begin(), best.end());
        above = row;
        pos += length;
    }
    return out;
}

} // namespace quorvant_filters::predictor
