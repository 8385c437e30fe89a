/*
 * Builds scales that convert page units to real ones, and translates them to and from PDF measure
 * dictionaries. The factories end in make, while make, dictionary and read all run validate, so
 * the rules for factors, labels and precision sit in one place. dictionary and read mirror each
 * other: number_format writes the entries that read_format and precision_of take apart. The
 * helpers at the end fetch pages and text entries for this and other measurement code.
 */
#include "quorvant_measure/measurement.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "common.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_measure {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::PdfString;

// An annotation error words itself; otherwise the error must hold a string, since std::get throws
// on another alternative.
std::string MeasureError::message() const {
    if (const auto* a = std::get_if<quorvant_annot::AnnotError>(&error)) return a->message();
    return std::get<std::string>(error);
}

MeasureError invalid(std::string_view text) { return MeasureError::message_of(std::string(text)); }

std::string_view PageUnit::label() const {
    switch (value_) {
        case Pt: return "pt";
        case In: return "in";
        case Mm: return "mm";
        case Cm: return "cm";
    }
    std::unreachable();
}

// Length of one unit in points, at 72 points to the inch; 1 mm comes to about 2.835.
double PageUnit::points() const {
    switch (value_) {
        case Pt: return 1;
        case In: return 72;
        case Mm: return 72 / 25.4;
        case Cm: return 72 / 2.54;
    }
    std::unreachable();
}

// Ignores surrounding blanks but not case: "MM" finds nothing.
std::optional<PageUnit> PageUnit::from_label(std::string_view text) {
    const std::string_view t = detail::trim(text);
    for (PageUnit u : {Pt, In, Mm, Cm})
        if (t == u.label()) return u;
    return std::nullopt;
}

// add stores these words in the annotation's Subj entry, so changing one changes what is written
// to documents.
std::string_view name(MeasureKind kind) {
    switch (kind) {
        case MeasureKind::Distance: return "distance";
        case MeasureKind::Perimeter: return "perimeter";
        case MeasureKind::Area: return "area";
    }
    std::unreachable();
}

std::string ratio_number(double value) {
    std::string s = detail::fixed(value, 6);
    while (!s.empty() && s.back() == '0') s.pop_back();
    while (!s.empty() && s.back() == '.') s.pop_back();
    // 0.0000001 prints as 0.000000 and shrinks to "0", which would lose the value, so it takes the
    // scientific form. Very large numbers go the same way once they pass 24 characters.
    if (s == "0" || s.size() > 24) {
        std::array<char, 64> buf;
        auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                               std::chars_format::scientific);
        std::string e(buf.data(), r.ptr);
        // to_chars writes "1e-07" and "1.5e+30"; ratios read "1e-7" and "1.5e30".
        const auto at = e.find('e');
        if (at == std::string::npos) return e;
        // The e stays with the mantissa, so only the sign and digits of the exponent are left to
        // append.
        std::string mantissa = e.substr(0, at + 1);
        std::string_view exp = std::string_view(e).substr(at + 1);
        if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
        std::string sign;
        // In "-07" the minus is set aside first so that the leading zero can be stripped, giving
        // "-7". At least one digit is kept.
        if (!exp.empty() && exp.front() == '-') {
            sign = "-";
            exp.remove_prefix(1);
        }
        while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
        return mantissa + sign + std::string(exp);
    }
    return s;
}

namespace {

// Both limits are included; zero, negative values and NaN fail.
bool factor_ok(double v) { return std::isfinite(v) && v >= 1e-12 && v <= 1e12; }

// Length is counted in code points, not bytes, so a label of 24 accented letters can pass. A label
// of blanks only fails.
bool unit_ok(std::string_view label) {
    const auto points = detail::code_points(label);
    if (points.size() > 24) return false;
    if (detail::trim(label).empty()) return false;
    for (char32_t c : points)
        if (detail::is_control(c)) return false;
    return true;
}

// Describes how a number is shown with its unit. Decimal places are stored as a power of ten:
// precision 2 gives D = 100, while 0 is written as F = R without D.
Array number_format(const std::string& unit, double factor, std::uint8_t precision) {
    Dict f;
    f.set("Type", Object::name("NumberFormat"));
    f.set("U", Object(PdfString::text(unit)));
    f.set("C", Object::real(factor));
    if (precision == 0) {
        f.set("F", Object::name("R"));
    } else {
        f.set("F", Object::name("D"));
        // The caller, dictionary, has already run validate, so precision is at most 6 and d at
        // most 1000000.
        std::int64_t d = 1;
        for (int i = 0; i < precision; ++i) d *= 10;
        f.set("D", Object::integer(d));
    }
    f.set("FD", Object::boolean(true));
    f.set("SS", Object(PdfString::text("")));
    return Array{Object(std::move(f))};
}

// The pointer leads into value, so that object must outlive its use.
const Dict* scale_dict_of(const Object& value) {
    if (const auto* d = value.as_dict()) return d;
    if (const auto* s = value.as_stream()) return &s->dict;
    return nullptr;
}

struct Format {
    std::string unit;
    double factor = 0;
    std::uint8_t precision = 2;
};

// Reverses what number_format writes for F and D. A missing F is read as decimal and a missing D
// as two places. D = 1000 gives 3, while 50 is refused because it is not a power of ten.
Result<std::uint8_t> precision_of(const Dict& format) {
    const Object* f = format.get("F");
    const auto fname = f ? f->as_name() : std::nullopt;
    if (fname && *fname == "R") return 0;
    if (fname && *fname != "D") return std::unexpected(invalid("fractional measurement formats are not supported yet"));
    const Object* d = format.get("D");
    if (!d) return 2;
    const auto n = d->as_int();
    if (!n) return 2;  // another type, or a real that is not a whole number
    std::int64_t power = 1;
    for (std::uint8_t p = 0; p <= 6; ++p, power *= 10)
        if (*n == power) return p;
    return std::unexpected(invalid("unsupported measurement precision"));
}

// The unit and factor are taken as found. An absent U becomes an empty label and a factor may be
// out of range; validate catches both at the end of Scale::read.
Result<Format> read_format(const Doc& doc, const Dict& measure, std::string_view key) {
    const Object* value = measure.get(key);
    if (!value) return std::unexpected(invalid("measurement scale lacks a number format"));
    const auto resolved = doc.resolve(*value);
    const auto* items = resolved->as_array();
    if (!items) return std::unexpected(invalid("invalid measurement number format"));
    if (items->size() != 1)
        return std::unexpected(invalid("compound measurement units are not supported yet"));
    // element has to stay alive while format points into it.
    const auto element = doc.resolve(items->front());
    const Dict* format = scale_dict_of(*element);
    if (!format) return std::unexpected(invalid("invalid number format dictionary"));
    Format out;
    auto precision = precision_of(*format);
    if (!precision) return std::unexpected(precision.error());
    out.precision = *precision;
    out.unit = text(*format, "U");
    const Object* c = format->get("C");
    const auto factor = c ? c->as_f64() : std::nullopt;
    if (!factor) return std::unexpected(invalid("missing conversion factor"));
    out.factor = *factor;
    return out;
}

}  // namespace

// The fields can be changed after a scale is built, so reading and dictionary call this again
// instead of relying on the factories.
Result<void> Scale::validate() const {
    for (double f : {x_factor, y_factor, distance_factor, area_factor})
        if (!factor_ok(f))
            return std::unexpected(invalid("scale factors must be finite and between 1e-12 and 1e12"));
    if (precision > 6)
        return std::unexpected(invalid("precision must be between 0 and 6 decimal places"));
    if (!unit_ok(unit) || !unit_ok(area_unit))
        return std::unexpected(invalid("unit labels must be 1 to 24 printable characters"));
    // The ratio is descriptive text and may be empty. Its limit is in bytes, unlike that of the
    // unit labels.
    bool ratio_ok = ratio.size() <= 256;
    for (char32_t c : detail::code_points(ratio))
        if (detail::is_control(c)) ratio_ok = false;
    if (!ratio_ok) return std::unexpected(invalid("invalid scale ratio"));
    return {};
}

// Uses one factor for both axes and leaves the distance and area factors at 1. The added "^2"
// counts toward the 24-character limit of the area label, so a unit of more than 22 characters
// fails here.
Result<Scale> Scale::make(std::string_view unit, std::uint8_t precision, double factor) {
    Scale s;
    s.unit = std::string(unit);
    s.area_unit = s.unit + "^2";
    s.ratio = "1 pt = " + detail::shortest_plain(factor) + " " + s.unit;
    s.x_factor = s.y_factor = factor;
    s.distance_factor = s.area_factor = 1;
    s.precision = precision;
    if (auto v = s.validate(); !v) return std::unexpected(v.error());
    return s;
}

// Derives the factor from a known distance: points 200 apart that stand for 50 m give 0.25 m per
// point.
Result<Scale> Scale::calibrate(Point p1, Point p2, std::string_view unit, std::uint8_t precision,
                               double real_distance) {
    if (!detail::usable(p1) || !detail::usable(p2))
        return std::unexpected(invalid(detail::kGeometryMessage));
    if (!(std::isfinite(real_distance) && real_distance > 0))
        return std::unexpected(invalid("calibration distance must be finite and positive"));
    const double d = std::hypot(p2.first - p1.first, p2.second - p1.second);
    // Guards the division below against a zero or tiny distance.
    if (d < 1e-6) return std::unexpected(invalid("calibration needs two distinct points"));
    return make(unit, precision, real_distance / d);
}

Result<Scale> Scale::from_ratio(Point p1, Point p2, PageUnit page_unit, std::string_view real_unit,
                                double page_length, double real_length, std::uint8_t precision) {
    const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    if (!positive(page_length) || !positive(real_length))
        return std::unexpected(invalid("both sides of a scale ratio must be finite and positive"));
    const double per_point = real_length / (page_unit.points() * page_length);
    auto s = calibrate(p1, p2, real_unit, precision, per_point);
    if (!s) return s;
    // Replaces the "1 pt = ..." text set by make with the caller's own terms, such as "1 in = 10
    // ft". validate runs again because this text is new and has its own limit.
    s->ratio = ratio_number(page_length) + " " + std::string(page_unit.label()) + " = " +
               ratio_number(real_length) + " " + std::string(real_unit);
    if (auto v = s->validate(); !v) return std::unexpected(v.error());
    return s;
}

Result<Dict> Scale::dictionary() const {
    if (auto v = validate(); !v) return std::unexpected(v.error());
    Dict m;
    m.set("Type", Object::name("Measure"));
    m.set("Subtype", Object::name("RL"));
    m.set("R", Object(PdfString::text(ratio)));
    m.set("X", Object(number_format(unit, x_factor, precision)));
    // Without Y, read takes the X factor for both axes. When Y is written its factor is already in
    // the X unit, so CYX is 1 and read gets the same factor back.
    if (y_factor != x_factor) {
        m.set("Y", Object(number_format(unit, y_factor, precision)));
        m.set("CYX", Object::real(1.0));
    }
    m.set("D", Object(number_format(unit, distance_factor, precision)));
    m.set("A", Object(number_format(area_unit, area_factor, precision)));
    return m;
}

Result<Scale> Scale::read(const Doc& doc, const Object& value) {
    const auto resolved = doc.resolve(value);
    const Dict* measure = scale_dict_of(*resolved);
    if (!measure) return std::unexpected(invalid("invalid measure dictionary"));
    // A missing Subtype is accepted as rectilinear.
    if (const Object* subtype = measure->get("Subtype")) {
        const auto n = subtype->as_name();
        if (n && *n != "RL")
            return std::unexpected(invalid("only rectilinear measurement scales are supported"));
    }
    auto x = read_format(doc, *measure, "X");
    if (!x) return std::unexpected(x.error());
    double y_factor = x->factor;
    if (measure->get("Y")) {
        auto y = read_format(doc, *measure, "Y");
        if (!y) return std::unexpected(y.error());
        const Object* cyx = measure->get("CYX");
        const auto c = cyx ? cyx->as_f64() : std::nullopt;
        if (!c) return std::unexpected(invalid("Y scale requires CYX for lengths and areas"));
        // CYX converts Y units to X units: a Y factor of 36 with CYX 0.5 becomes 18. After this
        // the scale needs only one length unit.
        y_factor = y->factor * *c;
    }
    auto d = read_format(doc, *measure, "D");
    if (!d) return std::unexpected(d.error());
    // A Scale has a single label for coordinates and distances, so it could not represent a
    // mismatch.
    if (d->unit != x->unit)
        return std::unexpected(
            invalid("different coordinate and distance units are not supported yet"));
    auto a = read_format(doc, *measure, "A");
    if (!a) return std::unexpected(a.error());
    Scale s;
    s.unit = x->unit;
    s.area_unit = a->unit;
    s.ratio = text(*measure, "R");
    s.x_factor = x->factor;
    s.y_factor = y_factor;
    s.distance_factor = d->factor;
    s.area_factor = a->factor;
    // The precision of D serves for lengths and areas alike. Those of X and A are dropped, though
    // their formats must still be readable.
    s.precision = d->precision;
    if (auto v = s.validate(); !v) return std::unexpected(v.error());
    return s;
}

// The caller gets a dictionary of its own along with the page's reference; editing it does not
// change the document.
Result<std::pair<Dict, quorvant_cos::ObjRef>> page(const Doc& doc, std::uint64_t index) {
    auto p = detail::page_at(doc, index);
    if (!p) return std::unexpected(invalid("measurement page does not exist"));
    return std::pair{std::move(p->dict), p->id};
}

// A missing entry and one that is not a string both give an empty string, so callers cannot tell
// these cases apart.
std::string text(const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    const PdfString* s = value ? value->as_string() : nullptr;
    return s ? s->to_text() : std::string();
}

}  // namespace quorvant_measure
