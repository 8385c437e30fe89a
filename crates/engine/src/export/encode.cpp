// The picture encoders of page exports: PNG through the shared libpng writer, baseline JPEG through libjpeg and
// LZW-compressed TIFF through libtiff, all written to memory. Rendered pixels arrive as
// premultiplied RGBA.

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>
#include <jpeglib.h>

#include "quorvant_engine/export_job.hpp"
#include "quorvant_create/png.hpp"
#include "quorvant_create/tiff_library.hpp"

namespace quorvant_engine::export_job {

namespace {

using quorvant_create::tiff_calls;

// In premultiplied pixels the colour is already scaled by alpha, so white adds only 255 - alpha: c
// 64 at alpha 128 gives 64 + 127 = 191, and a clear pixel (0, 0) gives 255. The minimum holds a
// colour larger than its alpha at 255, where the cast would otherwise wrap it.
std::uint8_t over_white(std::uint8_t c, std::uint8_t alpha) {
    return static_cast<std::uint8_t>(std::min(255, c + 255 - alpha));
}

// The pixels composited over white, 3 bytes a pixel.
std::vector<std::uint8_t> rgb_over_white(std::span<const std::uint8_t> rgba) {
    std::vector<std::uint8_t> rgb(rgba.size() / 4 * 3);
    for (std::size_t i = 0, o = 0; i + 3 < rgba.size(); i += 4, o += 3) {
        const std::uint8_t a = rgba[i + 3];
        rgb[o] = over_white(rgba[i], a);
        rgb[o + 1] = over_white(rgba[i + 1], a);
        rgb[o + 2] = over_white(rgba[i + 2], a);
    }
    return rgb;
}

// Rounds half away from zero and clamps to 0…hi; NaN gives 0.
std::uint64_t round_clamped(double v, double hi) {
    // Written as a negated test so that NaN, which fails every comparison, leaves here together
    // with zero and negative values.
    if (!(v > 0.0)) return 0;
    const double r = std::round(v);
    // Compared before the cast, because converting a double that is out of the integer's range is
    // undefined.
    if (r >= hi) return static_cast<std::uint64_t>(hi);
    return static_cast<std::uint64_t>(r);
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: libjpeg knows only the jpeg_error_mgr pointer, and jpeg_fail
    // casts it back to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    std::string text;
};

// libjpeg requires that error_exit does not return. The message is copied into the JpegError,
// which outlives this frame, and the jump lands at the setjmp in encode_jpeg.
void jpeg_fail(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    char buffer[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, buffer);
    err->text = buffer;
    std::longjmp(err->jump, 1);
}

// Replaces the default handler, which prints warnings to stderr.
void jpeg_quiet(j_common_ptr, int) {}

// ---- TIFF in memory ----

struct TiffMemory {
    // The growing file. pos may lie past its end after a seek: a read there gives nothing, and a
    // write first fills the gap with zeros.
    std::vector<std::uint8_t> data;
    std::uint64_t pos = 0;
    std::string error;
};

tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t size) {
    auto* m = static_cast<TiffMemory*>(h);
    // The end test comes first because the subtraction below is unsigned and would wrap if pos
    // were past the end.
    if (size <= 0 || m->pos >= m->data.size()) return 0;
    const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), m->data.size() - m->pos);
    std::memcpy(buf, m->data.data() + m->pos, n);
    m->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t tiff_write(thandle_t h, void* buf, tmsize_t size) {
    auto* m = static_cast<TiffMemory*>(h);
    if (size <= 0) return 0;
    const auto n = static_cast<std::uint64_t>(size);
    // Grows only when the write passes the end, so that libtiff can seek back and overwrite
    // offsets it wrote earlier without cutting off what follows.
    if (m->pos + n > m->data.size()) m->data.resize(m->pos + n);
    std::memcpy(m->data.data() + m->pos, buf, n);
    m->pos += n;
    return size;
}

// off is unsigned, so a step backward arrives as a huge number and the addition wraps to the right
// place: from 10, an offset of 2^64 - 4 gives 6. SEEK_SET keeps the base of 0.
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<TiffMemory*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = m->pos;
    if (whence == SEEK_END) base = m->data.size();
    m->pos = base + off;
    return m->pos;
}

// Nothing is released here: encode_tiff owns the buffer and takes the bytes out after TIFFClose.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffMemory*>(h)->data.size(); }
// Returning 0 says the file can't be mapped, so libtiff goes through tiff_read instead.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_error(TIFF*, void* user, const char* module, const char* fmt_text, va_list ap) {
    auto* m = static_cast<TiffMemory*>(user);
    char buffer[512] = {};
    std::vsnprintf(buffer, sizeof buffer, fmt_text, ap);
    // Keeps the first message, since later ones are often only consequences of it. The nonzero
    // return tells libtiff the error is handled, so its global handler is not called as well.
    if (m->error.empty()) m->error = std::string(module ? module : "TIFF") + ": " + buffer;
    return 1;
}

int tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

// The encoders index rows by width and height without further checks, so the buffer must match
// exactly: 100×50 needs 20,000 bytes, and one more or less is refused.
quorvant_core::Result<void, std::string> check_raster(std::uint32_t width, std::uint32_t height,
                                                      std::size_t length) {
    if (width == 0 || height == 0)
        return std::unexpected(fmt::format("a {}\u00d7{} raster has no pixels", width, height));
    const std::uint64_t pixels = std::uint64_t{width} * height;  // below 2^64
    // Below 2^62 pixels, the multiplication by 4 can't overflow 64 bits.
    if (pixels >= (std::uint64_t{1} << 62))
        return std::unexpected(fmt::format("a {}\u00d7{} raster is too large", width, height));
    const std::uint64_t expected = pixels * 4;
    if (length != expected)
        return std::unexpected(fmt::format("a {}\u00d7{} raster is {} bytes of RGBA, got {}",
                                           width, height, expected, length));
    return {};
}

// PNG stores colour that is not multiplied by alpha, so the premultiplication is undone here. One
// pixel that isn't fully opaque is enough to keep the alpha channel; otherwise the picture is
// written as plain RGB.
Encoded encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    if (auto ok = check_raster(width, height, rgba.size()); !ok) return std::unexpected(ok.error());
    bool opaque = true;
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] != 255) {
            opaque = false;
            break;
        }
    }
    const std::size_t channels = opaque ? 3 : 4;
    const std::size_t stride = std::size_t{width} * channels;
    std::vector<std::uint8_t> rows(stride * height);
    for (std::size_t i = 0, o = 0; i < rgba.size(); i += 4, o += channels) {
        const std::uint8_t a = rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            unsigned v = rgba[i + c];
            // Divides by alpha with rounding: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
            // Alpha 0 is left out to avoid dividing by zero, 255 needs no change, and the minimum
            // catches a colour larger than its alpha.
            if (a != 0 && a != 255) v = std::min(255u, (v * 255u + a / 2u) / a);
            rows[o + c] = static_cast<std::uint8_t>(v);
        }
        if (!opaque) rows[o + 3] = a;
    }
    // libpng's default compression and filters: page exports keep giving the same bytes.
    auto file = quorvant_create::png_codec::encode(width, height,
                                             opaque ? quorvant_create::png_codec::Channels::Rgb
                                                    : quorvant_create::png_codec::Channels::Rgba,
                                             rows);
    if (!file) return std::unexpected(file.error());
    return std::move(*file);
}

Encoded encode_jpeg(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                    std::uint8_t quality, double dpi) {
    if (auto ok = check_raster(width, height, rgba.size()); !ok) return std::unexpected(ok.error());
    const int q = std::clamp<int>(quality, 1, 100);
    // JFIF holds the density in 16 bits, hence the bound; 72.5 becomes 73.
    const auto density = static_cast<UINT16>(round_clamped(dpi, 65535.0));
    std::vector<std::uint8_t> rgb = rgb_over_white(rgba);
    JpegError err{};
    jpeg_compress_struct cinfo{};
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_quiet;
    // Returns a second time, with a nonzero value, when jpeg_fail jumps. It has to stand before
    // jpeg_create_compress, which can already fail; cinfo starts zeroed, so destroying it is valid
    // even then.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        return std::unexpected(err.text.empty() ? std::string("the JPEG encoder failed")
                                                : err.text);
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &out_size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and it resets the quality tables and the JFIF
    // fields, so those are set after it.
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantization tables to 8-bit entries, as baseline JPEG requires even at low
    // quality.
    jpeg_set_quality(&cinfo, q, TRUE);
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1;  // dots per inch
    cinfo.X_density = density;
    cinfo.Y_density = density;
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = std::size_t{width} * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = rgb.data() + stride * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // out and out_size describe the finished file only after jpeg_finish_compress, as the library
    // may have moved to a larger buffer while writing. Destroying cinfo doesn't free that buffer,
    // so it is freed separately.
    std::vector<std::uint8_t> bytes(out, out + out_size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

Encoded encode_tiff(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                    double dpi) {
    if (auto ok = check_raster(width, height, rgba.size()); !ok) return std::unexpected(ok.error());
    std::vector<std::uint8_t> rgb = rgb_over_white(rgba);
    const std::uint64_t numerator = round_clamped(dpi * 100.0, 4294967295.0);
    // As many rows as reach about a million bytes of RGB, rounded up and at most the height. At
    // width 2550 a row is 7,650 bytes, which gives 131 rows. check_raster has already ruled out a
    // zero width.
    const std::uint32_t rows_per_strip = static_cast<std::uint32_t>(
        std::min<std::uint64_t>((1'000'000 + 3ULL * width - 1) / (3ULL * width), height));
    // libtiff is reached through a table of calls, so its presence is checked before the first
    // one.
    if (!quorvant_create::TiffLibrary::get()) return std::unexpected(std::string(quorvant_create::tiff_missing()));
    TiffMemory memory;
    TIFFOpenOptions* options = tiff_calls().TIFFOpenOptionsAlloc();
    tiff_calls().TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, &memory);
    tiff_calls().TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning, &memory);
    // "l": little-endian ("II"); "w": a new classic (not Big) TIFF.
    TIFF* tif = tiff_calls().TIFFClientOpenExt("page.tif", "wl", &memory, tiff_read, tiff_write, tiff_seek,
                                  tiff_close, tiff_size, tiff_map, tiff_unmap, options);
    // libtiff copies what it needs from the options while opening. The memory they point to must
    // still outlive tif, as the handlers write to it.
    tiff_calls().TIFFOpenOptionsFree(options);
    if (!tif)
        return std::unexpected(memory.error.empty() ? std::string("the TIFF encoder could not start")
                                                    : memory.error);
    bool ok = tiff_calls().TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) == 1 &&
              tiff_calls().TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) == 1 &&
              tiff_calls().TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) == 1 &&
              tiff_calls().TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) == 1 &&
              tiff_calls().TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) == 1 &&
              tiff_calls().TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
              tiff_calls().TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) == 1 &&
              tiff_calls().TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_NONE) == 1 &&
              tiff_calls().TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip) == 1 &&
              tiff_calls().TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == 1;
    // libtiff stores resolutions as RATIONAL from a float; numerator / 100 keeps two decimals.
    const double resolution = static_cast<double>(numerator) / 100.0;
    ok = ok && tiff_calls().TIFFSetField(tif, TIFFTAG_XRESOLUTION, resolution) == 1 &&
         tiff_calls().TIFFSetField(tif, TIFFTAG_YRESOLUTION, resolution) == 1;
    const std::size_t stride = std::size_t{width} * 3;
    // A failed scanline ends the loop and leaves ok false, which skips the directory but still
    // reaches TIFFClose, so the handle is released on either path.
    for (std::uint32_t y = 0; ok && y < height; ++y)
        ok = tiff_calls().TIFFWriteScanline(tif, rgb.data() + stride * y, y, 0) == 1;
    ok = ok && tiff_calls().TIFFWriteDirectory(tif) == 1;
    tiff_calls().TIFFClose(tif);
    if (!ok)
        return std::unexpected(memory.error.empty() ? std::string("the TIFF encoder failed")
                                                    : memory.error);
    return std::move(memory.data);
}

}  // namespace quorvant_engine::export_job
