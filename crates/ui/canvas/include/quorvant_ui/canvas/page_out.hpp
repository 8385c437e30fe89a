#pragma once
// What the page pass of one frame decided but may not carry out while painting: a clicked
// link, a menu entry, an image action, a tool request, a message and a few flags. The document
// area creates it empty, draw_pages moves it in and back, the document area drains it after
// the column is drawn.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit

namespace quorvant_ui::tools::comments::menu {

// What an entry of the page context menu asks the document area to do after the frame.
struct CanvasAction {
    struct ApplyEdit {
        // Shared so that the record stays cheap to move and this header stays light.
        std::shared_ptr<const quorvant_engine::edit::Edit> edit;
    };
    struct CommentsPanel {};
    struct CommentProperties {
        std::uint64_t page = 0;
        std::uint64_t comment = 0;
    };
    struct CopyImage {
        std::uint64_t page = 0;
        std::uint64_t image = 0;
    };
    struct CopyImageOriginal {
        std::uint64_t page = 0;
        std::uint64_t image = 0;
    };
    std::variant<ApplyEdit, CommentsPanel, CommentProperties, CopyImage, CopyImageOriginal> value;
};

}  // namespace quorvant_ui::tools::comments::menu

namespace quorvant_ui::canvas {

// The kind of an action on a page image; the values are part of the contract.
enum class ImageAction : std::uint8_t {
    Replace = 0,
    Save = 1,
    Copy = 2,
    CopyOriginal = 3,
    Cut = 4,
    Redact = 5,
    Link = 6,
    RecognizeText = 7,
};

struct FieldRequest {
    struct None {};
    struct ShowProperties {};
    struct Duplicate {
        std::string full_name;
    };
    std::variant<None, ShowProperties, Duplicate> value;
    bool is_none() const { return std::holds_alternative<None>(value); }
};

struct HoverLabel {
    quorvant_toolkit::Vec2 pos;  // screen points
    std::string text;
};

struct FieldTableRequest {
    std::uint64_t page = 0;
    // x0, y0, x1, y1 in page space: points from the top left of the page as displayed (its
    // /Rotate applied), y down.
    std::array<double, 4> rect{};
};

struct ImageRequest {
    ImageAction action = ImageAction::Replace;
    std::uint64_t page = 0;
    std::uint64_t image = 0;
};

struct PageOut {
    std::optional<FieldTableRequest> field_table_request;
    std::optional<tools::comments::menu::CanvasAction> canvas_action;
    std::optional<ImageRequest> image_request;
    std::optional<std::string> notice;  // already translated
    std::optional<HoverLabel> page_hover_label;
    std::optional<HoverLabel> hover_label;
    FieldRequest field_request;
    std::optional<quorvant_render::inspect::LinkTarget> clicked_link;
    bool copy_text = false;
    bool field_placed = false;
    bool stamp_placed = false;
    bool show_field_props = false;
    bool page_boxes_request = false;
    bool signature_missing = false;
    bool initials_missing = false;
    bool primary_down = false;

    // Within a frame a later request replaces an earlier one, except the field table: the
    // first rectangle finished in a frame stays. Returns whether `r` was kept.
    bool request_field_table(const FieldTableRequest& r);
    // Every request absent and every flag clear.
    bool is_empty() const;
};

}  // namespace quorvant_ui::canvas
