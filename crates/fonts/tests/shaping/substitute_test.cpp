/*
 * Pins down which replacement `substitute` picks for a font and which reason it reports. The table
 * test feeds it descriptions where several rules could apply at once, so each expected reason
 * shows which rule won: embedding beats the name, a standard name beats the flags, and an exact
 * East Asian ordering beats the flags too. The second test covers faces built into the library,
 * whose names depend on the build, so it takes one from the library at run time and skips when
 * there are none.
 */
#include "quorvant_fonts/fallback.hpp"
#include "quorvant_fonts/morvo.hpp"

#include <gtest/gtest.h>

namespace substitute_test {

namespace {

using quorvant_fonts::fallback::FontDescription;
using quorvant_fonts::fallback::substitute;
using quorvant_fonts::fallback::Substitution;
using Face = quorvant_fonts::std14::Std14::Face;
using Kind = Substitution::Kind;
using Reason = Substitution::Reason;

// Each value is a separate bit, so rows combine them with `|`. Serif, italic and force-bold give 2
// + 64 + 262144 = 262210 and expect Times bold italic. Fixed pitch with serif gives 3 and expects
// Courier, so fixed pitch outranks serif.
constexpr std::uint32_t kFixedPitch = 1;
constexpr std::uint32_t kSerif = 2;
constexpr std::uint32_t kSymbolic = 4;
constexpr std::uint32_t kItalic = 64;
constexpr std::uint32_t kForceBold = 262'144;

TEST(Substitute, StepsInOrder) {
    const struct {
        const char* name;
        // `{}` in a row means no ordering at all, which is distinct from an ordering that is
        // present but not recognised, such as "Identity".
        std::optional<std::string_view> ordering;
        std::uint32_t flags;
        bool embedded;
        Kind kind;
        Reason reason;
        // Rows of another kind still have to fill this field; their Helvetica is a filler that is
        // never compared.
        Face face; // for Kind::Standard
    } rows[] = {
        {"Helvetica-Bold", {}, 0, true, Kind::Embedded, Reason::Embedded, Face::Helvetica},
        {"Anything", "Japan1", kSerif, true, Kind::Embedded, Reason::Embedded, Face::Helvetica},
        {"Helvetica-Bold",
         {},
         kSerif,
         false,
         Kind::Standard,
         Reason::StandardName,
         Face::HelveticaBold},
        {"NotoSerif-Bold", {}, 0, false, Kind::Standard, Reason::GenericWord, Face::TimesBold},
        // The ordering wins over the flags, but only when written exactly.
        {"MysteryFace", "Japan1", kSerif, false, Kind::None, Reason::NoEastAsianFace,
         Face::Helvetica},
        {"MysteryFace", "Korea1", 0, false, Kind::None, Reason::NoEastAsianFace, Face::Helvetica},
        {"MysteryFace", "japan1", kSerif, false, Kind::Standard, Reason::DescriptorFlags,
         Face::TimesRoman},
        {"MysteryFace", "Japan", 0, false, Kind::Standard, Reason::DescriptorFlags,
         Face::Helvetica},
        {"MysteryFace", "Identity", 0, false, Kind::Standard, Reason::DescriptorFlags,
         Face::Helvetica},
        // The Inter faces are not fallback faces: an Inter font falls through to its flags.
        {"Inter", {}, 0, false, Kind::Standard, Reason::DescriptorFlags, Face::Helvetica},
        {"MysteryFace", {}, 0, false, Kind::Standard, Reason::DescriptorFlags, Face::Helvetica},
        {"MysteryFace",
         {},
         kFixedPitch | kSerif,
         false,
         Kind::Standard,
         Reason::DescriptorFlags,
         Face::Courier},
        {"MysteryFace",
         {},
         kItalic,
         false,
         Kind::Standard,
         Reason::DescriptorFlags,
         Face::HelveticaOblique},
        {"MysteryFace",
         {},
         kForceBold,
         false,
         Kind::Standard,
         Reason::DescriptorFlags,
         Face::HelveticaBold},
        {"MysteryFace",
         {},
         kSerif | kItalic | kForceBold,
         false,
         Kind::Standard,
         Reason::DescriptorFlags,
         Face::TimesBoldItalic},
        {"MysteryFace",
         {},
         kFixedPitch | kItalic | kForceBold,
         false,
         Kind::Standard,
         Reason::DescriptorFlags,
         Face::CourierBoldOblique},
        // Symbolic and the other flags change nothing.
        {"MysteryFace",
         {},
         kSymbolic | 0x8 | 0x20 | 0x10000 | 0x20000,
         false,
         Kind::Standard,
         Reason::DescriptorFlags,
         Face::Helvetica},
    };
    for (const auto& row : rows) {
        // Many rows share the name MysteryFace, so the flags go into the trace to help tell
        // failures apart.
        SCOPED_TRACE(::testing::Message() << row.name << " flags " << row.flags);
        const Substitution s =
            substitute(FontDescription{row.name, row.ordering, row.flags, row.embedded});
        EXPECT_EQ(s.kind, row.kind);
        EXPECT_EQ(s.reason, row.reason);
        // Holds for every row, whatever its kind: this pointer is set for a compiled-in face,
        // while a standard face is reported through `standard.face`.
        EXPECT_EQ(s.face, nullptr);
        if (row.kind == Kind::Standard) {
            EXPECT_EQ(s.standard.face, row.face);
        }
    }
}

TEST(Substitute, CompiledInFamilyBeforeOrderingAndFlags) {
    const auto faces = quorvant_fonts::morvo::document_faces();
    // Must come before `front()`, which is undefined on an empty container.
    if (faces.empty()) GTEST_SKIP() << "a build without fallback faces";
    const auto* face = faces.front();
    const std::string name = std::string(face->family) + "-" + std::string(face->style);
    // Both later rules are armed on purpose. Without the family match, "Japan1" would give
    // Kind::None and the serif flag alone Times Roman, as the table above shows. Embedded stays
    // false because it would win over everything.
    const Substitution s =
        substitute(FontDescription{name, std::string_view("Japan1"), kSerif, false});
    EXPECT_EQ(s.kind, Kind::CompiledIn);
    EXPECT_EQ(s.reason, Reason::CompiledInFamily);
    // Compares addresses, so the result must point at the library's own entry and not at an equal
    // copy.
    EXPECT_EQ(s.face, face);
}

} // namespace

}  // namespace substitute_test
