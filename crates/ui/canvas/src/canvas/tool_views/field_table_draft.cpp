/*
 * Keeps the draft of a table of form fields and the layout worked out from it. new_draft fills in
 * the starting settings, draft finds the one stored in the toolkit's memory, and laid builds the
 * cells and the edit, reusing them while the settings compare equal. page_frame turns a page's
 * inspected geometry into the frame that laid takes.
 */
#include "quorvant_ui/canvas/tool_views/field_table_draft.hpp"

#include "quorvant_forms/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/memory.hpp"

namespace quorvant_ui::tools::field_table_ui {

namespace table = quorvant_forms::table;

namespace {

// The settings as the cache compares them: doubles by value, so a NaN never matches.
bool same_settings(const FieldTable& a, const FieldTable& b) {
    if (a.rows != b.rows || a.first_row != b.first_row) return false;
    if (!(a.row_spacing == b.row_spacing) || !(a.column_spacing == b.column_spacing)) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (!(a.area[i] == b.area[i])) return false;
    // The sizes must agree before the loop, which indexes both lists by the count of the first.
    if (a.columns.size() != b.columns.size()) return false;
    for (std::size_t i = 0; i < a.columns.size(); ++i)
        if (!(a.columns[i].width == b.columns[i].width) || a.columns[i].name != b.columns[i].name)
            return false;
    return true;
}

}  // namespace

quorvant_engine::scan_fields::Frame page_frame(const quorvant_render::inspect::PageInfo& page) {
    quorvant_engine::scan_fields::Frame f;
    // The image corners come from the visible box, while page_size comes from the page's own size,
    // so the two can differ.
    f.image_min = {page.visible_box.x0, page.visible_box.y0};
    f.image_max = {page.visible_box.x1, page.visible_box.y1};
    f.page_size = {page.size.first, page.size.second};
    f.rotation = page.rotation;
    return f;
}

std::shared_ptr<const Laid> FieldTableDraft::laid(const quorvant_engine::scan_fields::Frame& page_entry,
                                                  const std::vector<quorvant_forms::Field>& fields) {
    // Only the table's settings are compared; page_entry and fields are read when the layout has
    // to be built.
    if (cached && same_settings(cached->table, table)) return cached;
    // Laid carries a copy of the settings it was built from, which is what the next call compares
    // against. Callers share ownership, so a layout they hold survives the replacement of the
    // cache.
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
    // The column name is built before base is moved into base_name below. A base of "Item" gives
    // one column named "Item_N".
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

// The id is fixed, so each Memory has one draft slot, empty when first asked for. The reference
// points into that Memory, and assigning through it replaces the draft.
std::optional<FieldTableDraft>& draft(quorvant_toolkit::Memory& memory) {
    return memory.get_temp_mut_or_insert<std::optional<FieldTableDraft>>(
        quorvant_toolkit::Id::root().with("field table draft"), std::nullopt);
}

}  // namespace quorvant_ui::tools::field_table_ui
