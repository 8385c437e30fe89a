#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/fallback.hpp"

#include <array>

namespace quorvant_fonts::fallback {

namespace {

// Font descriptor flags, ISO 32000-1 §9.8.2 Table 123 (bit n has the value 2^(n-1)).
constexpr std::uint32_t kFixedPitch = 1u << 0;
constexpr std::uint32_t kSerif = 1u << 1;
constexpr std::uint32_t kItalic = 1u << 6;
constexpr std::uint32_t kForceBold = 1u << 18;

// Character collections of CJK fonts for which no licensed face is compiled in.
constexpr std::array<std::string_view, 5> kEastAsianOrderings = {"KR", "GB1", "CNS1", "Japan1",
                                                                 "Korea1"};

} // namespace

Substitution substitute(const FontDescription& font) {
    Substitution out;
    if (font.embedded) return out;

    if (const auto std = std14::Std14::recognise(font.name)) {
        out.kind = Substitution::Kind::Standard;
        out.standard = std->first;
        out.reason =
            std->second ? Substitution::Reason::GenericWord : Substitution::Reason::StandardName;
        return out;
    }

    if (const auto faces = embedding::matching_faces(font.name); !faces.empty()) {
        out.kind = Substitution::Kind::CompiledIn;
        out.face = faces.front();
        out.reason = Substitution::Reason::CompiledInFamily;
        return out;
    }

    if (font.ordering) {
        for (std::string_view o : kEastAsianOrderings) {
            if (*font.ordering == o) {
                out.kind = Substitution::Kind::None;
                out.reason = Substitution::Reason::NoEastAsianFace;
                return out;
            }
        }
    }

    // Helvetica 0, Times 1, Courier 2, each in the order regular, bold, italic, bold italic.
    const std::size_t family = (font.flags & kFixedPitch) ? 2 : (font.flags & kSerif) ? 1 : 0;
    const std::size_t italic = (font.flags & kItalic) ? 1 : 0;
    const std::size_t bold = (font.flags & kForceBold) ? 1 : 0;
    out.kind = Substitution::Kind::Standard;
    out.standard = std14::Std14{static_cast<std14::Std14::Face>(4 * family + 2 * italic + bold)};
    out.reason = Substitution::Reason::DescriptorFlags;
    return out;
}

} // namespace quorvant_fonts::fallback
