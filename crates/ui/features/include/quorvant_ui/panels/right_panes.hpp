#pragma once
// The Inspector's Attachments and Layers kinds: rows that raise requests (save, open, delete an
// embedded file; show or hide a layer), which the pane host carries out after the frame.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorvant_render/inspect.hpp"
#include "quorvant_ui/canvas/menu_targets.hpp"
#include "quorvant_ui/panels/side_panels.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::panels::right {

// ---- attachments ----

// A file opens as a tab when its name ends in ".pdf", in any case.
bool is_pdf_name(std::string_view name);
// "{n} byte(s)" below 1 KB, then one decimal " KB" below 1 MB, then " MB"; empty without a size.
std::string size_text(std::optional<std::uint64_t> size);
// The row's second line: the size, where the file sits and its description, each after the
// separator "  ·  " (also when the size text is empty).
std::string detail_line(const quorvant_render::inspect::Attachment& a,
                        std::span<const quorvant_render::inspect::PageInfo> pages);

struct AttachmentsInput {
    const theme::Tokens& tokens;
    const quorvant_render::inspect::DocInfo& info;
    // The document may be modified and loaded without an error: Attach and Delete are offered.
    bool can_modify = false;
};
void attachments(quorvant_toolkit::Ui& ui, const AttachmentsInput& in,
                 side_panels::InspectorRequests& out);

// ---- layers ----

void layers(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens,
            const quorvant_render::inspect::DocInfo& info, side_panels::InspectorRequests& out);

// ---- fields ----

// One row of the Fields pane: the field record's index in the inspection and the widget the
// row selects (the field's first widget on the record's page); none when no widget matches.
struct FieldRow {
    std::size_t record = 0;
    std::optional<canvas::WidgetRef> key;
};
// The rows of one page, or of the fields without a page.
struct FieldGroup {
    std::optional<std::uint64_t> page;
    std::vector<FieldRow> rows;
};

// The records grouped by page (no page first) and, within a page, by the smallest tab
// position of the same-named form field's widgets (none last), then inspection order.
std::vector<FieldGroup> field_groups(const quorvant_render::inspect::DocInfo& info,
                                     std::span<const quorvant_forms::Field> fields);

// A value shown whole up to 18 characters, else its first 17 and "…".
std::string short_value(std::string_view value);

// The Fields pane: every field grouped by page in tab order; a click shows the field on its
// page. While the form is being prepared rows also select (Shift or Ctrl to extend, a double
// click asks for properties) and placed fields carry the tab-order arrows. Returns the widget
// whose properties were asked for in this frame.
std::optional<canvas::WidgetRef> fields(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens,
                                        const quorvant_render::inspect::DocInfo& info,
                                        std::span<const quorvant_forms::Field> form_fields,
                                        canvas::PrepareView& view,
                                        std::optional<side_panels::NavTarget>& navigate,
                                        std::optional<quorvant_engine::edit::Edit>& edit, bool preparing);

}  // namespace quorvant_ui::panels::right
