// The list view's frame around the file table: the columns' widths and order, the widths the user
// leaves, and what a heading's event does to the layout.

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/drag_drop.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/persist/settings.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/combine_ui/state.hpp"
#include "quorvant_ui/workflows/combine_ui/table.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvant_ui::workflows::combine_ui::table {

namespace qt = quorvant_toolkit;
using files::SortKey;

std::array<float, 5> default_widths(CombineTab& tab, float available, float item_gap) {
    const float w = available - kHandleWidth - 6 * item_gap;
    // A change of up to one point is ignored, so tiny layout shifts don't raise the epoch. A width
    // that isn't finite leaves the last good one in place.
    if (std::isfinite(w) && std::abs(w - tab.table_width) > 1) {
        tab.table_width = w;
        ++tab.table_epoch;
    }
    const float width = std::isfinite(tab.table_width) ? tab.table_width : 0;
    // 364 is the sum of the fixed columns, 170 + 84 + 110. A width of 1000 leaves 636, shared as
    // 349.8 and 286.2; at 500 the minimum of 260 applies and the columns are wider than the table.
    const float rest = std::max(width - 364, 260.0f);
    return {std::max(0.55f * rest, 140.0f), 170, 84, 110, std::max(0.45f * rest, 120.0f)};
}

void apply_heading(const HeadingEvent& event, persist::settings::CombineColumns& columns, CombineTab& tab,
                   std::optional<files::RowAction>& action) {
    if (const auto* sort = std::get_if<HeadingEvent::Sort>(&event.what)) {
        action = files::row::Sort{sort->key};
    } else if (const auto* move = std::get_if<HeadingEvent::Move>(&event.what)) {
        std::vector<SortKey> order(columns.order.begin(), columns.order.end());
        // The moved column is taken out before the target is looked up, so the position fits the
        // shortened list: A B C D E with A moved after C becomes B C A D E.
        std::erase(order, move->from);
        auto at = std::ranges::find(order, move->to);
        if (at == order.end()) {
            order.push_back(move->from);
        } else {
            order.insert(move->after ? at + 1 : at, move->from);
        }
        // Only a full set of five is written back. A saved order that held a column twice would
        // come out shorter and is left alone.
        if (order.size() == 5) {
            std::ranges::copy(order, columns.order.begin());
            ++tab.table_epoch;
        }
    } else {
        columns.widths.reset();
        columns.order = persist::settings::CombineColumns{}.order;
        // Zero makes the next default_widths see a changed width and raise the epoch.
        tab.table_width = 0;
    }
}

void list_view(qt::Ui& ui, std::vector<files::CombineFile>& files, CombineTab& tab,
               persist::settings::CombineColumns& columns, const PerFile& per_file, ListOut& out) {
    if (files.empty()) return;
    qt::Context& ctx = ui.ctx();
    const theme::Tokens tokens = theme::Tokens::get(ctx);

    TableIn in;
    in.files = &files;
    in.row_drag = qt::drag_payload<RowDrag>(ctx) != nullptr;
    // Saved widths that are not all finite and positive are no widths at all.
    if (columns.widths && !std::ranges::all_of(*columns.widths, [](float w) { return std::isfinite(w) && w > 0; })) {
        columns.widths.reset();
    }
    const std::array<float, 5> given =
        columns.widths ? *columns.widths : default_widths(tab, ui.available_size().x, ui.spacing().x);
    in.order = columns.order;
    in.widths = given;
    in.epoch = tab.table_epoch;
    in.sort_key = tab.sort_key;
    in.sort_ascending = tab.sort_ascending;
    in.per_file = per_file;

    TableOut result;
    table(ui, tokens, in, result);

    if (result.measured) {
        bool moved = false;
        // Widths are saved only when a column moved by more than half a point, so rounding doesn't
        // turn the defaults into the user's own widths.
        for (std::size_t k = 0; k < 5; ++k) moved = moved || std::abs((*result.measured)[k] - given[k]) > 0.5f;
        if (moved) columns.widths = *result.measured;
    }
    // Runs after the measured widths are stored, so that a reset isn't undone by them.
    if (result.heading) apply_heading(*result.heading, columns, tab, result.action);

    out.range_edit_began = out.range_edit_began || result.range_edit_began;
    out.range_changed = out.range_changed || result.range_changed;
    // Copied only when there is one, so an action already in out isn't cleared.
    if (result.action) out.action = std::move(result.action);
}

}  // namespace quorvant_ui::workflows::combine_ui::table
