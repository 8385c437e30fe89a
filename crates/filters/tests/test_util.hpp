/*
 * Converts between byte vectors and readable hex or plain text, and produces pseudo-random test
 * input. The converters keep no state, while the data generator draws every choice from a caller's
 * random source and advances it. The same seed and the same sequence of calls therefore reproduce
 * the same bytes.
 */
#pragma once
// Byte helpers shared by the filter tests.

#include "quorvant_filters/filters.hpp"

#include <string>
#include <string_view>

namespace qv_filters_test {

using quorvant_filters::ByteVec;

// "80 0B 60" -> {0x80, 0x0B, 0x60}; spaces are ignored.
inline ByteVec hex(std::string_view text) {
    ByteVec out;
    int high = -1;
    for (char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        // Any character that is not a hex digit is skipped without clearing a pending high digit,
        // so "8 0" still gives 0x80.
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    // A last digit without a partner is dropped: "80 0B 6" gives {0x80, 0x0B}.
    return out;
}

inline ByteVec text(std::string_view s) {
    return ByteVec(s.begin(), s.end());
}

inline std::string to_hex(const ByteVec& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The separator goes before every byte but the first, so the result has no trailing space
        // and `hex` reads it back to the same bytes.
        if (i) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// A deterministic pseudo-random generator (xorshift64*), so that failures replay.
class Rng {
  public:
    // The added 1 makes seed 0 start at state 1; from state 0 the shifts and xors would yield 0
    // forever.
    explicit Rng(std::uint64_t seed) : state_(seed * 2685821657736338717ull + 1) {}
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 2685821657736338717ull;
    }
    // Result lies in 0 to n - 1; for n == 0 it is 0 and the state does not advance.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

  private:
    std::uint64_t state_;
};

// Data of a few kinds that exercise different filter paths: noise, long runs, and repeated
// phrases with small variations (what LZW and predictors see in real streams).
inline ByteVec sample_data(Rng& rng, std::size_t size) {
    ByteVec out;
    out.reserve(size);
    // Drawn once, so one call returns a single kind of data, and even size 0 advances `rng`.
    const std::size_t kind = rng.below(3);
    while (out.size() < size) {
        if (kind == 0) {
            out.push_back(static_cast<std::uint8_t>(rng.next() >> 56));
        } else if (kind == 1) {
            const auto b = static_cast<std::uint8_t>(rng.below(4));
            const std::size_t run = 1 + rng.below(300);
            // The size check cuts the last run short, so the result has exactly `size` bytes.
            for (std::size_t i = 0; i < run && out.size() < size; ++i)
                out.push_back(b);
        } else {
            static constexpr std::string_view kWords[] = {"BT ",  "/F1 12 Tf ", "(Hello) Tj ",
                                                          "ET\n", "0 0 1 rg ",  "q 1 0 0 1 "};
            const auto w = kWords[rng.below(std::size(kWords))];
            for (char c : w) {
                if (out.size() < size) out.push_back(static_cast<std::uint8_t>(c));
            }
            // About one phrase in five is followed by a random byte, which breaks up otherwise
            // exact repeats.
            if (rng.below(5) == 0 && out.size() < size) {
                out.push_back(static_cast<std::uint8_t>(rng.next() >> 56));
            }
        }
    }
    return out;
}

} // namespace qv_filters_test
