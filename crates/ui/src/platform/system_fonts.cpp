// The machine's interface faces, looked up once per slot.

#include "quorvant_ui/platform/system_fonts.hpp"

#include <cstdlib>
#include <mutex>

namespace quorvant_ui::platform::system_fonts {
namespace {

// Only the exact value "0" turns borrowing off; an unset variable, an empty one or "00" leaves it
// on.
bool borrowing_allowed() {
    const char* v = std::getenv("QUORVANT_SYSTEM_FONTS");
    return !(v != nullptr && std::string_view(v) == "0");
}

// Finding a face on this machine is the font lookup's work, which is not built yet: no slot
// borrows a face, and every script draws with the faces compiled in and the toolkit's own.
std::optional<Face> find_script_face(Script) { return std::nullopt; }
std::optional<Face> find_fallback_face(std::uint8_t) { return std::nullopt; }

// One slot's cached answer. The once_flag can be neither copied nor moved, so cells live in fixed
// static arrays and are passed by reference.
struct Cell {
    std::once_flag once;
    std::optional<Face> face;
};

// The first caller for a cell runs the lookup while concurrent callers wait, so the face isn't
// written again once this returns. An empty result is kept like a found one: nothing is retried,
// and a later change of the environment variable doesn't reach a cell already filled.
template <class Find>
const std::optional<Face>& once(Cell& cell, Find find) {
    std::call_once(cell.once, [&] {
        if (borrowing_allowed()) cell.face = find();
    });
    return cell.face;
}

std::optional<Face> script_face(Script s) {
    // The enum value is the index, so the values of Script must stay below kScripts.size().
    static std::array<Cell, kScripts.size()> cells;
    return once(cells[static_cast<std::size_t>(s)], [&] { return find_script_face(s); });
}

}  // namespace

std::string_view face_name(Script script) {
    switch (script) {
        case Script::Devanagari: return "system-devanagari-fallback";
        case Script::Telugu: return "system-telugu-fallback";
        case Script::Sinhala: return "system-sinhala-fallback";
        case Script::Tamil: return "system-tamil-fallback";
        case Script::Hebrew: return "system-hebrew-fallback";
        case Script::Hangul: return "system-hangul-fallback";
        case Script::Thai: return "system-thai-fallback";
        case Script::Lao: return "system-lao-fallback";
        case Script::Japanese: return "system-japanese-fallback";
    }
    // Reached only by a value that has no case above.
    return "system-fallback";
}

std::optional<Face> devanagari_fallback() { return script_face(Script::Devanagari); }
std::optional<Face> telugu_fallback() { return script_face(Script::Telugu); }
std::optional<Face> sinhala_fallback() { return script_face(Script::Sinhala); }
std::optional<Face> tamil_fallback() { return script_face(Script::Tamil); }
std::optional<Face> hebrew_fallback() { return script_face(Script::Hebrew); }
std::optional<Face> hangul_fallback() { return script_face(Script::Hangul); }
std::optional<Face> thai_fallback() { return script_face(Script::Thai); }
std::optional<Face> lao_fallback() { return script_face(Script::Lao); }
std::optional<Face> japanese_fallback() { return script_face(Script::Japanese); }

std::optional<Face> fallback(std::uint8_t flavour) {
    static std::array<Cell, 3> cells;
    // Unknown flavours share slot 0: flavour 7 uses cells[0] and looks up flavour 0. Clamping
    // comes first because both the index and the lambda read the variable.
    if (flavour > 2) flavour = 0;
    return once(cells[flavour], [&] { return find_fallback_face(flavour); });
}

Loaders Loaders::system() {
    return Loaders{script_face, [](std::uint8_t flavour) { return system_fonts::fallback(flavour); }};
}

}  // namespace quorvant_ui::platform::system_fonts
