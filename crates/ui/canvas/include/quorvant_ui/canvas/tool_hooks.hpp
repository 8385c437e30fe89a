#pragma once
// What the tools lend the document view. The view knows no tool: the page input's families, the
// page column's hooks and the document area's tool steps are registered by the tools once at
// start-up, before the first frame. Until then every slot is a default that does nothing, so the
// view shows and scrolls pages, selects text and follows links alone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvant_forms::af {
struct ButtonAction;
}  // namespace quorvant_forms::af
namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document

namespace quorvant_ui::canvas {

class AreaHost;
class FrameHost;
class PageHooks;
class ToolFamilies;
struct DocView;
struct FrameRequests;
struct HoverLabel;
struct OverlayFrame;
namespace cache {
class TextureSink;
}  // namespace cache

// The document area's steps of one frame that belong to the tools, in the order the area runs
// them. Each default does nothing.
class AreaTools {
  public:
    virtual ~AreaTools() = default;
    // The form-preparation selection kept to the document's fields.
    virtual void keep_form_selection(AreaHost&, DocView&, quorvant_toolkit::Context&,
                                     const quorvant_engine::document::Document&) {}
    // The page without the open paragraph editor's paragraph, under the editor.
    virtual void text_background(AreaHost&, DocView&, quorvant_toolkit::Context&,
                                 const quorvant_engine::document::Document&, cache::TextureSink&) {}
    // The added items: the selection kept to items that exist, the keys on the selected one
    // (their edit handed to the host for tab `tab`), and the pictures of an item being dragged.
    virtual void added_items(AreaHost&, std::size_t /*tab*/, DocView&, quorvant_toolkit::Context&,
                             const quorvant_engine::document::Document&, cache::TextureSink*,
                             bool /*editable*/) {}
    // The object selection brought up to date before the pages take input; Escape clears it.
    virtual void object_selection(AreaHost&, DocView&, quorvant_toolkit::Context&,
                                  const quorvant_engine::document::Document&, bool /*edit_text_tool*/) {}
    // The floating layers over the column; true when the added-text editor asks to leave its
    // tool.
    virtual bool frame_overlays(quorvant_toolkit::Ui&, DocView&, const OverlayFrame&,
                                const std::optional<HoverLabel>&) {
        return false;
    }
    // Whether the calculation-order panel is drawn for the view in this pass.
    virtual bool calc_order_shown(const DocView&, std::uint64_t /*pass*/) { return false; }
    // Takes the image menu's block of the page menu for this frame (true when it was set).
    virtual bool take_image_menu_block(DocView&) { return false; }
    // A pushed button's action, run with the frame's fields.
    virtual void run_button(FrameHost&, std::size_t /*tab*/, const std::string& /*name*/,
                            const quorvant_forms::af::ButtonAction&, const FrameRequests&) {}
};

// The slots the tools fill; a slot left null keeps its default.
struct ToolHooks {
    ToolFamilies* families = nullptr;
    PageHooks* page_hooks = nullptr;
    AreaTools* area = nullptr;
};

// Registers the tools' hooks; called at start-up (again with the same hooks is harmless). The
// hooks outlive every frame.
void install_tool_hooks(const ToolHooks& hooks);

// The registered document-area steps, else the do-nothing default.
AreaTools& area_tools();

}  // namespace quorvant_ui::canvas
