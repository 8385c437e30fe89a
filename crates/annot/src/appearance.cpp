// The appearance dispatch and the shared drawing operations.

#include "quorvant_annot/appearance.hpp"

#include "quorvant_annot/appearance/symbols.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_fonts/utf8.hpp"

#include "quorvant_annot/appearance/covered.hpp"
#include "draw_internal.hpp"
#include "text.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quorvant_annot::appearance {
namespace {

namespace keys = types::keys;
using modify::n;

// Text colour of a measurement label when the annotation gives no /C.
constexpr Rgb kMeasureBlue{0, 0.47, 0.84};
constexpr Rgb kNoteYellow{1, 0.82, 0};
constexpr Rgb kAttachmentBlue{0, 0.47, 0.84};
// Counted in characters, not bytes: a label of 256 is still drawn, one of 257 is left out.
constexpr std::size_t kMaxLabelChars = 256;
// A dash array with more entries than this is ignored, and the line is stroked solid.
constexpr std::size_t kMaxDashElements = 64;

// A number held directly (integer or real).
std::optional<double> number(const Object* value) {
    // Null stands for a missing key, so the result of a dictionary lookup can be passed straight
    // in.
    return value ? value->as_f64() : std::nullopt;
}

// A /DA operand: a finite decimal number.
std::optional<double> parse_number(std::string_view token) {
    // std::from_chars takes a leading minus but no plus, so one plus is stripped by hand. "+-5"
    // must then be refused, since the rest would parse as -5.
    const bool plus = token.starts_with('+');
    if (plus) token.remove_prefix(1);
    if (token.empty() || (plus && token.starts_with('-'))) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    // The whole token must be used up: "12pt" stops at the p and is refused. from_chars also reads
    // "inf" and "nan", which the finite check turns away.
    if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Counts decoded characters, so a two-byte "é" counts once. The loop ends only because next_char
// moves pos forward on each call.
std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        (void)quorvant_fonts::detail::next_char(text, pos);
        ++count;
    }
    return count;
}

} // namespace

// Sets the fill colour, which also paints text. The closing newline lets callers append the next
// operator directly; components are not clamped here.
std::string rg(const Rgb& c) {
    return fmt::format("{} {} {} rg\n", n(c[0]), n(c[1]), n(c[2]));
}

// Capital RG sets the stroking colour and leaves the fill colour alone.
std::string rg_stroke(const Rgb& c) {
    return fmt::format("{} {} {} RG\n", n(c[0]), n(c[1]), n(c[2]));
}

// Keeps "no colour" apart from "broken colour": a missing key or an empty array gives the default
// entry, while a non-array, a non-number or an unsupported length gives Invalid, on which build()
// gives up.
ColorEntry color(const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    if (value == nullptr) return {};
    const auto* array = value->as_array();
    if (array == nullptr) return {ColorEntry::Kind::Invalid, {}};
    if (array->empty()) return {};
    std::vector<double> v;
    for (const Object& item : *array) {
        const auto x = item.as_f64();
        if (!x) return {ColorEntry::Kind::Invalid, {}};
        v.push_back(*x);
    }
    // The number of components picks the colour space: one is grey, three RGB, four CMYK. Two, or
    // more than four, is Invalid.
    switch (v.size()) {
    case 1:
        return {ColorEntry::Kind::Rgb, {v[0], v[0], v[0]}};
    case 3:
        return {ColorEntry::Kind::Rgb, {v[0], v[1], v[2]}};
    case 4:
        // CMYK to RGB by scaling each complement with the black complement: 1 0 0 0.5 becomes 0,
        // 0.5, 0.5.
        return {ColorEntry::Kind::Rgb,
                {(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3])}};
    default:
        return {ColorEntry::Kind::Invalid, {}};
    }
}

// All or nothing: one entry that is not a number discards the array. An empty array gives an empty
// vector, not nullopt, and the length is not checked, so callers must test it as build() does for
// /Rect.
std::optional<std::vector<double>> nums(const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    const auto* array = value ? value->as_array() : nullptr;
    if (array == nullptr) return std::nullopt;
    std::vector<double> out;
    out.reserve(array->size());
    for (const Object& item : *array) {
        const auto x = item.as_f64();
        if (!x) return std::nullopt;
        out.push_back(*x);
    }
    return out;
}

// Returns the dash operator, or an empty string for a solid line, so the result can be appended
// without a test. An unusable pattern also means solid.
std::string dash(const Dict& dict) {
    const quorvant_cos::Array* pattern = nullptr;
    // Used when /BS asks for dashes but has no /D: three units on, three off. It is static because
    // pattern still points to it after the branch ends.
    static const quorvant_cos::Array kDefault{Object::integer(3)};
    const Object* bs = dict.get("BS");
    if (const Dict* style = bs ? lookup::dict_of(*bs) : nullptr) {
        // Once /BS is a dictionary it decides alone: a style other than D means solid, even if
        // /Border holds a dash array.
        if (style->name("S") != std::string_view("D")) return {};
        const Object* d = style->get("D");
        if (d == nullptr) {
            pattern = &kDefault;
        } else {
            pattern = d->as_array();
            if (pattern == nullptr) return {};
        }
    } else {
        const Object* border = dict.get("Border");
        const auto* array = border ? border->as_array() : nullptr;
        // The dash array is the optional fourth entry of /Border, as in [0 0 1 [3 2]]; with three
        // entries the border is solid.
        if (array == nullptr || array->size() < 4) return {};
        pattern = (*array)[3].as_array();
        if (pattern == nullptr) return {};
    }
    if (pattern->empty() || pattern->size() > kMaxDashElements) return {};
    bool any_positive = false;
    std::string out = "[";
    for (std::size_t i = 0; i < pattern->size(); ++i) {
        const auto x = (*pattern)[i].as_f64();
        // One bad or negative length drops the whole pattern, and the text built so far with it.
        if (!x || !std::isfinite(*x) || *x < 0) return {};
        any_positive = any_positive || *x > 0;
        if (i > 0) out += ' ';
        out += n(*x);
    }
    // PDF forbids a pattern of zeros only. [0 4] passes because one length is positive; [0 0]
    // falls back to solid.
    if (!any_positive) return {};
    out += "] 0 d\n";
    return out;
}

// Follows the same precedence as dash(): with a /BS dictionary, /Border is not read, so a /BS
// without /W gives 1 even beside [0 0 5]. A width of zero is kept; a negative or non-finite one
// becomes 1.
double border_width(const Dict& dict) {
    std::optional<double> taken;
    const Object* bs = dict.get("BS");
    if (const Dict* style = bs ? lookup::dict_of(*bs) : nullptr) {
        taken = number(style->get("W"));
    } else {
        const Object* border = dict.get("Border");
        const auto* array = border ? border->as_array() : nullptr;
        if (array != nullptr && array->size() >= 3) taken = (*array)[2].as_f64();
    }
    if (!taken || !std::isfinite(*taken) || *taken < 0) return 1;
    return *taken;
}

// Returns the content of an /ExtGState resource, with the state under GS0, the name build() writes
// before its gs operator; both must change together. Opaque drawing in normal blend mode needs no
// state and gives nullopt, while multiply gets one even at opacity 1.
std::optional<Dict> ext_gstate(bool multiply, double opacity) {
    if (opacity >= 1 && !multiply) return std::nullopt;
    Dict gs;
    gs.set("Type", Object::name("ExtGState"));
    if (multiply) gs.set("BM", Object::name("Multiply"));
    // CA applies to strokes and ca to fills, so both are needed for a shape with a border and an
    // interior to fade evenly.
    gs.set("CA", Object::real(opacity));
    gs.set("ca", Object::real(opacity));
    Dict out;
    out.set("GS0", Object(std::move(gs)));
    return out;
}

// Returns a whole /Font resource dictionary, not a single font. Its key Helv must match the name
// selected by Tf in the content. Helvetica is one of the standard 14 fonts, so no font file is
// embedded.
Object helvetica_resource() {
    Dict font;
    font.set("Type", Object::name("Font"));
    font.set("Subtype", Object::name("Type1"));
    font.set("BaseFont", Object::name("Helvetica"));
    font.set("Encoding", Object::name("WinAnsiEncoding"));
    Dict out;
    out.set("Helv", Object(std::move(font)));
    return Object(std::move(out));
}

// No /Matrix is written, so the identity applies. As build() passes the annotation's rectangle as
// bbox, the content can be drawn in page coordinates and lands in place without scaling.
Stream form(const Box& bbox, std::string_view content, Dict resources) {
    Dict dict;
    dict.set("Type", Object::name("XObject"));
    dict.set("Subtype", Object::name("Form"));
    dict.set("FormType", Object::integer(1));
    quorvant_cos::Array box;
    for (const double v : bbox)
        box.push_back(Object::real(v));
    dict.set("BBox", Object(std::move(box)));
    dict.set("Resources", Object(std::move(resources)));
    return Stream::flate(
        std::move(dict),
        std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

// Finds the first character that cannot be drawn, paired with words naming the text it occurs in.
// The result is nullopt both when the text is fully covered and when the annotation has no text of
// this kind.
std::optional<Undrawable> undrawable_text(const Dict& dict) {
    const auto subtype = dict.name("Subtype");
    if (!subtype) return std::nullopt;
    std::string_view key;
    std::string_view words;
    if (*subtype == "FreeText") {
        // Text boxes draw what WinAnsi lacks with a covering face.
        const Object* value = dict.get("Contents");
        const auto* s = value ? value->as_string() : nullptr;
        if (s == nullptr) return std::nullopt;
        const auto c = covered::first_uncovered(s->to_text());
        if (!c) return std::nullopt;
        return Undrawable{"the comment's text", *c};
    } else if (*subtype == "Line" || *subtype == "Polygon" || *subtype == "PolyLine") {
        // A line carrying a measurement value skips the caption and has its label checked below;
        // polygons and polylines have only the label to check.
        if (*subtype == "Line" && dict.get(keys::kMeasureValue) == nullptr) {
            const auto caption = symbols::line_caption(dict);
            if (!caption) return std::nullopt;
            // Captions draw what WinAnsi lacks with a covering face.
            const auto c = covered::first_uncovered(*caption);
            if (!c) return std::nullopt;
            return Undrawable{"the line's caption", *c};
        }
        key = keys::kMeasureValue;
        words = "the measurement label";
    } else if (*subtype == "Stamp") {
        const Object* stamp = dict.get(keys::kStamp);
        // Only a stamp whose private flag is true has its "By" line checked.
        if (stamp == nullptr || stamp->as_bool() != true) return std::nullopt;
        key = keys::kByLine;
        words = "the stamp's \"By\" line";
    } else if (*subtype == "Redact") {
        key = "OverlayText";
        words = "the redaction's overlay text";
    } else {
        return std::nullopt;
    }
    const Object* value = dict.get(key);
    const auto* s = value ? value->as_string() : nullptr;
    if (s == nullptr) return std::nullopt;
    // Measurement labels, "By" lines and overlay texts draw what WinAnsi lacks with a covering
    // face too.
    const auto c = covered::first_uncovered(s->to_text());
    if (!c) return std::nullopt;
    return Undrawable{words, *c};
}

// Splits /DA at white space and applies g, rg and Tf from left to right, so the last valid one
// wins: "/Helv 12 Tf 1 0 0 rg" gives size 12 and red. Other operators are passed over, and what is
// missing or malformed keeps its default.
DefaultAppearance parse_da(const Dict& dict) {
    DefaultAppearance out;
    const Object* da = dict.get("DA");
    const auto* s = da ? da->as_string() : nullptr;
    // The tokens are views into this string, so it must outlive them and stay unchanged.
    const std::string text = s ? quorvant_core::utf8::lossy(s->bytes) : std::string();
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    // Holds the byte offset where the current token began; npos means the scan is between tokens.
    std::size_t start = std::string::npos;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        if (quorvant_annot::detail::is_white_space(c)) {
            if (start != std::string::npos) tokens.emplace_back(text.data() + start, at - start);
            start = std::string::npos;
        } else if (start == std::string::npos) {
            start = at;
        }
    }
    // A token that runs to the end of the string has no white space to close it.
    if (start != std::string::npos) tokens.emplace_back(text.data() + start, text.size() - start);

    // Starts at 1 because each operator looks back at an operand.
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::string_view op = tokens[i];
        if (op == "g") {
            if (const auto g = parse_number(tokens[i - 1])) out.color = {*g, *g, *g};
        } else if (op == "rg") {
            // With fewer than three tokens in front, as in "0 1 rg", the unsigned index i - 3
            // would wrap round.
            if (i < 3) continue;
            const auto r = parse_number(tokens[i - 3]);
            const auto g = parse_number(tokens[i - 2]);
            const auto b = parse_number(tokens[i - 1]);
            if (r && g && b) out.color = {*r, *g, *b};
        } else if (op == "Tf") {
            // A size of 0, which PDF form fields use for automatic sizing, is skipped, so the
            // earlier or default size stays.
            if (const auto size = parse_number(tokens[i - 1]); size && *size > 0) out.size = *size;
        }
    }
    // Limits are applied after the loop to the values that won: a size of 1000 becomes 400, and a
    // colour component of 1.5 becomes 1.
    out.size = std::min(out.size, 400.0);
    for (double& c : out.color)
        c = std::clamp(c, 0.0, 1.0);
    return out;
}

// Turns k points into k - 1 cubic Bézier segments through every point, with Catmull-Rom tangents.
// For (0,0), (6,0), (12,6) the first segment has controls (1,0) and (4,-1) and ends at (6,0).
// Segments hold no start point, so the path must first be moved to points[0]. Fewer than two
// points give no segments.
std::vector<CubicSegment> smooth_segments(std::span<const Point> points) {
    std::vector<CubicSegment> out;
    const std::size_t k = points.size();
    if (k < 2) return out;
    out.reserve(k - 1);
    auto at = [&](std::size_t i, int offset) -> const Point& {
        // Neighbours past either end are the end points themselves.
        if (offset < 0 && i == 0) return points[0];
        const std::size_t j = offset < 0 ? i - 1 : i + static_cast<std::size_t>(offset);
        // On the last segment i + 2 lies one past the end and is held at the last point.
        return points[std::min(j, k - 1)];
    };
    for (std::size_t i = 0; i + 1 < k; ++i) {
        const Point& p0 = at(i, -1);
        const Point& p1 = points[i];
        const Point& p2 = points[i + 1];
        const Point& p3 = at(i, 2);
        out.push_back(
            {{p1.first + (p2.first - p0.first) / 6, p1.second + (p2.second - p0.second) / 6},
             {p2.first - (p3.first - p1.first) / 6, p2.second - (p3.second - p1.second) / 6},
             p2});
    }
    return out;
}

namespace detail {

// Appends the stored measurement text to the drawing as one BT…ET block and sets its fonts. An
// annotation of another subtype, or without a text value, leaves the drawing untouched.
void measurement_label(const DrawContext& ctx, AppearanceDrawing& drawing) {
    if (ctx.subtype != "Line" && ctx.subtype != "Polygon" && ctx.subtype != "PolyLine") return;
    const Object* value = ctx.dict->get(keys::kMeasureValue);
    const auto* s = value ? value->as_string() : nullptr;
    if (s == nullptr) return;
    const std::string text = s->to_text();
    // A longer text is no label of ours: it is left out, not cut.
    if (char_count(text) > kMaxLabelChars) return;
    const double size = 10;
    // Units in any script: what WinAnsi lacks is drawn with a covering face, shaped.
    covered::Writer writer;
    const double w = writer.width(text, size);
    // Centred just inside the edge that is on top of the page as shown, reading left to right
    // there: the text turns with the page's quarter turn.
    const Box& r = ctx.rect;
    const double cx = (r[0] + r[2]) * 0.5;
    const double cy = (r[1] + r[3]) * 0.5;
    std::string matrix;
    // For a rectangle 100 100 300 200 and a text 40 wide, the text starts at 180,188 unturned, at
    // 112,130 for 90, at 220,112 for 180 and at 288,170 for 270. The baseline stays 12 units
    // inside the chosen edge.
    switch (quarter_turn(ctx.dict->get(keys::kTextRotate))) {
    case 90:
        matrix = fmt::format("0 1 -1 0 {} {}", n(r[0] + 12), n(cy - w * 0.5));
        break;
    case 180:
        matrix = fmt::format("-1 0 0 -1 {} {}", n(cx + w * 0.5), n(r[1] + 12));
        break;
    case 270:
        matrix = fmt::format("0 -1 1 0 {} {}", n(r[2] - 12), n(cy + w * 0.5));
        break;
    default:
        matrix = fmt::format("{} {} Td", n(cx - w * 0.5), n(r[3] - 12));
        break;
    }
    // The unturned case already ends in Td, a plain move; the turned ones are six-number matrices
    // and need Tm.
    if (!matrix.ends_with("Td")) matrix += " Tm";
    drawing.content +=
        fmt::format("{}BT /Helv {} Tf {} ", rg(ctx.color.value_or(kMeasureBlue)), n(size), matrix);
    drawing.content += writer.show(text, size, covered::right_to_left(text));
    drawing.content += " ET\n";
    Object fonts = helvetica_resource();
    // The placeholders join Helv in the same dictionary, so this must come before fonts is moved
    // into the resources.
    writer.add_placeholders(*fonts.as_dict_mut());
    drawing.resources.set("Font", std::move(fonts));
}

} // namespace detail

// Reads the shared properties into a DrawContext, lets the helper for the subtype draw, then wraps
// the content as a form. Returns nullopt when the annotation is malformed, of a kind not drawn
// here, or has a look that cannot be reproduced.
std::optional<Stream> build(const Dict& annot) {
    // A measured annotation without a stored label text cannot have its label drawn again, so no
    // appearance is built.
    if (annot.get("Measure") != nullptr && annot.get(keys::kMeasureValue) == nullptr)
        return std::nullopt;
    DrawContext ctx;
    ctx.dict = &annot;
    const auto subtype = annot.name("Subtype");
    if (!subtype) return std::nullopt;
    ctx.subtype = *subtype;
    const auto rect = nums(annot, "Rect");
    if (!rect || rect->size() != 4) return std::nullopt;
    const auto& r = *rect;
    // The corners may come in any order: 300 200 100 100 becomes 100 100 300 200. Later code
    // relies on lower left coming first.
    ctx.rect = {std::fmin(r[0], r[2]), std::fmin(r[1], r[3]), std::fmax(r[0], r[2]),
                std::fmax(r[1], r[3])};

    if (const Object* be = annot.get("BE")) {
        const Dict* effect = lookup::dict_of(*be);
        if (effect != nullptr && effect->name("S") == std::string_view("C")) {
            // Cloudy borders are drawn for polygons only; another shape is given up rather than
            // drawn with a plain border.
            if (ctx.subtype != "Polygon") return std::nullopt;
            ctx.cloudy = true;
        }
    }
    if (const auto ca = number(annot.get("CA"))) ctx.opacity = std::clamp(*ca, 0.0, 1.0);
    const ColorEntry c = color(annot, "C");
    // A broken /C ends the build, while a missing one leaves ctx.color empty, so that drawing code
    // can pick its own default.
    if (c.kind == ColorEntry::Kind::Invalid) return std::nullopt;
    if (c.kind == ColorEntry::Kind::Rgb) ctx.color = c.rgb;
    ctx.width = border_width(annot);

    AppearanceDrawing drawing;
    // The state must come first in the content, since it affects only what is painted after it.
    // Highlights multiply so that the text beneath stays readable.
    if (auto gs = ext_gstate(ctx.subtype == "Highlight", ctx.opacity)) {
        drawing.resources.set("ExtGState", Object(std::move(*gs)));
        drawing.content += "/GS0 gs\n";
    }

    const std::string_view s = ctx.subtype;
    // These four kinds return the helper's own result and never reach the overlay, label and form
    // steps below.
    if (s == "Text") return draw_icon(ctx, "Note", kNoteYellow, drawing);
    if (s == "FileAttachment") return draw_icon(ctx, "PushPin", kAttachmentBlue, drawing);
    if (s == "Stamp") return draw_stamp(ctx, drawing);
    if (s == "FreeText") return draw_free_text(ctx, drawing);
    bool drew = false;
    if (s == "Highlight" || s == "Underline" || s == "StrikeOut" || s == "Squiggly") {
        drew = draw_markup(ctx, drawing);
    } else if (s == "Square" || s == "Circle") {
        draw_box(ctx, drawing);
        drew = true;
    } else if (s == "Caret") {
        draw_caret(ctx, drawing);
        drew = true;
    } else if (s == "Redact") {
        drew = draw_redaction(ctx, drawing);
    } else if (s == "Line") {
        drew = draw_line(ctx, drawing);
    } else if (s == "Polygon" || s == "PolyLine") {
        drew = draw_polygon(ctx, drawing);
    } else if (s == "Ink") {
        drew = draw_ink(ctx, drawing);
    }
    // Links, pop-ups, widgets and unknown kinds have no drawing.
    if (!drew) return std::nullopt;

    // Later content paints over earlier content: the overlay covers the shape and the label covers
    // both. The form is made last because the label still adds to the content and the resources.
    drawing.content += drawing.overlay;
    detail::measurement_label(ctx, drawing);
    return form(ctx.rect, drawing.content, std::move(drawing.resources));
}

} // namespace quorvant_annot::appearance
