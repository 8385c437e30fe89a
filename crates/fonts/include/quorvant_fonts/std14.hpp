#pragma once
// The standard 14 fonts: recognising them from font names, measuring WinAnsi text, wrapping,
// East Asian widths and the predefined Unicode CMaps of Type0 fonts. Pure computation over
// built-in tables; every function may be called on any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_fonts::std14 {

struct Std14 {
    enum class Face : std::uint8_t {
        Helvetica,
        HelveticaBold,
        HelveticaOblique,
        HelveticaBoldOblique,
        TimesRoman,
        TimesBold,
        TimesItalic,
        TimesBoldItalic,
        Courier,
        CourierBold,
        CourierOblique,
        CourierBoldOblique,
        Symbol,
        ZapfDingbats,
    };
    Face face = Face::Helvetica;

    friend bool operator==(Std14, Std14) = default;

    std::size_t index() const { return static_cast<std::size_t>(face); }
    // Symbol or ZapfDingbats: fonts with their own built-in encoding.
    bool symbolic() const { return face == Face::Symbol || face == Face::ZapfDingbats; }
    std::string_view base_font() const;

    // The standard face a font name stands for, with a flag that it was chosen from a generic
    // word (mono, serif, roman) rather than the family's own name; nothing for other fonts.
    static std::optional<std::pair<Std14, bool>> recognise(std::string_view name);

    // Width in points of the text's WinAnsi bytes in this face at `size`.
    double text_width(std::string_view text, double size) const;
};

// WinAnsiEncoding code of a character, or nothing when WinAnsi has none.
std::optional<std::uint8_t> win_ansi_byte(char32_t c);
// One byte per character: a tab becomes a space, a character without a WinAnsi code "?".
std::string win_ansi(std::string_view text);
// The bytes as a PDF literal string, parentheses included (ISO 32000-1 §7.3.4.2).
std::string literal(std::string_view bytes);

double helvetica_width(std::string_view text, double size);
double cjk_width(std::string_view text, double size);
// Width in the compiled-in Inter Regular face; characters it does not map add 0.
double inter_width(std::string_view text, double size);

using WidthFn = std::function<double(std::string_view text, double size)>;
// Lines of the text wrapped to `max_width`, measured with Helvetica widths.
std::vector<std::string> wrap(std::string_view text, double size, double max_width);
std::vector<std::string> wrap_with(std::string_view text, double size, double max_width,
                                   const WidthFn& width);

// Encoding form of a predefined Unicode CMap of a Type0 font (ISO 32000-1 §9.7.5.2).
struct UnicodeCMap {
    enum class Form : std::uint8_t { Ucs2, Utf16, Utf8, Utf32 };
    Form form = Form::Utf16;

    friend bool operator==(UnicodeCMap, UnicodeCMap) = default;

    static std::optional<UnicodeCMap> from_name(std::string_view name);
    std::string encode(std::string_view text) const;
};

} // namespace quorvant_fonts::std14

namespace quorvant_fonts {
using std14::cjk_width;
using std14::helvetica_width;
using std14::inter_width;
using std14::literal;
using std14::Std14;
using std14::UnicodeCMap;
using std14::win_ansi;
using std14::win_ansi_byte;
using std14::wrap;
using std14::wrap_with;
} // namespace quorvant_fonts
