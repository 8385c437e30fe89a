#pragma once
// Interface faces borrowed from the machine for the scripts the compiled-in faces lack: one face
// per script slot and one general fallback per Chinese flavour, each looked up at most once per
// run and kept for the run. Fontconfig names the installed face that covers each slot's probe
// character. None at all when QUORVANT_SYSTEM_FONTS is exactly "0".

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

// What a slot asks for: a face with a glyph for `probe`, from a file of at most `cap` bytes;
// `lang`, when not empty, is the language fontconfig prefers a face for (a pan-CJK collection
// holds one face per region).
struct SlotSpec {
    char32_t probe = 0;
    std::uint64_t cap = 0;
    std::string_view lang;
};
SlotSpec spec(Script script);
// The general fallback of a flavour: 0 default, 1 Simplified Chinese, 2 Traditional Chinese.
SlotSpec fallback_spec(std::uint8_t flavour);

// A face fontconfig offers: its file and the index of the face inside it.
struct Candidate {
    std::string path;
    unsigned index = 0;
};

// Reads a candidate file: it must be a regular file of at most `cap` bytes; it is read whole and
// its faces are tried, `first_index` first and then 0 to 15 in order, for one whose character
// map (at least 4 bytes) has a glyph for `probe`. Logs the choice at information level; every
// failure gives none, silently.
std::optional<Face> read(const std::string& path, char32_t probe, std::uint64_t cap,
                         unsigned first_index = 0);

// The machine's side of a lookup; tests count or replace its calls.
struct Lookup {
    // The installed faces that cover `probe`, best first (for `lang` when not empty).
    std::function<std::vector<Candidate>(char32_t probe, std::string_view lang)> candidates;
    // Reading a candidate (`read` above).
    std::function<std::optional<Face>(const Candidate&, char32_t probe, std::uint64_t cap)> open;
    // Fontconfig and the font files.
    static Lookup system();
};

// One slot's face: none when `switch_value` is exactly "0" (then nothing is asked and no file
// opened), else the first candidate that reads.
std::optional<Face> find_face(const SlotSpec& slot, const Lookup& lookup, const char* switch_value);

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
std::optional<Face> fallback(std::uint8_t flavour);

// Makes the lookups above for every script slot and the default general fallback on a thread of
// its own, so that they are done by the time the first frame asks (which then waits for a
// lookup still in progress instead of starting its own): the faces found are the same. Waits
// for the thread when it goes away.
class Preload {
public:
    Preload();
    ~Preload();
    Preload(const Preload&) = delete;
    Preload& operator=(const Preload&) = delete;

private:
    struct Thread;
    std::unique_ptr<Thread> thread_;
};

// Where the interface's font set gets borrowed faces from; tests give their own.
struct Loaders {
    std::function<std::optional<Face>(Script)> script;
    std::function<std::optional<Face>(std::uint8_t flavour)> fallback;
    // The lookups above.
    static Loaders system();
};

}  // namespace quorvant_ui::platform::system_fonts
