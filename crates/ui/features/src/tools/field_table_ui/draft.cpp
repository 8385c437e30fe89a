/*
 * Works out the column captions, the relative column widths and the label size for a field table.
 * Widths are weights whose total carries no meaning: shares divides them by their sum, and
 * move_divider keeps that sum while trading width between two neighbours. No state is held between
 * calls.
 */
#include "quorvant_ui/tools/field_table_ui.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quorvant_forms/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::tools::field_table_ui {

namespace table = quorvant_forms::table;

std::string column_label(std::size_t index) {
    // The largest index is kept as it is, since adding 1 would wrap to 0.
    const std::size_t n = index == std::numeric_limits<std::size_t>::max() ? index : index + 1;
    return i18n::fmt(i18n::t("Column {n}"), {{"n", std::to_string(n)}});
}

std::vector<double> shares(const std::vector<table::TableColumn>& columns) {
    std::vector<double> out(columns.size(), 0.0);
    if (columns.empty()) return out;
    double sum = 0;
    for (const auto& c : columns) sum += c.width;
    const bool usable = std::isfinite(sum) && sum > 0;
    for (std::size_t i = 0; i < columns.size(); ++i)
        out[i] = usable ? columns[i].width / sum : 1.0 / static_cast<double>(columns.size());
    return out;
}

void move_divider(std::vector<table::TableColumn>& columns, std::size_t divider, double d) {
    if (d == 0 || !std::isfinite(d) || divider + 1 >= columns.size()) return;
    double sum = 0;
    for (const auto& c : columns) sum += c.width;
    if (!std::isfinite(sum) || !(sum > 0)) return;
    const double pair = (columns[divider].width + columns[divider + 1].width) / sum;
    // Shares 0.1 and 0.3 make a pair of 0.4 and a floor of 0.04. Below a pair of 0.16 a quarter of
    // it applies, so least stays under pair - least.
    const double least = std::min(pair * 0.25, 0.04);
    const double x = std::min(std::max(d + columns[divider].width / sum, least), pair - least);
    columns[divider].width = x * sum;
    columns[divider + 1].width = (pair - x) * sum;
}

float label_size(float zoom) {
    const float z = std::isfinite(zoom) ? std::clamp(zoom, 0.5f, 3.0f) : 1.0f;
    return std::clamp(9.0f * z, 7.0f, 13.0f);
}

}  // namespace quorvant_ui::tools::field_table_ui
