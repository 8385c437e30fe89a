/*
 * Turns image files held in memory into PDF image objects, and lists of such files into a new
 * document with one page per picture. embed picks a reader from the leading bytes, and each reader
 * ends in Embedded records: data, a partly filled dictionary, size, resolution and perhaps a
 * colour profile and soft mask. JPEG and JPEG 2000 data stays encoded, while PNG, GIF, BMP and
 * TIFF are decoded to samples. add_image completes the dictionary and adds profile and mask before
 * the image, which refers to them. image_xobject and from_images_with_resolution wrap these steps
 * and turn pixels and dpi into points. A reader's failure travels back as an error value with the
 * file name and ends the whole call.
 */
#include "quorvant_create/images.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <new>

#include <png.h>
#include <stb_image.h>

#include "jpeg_upright.hpp"
#include "quorvant_create/tiff_library.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_create {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using Span = std::span<const std::uint8_t>;

constexpr const char* kUseAnImage = "use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image";
constexpr std::uint64_t kMaxOutput = 2147483648ULL;  // 2 GiB of decoded samples per image
// Limits the sum over one TIFF's pages, masks included. kMaxOutput is checked page by page, so a
// file with many pages that each pass could still fill memory without this.
constexpr std::uint64_t kMaxTiffTotal = 4294967296ULL;

CreateError source_error(std::string_view name, std::string text) {
    return CreateError{CreateError::Kind::About, std::string(name), std::move(text)};
}

bool starts_with_bytes(Span b, std::initializer_list<std::uint8_t> sig) {
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
}

// Big-endian: 0x01 0x2C gives 300. Nothing is checked here, so the caller must first make sure
// that both bytes lie inside b.
std::uint16_t be16(Span b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}
// Each byte is widened to 32 bits before the shift, since a byte of 0x80 or more moved up by 24
// does not fit a signed int. Bounds are the caller's duty, as with be16.
std::uint32_t be32(Span b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | std::uint32_t{b[at + 3]};
}

Object name(std::string_view n) { return Object::name(n); }

// JPEG: the file's own bytes, described by its markers; only a picture whose EXIF orientation
// asks for a turn or a mirror is decoded, to be stored upright (PDF readers ignore EXIF).
Made<Embedded> jpeg(std::string_view file, Span b) {
    // Owns the bytes that b may point into from the next line on, so it has to live until they are
    // copied into e.data near the end.
    const std::optional<std::vector<std::uint8_t>> upright = detail::upright_jpeg(b);
    if (upright) b = *upright;
    if (b.size() < 4 || !starts_with_bytes(b, {0xFF, 0xD8})) return std::unexpected(source_error(file, "not a JPEG file"));
    std::array<double, 2> dpi{72.0, 72.0};
    bool adobe = false;
    std::vector<IccChunk> chunks;
    std::optional<std::array<std::uint32_t, 3>> frame;  // width, height, components
    std::size_t at = 2;
    // Walks the segments ahead of the picture data. Each round moves to the next 0xFF, swallows
    // repeated 0xFF fill bytes and takes the byte after them as the marker.
    while (true) {
        while (at < b.size() && b[at] != 0xFF) ++at;
        if (at >= b.size()) break;
        while (at < b.size() && b[at] == 0xFF) ++at;
        if (at >= b.size()) return std::unexpected(source_error(file, "truncated JPEG marker"));
        const std::uint8_t marker = b[at++];
        // End of image or start of scan. Compressed data follows a scan header, so the walk stops
        // here and only segments placed before the first scan are seen.
        if (marker == 0xD9 || marker == 0xDA) break;
        // These markers stand alone without a length field; reading one after them would misplace
        // every later segment.
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (at + 2 > b.size()) return std::unexpected(source_error(file, "truncated JPEG segment length"));
        // The length counts its own two bytes but not the marker: 16 means 14 payload bytes, and
        // at then moves on by 16. Values below 2 are refused because length - 2 would wrap around.
        const std::size_t length = be16(b, at);
        if (length < 2) return std::unexpected(source_error(file, "invalid JPEG segment length"));
        if (at + length > b.size()) return std::unexpected(source_error(file, "truncated JPEG segment"));
        const Span payload = b.subspan(at + 2, length - 2);
        auto begins = [&](std::string_view sig) {
            return payload.size() >= sig.size() &&
                   std::memcmp(payload.data(), sig.data(), sig.size()) == 0;
        };
        // After the five signature bytes come two version bytes, the unit at 7 and the densities
        // at 8 and 10, hence the minimum of 12 bytes.
        if (marker == 0xE0 && begins(std::string_view("JFIF\0", 5)) && payload.size() >= 12) {
            const double x = be16(payload, 8), y = be16(payload, 10);
            const std::uint8_t units = payload[7];
            if (x != 0 && y != 0) {
                // Unit 1 is dots per inch, unit 2 dots per centimetre: 118 becomes 299.72 dpi.
                // With another unit the numbers give only an aspect ratio, and 72 dpi stays.
                if (units == 1) dpi = {x, y};
                else if (units == 2) dpi = {x * 2.54, y * 2.54};
            }
        } else if (marker == 0xE2 && begins(std::string_view("ICC_PROFILE\0", 12)) && payload.size() >= 14) {
            // A segment's length has 16 bits, so a large profile is split over several. Byte 12 is
            // the piece's number, byte 13 the number of pieces and the data starts at 14; jpeg_icc
            // joins them after the walk.
            chunks.push_back({payload[12], payload[13],
                              std::vector<std::uint8_t>(payload.begin() + 14, payload.end())});
        } else if (marker == 0xEE && begins("Adobe")) {
            adobe = true;
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                   marker != 0xCC && !frame) {
            // Frame headers are C0 to CF without C4, C8 and CC. The payload holds precision,
            // height, width and component count in that order, so height is read at 1 and width at
            // 3. The first frame wins.
            if (payload.size() < 6) return std::unexpected(source_error(file, "bad frame header"));
            frame = std::array<std::uint32_t, 3>{be16(payload, 3), be16(payload, 1), payload[5]};
        }
        at += length;
        if (at >= b.size()) break;
    }
    // JPEG permits a height of zero here, with the line count given later; such a file is refused
    // too, since the PDF dictionary needs the height.
    if (!frame || (*frame)[0] == 0 || (*frame)[1] == 0)
        return std::unexpected(source_error(file, "no image size"));
    Embedded e;
    const char* space = nullptr;
    switch ((*frame)[2]) {
    case 1: space = "DeviceGray"; break;
    case 3: space = "DeviceRGB"; break;
    case 4:
        space = "DeviceCMYK";
        // Adobe's CMYK JPEGs store inverted ink values.
        if (adobe) e.dict.set("Decode", Object(Array{Object(1), Object(0), Object(1), Object(0), Object(1),
                                                     Object(0), Object(1), Object(0)}));
        break;
    default:
        return std::unexpected(source_error(file, fmt::format("{} colour components are not supported", (*frame)[2])));
    }
    e.dict.set("ColorSpace", name(space));
    e.dict.set("BitsPerComponent", Object(8));
    e.dict.set("Filter", name("DCTDecode"));
    // Stays empty when pieces are missing or inconsistent; the image then keeps the device colour
    // space set above.
    e.icc = jpeg_icc(std::move(chunks));
    e.data.assign(b.begin(), b.end());
    // Makes add_image pass the bytes through unchanged, since they are already in the form that
    // the Filter entry names.
    e.encoded = true;
    e.width = (*frame)[0];
    e.height = (*frame)[1];
    e.dpi = dpi;
    return e;
}

// Shared last step for both JPEG 2000 forms. ColorSpace and BitsPerComponent are left out, which
// PDF allows for JPXDecode because the data itself states them; components therefore returns 0 for
// these images in add_image.
Made<Embedded> jpx_ending(std::string_view file, Span b, std::uint64_t w, std::uint64_t h,
                          std::array<double, 2> dpi) {
    // The range is checked while the sizes are still 64 bits wide, so the casts below cannot cut
    // anything off.
    if (w < 1 || w > 100000 || h < 1 || h > 100000)
        return std::unexpected(source_error(file, "unusual JPEG 2000 image size"));
    Embedded e;
    e.dict.set("Filter", name("JPXDecode"));
    e.data.assign(b.begin(), b.end());
    e.encoded = true;
    e.width = static_cast<std::uint32_t>(w);
    e.height = static_cast<std::uint32_t>(h);
    e.dpi = dpi;
    return e;
}

// Searches one nesting level only: to reach ihdr, the caller passes the payload of jp2h. The
// result is a view into b, not a copy.
std::optional<Span> first_box(Span b, std::string_view type) {
    for (const auto& [t, payload] : jp2_boxes(b))
        if (std::string_view(t.data(), 4) == type) return payload;
    return std::nullopt;
}

Made<Embedded> jp2_file(std::string_view file, Span b) {
    const auto header = first_box(b, "jp2h");
    if (!header) return std::unexpected(source_error(file, "a JPEG 2000 file without a header"));
    const auto ihdr = first_box(*header, "ihdr");
    if (!ihdr) return std::unexpected(source_error(file, "a JPEG 2000 file without image size"));
    if (ihdr->size() < 8) return std::unexpected(source_error(file, "bad image header"));
    // The box stores height first, then width.
    const std::uint32_t h = be32(*ihdr, 0), w = be32(*ihdr, 4);
    std::array<double, 2> dpi{72.0, 72.0};
    // Resolution is optional. Its box holds a capture (resc) or display (resd) box, or both, and
    // whichever comes first is used.
    if (const auto res = first_box(*header, "res ")) {
        for (const auto& [t, p] : jp2_boxes(*res)) {
            const std::string_view type(t.data(), 4);
            if (type != "resd" && type != "resc") continue;
            if (p.size() >= 10) {
                // Each value is numerator / denominator × 10^exponent in dots per metre, and
                // 0.0254 turns it into dpi: 11811 / 1 × 10^0 gives about 300. The exponent byte is
                // signed, so 0xFF means -1. A zero denominator yields 0, which the check below
                // rejects.
                auto value = [&](std::size_t n, std::size_t d, std::size_t e) {
                    const double den = be16(p, d);
                    if (den == 0) return 0.0;
                    return be16(p, n) / den * std::pow(10.0, static_cast<std::int8_t>(p[e])) * 0.0254;
                };
                // The vertical fraction is stored before the horizontal one, and both exponents
                // follow at 8 and 9. The pair is taken only when both values are plausible.
                const double v = value(0, 2, 8), hz = value(4, 6, 9);
                if (v > 1 && hz > 1) dpi = {hz, v};
            }
            // Leaves after the first resolution box even if it was too short or its values were
            // rejected; dpi is then still 72.
            break;
        }
    }
    return jpx_ending(file, b, w, h, dpi);
}

Made<Embedded> jpx_codestream(std::string_view file, Span b) {
    if (b.size() < 24) return std::unexpected(source_error(file, "a damaged JPEG 2000 codestream"));
    // The size segment follows the start marker directly, which puts the grid's extent at 8 and 12
    // and the image offset at 16 and 20. The picture is the difference: extent 1000 with offset
    // 200 is 800 pixels wide.
    const std::uint32_t xs = be32(b, 8), ys = be32(b, 12), xo = be32(b, 16), yo = be32(b, 20);
    // Also guards the unsigned subtractions below, which would wrap to huge sizes if an offset
    // reached the extent.
    if (xo >= xs || yo >= ys) return std::unexpected(source_error(file, "a damaged JPEG 2000 codestream"));
    return jpx_ending(file, b, xs - xo, ys - yo, {72.0, 72.0});
}

// ---- PNG, through libpng. The decoding function holds no C++ object with a destructor
// between its setjmp and libpng's longjmp; the results live in the caller's record.

struct PngIn {
    Span bytes;
    // Never exceeds bytes.size(), which is what lets png_read_fn subtract the two without
    // wrapping.
    std::size_t at = 0;
    std::string error;
};

struct PngOut {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    std::vector<std::uint8_t> pixels;
    std::array<double, 2> dpi{72.0, 72.0};
    std::vector<std::uint8_t> icc;
};

void png_read_fn(png_structp png, png_bytep out, png_size_t n) {
    auto* in = static_cast<PngIn*>(png_get_io_ptr(png));
    // Compares with the bytes left rather than adding n to the position, so a large n cannot
    // overflow. png_error does not return, so the copy runs only when all n bytes exist.
    if (in->bytes.size() - in->at < n) png_error(png, "the PNG file is truncated");
    std::memcpy(out, in->bytes.data() + in->at, n);
    in->at += n;
}

// libpng requires that an error handler never returns. The message is stored in the PngIn record
// before the jump, because libpng's own state is destroyed in png_decode; png then reports it.
void png_error_fn(png_structp png, png_const_charp message) {
    auto* in = static_cast<PngIn*>(png_get_error_ptr(png));
    in->error = message ? message : "the PNG file could not be read";
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void png_warning_fn(png_structp, png_const_charp) {}

enum class PngStage : std::uint8_t { Ok, Failed, TooLarge, NoMemory, Palette };

// Pointers into PngOut::pixels, one per row. It is a plain pointer without a destructor, so
// png_decode frees it by hand on both of its ways out.
struct PngRows {
    png_bytep* rows = nullptr;
};

// Everything after the error jump is set: libpng's errors leave through png_error_fn's
// longjmp to png_decode, which owns the structures and the row table.
[[gnu::noinline]] PngStage png_body(png_structp png, png_infop info, PngIn& in, PngOut& out,
                                    PngRows& table) {
    png_set_read_fn(png, &in, png_read_fn);
    // Caps the memory for a single chunk at 64 MiB, so that a small file cannot ask for a huge
    // one, for example through a compressed profile.
    png_set_chunk_malloc_max(png, 64u << 20);
    png_read_info(png, info);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    // PNG states density per metre: 11811 × 0.0254 is about 300 dpi. With an unknown unit the
    // numbers are only a ratio, so 72 stays.
    if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x != 0 && y != 0)
        out.dpi = {x * 0.0254, y * 0.0254};
    png_charp icc_name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profile_length = 0;
    // The profile memory belongs to libpng's info structure, so it is copied before png_decode
    // destroys that.
    if (png_get_iCCP(png, info, &icc_name, &compression, &profile, &profile_length) && profile)
        out.icc.assign(profile, profile + profile_length);
    // Brings each kind of PNG to 8-bit samples: palettes become RGB, 1, 2 and 4-bit grey becomes
    // 8-bit, a transparency chunk becomes an alpha channel and 16-bit samples keep their high
    // byte. This leaves 1 to 4 channels.
    png_set_expand(png);
    png_set_strip_16(png);
    (void)png_set_interlace_handling(png);
    // Has to come after the transformations and before the queries below, so that row size,
    // channels and colour type describe the output and not the stored file.
    png_read_update_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.channels = png_get_channels(png, info);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) return PngStage::Palette;
    const std::uint64_t row_bytes = png_get_rowbytes(png, info);
    const std::uint64_t total = row_bytes * out.height;
    // For example, 30000 × 20000 RGBA pixels need 2400000000 bytes and are refused before anything
    // is allocated.
    if (total > kMaxOutput) return PngStage::TooLarge;
    try {
        out.pixels.resize(total);
    } catch (const std::bad_alloc&) {
        return PngStage::NoMemory;
    }
    // At least one entry is requested because malloc(0) may return null, which would be taken for
    // a lack of memory.
    table.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * std::max<std::size_t>(out.height, 1)));
    if (!table.rows) return PngStage::NoMemory;
    for (std::uint32_t r = 0; r < out.height; ++r) table.rows[r] = out.pixels.data() + r * row_bytes;
    // Runs all interlace passes itself and fills out.pixels through the row table.
    png_read_image(png, table.rows);
    return PngStage::Ok;
}

PngStage png_decode(PngIn& in, PngOut& out) {
    // Passing the PngIn record here lets png_error_fn find it. The same record is set again in
    // png_body as the source for reading.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, png_error_fn, png_warning_fn);
    if (!png) return PngStage::NoMemory;
    png_infop info = png_create_info_struct(png);
    PngRows table;
    // A missing info structure is noticed before setjmp is called. Otherwise setjmp first returns
    // 0 and decoding goes on; an error in png_body jumps back here with 1, and the cleanup below
    // runs.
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

// Colour bytes into the record, alpha into a soft mask when any pixel is not opaque.
void split_alpha(Embedded& e, const std::vector<std::uint8_t>& pixels, int channels, bool alpha) {
    // Alpha is the last channel, so RGBA has three colour bytes and its mask byte at px[3]. The
    // record's width and height must already be set, as they fix the number of pixels read.
    const int colour = alpha ? channels - 1 : channels;
    const std::size_t count = std::size_t{e.width} * e.height;
    e.data.resize(count * static_cast<std::size_t>(colour));
    std::vector<std::uint8_t> mask;
    if (alpha) mask.resize(count);
    bool translucent = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* px = pixels.data() + i * static_cast<std::size_t>(channels);
        std::memcpy(e.data.data() + i * static_cast<std::size_t>(colour), px, static_cast<std::size_t>(colour));
        if (alpha) {
            mask[i] = px[colour];
            translucent |= px[colour] < 255;
        }
    }
    // A fully opaque alpha channel is dropped here, which spares the document a mask without
    // effect. The mask has the image's own size, one byte per pixel, with 255 for opaque.
    if (translucent) {
        Dict d;
        d.set("Type", name("XObject"));
        d.set("Subtype", name("Image"));
        d.set("Width", Object::integer(e.width));
        d.set("Height", Object::integer(e.height));
        d.set("ColorSpace", name("DeviceGray"));
        d.set("BitsPerComponent", Object(8));
        e.smask.emplace(std::move(d), std::move(mask));
    }
}

Made<Embedded> png(std::string_view file, Span b) {
    PngIn in{b, 0, {}};
    PngOut out;
    switch (png_decode(in, out)) {
    case PngStage::Ok: break;
    case PngStage::Failed:
        return std::unexpected(source_error(file, in.error.empty() ? "the PNG file could not be read" : in.error));
    case PngStage::TooLarge: return std::unexpected(source_error(file, "image too large"));
    case PngStage::NoMemory: return std::unexpected(source_error(file, "not enough memory for this image"));
    case PngStage::Palette: return std::unexpected(source_error(file, "unexpected palette output"));
    }
    Embedded e;
    e.width = out.width;
    e.height = out.height;
    // Two channels are grey with alpha and four are RGB with alpha; one and three have none.
    const bool alpha = out.channels == 2 || out.channels == 4;
    e.dict.set("ColorSpace", name(out.channels <= 2 ? "DeviceGray" : "DeviceRGB"));
    e.dict.set("BitsPerComponent", Object(8));
    split_alpha(e, out.pixels, out.channels, alpha);
    if (!out.icc.empty()) e.icc = std::move(out.icc);
    e.dpi = out.dpi;
    return e;
}

// ---- GIF and BMP, decoded to RGBA by stb.

Made<Embedded> decoded(std::string_view file, Span b, bool gif) {
    // Width and height of the GIF's logical screen are little-endian at 6 and 8. They are tested
    // before stb sees the file, since its decoder works on buffers for the whole screen even when
    // a frame is small.
    if (gif && b.size() >= 10) {
        const std::uint64_t w = b[6] | b[7] << 8, h = b[8] | b[9] << 8;
        if (w * h > 16777216ULL)
            return std::unexpected(source_error(file, "the GIF's screen is larger than 4096×4096 pixels"));
    }
    // stb takes the length as an int, so larger input would not survive the cast below.
    if (b.size() > static_cast<std::size_t>(INT32_MAX)) return std::unexpected(source_error(file, "image too large"));
    int w = 0, h = 0, comp = 0;
    const int length = static_cast<int>(b.size());
    // Reads only the header, so that the size limit can be applied before any pixels are decoded.
    if (!stbi_info_from_memory(b.data(), length, &w, &h, &comp))
        return std::unexpected(source_error(file, stbi_failure_reason() ? stbi_failure_reason() : "the image could not be read"));
    if (std::uint64_t(w) * std::uint64_t(h) * 4 > kMaxOutput)
        return std::unexpected(source_error(file, "image too large"));
    unsigned char* px = stbi_load_from_memory(b.data(), length, &w, &h, &comp, 4);
    if (!px)
        return std::unexpected(source_error(file, stbi_failure_reason() ? stbi_failure_reason() : "the image could not be read"));
    // rgba_image copies what it needs into the record, so stb's buffer can be released right
    // after.
    Embedded e = rgba_image(Span(px, std::size_t(w) * std::size_t(h) * 4), static_cast<std::uint32_t>(w),
                            static_cast<std::uint32_t>(h), 72.0, 72.0);
    stbi_image_free(px);
    return e;
}

// ---- TIFF, through libtiff over the bytes in memory.

struct TiffIn {
    Span bytes;
    std::uint64_t at = 0;
    // Keeps the first message only; later ones are often mere consequences of it.
    std::string error;
};

// Hands out what is left when fewer than n bytes remain, and 0 at or past the end. tiff_seek may
// set a position beyond the data, so that case must be caught before the subtraction.
tmsize_t tiff_read(thandle_t h, void* out, tmsize_t n) {
    auto* in = static_cast<TiffIn*>(h);
    if (n < 0 || in->at >= in->bytes.size()) return 0;
    const auto take = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), in->bytes.size() - in->at);
    std::memcpy(out, in->bytes.data() + in->at, take);
    in->at += take;
    return static_cast<tmsize_t>(take);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
// off is unsigned, so a backward seek arrives as a wrapped value and the addition wraps back: from
// 100, an offset of -20 gives 80.
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
    auto* in = static_cast<TiffIn*>(h);
    std::uint64_t base = whence == SEEK_CUR ? in->at : whence == SEEK_END ? in->bytes.size() : 0;
    in->at = base + off;
    return in->at;
}
// Nothing to release, as the bytes belong to the caller.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffIn*>(h)->bytes.size(); }
// The return value 1 tells libtiff that the message has been dealt with, so its global handler
// does not print it as well.
int tiff_error(TIFF*, void* user, const char*, const char* fmt_text, va_list args) {
    auto* in = static_cast<TiffIn*>(user);
    if (in->error.empty()) {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, fmt_text, args);
        in->error = buffer;
    }
    return 1;
}
int tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Falls back to 72 when the tag is absent, not finite or below 1, so later divisions by the dpi
// never meet zero. 118.11 per centimetre gives about 300.
double tiff_resolution(TIFF* tif, ttag_t tag, bool centimetres) {
    float value = 0;
    if (!tiff_calls().TIFFGetField(tif, tag, &value)) return 72.0;
    double v = value;
    if (centimetres) v *= 2.54;
    return std::isfinite(v) && v >= 1.0 ? v : 72.0;
}

// Used only for error texts, such as "Palette(8)".
std::string tiff_kind(std::uint16_t photometric, std::uint16_t bits) {
    const char* kind = "Unknown";
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK: kind = "Gray"; break;
    case PHOTOMETRIC_RGB: kind = "RGB"; break;
    case PHOTOMETRIC_PALETTE: kind = "Palette"; break;
    case PHOTOMETRIC_SEPARATED: kind = "CMYK"; break;
    case PHOTOMETRIC_YCBCR: kind = "YCbCr"; break;
    case PHOTOMETRIC_CIELAB: kind = "Lab"; break;
    default: break;
    }
    return fmt::format("{}({})", kind, bits);
}

Made<Embedded> tiff_page(std::string_view file, TIFF* tif, TiffIn& in) {
    std::uint32_t w = 0, h = 0;
    std::uint16_t bits = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, format = SAMPLEFORMAT_UINT,
                  unit = RESUNIT_INCH, planar = PLANARCONFIG_CONTIG;
    tiff_calls().TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    tiff_calls().TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    tiff_calls().TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    tiff_calls().TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    tiff_calls().TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    tiff_calls().TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    tiff_calls().TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (!tiff_calls().TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISBLACK;
    const double dpi_x = tiff_resolution(tif, TIFFTAG_XRESOLUTION, unit == RESUNIT_CENTIMETER);
    const double dpi_y = tiff_resolution(tif, TIFFTAG_YRESOLUTION, unit == RESUNIT_CENTIMETER);
    if (w == 0 || h == 0) return std::unexpected(source_error(file, "the TIFF page has no size"));
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    // Grey may carry one extra sample and RGB one, while CMYK must have exactly four. Palette,
    // YCbCr and Lab pages are turned away here.
    const bool usable_kind =
        (grey && (spp == 1 || spp == 2)) || (photometric == PHOTOMETRIC_RGB && (spp == 3 || spp == 4)) ||
        (photometric == PHOTOMETRIC_SEPARATED && spp == 4);
    const bool bilevel = grey && spp == 1 && bits == 1;
    if (!usable_kind || !(bilevel || bits == 8 || bits == 16))
        return std::unexpected(source_error(file, fmt::format("{} TIFF images aren't supported yet", tiff_kind(photometric, bits))));
    if (format != SAMPLEFORMAT_UINT)
        return std::unexpected(source_error(file, "this TIFF sample format isn't supported"));
    // Prefers libtiff's own recorded message and uses the given text only when there is none.
    auto fail = [&](std::string fallback) {
        return std::unexpected(source_error(file, in.error.empty() ? std::move(fallback) : in.error));
    };
    // Bilevel and CMYK pages keep their samples; the other kinds come through the codec's RGBA
    // reading, which knows every strip, tile and alpha layout.
    if (bilevel || photometric == PHOTOMETRIC_SEPARATED) {
        // The loop below reads whole rows with all samples interleaved, which neither tiles nor
        // separate colour planes provide.
        if (planar != PLANARCONFIG_CONTIG || tiff_calls().TIFFIsTiled(tif))
            return std::unexpected(source_error(file, fmt::format("{} TIFF images aren't supported yet", tiff_kind(photometric, bits))));
        const tmsize_t line = tiff_calls().TIFFScanlineSize(tif);
        if (line <= 0 || std::uint64_t(line) * h > kMaxOutput) return fail("image too large");
        // Rows stay padded to full bytes: a bilevel page 10 pixels wide takes 2 bytes a row. PDF
        // expects the same padding, so bilevel rows can be stored as read.
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(line) * h);
        for (std::uint32_t r = 0; r < h; ++r)
            if (tiff_calls().TIFFReadScanline(tif, raw.data() + std::size_t(r) * std::size_t(line), r, 0) < 0)
                return fail("the TIFF page could not be read");
        Embedded e;
        e.width = w;
        e.height = h;
        e.dpi = {dpi_x, dpi_y};
        if (bilevel) {
            // White-is-zero pages are turned to black-is-zero, as the page shows them.
            if (photometric == PHOTOMETRIC_MINISWHITE)
                for (auto& byte : raw) byte = static_cast<std::uint8_t>(~byte);
            e.dict.set("ColorSpace", name("DeviceGray"));
            e.dict.set("BitsPerComponent", Object(1));
            e.data = std::move(raw);
        } else {
            e.dict.set("ColorSpace", name("DeviceCMYK"));
            e.dict.set("BitsPerComponent", Object(8));
            if (bits == 16) {
                e.data.resize(std::size_t(w) * h * 4);
                for (std::size_t i = 0; i < e.data.size(); ++i) {
                    // libtiff has already put 16-bit samples into the machine's byte order, so the
                    // value is read as a native integer and its high byte kept: 0x80FF becomes
                    // 0x80.
                    std::uint16_t v = 0;
                    std::memcpy(&v, raw.data() + i * 2, 2);
                    e.data[i] = static_cast<std::uint8_t>(v >> 8);
                }
            } else {
                e.data = std::move(raw);
                e.data.resize(std::size_t(w) * h * 4);
            }
        }
        return e;
    }
    if (std::uint64_t(w) * h * 4 > kMaxOutput) return fail("image too large");
    std::vector<std::uint32_t> raster(std::size_t(w) * h);
    // Asks for the top-left pixel first, the row order a PDF image needs. Each raster entry packs
    // one pixel, which the loop below takes apart with libtiff's macros instead of relying on byte
    // order.
    if (!tiff_calls().TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return fail("the TIFF page could not be read");
    std::vector<std::uint8_t> rgba(raster.size() * 4);
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint32_t p = raster[i];
        rgba[i * 4] = static_cast<std::uint8_t>(TIFFGetR(p));
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(TIFFGetG(p));
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(TIFFGetB(p));
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(TIFFGetA(p));
    }
    return rgba_image(rgba, w, h, dpi_x, dpi_y);
}

Made<std::vector<Embedded>> tiff(std::string_view file, Span b, std::uint32_t page_limit) {
    // tiff_calls is used from here on, so the library must be present before anything else
    // happens.
    if (!TiffLibrary::get()) return std::unexpected(source_error(file, tiff_missing()));
    TiffIn in{b, 0, {}};
    TIFFOpenOptions* options = tiff_calls().TIFFOpenOptionsAlloc();
    tiff_calls().TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, &in);
    tiff_calls().TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning, &in);
    // Refuses a single allocation above 128 MiB inside libtiff, which keeps damaged tags from
    // demanding huge buffers.
    tiff_calls().TIFFOpenOptionsSetMaxSingleMemAlloc(options, 134217728);
    // The m in the mode turns off memory mapping, so no map callbacks are needed and all access
    // goes through the functions above. These point to in, which therefore has to outlive tif.
    TIFF* tif = tiff_calls().TIFFClientOpenExt("image", "rm", &in, tiff_read, tiff_write, tiff_seek, tiff_close,
                                  tiff_size, nullptr, nullptr, options);
    tiff_calls().TIFFOpenOptionsFree(options);
    if (!tif) return std::unexpected(source_error(file, in.error.empty() ? "not a TIFF file" : in.error));
    std::vector<Embedded> pages;
    std::uint64_t total = 0;
    while (true) {
        // Reads the current directory; TIFFReadDirectory below moves on to the next. One
        // unreadable page fails the whole file, and each way out closes the handle first.
        auto page = tiff_page(file, tif, in);
        if (!page) {
            tiff_calls().TIFFClose(tif);
            return std::unexpected(page.error());
        }
        total += page->data.size() + (page->smask ? page->smask->second.size() : 0);
        if (total > kMaxTiffTotal) {
            tiff_calls().TIFFClose(tif);
            return std::unexpected(source_error(file, "the TIFF's pages take more than 4096 MiB together"));
        }
        pages.push_back(std::move(*page));
        // A limit of 0 means all pages. Stopping here avoids even looking at later directories, so
        // damage there does not matter to a caller who wants one page.
        if (page_limit != 0 && pages.size() >= page_limit) break;
        // A false return can mean the last page or a failure. A recorded message tells them apart:
        // without one the pages read so far are complete.
        if (!tiff_calls().TIFFReadDirectory(tif)) {
            if (!in.error.empty()) {
                tiff_calls().TIFFClose(tif);
                return std::unexpected(source_error(file, in.error));
            }
            break;
        }
    }
    tiff_calls().TIFFClose(tif);
    return pages;
}

Made<std::vector<Embedded>> one(Made<Embedded> e) {
    if (!e) return std::unexpected(e.error());
    std::vector<Embedded> list;
    list.push_back(std::move(*e));
    return list;
}

// Returns 0 when the colour space is absent or is not one of the three device names, which
// add_image takes as a sign to ignore any profile.
int components(const Dict& d) {
    const Object* cs = d.get("ColorSpace");
    const auto* n = cs ? std::get_if<quorvant_cos::object::Name>(&cs->value) : nullptr;
    if (!n) return 0;
    if (n->bytes == "DeviceGray") return 1;
    if (n->bytes == "DeviceRGB") return 3;
    if (n->bytes == "DeviceCMYK") return 4;
    return 0;
}

// Cuts at the last dot: "scan.old.png" gives "scan.old", and a name without a dot stays whole.
std::string stem(std::string_view name) {
    const auto dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> jpeg_icc(std::vector<IccChunk> chunks) {
    if (chunks.empty()) return std::nullopt;
    // Every piece states the total, and all must agree with the first one found.
    const std::uint8_t count = chunks.front().count;
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](const IccChunk& a, const IccChunk& b) { return a.sequence < b.sequence; });
    // Too few or too many pieces discard the profile. The loop then demands the numbers 1, 2, 3
    // and so on without gaps, so pieces numbered 1, 1 with a count of 2 pass this test but fail
    // there.
    if (chunks.size() != count) return std::nullopt;
    std::vector<std::uint8_t> profile;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        if (chunks[k].sequence != k + 1 || chunks[k].count != count) return std::nullopt;
        profile.insert(profile.end(), chunks[k].data.begin(), chunks[k].data.end());
    }
    return profile;
}

std::vector<std::pair<std::array<char, 4>, Span>> jp2_boxes(Span b) {
    std::vector<std::pair<std::array<char, 4>, Span>> out;
    std::uint64_t at = 0;
    // at never passes b.size(), as end is clamped to it below, so the subtraction cannot wrap.
    // Fewer than 8 bytes left cannot hold a box header, and the walk ends.
    while (b.size() - at >= 8) {
        const std::uint64_t lbox = be32(b, at);
        std::array<char, 4> type{};
        std::memcpy(type.data(), b.data() + at + 4, 4);
        std::uint64_t length = lbox, header = 8;
        // A length of 1 means that the real one follows in 64 bits, making the header 16 bytes; 0
        // means the box runs to the end of the data. The length includes the header: 22 with a
        // plain header leaves 14 payload bytes.
        if (lbox == 1) {
            if (b.size() - at < 16) break;
            length = std::uint64_t{be32(b, at + 8)} << 32 | be32(b, at + 12);
            header = 16;
        } else if (lbox == 0) {
            length = b.size() - at;
        }
        // The sum saturates instead of overflowing, and a box that claims more than the data holds
        // is cut to what exists.
        std::uint64_t end = length > UINT64_MAX - at ? UINT64_MAX : at + length;
        end = std::min<std::uint64_t>(end, b.size());
        // Stops at a box shorter than its own header, keeping those found before it. This also
        // guarantees that at grows each round, so the loop ends.
        if (length < header || end <= at || end < at + header) break;
        out.emplace_back(type, b.subspan(at + header, end - at - header));
        at = end;
    }
    return out;
}

Embedded rgba_image(Span rgba, std::uint32_t width, std::uint32_t height, double dpi_x, double dpi_y) {
    const std::size_t count = std::size_t{width} * height;
    bool grey = true, opaque = true;
    // Looks for pixels that differ in R, G and B, and for alpha below 255, stopping once both have
    // been found. Being exact, it makes a picture with a single coloured pixel count as colour.
    for (std::size_t i = 0; i < count && (grey || opaque); ++i) {
        const std::uint8_t* p = rgba.data() + i * 4;
        grey &= p[0] == p[1] && p[1] == p[2];
        opaque &= p[3] == 255;
    }
    Embedded e;
    e.width = width;
    e.height = height;
    e.dpi = {dpi_x, dpi_y};
    e.dict.set("ColorSpace", name(grey ? "DeviceGray" : "DeviceRGB"));
    e.dict.set("BitsPerComponent", Object(8));
    // One byte per pixel is enough here: (90, 90, 90, 255) is stored as 90.
    if (grey && opaque) {
        e.data.resize(count);
        for (std::size_t i = 0; i < count; ++i) e.data[i] = rgba[i * 4];
    } else if (grey) {
        // The grey value (R) and alpha of each pixel.
        std::vector<std::uint8_t> ga(count * 2);
        for (std::size_t i = 0; i < count; ++i) {
            ga[i * 2] = rgba[i * 4];
            ga[i * 2 + 1] = rgba[i * 4 + 3];
        }
        split_alpha(e, ga, 2, true);
    } else {
        std::vector<std::uint8_t> copy(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(count * 4));
        split_alpha(e, copy, 4, !opaque);
    }
    return e;
}

// page_limit matters only for TIFF, the one format that can give several records; the others yield
// exactly one through one().
Made<std::vector<Embedded>> embed(std::string_view file, Span b, std::uint32_t page_limit) {
    if (b.size() < 2) return std::unexpected(source_error(file, kUseAnImage));
    if (starts_with_bytes(b, {0xFF, 0xD8})) return one(jpeg(file, b));
    if (starts_with_bytes(b, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) return one(png(file, b));
    // II marks little-endian and MM big-endian files; 0x2A is classic TIFF and 0x2B BigTIFF, so
    // four signatures are possible.
    if (starts_with_bytes(b, {0x49, 0x49, 0x2A, 0x00}) || starts_with_bytes(b, {0x4D, 0x4D, 0x00, 0x2A}) ||
        starts_with_bytes(b, {0x49, 0x49, 0x2B, 0x00}) || starts_with_bytes(b, {0x4D, 0x4D, 0x00, 0x2B}))
        return tiff(file, b, page_limit);
    if (starts_with_bytes(b, {'B', 'M'})) return one(decoded(file, b, false));
    if (starts_with_bytes(b, {'G', 'I', 'F', '8', '7', 'a'}) || starts_with_bytes(b, {'G', 'I', 'F', '8', '9', 'a'}))
        return one(decoded(file, b, true));
    // The fixed signature box that opens a JP2 file. The test below it catches a bare codestream,
    // which has no boxes and needs the other reader.
    if (starts_with_bytes(b, {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}))
        return one(jp2_file(file, b));
    if (starts_with_bytes(b, {0xFF, 0x4F, 0xFF, 0x51})) return one(jpx_codestream(file, b));
    return std::unexpected(source_error(file, kUseAnImage));
}

ObjRef add_image(NewDoc& doc, Embedded image, IccCache& cache) {
    Dict dict = std::move(image.dict);
    dict.set("Type", name("XObject"));
    dict.set("Subtype", name("Image"));
    dict.set("Width", Object::integer(image.width));
    dict.set("Height", Object::integer(image.height));
    const int n = components(dict);
    // A profile's fixed header is 128 bytes long, so the two reads at 16 and 36 stay inside the
    // data.
    if (image.icc && n != 0 && image.icc->size() >= 128) {
        const auto& p = *image.icc;
        const std::string_view space(reinterpret_cast<const char*>(p.data()) + 16, 4);
        const std::string_view magic(reinterpret_cast<const char*>(p.data()) + 36, 4);
        // The profile's colour space must match the image's component count; an RGB profile on a
        // grey picture is ignored and the device space kept. Signatures have four characters,
        // hence the blank in "RGB ".
        const char* expected = n == 1 ? "GRAY" : n == 3 ? "RGB " : "CMYK";
        if (magic == "acsp" && space == expected) {
            // Compares whole profiles byte by byte, so images sharing one cache and one profile
            // also share a single object in the document.
            auto found = std::find_if(cache.begin(), cache.end(), [&](const auto& e) { return e.first == p; });
            ObjRef ref;
            if (found != cache.end()) {
                ref = found->second;
            } else {
                Dict icc;
                icc.set("N", Object(n));
                // Copies the device space for readers that cannot use the profile. This must
                // happen before ColorSpace is replaced below.
                icc.set("Alternate", *dict.get("ColorSpace"));
                ref = doc.add(Object(Stream::flate(std::move(icc), p)));
                cache.emplace_back(p, ref);
            }
            dict.set("ColorSpace", Object(Array{name("ICCBased"), Object(ref)}));
        }
    }
    if (image.smask) {
        const ObjRef mask = doc.add(Object(Stream::flate(std::move(image.smask->first), image.smask->second)));
        dict.set("SMask", Object(mask));
    }
    // Data that is still in its file's encoding goes in as it is, while decoded samples are
    // compressed with Flate.
    if (image.encoded)
        return doc.add(Object(Stream::from_raw(std::move(dict), std::move(image.data))));
    return doc.add(Object(Stream::flate(std::move(dict), image.data)));
}

Made<PlacedImage> image_xobject(NewDoc& doc, std::string_view file, Span bytes) {
    // Asks for one page only, so a multi-page TIFF contributes its first page.
    auto records = embed(file, bytes, 1);
    if (!records) return std::unexpected(records.error());
    if (records->empty()) return std::unexpected(source_error(file, "the file has no image"));
    Embedded& first = records->front();
    // Size in points, at 72 to the inch: 3000 pixels at 300 dpi are 720 points. It is computed
    // before first is moved from.
    const double w = first.width * 72.0 / first.dpi[0];
    const double h = first.height * 72.0 / first.dpi[1];
    IccCache cache;
    const ObjRef ref = add_image(doc, std::move(first), cache);
    return PlacedImage{ref, w, h};
}

Made<NewDoc> from_images_with_resolution(
    const std::vector<std::pair<std::string, Span>>& images, std::optional<double> dpi) {
    if (dpi && (!std::isfinite(*dpi) || *dpi < 1.0 || *dpi > 1200.0))
        return std::unexpected(CreateError::message_of("image DPI must be finite and between 1 and 1200"));
    if (images.empty()) return std::unexpected(CreateError::message_of("no images"));
    // All files are read before the document is started, so one bad file ends the call without a
    // partial result. Until then every decoded picture is held in memory.
    std::vector<Embedded> records;
    for (const auto& [file, bytes] : images) {
        auto list = embed(file, bytes, 0);
        if (!list) return std::unexpected(list.error());
        for (auto& e : *list) records.push_back(std::move(e));
    }
    NewDoc doc = NewDoc::new_empty();
    // Shared by all pages, so that scans with the same profile store it once.
    IccCache cache;
    for (Embedded& e : records) {
        // A given dpi overrides the resolution found in the files, for both directions.
        const double rx = dpi ? *dpi : e.dpi[0], ry = dpi ? *dpi : e.dpi[1];
        double w = e.width * 72.0 / rx, h = e.height * 72.0 / ry;
        // Pages are kept within 14400 points a side, a common limit of PDF readers. Both sides
        // shrink alike: 20000 × 10000 pixels at 72 dpi become 14400 × 7200 points.
        if (std::max(w, h) > 14400.0) {
            const double scale = 14400.0 / std::max(w, h);
            w *= scale;
            h *= scale;
        }
        const ObjRef ref = add_image(doc, std::move(e), cache);
        // An image is drawn into a unit square, so the matrix stretches it to w by h from the
        // lower left corner and fills the page. q and Q keep the matrix from outlasting the
        // drawing.
        const std::string ops = fmt::format("q {:.3f} 0 0 {:.3f} 0 0 cm /Im0 Do Q\n", w, h);
        Dict xobjects;
        xobjects.set("Im0", Object(ref));
        Dict resources;
        resources.set("XObject", Object(std::move(xobjects)));
        auto page = add_page(doc, std::move(resources), std::vector<std::uint8_t>(ops.begin(), ops.end()), w, h);
        if (!page) return std::unexpected(page.error());
    }
    // The first file's name gives the title; images is known not to be empty here.
    set_title(doc, stem(images.front().first));
    return doc;
}

}  // namespace quorvant_create
