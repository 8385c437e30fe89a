/*
 * Lays out and paints the space table: a header, one row per kind of content that takes any bytes,
 * and a total. The input rows are first turned into finished strings, because the column widths
 * come from measuring those strings and must be settled before the first row is painted. A single
 * drawing lambda then paints the rows top to bottom, sharing the widths, the reading direction and
 * a running row index. Nothing is kept between calls, so text, widths and total are worked out
 * afresh from the rows passed in.
 */
#include "quorvant_ui/workflows/optimize_ui.hpp"

#include "quorvant_optimize/audit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace quorvant_ui::workflows::optimize_ui {
namespace {

namespace qt = quorvant_toolkit;

constexpr float kRowHeight = 24;
constexpr float kCellPad = 8;
constexpr float kGap = 48;

struct Line {
    std::string label, bytes, share;
};

}  // namespace

void audit_table(qt::Ui& ui, const std::vector<quorvant_optimize::audit::SpaceRow>& rows,
                 const theme::Tokens& t) {
    qt::LabelFont body;
    body.size = ui.style().body_size;
    qt::LabelFont strong = body;
    strong.family = "semibold";
    widgets::wrapped_text(ui, i18n::t("What takes up the space in this file, by kind of content."),
                          body, t.text_muted.color(), false);
    ui.add_space(6);

    std::vector<Line> lines;
    std::uint64_t total = 0;
    for (const auto& row : rows) {
        total += row.bytes;
        // Kinds with no bytes are dropped here rather than while drawing, so the striping further
        // down alternates over visible rows.
        if (row.bytes == 0) continue;
        lines.push_back({std::string(i18n::t(quorvant_optimize::audit::label(row.category))),
                         std::to_string(row.bytes), fmt::format("{:.2f}%", row.percent)});
    }
    const Line head{std::string(i18n::t("Description")), std::string(i18n::t("Bytes")),
                    std::string(i18n::t("Percentage"))};
    // The share is fixed text, not a sum of the rounded rows: three rows of 33.33% would add up to
    // 99.99%.
    const Line sum{std::string(i18n::t("Total")), std::to_string(total), "100.00%"};
    // Takes a pointer to a Line member, so one lambda measures any of the three columns. The total
    // is painted in the semibold font and is measured in it too; the data rows are measured in the
    // body font. Padding is added for both sides of the cell.
    auto width = [&](auto field) {
        float w = 0;
        for (const Line* l : {&head, &sum}) w = std::max(w, widgets::text_width(ui.ctx(), l->*field, strong));
        for (const auto& l : lines) w = std::max(w, widgets::text_width(ui.ctx(), l.*field, body));
        return w + 2 * kCellPad;
    };
    const float bytes_w = width(&Line::bytes);
    const float share_w = width(&Line::share);
    // The label column takes what the figures leave, but never less than its widest text. With 600
    // available and figure columns of 90 and 80, it gets 600 - 90 - 80 - 48 = 382; if the widest
    // label needs 400, it gets 400.
    const float label_w = std::max(width(&Line::label), ui.available_size().x - bytes_w - share_w - kGap);

    const bool rtl = ui.right_to_left();
    std::size_t index = 0;
    auto draw = [&](const Line& line, const qt::LabelFont& font, qt::Color colour, bool stripe) {
        // The index goes up with each row drawn, header and total included, which keeps the row
        // ids distinct.
        const qt::Response r = ui.allocate_with_id(ui.make_id("audit-row").with(index++),
                                                   {label_w + bytes_w + share_w, kRowHeight},
                                                   qt::Sense::hover());
        const qt::Painter p = ui.painter();
        if (stripe) p.rect_filled(r.rect, qt::CornerRadius::same(3), t.hover.color());
        const float y = r.rect.center().y;
        // The label at the reading side, the two figures right-aligned in their columns.
        const float left = rtl ? r.rect.max.x - label_w : r.rect.min.x;
        widgets::row_text(ui, line.label, font, colour, left + kCellPad, y, label_w - 2 * kCellPad);
        // Right-aligns by measuring first: with a column end of 472 and a text 40 wide, the text
        // starts at 472 - 8 - 40 = 424 and stops 8 short of the edge.
        auto figure = [&](const std::string& text, float column_end) {
            const float w = widgets::text_width(ui.ctx(), text, font);
            widgets::row_text(ui, text, font, colour, column_end - kCellPad - w, y, w);
        };
        // Right to left, the columns are mirrored. With widths 382, 90 and 80 from x = 0, the
        // bytes end at 472 and the share at 552 left to right; mirrored, the share ends at 80, the
        // bytes at 170, and the label fills 170 to 552.
        const float bytes_end = rtl ? r.rect.min.x + share_w + bytes_w : r.rect.min.x + label_w + bytes_w;
        const float share_end = rtl ? r.rect.min.x + share_w : r.rect.max.x;
        figure(line.bytes, bytes_end);
        figure(line.share, share_end);
        // The cells are painted as separate texts, so the row is given to assistive technology as
        // one label holding all three.
        ui.access_node(r, qt::Role::Label, line.label + " " + line.bytes + " " + line.share);
    };
    draw(head, body, t.text_muted.color(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) draw(lines[i], body, t.text.color(), i % 2 == 1);
    draw(sum, strong, t.text.color(), false);
}

}  // namespace quorvant_ui::workflows::optimize_ui
