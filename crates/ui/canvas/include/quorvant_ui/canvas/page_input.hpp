#pragma once
// The page input of one page and one frame: which tool family gets the pointer under the active
// tool and the document's permissions, in a fixed order; the cursor over the page; the three
// flags draw_page and the page overlays read. Also the one page-box mapping every page tool
// uses to take a screen point into PDF user space.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/canvas/page_hooks.hpp"
#include "quorvant_ui/canvas/xform.hpp"

namespace quorvant_ui::canvas {

// A screen point of a page in PDF user space by the page-box mapping (computed in float):
// normalised in the page's screen rectangle, the view rotation undone, scaled from the view
// size to the display size, the page's /Rotate undone, placed in the page box. Sizes are floored
// at 0.001, so nothing divides by zero. None when `page` isn't in `pages`.
namespace page_map {
std::optional<std::array<double, 2>> to_user(const xform::PageXform& xf,
                                             std::span<const quorvant_render::inspect::PageInfo> pages,
                                             std::uint64_t page, quorvant_toolkit::Vec2 p);
// Whether a screen point lies on the page of `xf` (edges included): the one test that decides
// which page a click, a press or a context menu belongs to.
inline bool holds(const xform::PageXform& xf, quorvant_toolkit::Vec2 p) {
    return p.x >= xf.screen.min.x && p.x <= xf.screen.max.x && p.y >= xf.screen.min.y &&
           p.y <= xf.screen.max.y;
}
}  // namespace page_map

// The tools' names for it.
namespace crop {
using page_map::to_user;
}  // namespace crop

// ActiveTool kinds the routing tells apart.
namespace tool_kind {
inline constexpr std::uint8_t kSelect = 0, kHand = 1, kComment = 2, kMeasure = 3, kCrop = 4,
                              kCameraPage = 5, kFillSign = 6, kFormFields = 7, kRedact = 8,
                              kAddText = 9, kEditText = 10, kStamp = 11, kCustomStamp = 12,
                              kLink = 13, kSign = 14, kMarqueeZoom = 15, kSnapshot = 16,
                              kColumnSelect = 17;
inline constexpr std::uint8_t kHighlightPayload = 2;  // CommentTool highlight
}  // namespace tool_kind

// The facts the routing decides on (from the ColumnFrame and the pointer).
struct RouteFacts {
    std::uint8_t tool_kind = 0;
    std::uint8_t tool_payload = 0;
    bool has_document = true;
    bool may_annotate = false, may_change_pages = false, may_fill_forms = false, may_modify = false;
    bool selected_comment_hidden = false;
    bool edit_tools_on = false;
    bool form_prep_on = false;
    bool custom_stamp_armed = false;
    bool over_page = false;  // the hover position lies on the page's screen rectangle
};

// One call as the families see it: the drawing surface, the view, the pass and the page (any
// may be null in tests of the routing alone), and the cursor setter.
struct PageCall {
    quorvant_toolkit::Ui* ui = nullptr;
    DocView* view = nullptr;
    PaintCx* cx = nullptr;
    const xform::PageXform* xf = nullptr;
    const RouteFacts* facts = nullptr;
    std::optional<quorvant_toolkit::CursorIcon> cursor;  // the last setting wins

    // Sets the cursor, only while the pointer is over the page.
    void set_cursor(quorvant_toolkit::CursorIcon c) {
        if (facts && facts->over_page) cursor = c;
    }
};

// The tool families. Each entry returns whether it used this frame's pointer on the page
// (input_taken). The defaults take nothing: the families arrive with their tools.
class ToolFamilies {
  public:
    virtual ~ToolFamilies() = default;

    virtual bool stamp(PageCall&) { return false; }             // 1
    virtual bool measure(PageCall&) { return false; }           // 2
    virtual bool custom_stamp(PageCall&) { return false; }      // 3: places the armed stamp
    virtual bool rect_tool(PageCall&, std::uint8_t /*kind*/) { return false; }  // 4
    virtual bool form_prep(PageCall&, bool /*placing*/) { return false; }       // 6
    // Step 7's precedence tests, in their order, then form filling itself.
    virtual bool added_content_claims(PageCall&) { return false; }
    virtual bool comment_claims(PageCall&, bool /*grips*/) { return false; }
    struct FillResult {
        bool taken = false;
        bool field_hovered = false;
    };
    virtual FillResult form_fill(PageCall&) { return {}; }
    virtual bool area_marking(PageCall&) { return false; }      // 8
    virtual bool objects(PageCall&) { return false; }           // 9
    virtual bool edit_content(PageCall&) { return false; }      // 10
    virtual bool link_tool(PageCall&) { return false; }         // 11
    virtual bool link_context(PageCall&) { return false; }      // 12
    virtual bool comments(PageCall&) { return false; }          // 13
};

// The families the tools registered at start-up (canvas/tool_hooks.hpp); until then families
// that take nothing.
ToolFamilies& standard_families();

struct RouteResult {
    ToolInputFlags flags;
    std::optional<quorvant_toolkit::CursorIcon> cursor;
};

// Runs the steps in order for one page. `call.facts` is set from `facts`.
RouteResult route_page_input(const RouteFacts& facts, ToolFamilies& families, PageCall call);

// The page tool input of one painted page: the routing over `families` with the frame's facts;
// sets the cursor while the pointer is over the page.
ToolInputFlags page_tool_input(quorvant_toolkit::Ui& ui, DocView& view, PaintCx& cx,
                               const xform::PageXform& xf, ToolFamilies& families);

// The page column's hooks of this subsystem: the page tool input (routing to `families`), and the
// text selection's painting and pointer input.
class PageInputHooks : public PageHooks {
  public:
    explicit PageInputHooks(ToolFamilies& families) : families_(families) {}
    ToolInputFlags page_tool_input(quorvant_toolkit::Ui&, DocView&, PaintCx&,
                                   const xform::PageXform&) override;
    void paint_selection(quorvant_toolkit::Ui&, DocView&, PaintCx&, const xform::PageXform&) override;
    void selection_input(quorvant_toolkit::Ui&, DocView&, PaintCx&, const xform::PageXform&,
                         bool field_hovered) override;

  private:
    ToolFamilies& families_;
};

// The hooks the tools registered at start-up, which the page column uses unless its context
// names others; until then the selection's hooks over standard_families().
PageHooks& standard_page_hooks();

}  // namespace quorvant_ui::canvas
