// The "Text Field Table" window's body: the table's settings, how the width is shared between
// the columns, a name pattern per column, and what the settings make.

#include "quorvant_ui/tools/field_table_ui.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quorvant_forms/types.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::tools::field_table_ui {

namespace tk = quorvant_toolkit;

namespace {

// Used for the message shown when the settings cannot be turned into an edit.
constexpr tk::Color kRed{209, 59, 59, 255};
constexpr tk::Color kAccent{20, 115, 230, 255};
// A minimum, not a fixed width: a longer label widens its own cell and pushes the control right
// instead of running under it.
constexpr float kLabelColumn = 120;

// One line (or a paragraph wrapped at `wrap`) of text in a font, reported as a label.
tk::Response text(tk::Ui& ui, std::string_view s, const tk::LabelFont& font, tk::Color colour,
                  float wrap = 0) {
    tk::LabelPainter& labels = ui.ctx().labels();
    // Measured with the same font and wrap as the paint call below, so the space allocated matches
    // what is drawn. A wrap of 0 means a single line.
    const tk::Vec2 size = labels.measure(s, font, wrap);
    tk::Response r = ui.allocate(size, tk::Sense::hover());
    labels.paint(ui.painter(), r.rect.min, s, font, colour, wrap);
    // Painted text is no widget of its own, so the words are reported here for accessibility.
    ui.access_node(r, tk::Role::Label, s);
    return r;
}

tk::LabelFont strong() {
    tk::LabelFont f;
    f.size = 13;
    f.family = "semibold";
    f.strong = true;
    return f;
}

tk::LabelFont sized(float size, std::string family = {}) {
    tk::LabelFont f;
    f.size = size;
    f.family = std::move(family);
    return f;
}

// A label in the grid's left column, then the control.
void field_table_row(tk::Ui& ui, std::string_view label, const theme::Tokens& t,
              const std::function<void(tk::Ui&)>& control) {
    ui.horizontal([&](tk::Ui& row) {
        const tk::LabelFont font = sized(row.style().body_size);
        const tk::Vec2 size = row.ctx().labels().measure(label, font, 0);
        tk::Response r = row.allocate({std::max(kLabelColumn, size.x), 24}, tk::Sense::hover());
        // Centres the label in the row's height. In a 24 high row a 16 high label starts 4 below
        // the top.
        row.ctx().labels().paint(row.painter(), {r.rect.min.x, r.rect.center().y - size.y / 2},
                                 label, font, t.text.color(), 0);
        row.access_node(r, tk::Role::Label, label);
        row.add_space(14);
        control(row);
    });
    ui.add_space(8);
}

// Minus and plus move the value by 1, the field between them by dragging. Returns whether the
// value differs from the one passed in, so pressing minus at `lo` returns false, while a value
// that arrives out of range is pulled in and counts as a change.
bool stepper_with(tk::Ui& ui, std::string_view id, double& value, double lo, double hi,
                  std::string_view suffix) {
    const double before = value;
    // The caller's id scopes the "less" and "more" buttons, which have the same names in every
    // stepper.
    ui.push_id(id, [&](tk::Ui& in) {
        in.horizontal([&](tk::Ui& row) {
            if (row.button_id(row.make_id("less"), "-").clicked()) value = std::max(value - 1, lo);
            if (suffix.empty()) {
                (void)row.drag_value(value, 0.5, lo, hi, 1);
            } else {
                (void)row.drag_value(value, 0.5, lo, hi, 1, suffix);
            }
            if (row.button_id(row.make_id("more"), "+").clicked()) value = std::min(value + 1, hi);
        });
    });
    value = std::clamp(value, lo, hi);
    return !(value == before);
}

// Takes a fraction, not a percentage: 0.25 gives "25%". Each share is rounded by itself, so three
// equal columns read 33% each and add up to 99.
std::string percent(double share) { return fmt::format("{:.0f}%", share * 100); }

// The bar that shows how the width is shared and whose dividers move the boundaries.
void column_strip(tk::Ui& ui, std::vector<quorvant_forms::table::TableColumn>& columns,
                  const theme::Tokens& t) {
    // The floor of 100 also keeps the division by `width` below away from zero in a very narrow
    // window.
    const float width = std::max(ui.available_size().x, 100.0f);
    const tk::Rect bar = ui.allocate_space({width, 28});
    const std::size_t n = columns.size();
    std::optional<std::size_t> active;
    if (n > 1) {
        // Read once before any divider is handled, so all hit areas come from the same layout even
        // when one divider moves during the loop.
        const std::vector<double> before = shares(columns);
        double edge = 0;
        // Half the width of a divider's grab area: half an average column, held between 2 and 8. A
        // 300 wide bar with 3 columns gives 50, cut to 8; a 100 wide bar with 50 columns gives 1,
        // raised to 2.
        const float hw = std::min(8.0f, std::max(2.0f, width / static_cast<float>(n) / 2));
        for (std::size_t i = 0; i + 1 < n; ++i) {
            edge += before[i];
            const float b = bar.min.x + static_cast<float>(edge) * width;
            // Cut off at the bar's ends, so a divider next to an edge cannot be grabbed outside
            // the bar.
            const tk::Rect hit{{std::max(b - hw, bar.min.x), bar.min.y},
                               {std::min(b + hw, bar.max.x), bar.max.y}};
            const tk::Id id = ui.make_id("field table divider").with(static_cast<std::uint64_t>(i));
            const tk::Response r = ui.interact(hit, id, tk::Sense::click_and_drag());
            // A divider is announced with the name and share of the column on its left.
            tk::AccessNode& node = ui.access_node(r, tk::Role::Splitter, column_label(i));
            node.value = std::round(before[i] * 100);
            node.value_text = percent(before[i]);
            // The movement as a fraction of the bar's width: dragging 30 along a 300 wide bar
            // gives 0.1. An arrow key adds or takes 0.01.
            double d = 0;
            if (r.dragged()) d = r.drag_delta().x / width;
            const bool focused = ui.ctx().has_focus(id);
            if (focused) {
                tk::InputState& input = ui.ctx().input();
                // The key is consumed so that nothing handled later reacts to the same press.
                if (input.consume_key(tk::Modifiers{}, tk::Key::ArrowLeft) > 0) d -= 0.01;
                if (input.consume_key(tk::Modifiers{}, tk::Key::ArrowRight) > 0) d += 0.01;
            }
            if (d != 0) move_divider(columns, i, d);
            if (r.hovered || r.dragged()) ui.ctx().set_cursor(tk::CursorIcon::ResizeEast);
            if (r.hovered || r.dragged() || focused) active = i;
        }
    }

    const tk::Painter p = ui.painter();
    // Read again after the dividers were handled, so a drag shows in the same frame it is made.
    const std::vector<double> now = shares(columns);
    double edge = 0;
    const tk::LabelFont pct = sized(11, "medium");
    for (std::size_t i = 0; i < n; ++i) {
        const float left = bar.min.x + static_cast<float>(edge) * width;
        edge += now[i];
        // The last segment ends at the bar's own edge, so rounding in the summed shares leaves no
        // gap there.
        const float right = i + 1 == n ? bar.max.x : bar.min.x + static_cast<float>(edge) * width;
        const tk::Rect seg{{left, bar.min.y}, {right, bar.max.y}};
        p.rect_filled(seg, {}, kAccent.faded(i % 2 == 0 ? 0.11f : 0.055f));
        // Narrower segments get no percentage, and a wider text is clipped to its segment.
        if (right - left > 32) {
            const std::string s = percent(now[i]);
            const tk::Vec2 size = ui.ctx().labels().measure(s, pct, 0);
            ui.ctx().labels().paint(p.with_clip(seg), seg.center() - size * 0.5f, s, pct,
                                    t.text.color(), 0);
        }
    }
    p.rect_stroke(bar, tk::CornerRadius::same(3), {1, t.border.color()}, tk::StrokeKind::Inside);
    // The sum restarts for a second pass, which draws the dividers over all the fills and the
    // border.
    edge = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        edge += now[i];
        const float x = bar.min.x + static_cast<float>(edge) * width;
        // `active` is empty when no divider is hovered, dragged or focused, and an empty optional
        // equals no index.
        const bool on = active == i;
        p.line({x, bar.min.y + 1}, {x, bar.max.y - 1},
               on ? tk::Stroke{3, kAccent} : tk::Stroke{1.5f, t.border.color()});
    }
}

// The names of the cells as a preview: one, two, or the first two and the last.
std::string names_preview(const std::vector<Cell>& cells) {
    // Must come first, as `back()` below needs at least one cell. Five cells a1 to a5 give "a1, a2
    // … a5".
    if (cells.empty()) return {};
    if (cells.size() == 1) return cells[0].name;
    if (cells.size() == 2) return cells[0].name + ", " + cells[1].name;
    return cells[0].name + ", " + cells[1].name + " \u2026 " + cells.back().name;
}

std::string said(const TableError& e) {
    // The error supplies English text and this callback turns it into the user's language.
    return e.said([](std::string_view english) { return std::string(i18n::t(english)); });
}

// Each name is edited in place in the draft. The text field's id comes from the column's index,
// not its name, so it stays the same while the name is typed.
void column_list(tk::Ui& ui, FieldTableDraft& draft, const Laid& laid, const theme::Tokens& t) {
    auto& columns = draft.table.columns;
    const std::vector<double> share = shares(columns);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string label = column_label(i);
        ui.horizontal([&](tk::Ui& row) {
            (void)text(row, label, strong(), t.text.color());
            std::string width = "\u2014";
            // Cell i stands for column i, so the first cells are read as the first row. With no
            // cells, or too few, the dash stays.
            if (laid.cells && laid.cells->size() > i) {
                const auto& r = (*laid.cells)[i].rect;
                // The width is the rectangle's right minus its left: 100 to 250.5 shows as 150.5
                // pt.
                width = fmt::format("{:.1f} pt \u00b7 {}", r[2] - r[0], percent(share[i]));
            }
            row.horizontal_rtl([&](tk::Ui& right) {
                (void)text(right, width, sized(11), t.text_secondary.color());
            });
        });
        (void)tk::TextEdit::single_line(columns[i].name)
            .id_salt("field table column " + std::to_string(i))
            .label(label)
            .desired_width(ui.available_size().x)
            .show(ui);
        ui.add_space(4);
    }
}

}  // namespace

bool stepper(tk::Ui& ui, std::string_view id, double& value, double lo, double hi) {
    return stepper_with(ui, id, value, lo, hi, " pt");
}

// The count is edited as a double and rounded to the nearest whole number, 2.5 becoming 3. The
// result compares the doubles, before that rounding.
bool stepper(tk::Ui& ui, std::string_view id, std::size_t& value, double lo, double hi) {
    double v = static_cast<double>(value);
    const bool changed = stepper_with(ui, id, v, lo, hi, {});
    value = v > 0 ? static_cast<std::size_t>(std::llround(v)) : 0;
    return changed;
}

// Edits go straight into the draft, and Cancel is only reported: nothing is undone here. The
// layout returned reflects the draft after this pass's edits.
std::pair<TableChoice, std::shared_ptr<const Laid>> show(
    tk::Ui& ui, FieldTableDraft& draft, const quorvant_engine::scan_fields::Frame& page,
    const std::vector<quorvant_forms::Field>& fields, const theme::Tokens& t) {
    TableChoice choice = TableChoice::None;
    FieldTable& table = draft.table;
    // Taken before the Columns row can change the count, so the column spacing control follows a
    // new count on the next pass.
    const bool several = table.columns.size() > 1;

    // 1. The settings.
    field_table_row(ui, i18n::t("Rows"), t, [&](tk::Ui& c) { (void)stepper(c, "rows", table.rows, 1, 100); });
    field_table_row(ui, i18n::t("Columns"), t, [&](tk::Ui& c) {
        std::size_t count = table.columns.size();
        // `count` is a copy; the columns themselves are rebuilt only when the stepper reports a
        // change.
        if (stepper(c, "columns", count, 1, 50)) table.set_columns(count, draft.base_name);
    });
    field_table_row(ui, i18n::t("Row spacing"), t,
             [&](tk::Ui& c) { (void)stepper(c, "row spacing", table.row_spacing, 0, 100); });
    field_table_row(ui, i18n::t("Column spacing"), t, [&](tk::Ui& c) {
        c.add_enabled_ui(several, [&](tk::Ui& in) {
            (void)stepper(in, "column spacing", table.column_spacing, 0, 100);
        });
    });
    field_table_row(ui, i18n::t("First row number"), t, [&](tk::Ui& c) {
        double first = static_cast<double>(table.first_row);
        c.push_id("first row", [&](tk::Ui& in) { (void)in.drag_value(first, 0.5, 0, 99'999, 1); });
        // Limited before the conversion to a whole number. Zero is allowed, and anything not above
        // it becomes 0.
        table.first_row = first > 0 ? static_cast<std::size_t>(std::llround(std::min(first, 99'999.0))) : 0;
    });

    // 2–4. How the width is shared.
    // (The last grid row left its 8 points below it.)
    (void)ui.separator();
    ui.add_space(6);
    ui.horizontal([&](tk::Ui& row) {
        (void)text(row, i18n::t("Column widths"), strong(), t.text.color());
        row.horizontal_rtl([&](tk::Ui& right) {
            right.add_enabled_ui(table.columns.size() > 1, [&](tk::Ui& in) {
                if (widgets::pill_button_marked(in, i18n::t("Distribute evenly"), false, false)
                        .clicked()) {
                    // This runs before the strip is drawn, so the even widths show at once.
                    for (auto& c : table.columns) c.width = 1;
                }
            });
        });
    });
    ui.add_space(4);
    column_strip(ui, table.columns, t);

    // 5–6. The names.
    ui.add_space(8);
    (void)text(ui, i18n::t("Field names"), strong(), t.text.color());
    (void)text(ui,
               i18n::t("N or {row} is the row number, {col} the column number, {seq} the cell "
                       "number. With none of them, the row number goes last."),
               sized(11), t.text_secondary.color(), std::max(ui.available_size().x, 100.0f));
    ui.add_space(4);
    {
        // Laid out before the name fields run, for the widths they show. Holding the pointer keeps
        // this result alive while the names are edited.
        const std::shared_ptr<const Laid> before = draft.laid(page, fields);
        // Up to three columns are listed in full; from four on the list scrolls within a fixed
        // height, so the window does not grow with the count.
        if (table.columns.size() < 4) {
            column_list(ui, draft, *before, t);
        } else {
            tk::ScrollOptions o;
            o.id = ui.make_id("field table columns");
            o.max_height = 180;
            tk::scroll_area(ui, o, [&](tk::Ui& inner) { column_list(inner, draft, *before, t); });
        }
    }

    // 7–8. What the settings make.
    ui.add_space(8);
    // Asked for again because the name fields may just have changed the draft; the preview, the
    // error and the buttons must all speak of the new names.
    std::shared_ptr<const Laid> laid = draft.laid(page, fields);
    if (laid->cells) {
        ui.horizontal([&](tk::Ui& row) {
            const std::size_t n = laid->cells->size();
            (void)text(row, i18n::trn(n, "{n} field", "{n} fields"),
                       sized(row.style().body_size), t.text_secondary.color());
            row.add_space(8);
            (void)text(row, names_preview(*laid->cells), sized(12, "medium"), t.text.color());
        });
    }
    // Tested apart from the cells: a layout can have cells to preview and still give no edit, and
    // then both the names and the error show.
    if (!laid->edit) {
        (void)text(ui, said(laid->edit.error()), sized(11), kRed,
                   std::max(ui.available_size().x, 100.0f));
    }

    // 9. The buttons.
    ui.add_space(14);
    // Filled from the right, so "Add fields" sits at the right edge with "Cancel" to its left.
    ui.horizontal_rtl([&](tk::Ui& row) {
        // Add can be chosen only while there is an edit, and the same layout is returned, so a
        // caller that gets Add finds the edit in it.
        row.add_enabled_ui(laid->edit.has_value(), [&](tk::Ui& in) {
            if (widgets::pill_button_marked(in, i18n::t("Add fields"), true, false).clicked())
                choice = TableChoice::Add;
        });
        row.add_space(8);
        if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked())
            choice = TableChoice::Cancel;
    });
    return {choice, laid};
}

}  // namespace quorvant_ui::tools::field_table_ui
