/*
 * Recognises a picture's format from its first bytes and, for PNG and JPEG, reads its size or
 * decodes it to RGBA, four bytes a pixel. Both public readers go through `run`, which picks the
 * format's function; a null pixel vector means that only the size is wanted. For a decode, the
 * size is read first, checked against the byte limit and used to allocate, and then a full pass
 * fills the rows and must report the same size. Both libraries signal errors by a long jump back
 * into the pass function, which cleans up and returns false.
 */
#include "quorvant_engine/codec.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace quorvant_engine::codec {

namespace {

// `bytes` is a view of a string literal. Signatures that contain a zero byte need their length
// given, since a view built from the bare literal would end at that byte.
struct Signature {
    Format format;
    std::string_view bytes;
};

// JPEG 2000 comes both as a JP2 box file and as a bare codestream.
constexpr Signature kSignatures[] = {
    {Format::Png, std::string_view("\x89PNG\r\n\x1a\n", 8)},
    {Format::Jpeg, std::string_view("\xff\xd8\xff", 3)},
    {Format::Gif, "GIF87a"},
    {Format::Gif, "GIF89a"},
    {Format::Tiff, std::string_view("II*\0", 4)},
    {Format::Tiff, std::string_view("MM\0*", 4)},
    {Format::Bmp, "BM"},
    {Format::Jpeg2000, std::string_view("\0\0\0\x0cjP  \r\n\x87\n", 12)},
    {Format::Jpeg2000, std::string_view("\xff\x4f\xff\x51", 4)},
};

// The size is compared first, so input shorter than the signature is simply no match and isn't
// read past its end.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view sig) {
    return bytes.size() >= sig.size() && std::memcmp(bytes.data(), sig.data(), sig.size()) == 0;
}

std::string format_name(Format f) {
    switch (f) {
    case Format::Png: return "PNG";
    case Format::Jpeg: return "JPEG";
    case Format::Gif: return "GIF";
    case Format::Tiff: return "TIFF";
    case Format::Bmp: return "BMP";
    case Format::Jpeg2000: return "JPEG 2000";
    }
    return "picture";
}

// Counts the decoded size and not the file's: 4000 x 3000 pixels need 48,000,000 bytes. Exactly
// the limit is still accepted, and a picture with a zero side passes because it holds nothing.
quorvant_core::Result<void, std::string> within(std::uint32_t w, std::uint32_t h,
                                                std::uint64_t limit) {
    if (w == 0 || h == 0) return {};
    const std::uint64_t bytes = std::uint64_t{w} * h * 4;
    if (bytes > limit)
        return std::unexpected("the picture is too large to decode (" + std::to_string(w) +
                               " × " + std::to_string(h) + " pixels)");
    return {};
}

// ---- PNG ----

struct PngReader {
    std::span<const std::uint8_t> bytes;
    // The read position; it never passes bytes.size(), which keeps the subtraction in png_read
    // from wrapping.
    std::size_t at = 0;
    // Stays empty unless png_fail ran, and png_run uses that to choose between this text and a
    // general one.
    char message[200] = {};
};

// Compares with what is left instead of adding to the position, so a huge `n` can't overflow the
// test. png_error doesn't return, so the copy runs only when enough bytes remain.
void png_read(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
    if (r->bytes.size() - r->at < n) png_error(png, "the PNG file is truncated");
    std::memcpy(out, r->bytes.data() + r->at, n);
    r->at += n;
}

// libpng requires that an error handler doesn't return. The text is copied out first, cut to the
// buffer's size, because the jump abandons the call that supplied it.
void png_fail(png_structp png, png_const_charp msg) {
    auto* r = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", msg);
    png_longjmp(png, 1);
}

void png_quiet(png_structp, png_const_charp) {}

// The PNG reader over `reader`'s bytes: the header into `dims`, and the pixels into `rows` when
// given. Only plain values live in this frame, since a failure jumps back into it.
bool png_pass(PngReader* reader, Dimensions* dims, png_bytep* rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reader, png_fail, png_quiet);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when first called and non-zero after png_fail jumps back, so this one
    // branch cleans up after every later failure.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, reader, png_read);
    // Raises libpng's own limits on width and height to the format's maximum, leaving the decision
    // on size to `within`.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, 64u << 20);
    png_read_info(png, info);
    dims->width = png_get_image_width(png, info);
    dims->height = png_get_image_height(png, info);
    if (rows) {
        // Together these turn every PNG colour type into 8-bit RGBA: palettes and low bit depths
        // are expanded, 16 bits cut to 8, gray spread over three channels and an opaque alpha
        // added where there is none. The rows are spaced for four bytes a pixel, so dropping one
        // step would break the layout.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        png_read_image(png, rows);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool png_run(std::span<const std::uint8_t> bytes, std::uint64_t limit, Dimensions& dims,
             std::vector<std::uint8_t>* pixels, std::string& error) {
    // The dimensions come from the IHDR chunk, which must come first; the decoder reads them
    // again and must agree.
    static constexpr std::string_view kIhdr("\0\0\0\x0dIHDR", 8);
    // The 24 bytes are the 8-byte file signature, the chunk's length and type, and the width and
    // height at offsets 16 and 20.
    if (bytes.size() < 24 || std::memcmp(bytes.data() + 8, kIhdr.data(), kIhdr.size()) != 0) {
        error = "the PNG file has no image header";
        return false;
    }
    auto be32 = [&](std::size_t at) {
        // Most significant byte first: 00 00 02 80 gives 640. Each byte is widened before the
        // shift so that the top one can't land in a sign bit.
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
               std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
    };
    dims = {be32(16), be32(20)};
    if (!pixels) return true;
    // A header of no width gives no pixels to hold, but its height would still size the row
    // table below: a few bytes could ask for gigabytes. The decoder refuses such a header anyway.
    if (dims.width == 0 || dims.height == 0) {
        error = "the PNG file's image header gives it no pixels";
        return false;
    }
    if (auto ok = within(dims.width, dims.height, limit); !ok) {
        error = ok.error();
        return false;
    }
    pixels->assign(std::size_t{dims.width} * dims.height * 4, 0);
    std::vector<png_bytep> rows(dims.height);
    for (std::uint32_t y = 0; y < dims.height; ++y)
        rows[y] = pixels->data() + std::size_t{y} * dims.width * 4;
    PngReader again{bytes};
    Dimensions same;
    if (!png_pass(&again, &same, rows.data()) || !(same == dims)) {
        error = again.message[0] ? again.message : "the PNG file could not be read";
        return false;
    }
    return true;
}

// ---- JPEG ----

struct JpegError {
    // Must remain the first member: jpeg_fail gets a pointer to it from libjpeg and casts that to
    // the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

void jpeg_fail(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

// As png_pass: the header, then (with `out`, sized from a first pass) the RGBA rows.
bool jpeg_pass(std::span<const std::uint8_t> bytes, std::uint64_t limit, JpegError* err,
               Dimensions* dims, std::uint8_t* out) {
    // Zeroed so that the failure branch can destroy it even if the error came before the
    // decompressor was fully created.
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&err->mgr);
    err->mgr.error_exit = jpeg_fail;
    err->mgr.emit_message = jpeg_quiet;
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = static_cast<long>(limit);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    dims->width = cinfo.image_width;
    dims->height = cinfo.image_height;
    if (out) {
        cinfo.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo);
        // jpeg_read_scanlines advances output_scanline itself, so the row address is worked out
        // afresh on each turn.
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = out + std::size_t{cinfo.output_scanline} * dims->width * 4;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The first pass stops after the header. Only when pixels are wanted is the size checked and the
// buffer allocated, before a second pass decodes from the start with a fresh error record.
bool jpeg_run(std::span<const std::uint8_t> bytes, std::uint64_t limit, Dimensions& dims,
              std::vector<std::uint8_t>* pixels, std::string& error) {
    JpegError err{};
    if (!jpeg_pass(bytes, limit, &err, &dims, nullptr)) {
        error = std::string("the JPEG file could not be read: ") + err.message;
        return false;
    }
    if (!pixels) return true;
    if (auto ok = within(dims.width, dims.height, limit); !ok) {
        error = ok.error();
        return false;
    }
    pixels->assign(std::size_t{dims.width} * dims.height * 4, 0);
    JpegError again{};
    Dimensions same;
    if (!jpeg_pass(bytes, limit, &again, &same, pixels->data()) || !(same == dims)) {
        error = std::string("the JPEG file could not be read: ") + again.message;
        return false;
    }
    return true;
}

quorvant_core::Result<Dimensions, std::string> run(std::span<const std::uint8_t> bytes,
                                                   std::uint64_t limit,
                                                   std::vector<std::uint8_t>* pixels) {
    const auto format = recognise(bytes);
    if (!format) return std::unexpected("the file is not a picture this program can read");
    Dimensions dims;
    std::string error;
    bool ok = false;
    switch (*format) {
    case Format::Png: ok = png_run(bytes, limit, dims, pixels, error); break;
    case Format::Jpeg: ok = jpeg_run(bytes, limit, dims, pixels, error); break;
    // The other formats are recognised only so that the message can name them.
    default:
        return std::unexpected(format_name(*format) + " pictures can't be decoded here");
    }
    if (!ok) return std::unexpected(std::move(error));
    return dims;
}

}  // namespace

// Gives nothing when `head` is too short for its signature; the JP2 box form needs 12 bytes, the
// longest of the table.
std::optional<Format> recognise(std::span<const std::uint8_t> head) {
    for (const auto& s : kSignatures)
        if (starts_with(head, s.bytes)) return s.format;
    return std::nullopt;
}

std::string_view mime_type(Format format) {
    switch (format) {
    case Format::Png: return "image/png";
    case Format::Jpeg: return "image/jpeg";
    case Format::Gif: return "image/gif";
    case Format::Tiff: return "image/tiff";
    case Format::Bmp: return "image/bmp";
    case Format::Jpeg2000: return "image/jp2";
    }
    return "application/octet-stream";
}

quorvant_core::Result<Dimensions, std::string> dimensions(std::span<const std::uint8_t> bytes,
                                                          std::uint64_t limit) {
    return run(bytes, limit, nullptr);
}

// The size is copied only after success, and on failure the partly filled pixels are dropped with
// `out`.
quorvant_core::Result<Rgba, std::string> decode(std::span<const std::uint8_t> bytes,
                                                std::uint64_t limit) {
    Rgba out;
    auto dims = run(bytes, limit, &out.pixels);
    if (!dims) return std::unexpected(std::move(dims).error());
    out.width = dims->width;
    out.height = dims->height;
    return out;
}

}  // namespace quorvant_engine::codec
