// The form-filling marks on a page: the frame around the focused widget, the new values of
// fields whose page has not been drawn again yet (the page picture still shows the old ones),
// the hover outline, and the highlight of every fillable widget.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "quorvant_forms/af/format.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace quorvant_ui::tools::forms_ui {

namespace tk = quorvant_toolkit;
namespace ov = canvas::overlays;
using canvas::Rgba;
using quorvant_forms::FieldKind;
using quorvant_forms::Widget;

namespace {

constexpr Rgba kValueBg{255, 255, 244, 255};
constexpr Rgba kValueBorder{180, 180, 180, 255};
constexpr Rgba kSelectedRow{153, 192, 220, 255};
constexpr Rgba kBlack{0, 0, 0, 255};
// Each channel is that of kHighlightLine scaled by 48/255 and rounded (110 to 21, 142 to 27, 245
// to 46), so the two need changing together.
constexpr Rgba kHighlightFill{21, 27, 46, 48};
constexpr Rgba kHighlightLine{110, 142, 245, 255};
constexpr Rgba kRequiredLine{227, 34, 34, 255};
constexpr Rgba kWorkingWash{236, 236, 236, 230};
constexpr Rgba kWorkingText{90, 90, 90, 255};
// The Required bit of a PDF field's flags.
constexpr std::uint32_t kRequired = 0x2;
// Bounds the row count before it is converted from a double; list_row in edits.cpp uses the same
// cap.
constexpr std::uint64_t kMaxRows = 10000;

// Must equal the fallback in list_row in edits.cpp, or clicks and painted rows part ways for
// widgets without list_rows.
const quorvant_forms::appearance::ListRows kDefaultRows{0, 2.0, 13.8, 12.0};

// One bullet per UTF-8 code point: bytes of the form 10xxxxxx continue a character and are
// skipped, so a two-byte é gives one bullet, not two.
std::string bullets(std::string_view text) {
    std::string out;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) out += "\u2022";
    return out;
}

// Option indexes in the order of the field's values, not sorted. A value matching no option is
// left out, and one matching several takes the first.
std::vector<std::uint64_t> selected_rows(const Field& f) {
    std::vector<std::uint64_t> out;
    for (const std::string& v : f.value) {
        for (std::size_t i = 0; i < f.options.size(); ++i) {
            if (f.options[i].first == v) {
                out.push_back(i);
                break;
            }
        }
    }
    return out;
}

// Greedy wrap at spaces and line breaks, measured with the painter's font.
std::vector<std::string> wrap(ov::OverlayPainter& p, std::string_view text, float size, float width) {
    // There is always at least one line: empty text gives one empty line, and a closing line break
    // adds another.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view para =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        std::string cur;
        std::size_t at = 0;
        while (true) {
            const std::size_t sp = para.find(' ', at);
            const std::string_view word =
                para.substr(at, sp == std::string_view::npos ? std::string_view::npos : sp - at);
            std::string tried = cur.empty() ? std::string(word) : cur + " " + std::string(word);
            const auto m = p.text_size(tried, size);
            // A word is moved down only when the line already holds something, so a word wider
            // than the box gets its own line and is not split. If the text cannot be measured, the
            // line goes on unbroken.
            if (!cur.empty() && m && m->x > width) {
                lines.push_back(std::move(cur));
                cur = std::string(word);
            } else {
                cur = std::move(tried);
            }
            if (sp == std::string_view::npos) break;
            at = sp + 1;
        }
        // The rest of the paragraph, which the loop above has not pushed yet.
        lines.push_back(std::move(cur));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

// Paints an opaque box over the old value in the page picture, then the new text on top. An empty
// value stops after the box, which is what makes a cleared field look cleared.
void text_value(ov::OverlayPainter& p, const Field& f, std::uint64_t wi, const tk::Rect& r, float z) {
    p.rect(r, 1, kValueBg, 1.0f, kValueBorder, ov::Place::Inside);
    if (f.value.empty() || f.value.front().empty()) return;
    // The text the new appearance shows: a standard format's display of the value (the value
    // itself stays as typed), else a choice's display text; a custom format script runs only
    // in the appearance, so its field shows the value until the picture arrives.
    const bool formatted =
        f.value.size() == 1 &&
        !std::holds_alternative<quorvant_forms::af::Format::None>(f.actions.format.base());
    const std::string text =
        formatted ? quorvant_forms::af::format::format_value(f.actions.format, f.value.front())
        : f.kind == FieldKind::Combo ? f.display_value()
                                     : f.value.front();
    // Masking comes after formatting and before sizing, so the bullets are what gets measured and
    // drawn.
    const std::string shown = (f.flags & flag::kPassword) ? bullets(text) : text;
    // Text that cannot be measured counts as having no size, so field_text_size gets a number in
    // any case.
    const LineMeasure measure = [&p](std::string_view t, float s) {
        return p.text_size(t, s).value_or(tk::Vec2{0, 0});
    };
    // field_text_size works at page scale; z brings the size to the screen, where it is held
    // between 3 and 64.
    const float size = std::clamp(static_cast<float>(field_text_size(f, wi, shown, measure)) * z, 3.0f, 64.0f);
    const bool multi = f.kind == FieldKind::Text && (f.flags & flag::kMultiline);
    // Only multiline text fields wrap. The width leaves a margin that grows with the zoom and is
    // kept at 1 or more for very narrow boxes.
    const std::vector<std::string> lines =
        multi ? wrap(p, shown, size, std::max(1.0f, r.width() - 6 * z)) : std::vector<std::string>{shown};
    float y = r.min.y + 1;
    for (const std::string& line : lines) {
        const tk::Vec2 m = p.text_size(line, size).value_or(tk::Vec2{0, size * 1.2f});
        float x = r.min.x + 3;
        // A quadding of 1 centres the line and 2 sets it against the right edge; other values keep
        // the left margin.
        if (f.quadding == 1) x = r.center().x - m.x / 2;
        else if (f.quadding == 2) x = r.max.x - 3 - m.x;
        p.text({x, y}, line, size, kBlack, r);
        // Moves down by at least 1, so that lines of no measured height still reach the bottom
        // edge and end the loop.
        y += std::max(m.y, 1.0f);
        if (y > r.max.y) break;
    }
}

// Takes its rows from list_window and its measures from the same ListRows that list_row uses for
// clicks, so a painted row and the row a click picks agree.
void list_value(ov::OverlayPainter& p, const Field& f, std::uint64_t wi, const tk::Rect& r, float z) {
    p.rect(r, 1, kValueBg, 1.0f, kValueBorder, ov::Place::Inside);
    const quorvant_forms::appearance::ListRows rows = f.widgets[wi].list_rows.value_or(kDefaultRows);
    const auto [first, n] = list_window(f, wi);
    const float row_h = static_cast<float>(rows.row_height) * z;
    const float font = std::clamp(static_cast<float>(rows.font_size) * z, 6.0f, 64.0f);
    float top = r.min.y + static_cast<float>(rows.inset) * z;
    // At most the rows the widget shows: a row height of zero or less never advances.
    for (std::uint64_t i = 0; i < n && first + i < f.options.size(); ++i) {
        if (!std::isfinite(top) || !std::isfinite(row_h)) break;
        // Only whole rows are painted; one that would cross the bottom edge ends the list.
        if (top + row_h > r.max.y) break;
        const auto& [exported, shown] = f.options[first + i];
        // The wash goes down before the text, which would otherwise be covered.
        if (std::find(f.value.begin(), f.value.end(), exported) != f.value.end())
            p.rect({{r.min.x + 1, top}, {r.max.x - 1, top + row_h}}, 0, kSelectedRow, 0, kBlack,
                   ov::Place::Inside);
        p.text({r.min.x + 3, top + 0.15f * font}, shown, font, kBlack, r);
        top += row_h;
    }
}

void fresh_value(ov::OverlayPainter& p, const Field& f, std::uint64_t wi, const tk::Rect& r, float z) {
    switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::Combo:
        text_value(p, f, wi, r, z);
        break;
    case FieldKind::CheckBox: {
        p.rect(r, 1, kValueBg, 1.0f, kValueBorder, ov::Place::Inside);
        // Off is the name PDF gives the unchecked state, so it counts like no value: the box alone
        // covers the old mark.
        if (f.value.empty() || f.value.front().empty() || f.value.front() == "Off") break;
        // The heavy check mark (U+2714) as strokes: the interface font has no such glyph.
        const float size = std::clamp(0.75f * r.height(), 8.0f, 32.0f);
        const tk::Vec2 c = r.center();
        // Screen y grows downward, so the stroke drops to its lowest point and then rises to the
        // right. In a box 20 high, size is 15 and the points lie at (-5.1, 0.3), (-1.5, 4.2) and
        // (5.4, -4.5) from the centre.
        const tk::Vec2 mark[] = {{c.x - 0.34f * size, c.y + 0.02f * size},
                                 {c.x - 0.1f * size, c.y + 0.28f * size},
                                 {c.x + 0.36f * size, c.y - 0.3f * size}};
        p.path(mark, false, std::max(1.5f, 0.14f * size), kBlack);
        break;
    }
    case FieldKind::Radio: {
        p.rect(r, 1, kValueBg, 1.0f, kValueBorder, ov::Place::Inside);
        const auto& on = f.widgets[wi].on_state;
        // Only the button whose on state is the group's value gets a dot. The others stop after
        // the box, which hides the dot of an earlier pick.
        if (f.value.empty() || !on || f.value.front() != *on) break;
        const float radius = std::clamp(0.25f * std::min(r.width(), r.height()), 2.0f, 16.0f);
        p.circle(r.center(), radius, kBlack, 0, kBlack);
        break;
    }
    case FieldKind::List:
        list_value(p, f, wi, r, z);
        break;
    case FieldKind::PushButton:
    case FieldKind::Signature:
        break;
    }
}

// A widget whose field's scripts still run: washed over, with a short word saying so, so that
// the old value does not read as the answer.
void working_mark(ov::OverlayPainter& p, const tk::Rect& r) {
    // The wash is not quite opaque, so the old value stays faintly visible beneath the word.
    p.rect(r, 1, kWorkingWash, 1.0f, ov::kAccent80, ov::Place::Inside);
    const std::string word(i18n::t("Working\u2026"));
    const float size = std::clamp(r.height() * 0.6f, 6.0f, 14.0f);
    const tk::Vec2 m = p.text_size(word, size).value_or(tk::Vec2{0, size * 1.2f});
    p.text({r.min.x + 4, r.center().y - m.y / 2}, word, size, kWorkingText, r);
}

// Reads the rectangle on the page that xf describes, so the caller must have checked that the
// widget is on that page.
tk::Rect screen_rect(const canvas::xform::PageXform& xf,
                     std::span<const quorvant_render::inspect::PageInfo> pages, const Widget& w) {
    return xf.user_rect(pages, xf.page_index,
                        {static_cast<float>(w.rect[0]), static_cast<float>(w.rect[1]),
                         static_cast<float>(w.rect[2]), static_cast<float>(w.rect[3])});
}

}  // namespace

// The index of the first visible option and how many rows fit. A height of 60 with an inset of 2
// and a row height of 13.8 gives 58 / 13.8, so 4 rows. There is always at least one row, and an
// unknown widget gives the first row alone.
std::pair<std::uint64_t, std::uint64_t> list_window(const Field& field, std::uint64_t widget) {
    if (widget >= field.widgets.size()) return {0, 1};
    const Widget& w = field.widgets[widget];
    const quorvant_forms::appearance::ListRows rows = w.list_rows.value_or(kDefaultRows);
    double h = (w.rotation == 90 || w.rotation == 270) ? w.rect[2] - w.rect[0] : w.rect[3] - w.rect[1];
    // NaN is handled apart because std::max would hand it back. An infinite height passes through
    // here and is stopped by the check below, leaving one row.
    if (!(h >= 1)) h = std::isnan(h) ? 1 : std::max(h, 1.0);
    std::uint64_t n = 1;
    if (std::isfinite(h) && rows.row_height > 0) {
        const double q = std::floor((h - rows.inset) / rows.row_height);
        // A quotient below 1 or NaN keeps the single row, so nothing negative is converted.
        if (q >= 1) n = q >= static_cast<double>(kMaxRows) ? kMaxRows : static_cast<std::uint64_t>(q);
    }
    const std::vector<std::uint64_t> chosen = selected_rows(field);
    // The selected rows and the row count both go into the choice of the first row, so a change in
    // selection can scroll the list.
    const std::uint64_t first =
        quorvant_forms::appearance::ListRows::top_showing(rows.top_index, chosen, n, field.options.size()).first;
    return {first, n};
}

// Paints in two passes over the fields. The first shows the state of filling and is skipped while
// form preparation is on; the second highlights fillable widgets whenever its switch is on, and so
// lies over the fresh values of the first. Fields, page details and a valid page index are needed
// for either.
void paint_marks(ov::OverlayPainter& painter, canvas::DocView& view, canvas::PaintCx& cx,
                 const canvas::xform::PageXform& xf) {
    const auto& fields_ptr = cx.frame.form_fields;
    if (!fields_ptr || fields_ptr->empty() || !cx.frame.info) return;
    const Fields& fields = *fields_ptr;
    const std::span<const quorvant_render::inspect::PageInfo> pages(cx.frame.info->pages);
    const std::uint64_t page = xf.page_index;
    if (page >= pages.size()) return;
    // On a quarter turn the page's height runs across the screen, so it is what the screen width
    // is divided by: a 612 by 792 page turned 90 degrees and drawn 396 wide has z = 0.5. The floor
    // of 1 avoids dividing by zero.
    const bool turned = xf.rotation == 90 || xf.rotation == 270;
    const float extent = std::max(turned ? xf.view_size.y : xf.view_size.x, 1.0f);
    const float z = xf.screen.width() / extent;
    // With the pointer blocked there is no hover, so no outline appears.
    const std::optional<tk::Vec2> hover = cx.frame.pointer_blocked ? std::nullopt : cx.pointer.hover;
    const Focus* focus = view.forms.focus ? &*view.forms.focus : nullptr;
    const std::string* working = view.forms.working ? &view.forms.working->field : nullptr;

    // Step 12: the marks of filling.
    if (!cx.frame.form_prep_on) {
        for (const Field& f : fields) {
            // Kept by field and page, so every widget of the field on this page is repainted at
            // once.
            const bool fresh = view.changed_widgets.contains({f.name, page});
            for (std::size_t wi = 0; wi < f.widgets.size(); ++wi) {
                const Widget& w = f.widgets[wi];
                if (w.page != page || w.hidden) continue;
                const tk::Rect r = screen_rect(xf, pages, w);
                // Comes before the early exits below, so the focused widget keeps its frame while
                // its scripts run or its new value is painted. The rectangle is grown by 1 to
                // leave the value clear.
                if (focus && focus->field_name == f.name && focus->widget == wi)
                    painter.rect(r.expand(1), 2, ov::kNone, 2.0f, ov::kAccent, ov::Place::Outside);
                // Takes precedence over a fresh value, which the running scripts may still change.
                if (working && *working == f.name) {
                    working_mark(painter, r);
                    continue;
                }
                // Buttons and signatures have no value for fresh_value to draw, so they go on to
                // the later tests.
                const bool painted = fresh && f.kind != FieldKind::PushButton && f.kind != FieldKind::Signature;
                if (painted) {
                    fresh_value(painter, f, wi, r, z);
                    continue;
                }
                if (hover && !(f.flags & flag::kReadOnly) && f.kind != FieldKind::PushButton &&
                    f.kind != FieldKind::Signature && hover->x >= r.min.x && hover->x <= r.max.x &&
                    hover->y >= r.min.y && hover->y <= r.max.y)
                    painter.rect(r, 1, ov::kNone, 1.0f, ov::kAccent80, ov::Place::Outside);
            }
        }
    }

    // Step 13: every fillable widget, with the switch on.
    if (!view.highlight_fields) return;
    for (const Field& f : fields) {
        const bool required = f.flags & kRequired;
        const Rgba line = required ? kRequiredLine : kHighlightLine;
        const float width = required ? 2.0f : 1.0f;
        // Leaves out the whole field; a single read-only widget is left out in the loop below.
        if (f.flags & flag::kReadOnly) continue;
        for (const Widget& w : f.widgets) {
            if (w.page != page || w.hidden || w.read_only) continue;
            const tk::Rect r = screen_rect(xf, pages, w);
            if (w.round_shape) {
                const float radius = std::min(r.width(), r.height()) / 2;
                painter.circle(r.center(), radius, kHighlightFill, 0, ov::kNone);
                // The line is centred on its radius, so half its width is taken off to keep it
                // within the fill: a radius of 10 and a width of 2 draw at 9, covering 8 to 10.
                painter.circle(r.center(), std::max(radius - width / 2, 0.0f), ov::kNone, width, line);
            } else {
                painter.rect(r, 1, kHighlightFill, width, line, ov::Place::Inside);
            }
        }
    }
}

}  // namespace quorvant_ui::tools::forms_ui
