// Reading pending marks: Redact annotations listed by reference in the pages' /Annots.

#include <algorithm>
#include <charconv>
#include <limits>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/redact.hpp"

namespace quorvant_redact {

namespace {

using quorvant_cos::document::Document;

// Both sides are optionals, so a dictionary without a Subtype name simply compares unequal.
bool is_redact(const Dict& d) { return d.name("Subtype") == std::optional<std::string_view>("Redact"); }

// The result points into `o` and lives no longer than it does. Null means that the object is
// neither a dictionary nor a stream.
const Dict* mark_dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// The elements written as numbers; references and other values are skipped.
std::vector<double> direct_numbers(const quorvant_cos::Array& items) {
    std::vector<double> out;
    for (const auto& item : items) {
        if (item.kind() == Object::Kind::Integer || item.kind() == Object::Kind::Real)
            out.push_back(*item.as_f64());
    }
    return out;
}

// Gives one upright box for each group of eight numbers, so a slanted quadrilateral is widened to
// the rectangle around it. An empty result, whatever the cause, makes marks_checked fall back to
// /Rect.
std::vector<Area> quad_areas(const Document& doc, const Dict& annot) {
    std::vector<Area> out;
    const Object* quads = annot.get("QuadPoints");
    if (!quads) return out;
    const auto resolved = doc.resolve(*quads);
    const auto* array = resolved ? resolved->as_array() : nullptr;
    if (!array) return out;
    const auto n = direct_numbers(*array);
    // Numbers left over after the last full group are ignored: with 18 numbers the loop runs for i
    // = 0 and i = 8 and drops two.
    for (std::size_t i = 0; i + 8 <= n.size(); i += 8) {
        // The box starts as the first point and grows over the other three, so the order of the
        // corners does not matter. Points (10,20), (50,22), (10,5), (50,7) give {10, 5, 50, 22}.
        Area box{n[i], n[i + 1], n[i], n[i + 1]};
        for (std::size_t k = 2; k < 8; k += 2) {
            box[0] = std::min(box[0], n[i + k]);
            box[1] = std::min(box[1], n[i + k + 1]);
            box[2] = std::max(box[2], n[i + k]);
            box[3] = std::max(box[3], n[i + k + 1]);
        }
        // min/max drop a NaN silently, so every coordinate is checked, not only the box.
        bool finite = true;
        for (std::size_t k = 0; k < 8; ++k) finite = finite && std::isfinite(n[i + k]);
        if (finite) out.push_back(box);
    }
    return out;
}

// The count of numbers selects the colour space: one is grey, three are RGB, four are CMYK. Any
// other count, zero included, gives no fill.
std::optional<Rgb> fill_of(const Document& doc, const Dict& annot) {
    const Object* ic = annot.get("IC");
    if (!ic) return std::nullopt;
    const auto resolved = doc.resolve(*ic);
    const auto* array = resolved ? resolved->as_array() : nullptr;
    if (!array) return std::nullopt;
    const auto n = direct_numbers(*array);
    switch (n.size()) {
    case 1: return Rgb{n[0], n[0], n[0]};
    case 3: return Rgb{n[0], n[1], n[2]};
    // Each ink is combined with black as (1 - ink) * (1 - black): 0, 1, 1, 0 becomes 1, 0, 0, and
    // 0, 0, 0, 0.5 becomes a grey of 0.5.
    case 4:
        return Rgb{(1 - n[0]) * (1 - n[3]), (1 - n[1]) * (1 - n[3]), (1 - n[2]) * (1 - n[3])};
    default: return std::nullopt;
    }
}

bool unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The text split at Unicode white space, after decoding as UTF-8 with replacement.
std::vector<std::string> tokens_of(std::string_view bytes) {
    std::vector<std::string> out;
    std::string current;
    std::size_t pos = 0;
    // Only next_char moves `pos` forward, so the loop ends because that call consumes input.
    while (pos < bytes.size()) {
        const char32_t c = quorvant_fonts::detail::next_char(bytes, pos);
        if (unicode_space(c)) {
            if (!current.empty()) out.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is cleared before the next token
            // is collected.
            current.clear();
        } else {
            quorvant_fonts::detail::append_utf8(current, c);
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

// A decimal floating-point number making up the whole token (a leading "+" allowed); values
// too large for a double read as infinite, too small as zero.
std::optional<double> number_of(std::string_view token) {
    // The sign is taken off by hand because std::from_chars does not accept a leading "+".
    bool negative = false;
    if (token.starts_with('+') || token.starts_with('-')) {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
    // A second sign is refused here, since from_chars would read the "-5" left over from "+-5" as
    // a number.
    if (token.empty() || token.front() == '+' || token.front() == '-') return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    // from_chars stops at the first character it can't use, so "12pt" ends early and is refused as
    // a whole.
    if (end != token.data() + token.size()) return std::nullopt;
    // On this error from_chars leaves `v` unchanged, so the result is chosen by the sign of the
    // exponent: "1e-400" becomes 0 and "1e400" infinity.
    if (ec == std::errc::result_out_of_range) {
        const auto e = token.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < token.size() && token[e + 1] == '-';
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

// Finds operators in the default appearance string and looks back at the operands before them.
// Tokens are read in order, so a later operator overwrites an earlier one: "0 g 1 0 0 rg /Helv 10
// Tf" ends with red and size 10. Without a string the mark keeps the values it was made with.
void read_appearance(const Document& doc, const Dict& annot, Mark& mark) {
    const Object* da = annot.get("DA");
    if (!da) return;
    const auto resolved = doc.resolve(*da);
    const auto* text = resolved ? resolved->as_string() : nullptr;
    if (!text) return;
    const auto tokens = tokens_of(text->bytes);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const std::string& op = tokens[k];
        if (op == "g" && k >= 1) {
            if (const auto v = number_of(tokens[k - 1])) mark.text_color = {*v, *v, *v};
        } else if (op == "rg" && k >= 3) {
            // The colour is set only when all three operands parse, so it never mixes old and new
            // components.
            const auto r = number_of(tokens[k - 3]);
            const auto g = number_of(tokens[k - 2]);
            const auto b = number_of(tokens[k - 1]);
            if (r && g && b) mark.text_color = {*r, *g, *b};
        } else if (op == "Tf" && k >= 2) {
            std::string_view name = tokens[k - 2];
            while (name.starts_with('/')) name.remove_prefix(1);
            if (name == "TiRo" || name == "TimesRoman" || name == "Times-Roman") {
                mark.font = 1;
            } else if (name == "Cour" || name == "Courier") {
                mark.font = 2;
            } else {
                // The number indexes the font tables in overlay.cpp, where 0 is Helvetica.
                mark.font = 0;
            }
            const auto size = number_of(tokens[k - 1]);
            // Zero asks the overlay code to choose a size for each area. A NaN also ends up as
            // zero, because it fails the comparison.
            mark.font_size = size && *size > 0 ? *size : 0;
        }
    }
}

// The range is tested before the cast, since converting a double that doesn't fit the integer type
// is undefined.
std::uint8_t clamped_align(double v) {
    if (v < 0) return 0;
    if (v > 2) return 2;
    return static_cast<std::uint8_t>(v);
}

// The overlay code places 0 at the left, 2 at the right and 1 in the centre. Whole numbers outside
// the range are clamped, so 7 becomes 2, while 1.5 is not rounded and falls through to 1.
std::uint8_t align_of(const Dict& annot) {
    const Object* q = annot.get("Q");
    if (!q) return 1;
    if (q->kind() == Object::Kind::Integer) {
        const auto v = *q->as_int();
        return v < 0 ? 0 : v > 2 ? 2 : static_cast<std::uint8_t>(v);
    }
    if (q->kind() == Object::Kind::Real) {
        const double v = *q->as_f64();
        if (std::isfinite(v) && v == std::trunc(v)) return clamped_align(v);
    }
    return 1;
}

}  // namespace

// Reads the marks in page order. A Redact annotation found to have no usable area, or written in
// place, adds its page index to no_area instead, so an index can occur there several times.
CheckedMarks marks_checked(const Document& doc) {
    CheckedMarks out;
    const auto pages = quorvant_model::pages(doc);
    for (std::uint64_t index = 0; index < pages.size(); ++index) {
        for (const auto& entry : annots_of(doc, pages[index].dict)) {
            const auto ref = entry.as_ref();
            if (!ref) {
                // A mark written in place has no reference to be applied or removed by.
                const Dict* direct = mark_dict_of(entry);
                if (direct && is_redact(*direct)) out.no_area.push_back(index);
                continue;
            }
            // `annot` points into `fetched`, which therefore has to live until the mark is
            // complete.
            auto fetched = doc.try_get(ref->num);
            if (!fetched || !*fetched) continue;
            const Dict* annot = mark_dict_of(**fetched);
            if (!annot || !is_redact(*annot)) continue;

            Mark mark;
            mark.page = index;
            mark.annot = *ref;
            mark.areas = quad_areas(doc, *annot);
            // One usable quadrilateral is enough to leave /Rect out; the two are never combined.
            if (mark.areas.empty()) {
                if (const auto rect = rect_of(doc, annot->get("Rect"))) mark.areas.push_back(*rect);
            }
            // Every entry of `marks` therefore has at least one area.
            if (mark.areas.empty()) {
                out.no_area.push_back(index);
                continue;
            }
            if (const Object* text = annot->get("OverlayText")) {
                const auto resolved = doc.resolve(*text);
                if (const auto* s = resolved ? resolved->as_string() : nullptr)
                    mark.overlay_text = s->to_text();
            }
            mark.fill = fill_of(doc, *annot);
            read_appearance(doc, *annot, mark);
            mark.align = align_of(*annot);
            const Object* repeat = annot->get("Repeat");
            // The kind is tested before the value is read, so an entry of another kind counts as
            // false.
            mark.repeat = repeat && repeat->kind() == Object::Kind::Boolean && *repeat->as_bool();
            out.marks.push_back(std::move(mark));
        }
    }
    return out;
}

}  // namespace quorvant_redact
