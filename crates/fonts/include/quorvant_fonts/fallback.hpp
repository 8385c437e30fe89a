#pragma once
// Which face shows a font that the document does not embed, and why. Pure: may run on any
// thread.

#include "quorvant_fonts/std14.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvant_fonts::morvo {
struct MorvoFont;
}

namespace quorvant_fonts::fallback {

// What a font dictionary says about the font.
struct FontDescription {
    std::string_view name;                    // /BaseFont without a subset prefix
    std::optional<std::string_view> ordering; // /CIDSystemInfo /Ordering
    std::uint32_t flags = 0;                  // font descriptor /Flags
    bool embedded = false;
};

struct Substitution {
    enum class Kind : std::uint8_t {
        Embedded,   // nothing is substituted
        Standard,   // one of the standard 14 faces, in `standard`
        CompiledIn, // a compiled-in fallback face, in `face`
        None,       // nothing is drawn
    };
    // Why the face was chosen; document inspection turns the number into a sentence.
    enum class Reason : std::uint8_t {
        Embedded = 0,         // the font is embedded
        StandardName = 1,     // a standard-14 name or an alias of one: exact metrics
        GenericWord = 2,      // a generic word of the name (serif, roman, mono)
        CompiledInFamily = 3, // this family itself is compiled in
        ScriptFace = 4,       // a face for the font's declared script (not given here)
        NoEastAsianFace = 5,  // an East Asian collection without a licensed face
        DescriptorFlags = 6,  // unknown family: the descriptor flags decide
    };
    Kind kind = Kind::Embedded;
    Reason reason = Reason::Embedded;
    std14::Std14 standard{};                // meaningful for Kind::Standard
    const morvo::MorvoFont* face = nullptr; // for Kind::CompiledIn; lives as long as the program

    friend bool operator==(const Substitution&, const Substitution&) = default;
};

// Never fails: every font gets an answer, at worst Helvetica by its flags.
Substitution substitute(const FontDescription& font);

} // namespace quorvant_fonts::fallback
