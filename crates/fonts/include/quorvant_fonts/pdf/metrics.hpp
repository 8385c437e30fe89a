#pragma once
// What text work needs of one PDF font dictionary (ISO 32000-1 §9.6-9.10): how shown strings
// split into codes, how wide each code is, which text each code stands for, which codes the
// font really draws, and the codes for a given text. Plain data: once built it never touches
// the document again, and any number of threads may query one value.

#include "quorvant_fonts/pdf/cmap.hpp"
#include "quorvant_fonts/pdf/to_unicode.hpp"
#include "quorvant_fonts/std14.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvant_cos::object {
class Object;
class Dict;
} // namespace quorvant_cos::object
namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_fonts::pdf {

// How a shown byte string splits into character codes.
struct Codes {
    enum class Kind : std::uint8_t { OneByte, TwoBytes, Ranges };
    Kind kind = Kind::OneByte;
    std::vector<CodeRange> ranges; // Ranges: sorted by byte count

    // Builds the lookup aids of `length_at`; call after changing `ranges`.
    void index();
    // Ranges kind: the byte count of the code that starts `rest` (non-empty): that of the first
    // range that fits and holds the next bytes, else that of the first range.
    std::size_t length_at(std::string_view rest) const;

  private:
    // Which first bytes (and first two bytes) a one-byte (two-byte) range holds, and per first
    // byte the longer ranges that may hold it, in list order. Empty until `index`.
    std::vector<std::uint64_t> one_byte_;
    std::vector<std::uint64_t> two_bytes_;
    std::vector<std::vector<std::uint32_t>> longer_;
};

struct CodePart {
    std::uint32_t code = 0;
    std::size_t bytes = 0;
    friend bool operator==(const CodePart&, const CodePart&) = default;
};

struct Metrics {
    std::string name;
    bool cid = false;
    Codes code_space;
    std::size_t code_bytes = 1;
    std::vector<double> widths; // simple fonts, from first_char, glyph units
    std::uint32_t first_char = 0;
    Spans<std::uint32_t> cid_map; // composite fonts; empty means code = CID
    Spans<double> cid_widths;
    std::unordered_map<std::uint32_t, double> single_widths;
    double default_width = 500;
    bool dw_given = false;
    double scale = 0.001;
    std::optional<Std14> std14;
    Unicode unicode;
    std::unordered_map<char32_t, std::uint32_t> reverse;
    std::vector<std::uint64_t> outlines; // bitset of CIDs with a non-empty glyph
    std::vector<std::uint64_t> undrawn;  // simple subset fonts: bitset of codes without a glyph
    bool subset = false;
    bool bold = false;
    bool italic = false;
    double ascent = 0.9;
    double descent = -0.25;
    bool legacy_indic = false;

    // Reads a font dictionary of `doc`; every part it cannot read takes its default. Never
    // fails.
    static Metrics from_dict(const quorvant_cos::document::Document& doc,
                             const quorvant_cos::object::Dict& font);
    // Widths, codes and descriptor values only (the first step of from_dict).
    static Metrics read_metrics(const quorvant_cos::document::Document& doc,
                                const quorvant_cos::object::Dict& font);
    // Helvetica with printable ASCII, for where no font dictionary is at hand.
    static Metrics fallback();

    std::vector<CodePart> codes(std::string_view bytes) const;
    // Width in text space per unit of font size.
    double width(std::uint32_t code) const;
    // The code's text is exactly `c` and the font has a glyph for it.
    bool shows(std::uint32_t code, char32_t c) const;
    // The codes of every character of the UTF-8 text, `code_bytes` bytes each; nothing when a
    // character has no code the font shows. An empty text gives an empty string.
    std::optional<std::string> encode(std::string_view text) const;

    // The CID of a code, or nothing when a non-empty cid_map does not hold the code.
    std::optional<std::uint32_t> cid_of(std::uint32_t code) const;
};

// Text of a glyph name (Adobe Glyph List conventions for uniXXXX, uXXXX[XX] and ligatures
// joined by "_"), or nothing.
std::optional<std::string> glyph_text(std::string_view name);
// The text of an identity ToUnicode CMap for Identity-H/V fonts.
std::string identity_to_unicode();
// Stores the smaller code for a character.
void keep(std::unordered_map<char32_t, std::uint32_t>& map, char32_t c, std::uint32_t code);
// A bitset with the bit of every listed CID (each below 65,536); empty when none.
std::vector<std::uint64_t> bit_set_below_64k(const std::vector<std::uint32_t>& cids);

} // namespace quorvant_fonts::pdf
