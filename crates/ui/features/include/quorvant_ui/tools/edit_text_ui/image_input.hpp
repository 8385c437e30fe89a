#pragma once
// The image tool of "Edit text & images" on one page: the images outlined, one selected with a
// click, moved, scaled from a corner and turned by dragging, deleted with Delete, cut down in
// crop mode, and given the actions of its context menu. A finished gesture queues one image
// edit in the tab's edit slot; nothing in the document changes during a gesture. Main thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorvant_edit/page_image.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/canvas/page_out.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/tools/edit_text_ui/image.hpp"

namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit
namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::canvas {
struct DocView;
}  // namespace quorvant_ui::canvas
namespace quorvant_ui::tools::edit_text_ui {
struct EditTextView;
}  // namespace quorvant_ui::tools::edit_text_ui

namespace quorvant_ui::tools::edit_text_ui::image {

using quorvant_edit::PageImage;
// What the image menu asks the after-frame image actions to do (codes 0 to 7).
using ImageMenuRequest = canvas::ImageRequest;

// A page's image list as read for one document change counter.
struct PageImageList {
    std::uint64_t changes = 0;
    std::vector<PageImage> images;
};

// The page's images, read once per page and document change.
std::span<const PageImage> page_image_list(EditTextView& state,
                                           const quorvant_engine::document::Document& doc,
                                           const quorvant_engine::Services& services,
                                           std::uint64_t page, std::uint64_t changes);

// The colours of crop mode's Cancel button (the theme's surface, border and text).
struct ButtonColours {
    quorvant_toolkit::Color surface = quorvant_toolkit::Color::white();
    quorvant_toolkit::Color border = quorvant_toolkit::Color::rgb(231, 227, 223);
    quorvant_toolkit::Color text = quorvant_toolkit::Color::rgb(28, 25, 23);
};

// The page's cached picture as the settle preview reads it.
struct PageTexture {
    quorvant_toolkit::TextureId id;
    bool stale = false;  // marked out of date: the pixels are those from before the edit
};

// What the router hands the tool for one page this frame.
struct ImageFacts {
    quorvant_toolkit::Context* ctx = nullptr;  // for the texts; null draws none
    const canvas::xform::PageXform* xf = nullptr;
    std::span<const quorvant_render::inspect::PageInfo> pages;
    std::span<const PageImage> images;
    float clip_top = 0;  // the top of the page's drawing clip
    std::optional<quorvant_toolkit::Vec2> hover;
    std::optional<quorvant_toolkit::Vec2> press_origin;
    bool primary_down = false;
    bool clicked = false;            // a primary click on the page
    bool secondary_clicked = false;  // a secondary click or a long touch on the page
    bool drag_started = false;
    bool drag_stopped = false;
    bool input_free = true;  // the text editor did not take this frame's input on the page
    bool text_focus = false;  // a text field has the keyboard
    bool shift = false;
    bool delete_pressed = false;  // Delete or Backspace this frame
    bool enter_pressed = false;
    bool escape_pressed = false;
    std::optional<PageTexture> texture;
    bool page_out_of_date = false;
    ButtonColours buttons;
};

struct ImageAnswer {
    bool taken = false;  // the tool used the page's pointer input
    std::optional<quorvant_toolkit::CursorIcon> cursor;
    bool used_delete = false;
    bool used_enter = false;
    bool used_escape = false;
};

// The tool on one page; `painter` null draws nothing. Edits go to `view.pending_edit`.
ImageAnswer image_input(const quorvant_toolkit::Painter* painter, const ImageFacts& facts,
                        canvas::DocView& view);

// Four 8 × 8 handles on the corners of `r`.
void draw_handles(const quorvant_toolkit::Painter& painter, const quorvant_toolkit::Rect& r);

// Copies the page texture's pixels under `from` into `to`, stretched, after whiting out
// `erase`; clipped to the page.
void stretched_picture(const quorvant_toolkit::Painter& painter, const canvas::xform::PageXform& xf,
                       quorvant_toolkit::TextureId texture,
                       std::span<const quorvant_toolkit::Rect> erase,
                       const quorvant_toolkit::Rect& from, const quorvant_toolkit::Rect& to);

// The image menu's entries; a click queues the image edit, starts crop mode or sets `request`,
// and closes the menu.
void image_menu(quorvant_toolkit::Ui& ui, std::uint64_t page, std::uint64_t index,
                std::span<const PageImage> images, canvas::DocView& view,
                std::optional<ImageMenuRequest>& request);

// The image edits the tool makes (kinds as the engine reads them).
quorvant_engine::edit::Edit move_edit(std::uint64_t page, std::uint64_t index,
                                      const std::array<double, 4>& box);
quorvant_engine::edit::Edit rotate_edit(std::uint64_t page, std::uint64_t index, double degrees);
quorvant_engine::edit::Edit quarter_edit(std::uint64_t page, std::uint64_t index, std::uint32_t quarters);
quorvant_engine::edit::Edit flip_edit(std::uint64_t page, std::uint64_t index, bool horizontal);
quorvant_engine::edit::Edit crop_edit(std::uint64_t page, std::uint64_t index,
                                      const std::array<double, 4>& box);
quorvant_engine::edit::Edit delete_edit(std::uint64_t page, std::uint64_t index);

// The arrow-key nudge of the selected image by a step of the displayed page (y down): "Move
// image" of its placement box moved by the page-space offset; none when nothing is selected in
// the Selected mode, an edit waits or the image is gone.
std::optional<quorvant_engine::edit::Edit> nudge_edit(canvas::DocView& view,
                                                      const quorvant_engine::document::Document& doc,
                                                      const quorvant_engine::Services& services,
                                                      quorvant_toolkit::Vec2 step);

// Ends the image drags (a move, resize, turn or crop-frame drag) without an edit.
void cancel_gestures(EditTextView& state);

}  // namespace quorvant_ui::tools::edit_text_ui::image
