/*
 * Turns a JPEG's stored pixels the way its EXIF orientation asks and re-encodes them, and also
 * offers header reading, limited decoding and encoding on the same libjpeg machinery. upright_jpeg
 * walks the segments, decodes, converts CMYK to RGB, turns the rows and encodes again, while
 * jpeg_codec::decode reports the orientation and leaves the pixels unturned. Each codec run is
 * split in two: an outer function sets the jump, creates and destroys the libjpeg structure, and a
 * noinline body does the work. A libjpeg error at any point jumps back to the outer function, and
 * results travel through a record the caller owns.
 */
#include "jpeg_upright.hpp"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>

namespace quorvant_create::detail {

namespace {

using Span = std::span<const std::uint8_t>;

// upright_jpeg accepts exactly this many such segments; one more and it returns nothing without
// starting the decoder.
constexpr std::size_t kMaxExtendedXmp = 1024;
// 512 MiB for the decoder's buffers; this libjpeg holds its whole-picture buffers (progressive
// files) to it, and everything else it allocates is a few rows or tables.
constexpr long kDecoderMemory = 536870912;
// Applies to the upright_jpeg path; the limited decode takes its pixel limit from its caller
// instead.
constexpr std::uint64_t kMaxPixels = 67108864;  // 64 Mi pixels
// Default for Encoding, and so the quality of upright_jpeg's output; jpeg_codec::encode overrides
// it with the caller's value.
constexpr int kQuality = 92;
// A progressive file may hold any number of scans, each a pass over the whole picture; a
// hostile one with thousands of tiny scans would take minutes, so the decoder stops early.
constexpr int kMaxScans = 1000;

// The namespace of extended XMP with its terminating zero: 35 bytes.
constexpr std::string_view kExtendedXmp("http://ns.adobe.com/xmp/extension/\0", 35);

// Big-endian read without a bounds check, so the caller must know that at + 1 lies inside the
// span. Bytes 01 2C give 300.
std::uint16_t be16(Span b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

// The explicit size in the string_view signatures matters: they hold zero bytes that a plain C
// string would end at.
bool begins(Span payload, std::string_view sig) {
    return payload.size() >= sig.size() && std::memcmp(payload.data(), sig.data(), sig.size()) == 0;
}

// The segments that follow each other from the start of image up to the first scan. A damaged
// walk just ends: nothing here is an error.
template <class Seen>
void each_segment(Span b, Seen&& seen) {
    // Skips the two bytes of the start-of-image marker without testing them. From here on, at
    // stays on the first byte of the next segment and never passes the end of the span.
    std::size_t at = 2;
    while (at < b.size() && b[at] == 0xFF) {
        while (at < b.size() && b[at] == 0xFF) ++at;
        if (at >= b.size()) return;
        // Any number of FF fill bytes may stand before the marker code, so the code is the first
        // byte that is not FF.
        const std::uint8_t marker = b[at++];
        if (marker == 0xD9 || marker == 0xDA) return;
        // These codes stand alone with no length field; reading one after them would take the next
        // marker for a length.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (b.size() - at < 2) return;
        std::size_t length = be16(b, at);
        // The length counts its own two bytes, so 0 and 1 are impossible values; they are handled
        // like 2, an empty payload, which keeps length - 2 below from wrapping around and moves
        // the walk forward.
        if (length < 3) length = 2;
        if (b.size() - at < length) return;
        // The callback sees the payload without marker and length: FF E1 00 10 announces 16 bytes,
        // of which 14 are payload. Returning false from it ends the walk.
        if (!seen(marker, b.subspan(at + 2, length - 2))) return;
        at += length;
    }
}

// The defaults mean square pixels with no physical unit, which is also what the encoder writes
// when no usable JFIF density was found.
struct Density {
    std::uint8_t units = 0;
    std::uint16_t x = 1;
    std::uint16_t y = 1;
};

// Takes the first JFIF segment that states a real unit and stops there; segments that are too
// short or state another unit are passed over, leaving the defaults.
Density input_density(Span b) {
    Density d;
    each_segment(b, [&](std::uint8_t marker, Span p) {
        if (marker != 0xE0 || !begins(p, std::string_view("JFIF\0", 5)) || p.size() < 12) return true;
        // After the five signature bytes come two version bytes, then the unit at 7 (1 per inch, 2
        // per centimetre) and the two densities at 8 and 10, hence the 12 bytes required above.
        if (p[7] != 1 && p[7] != 2) return true;
        d = Density{p[7], be16(p, 8), be16(p, 10)};
        return false;
    });
    return d;
}

// Tag 0x0112 of the first image directory of an "Exif" APP1 payload; 1 (normal) when it is
// missing, out of range or anything about the TIFF structure is off.
int exif_orientation(Span p) {
    if (!begins(p, std::string_view("Exif\0\0", 6))) return 1;
    // Offsets inside a TIFF structure count from its byte-order mark, so everything below indexes
    // this span and not the payload.
    const Span t = p.subspan(6);
    if (t.size() < 8) return 1;
    bool little = false;
    if (t[0] == 'I' && t[1] == 'I') little = true;
    else if (!(t[0] == 'M' && t[1] == 'M')) return 1;
    // Neither reader checks bounds; each call below comes after a size test that covers it.
    auto u16 = [&](std::size_t at) {
        return little ? static_cast<std::uint16_t>(t[at] | t[at + 1] << 8) : be16(t, at);
    };
    auto u32 = [&](std::size_t at) {
        return little ? std::uint32_t{u16(at)} | std::uint32_t{u16(at + 2)} << 16
                      : std::uint32_t{u16(at)} << 16 | u16(at + 2);
    };
    if (u16(2) != 42) return 1;
    // Held in 64 bits so that a file offset near the 32-bit maximum cannot wrap in the additions
    // and slip past the size tests.
    const std::uint64_t ifd = u32(4);
    if (ifd + 2 > t.size()) return 1;
    const std::uint16_t count = u16(ifd);
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t entry = ifd + 2 + 12 * k;
        // Checked per entry rather than for the whole directory, so a directory cut short still
        // yields the orientation if its entry comes before the cut.
        if (entry + 12 > t.size()) return 1;
        if (u16(entry) != 0x0112) continue;
        // A SHORT with at least one value, held in the first bytes of the value field.
        if (u16(entry + 2) != 3 || u32(entry + 4) < 1) return 1;
        // A SHORT fills the first two bytes of the four-byte value field in either byte order, so
        // it is read as 16 bits. The little-endian entry 12 01 03 00 01 00 00 00 06 00 00 00 gives
        // 6.
        const int v = u16(entry + 8);
        return v >= 1 && v <= 8 ? v : 1;
    }
    return 1;
}

// ---- libjpeg. Its errors leave through a longjmp to the function that set the jump and owns
// the codec structure; neither that function nor the ones it jumps over hold an object with a
// destructor, and every result lives in the caller's record.

struct ErrorJump {
    // Must stay the first member: libjpeg only knows a pointer to this part, and fail_jump casts
    // it back to the whole record.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires that its error_exit does not return. The jump lands in the setjmp of whichever
// function installed this record, which then destroys the codec structure.
[[noreturn]] void fail_jump(j_common_ptr c) {
    std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1);
}

// Corrupt-data warnings (level -1) count as failures: a damaged picture is kept as it is rather
// than re-encoded with grey where its data was missing.
void message_jump(j_common_ptr c, int level) {
    if (level < 0) fail_jump(c);
}

void quiet(j_common_ptr) {}

// libjpeg calls this progress hook as it works through the passes, which makes it a place to stop
// a long run. The structure may be either kind, hence the test before the cast: input_scan_number
// exists only in a decompressor.
void scan_limit(j_common_ptr c) {
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxScans)
        fail_jump(c);
}

// jpeg_std_error fills the whole table with defaults, so the replacements have to come after it.
// Left alone, the default error_exit would end the process and output_message would print to
// stderr.
void use_error_jump(jpeg_error_mgr*& slot, ErrorJump& err) {
    slot = jpeg_std_error(&err.pub);
    err.pub.error_exit = fail_jump;
    err.pub.emit_message = message_jump;
    err.pub.output_message = quiet;
}

// Input and results of one decode. It lives in the caller's frame, so its vectors survive a jump
// out of libjpeg and are released normally.
struct Decoded {
    Span in;
    std::vector<std::uint8_t> exif;  // sized by the caller to hold the largest segment
    bool saw_exif = false;
    int orientation = 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;  // 1 grey, 3 RGB or 4 CMYK as the decoder hands them out
    bool adobe = false;
    std::vector<std::uint8_t> pixels;
};

// Done: decoded and to be turned; Keep: the file serves as it is; Failed: the decoder gave up.
enum class Step : std::uint8_t { Done, Keep, Failed };

// The APP1 segments, read as the decoder meets them: the first "Exif" one is copied into the
// caller's buffer and parsed, the others are skipped, so that no segment is kept in the
// decoder's memory (its own saving of markers has no bound on their total).
boolean read_app1(j_decompress_ptr d) {
    auto* out = static_cast<Decoded*>(d->client_data);
    jpeg_source_mgr* src = d->src;
    std::size_t length = 0;
    for (int k = 0; k < 2; ++k) {
        if (src->bytes_in_buffer == 0 && !src->fill_input_buffer(d)) return FALSE;
        length = length << 8 | *src->next_input_byte++;
        --src->bytes_in_buffer;
    }
    // The length includes its own two bytes; a smaller value would wrap around in the subtraction,
    // so it becomes an empty payload.
    length = length < 2 ? 0 : length - 2;
    const bool keep = !out->saw_exif;
    // Starts at zero for each segment, so an XMP segment that came before the Exif one is simply
    // overwritten in the buffer.
    std::size_t kept = 0;
    while (length > 0) {
        if (src->bytes_in_buffer == 0 && !src->fill_input_buffer(d)) return FALSE;
        const std::size_t take = std::min(length, src->bytes_in_buffer);
        if (keep) {
            // Bounds the copy by the buffer's size whatever the segment's length says. The rest of
            // the segment is still consumed below, leaving the source at the next marker.
            const std::size_t room = std::min(take, out->exif.size() - kept);
            std::memcpy(out->exif.data() + kept, src->next_input_byte, room);
            kept += room;
        }
        src->next_input_byte += take;
        src->bytes_in_buffer -= take;
        length -= take;
    }
    const Span payload(out->exif.data(), kept);
    if (keep && begins(payload, std::string_view("Exif\0\0", 6))) {
        // Set even when the orientation turns out missing or invalid, so a later Exif segment
        // cannot change the answer.
        out->saw_exif = true;
        out->orientation = exif_orientation(payload);
    }
    return TRUE;
}

[[gnu::noinline]] Step decode_body(jpeg_decompress_struct& d, Decoded& out) {
    // The memory manager is created by jpeg_create_decompress, so the cap can be set from here on
    // and must precede the allocations it should govern.
    d.mem->max_memory_to_use = kDecoderMemory;
    jpeg_mem_src(&d, out.in.data(), static_cast<unsigned long>(out.in.size()));
    d.client_data = &out;
    jpeg_set_marker_processor(&d, JPEG_APP0 + 1, read_app1);
    if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) return Step::Failed;
    out.width = d.image_width;
    out.height = d.image_height;
    // Reading the header has already run read_app1 on the segments ahead of the first scan. With
    // nothing to turn, the decode ends here before any pixel is produced.
    if (out.orientation == 1) return Step::Keep;
    // Multiplied in 64 bits; two 32-bit sides could overflow otherwise.
    if (std::uint64_t{out.width} * out.height > kMaxPixels) return Step::Keep;
    // The output space has to be chosen between the header and jpeg_start_decompress. libjpeg
    // turns YCCK into CMYK but not into RGB, so four-channel pictures leave as CMYK and
    // cmyk_to_rgb finishes the job. A combination it cannot convert raises an error and ends as
    // Failed.
    switch (d.jpeg_color_space) {
    case JCS_GRAYSCALE: d.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: d.out_color_space = JCS_CMYK; break;
    default: d.out_color_space = JCS_RGB; break;
    }
    out.adobe = d.saw_Adobe_marker;
    // For a multi-scan file this call reads all the scans, so it is where the scan limit takes
    // effect.
    if (!jpeg_start_decompress(&d)) return Step::Failed;
    out.components = d.output_components;
    // The rows below are sized from the header's width, while libjpeg writes output_width pixels
    // per row; a mismatch would put data outside the buffer.
    if (d.output_width != out.width || d.output_height != out.height ||
        (out.components != 1 && out.components != 3 && out.components != 4))
        return Step::Failed;
    const std::size_t row = std::size_t{out.width} * static_cast<std::size_t>(out.components);
    // Caught here because an exception leaving this function would bypass jpeg_destroy_decompress
    // in decode.
    try {
        out.pixels.resize(row * out.height);
    } catch (const std::bad_alloc&) {
        return Step::Failed;
    }
    while (d.output_scanline < d.output_height) {
        JSAMPROW line = out.pixels.data() + row * d.output_scanline;
        if (jpeg_read_scanlines(&d, &line, 1) != 1) return Step::Failed;
    }
    if (!jpeg_finish_decompress(&d)) return Step::Failed;
    return Step::Done;
}

// Runs one full decode; what out holds is meaningful as pixels when the result is Done.
Step decode(Decoded& out) {
    jpeg_decompress_struct d;
    ErrorJump err;
    jpeg_progress_mgr progress;
    // Zeroed first because the error path may destroy the structure before creation has finished,
    // and jpeg_destroy_decompress does nothing for a null memory manager.
    std::memset(&d, 0, sizeof d);
    std::memset(&progress, 0, sizeof progress);
    use_error_jump(d.err, err);
    // Set before the structure is created, since creation itself can already report an error.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return Step::Failed;
    }
    jpeg_create_decompress(&d);
    // Assigned after creation, because jpeg_create_decompress clears the structure except for its
    // error handler and client_data.
    progress.progress_monitor = scan_limit;
    d.progress = &progress;
    const Step step = decode_body(d, out);
    jpeg_destroy_decompress(&d);
    return step;
}

// The encoder writes into the caller's vector in blocks; a vector that cannot grow ends the
// encoding through the error jump, outside the handler.
struct VectorDest {
    jpeg_destination_mgr pub;
    std::vector<std::uint8_t>* out;
    std::array<JOCTET, 65536> block;
};

// Makes the whole block free again; used at the start and after each full block.
void dest_start(j_compress_ptr c) {
    auto* d = reinterpret_cast<VectorDest*>(c->dest);
    d->pub.next_output_byte = d->block.data();
    d->pub.free_in_buffer = d->block.size();
}

// Appends the first n bytes of the block. The allocation failure becomes a return value, so that
// the callers jump only once the catch clause has been left.
bool dest_keep(VectorDest* d, std::size_t n) {
    try {
        d->out->insert(d->out->end(), d->block.data(), d->block.data() + n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// libjpeg calls this when the block is full, and the entire block counts as written whatever
// free_in_buffer says at that moment.
boolean dest_full(j_compress_ptr c) {
    auto* d = reinterpret_cast<VectorDest*>(c->dest);
    if (!dest_keep(d, d->block.size())) fail_jump(reinterpret_cast<j_common_ptr>(c));
    dest_start(c);
    return TRUE;
}

// The last block is usually part full: with 65000 bytes still free, 536 are appended.
void dest_end(j_compress_ptr c) {
    auto* d = reinterpret_cast<VectorDest*>(c->dest);
    if (!dest_keep(d, d->block.size() - d->pub.free_in_buffer)) fail_jump(reinterpret_cast<j_common_ptr>(c));
}

struct Encoding {
    // Borrowed, not owned: width × height × components bytes, without padding between rows, that
    // must outlive the encoding.
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;  // 1, 3 or 4
    Density density;
    int quality = kQuality;
};

[[gnu::noinline]] void encode_body(jpeg_compress_struct& c, const Encoding& e) {
    c.image_width = e.width;
    c.image_height = e.height;
    c.input_components = e.components;
    c.in_color_space = e.components == 1 ? JCS_GRAYSCALE : e.components == 4 ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults reads in_color_space to choose the stored colour space, and resets quality
    // and density. It therefore has to follow the lines above and precede the ones below.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, e.quality, TRUE);
    // JFIF knows only grey and YCbCr; CMYK gets the Adobe marker jpeg_set_defaults chose.
    c.write_JFIF_header = e.components != 4;
    c.density_unit = e.density.units;
    c.X_density = e.density.x;
    c.Y_density = e.density.y;
    jpeg_start_compress(&c, TRUE);
    const std::size_t row = std::size_t{e.width} * static_cast<std::size_t>(e.components);
    while (c.next_scanline < c.image_height) {
        // The cast satisfies libjpeg's non-const row type; the encoder reads the row and does not
        // write to it. next_scanline advances with each call and serves as the loop counter.
        JSAMPROW line = const_cast<JSAMPROW>(e.pixels + row * c.next_scanline);
        jpeg_write_scanlines(&c, &line, 1);
    }
    jpeg_finish_compress(&c);
}

// On false the destination vector may already hold a part of the file, which the callers discard.
// On true the final block has been appended by jpeg_finish_compress.
bool encode(const Encoding& e, VectorDest& dest) {
    jpeg_compress_struct c;
    ErrorJump err;
    std::memset(&c, 0, sizeof c);
    use_error_jump(c.err, err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    // Creation clears the structure apart from its error handler, so the destination is attached
    // afterwards.
    jpeg_create_compress(&c);
    dest.pub.init_destination = dest_start;
    dest.pub.empty_output_buffer = dest_full;
    dest.pub.term_destination = dest_end;
    c.dest = &dest.pub;
    encode_body(c, e);
    jpeg_destroy_compress(&c);
    return true;
}

// Four ink channels to RGB by the usual complement rule; Adobe's files store the inks inverted.
std::vector<std::uint8_t> cmyk_to_rgb(const std::vector<std::uint8_t>& px, bool adobe) {
    std::vector<std::uint8_t> rgb(px.size() / 4 * 3);
    for (std::size_t i = 0, o = 0; i + 3 < px.size(); i += 4, o += 3) {
        const unsigned k = adobe ? px[i + 3] : 255u - px[i + 3];
        for (int n = 0; n < 3; ++n) {
            const unsigned ink = adobe ? px[i + n] : 255u - px[i + n];
            rgb[o + n] = static_cast<std::uint8_t>((ink * k + 127) / 255);
        }
    }
    return rgb;
}

// The picture as it is meant to be seen: EXIF orientations 2–8 mirror and/or turn the stored
// rows; 5–8 swap width and height.
std::vector<std::uint8_t> turn(const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t h,
                               int components, int orientation) {
    const bool quarter = orientation >= 5;
    const std::size_t ow = quarter ? h : w, oh = quarter ? w : h;
    const std::size_t n = static_cast<std::size_t>(components);
    std::vector<std::uint8_t> out(px.size());
    for (std::size_t oy = 0; oy < oh; ++oy) {
        for (std::size_t ox = 0; ox < ow; ++ox) {
            std::size_t ix = ox, iy = oy;
            switch (orientation) {
            case 2: ix = w - 1 - ox; break;
            case 3: ix = w - 1 - ox; iy = h - 1 - oy; break;
            case 4: iy = h - 1 - oy; break;
            case 5: ix = oy; iy = ox; break;
            // A quarter turn clockwise. With 3 × 2 stored pixels the result is 2 × 3: target (0,0)
            // takes stored (0,1), the bottom left one, and target (1,0) takes stored (0,0).
            case 6: ix = oy; iy = h - 1 - ox; break;
            case 7: ix = w - 1 - oy; iy = h - 1 - ox; break;
            // A quarter turn the other way: the target's top left takes the stored top right
            // pixel.
            case 8: ix = w - 1 - oy; iy = ox; break;
            default: break;
            }
            std::memcpy(out.data() + (oy * ow + ox) * n, px.data() + (iy * w + ix) * n, n);
        }
    }
    return out;
}

// ---- the limited decode: the same codec, with the decoder's message kept and the size
// checked between the header and the pixels.

jpeg_codec::Stored stored_space(J_COLOR_SPACE s) {
    switch (s) {
    case JCS_GRAYSCALE: return jpeg_codec::Stored::Gray;
    case JCS_RGB: return jpeg_codec::Stored::Rgb;
    case JCS_YCbCr: return jpeg_codec::Stored::YCbCr;
    case JCS_CMYK: return jpeg_codec::Stored::Cmyk;
    case JCS_YCCK: return jpeg_codec::Stored::Ycck;
    default: return jpeg_codec::Stored::Other;
    }
}

// The counterpart of ErrorJump that also carries the message out; pub comes first for the same
// cast. The text buffer has the size format_message expects.
struct TextJump {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
    bool out_of_memory;
};

[[noreturn]] void text_fail(j_common_ptr c) {
    auto* e = reinterpret_cast<TextJump*>(c->err);
    // Both values are taken before the jump, since the message is built from the code and
    // parameters held in the error record.
    e->out_of_memory = c->err->msg_code == JERR_OUT_OF_MEMORY;
    (*c->err->format_message)(c, e->text);
    std::longjmp(e->jump, 1);
}

void text_message(j_common_ptr c, int level) {
    if (level < 0) text_fail(c);
}

// Bundles the request, its limits and the result, so that limited_decode itself needs no local
// with a destructor.
struct LimitedRun {
    LimitedJpeg* out;
    jpeg_codec::Output output;
    Span in;
    std::uint32_t max_side;
    std::uint64_t max_pixels;
    long max_memory;
    Decoded app1;  // the orientation found while the header is read
};

[[gnu::noinline]] LimitedJpeg::Outcome limited_body(jpeg_decompress_struct& d, LimitedRun& run) {
    LimitedJpeg& out = *run.out;
    // none
    d.mem->max_memory_to_use = run.max_memory;
    jpeg_mem_src(&d, run.in.data(), static_cast<unsigned long>(run.in.size()));
    d.client_data = &run.app1;
    jpeg_set_marker_processor(&d, JPEG_APP0 + 1, read_app1);
    if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) return LimitedJpeg::Outcome::Failed;
    // Size and orientation are recorded before the limits are tested, so a caller that gets
    // TooLarge can still see the dimensions.
    out.width = d.image_width;
    out.height = d.image_height;
    out.orientation = run.app1.orientation;
    if (out.width == 0 || out.height == 0 || out.width > run.max_side || out.height > run.max_side ||
        std::uint64_t{out.width} * out.height > run.max_pixels)
        return LimitedJpeg::Outcome::TooLarge;
    const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
    out.space = stored_space(d.jpeg_color_space);
    const bool adobe = d.saw_Adobe_marker;
    out.adobe = adobe;
    // Three degrees of conversion: Stored leaves YCbCr and YCCK as they are, Inks merely turns
    // YCCK into CMYK, and Converted yields grey or RGB, with CMYK as a step on the way.
    if (run.output == jpeg_codec::Output::Stored)
        d.out_color_space = d.jpeg_color_space;  // libjpeg converts nothing
    else if (run.output == jpeg_codec::Output::Inks)
        d.out_color_space = d.jpeg_color_space == JCS_YCCK ? JCS_CMYK : d.jpeg_color_space;
    else
        d.out_color_space = d.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    if (!jpeg_start_decompress(&d)) return LimitedJpeg::Outcome::Failed;
    const int components = d.output_components;
    if (d.output_width != out.width || d.output_height != out.height ||
        (components != 1 && components != 3 && components != 4))
        return LimitedJpeg::Outcome::Failed;
    const std::size_t row = std::size_t{out.width} * static_cast<std::size_t>(components);
    // The picture's own buffer is not part of libjpeg's accounting, so it is measured separately
    // against the same limit.
    if (row * out.height > static_cast<std::size_t>(run.max_memory)) return LimitedJpeg::Outcome::TooLarge;
    try {
        out.pixels.resize(row * out.height);
    } catch (const std::bad_alloc&) {
        return LimitedJpeg::Outcome::TooLarge;
    }
    while (d.output_scanline < d.output_height) {
        JSAMPROW line = out.pixels.data() + row * d.output_scanline;
        if (jpeg_read_scanlines(&d, &line, 1) != 1) return LimitedJpeg::Outcome::Failed;
    }
    if (!jpeg_finish_decompress(&d)) return LimitedJpeg::Outcome::Failed;
    // Done after the decoder has finished, with the Adobe flag saved earlier deciding whether the
    // inks are inverted.
    if (components == 4 && run.output == jpeg_codec::Output::Converted) {
        out.pixels = cmyk_to_rgb(out.pixels, adobe);
        out.components = 3;
    } else {
        out.components = components;
    }
    return LimitedJpeg::Outcome::Ok;
}

LimitedJpeg::Outcome limited_decode(LimitedRun& run) {
    jpeg_decompress_struct d;
    TextJump err;
    jpeg_progress_mgr progress;
    std::memset(&d, 0, sizeof d);
    std::memset(&progress, 0, sizeof progress);
    // Must come before jpeg_std_error, or it would wipe the handlers again.
    std::memset(&err, 0, sizeof err);
    d.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = text_fail;
    err.pub.emit_message = text_message;
    err.pub.output_message = quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        // The text sits in the error record and not in the decoder, so it is still readable after
        // the destroy call.
        run.out->error = err.text;
        return err.out_of_memory ? LimitedJpeg::Outcome::TooLarge : LimitedJpeg::Outcome::Failed;
    }
    jpeg_create_decompress(&d);
    progress.progress_monitor = scan_limit;
    d.progress = &progress;
    const LimitedJpeg::Outcome outcome = limited_body(d, run);
    jpeg_destroy_decompress(&d);
    return outcome;
}

struct HeaderRun {
    Span in;
    jpeg_codec::Header header;
};

// Installs no APP1 handler, so the orientation is not looked at; jpeg_read_header stops at the
// first scan and no pixels are decoded.
[[gnu::noinline]] bool header_body(jpeg_decompress_struct& d, HeaderRun& run) {
    jpeg_mem_src(&d, run.in.data(), static_cast<unsigned long>(run.in.size()));
    if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) return false;
    run.header.width = d.image_width;
    run.header.height = d.image_height;
    run.header.components = d.num_components;
    run.header.space = stored_space(d.jpeg_color_space);
    run.header.adobe = d.saw_Adobe_marker;
    // -1 means no Adobe marker, which keeps it apart from a marker that states transform 0.
    run.header.transform = d.saw_Adobe_marker ? d.Adobe_transform : -1;
    return true;
}

bool read_header_only(HeaderRun& run) {
    jpeg_decompress_struct d;
    ErrorJump err;
    std::memset(&d, 0, sizeof d);
    use_error_jump(d.err, err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    d.mem->max_memory_to_use = kDecoderMemory;
    const bool ok = header_body(d, run);
    jpeg_destroy_decompress(&d);
    return ok;
}

}  // namespace

int tiff_orientation(Span tiff) {
    // Puts the segment signature in front so that the one parser serves both callers; a PNG's eXIf
    // chunk holds the bare TIFF structure.
    std::vector<std::uint8_t> segment{'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return exif_orientation(segment);
}

std::vector<std::uint8_t> upright_pixels(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                         std::uint32_t height, int bytes_per_pixel, int orientation) {
    return turn(pixels, width, height, bytes_per_pixel, orientation);
}

LimitedJpeg decode_jpeg_limited(Span bytes, std::uint32_t max_side, std::uint64_t max_pixels,
                                long max_memory) {
    // Converted means the result has one or three components. The pixels keep their stored order,
    // and turning them by the reported orientation is left to the caller.
    return jpeg_codec::decode(bytes, jpeg_codec::Limits{max_side, max_pixels, max_memory}, jpeg_codec::Output::Converted);
}

}  // namespace quorvant_create::detail

namespace quorvant_create::jpeg_codec {

using Span = std::span<const std::uint8_t>;

// Yields nothing when libjpeg reports any error or corrupt-data warning before the first scan.
std::optional<Header> header(Span bytes) {
    detail::HeaderRun run{bytes, {}};
    if (!detail::read_header_only(run)) return std::nullopt;
    return run.header;
}

Decoded decode(Span bytes, const Limits& limits, Output output) {
    using detail::LimitedJpeg;
    LimitedJpeg out;
    try {
        detail::LimitedRun run{&out, output, bytes, limits.max_side, limits.max_pixels, limits.max_memory, {}};
        // A segment's length field has 16 bits, so no APP1 payload can exceed this. read_app1
        // never grows the buffer and would keep nothing in an empty one.
        run.app1.exif.resize(65535);
        out.outcome = limited_decode(run);
        // Failures returned without a jump leave no libjpeg message, so a general one stands in.
        if (out.outcome == LimitedJpeg::Outcome::Failed && out.error.empty())
            out.error = "the JPEG data could not be read";
    } catch (const std::bad_alloc&) {
        out.outcome = LimitedJpeg::Outcome::TooLarge;
    }
    // An interrupted decode can leave partly filled rows; they are dropped, while the size and any
    // message stay.
    if (out.outcome != LimitedJpeg::Outcome::Ok) out.pixels = {};
    return out;
}

// Checks everything the encoder relies on first, then encodes. CMYK bytes go in unchanged, and
// since the file gets an Adobe marker, a later Converted decode reads them as inverted inks.
quorvant_core::Result<std::vector<std::uint8_t>, std::string> encode(Span rows, std::uint32_t width,
                                                                      std::uint32_t height, int components,
                                                                      int quality) {
    if (components != 1 && components != 3 && components != 4)
        return std::unexpected(std::string("the JPEG encoder takes grey, RGB or CMYK rows"));
    // 65500 is libjpeg's own limit for a side.
    if (width == 0 || height == 0 || width > 65500 || height > 65500)
        return std::unexpected(std::string("the JPEG encoder got an image without a valid size"));
    // encode_body steps through the rows by pointer arithmetic alone, so this equality is what
    // keeps it inside the span.
    if (rows.size() != std::size_t{width} * height * static_cast<std::size_t>(components))
        return std::unexpected(std::string("the JPEG encoder got rows of the wrong length"));
    try {
        detail::Encoding e;
        e.pixels = rows.data();
        e.width = width;
        e.height = height;
        e.components = components;
        e.quality = std::clamp(quality, 1, 100);
        std::vector<std::uint8_t> out;
        auto dest = std::make_unique<detail::VectorDest>();
        dest->out = &out;
        if (!detail::encode(e, *dest)) return std::unexpected(std::string("the JPEG encoder failed"));
        return out;
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("out of memory for the JPEG file"));
    }
}

}  // namespace quorvant_create::jpeg_codec

namespace quorvant_create::detail {

std::optional<std::vector<std::uint8_t>> upright_jpeg(Span bytes) {
    std::size_t extended = 0;
    // Returning true throughout lets the count cover all segments up to the first scan.
    each_segment(bytes, [&](std::uint8_t marker, Span p) {
        if (marker == 0xE1 && begins(p, kExtendedXmp)) ++extended;
        return true;
    });
    if (extended > kMaxExtendedXmp) return std::nullopt;
    try {
        Decoded d;
        d.in = bytes;
        d.exif.resize(65535);
        // Keep and Failed look the same to the caller: no new file, so the original bytes remain
        // in use.
        if (decode(d) != Step::Done) return std::nullopt;
        std::vector<std::uint8_t> pixels =
            d.components == 4 ? cmyk_to_rgb(d.pixels, d.adobe) : std::move(d.pixels);
        // Releases the CMYK buffer before turn allocates another picture; after the move in the
        // other case there is nothing left to free.
        d.pixels = {};
        const int components = d.components == 1 ? 1 : 3;
        pixels = turn(pixels, d.width, d.height, components, d.orientation);
        // The encoder needs the turned size: 4000 × 3000 stored with orientation 6 is written as
        // 3000 × 4000. The new file gets no EXIF segment, so a viewer will not turn it a second
        // time.
        const bool quarter = d.orientation >= 5;
        Encoding e;
        e.pixels = pixels.data();
        e.width = quarter ? d.height : d.width;
        e.height = quarter ? d.width : d.height;
        e.components = components;
        e.density = input_density(bytes);
        // The densities belong to the axes, so 300 × 150 becomes 150 × 300 after a quarter turn.
        if (quarter) std::swap(e.density.x, e.density.y);
        std::vector<std::uint8_t> out;
        auto dest = std::make_unique<VectorDest>();
        dest->out = &out;
        if (!encode(e, *dest)) return std::nullopt;
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace quorvant_create::detail
