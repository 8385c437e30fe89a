/*
 * Formats numbers, colours and text for annotations and rebuilds the styled copies of a text
 * annotation's contents. rich_text takes the plain text, alignment and default appearance from the
 * dictionary and derives "DS" and "RC" from them, so it has to run after those entries have
 * changed. Each line of text becomes an escaped XHTML paragraph, and both outputs share one size,
 * alignment and colour. The remaining functions read the annotation flags and stamp the
 * modification date.
 */
#include "quorvant_annot/modify.hpp"

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/utf8.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace quorvant_annot::modify {
namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;

// Two upper-case hexadecimal digits per component, halves rounded away from zero.
std::string color_text(const Rgb& c) {
    // Components run from 0 to 1 and are clamped, so (1, 0.5, 0) becomes 255, 128 (from 127.5) and
    // 0, written "#FF8000".
    std::string out = "#";
    for (const double v : c) {
        const double scaled = std::round(std::clamp(v, 0.0, 1.0) * 255);
        out += fmt::format("{:02X}", static_cast<unsigned>(std::clamp(scaled, 0.0, 255.0)));
    }
    return out;
}

// A missing "Q" and values other than 1 and 2 read as left.
std::string_view alignment(const Dict& dict) {
    switch (dict.integer("Q").value_or(0)) {
    case 1:
        return "center";
    case 2:
        return "right";
    default:
        return "left";
    }
}

// Characters XML 1.0 does not allow in a document; pasted text can carry them.
bool xml_forbidden(char32_t c) {
    return (c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') || c == 0xFFFE || c == 0xFFFF;
}

// One line of the text as a paragraph of XHTML.
void paragraph(std::string_view piece, std::string& out) {
    // Splitting at line feeds leaves the carriage return of a CR LF pair at the end of the piece;
    // it must not reach the paragraph.
    while (piece.ends_with('\r'))
        piece.remove_suffix(1);
    out += "<p dir=\"ltr\">";
    std::size_t pos = 0;
    while (pos < piece.size()) {
        const std::size_t at = pos;
        // next_char moves `pos` past the character, so the bytes from `at` to `pos` are its
        // original encoding and can be copied unchanged.
        const char32_t c = quorvant_fonts::detail::next_char(piece, pos);
        switch (c) {
        case U'&':
            out += "&amp;";
            break;
        case U'<':
            out += "&lt;";
            break;
        case U'>':
            out += "&gt;";
            break;
        case U'"':
            out += "&quot;";
            break;
        default:
            if (!xml_forbidden(c)) out.append(piece.substr(at, pos - at));
        }
    }
    out += "</p>";
}

} // namespace

// At most three decimals and no exponent: 12.5 gives "12.5", 3.0 gives "3". Infinities, NaN and
// values that would round to nothing give "0".
std::string n(double x) {
    if (!std::isfinite(x) || std::fabs(x) < 0.0005) return "0";
    // Fixed notation of the largest double needs 309 digits before the point.
    std::array<char, 400> buf{};
    const auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, 3);
    if (ec != std::errc()) return "0";
    std::string_view text(buf.data(), static_cast<std::size_t>(end - buf.data()));
    // There is a point with three decimals at this stage, so the loop cannot eat zeros of the
    // whole part: "100.000" stops at "100.".
    while (text.ends_with('0'))
        text.remove_suffix(1);
    if (text.ends_with('.')) text.remove_suffix(1);
    if (text == "-0") return "0";
    return std::string(text);
}

// A missing or non-integer "F" reads as 0, meaning no flag is set, so the lock tests in deleting
// and erasing pass.
std::int64_t flags(const quorvant_cos::document::Document& doc, quorvant_cos::ObjRef annot) {
    const auto object = doc.get(annot.num);
    const Dict* dict = lookup::dict_of(*object);
    const Object* f = dict ? dict->get("F") : nullptr;
    if (f == nullptr) return 0;
    return doc.resolve(*f)->as_int().value_or(0);
}

void touch(Dict& annot, const Meta& meta) {
    // Without a date in `meta` the existing "M" entry stays as it is.
    if (meta.date) annot.set("M", Object::string(*meta.date));
}

void rich_text(Dict& annot) {
    const Object* contents = annot.get("Contents");
    const auto* s = contents ? contents->as_string() : nullptr;
    const std::string text = s ? s->to_text() : std::string();
    const auto da = appearance::parse_da(annot);
    const std::string size = n(da.size);
    const std::string_view align = alignment(annot);
    const std::string color = color_text(da.color);

    std::string paragraphs;
    // `rest` is a view into `text`, which must stay alive and unchanged until the loop ends.
    std::string_view rest = text;
    // Gives one paragraph more than there are line feeds: "a\n\nb" makes three, the middle one
    // empty, and empty text still makes one.
    while (true) {
        const std::size_t lf = rest.find('\n');
        paragraph(rest.substr(0, lf), paragraphs);
        if (lf == std::string_view::npos) break;
        rest.remove_prefix(lf + 1);
    }

    // Holds only fixed words, a number from n() and hexadecimal digits, so it can stand inside the
    // quoted attribute below without escaping.
    const std::string style =
        fmt::format("font-size:{}pt;text-align:{};color:{};font-weight:normal;font-style:normal;"
                    "font-family:Helvetica;font-stretch:normal",
                    size, align, color);
    const std::string rc =
        fmt::format("<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
                    "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:spec=\"2.0.2\" "
                    "style=\"{}\">{}</body>",
                    style, paragraphs);
    annot.set("DS", Object(quorvant_cos::PdfString::text(fmt::format(
                        "font: Helvetica {}pt; text-align:{}; color:{}", size, align, color))));
    annot.set("RC", Object(quorvant_cos::PdfString::text(rc)));
}

} // namespace quorvant_annot::modify
