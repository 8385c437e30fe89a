#pragma once
// The page context menu: the popup of a secondary click on the page column. Every frame it is
// open it chooses the form-preparation menu, the link menu or the general menu (whose lower
// half is the comment menu) from the tab's state and turns a chosen entry into a request.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_ui/canvas/menu_targets.hpp"
#include "quorvant_ui/canvas/page_out.hpp"
#include "quorvant_ui/tools/comments/menu.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit
namespace quorvant_forms {
struct Field;
}  // namespace quorvant_forms

namespace quorvant_ui::canvas {

struct DocView;

// What an arrangement entry asks of the form-preparation tool; the values are part of the
// contract.
enum class ArrangeKind : std::uint8_t {
    Left = 0,
    Right = 1,
    Top = 2,
    Bottom = 3,
    CenterHorizontally = 4,
    CenterVertically = 5,
    DistributeHorizontally = 6,
    DistributeVertically = 7,
    SameWidth = 8,
    SameHeight = 9,
    SameSize = 10,
};

using SharedEdit = std::shared_ptr<const quorvant_engine::edit::Edit>;

// The form-preparation tool's arrangement of the selected widgets: one labelled batch, or none
// when nothing can be arranged. Until that tool lands it arranges nothing.
using ArrangeFn = std::function<SharedEdit(const std::vector<quorvant_forms::Field>&,
                                           const WidgetRef& current,
                                           const std::vector<WidgetRef>& selection, ArrangeKind)>;

// The menu's inputs from the column of this frame.
struct PageMenuInputs {
    bool form_prep_on = false;
    bool may_modify = false;
    bool may_copy = false;
    bool may_annotate = false;
    std::string_view comment_author;
    // The open document and the services its image look-up goes through; either may be null.
    const quorvant_engine::document::Document* document = nullptr;
    const quorvant_engine::Services* services = nullptr;
    const quorvant_render::inspect::DocInfo* info = nullptr;
    const std::vector<quorvant_forms::Field>* form_fields = nullptr;
    ArrangeFn arrange;
    tools::comments::menu::MenuSeams comment_seams;
};

// Draws this frame's menu into the popup `ui`; its effects are writes to `view` and `out`.
void page_context_menu(quorvant_toolkit::Ui& ui, const PageMenuInputs& in, DocView& view,
                       PageOut& out);

// The page column's menu of this frame from its context: the edit-text tool's image menu while
// it is marked, else the menu above with the column's permissions and the form tool's arranging.
struct PaintCx;
void frame_context_menu(quorvant_toolkit::Ui& ui, DocView& view, PaintCx& cx);

// One entry of the arrangement submenus; chosen, it stores the arrangement (or nothing) in
// the view's pending edit.
void arrange_entry(quorvant_toolkit::Ui& ui, const PageMenuInputs& in, DocView& view,
                   const WidgetRef& current, const std::vector<WidgetRef>& selection,
                   ArrangeKind kind, std::string_view label);

struct PaintCx;
namespace xform {
struct PageXform;
}  // namespace xform

// A secondary click on the page `xf` shows: the menu's point is recorded there and the comment
// under the pointer (or none) becomes the selected one.
void record_context_click(DocView& view, const PaintCx& cx, const xform::PageXform& xf);

namespace prepare {
// Takes the current field and the selection out of the view (both end empty) and deletes their
// fields: "Delete field" for one distinct name, else a batch "Delete {n} fields"; none
// without a current field.
SharedEdit delete_selected(PrepareView& prepare);
}  // namespace prepare

}  // namespace quorvant_ui::canvas
