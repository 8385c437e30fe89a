/*
 * Decodes PNG and JPEG data into upright pictures of bounded size, flattens them to 8-bit RGBA and
 * writes RGBA as PNG. decode_limited picks a reader by the leading bytes; the reader checks the
 * size before decoding pixels and applies the EXIF orientation, and fit then shrinks what is still
 * too big. Samples of 8 bits travel in samples and those of 16 bits in wide, with bits telling
 * which one is filled. libpng errors store their text in the caller's record and jump back to the
 * function that owns the libpng structures.
 */
#include "quorvant_create/picture.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include <png.h>

#include "jpeg_upright.hpp"

namespace quorvant_create::picture {

namespace {

using Span = std::span<const std::uint8_t>;
using Kind = DecodeError::Kind;

// The bytes of the PNG signature. is_png compares all eight, so a file damaged in the line-end
// bytes is not taken for a PNG.
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool is_png(Span b) { return b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0; }
bool is_jpeg(Span b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

// No bounds check: at + 3 must lie inside the span. The casts come before the shifts so that a
// high top byte is not shifted into the sign of an int.
std::uint32_t be32(Span b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 |
           std::uint32_t{b[at + 3]};
}

// An empty side counts as too large as well. The side tests come first, and the product is formed
// in 64 bits, where two 32-bit sides cannot overflow.
bool too_large(std::uint64_t w, std::uint64_t h) {
    return w == 0 || h == 0 || w > kMaxSourceSide || h > kMaxSourceSide || w * h > kMaxSourcePixels;
}

// ---- PNG through libpng. As in the image readers, the function that sets the jump holds no
// object with a destructor and every result lives in the caller's record.

struct PngIn {
    Span bytes;
    // Never exceeds bytes.size(), which keeps the subtraction in png_read_fn from wrapping.
    std::size_t at = 0;
    std::string error;
};

struct PngOut {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    int bits = 8;
    int orientation = 1;
    bool too_large = false;
    std::vector<std::uint8_t> rows;  // as libpng hands them out: native-order 16-bit samples
};

void png_read_fn(png_structp png, png_bytep out, png_size_t n) {
    auto* in = static_cast<PngIn*>(png_get_io_ptr(png));
    // libpng expects exactly n bytes or an error; png_error does not return, so the copy below is
    // reached with enough data.
    if (in->bytes.size() - in->at < n) png_error(png, "the PNG file is truncated");
    std::memcpy(out, in->bytes.data() + in->at, n);
    in->at += n;
}

// Copies the message into the caller's record first, because control does not come back after the
// jump. libpng requires that this handler does not return.
void png_error_fn(png_structp png, png_const_charp message) {
    auto* in = static_cast<PngIn*>(png_get_error_ptr(png));
    in->error = message ? message : "the PNG file could not be read";
    png_longjmp(png, 1);
}

void png_warning_fn(png_structp, png_const_charp) {}

// Holds the malloc'd row table where png_decode can reach it, so that it is freed after a jump as
// well as after a normal return.
struct PngRows {
    png_bytep* rows = nullptr;
};

enum class PngStage : std::uint8_t { Ok, Failed, TooLarge };

[[gnu::noinline]] PngStage png_body(png_structp png, png_infop info, PngIn& in, PngOut& out,
                                    PngRows& table) {
    png_set_read_fn(png, &in, png_read_fn);
    // The limits have to be in place before png_read_info, which parses the header and the chunks
    // in front of the pixels.
    png_set_user_limits(png, kMaxSourceSide, kMaxSourceSide);
    png_set_chunk_malloc_max(png, kMaxDecoderMemory);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    if (too_large(out.width, out.height)) return PngStage::TooLarge;
    png_bytep exif = nullptr;
    png_uint_32 exif_length = 0;
    // png_read_info stops at the first pixel data, so an eXIf chunk placed later does not count
    // and the orientation stays 1.
    if (png_get_eXIf_1(png, info, &exif_length, &exif) != 0 && exif)
        out.orientation = detail::tiff_orientation(Span(exif, exif_length));
    // Turns palette entries into RGB, widens grey below 8 bits to 8 and makes a transparency chunk
    // an alpha channel.
    png_set_expand(png);
    // PNG stores 16-bit samples high byte first; the swap puts the low byte first, ready for the
    // plain memory copy in read_png.
    if (png_get_bit_depth(png, info) == 16) png_set_swap(png);
    (void)png_set_interlace_handling(png);
    // Applies the transformations to info, so the channels, depth and row size read below describe
    // the converted rows: a 4-bit palette picture with transparency reports 4 channels of 8 bits.
    png_read_update_info(png, info);
    out.channels = png_get_channels(png, info);
    out.bits = png_get_bit_depth(png, info);
    if (out.channels < 1 || out.channels > 4 || (out.bits != 8 && out.bits != 16)) {
        in.error = "unexpected PNG sample layout";
        return PngStage::Failed;
    }
    const std::uint64_t row_bytes = png_get_rowbytes(png, info);
    const std::uint64_t total = row_bytes * out.height;
    if (total > kMaxDecoderMemory) return PngStage::TooLarge;
    try {
        out.rows.resize(total);
    } catch (const std::bad_alloc&) {
        return PngStage::TooLarge;
    }
    // Allocated with malloc because no destructor may be jumped over here; png_decode frees it.
    table.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * out.height));
    if (!table.rows) return PngStage::TooLarge;
    for (std::uint32_t r = 0; r < out.height; ++r) table.rows[r] = out.rows.data() + r * row_bytes;
    // Takes pointers to all the rows at once, since an interlaced picture fills them over several
    // passes.
    png_read_image(png, table.rows);
    png_read_end(png, nullptr);
    return PngStage::Ok;
}

PngStage png_decode(PngIn& in, PngOut& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, png_error_fn, png_warning_fn);
    if (!png) return PngStage::TooLarge;
    png_infop info = png_create_info_struct(png);
    PngRows table;
    // Without an info structure the jump is never set and the same cleanup runs. table.rows may
    // still be null at this point, which free accepts.
    if (!info || setjmp(png_jmpbuf(png))) {
        std::free(table.rows);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return PngStage::Failed;
    }
    const PngStage stage = png_body(png, info, in, out, table);
    std::free(table.rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return stage;
}

// Checks the header, decodes, turns the rows and only then sorts them into samples or wide; the
// size reported is that after turning.
quorvant_core::Result<Decoded, DecodeError> read_png(Span b) {
    // The header's size, before libpng is started: the IHDR chunk comes first.
    if (b.size() >= 24 && std::memcmp(b.data() + 12, "IHDR", 4) == 0 && too_large(be32(b, 16), be32(b, 20)))
        return std::unexpected(DecodeError{Kind::TooLarge, {}});
    PngIn in{b, 0, {}};
    PngOut out;
    switch (png_decode(in, out)) {
    case PngStage::Ok: break;
    case PngStage::TooLarge: return std::unexpected(DecodeError{Kind::TooLarge, {}});
    case PngStage::Failed:
        return std::unexpected(DecodeError{Kind::Failed, in.error.empty() ? "the PNG file could not be read" : in.error});
    }
    // Whole pixels are moved when turning, so 16-bit samples stay intact: 4 channels of 16 bits
    // make 8 bytes.
    const int bpp = out.channels * out.bits / 8;
    std::vector<std::uint8_t> px = out.orientation == 1
                                       ? std::move(out.rows)
                                       : detail::upright_pixels(out.rows, out.width, out.height, bpp, out.orientation);
    Decoded d;
    d.width = out.orientation >= 5 ? out.height : out.width;
    d.height = out.orientation >= 5 ? out.width : out.height;
    d.channels = static_cast<std::uint8_t>(out.channels);
    d.bits = static_cast<std::uint8_t>(out.bits);
    if (out.bits == 16) {
        // Copied rather than cast, as the byte buffer cannot be used as a vector of 16-bit values.
        d.wide.resize(px.size() / 2);
        std::memcpy(d.wide.data(), px.data(), d.wide.size() * 2);
    } else {
        d.samples = std::move(px);
    }
    return d;
}

// The limited decode hands back grey or RGB in stored order together with the orientation, so
// turning and swapping the sides happens here.
quorvant_core::Result<Decoded, DecodeError> read_jpeg(Span b) {
    detail::LimitedJpeg j =
        detail::decode_jpeg_limited(b, kMaxSourceSide, kMaxSourcePixels, static_cast<long>(kMaxDecoderMemory));
    switch (j.outcome) {
    case detail::LimitedJpeg::Outcome::Ok: break;
    case detail::LimitedJpeg::Outcome::TooLarge: return std::unexpected(DecodeError{Kind::TooLarge, {}});
    case detail::LimitedJpeg::Outcome::Failed: return std::unexpected(DecodeError{Kind::Failed, j.error});
    }
    Decoded d;
    d.width = j.orientation >= 5 ? j.height : j.width;
    d.height = j.orientation >= 5 ? j.width : j.height;
    d.channels = static_cast<std::uint8_t>(j.components);
    d.samples = j.orientation == 1 ? std::move(j.pixels)
                                   : detail::upright_pixels(j.pixels, j.width, j.height, j.components, j.orientation);
    return d;
}

// Area averaging: every source pixel adds to the one target pixel it falls in.
template <class T>
std::vector<T> shrink(const std::vector<T>& src, std::uint32_t w, std::uint32_t h, std::size_t n,
                      std::uint32_t tw, std::uint32_t th) {
    std::vector<T> out(std::size_t{tw} * th * n);
    std::vector<std::uint32_t> sums(std::size_t{tw} * n), counts(tw);
    std::vector<std::uint32_t> column(w);
    // Precomputed once because it is the same for every row. Shrinking 5 columns to 2 sends 0, 1
    // and 2 to target 0, and 3 and 4 to target 1. With tw no larger than w, each target column
    // receives at least one source column.
    for (std::uint32_t x = 0; x < w; ++x) column[x] = static_cast<std::uint32_t>(std::uint64_t{x} * tw / w);
    std::uint32_t row_of_target = 0;
    // Writes one finished target row and clears the sums for the next. One row of sums is enough
    // because source rows arrive in order and their target row never goes back.
    auto flush = [&](std::uint32_t ty) {
        T* o = out.data() + std::size_t{ty} * tw * n;
        for (std::size_t i = 0; i < std::size_t{tw} * n; ++i) {
            const std::uint32_t c = counts[i / n];
            // Adding half the count rounds to nearest: a sum of 11 over 4 pixels gives 13 / 4 = 3.
            o[i] = static_cast<T>(c ? (sums[i] + c / 2) / c : 0);
        }
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
    };
    for (std::uint32_t y = 0; y < h; ++y) {
        const auto ty = static_cast<std::uint32_t>(std::uint64_t{y} * th / h);
        if (ty != row_of_target) {
            flush(row_of_target);
            row_of_target = ty;
        }
        const T* row = src.data() + std::size_t{y} * w * n;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t tx = column[x];
            ++counts[tx];
            for (std::size_t k = 0; k < n; ++k) sums[std::size_t{tx} * n + k] += row[std::size_t{x} * n + k];
        }
    }
    // The loop flushes a row when the next one begins, so the last row is still pending here.
    flush(row_of_target);
    return out;
}

// Takes the smaller of the scale for the longer side and the scale for the area, and uses it for
// both sides to keep the proportions. Pictures already within both limits are left alone, never
// enlarged.
void fit(Decoded& d) {
    const double w = d.width, h = d.height;
    double s = static_cast<double>(kMaxSide) / std::max(w, h);
    const double area = std::sqrt(static_cast<double>(kMaxPixels) / (w * h));
    if (!std::isnan(area)) s = std::min(s, area);
    if (!(s < 1)) return;
    // Rounding down keeps the result within the limits, and the floor of 1 keeps a thin picture
    // from vanishing: at scale 0.5, 301 × 1 becomes 150 × 1.
    const auto tw = static_cast<std::uint32_t>(std::max(1.0, std::floor(s * w)));
    const auto th = static_cast<std::uint32_t>(std::max(1.0, std::floor(s * h)));
    if (d.bits == 16) d.wide = shrink(d.wide, d.width, d.height, d.channels, tw, th);
    else d.samples = shrink(d.samples, d.width, d.height, d.channels, tw, th);
    d.width = tw;
    d.height = th;
}

// ---- the PNG writer.

struct PngSink {
    std::vector<std::uint8_t>* out;
    std::string error;
};

void sink_write(png_structp png, png_bytep data, png_size_t n) {
    auto* s = static_cast<PngSink*>(png_get_io_ptr(png));
    try {
        s->out->insert(s->out->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}
void sink_flush(png_structp) {}

void sink_error(png_structp png, png_const_charp message) {
    auto* s = static_cast<PngSink*>(png_get_error_ptr(png));
    s->error = message ? message : "the PNG file could not be written";
    png_longjmp(png, 1);
}

[[gnu::noinline]] void write_body(png_structp png, png_infop info, PngSink& sink, Span rgba,
                                  std::uint32_t w, std::uint32_t h) {
    png_set_write_fn(png, &sink, sink_write, sink_flush);
    png_set_compression_level(png, 1);  // zlib's fastest level
    // With all filters allowed, libpng chooses one for each row. This and the level must be set
    // before the first row is written.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    const std::size_t row = std::size_t{w} * 4;
    // The rows are taken as tightly packed, 4 bytes a pixel; encode_rgba_png has checked the total
    // length before this runs.
    for (std::uint32_t y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(rgba.data() + row * y));
    png_write_end(png, nullptr);
}

// On false the vector may hold the beginning of a file, which the caller drops.
bool write_png(PngSink& sink, Span rgba, std::uint32_t w, std::uint32_t h) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, sink_error, png_warning_fn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    write_body(png, info, sink, rgba, w, h);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

quorvant_core::Result<Decoded, DecodeError> decode_limited(Span bytes) {
    if (bytes.size() > kMaxInput) return std::unexpected(DecodeError{Kind::TooLarge, {}});
    // Stands as the answer when neither signature matches.
    quorvant_core::Result<Decoded, DecodeError> d = std::unexpected(DecodeError{Kind::Unsupported, {}});
    try {
        if (is_png(bytes)) d = read_png(bytes);
        else if (is_jpeg(bytes)) d = read_jpeg(bytes);
        else return d;
        // Runs on the upright picture, so the limits apply to the sides as they will be seen.
        if (d) fit(*d);
    } catch (const std::bad_alloc&) {
        return std::unexpected(DecodeError{Kind::TooLarge, {}});
    }
    return d;
}

// Expects samples or wide, whichever bits selects, to hold width × height × channels values. One
// or two channels are grey with optional alpha, three or four are RGB with optional alpha.
std::vector<std::uint8_t> to_rgba8(const Decoded& p) {
    const std::size_t count = std::size_t{p.width} * p.height;
    const std::size_t n = p.channels;
    std::vector<std::uint8_t> out(count * 4);
    auto sample = [&](std::size_t i) -> std::uint8_t {
        // Scales the full range with rounding: 65535 gives 255, and 32768 gives (8355840 + 32767)
        // / 65535 = 128.
        if (p.bits == 16) return static_cast<std::uint8_t>((std::uint32_t{p.wide[i]} * 255 + 32767) / 65535);
        return p.samples[i];
    };
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* o = out.data() + i * 4;
        const std::size_t at = i * n;
        if (n <= 2) {
            o[0] = o[1] = o[2] = sample(at);
            // Pictures without an alpha channel become fully opaque.
            o[3] = n == 2 ? sample(at + 1) : 255;
        } else {
            o[0] = sample(at);
            o[1] = sample(at + 1);
            o[2] = sample(at + 2);
            o[3] = n == 4 ? sample(at + 3) : 255;
        }
    }
    return out;
}

quorvant_core::Result<std::vector<std::uint8_t>, std::string> encode_rgba_png(Span rgba, std::uint32_t w,
                                                                              std::uint32_t h) {
    // The exact length is required because write_body computes its row pointers from w and h
    // without further checks.
    if (w == 0 || h == 0 || rgba.size() != std::size_t{w} * h * 4)
        return std::unexpected(std::string("the picture has no pixels or the wrong number of them"));
    std::vector<std::uint8_t> out;
    PngSink sink{&out, {}};
    if (!write_png(sink, rgba, w, h))
        return std::unexpected(sink.error.empty() ? std::string("the PNG file could not be written") : sink.error);
    return out;
}

}  // namespace quorvant_create::picture
