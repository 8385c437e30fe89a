#pragma once
// The one text-field table being placed: its settings, the page it is on, and the cells and edit
// computed from them (kept while the settings stay the same). The view previews its cells on the
// page; the "Text Field Table" window (tools/field_table_ui.hpp) edits it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_tools.hpp"
#include "quorvant_forms/table.hpp"

namespace quorvant_forms {
struct Field;
}
namespace quorvant_render::inspect {
struct PageInfo;
}
namespace quorvant_toolkit {
class Memory;
}  // namespace quorvant_toolkit

namespace quorvant_ui::tools::field_table_ui {

using quorvant_forms::table::Cell;
using quorvant_forms::table::FieldTable;
using quorvant_forms::table::TableError;

// The cells and the edit of one set of table settings; never changed once built.
struct Laid {
    quorvant_core::Result<std::vector<Cell>, TableError> cells;
    quorvant_core::Result<quorvant_engine::edit::Edit, TableError> edit;
    FieldTable table;  // what both were computed from
};

// Where the table's page lies: its box in user space, its size as displayed and its /Rotate,
// from the document's page list.
quorvant_engine::scan_fields::Frame page_frame(const quorvant_render::inspect::PageInfo& page);

struct FieldTableDraft {
    FieldTable table;  // the area in page space: top left of the page as displayed, y down
    std::string base_name;
    quorvant_engine::doc_state::DocId document;
    std::uint64_t page = 0;
    std::uint64_t stamp = 0;  // the document's change counter when the draft was made
    std::shared_ptr<const Laid> cached;

    // The cells and edit of the current settings; computed again only when the settings
    // differ from those of the cached result (the page and the fields are not compared).
    std::shared_ptr<const Laid> laid(const quorvant_engine::scan_fields::Frame& page,
                                     const std::vector<quorvant_forms::Field>& fields);
};

// A new draft: one column `base` + "_N" of width 1, 4 rows, no spacing, rows numbered from 1.
FieldTableDraft new_draft(std::string base, quorvant_engine::doc_state::DocId document,
                          std::uint64_t page, std::uint64_t stamp, std::array<double, 4> area);

// The application's table draft, kept in the toolkit's memory (at most one).
std::optional<FieldTableDraft>& draft(quorvant_toolkit::Memory& memory);

}  // namespace quorvant_ui::tools::field_table_ui
