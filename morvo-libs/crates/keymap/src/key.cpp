/*
 * Turns keys into text and text back into keys, and spells whole chords for display. One name
 * table, indexed by key code, serves both directions: name lookups index it directly, while
 * parsing scans it and then falls back to the aliases. Chord spelling writes the modifiers first,
 * then the caller's label or, without one, the label of the chosen style. The tables are
 * compile-time constants, so no call leaves state behind for the next.
 */
#include "morvo_keymap/key.hpp"

#include <array>
#include <utility>

namespace morvo_keymap {
namespace {

// The two spellings agree for letters and named keys but differ for digits and punctuation: code
// 26 is displayed as 0 and has the variant name Num0.
struct Names {
    std::string_view display;
    std::string_view variant;
};

// Row i must describe the key with code i, because lookups index by code and parse casts the row
// number back to a code. A missing row would leave an empty name at the end, and parse would then
// accept empty text.
constexpr std::array<Names, Key::kCount> kNames = {{
    {"A", "A"}, {"B", "B"}, {"C", "C"}, {"D", "D"}, {"E", "E"}, {"F", "F"}, {"G", "G"},
    {"H", "H"}, {"I", "I"}, {"J", "J"}, {"K", "K"}, {"L", "L"}, {"M", "M"}, {"N", "N"},
    {"O", "O"}, {"P", "P"}, {"Q", "Q"}, {"R", "R"}, {"S", "S"}, {"T", "T"}, {"U", "U"},
    {"V", "V"}, {"W", "W"}, {"X", "X"}, {"Y", "Y"}, {"Z", "Z"},
    {"0", "Num0"}, {"1", "Num1"}, {"2", "Num2"}, {"3", "Num3"}, {"4", "Num4"},
    {"5", "Num5"}, {"6", "Num6"}, {"7", "Num7"}, {"8", "Num8"}, {"9", "Num9"},
    {"F1", "F1"}, {"F2", "F2"}, {"F3", "F3"}, {"F4", "F4"}, {"F5", "F5"}, {"F6", "F6"},
    {"F7", "F7"}, {"F8", "F8"}, {"F9", "F9"}, {"F10", "F10"}, {"F11", "F11"}, {"F12", "F12"},
    {"F13", "F13"}, {"F14", "F14"}, {"F15", "F15"}, {"F16", "F16"}, {"F17", "F17"},
    {"F18", "F18"}, {"F19", "F19"}, {"F20", "F20"}, {"F21", "F21"}, {"F22", "F22"},
    {"F23", "F23"}, {"F24", "F24"}, {"F25", "F25"}, {"F26", "F26"}, {"F27", "F27"},
    {"F28", "F28"}, {"F29", "F29"}, {"F30", "F30"}, {"F31", "F31"}, {"F32", "F32"},
    {"F33", "F33"}, {"F34", "F34"}, {"F35", "F35"},
    {"Escape", "Escape"}, {"Tab", "Tab"}, {"Backspace", "Backspace"}, {"Enter", "Enter"},
    {"Space", "Space"}, {"Insert", "Insert"}, {"Delete", "Delete"}, {"Home", "Home"},
    {"End", "End"}, {"PageUp", "PageUp"}, {"PageDown", "PageDown"}, {"Up", "Up"},
    {"Down", "Down"}, {"Left", "Left"}, {"Right", "Right"},
    {"-", "Minus"}, {"=", "Equals"}, {"+", "Plus"}, {"[", "OpenBracket"},
    {"]", "CloseBracket"}, {"\\", "Backslash"}, {";", "Semicolon"}, {"'", "Quote"},
    {"`", "Backtick"}, {",", "Comma"}, {".", "Period"}, {"/", "Slash"}, {":", "Colon"},
    {"|", "Pipe"}, {"?", "Questionmark"}, {"!", "Exclamationmark"},
    {"{", "OpenCurlyBracket"}, {"}", "CloseCurlyBracket"},
}};

struct Alias {
    std::string_view text;
    Key::Code key;
};

// In the order they are tried.
constexpr std::array<Alias, 28> kAliases = {{
    {"esc", Key::Escape},         {"\u238B", Key::Escape},     {"return", Key::Enter},
    {"\u23CE", Key::Enter},       {"\u21A9", Key::Enter},      {"del", Key::Delete},
    {"\u2326", Key::Delete},      {"\u232B", Key::Backspace},  {"\u21E5", Key::Tab},
    {"pgup", Key::PageUp},        {"pgdn", Key::PageDown},     {"page up", Key::PageUp},
    {"page down", Key::PageDown}, {"arrowup", Key::Up},        {"arrowdown", Key::Down},
    {"arrowleft", Key::Left},     {"arrowright", Key::Right},  {"\u2191", Key::Up},
    {"\u2193", Key::Down},        {"\u2190", Key::Left},       {"\u2192", Key::Right},
    {"spacebar", Key::Space},     {"ins", Key::Insert},        {"equal", Key::Equals},
    {"grave", Key::Backtick},     {"backquote", Key::Backtick}, {"apostrophe", Key::Quote},
    {"\u2212", Key::Minus},
}};

// Only ASCII letters change. The bytes of a multi-byte UTF-8 character pass through, so a glyph
// matches only itself.
constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Lengths are compared in bytes and nothing is trimmed, so one trailing space is enough to fail.
bool equal_fold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// Each label returned here also parses back to its key, through an alias where the name table
// lacks the spelling. A new glyph needs an alias to keep that true.
std::string_view glyph_label(Key key) {
    switch (key.code()) {
        case Key::Escape: return "\u238B";
        case Key::Tab: return "\u21E5";
        case Key::Backspace: return "\u232B";
        case Key::Enter: return "\u23CE";
        case Key::Delete: return "\u2326";
        case Key::PageUp: return "Page Up";
        case Key::PageDown: return "Page Down";
        case Key::Up: return "\u2191";
        case Key::Down: return "\u2193";
        case Key::Left: return "\u2190";
        case Key::Right: return "\u2192";
        default: return key.name();
    }
}

std::string_view text_label(Key key) {
    switch (key.code()) {
        case Key::PageUp: return "Page Up";
        case Key::PageDown: return "Page Down";
        default: return key.name();
    }
}

} // namespace

std::string_view Key::name() const { return kNames[code_].display; }

std::string_view Key::variant_name() const { return kNames[code_].variant; }

std::optional<Key> Key::parse(std::string_view text) {
    for (std::size_t i = 0; i < kCount; ++i) {
        if (equal_fold(text, kNames[i].display) || equal_fold(text, kNames[i].variant)) {
            return Key(static_cast<Code>(i));
        }
    }
    // Reached only when no table name matched, so an alias cannot override a name: pgup misses all
    // 104 rows and is found here as PageUp.
    for (const auto& a : kAliases) {
        if (equal_fold(text, a.text)) return Key(a.key);
    }
    return std::nullopt;
}

// A given label replaces only the key's part, even when it is empty; the modifiers are still
// written.
std::string Chord::display_key(bool text_style, std::optional<std::string_view> label) const {
    std::string out;
    if (text_style) {
        // Command and Control are one key to a reader of the text style.
        if (mods.cmd || mods.ctrl) out += "Ctrl+";
        if (mods.alt) out += "Alt+";
        if (mods.shift) out += "Shift+";
        out += label.value_or(text_label(key));
    } else {
        // The glyphs run Control, Alt, Shift, Command with no separator, and unlike the text style
        // they keep Control and Command apart.
        if (mods.ctrl) out += "\u2303";
        if (mods.alt) out += "\u2325";
        if (mods.shift) out += "\u21E7";
        if (mods.cmd) out += "\u2318";
        out += label.value_or(glyph_label(key));
    }
    return out;
}

} // namespace morvo_keymap
