#pragma once
// The calculation-order panel: the calculated fields of the active tab's document in the order
// they calculate, what is wrong with that order, its one repair, moving a field, and the
// links it draws on the pages. The model belongs to the forms library; this presents it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quorvant_forms/calc_order.hpp"

namespace quorvant_toolkit {
class Painter;
class Ui;
struct Rect;
}  // namespace quorvant_toolkit

namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_ui::services {
class Tabs;
class ToolPane;
}  // namespace quorvant_ui::services

namespace quorvant_ui::canvas {
struct DocView;
struct PaintCx;
namespace overlays {
class OverlayPainter;
}  // namespace overlays
namespace xform {
struct PageXform;
}  // namespace xform
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::tools::calc_order_ui {

namespace co = quorvant_forms::calc_order;

enum class RowBadge : std::uint8_t { None = 0, TooEarly = 1, Loop = 2 };
enum class LinkKind : std::uint8_t { Plain = 0, TooEarly = 1, Loop = 2 };

struct ListedRow {
    std::string value;    // the shown value on one line
    std::string formula;  // one line describing the calculation
    bool formula_is_script = false;
    RowBadge badge = RowBadge::None;
    friend bool operator==(const ListedRow&, const ListedRow&) = default;
};

struct Link {
    std::string from;  // the field read
    std::string to;    // the calculated field reading it
    LinkKind kind = LinkKind::Plain;
    friend bool operator==(const Link&, const Link&) = default;
};

inline constexpr std::size_t kMaxLinks = 20000;

// The listing of one document revision; never changed once built.
struct Listed {
    co::CalculationOrder order;
    std::vector<ListedRow> rows;
    std::vector<Link> links;
};

// The panel's state for one tab.
struct CalcOrderView {
    std::optional<std::string> hovered;       // the list row under the pointer
    std::optional<std::string> page_hovered;  // the calculated field under the pointer on a page
    std::optional<std::string> last_selection;
    std::optional<std::pair<std::uint64_t, std::shared_ptr<const Listed>>> listed;
    bool hide_links = false;
    // The fields list the cached listing was built from: the revision alone is not unique
    // across documents.
    std::weak_ptr<const void> built_from;
    // The toolkit pass the panel last drew in; the pages draw the links only right after it.
    std::optional<std::uint64_t> shown_pass;

    // The row under the pointer, else the field under the pointer on the page, else `fallback`.
    std::optional<std::string> focus(const std::optional<std::string>& fallback) const;
};

// The payload of a row being dragged.
struct Dragged {
    std::size_t position = 0;
};

// What the user asked for while the panel drew; run after it.
struct SetOrder { std::vector<std::string> names; };
struct Undo {};
struct EditFormula { std::string name; };
struct Select { std::string name; };
using Act = std::variant<SetOrder, Undo, EditFormula, Select>;

// The problems of a listing, computed every frame.
struct Summary {
    std::vector<std::pair<std::string, std::vector<std::string>>> too_early;
    std::vector<std::string> unlisted;
    std::vector<std::vector<std::string>> loops;
    bool needs_fixing = false;
};

// ---- the listing (listing.cpp) ----

// Whitespace runs collapsed to single spaces, the first 200 characters kept.
std::string one_line(std::string_view text);
// "A", "A and B", "A, B and C", … up to six names; seven or more: the first six and ", …".
std::string names(std::span<const std::string> list);
// The row texts of a calculated field; `field` may be null.
ListedRow row_of(const co::CalculatedField& calculated, const quorvant_forms::Field* field);
// The read links of a model over the document's fields.
std::vector<Link> links_of(const co::CalculationOrder& order,
                           std::span<const quorvant_forms::Field> fields);
// The whole listing; an empty model without a working document.
std::shared_ptr<const Listed> build(const quorvant_engine::document::Document& doc);
Summary summary(const Listed& listed);
// The complete order with the name at `from` moved to `to`; none when nothing moves.
std::optional<std::vector<std::string>> move(const co::CalculationOrder& order, std::size_t from,
                                             std::size_t to);

// ---- the per-tab state (panel.cpp) ----

// The state of the tab showing document `doc`; made empty on first use.
CalcOrderView& view_state(const canvas::DocView& view);
// The state page painting reads, for a view of any window; none before the panel drew it.
CalcOrderView* find_state(const canvas::DocView& view);
// The cached listing when it was built for `changes`, else none.
std::shared_ptr<const Listed> current(const CalcOrderView& state, std::uint64_t changes);
// The listing of `doc`, from the cache or built now and cached.
std::shared_ptr<const Listed> listing(CalcOrderView& state,
                                      const quorvant_engine::document::Document& doc);
// Whether the panel may change the document's order.
bool editable(const quorvant_engine::document::Document& doc);

// ---- the panel (panel.cpp, cards.cpp) ----

// Draws the panel for the current tab: its header's Back and Close set the Tools pane's left
// panel. What the user chose, which the application runs (app/calc_order_run.hpp).
std::optional<Act> panel(quorvant_toolkit::Ui& ui, services::Tabs& tabs, services::ToolPane& pane);

// ---- the page (page.cpp) ----

struct PageWidget {
    std::string name;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // screen rectangle, y down
};

// Outlines, veils, arrows and order badges of one page; `scale` is screen points per page point.
void paint_page(canvas::overlays::OverlayPainter& painter, const CalcOrderView& state,
                const std::optional<std::string>& selection, const Listed* listed,
                std::span<const PageWidget> widgets, float scale);
// Whether the panel drew for this view in this toolkit pass or the one before.
bool shown(const canvas::DocView& view, std::uint64_t pass);
// paint_page for one page of the column, from the frame's fields and the cached listing.
void page_overlay(canvas::overlays::OverlayPainter& painter, canvas::DocView& view,
                  const canvas::PaintCx& cx, const canvas::xform::PageXform& xf);

}  // namespace quorvant_ui::tools::calc_order_ui
