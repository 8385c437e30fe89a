#pragma once
// Interface faces borrowed from the machine for the scripts the compiled-in faces lack: one face
// per script slot and one general fallback per Chinese flavour, each looked up at most once per
// run and kept for the run. None at all when QUORVANT_SYSTEM_FONTS is exactly "0".

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvant_ui::platform::system_fonts {

// A font file's bytes (shared, read once) and the index of the face inside it.
struct Face {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    unsigned index = 0;
};

// The script slots in the order their faces join every font family.
enum class Script : std::uint8_t {
    Devanagari, Telugu, Sinhala, Tamil, Hebrew, Hangul, Thai, Lao, Japanese
};
inline constexpr std::array<Script, 9> kScripts{
    Script::Devanagari, Script::Telugu, Script::Sinhala, Script::Tamil, Script::Hebrew,
    Script::Hangul,     Script::Thai,   Script::Lao,     Script::Japanese};

// The name a slot's face is registered under ("system-devanagari-fallback").
std::string_view face_name(Script script);
inline constexpr std::string_view kFallbackName = "system-fallback";

// The per-slot lookups, each at most once per run (safe against concurrent first use).
std::optional<Face> devanagari_fallback();
std::optional<Face> telugu_fallback();
std::optional<Face> sinhala_fallback();
std::optional<Face> tamil_fallback();
std::optional<Face> hebrew_fallback();
std::optional<Face> hangul_fallback();
std::optional<Face> thai_fallback();
std::optional<Face> lao_fallback();
std::optional<Face> japanese_fallback();
// The general fallback of a flavour: 0 default, 1 Simplified Chinese, 2 Traditional Chinese.
std::optional<Face> fallback(std::uint8_t flavour);

// Where the interface's font set gets borrowed faces from; tests give their own.
struct Loaders {
    std::function<std::optional<Face>(Script)> script;
    std::function<std::optional<Face>(std::uint8_t flavour)> fallback;
    // The lookups above.
    static Loaders system();
};

}  // namespace quorvant_ui::platform::system_fonts
