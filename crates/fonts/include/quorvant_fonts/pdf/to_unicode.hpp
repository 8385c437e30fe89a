#pragma once
// ToUnicode maps (ISO 32000-1 §9.10.3): which text each character code of a font stands for.

#include "quorvant_fonts/pdf/cmap.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvant_fonts::pdf {

// One bfrange entry with a string destination.
struct BfRange {
    std::vector<std::uint16_t> units; // destination as UTF-16 units, at most 256
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    std::uint32_t order = 0;

    // The text of one code of the range: the destination with its last unit advanced by the
    // code's offset from lo, modulo 65,536.
    std::string text_at(std::uint32_t code) const;
};

struct Explicit {
    std::uint32_t order = 0;
    std::string text;
};

// A font's code-to-text map: ToUnicode mappings (the one given last for a code wins) over the
// encoding texts of a simple font. Built once; read-only afterwards.
struct Unicode {
    std::unordered_map<std::uint32_t, Explicit> explicit_map;
    std::vector<BfRange> ranges;
    std::vector<Stretch> stretch_list;        // last-added range wins
    std::vector<std::uint32_t> dense;         // range index per code below 65,536; all ones: none
    std::vector<std::uint64_t> explicit_bits; // explicit codes below 65,536
    std::unordered_map<std::uint32_t, std::string> encoding_texts;

    std::optional<std::string> text(std::uint32_t code) const;
    // Rebuilds the stretch list, dense index and bitset from the mappings.
    void index();
};

// Adds the mappings of CMap text to the map, whose encoding texts are already filled. Malformed
// entries are skipped; at most 1,048,576 units of mappings are taken. Never fails.
void parse_to_unicode(std::string_view text, Unicode& map);

// Lenient UTF-16BE: a final odd byte is a unit's high byte; only the first 256 units count;
// unpaired surrogates become U+FFFD.
std::string utf16(std::string_view bytes);
std::vector<std::uint16_t> code_units(std::string_view bytes);
std::string decode_units(const std::vector<std::uint16_t>& units);

// Charge the allowance (1 for an explicit mapping, 2 for a range), take the next order number
// and store; false, storing nothing, when the allowance left is below the cost.
bool add_explicit(std::unordered_map<std::uint32_t, Explicit>& map, std::uint32_t& allowance,
                  std::uint32_t& counter, std::uint32_t code, std::string text);
bool add_range(std::vector<BfRange>& ranges, std::uint32_t& allowance, std::uint32_t& counter,
               std::uint32_t lo, std::uint32_t hi, std::vector<std::uint16_t> units);

} // namespace quorvant_fonts::pdf
