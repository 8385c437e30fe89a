#include "quorvant_filters/flate.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <limits>
#include <vector>
#include <new>
#include <stdexcept>

namespace quorvant_filters::flate {
namespace {

constexpr std::string_view kName = "FlateDecode";
constexpr std::size_t kMinGrowth = 4096;
constexpr std::size_t kPiece = 64u << 10;
constexpr std::size_t kMaxChunk = UINT_MAX; // zlib counts in uInt

// Ends the inflate stream on every path.
class Inflater {
  public:
    Inflater() {
        const int rc = inflateInit2(&z_, -MAX_WBITS); // raw DEFLATE, no zlib wrapper
        if (rc == Z_MEM_ERROR) throw std::bad_alloc();
        if (rc != Z_OK) throw std::logic_error("quorvant_filters::flate: inflateInit2 failed");
    }
    ~Inflater() { inflateEnd(&z_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream& stream() { return z_; }

  private:
    z_stream z_{};
};

Failure corrupt(ByteVec partial, const char* detail) {
    return Failure{std::move(partial), FilterError::corrupt(kName, detail)};
}

Failure over_limit(std::size_t limit) {
    return Failure{{}, FilterError::over_limit(limit)};
}

} // namespace

StepResult inflate_raw(ByteView input, std::size_t limit) {
    // At most one byte past the limit is ever made, which tells "exactly at the limit" from
    // "more than the limit".
    const std::size_t cap = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
    Inflater inflater;
    z_stream& z = inflater.stream();
    // The output is made in pieces and joined once at the end into a buffer of its exact size:
    // growing one buffer instead copies it at every doubling and zero-fills room the data may
    // never use, memory that a cached result then holds for good.
    std::vector<ByteVec> full;
    ByteVec piece;
    std::size_t used = 0;   // of `piece`
    std::size_t total = 0;  // bytes made
    std::size_t in_pos = 0;
    const auto joined = [&] {
        ByteVec out;
        out.reserve(total);
        for (const auto& p : full) out.insert(out.end(), p.begin(), p.end());
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(used));
        return out;
    };
    while (true) {
        if (used == piece.size()) {
            if (total >= cap) return std::unexpected(over_limit(limit));
            // The first piece fits most streams whole; the later ones are of one size.
            const std::size_t want =
                piece.empty() && full.empty()
                    ? std::clamp(4 * input.size(), kMinGrowth, kPiece)
                    : kPiece;
            if (!piece.empty()) full.push_back(std::move(piece));
            piece = ByteVec();
            piece.resize(std::min(want, cap - total));
            used = 0;
        }
        const std::size_t in_chunk = std::min(input.size() - in_pos, kMaxChunk);
        const std::size_t out_chunk = std::min(piece.size() - used, kMaxChunk);
        // zlib's next_in is not const-qualified in every build; it never writes through it.
        z.next_in = const_cast<Bytef*>(input.data() + in_pos); // NOLINT
        z.avail_in = static_cast<uInt>(in_chunk);
        z.next_out = piece.data() + used;
        z.avail_out = static_cast<uInt>(out_chunk);
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t consumed = in_chunk - z.avail_in;
        const std::size_t written = out_chunk - z.avail_out;
        in_pos += consumed;
        used += written;
        total += written;
        if (total > limit) return std::unexpected(over_limit(limit));
        switch (rc) {
        case Z_STREAM_END:
            if (full.empty()) {
                // One piece: it is the result, cut to size unless that would copy much.
                piece.resize(used);
                if (piece.capacity() - used > used / 4) piece.shrink_to_fit();
                return piece;
            }
            return joined();
        case Z_OK:
        case Z_BUF_ERROR:
            break;
        case Z_MEM_ERROR:
            throw std::bad_alloc();
        case Z_DATA_ERROR:
        case Z_NEED_DICT:
            return std::unexpected(corrupt(joined(), "deflate decompression error"));
        default:
            throw std::logic_error("quorvant_filters::flate: unexpected inflate result");
        }
        const bool input_left = in_pos < input.size();
        const bool stalled = consumed == 0 && written == 0 && used < piece.size();
        if (!input_left && z.avail_out > 0) {
            // Everything was read and zlib still had room to write: the stream is cut short.
            return std::unexpected(corrupt(joined(), "unexpected end of deflate data"));
        }
        if (stalled) {
            return std::unexpected(corrupt(joined(), "unexpected end of deflate data"));
        }
    }
}

StepResult decode(ByteView input, std::size_t limit) {
    // RFC 1950 §2.2: CM = 8 with CINFO ≤ 7 and FCHECK making CMF·256 + FLG a multiple of 31.
    const bool has_header = input.size() >= 2 && (input[0] & 0x8F) == 8 &&
                            (static_cast<unsigned>(input[0]) * 256 + input[1]) % 31 == 0;
    if (!has_header) return inflate_raw(input, limit);
    if (input[1] & 0x20) {
        // A preset dictionary cannot be supplied through a PDF stream (ISO 32000-1 §7.4.4.1).
        return std::unexpected(corrupt({}, "zlib preset dictionary is not allowed in PDF"));
    }
    StepResult first = inflate_raw(input.subspan(2), limit);
    if (first || !first.error().partial.empty() ||
        first.error().error.kind == FilterError::Kind::Limit) {
        return first;
    }
    // Raw DEFLATE data can start with two bytes that happen to look like a zlib header.
    StepResult second = inflate_raw(input, limit);
    if (second || second.error().error.kind == FilterError::Kind::Limit) return second;
    return first;
}

ByteVec encode(ByteView input) { return encode(input, 6); }

namespace {

// The blocks a deflate stream's state takes (about 260 KB at the default window and memory
// level), kept on the thread between streams: a page of thousands of small streams (a form's
// field appearances) otherwise allocates and frees them for each, which costs more than
// compressing the stream. A block is handed out uncleared, as malloc hands one out: zlib never
// lets its output depend on what a fresh block holds.
class BlockCache {
  public:
    BlockCache() = default;
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;
    ~BlockCache() {
        for (auto& b : free_) ::operator delete(b.first);
    }

    void* take(std::size_t size) {
        for (std::size_t i = 0; i < free_.size(); ++i) {
            if (free_[i].second != size) continue;
            void* block = free_[i].first;
            free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
            return block;
        }
        return ::operator new(size, std::nothrow);
    }

    void give(void* block, std::size_t size) {
        if (free_.size() >= kKept) {
            ::operator delete(free_.front().first);
            free_.erase(free_.begin());
        }
        free_.emplace_back(block, size);
    }

  private:
    // One stream's blocks (its state, window, chains, hash heads and pending output) and a few
    // to spare.
    static constexpr std::size_t kKept = 8;
    std::vector<std::pair<void*, std::size_t>> free_;
};

// Each block carries its size in front, where zlib's free doesn't pass it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

BlockCache& thread_cache() {
    thread_local BlockCache cache;
    return cache;
}

voidpf cached_alloc(voidpf, uInt items, uInt size) {
    const std::size_t bytes = static_cast<std::size_t>(items) * size;
    if (size != 0 && bytes / size != items) return Z_NULL;
    auto* block = static_cast<unsigned char*>(thread_cache().take(bytes + kHeader));
    if (!block) return Z_NULL;
    *reinterpret_cast<std::size_t*>(block) = bytes + kHeader;
    return block + kHeader;
}

void cached_free(voidpf, voidpf address) {
    if (!address) return;
    auto* block = static_cast<unsigned char*>(address) - kHeader;
    thread_cache().give(block, *reinterpret_cast<std::size_t*>(block));
}

} // namespace

ByteVec encode(ByteView input, int level) {
    z_stream z{};
    z.zalloc = cached_alloc;
    z.zfree = cached_free;
    const int init = deflateInit(&z, std::clamp(level, 1, 9));
    if (init == Z_MEM_ERROR) throw std::bad_alloc();
    if (init != Z_OK) throw std::logic_error("quorvant_filters::flate: deflateInit failed");
    ByteVec out;
    out.resize(input.size() / 2 + 64);
    std::size_t in_pos = 0;
    std::size_t out_pos = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (out_pos == out.size()) out.resize(out.size() * 2);
        const std::size_t in_chunk = std::min(input.size() - in_pos, kMaxChunk);
        const std::size_t out_chunk = std::min(out.size() - out_pos, kMaxChunk);
        z.next_in = const_cast<Bytef*>(input.data() + in_pos); // NOLINT: never written
        z.avail_in = static_cast<uInt>(in_chunk);
        z.next_out = out.data() + out_pos;
        z.avail_out = static_cast<uInt>(out_chunk);
        const bool last = in_pos + in_chunk == input.size();
        rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        in_pos += in_chunk - z.avail_in;
        out_pos += out_chunk - z.avail_out;
        if (rc == Z_STREAM_ERROR) {
            deflateEnd(&z);
            throw std::logic_error("quorvant_filters::flate: deflate failed");
        }
    }
    deflateEnd(&z);
    out.resize(out_pos);
    return out;
}

} // namespace quorvant_filters::flate
