/*
 * Packs and unpacks LZW codes of 9 to 12 bits, most significant bit first. The codes carry no
 * width of their own, so both directions must build the same string table in step and take each
 * width from width_for(). decode() reads through BitReader and rebuilds strings from Table, while
 * encode() finds the longest known string in a hash map and writes its code through BitWriter. A
 * clear code starts the table again on both sides.
 */
#include "quorvant_filters/lzw.hpp"

#include "room.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <memory>

namespace quorvant_filters::lzw {
namespace {

constexpr std::string_view kName = "LZWDecode";
constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
constexpr unsigned kTableSize = 4096;

// ISO 32000-1 §7.4.4.2: the width grows when the next free entry reaches 511, 1023 and 2047
// with EarlyChange 1, one code later with EarlyChange 0.
unsigned width_for(unsigned x) {
    // x is the next free entry plus early: at entry 511, early 1 gives 512 and so 10 bits, while
    // early 0 still gives 9.
    if (x < 512) return 9;
    if (x < 1024) return 10;
    if (x < 2048) return 11;
    return 12;
}

class BitReader {
  public:
    explicit BitReader(ByteView in) : in_(in) {}
    // False when fewer than `width` bits remain.
    bool read(unsigned width, unsigned& code) {
        while (bits_ < width) {
            if (pos_ >= in_.size()) return false;
            acc_ = (acc_ << 8) | in_[pos_++];
            bits_ += 8;
        }
        bits_ -= width;
        // Bits already handed out stay in acc_, so the mask cuts them off. From 0x80 0x0B a 9-bit
        // read gives 256 and leaves 7 bits waiting.
        code = static_cast<unsigned>((acc_ >> bits_) & ((1u << width) - 1));
        return true;
    }

  private:
    ByteView in_;
    std::size_t pos_ = 0;
    std::uint64_t acc_ = 0;
    unsigned bits_ = 0;
};

class BitWriter {
  public:
    explicit BitWriter(ByteVec& out) : out_(out) {}
    // code must fit in width bits, or it would overlay bits still pending. At most 7 bits stay
    // behind for the next write or flush().
    void write(unsigned code, unsigned width) {
        acc_ = (acc_ << width) | code;
        bits_ += width;
        while (bits_ >= 8) {
            bits_ -= 8;
            out_.push_back(static_cast<std::uint8_t>(acc_ >> bits_));
        }
        acc_ &= (std::uint64_t{1} << bits_) - 1;
    }
    void flush() {
        if (bits_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - bits_)));
        bits_ = 0;
        acc_ = 0;
    }

  private:
    ByteVec& out_;
    std::uint64_t acc_ = 0;
    unsigned bits_ = 0;
};

// Entry n is the string of entry prefix[n] followed by the byte last[n]. Keeping first and length
// as well spares a walk down the links to find the opening byte or the size.
struct Table {
    std::array<std::uint16_t, kTableSize> prefix;
    std::array<std::uint8_t, kTableSize> last;
    std::array<std::uint8_t, kTableSize> first;
    std::array<std::uint16_t, kTableSize> length;
};

} // namespace

StepResult decode(ByteView input, std::int64_t early_change, std::size_t limit) {
    const unsigned early = early_change != 0 ? 1 : 0;
    auto table = std::make_unique<Table>();
    for (unsigned i = 0; i < 256; ++i) {
        table->prefix[i] = 0;
        table->last[i] = static_cast<std::uint8_t>(i);
        table->first[i] = static_cast<std::uint8_t>(i);
        table->length[i] = 1;
    }
    ByteVec out;
    // Comparing with limit / 2 keeps the doubling from overflowing; the guess exceeds neither the
    // limit nor twice the input.
    out.reserve(std::min(limit, input.size() > limit / 2 ? limit : 2 * input.size()));
    BitReader reader(input);
    unsigned next = kFirstFree;
    unsigned width = 9;
    bool have_prev = false;
    unsigned prev = 0;
    unsigned code = 0;
    while (reader.read(width, code)) {
        if (code == kClear) {
            next = kFirstFree;
            width = 9;
            have_prev = false;
            continue;
        }
        if (code == kEnd) break;
        if (!have_prev) {
            if (code > 255) {
                return std::unexpected(
                    Failure{std::move(out),
                            FilterError::corrupt(
                                kName, fmt::format("code {} before any table entry", code))});
            }
        } else if (code <= next) {
            // The entry is made before the string is written, since code may name that very entry.
            // In 256, 97, 258 the last code finds prev 97, so 258 becomes "aa" and is written at
            // once. A full table gains no entries, but its codes still decode.
            if (next < kTableSize) {
                // For code == next the entry is prev's string plus its own first byte
                // (the KwKwK case), which is also the first byte of the new entry.
                const std::uint8_t tail = code < next ? table->first[code] : table->first[prev];
                table->prefix[next] = static_cast<std::uint16_t>(prev);
                table->last[next] = tail;
                table->first[next] = table->first[prev];
                table->length[next] = static_cast<std::uint16_t>(table->length[prev] + 1);
                ++next;
            } else if (code == next) {
                // A full table has no entry `next`; 12-bit codes cannot reach it anyway.
                return std::unexpected(
                    Failure{std::move(out),
                            FilterError::corrupt(
                                kName, fmt::format("code {} not in table (next {})", code, next))});
            }
        } else {
            return std::unexpected(
                Failure{std::move(out),
                        FilterError::corrupt(
                            kName, fmt::format("code {} not in table (next {})", code, next))});
        }
        const std::size_t len = table->length[code];
        // The inner min keeps the subtraction from wrapping. Checking before the write means out
        // never passes the limit.
        if (len > limit - std::min(limit, out.size())) {
            return std::unexpected(Failure{{}, FilterError::over_limit(limit)});
        }
        // Each string is written backwards from its end along the prefix links: no recursion.
        const std::size_t start = out.size();
        make_room(out, len, limit);
        out.resize(start + len);
        unsigned c = code;
        for (std::size_t i = len; i > 0; --i) {
            out[start + i - 1] = table->last[c];
            c = table->prefix[c];
        }
        width = width_for(next + early);
        prev = code;
        have_prev = true;
    }
    return out;
}

ByteVec encode(ByteView input, std::int64_t early_change) {
    const unsigned early = early_change != 0 ? 1 : 0;
    ByteVec out;
    out.reserve(input.size() / 2 + 8);
    BitWriter writer(out);

    // Open-addressed map (prefix code, next byte) → code; a generation stamp empties it at a
    // clear without touching every slot.
    constexpr std::size_t kSlots = 8192;
    struct Slot {
        std::uint32_t key = 0;
        std::uint16_t code = 0;
        std::uint16_t generation = 0;
    };
    std::vector<Slot> slots(kSlots);
    std::uint16_t generation = 1;
    // Returns the slot holding key, or the first one not of this generation, where key can go.
    // Probing ends because at most 3838 entries are made between clears, under half the slots.
    const auto slot_of = [&](std::uint32_t key) -> Slot& {
        std::size_t h = (key * 2654435761u) >> 19 & (kSlots - 1);
        while (slots[h].generation == generation && slots[h].key != key)
            h = (h + 1) & (kSlots - 1);
        return slots[h];
    };
    const auto restart = [&] {
        // Generation 0 marks an unused slot, so when the counter wraps the slots are wiped and it
        // restarts at 1; otherwise old stamps would match again.
        if (++generation == 0) {
            std::fill(slots.begin(), slots.end(), Slot{});
            generation = 1;
        }
    };

    // The decoder makes no entry for the first code after a clear, so its next free entry lags
    // ours by one; every width is the one it will read with.
    unsigned decoder_next = kFirstFree;
    bool decoder_first = true;
    const auto put = [&](unsigned code) {
        writer.write(code, width_for(decoder_next + early));
        if (decoder_first) {
            decoder_first = false;
        } else if (decoder_next < kTableSize) {
            ++decoder_next;
        }
    };

    writer.write(kClear, 9);
    unsigned next = kFirstFree;
    if (!input.empty()) {
        // w is the code of the longest match so far, not yet written. For "aaa" the first miss
        // writes 97 and makes 258 for "aa"; the rest matches 258, which is written after the loop.
        unsigned w = input[0];
        for (std::size_t i = 1; i < input.size(); ++i) {
            const std::uint8_t b = input[i];
            const std::uint32_t key = (w << 8) | b;
            Slot& s = slot_of(key);
            if (s.generation == generation) {
                w = s.code;
                continue;
            }
            put(w);
            s = Slot{key, static_cast<std::uint16_t>(next), generation};
            // Entry 4095 fills the table, so a clear follows at the width the decoder expects. It
            // bypasses put() because the decoder's state is reset here, not advanced.
            if (next == kTableSize - 1) {
                writer.write(kClear, width_for(decoder_next + early));
                restart();
                next = kFirstFree;
                decoder_next = kFirstFree;
                decoder_first = true;
            } else {
                ++next;
            }
            w = b;
        }
        put(w);
    }
    // Empty input gives just the clear and end codes, 18 bits padded to the bytes 80 40 40.
    put(kEnd);
    writer.flush();
    return out;
}

} // namespace quorvant_filters::lzw
