/*
 * Builds a ZIP archive in memory from two growing buffers. Each add() appends a local header and
 * the entry's data to bytes_, and the matching directory record to central_; finish() joins the
 * two and closes the archive with its end records. Offsets are positions in bytes_, so nothing may
 * be inserted before data already written. Sizes, offsets and counts too large for the classic
 * fields move to ZIP64 records, with all-ones values left in their place.
 */
#include "quorvant_export/zip.hpp"

#include <zlib.h>

#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace quorvant_export::zip {
namespace {

constexpr std::uint16_t kVersion = 20;
// What a reader needs for an entry or an archive that carries ZIP64 records.
constexpr std::uint16_t kVersionZip64 = 45;
// General-purpose flag bit 11, which declares the entry name to be UTF-8.
constexpr std::uint16_t kUtf8Name = 0x0800;
// The fields are years since 1980 in the high bits, month times 32, and day: 0 + 32 + 1 = 0x21. No
// clock is read, so the output doesn't depend on when it is written.
constexpr std::uint16_t kDate = 0x0021; // 1980-01-01
constexpr std::uint32_t kMax32 = 0xFFFFFFFF;
constexpr std::uint16_t kMax16 = 0xFFFF;

const std::array<std::uint32_t, 256>& crc_table() {
    // Built once, on first use; initialisation of a function-local static is thread-safe.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// ZIP fields are little-endian whatever the host's byte order: 0x04034B50 comes out as 50 4B 03
// 04.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}
// Overwrites four bytes that must already exist. The place is an index, not a pointer, because
// appending entry data may reallocate the buffer.
void patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void patch64(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t v) {
    patch32(out, at, static_cast<std::uint32_t>(v));
    patch32(out, at + 4, static_cast<std::uint32_t>(v >> 32));
}
void put_bytes(std::vector<std::uint8_t>& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

std::uint32_t field32(std::uint64_t v) {
    // All ones is the marker for "see the ZIP64 field", so a value of exactly 0xFFFFFFFF counts as
    // too large. The >= tests in add() and finish() must agree with this one.
    return v >= kMax32 ? kMax32 : static_cast<std::uint32_t>(v);
}

// Raw DEFLATE (no zlib wrapper) at level 6 appended to `out`; empty input gives the encoder's
// empty final block.
void deflate_into(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
    z_stream z{};
    // Negative window bits select raw DEFLATE, the form ZIP stores; a zlib header or trailer would
    // make the entry unreadable.
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    const std::size_t start = out.size();
    // A first guess near the compressed size of text; the buffer grows when it is short.
    std::size_t capacity = std::max<std::size_t>(64, data.size() / 4);
    out.resize(start + capacity);
    std::size_t done = 0;
    std::size_t fed = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (done == capacity) {
            // For 1000 input bytes the capacity runs 250, 375, 562 and so on. The minimum step of
            // 64 keeps small buffers from creeping up.
            capacity += std::max<std::size_t>(capacity / 2, 64);
            out.resize(start + capacity);
        }
        // zlib counts in 32-bit units: large inputs and outputs go through in slices.
        const std::size_t in_now =
            std::min<std::size_t>(data.size() - fed, std::numeric_limits<uInt>::max());
        const std::size_t out_now =
            std::min<std::size_t>(capacity - done, std::numeric_limits<uInt>::max());
        z.next_in = const_cast<Bytef*>(data.data() + fed);
        z.avail_in = static_cast<uInt>(in_now);
        // Computed anew on each pass, since the resize above may have moved the buffer.
        z.next_out = out.data() + start + done;
        z.avail_out = static_cast<uInt>(out_now);
        // Z_FINISH is right only once the slice reaches the end of the data. It is then repeated
        // on each pass, with more output space, until zlib reports Z_STREAM_END.
        const bool last = fed + in_now == data.size();
        rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR) {
            deflateEnd(&z);
            throw std::logic_error("deflate stream error");
        }
        fed += in_now - z.avail_in;
        done += out_now - z.avail_out;
    }
    deflateEnd(&z);
    // Cuts off the unused part of the guess, so that the caller can take the compressed size from
    // the buffer's growth.
    out.resize(start + done);
}

} // namespace

std::uint32_t crc32(std::span<const std::uint8_t> data) {
    const auto& table = crc_table();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t b : data)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    // The final inversion undoes the initial value when there is no data, so empty input gives 0.
    return c ^ 0xFFFFFFFFu;
}

void Zip::add(std::string_view name, std::string_view text, bool deflate) {
    add(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), deflate);
}

void Zip::add(std::string_view name, std::span<const std::uint8_t> data, bool deflate) {
    const std::uint32_t crc = crc32(data);
    const std::uint16_t method = deflate ? 8 : 0;
    const std::uint64_t offset = bytes_.size();
    const std::uint64_t size = data.size();
    // The local header carries ZIP64 sizes when the data may not fit in 32 bits; a deflated
    // entry is judged by its bound, since its size is known only after compressing.
    const std::uint64_t bound =
        deflate ? static_cast<std::uint64_t>(deflateBound(nullptr, static_cast<uLong>(size)))
                : size;
    // The size is tested as well as the bound because uLong has 32 bits on some platforms, where
    // the cast above drops the high bits.
    const bool local64 = size >= kMax32 || bound >= kMax32;
    // The length field has 16 bits, so longer names are cut; both headers use the same cut name.
    const std::uint16_t name_length =
        static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), kMax16));
    name = name.substr(0, name_length);

    put32(bytes_, 0x04034B50);
    put16(bytes_, local64 ? kVersionZip64 : kVersion);
    put16(bytes_, kUtf8Name);
    put16(bytes_, method);
    put16(bytes_, 0);
    put16(bytes_, kDate);
    put32(bytes_, crc);
    const std::size_t sizes_at = bytes_.size();
    put32(bytes_, 0); // compressed size, known below
    put32(bytes_, local64 ? kMax32 : static_cast<std::uint32_t>(size));
    put16(bytes_, name_length);
    // 20 bytes are a 2-byte tag, a 2-byte length and two 8-byte sizes. The local ZIP64 field holds
    // both sizes, even if only one is large.
    put16(bytes_, local64 ? 20 : 0);
    put_bytes(bytes_, name);
    std::size_t extra_at = 0;
    if (local64) {
        put16(bytes_, 0x0001);
        put16(bytes_, 16);
        put64(bytes_, size);
        extra_at = bytes_.size();
        put64(bytes_, 0);
    }
    const std::size_t data_at = bytes_.size();
    if (deflate) {
        deflate_into(bytes_, data);
    } else {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    const std::uint64_t compressed = bytes_.size() - data_at;
    if (local64) {
        patch32(bytes_, sizes_at, kMax32);
        patch64(bytes_, extra_at, compressed);
    } else {
        // Fits in 32 bits, because local64 is false only when the bound lies below the limit.
        patch32(bytes_, sizes_at, static_cast<std::uint32_t>(compressed));
    }

    // The central record names in its ZIP64 field only the values that overflow, in the
    // order uncompressed size, compressed size, offset.
    const bool big_size = size >= kMax32;
    const bool big_compressed = compressed >= kMax32;
    // Independent of local64: a small entry that starts beyond 4 GiB has a plain local header but
    // needs a ZIP64 field here.
    const bool big_offset = offset >= kMax32;
    const std::uint16_t extra =
        static_cast<std::uint16_t>(8 * (big_size + big_compressed + big_offset));
    const bool central64 = extra > 0;
    put32(central_, 0x02014B50);
    put16(central_, central64 ? kVersionZip64 : kVersion);
    put16(central_, central64 ? kVersionZip64 : kVersion);
    put16(central_, kUtf8Name);
    put16(central_, method);
    put16(central_, 0);
    put16(central_, kDate);
    put32(central_, crc);
    put32(central_, field32(compressed));
    put32(central_, field32(size));
    put16(central_, name_length);
    // The extra 4 bytes are the tag and length. With only the offset too large, extra is 8 and the
    // field takes 12 bytes.
    put16(central_, central64 ? static_cast<std::uint16_t>(extra + 4) : 0);
    // Comment length, disk number and internal attributes, then the external attributes, all zero.
    put16(central_, 0);
    put16(central_, 0);
    put16(central_, 0);
    put32(central_, 0);
    put32(central_, field32(offset));
    put_bytes(central_, name);
    if (central64) {
        put16(central_, 0x0001);
        put16(central_, extra);
        if (big_size) put64(central_, size);
        if (big_compressed) put64(central_, compressed);
        if (big_offset) put64(central_, offset);
    }
    ++count_;
}

std::vector<std::uint8_t> Zip::finish() && {
    // Both values must be taken before the directory is appended, as they describe where it begins
    // and how long it is.
    const std::uint64_t cd_offset = bytes_.size();
    const std::uint64_t cd_size = central_.size();
    bytes_.insert(bytes_.end(), central_.begin(), central_.end());
    central_ = {};
    const bool zip64 = count_ >= kMax16 || cd_size >= kMax32 || cd_offset >= kMax32;
    if (zip64) {
        const std::uint64_t record_at = bytes_.size();
        put32(bytes_, 0x06064B50);
        // Two versions, two disk numbers and four 64-bit values: 4 + 8 + 32 = 44.
        put64(bytes_, 44); // the record's size after this field
        put16(bytes_, kVersionZip64);
        put16(bytes_, kVersionZip64);
        put32(bytes_, 0);
        put32(bytes_, 0);
        put64(bytes_, count_);
        put64(bytes_, count_);
        put64(bytes_, cd_size);
        put64(bytes_, cd_offset);
        // The locator points back to the ZIP64 record, which readers find by way of the fixed-size
        // end record that follows.
        put32(bytes_, 0x07064B50);
        put32(bytes_, 0);
        put64(bytes_, record_at);
        put32(bytes_, 1);
    }
    const std::uint16_t count = count_ >= kMax16 ? kMax16 : static_cast<std::uint16_t>(count_);
    // Written for every archive; with no entries it is the entire output, 22 bytes.
    put32(bytes_, 0x06054B50);
    put16(bytes_, 0);
    put16(bytes_, 0);
    put16(bytes_, count);
    put16(bytes_, count);
    put32(bytes_, field32(cd_size));
    put32(bytes_, field32(cd_offset));
    put16(bytes_, 0);
    // The object is spent after this: its buffer is gone, while count_ keeps its value.
    return std::move(bytes_);
}

} // namespace quorvant_export::zip
