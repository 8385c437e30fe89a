#pragma once
// The Inspector's Attachments and Layers kinds: rows that raise requests (save, open, delete an
// embedded file; show or hide a layer), which the pane host carries out after the frame.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorvant_render/inspect.hpp"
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

}  // namespace quorvant_ui::panels::right
