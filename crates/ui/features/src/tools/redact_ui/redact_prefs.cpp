// The redaction properties: their stored form, and the mark request new marks are made from.

#include "quorvant_ui/tools/redact_ui/prefs.hpp"

#include "quorvant_annot/types.hpp"
#include "quorvant_engine/edit.hpp"

#include "quorvant_core/json.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace quorvant_ui::tools::redact_ui {
namespace {

using Json = nlohmann::json;
namespace codes = quorvant_redact::codes;

// Turns redaction properties into JSON and back, and builds the edit that adds a redaction mark
// from them. Reading starts from a default object and overwrites a field only when the stored
// value has the right type and range, so a bad entry costs that one field and not the whole
// record. The code set is read before the codes, because the codes are filtered against it. The
// mark takes its text from the overlay rules and bounds font and opacity once more, since fields
// may have been changed after reading.
constexpr std::array<std::string_view, 3> kMarkFontNames = {"Helv", "TiRo", "Cour"};

// Accepts exactly three numbers from 0 to 1. One bad component rejects the whole colour, so
// callers never get a half-read one.
std::optional<Rgb> colour_of(const Json& v) {
    if (!v.is_array() || v.size() != 3) return std::nullopt;
    Rgb c{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!v[i].is_number()) return std::nullopt;
        const double x = v[i].get<double>();
        // Written as a negated range test so that NaN, which fails both comparisons, is rejected
        // too.
        if (!(x >= 0.0 && x <= 1.0)) return std::nullopt;
        c[i] = x;
    }
    return c;
}

Json colour_json(const Rgb& c) { return Json::array({c[0], c[1], c[2]}); }

Json number_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

std::optional<double> number_within(const Json& v, double lo, double hi) {
    if (!v.is_number()) return std::nullopt;
    const double x = v.get<double>();
    if (!(x >= lo && x <= hi)) return std::nullopt;
    return x;
}

// The first `max` characters of UTF-8 text (the reader already checked it is UTF-8).
std::string first_chars(const std::string& s, std::size_t max) {
    // Bytes of the form 10xxxxxx continue a character, so only the others are counted. The cut
    // falls just before the first byte of character max + 1: "aé" with max 1 stops at byte 1 and
    // gives "a", never half of "é".
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == max) return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

// A missing key yields a shared null, so callers can test the type without checking for presence
// first. An absent key and a stored null therefore look alike here. The reference points into `o`,
// which must outlive it.
const Json& member(const Json& o, const char* key) {
    static const Json missing;
    const auto it = o.find(key);
    return it == o.end() ? missing : *it;
}

}  // namespace

// Code sets count as equal when their keys match; their contents are not compared.
bool operator==(const RedactPrefs& a, const RedactPrefs& b) {
    return a.fill == b.fill && a.overlay == b.overlay && a.codes == b.codes && a.size == b.size &&
           a.color == b.color && a.align == b.align && a.font == b.font && a.repeat == b.repeat &&
           a.code_set.key == b.code_set.key && a.outline == b.outline &&
           a.hover_fill == b.hover_fill && a.opacity == b.opacity &&
           a.use_overlay == b.use_overlay && a.use_code == b.use_code &&
           a.make_default == b.make_default;
}

// make_default is not written. Non-finite numbers become null, which from_json skips, leaving the
// default.
Json RedactPrefs::to_json() const {
    Json j = Json::object();
    j["align"] = align;
    j["code_set"] = std::string(code_set.key);
    j["codes"] = codes;
    j["color"] = colour_json(color);
    j["fill"] = fill ? colour_json(*fill) : Json(nullptr);
    // Bounds the index to the table: a font of 7 is stored as "Cour", the same choice mark()
    // makes.
    j["font"] = std::string(kMarkFontNames[std::min<std::size_t>(font, 2)]);
    j["hover_fill"] = colour_json(hover_fill);
    j["opacity"] = number_or_null(opacity);
    j["outline"] = colour_json(outline);
    j["overlay"] = overlay;
    j["repeat"] = repeat;
    j["size"] = number_or_null(size);
    j["use_code"] = use_code;
    j["use_overlay"] = use_overlay;
    return j;
}

std::optional<RedactPrefs> RedactPrefs::from_json(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    RedactPrefs p;
    if (const Json& v = member(value, "fill"); v.is_null()) {
        // A stored null means no fill, while an absent key keeps the default fill; contains()
        // tells the two apart.
        if (value.contains("fill")) p.fill.reset();
    } else if (auto c = colour_of(v)) {
        p.fill = c;
    }
    if (const Json& v = member(value, "use_overlay"); v.is_boolean()) p.use_overlay = v.get<bool>();
    if (const Json& v = member(value, "overlay"); v.is_string()) {
        p.overlay = first_chars(v.get_ref<const std::string&>(), kMaxOverlayChars);
    }
    if (const Json& v = member(value, "use_code"); v.is_boolean()) p.use_code = v.get<bool>();
    if (const Json& v = member(value, "code_set"); v.is_string()) {
        // An unknown key matches nothing and leaves the default set in place.
        for (const auto& set : codes::CODE_SETS) {
            if (set.key == v.get_ref<const std::string&>()) p.code_set = set;
        }
    }
    // The codes of the set just read, in its order, each once.
    if (const Json& v = member(value, "codes"); v.is_array()) {
        // Walking the set, not the stored array, fixes the order, drops repeats and leaves out
        // codes the set does not have.
        for (std::string_view code : p.code_set.codes) {
            const bool listed = std::any_of(v.begin(), v.end(), [&](const Json& e) {
                return e.is_string() && e.get_ref<const std::string&>() == code;
            });
            if (listed) p.codes.emplace_back(code);
        }
    }
    if (const Json& v = member(value, "font"); v.is_string()) {
        const auto& f = v.get_ref<const std::string&>();
        // Other spellings of the two names are accepted. Any other string selects 0, while a value
        // that is not a string keeps the default.
        p.font = f == "TiRo" || f == "TimesRoman" || f == "Times-Roman" ? 1
                 : f == "Cour" || f == "Courier"                         ? 2
                                                                         : 0;
    }
    if (auto s = number_within(member(value, "size"), 0, 400)) p.size = *s;
    if (auto c = colour_of(member(value, "color"))) p.color = *c;
    if (const Json& v = member(value, "align"); v.is_number_unsigned() ||
                                               (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
        // 2 is taken; 3, -1 and 1.0 all leave the default alignment.
        if (const auto a = v.get<std::uint64_t>(); a <= 2) p.align = static_cast<std::uint8_t>(a);
    }
    if (const Json& v = member(value, "repeat"); v.is_boolean()) p.repeat = v.get<bool>();
    if (auto c = colour_of(member(value, "outline"))) p.outline = *c;
    if (auto c = colour_of(member(value, "hover_fill"))) p.hover_fill = *c;
    if (auto o = number_within(member(value, "opacity"), 0, 1)) p.opacity = *o;
    p.make_default = true;
    return p;
}

// use_overlay governs both kinds of text. With use_code on, the typed overlay is ignored, and
// codes that give no text yield an empty string.
std::string RedactPrefs::overlay_text() const {
    if (!use_overlay) return {};
    if (!use_code) return overlay;
    auto text = code_set.overlay(codes);
    return text ? *text : std::string();
}

quorvant_engine::edit::Edit RedactPrefs::mark(std::uint64_t page, std::span<const double> quads,
                                              const std::string& author) const {
    namespace annot = quorvant_annot;
    annot::shape::Redaction r;
    // Takes eight numbers per quad and ignores an incomplete tail: 19 values make two quads and
    // leave three unused.
    for (std::size_t i = 0; i + 8 <= quads.size(); i += 8) {
        annot::Quad q{};
        std::copy_n(quads.begin() + static_cast<std::ptrdiff_t>(i), 8, q.begin());
        r.quads.push_back(q);
    }
    r.overlay_text = overlay_text();
    r.overlay.font_size = size;
    r.overlay.text_color = color;
    r.overlay.align = align;
    r.overlay.font = static_cast<annot::types::OverlayFont>(std::min<std::uint8_t>(font, 2));
    r.overlay.repeat = repeat;
    annot::NewAnnotation a;
    a.page = page;
    a.shape = std::move(r);
    a.fill = fill;
    a.color = outline;
    // NaN would pass through std::clamp unchanged, so a non-finite opacity becomes fully opaque
    // first; 1.5 becomes 1.
    a.opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    a.width = 1.0;
    a.author = author;
    return quorvant_engine::edit::AddAnnotation{std::move(a)};
}

}  // namespace quorvant_ui::tools::redact_ui
