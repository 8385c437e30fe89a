// The month calendar under a date field's editor: the shown month follows the typed date while
// the arrows browse away from it, and a picked day is written in the field's own pattern.

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "quorvant_forms/af/format.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/frame_overlays.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace quorvant_ui::tools::forms_ui {

namespace tk = quorvant_toolkit;
namespace af = quorvant_forms::af::format;

namespace {

// The shown and picked years are 32-bit while today's year arrives in 64 bits. These limits clamp
// the first month shown, decide whether the Today button is offered, and stop the arrows before
// the year overflows.
constexpr std::int32_t kMaxYear = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinYear = std::numeric_limits<std::int32_t>::min();
constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
constexpr tk::Vec2 kCell{28, 22};
constexpr float kAcross = 4, kDown = 2;

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, because it indexes the table unchecked; month_grid turns away
// anything else first. February gets its 29th day from the leap rule: 2000 has one, 1900 does not.
std::uint32_t days_in(std::int64_t y, std::int64_t m) {
    static constexpr std::array<std::uint32_t, 12> kDays = {31, 28, 31, 30, 31, 30,
                                                            31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

// Days from 1970-01-01 to the civil date, in 64 bits so that any 32-bit year works.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. For 1970-01-01, y becomes 1969.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so a negative year is
    // shifted by 399 to round down: year -1 falls in era -1, and yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Days since March 1, from 0. January 1 gives (153 * 10 + 2) / 5 + 1 - 1 = 306.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves the zero from 0000-03-01 to 1970-01-01. For that date era 4 and yoe 369 give
    // doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// An out-of-range month gets the name of the nearest real one, so the header never indexes outside
// the table.
std::string_view month_name(std::int64_t m) {
    return kMonths[static_cast<std::size_t>(std::clamp<std::int64_t>(m, 1, 12) - 1)];
}

std::string date_hover(std::int64_t y, std::int64_t m, std::uint32_t d) {
    return fmt::format("{} {}, {}", i18n::tc("calendar date", month_name(m)), d, y);
}

// Only the date parts are set; a pattern that also asks for a time gets DateTime's defaults.
std::string picked(std::int32_t y, std::int32_t m, std::uint32_t d, std::string_view pattern) {
    af::DateTime t;
    t.year = y;
    t.month = static_cast<std::uint32_t>(m);
    t.day = d;
    return af::format_date(t, pattern);
}

// One day cell: selected on the accent's wash, today's number in strong text.
bool day_cell(tk::Ui& ui, std::uint32_t day, bool selected, bool today, const std::string& hover) {
    const tk::Response r =
        ui.allocate_with_id(ui.make_id("day").with(day), kCell, tk::Sense::clicks());
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const tk::Painter p = ui.painter();
    if (selected || r.hovered)
        p.rect_filled(r.rect, tk::CornerRadius::same(4),
                      selected ? t.accent_wash.color() : t.hover.color());
    const std::string text = std::to_string(day);
    tk::LabelFont font{ui.style().body_size, {}, today};
    const tk::Vec2 ts = ui.ctx().labels().measure(text, font, 0);
    // Today keeps the normal text colour even when selected, since its font already marks it.
    const tk::Color colour = selected && !today ? t.accent_strong.color() : t.text.color();
    ui.ctx().labels().paint(p, r.rect.center() - ts * 0.5f, text, font, colour, 0);
    tk::AccessNode& n = ui.access_node(r, tk::Role::Button, text);
    n.selected = selected;
    tk::tooltip(ui, r, hover);
    return r.clicked() && r.enabled;
}

}  // namespace

// An out-of-range month is read as the nearest real one: 13 counts as December and gives 11, 0
// counts as January and gives December of the year before. January of the lowest year stays put,
// as one year less would overflow.
YearMonth previous_month(YearMonth m) {
    if (m.second > 1 && m.second <= 12) return {m.first, m.second - 1};
    if (m.second > 12) return {m.first, 11};
    if (m.first == kMinYear) return {m.first, 1};
    return {m.first - 1, 12};
}

// The mirror of previous_month: 0 counts as January and gives 2, 13 counts as December and gives
// January of the next year. December of the highest year stays put.
YearMonth next_month(YearMonth m) {
    if (m.second >= 1 && m.second < 12) return {m.first, m.second + 1};
    if (m.second < 1) return {m.first, 2};
    if (m.first == kMaxYear) return {m.first, 12};
    return {m.first + 1, 1};
}

// The empty cells before the first day, with Sunday as column 0, and the number of days. A month
// out of range gets 31 days starting on Sunday, so the calendar can still draw.
MonthGrid month_grid(std::int64_t year, std::int64_t month) {
    if (month < 1 || month > 12 || year < kMinYear || year > kMaxYear) return {0, 31};
    const std::int64_t days = days_from_civil(year, month, 1);
    // 1970-01-01 was a Thursday.
    const std::int64_t weekday = ((days + 4) % 7 + 7) % 7;
    return {static_cast<std::uint32_t>(weekday), days_in(year, month)};
}

// Returns the text for a day clicked in this frame and leaves putting it into the editor to the
// caller. The shown month lives in the focus between frames: it is read first, moved by typing or
// by the arrows, and stored again once the area has run. Without a focused field nothing is drawn.
std::optional<std::string> calendar(tk::Ui& ui, canvas::DocView& view, std::string_view pattern,
                                    const Day& today, const tk::Rect& editor) {
    if (!view.forms.focus) return std::nullopt;
    Focus& focus = *view.forms.focus;
    const std::optional<af::DateTime> parsed = af::parse_date(focus.text, pattern);
    // calendar_text is the editor's text as the calendar last saw it. Without this comparison a
    // date standing in the editor would pull the month back on every frame: with a March date
    // typed, the arrow to April holds until the text changes.
    const bool changed = !focus.calendar_text || *focus.calendar_text != focus.text;
    const auto today_year =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(today.year, kMinYear, kMaxYear));
    YearMonth shown;
    if (focus.shown_month) {
        shown = *focus.shown_month;
        // Changed text that does not parse, such as a half-typed date, leaves the month where it
        // is.
        if (parsed && changed) shown = {parsed->year, static_cast<std::int32_t>(parsed->month)};
    } else if (parsed) {
        shown = {parsed->year, static_cast<std::int32_t>(parsed->month)};
    } else {
        shown = {today_year, static_cast<std::int32_t>(today.month)};
    }
    if (changed) focus.calendar_text = focus.text;

    tk::Context& ctx = ui.ctx();
    std::optional<std::string> out;
    tk::AreaOptions o;
    o.id = canvas::layer_id("date-picker", view.doc);
    o.order = tk::Order::Foreground;
    o.pos = {editor.min.x, editor.max.y + 2};
    const tk::Response area = tk::area(ctx, o, [&](tk::Ui& inner) {
        inner.horizontal([&](tk::Ui& row) {
            const tk::Response back = row.button("\u2039", tk::ButtonClass::Frameless);
            tk::tooltip(row, back, i18n::t("Previous month"));
            // The arrows act before the grid is worked out, so a click changes the days in the
            // same frame.
            if (back.clicked()) shown = previous_month(shown);
            row.label(fmt::format("{} {}", i18n::t(month_name(shown.second)), shown.first));
            const tk::Response fwd = row.button("\u203a", tk::ButtonClass::Frameless);
            tk::tooltip(row, fwd, i18n::t("Next month"));
            if (fwd.clicked()) shown = next_month(shown);
        });
        const MonthGrid g = month_grid(shown.first, shown.second);
        inner.push_id("date-grid", [&](tk::Ui& grid) {
            grid.set_spacing({kAcross, kDown});
            grid.horizontal([&](tk::Ui& row) {
                row.set_spacing({kAcross, kDown});
                for (const std::string_view d : kWeekdays) {
                    const tk::Rect cell = row.allocate_space(kCell);
                    std::string_view text = i18n::tc("calendar weekday", d);
                    // Getting the key itself back is taken as no translation in this context, so
                    // the general lookup is tried.
                    if (text == d) text = i18n::t(d);
                    row.put(cell, [&](tk::Ui& c) { c.label(text); });
                }
            });
            // Blanks count toward the weeks, rounded up: 6 blanks and 31 days make 37 cells and 6
            // rows, while 28 days starting on Sunday need 4.
            const std::uint32_t cells = g.blanks + g.days;
            const std::uint32_t rows = (cells + 6) / 7;
            for (std::uint32_t r = 0; r < rows; ++r) {
                grid.horizontal([&](tk::Ui& row) {
                    row.set_spacing({kAcross, kDown});
                    for (std::uint32_t c = 0; c < 7; ++c) {
                        const std::uint32_t i = r * 7 + c;
                        if (i < g.blanks || i >= cells) {
                            // A blank still takes its space, or the days after it would slide out
                            // of their weekday columns.
                            row.allocate_space(kCell);
                            continue;
                        }
                        const std::uint32_t day = i - g.blanks + 1;
                        const bool selected = parsed && parsed->year == shown.first &&
                                              static_cast<std::int32_t>(parsed->month) == shown.second &&
                                              parsed->day == day;
                        // Compared with the unclamped year, so a starting month that had to be
                        // clamped marks no day as today.
                        const bool is_today = today.year == shown.first &&
                                              static_cast<std::int64_t>(today.month) == shown.second &&
                                              today.day == day;
                        if (day_cell(row, day, selected, is_today,
                                     date_hover(shown.first, shown.second, day)))
                            out = picked(shown.first, shown.second, day, pattern);
                    }
                });
            }
        });
        // Outside these limits the narrowing of the year below would pick a different date.
        if (today.year >= kMinYear && today.year <= kMaxYear) {
            inner.add_space(4);
            const tk::Response t = inner.button(i18n::t("Today"), tk::ButtonClass::Frameless);
            tk::tooltip(inner, t, date_hover(today.year, today.month, today.day));
            if (t.clicked())
                out = picked(static_cast<std::int32_t>(today.year),
                             static_cast<std::int32_t>(today.month), today.day, pattern);
        }
    });
    if (view.forms.focus) {
        view.forms.focus->shown_month = shown;
        view.forms.focus->calendar_rect = area.rect;
    }
    return out;
}

}  // namespace quorvant_ui::tools::forms_ui
