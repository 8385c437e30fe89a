// A comment's text and a text box's font size, with the box fitted to the text.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/info.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/undrawn.hpp"

#include "quorvant_annot/appearance/covered.hpp"
#include "modify_internal.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace quorvant_annot::modify {
namespace {

using namespace detail;

// Line height as a multiple of the font size: at size 10 each line takes 12.
constexpr double kLineHeight = 1.2;

// Text as the drawing measures it: shaped where it needs shaping.
double shaped_width(std::string_view text, double size) {
    return appearance::covered::Writer().width(text, size);
}

// The width of the widest line of the text: lines end at line feeds (a carriage return before
// one is dropped, a final line feed starts no line).
double widest_line(std::string_view text, double size) {
    double widest = 0;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        // Only a carriage return in front of a line feed is dropped; one at the very end of the
        // text belongs to the last line and is measured.
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        widest = std::max(widest, shaped_width(line, size));
        if (lf == std::string_view::npos) break;
        // If the line feed was the last character, the text is now empty and the loop ends without
        // measuring another line.
        text.remove_prefix(lf + 1);
    }
    return widest;
}

} // namespace

// Keeps the left and top edges and, if usable, the width, and finds the bottom from the number of
// wrapped lines. It reads the font size from the document, so a new size must be stored before the
// call. The result is the box without a callout's line, as apply_text_box expects; nothing is
// written here.
std::optional<Rect> fitted_box(const Doc& doc, ObjRef annot, std::string_view text) {
    const Dict d = lookup::annot_dict(doc, annot);
    const double f = appearance::parse_da(d).size;
    // Padding of both sides together. A border width of 2 gives (2 + 2) * 2 = 8, and a width of 1
    // gives the same 6 as having none stored.
    double p = 6;
    if (const Dict* bs = d.get("BS") ? lookup::dict_of(*d.get("BS")) : nullptr) {
        if (const Object* w = bs->get("W"); w && w->as_f64()) p = (std::fmax(*w->as_f64(), 0) + 2) * 2;
    }
    // Counts the entries before reading them, so an array of five gives nothing, where
    // direct_numbers would return what it finds.
    const auto strict = [&](std::string_view key) -> std::optional<std::vector<double>> {
        const Object* v = d.get(key);
        const Array* a = v ? v->as_array() : nullptr;
        if (a == nullptr || a->size() != 4) return std::nullopt;
        return quorvant_cos::object::f64s_strict(*a);
    };
    const auto rect = strict("Rect");
    if (!rect || !std::all_of(rect->begin(), rect->end(), [](double v) { return std::isfinite(v); }))
        return std::nullopt;
    double x0 = (*rect)[0];
    double y0 = (*rect)[1];
    double x1 = (*rect)[2];
    double y1 = (*rect)[3];
    // A callout's /Rect also takes in its line, so the insets are taken off to get back to the box
    // that apply_text_box started from.
    if (d.get("CL") != nullptr) {
        const auto rd = strict("RD");
        // A NaN fails this comparison too, so it is refused along with negative insets.
        if (!rd || !std::all_of(rd->begin(), rd->end(), [](double v) { return v >= 0; }))
            return std::nullopt;
        x0 += (*rd)[0];
        y0 += (*rd)[1];
        x1 -= (*rd)[2];
        y1 -= (*rd)[3];
    }
    const double left = std::fmin(x0, x1);
    const double top = std::fmax(y0, y1);
    double width = x1 - x0;
    // Without a usable width the widest line sets it, held between 40 and 300 so that long lines
    // wrap.
    if (!std::isfinite(width) || width < 1)
        width = std::clamp(widest_line(text, f) + p + 4, 40.0, 300.0);
    // Empty text still counts as one line, so the box keeps a height, and the wrapping width is
    // kept at 1 or more when the padding exceeds the box.
    const std::size_t lines =
        std::max<std::size_t>(quorvant_fonts::wrap_with(text, f, std::fmax(width - p, 1),
                                                        shaped_width)
                                  .size(),
                              1);
    // With the top at 700, size 10, two lines and padding 6, the bottom is 700 - 24 - 6 - 2 = 668.
    return Rect{left, top - kLineHeight * f * static_cast<double>(lines) - p - 2, left + width,
                top};
}

// Only a text box shows its text on the page, so other subtypes are finished once the text is
// stored. A text box is then fitted to the new text and drawn again.
Result<void> set_contents(Doc& doc, std::uint64_t page, std::uint64_t index,
                          std::string_view text, const Meta& meta) {
    const auto refs = lookup::annot_ref(doc, page, index);
    if (!refs) return std::unexpected(refs.error());
    const ObjRef annot = refs->second;
    const bool free_text = lookup::annot_dict(doc, annot).name("Subtype") ==
                           std::string_view("FreeText");
    // A character no face draws would show as "?": refused with its name, before anything
    // changes, as when the comment is posted.
    if (free_text) {
        if (const auto c = appearance::covered::first_uncovered(text))
            return std::unexpected(AnnotError::undrawable(
                quorvant_fonts::undrawable_message("the comment's text", *c)));
    }
    QV_TRY(change_object(doc, annot, [&](Dict& d) {
        d.set("Contents", Object(quorvant_cos::PdfString::text(text)));
        // /RC holds a formatted copy of the text that would no longer match /Contents, so it is
        // removed from the other subtypes.
        if (free_text) {
            rich_text(d);
        } else {
            (void)d.remove("RC");
        }
        touch(d, meta);
    }));
    if (!free_text) return {};
    // Must follow the change above; `true` tells apply_text_box that the text is the one just
    // written.
    if (const auto box = fitted_box(doc, annot, text))
        return apply_text_box(doc, annot, *box, meta, true);
    // No box could be worked out, so /Rect stays and only the drawing is renewed.
    return draw::draw_appearance(doc, annot);
}

// Stores the new size first, since fitted_box reads it back from the document, and then fits and
// redraws the box.
Result<void> set_font_size(Doc& doc, std::uint64_t page, std::uint64_t index, double size,
                           const Meta& meta) {
    const auto refs = lookup::annot_ref(doc, page, index);
    if (!refs) return std::unexpected(refs.error());
    const ObjRef annot = refs->second;
    if (locked(doc, annot)) return refuse("the comment is locked");
    const Dict before = lookup::annot_dict(doc, annot);
    if (before.name("Subtype") != std::string_view("FreeText"))
        return refuse("only text boxes, typewriter text and callouts have a font size");
    if (!std::isfinite(size) || size < 1 || size > 400)
        return refuse("font size must be 1\u2013400 pt");
    QV_TRY(refuse_foreign_text(doc, before));
    QV_TRY(change_object(doc, annot, [&](Dict& d) {
        // Taken from the old /DA before it is replaced, so the text keeps its colour.
        const Rgb c = appearance::parse_da(d).color;
        d.set("DA", Object::string(fmt::format("{} {} {} rg /Helv {} Tf", n(c[0]), n(c[1]),
                                               n(c[2]), n(size))));
        rich_text(d);
        touch(d, meta);
    }));
    const Dict now = lookup::annot_dict(doc, annot);
    const std::string text = info::text_value(doc, now, "Contents").value_or("");
    Result<void> done;
    if (auto box = fitted_box(doc, annot, text)) {
        // The bottom may move down but not up: with the old bottom at 600 and a fitted one at 640,
        // it stays at 600, so a smaller font doesn't shrink the box. A callout is left out because
        // the bottom of its /Rect may belong to the line.
        if (const auto r = direct_numbers(now, "Rect");
            r && r->size() >= 4 && now.get("CL") == nullptr)
            (*box)[1] = std::fmin((*box)[1], std::fmin((*r)[1], (*r)[3]));
        done = apply_text_box(doc, annot, *box, meta, false);
    } else {
        done = draw::redraw_or_restore(doc, annot, before);
    }
    // apply_text_box read its own copy after the new size was stored, so going back to that copy
    // would keep the size. This puts back the dictionary from before the whole operation.
    if (!done) restore(doc, annot, before);
    return done;
}

} // namespace quorvant_annot::modify
