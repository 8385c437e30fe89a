/*
 * Turns layout values into the PDF fragments the page code builds on: numbers and paths as content
 * stream text, name strings, and small ready-made dictionaries. The path builders take boxes whose
 * y grows downwards and flip it against the page height while writing, so callers pass layout
 * coordinates unchanged. Every number they write goes through append_n, which alone decides how a
 * coordinate looks. Nothing is remembered between calls, and only empty_form touches a document,
 * by adding an object to it.
 */
#include "quorvant_xfa/pdf/common.hpp"

#include "quorvant_cos/document/document.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quorvant_xfa::pdf::common {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;

// Control point distance for a quarter circle as a share of its radius: 4/3 * tan(22.5 degrees).
// arc_path computes the same quantity for other angles.
constexpr double kKappa = 0.5523;

struct Point {
    double x;
    double y;
};

// Flips y: on a page 792 high, (10, 20) is written as "10 772". No space follows, so callers add
// their own separators.
void point(std::string& out, Point p, double page_height) {
    append_n(out, p.x);
    out += ' ';
    append_n(out, page_height - p.y);
}

} // namespace

// PDF numbers have no exponent form, so x is written in plain decimals, at most three, without
// trailing zeros. NaN, infinities and values that would round to nothing become 0, which keeps the
// surrounding operator readable.
void append_n(std::string& out, double x) {
    if (!std::isfinite(x) || std::fabs(x) < 0.0005) {
        out += '0';
        return;
    }
    // Most numbers are page coordinates: thousandths of them fit an integer exactly, and the
    // product is rounded once, by at most a ten-thousandth here; only a product that lies that
    // close to a half needs the exact decimal value to round it.
    const double scaled = x * 1000.0;
    if (std::fabs(scaled) < 1e12) {
        // floor goes towards minus infinity, so a negative x is rounded by the same test: -1.2346
        // gives -1234.6, whole -1235, fraction 0.4, hence 1235 units and "-1.235".
        const double whole = std::floor(scaled);
        const double fraction = scaled - whole;
        if (std::fabs(fraction - 0.5) > 1e-3) {
            const bool negative = x < 0;
            auto units =
                static_cast<std::uint64_t>(std::fabs(fraction < 0.5 ? whole : whole + 1.0));
            // Filled from the back. Units stay within 1e12, so ten integer digits, the point,
            // three decimals and a sign fit easily.
            char digits[24];
            char* end = digits + sizeof digits;
            char* p = end;
            unsigned thousandths = static_cast<unsigned>(units % 1000);
            units /= 1000;
            if (thousandths != 0) {
                int places = 3;
                while (thousandths % 10 == 0) {
                    thousandths /= 10;
                    --places;
                }
                // Counts places rather than stopping at zero, which keeps leading zeros: 5
                // thousandths come out as ".005", and 250 was first cut to 25 with two places.
                for (int i = 0; i < places; ++i) {
                    *--p = static_cast<char>('0' + thousandths % 10);
                    thousandths /= 10;
                }
                *--p = '.';
            }
            // Runs at least once, so 0.25 gets its leading 0.
            do {
                *--p = static_cast<char>('0' + units % 10);
                units /= 10;
            } while (units != 0);
            if (negative && !(p[0] == '0' && p + 1 == end)) *--p = '-';
            out.append(p, end);
            return;
        }
    }
    // Fixed notation of the largest double is 309 digits, the point and three decimals.
    char buffer[320];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 3);
    char* end = r.ptr;
    // Three decimals are always present here, so the point stops this loop before it can eat zeros
    // of the integer part: "100.000" becomes "100." and then "100".
    while (end[-1] == '0')
        --end;
    if (end[-1] == '.') --end;
    // A tiny negative value can round to "-0.000", which the trimming leaves as "-0".
    if (end - buffer == 2 && buffer[0] == '-' && buffer[1] == '0') {
        out += '0';
        return;
    }
    out.append(buffer, end);
}

std::string n(double x) {
    std::string out;
    append_n(out, x);
    return out;
}

// Operands only, without an operator, so that the same text serves both rg and RG. Components are
// not clamped here.
std::string rgb(double r, double g, double b) {
    std::string out;
    append_n(out, r);
    out += ' ';
    append_n(out, g);
    out += ' ';
    append_n(out, b);
    return out;
}

// Angles are in degrees, from the right-hand side and counter-clockwise on the page for a positive
// sweep. The path is left open and ends in a space, so a caller can append "h" or a painting
// operator directly. A degenerate or non-finite arc gives an empty string, which callers must test
// before painting.
std::string arc_path(const Box& box, double start, double sweep, double grow,
                     double page_height) {
    const double rx = std::max(box.width / 2 + grow, 0.0);
    const double ry = std::max(box.height / 2 + grow, 0.0);
    const double cx = box.x + box.width / 2, cy = page_height - (box.y + box.height / 2);
    for (const double v : {rx, ry, cx, cy, start, sweep})
        if (!std::isfinite(v)) return {};
    sweep = std::clamp(sweep, -360.0, 360.0);
    if (!(rx > 0) || !(ry > 0) || sweep == 0) return {};
    constexpr double kDegree = 3.14159265358979323846 / 180;
    // One curve for at most 90 degrees: a sweep of 100 gives two pieces of 50. The small
    // subtraction keeps a rounding error just above a multiple of 90 from adding a piece.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / 90 - 1e-9)));
    // The step keeps the sign of the sweep, and so does k below, so clockwise arcs need no case of
    // their own.
    const double step = sweep / pieces * kDegree;
    // The control points' distance along the tangent for a piece of the unit circle.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    std::string out;
    out.reserve(64 + 80 * static_cast<std::size_t>(pieces));
    // Takes unit circle coordinates. cy is already flipped, so v is added here, not subtracted.
    const auto point = [&](double u, double v) {
        append_n(out, cx + rx * u);
        out += ' ';
        append_n(out, cy + ry * v);
        out += ' ';
    };
    double a = start * kDegree;
    point(std::cos(a), std::sin(a));
    out += "m ";
    for (int i = 0; i < pieces; ++i) {
        const double b = a + step;
        // The tangent at angle a is (-sin a, cos a); the first control point follows it forwards
        // from the start, the second goes backwards from the end.
        point(std::cos(a) - k * std::sin(a), std::sin(a) + k * std::cos(a));
        point(std::cos(b) + k * std::sin(b), std::sin(b) - k * std::cos(b));
        point(std::cos(b), std::sin(b));
        out += "c ";
        a = b;
    }
    return out;
}

// Corners are numbered clockwise as seen on the page: 0 top left, 1 top right, 2 bottom right, 3
// bottom left. An open side is left out together with the rounding of its two corners.
std::string outline(const Box& box, const std::array<double, 4>& radii,
                    const std::array<bool, 4>& inverted, bool open_top, bool open_bottom,
                    double page_height) {
    const double x = box.x, y = box.y, x1 = box.x + box.width, y1 = box.y + box.height;
    std::string out;
    out.reserve(256);
    auto at = [&](Point p) { point(out, p, page_height); };
    auto arc = [&](int k) {
        const double r = radii[static_cast<std::size_t>(k)];
        // With radius 0 the line drawn before already ends in the corner itself, so a square
        // corner needs no curve.
        if (!(r > 0)) return;
        // K is the corner of the box, S and E are where the curve starts and ends in clockwise
        // order.
        Point K{}, S{}, E{};
        switch (k) {
        case 0:
            K = {x, y}, S = {x, y + r}, E = {x + r, y};
            break;
        case 1:
            K = {x1, y}, S = {x1 - r, y}, E = {x1, y + r};
            break;
        case 2:
            K = {x1, y1}, S = {x1, y1 - r}, E = {x1 - r, y1};
            break;
        default:
            K = {x, y1}, S = {x + r, y1}, E = {x, y1 - r};
            break;
        }
        Point c1{}, c2{};
        // An inverted corner curves around K and cuts a notch into the box. For K (0, 0), S (0,
        // 10), E (10, 0), c1 is (5.523, 10); the ordinary corner has c1 at (0, 4.477).
        if (inverted[static_cast<std::size_t>(k)]) {
            c1 = {S.x + kKappa * (E.x - K.x), S.y + kKappa * (E.y - K.y)};
            c2 = {E.x + kKappa * (S.x - K.x), E.y + kKappa * (S.y - K.y)};
        } else {
            c1 = {S.x + kKappa * (K.x - S.x), S.y + kKappa * (K.y - S.y)};
            c2 = {E.x + kKappa * (K.x - E.x), E.y + kKappa * (K.y - E.y)};
        }
        at(c1);
        out += ' ';
        at(c2);
        out += ' ';
        at(E);
        out += " c ";
    };
    // Draws the straight edge up to where corner k begins, then the corner, so calls must follow
    // the clockwise order.
    auto step = [&](int k) {
        switch (k) {
        case 0:
            at({x, y + radii[0]});
            break;
        case 1:
            at({x1 - radii[1], y});
            break;
        case 2:
            at({x1, y1 - radii[2]});
            break;
        default:
            at({x + radii[3], y1});
            break;
        }
        out += " l ";
        arc(k);
    };
    // Starts where corner 0 begins, which leaves the left edge for the closing "h".
    if (!open_top && !open_bottom) {
        at({x, y + radii[0]});
        out += " m ";
        arc(0);
        step(1);
        step(2);
        step(3);
        out += "h ";
    } else if (open_bottom && !open_top) {
        at({x, y1});
        out += " m ";
        step(0);
        step(1);
        at({x1, y1});
        out += " l ";
    } else if (open_top && !open_bottom) {
        at({x1, y});
        out += " m ";
        step(2);
        step(3);
        at({x, y});
        out += " l ";
    } else {
        // With both sides open only the two vertical edges remain, as separate subpaths.
        at({x, y});
        out += " m ";
        at({x, y1});
        out += " l ";
        at({x1, y});
        out += " m ";
        at({x1, y1});
        out += " l ";
    }
    return out;
}

// Walks the marker segments up to the first frame header and reads size and component count there,
// without decoding anything. Truncated data, a zero dimension or no frame header give nullopt.
std::optional<JpegInfo> jpeg_info(std::span<const std::uint8_t> b) {
    const std::size_t size = b.size();
    if (size < 6 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    std::size_t p = 2;
    bool adobe = false;
    // Every move leaves at least four bytes, so the marker and its length are always readable.
    auto move = [&](std::size_t by) {
        // Compares by subtraction, in this order, so that neither a large step nor the remaining
        // size can wrap around.
        if (by > size - p || size - p - by < 4) return false;
        p += by;
        return true;
    };
    // Each turn returns or moves ahead by a byte or more; the cap bounds the work on long
    // stretches of junk.
    for (int steps = 0; steps < 10000; ++steps) {
        if (p >= size) return std::nullopt;
        if (b[p] != 0xFF) {
            if (!move(1)) return std::nullopt;
            continue;
        }
        const std::uint8_t m = b[p + 1];
        // Markers may be preceded by fill bytes of 0xFF; moving one byte pairs the last of them
        // with the marker code.
        if (m == 0xFF) {
            if (!move(1)) return std::nullopt;
            continue;
        }
        // These markers stand alone, with no length field to skip.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD9)) {
            if (!move(2)) return std::nullopt;
            continue;
        }
        // The length counts its own two bytes but not the marker, hence the 2 + length below.
        std::size_t length = std::size_t{b[p + 2]} << 8 | b[p + 3];
        if (length < 3) length = 2;
        if (m == 0xEE && size - p >= 9 &&
            std::equal(b.begin() + static_cast<std::ptrdiff_t>(p + 4),
                       b.begin() + static_cast<std::ptrdiff_t>(p + 9), "Adobe"))
            adobe = true;
        // C4, C8 and CC lie in the range of the frame headers but are none. An Adobe segment
        // counts only if it came before this point, since the walk ends here.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            if (size - p < 10) return std::nullopt;
            const std::uint32_t height = std::uint32_t{b[p + 5]} << 8 | b[p + 6];
            const std::uint32_t width = std::uint32_t{b[p + 7]} << 8 | b[p + 8];
            if (width == 0 || height == 0) return std::nullopt;
            return JpegInfo{width, height, b[p + 9], adobe};
        }
        if (!move(2 + length)) return std::nullopt;
    }
    return std::nullopt;
}

// ICU's UTF-8 macros cast in the C way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wuseless-cast"
std::string state_name(std::string_view text) {
    // Makes a text usable as a PDF name: trimmed, with white space, control characters, delimiters
    // and '#' each replaced by one underscore. "a/b (1)" becomes "a_b__1_", so different texts can
    // end up the same.
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    // A negative c marks ill-formed UTF-8; it is not blank, and its bytes are copied unchanged.
    auto blank = [](UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); };
    // Trim white space at both ends.
    std::int32_t begin = 0, end = length;
    while (begin < end) {
        std::int32_t i = begin;
        UChar32 c = 0;
        U8_NEXT(s, i, end, c);
        if (!blank(c)) break;
        begin = i;
    }
    while (end > begin) {
        std::int32_t i = end;
        UChar32 c = 0;
        U8_PREV(s, begin, i, c);
        if (!blank(c)) break;
        end = i;
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(end - begin));
    for (std::int32_t i = begin; i < end;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, end, c);
        const bool control = c >= 0 && (c < 0x20 || (c >= 0x7F && c <= 0x9F));
        bool delimiter = false;
        switch (c) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '/':
        case '%':
        case '#':
            delimiter = true;
            break;
        default:
            break;
        }
        if (blank(c) || control || delimiter)
            out += '_';
        else
            out.append(text.data() + start, static_cast<std::size_t>(i - start));
    }
    // Off is PDF's name for the unchecked state, so it can't also stand for a checked one.
    if (out.empty() || out == "Off") return "Yes";
    return out;
}
#pragma GCC diagnostic pop

// No widths or descriptor are given, which PDF allows for the standard 14 fonts, so base_font must
// be one of those names.
Object standard_font(std::string_view base_font) {
    Dict d;
    d.set("Type", Object::name("Font"));
    d.set("Subtype", Object::name("Type1"));
    d.set("BaseFont", Object::name(base_font));
    d.set("Encoding", Object::name("WinAnsiEncoding"));
    return Object(std::move(d));
}

// The span points at static data and stays valid. Courier comes before Times here, the reverse of
// face_of, so an index must not be carried from one table to the other.
std::span<const Face> all_faces() {
    static constexpr Face kFaces[] = {
        {"Helv", "Helvetica"},         {"HeBo", "Helvetica-Bold"},
        {"HeOb", "Helvetica-Oblique"}, {"HeBO", "Helvetica-BoldOblique"},
        {"Cour", "Courier"},           {"CoBo", "Courier-Bold"},
        {"CoOb", "Courier-Oblique"},   {"CoBO", "Courier-BoldOblique"},
        {"TiRo", "Times-Roman"},       {"TiBo", "Times-Bold"},
        {"TiIt", "Times-Italic"},      {"TiBI", "Times-BoldItalic"},
    };
    return kFaces;
}

// A form with a bounding box and no content, so it paints nothing.
quorvant_cos::ObjRef empty_form(quorvant_cos::document::Document& doc, double width,
                                double height) {
    Dict d;
    d.set("Type", Object::name("XObject"));
    d.set("Subtype", Object::name("Form"));
    d.set("BBox", Object(quorvant_cos::Array{Object::real(0), Object::real(0), Object::real(width),
                                             Object::real(height)}));
    return doc.add(Object(quorvant_cos::Stream::from_raw(std::move(d), {})));
}

Object js_action(std::string_view script) {
    Dict d;
    d.set("S", Object::name("JavaScript"));
    d.set("JS", Object::string(std::string(script)));
    return Object(std::move(d));
}

// Looks one level deep and follows no references. The results are copies, so changing them leaves
// dict as it was; of a stream only its dictionary is taken.
std::vector<std::pair<std::string, Dict>> inline_dictionaries(const Dict& dict) {
    std::vector<std::pair<std::string, Dict>> out;
    for (const auto& [key, value] : dict) {
        if (const auto* d = std::get_if<Dict>(&value.value))
            out.emplace_back(key, *d);
        else if (const auto* s = std::get_if<quorvant_cos::Stream>(&value.value))
            out.emplace_back(key, s->dict);
    }
    return out;
}

std::vector<Object> warning_strings(const std::vector<std::string>& warnings) {
    std::vector<Object> out;
    out.reserve(warnings.size());
    for (const auto& w : warnings)
        out.emplace_back(quorvant_cos::PdfString::text(w));
    return out;
}

} // namespace quorvant_xfa::pdf::common
