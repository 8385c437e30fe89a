#pragma once
// The compare screen: the last comparison of an older and a newer open document, the Compare
// Files dialog that starts one, the shading it puts on both documents' pages, the Compare pane
// of the right panel and the side-by-side area that shows both documents with linked scrolling.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "quorvant_compare/compare.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_ui/canvas/overlay_state.hpp"
#include "quorvant_ui/workflows/compare_request.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::services {
class Tabs;
}  // namespace quorvant_ui::services
namespace quorvant_ui::dialogs {
struct Pending;
}  // namespace quorvant_ui::dialogs
namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme

namespace quorvant_ui::workflows::compare_ui {

using DocId = quorvant_engine::doc_state::DocId;

// A region whose rendering differs: the 0-based page, x0, y0, x1, y1 in page space and the
// old page the page was compared with.
struct VisualRegion {
    std::size_t page = 0;
    std::array<double, 4> rect{};
    std::size_t old_page = 0;
};

// The last comparison, held by the application while it is shown.
struct CompareState {
    std::optional<std::size_t> selected;
    quorvant_compare::Comparison comparison;
    std::vector<VisualRegion> visual;
    DocId old_doc;
    DocId new_doc;
    unsigned leading = 1;              // 0: the old (left) half leads, 1: the new (right) half
    std::array<float, 4> scroll{};     // old x, old y, new x, new y at the end of the last frame
    bool side_by_side = false;
    bool show_text = true;
    bool show_visual = true;
};

// The kinds' colours, opaque; index 3 is the visual regions'.
inline constexpr std::array<std::array<std::uint8_t, 3>, 4> kKindColours{{
    {51, 191, 76},   // Inserted
    {229, 63, 63},   // Deleted
    {51, 114, 242},  // Replaced
    {240, 140, 26},  // Visual
}};
inline constexpr std::size_t kMaxRows = 2000;

// The shading entries of one side: text entries (when shown) then the visual regions kept.
std::vector<canvas::CompareShade> shading(const CompareState& state, bool old_side);

// The page of the other side shown beside `page` of the leading side (the old one when
// `old_leads`), as the comparison paired them; none for a page only one side has.
std::optional<std::size_t> beside(const CompareState& state, bool old_leads, std::size_t page,
                                  std::size_t old_count, std::size_t new_count);

// A row's selectable text: + "new", − "old" or "old" → "new".
std::string row_text(const quorvant_compare::Change& change);

// The Compare Files dialog's body over the open tabs and the old-file choice the application
// keeps between showings.
void body(quorvant_toolkit::Ui& ui, services::Tabs& tabs, std::optional<DocId>& choice,
          dialogs::Pending& pending);

// The Compare pane for the document `current`; `slot` becomes this frame's request.
void panel(quorvant_toolkit::Ui& ui, const CompareState* state, DocId current,
           std::optional<CompareRequest>& slot, const theme::Tokens& tokens);

// Draws one tab's document area in the child `ui` it is handed.
using DocumentArea = std::function<void(quorvant_toolkit::Ui& ui, std::size_t tab)>;

// Both documents in two halves of the available rectangle, for one frame; `state` is the last
// comparison (none while the two tabs are shown without one), each half drawn by `area`.
void compare_area(quorvant_toolkit::Ui& ui, services::Tabs& tabs,
                  std::optional<CompareState>& state, std::size_t old_tab, std::size_t new_tab,
                  const DocumentArea& area);

}  // namespace quorvant_ui::workflows::compare_ui
