#pragma once
// What the layers that float over the page column read of the frame, and their ids. The layers
// themselves (the hover label, the find bar, the page-size hint, the camera bar, the comment
// composer and the tools' editors) are drawn by the tools (tools/page/frame_overlays.hpp), which
// the document area reaches through its registered tool steps.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_out.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_ui::tools::comments {
struct CommentPrefs;
}  // namespace quorvant_ui::tools::comments
namespace quorvant_ui::tools::comments::state {
using comments::CommentPrefs;
}  // namespace quorvant_ui::tools::comments::state

namespace quorvant_ui::canvas {

// What the floating layers read of the frame.
struct OverlayFrame {
    quorvant_toolkit::Rect column;      // the page column on screen
    quorvant_toolkit::Rect visible;     // where pages are visible this frame
    std::uint8_t tool_kind = 0;
    std::uint8_t tool_payload = 0;
    std::uint8_t measure_unit = 0;      // 0 in, 1 mm, 2 cm, 3 pt
    bool page_pointer = false;
    bool camera_bar = false;
    // The document allows modification (the camera bar's page controls), and an enhancement
    // of the tab is running (they wait for it).
    bool may_modify = false;
    bool camera_busy = false;
    bool dark = false;
    PageTokens theme;
    const DocInfo* info = nullptr;
    const tools::comments::state::CommentPrefs* prefs = nullptr;  // null: the defaults
    std::optional<quorvant_toolkit::Vec2> pointer;                // hover position
    // The tab's engine document and the session's libraries (the in-place text editor reads
    // the page's text and fonts); null: the editor shows nothing.
    const quorvant_engine::document::Document* document = nullptr;
    const quorvant_engine::Services* services = nullptr;
    // Runs work that needs no frame on another thread (empty: at once, as tests do).
    std::function<void(std::function<void()>)> run_elsewhere;
    // Today's date by the session's clock (year, month, day), for a date field's calendar.
    std::int64_t today_year = 1970;
    std::uint32_t today_month = 1, today_day = 1;
};

// A floating layer's id: the layer name joined with the document id.
quorvant_toolkit::Id layer_id(std::string_view name, DocId doc);

}  // namespace quorvant_ui::canvas
