#pragma once
// The add-text tool and the added items on the page, frame by frame: the pointer on a page
// (selecting, dragging, re-editing, opening a new box), the keys, the selection upkeep, the item
// and tool boxes painted over pages, the move pictures, the text editors floating over the page,
// and the image panel. Main thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/tools/content_ui/content_ui.hpp"

namespace quorvant_toolkit {
class Context;
class InputState;
class Painter;
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_ui::canvas {
struct DocView;
struct OverlayFrame;
struct PaintCx;
namespace cache {
class TextureSink;
}  // namespace cache
namespace overlays {
class OverlayPainter;
}  // namespace overlays
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::tools::content_ui {

using ImageContent = quorvant_edit::added::types::ImageContent;

// One frame's pointer as the item handling of one page reads it (screen points).
struct PagePointer {
    std::optional<quorvant_toolkit::Vec2> hover;
    std::optional<quorvant_toolkit::Vec2> press_origin;
    bool over_page = false;     // the hover position lies on this page
    bool primary_down = false;
    bool drag_started = false;  // a drag of the primary button began this frame
    bool drag_stopped = false;
    bool click = false;         // a primary click completed on this page this frame
    bool double_click = false;
};

// What the item handling of one page works on.
struct PageIn {
    const canvas::xform::PageXform* xf = nullptr;
    std::span<const quorvant_render::inspect::PageInfo> pages;
    std::span<const Added> items;                  // the document's added items
    const TextContent* style = nullptr;            // the tool's current style; null: defaults
    std::span<const quorvant_toolkit::Rect> blocks;  // the page's own paragraphs on screen
    bool add_text = false;   // the add-text tool is active
    bool edit_text = false;  // the "Edit text & images" tool is active
};

struct PageAnswer {
    bool taken = false;
    std::optional<quorvant_toolkit::CursorIcon> cursor;
    // The edit a finished gesture or box makes, for the tab's pending slot.
    std::optional<quorvant_engine::edit::Edit> edit;
};

// The item handling of one page and frame: hover, selection and corner handles, moving and
// resizing, re-editing a text box by a click (add-text and edit-text tools) or a double-click
// (every tool), and with the add-text tool a new box on empty page area.
PageAnswer page_input(ContentView& view, const PageIn& in, const PagePointer& p);

// Delete or Backspace: "Delete content" of the selected item (the selection is cleared);
// Escape clears the selection. Only while an item is selected, no box is typed and no text
// field has the keyboard; the keys are read, not consumed.
std::optional<quorvant_engine::edit::Edit> selection_keys(ContentView& view,
                                                          const quorvant_toolkit::InputState& input,
                                                          bool text_focus);

// Each frame: while added content is editable a pending selection becomes the selection once
// its page lists the item (and is dropped either way) and a selection of a gone item is
// cleared; while it is not, the selection is cleared and a pending one waits.
void settle(ContentView& view, bool editable, std::span<const Added> items);

// ---- painting ----

// The items of the page and the selected one's handles (during a drag at its live rectangle),
// and the hovered item's outline; the item whose text box is open has no box.
void paint_items(canvas::overlays::OverlayPainter& painter, const ContentView& view,
                 const canvas::xform::PageXform& xf,
                 std::span<const quorvant_render::inspect::PageInfo> pages,
                 std::span<const Added> items, std::optional<quorvant_toolkit::Vec2> pointer);

// The link tool's links of the page (the selected one twice as thick) and the rectangle of a
// link being drawn.
struct PageLinkBox {
    std::uint64_t id = 0;
    quorvant_toolkit::Rect screen;
};
void paint_links(canvas::overlays::OverlayPainter& painter, std::span<const PageLinkBox> links,
                 std::optional<std::uint64_t> selected,
                 std::optional<quorvant_toolkit::Vec2> drag_start,
                 std::optional<quorvant_toolkit::Vec2> pointer);

// The camera-page outline over the page (four screen points): the area between it and the page
// darkened, the outline and its corner handles.
void paint_camera(canvas::overlays::OverlayPainter& painter,
                  const std::array<quorvant_toolkit::Vec2, 4>& quad, quorvant_toolkit::Rect page);

// The page overlays' steps for added content and the tool boxes.
void overlay_steps(canvas::overlays::OverlayPainter& painter, canvas::DocView& view,
                   canvas::PaintCx& cx, const canvas::xform::PageXform& xf);

// ---- the move pictures ----

// The document area's step: keeps the pictures of the item being dragged (the page without it
// and the item alone), built for that item and rendered at the view's scale.
void move_frame(canvas::DocView& view, const quorvant_engine::document::Document& doc,
                const quorvant_engine::Services& services, canvas::cache::TextureSink& sink,
                quorvant_toolkit::Context& ctx, std::optional<quorvant_toolkit::Vec2> pointer);
// The item's picture's place on screen: during a drag its live rectangle, once its edit is
// applied the target rectangle (a moved text box keeping its size on screen).
std::optional<quorvant_toolkit::Rect> moved_rect(const canvas::DocView& view,
                                                 const canvas::xform::PageXform& xf,
                                                 std::span<const quorvant_render::inspect::PageInfo> pages,
                                                 std::optional<quorvant_toolkit::Vec2> pointer);
// Paints both pictures on the page while they stand in for it; whether it painted.
bool paint_move_pictures(const quorvant_toolkit::Painter& painter, const canvas::DocView& view,
                         const canvas::xform::PageXform& xf,
                         std::span<const quorvant_render::inspect::PageInfo> pages,
                         std::optional<quorvant_toolkit::Vec2> pointer);
// After an applied edit: an "Edit content" of the item the pictures show keeps them at its
// new rectangle; any other edit lets them go.
void edit_applied(canvas::DocView& view, const quorvant_engine::edit::Edit& edit,
                  std::uint64_t revision);

// ---- the text editors over the page ----

// The zoom of a page on screen: its extent along the page's width over its view width.
float page_zoom(const canvas::xform::PageXform& xf);

// The Fill & Sign text being typed at its anchor.
void fill_text_editor(quorvant_toolkit::Ui& ui, canvas::DocView& view,
                      const canvas::OverlayFrame& frame);
// The added text box being typed, with its ✓ and ✗ bar and the message about characters the
// PDF text fonts cannot draw; true when a finished box asks to leave the tool.
bool added_text_editor(quorvant_toolkit::Ui& ui, canvas::DocView& view,
                       const canvas::OverlayFrame& frame);

// ---- the image panel ----

// What the image panel asks beside its edit.
struct ImagePanelOut {
    std::optional<quorvant_engine::edit::Edit> edit;  // to apply at once
    bool replace = false;                             // "Replace image" was pressed
};
// The image content turned a quarter counter-clockwise (`clockwise` false) or clockwise about
// its centre, flipped, or cropped (fractions; only changed sides take the new value).
ImageContent turned(ImageContent image, bool clockwise);
ImageContent flipped(ImageContent image, bool horizontal);
ImageContent cropped(ImageContent image, const std::array<float, 4>& per_cent);
// The highest value a crop field may take: 95 less its opposite side, never below 0.
float crop_limit(float opposite);
// The image rows of the tool panel for the page's item `index`.
ImagePanelOut image_panel(quorvant_toolkit::Ui& ui, ContentView& view, std::uint64_t page,
                          std::uint64_t index, const ImageContent& image);

}  // namespace quorvant_ui::tools::content_ui
