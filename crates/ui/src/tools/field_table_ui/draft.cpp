/*
 * Works out a table of form fields that is still being set up, before it becomes an edit.
 * `new_draft` fills in the starting settings and `draft` hands out the one slot in toolkit memory
 * that holds them. `laid` turns the settings into cells plus an engine edit and keeps the result
 * for later calls. Column widths are relative weights, not lengths: `shares` turns them into
 * fractions and `move_divider` shifts weight between neighbours.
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

namespace {

// The settings as the cache compares them: doubles by value, so a NaN never matches.
bool same_settings(const FieldTable& a, const FieldTable& b) {
    if (a.rows != b.rows || a.first_row != b.first_row) return false;
    if (!(a.row_spacing == b.row_spacing) || !(a.column_spacing == b.column_spacing)) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (!(a.area[i] == b.area[i])) return false;
    // The counts must match before the loop below, which indexes both lists with one `i`.
    if (a.columns.size() != b.columns.size()) return false;
    for (std::size_t i = 0; i < a.columns.size(); ++i)
        if (!(a.columns[i].width == b.columns[i].width) || a.columns[i].name != b.columns[i].name)
            return false;
    return true;
}

}  // namespace

quorvant_engine::scan_fields::Frame page_frame(const quorvant_render::inspect::PageInfo& page) {
    quorvant_engine::scan_fields::Frame f;
    f.image_min = {page.visible_box.x0, page.visible_box.y0};
    f.image_max = {page.visible_box.x1, page.visible_box.y1};
    f.page_size = {page.size.first, page.size.second};
    f.rotation = page.rotation;
    return f;
}

// Reuses the last result while the settings compare equal. `Laid` keeps its own copy of the table,
// and that copy is the key for the next call.
std::shared_ptr<const Laid> FieldTableDraft::laid(const quorvant_engine::scan_fields::Frame& page_entry,
                                                  const std::vector<quorvant_forms::Field>& fields) {
    if (cached && same_settings(cached->table, table)) return cached;
    auto made = std::make_shared<Laid>(Laid{table.cells(),
                                            quorvant_engine::field_table::edit(table, page,
                                                                               page_entry, fields),
                                            table});
    cached = std::move(made);
    return cached;
}

FieldTableDraft new_draft(std::string base, quorvant_engine::doc_state::DocId document,
                          std::uint64_t page, std::uint64_t stamp, std::array<double, 4> area) {
    FieldTableDraft d;
    // Copies `base` for the first column's name, so this has to come before `base` is moved into
    // `base_name`.
    d.table.columns = {table::TableColumn{base + "_N", 1.0}};
    d.table.area = area;
    d.table.rows = 4;
    d.table.row_spacing = 0;
    d.table.column_spacing = 0;
    d.table.first_row = 1;
    d.base_name = std::move(base);
    d.document = document;
    d.page = page;
    d.stamp = stamp;
    return d;
}

std::optional<FieldTableDraft>& draft(quorvant_toolkit::Memory& memory) {
    return memory.get_temp_mut_or_insert<std::optional<FieldTableDraft>>(
        quorvant_toolkit::Id::root().with("field table draft"), std::nullopt);
}

std::string column_label(std::size_t index) {
    // People count from 1, so index 0 reads 1; the largest index stays as it is, since adding 1
    // would wrap to 0.
    const std::size_t n = index == std::numeric_limits<std::size_t>::max() ? index : index + 1;
    return i18n::fmt(i18n::t("Column {n}"), {{"n", std::to_string(n)}});
}

// Widths 1 and 3 give 0.25 and 0.75. A sum that is zero, negative or not finite gives equal
// shares.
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

// `d` is a fraction of the whole table width. Widths 1 and 1 with `d` 0.1 become 1.2 and 0.8, so
// the sum and the other columns stay put.
void move_divider(std::vector<table::TableColumn>& columns, std::size_t divider, double d) {
    if (d == 0 || !std::isfinite(d) || divider + 1 >= columns.size()) return;
    double sum = 0;
    for (const auto& c : columns) sum += c.width;
    if (!std::isfinite(sum) || !(sum > 0)) return;
    const double pair = (columns[divider].width + columns[divider + 1].width) / sum;
    // A quarter of the pair at most, so the two limits below cannot cross however narrow the pair
    // is.
    const double least = std::min(pair * 0.25, 0.04);
    const double x = std::min(std::max(d + columns[divider].width / sum, least), pair - least);
    columns[divider].width = x * sum;
    columns[divider + 1].width = (pair - x) * sum;
}

// Zoom 1 gives 9; zoom 0.5 gives 4.5, raised to 7; zoom 3 gives 27, cut to 13.
float label_size(float zoom) {
    const float z = std::isfinite(zoom) ? std::clamp(zoom, 0.5f, 3.0f) : 1.0f;
    return std::clamp(9.0f * z, 7.0f, 13.0f);
}

}  // namespace quorvant_ui::tools::field_table_ui
