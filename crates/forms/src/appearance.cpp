// Numbers, colours, borders, rotation and boxes for drawn widget appearances, and the readers
// of default appearance strings and list-box rows.

#include "quorvant_forms/appearance.hpp"
#include "appearance_parts.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/af/script.hpp"

#include "af/text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvant_forms::appearance {

using quorvant_cos::Dict;
using quorvant_cos::Object;

namespace {

using parts::dict_of;
using parts::value_of;

// An integer or a real, as a double.
std::optional<double> number_of(const Object* o) {
    // Callers pass the raw pointer of a looked-up value, which is null when the entry is absent.
    if (o == nullptr) return std::nullopt;
    return o->as_f64();
}

// A decimal number token: optional sign, digits with an optional point, optional exponent.
// The words inf and nan are not numbers here.
std::optional<double> decimal(std::string_view token) {
    if (token.empty()) return std::nullopt;
    for (const char c : token)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
            return std::nullopt;
    return af::script::read_decimal(token);
}

// A wrapped sum would be small, and `top_showing` would then take a visible selection for one
// below the window.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return b > a ? 0 : a - b;
}

} // namespace

// Formats a number for a content stream with at most three decimals: 1.5 gives "1.5", 2 gives "2"
// and 0.0004 gives "0".
std::string n(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    if (std::fabs(x) < 0.0005) return "0";
    // Fixed notation of the largest double needs 309 digits before the point.
    std::array<char, 400> buf{};
    const auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, 3);
    if (ec != std::errc()) return "0";
    std::string_view text(buf.data(), static_cast<std::size_t>(end - buf.data()));
    // Precision 3 always writes a point, so this cannot eat zeros of the whole part: "100.000"
    // shrinks to "100." and then loses the point.
    while (text.ends_with('0'))
        text.remove_suffix(1);
    if (text.ends_with('.')) text.remove_suffix(1);
    if (text == "-0") return "0";
    return std::string(text);
}

// Turns a colour array into a fill operator chosen by how many numbers it holds: one is grey,
// three RGB, four CMYK. Elements that are not numbers are skipped before counting, and any other
// count, including an empty array, gives no colour.
std::optional<std::string> color_array(const Doc& doc, const Dict* dict, std::string_view key) {
    const auto array = value_of(doc, dict, key);
    if (!array || !array->as_array()) return std::nullopt;
    std::vector<double> numbers;
    for (const Object& e : *array->as_array()) {
        const auto v = doc.resolve(e);
        if (auto d = number_of(v.get())) numbers.push_back(*d);
    }
    switch (numbers.size()) {
    case 1:
        return n(numbers[0]) + " g";
    case 3:
        return n(numbers[0]) + " " + n(numbers[1]) + " " + n(numbers[2]) + " rg";
    case 4:
        return n(numbers[0]) + " " + n(numbers[1]) + " " + n(numbers[2]) + " " + n(numbers[3]) +
               " k";
    default:
        return std::nullopt;
    }
}

// Turns a fill operator string, as built by `color_array` or `parse_da`, into the stroking one by
// splitting at the last space: "1 0 0 rg" becomes "1 0 0 RG". Text without a known operator gives
// black.
std::string stroke_op(std::string_view fill) {
    const std::size_t space = fill.rfind(' ');
    if (space == std::string_view::npos) return "0 G";
    const std::string_view op = fill.substr(space + 1);
    const std::string operands(fill.substr(0, space));
    if (op == "k") return operands + " K";
    if (op == "g") return operands + " G";
    if (op == "rg") return operands + " RG";
    return "0 G";
}

double line_width(const Doc& doc, const Dict& widget) {
    const auto bs = value_of(doc, &widget, "BS");
    const Dict* bs_dict = bs ? dict_of(*bs) : nullptr;
    if (bs_dict == nullptr) return 1;
    const auto w = value_of(doc, bs_dict, "W");
    const auto width = number_of(w.get());
    if (!width) return 1;
    // `std::max` would hand a NaN first argument straight back, so it is caught before the clamp.
    if (std::isnan(*width)) return 0;
    return std::max(*width, 0.0);
}

// The space the border takes up on each side. Without a usable `BC` colour no border counts,
// whatever `BS` says; with one, a `W` of 1.5 gives 1.5, or 3 for the styles `B` and `I`.
double border_width(const Doc& doc, const Dict& widget) {
    const auto mk = value_of(doc, &widget, "MK");
    const Dict* mk_dict = mk ? dict_of(*mk) : nullptr;
    if (mk_dict == nullptr || !color_array(doc, mk_dict, "BC")) return 0;
    const double w = line_width(doc, widget);
    if (w <= 0) return 0;
    const auto bs = value_of(doc, &widget, "BS");
    const Dict* bs_dict = bs ? dict_of(*bs) : nullptr;
    if (bs_dict != nullptr) {
        const auto style = value_of(doc, bs_dict, "S");
        const auto name = style ? style->as_name() : std::nullopt;
        // The bevel and inset bands lie inside the border line.
        if (name && (*name == "B" || *name == "I")) return 2 * w;
    }
    return w;
}

// The result is 0, 90, 180 or 270, the values `FormBox::of` switches on. An angle of 450 gives 90,
// while 45 or a value that is not a number gives 0.
std::int64_t mk_rotation(const Doc& doc, const Dict& widget) {
    const auto mk = value_of(doc, &widget, "MK");
    const Dict* mk_dict = mk ? dict_of(*mk) : nullptr;
    const auto r = value_of(doc, mk_dict, "R");
    if (!r) return 0;
    std::int64_t angle = 0;
    if (r->kind() == Object::Kind::Integer) {
        angle = *r->as_int();
    } else if (r->kind() == Object::Kind::Real) {
        const double d = *r->as_f64();
        if (auto whole = r->as_int()) {
            angle = *whole; // finite and whole, saturated at the 64-bit range
        } else if (std::isfinite(d) && std::fabs(d) <= 1'000'000.0) {
            // A fractional angle is rounded, so 89.6 counts as 90; the bound above keeps the cast
            // within range.
            angle = static_cast<std::int64_t>(std::round(d));
        } else {
            return 0;
        }
    } else {
        return 0;
    }
    angle %= 360;
    // The remainder keeps the sign of the angle, so -90 stays -90 until this makes it 270.
    if (angle < 0) angle += 360;
    return angle % 90 == 0 ? angle : 0;
}

// Takes the corners in either order and makes each side at least 1. A quarter turn swaps width and
// height, and the matrix brings the turned box back to the origin: a 100 by 20 rectangle at 90
// gets a 20 by 100 box, whose corner (0, 0) maps to (100, 0) and (20, 100) to (0, 20).
FormBox FormBox::of(const std::array<double, 4>& rect, std::int64_t rotation) {
    const double dx = std::fabs(rect[2] - rect[0]);
    const double dy = std::fabs(rect[3] - rect[1]);
    // A NaN extent counts as too small, like a zero one.
    const double w = dx >= 1 ? dx : 1;
    const double h = dy >= 1 ? dy : 1;
    switch (rotation) {
    case 90:
        return FormBox{true, {0, 1, -1, 0, w, 0}, h, w};
    case 180:
        return FormBox{true, {-1, 0, 0, -1, w, h}, w, h};
    case 270:
        return FormBox{true, {0, -1, 1, 0, 0, h}, h, w};
    default:
        return FormBox{false, {1, 0, 0, 1, 0, 0}, w, h};
    }
}

void set_form_box(Dict& dict, const FormBox& box) {
    dict.set("BBox",
             Object(quorvant_cos::Array{Object::real(0), Object::real(0), Object::real(box.width),
                                        Object::real(box.height)}));
    // Identity is the PDF default for `Matrix`, so an unrotated box does not need the entry.
    if (!box.rotated) return;
    quorvant_cos::Array matrix;
    for (const double v : box.matrix)
        matrix.push_back(Object::real(v));
    dict.set("Matrix", Object(std::move(matrix)));
}

// Draws the circle as four cubic curves, counterclockwise from the rightmost point; `k` is how far
// each control point lies along the tangent, 5.523 for a radius of 10. No painting operator is
// added, and the trailing space lets the caller append one directly.
std::string circle_path(double cx, double cy, double r) {
    const double k = 0.5523 * r;
    std::string out;
    const auto put = [&out](double v) {
        out += n(v);
        out += ' ';
    };
    put(cx + r), put(cy), out += "m ";
    put(cx + r), put(cy + k), put(cx + k), put(cy + r), put(cx), put(cy + r), out += "c ";
    put(cx - k), put(cy + r), put(cx - r), put(cy + k), put(cx - r), put(cy), out += "c ";
    put(cx - r), put(cy - k), put(cx - k), put(cy - r), put(cx), put(cy - r), out += "c ";
    put(cx + k), put(cy - r), put(cx + r), put(cy - k), put(cx + r), put(cy), out += "c ";
    return out;
}

// Scans for operators and looks back at the tokens before them, so "/Helv 12 Tf 0 g" gives font
// "Helv", size 12 and colour "0 g". A later operator of the same sort replaces an earlier one.
Da parse_da(std::string_view da) {
    const std::vector<std::string_view> tokens = af::text::words(da);

    Da out;
    const auto numbers = [&](std::size_t from, std::size_t count) {
        for (std::size_t k = from; k < from + count; ++k)
            if (!decimal(tokens[k])) return false;
        return true;
    };
    const auto joined = [&](std::size_t from, std::size_t count, std::string_view op) {
        std::string s;
        for (std::size_t k = from; k < from + count; ++k) {
            s += tokens[k];
            s += ' ';
        }
        s += op;
        return s;
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view t = tokens[i];
        // The index test must come first: `i - 1` is unsigned and would wrap at the first token.
        // An operator whose operands are not numbers is passed over and leaves the earlier colour
        // in place.
        if (t == "g" && i >= 1 && numbers(i - 1, 1)) {
            out.colour = joined(i - 1, 1, "g");
        } else if (t == "rg" && i >= 3 && numbers(i - 3, 3)) {
            out.colour = joined(i - 3, 3, "rg");
        } else if (t == "k" && i >= 4 && numbers(i - 4, 4)) {
            out.colour = joined(i - 4, 4, "k");
        } else if (t == "Tf" && i >= 2) {
            std::string_view font = tokens[i - 2];
            while (font.starts_with('/'))
                font.remove_prefix(1);
            out.font = std::string(font);
            const auto size = decimal(tokens[i - 1]);
            if (!size || !std::isfinite(*size) || *size < 0) {
                // Size 0 also stands for a missing or unusable size; `list_rows_of` replaces it
                // with 12.
                out.size = 0;
            } else {
                out.size = std::min(*size, 300.0);
            }
        }
    }
    return out;
}

// Works out the list-box row layout from the default appearance, the border and the scroll
// position. The widget's own `DA` string replaces the field's entirely; the two are not merged.
ListRows list_rows_of(const Doc& doc, std::string_view field_da, const Dict* field,
                      const Dict& widget) {
    std::string da(field_da);
    if (const auto own = value_of(doc, &widget, "DA"); own && own->as_string())
        da = own->as_string()->to_text();
    const double size = parse_da(da).size;

    ListRows rows;
    rows.font_size = size > 0 ? size : 12;
    // A 10 point font gives rows 11.5 high.
    rows.row_height = 1.15 * rows.font_size;
    rows.inset = border_width(doc, widget) + 2;
    std::optional<std::int64_t> top;
    if (const auto ti = value_of(doc, &widget, "TI")) top = ti->as_int();
    // The field's `TI` is consulted only when the widget has no integer one. A negative widget
    // value still counts as found and becomes 0 below.
    if (!top)
        if (const auto ti = value_of(doc, field, "TI")) top = ti->as_int();
    rows.top_index = top && *top > 0 ? static_cast<std::uint64_t>(*top) : 0;
    return rows;
}

// Scrolls only as far as needed to show the selection. With `top` 0 and 5 rows, a selected row 7
// moves `top` to 3, while rows 2 and 9 do not fit together, so the first of them, 2, becomes the
// top.
std::pair<std::uint64_t, std::uint64_t>
ListRows::top_showing(std::uint64_t top, std::span<const std::uint64_t> selected,
                      std::uint64_t rows, std::uint64_t total) {
    // At least one row, so that `rows - 1` below cannot wrap.
    rows = std::max<std::uint64_t>(rows, 1);
    if (!selected.empty()) {
        const auto [lo_it, hi_it] = std::minmax_element(selected.begin(), selected.end());
        const std::uint64_t lo = *lo_it;
        const std::uint64_t hi = *hi_it;
        // The visible rows run from `top` up to but not including `top + rows`; a selection wholly
        // inside leaves `top` alone.
        if (lo < top || hi >= saturating_add(top, rows)) {
            // hi + 1 - rows, written so that it cannot overflow.
            top = lo < top || hi - lo >= rows ? lo : saturating_sub(hi, rows - 1);
        }
    }
    // The first value is held back so that the last rows fill the window, the second is not: `top`
    // 18 of 20 rows with 5 showing gives 15 and 18. A list shorter than the window gives 0 first.
    return {std::min(top, saturating_sub(total, rows)), top};
}

} // namespace quorvant_forms::appearance
