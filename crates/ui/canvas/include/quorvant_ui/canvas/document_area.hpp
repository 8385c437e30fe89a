#pragma once
// The document pane of one tab, drawn once per frame on the GUI thread: tab housekeeping, the
// notice bars, then the page column (fit, layout, the frame's scroll and zoom requests, the
// page scroll area whose content is page drawing) and the routing of what page drawing
// reports. The application reaches it through AreaHost; page drawing through PagePainter.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_engine/session.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/canvas/column_requests.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/frame_requests.hpp"
#include "quorvant_ui/canvas/notices.hpp"
#include "quorvant_ui/canvas/page_out.hpp"
#include "quorvant_ui/canvas/page_scroll.hpp"
#include "quorvant_ui/canvas/render_plan.hpp"
#include "quorvant_ui/canvas/scroll_input.hpp"

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_engine::edit {
struct Edit;
}

namespace quorvant_ui::tools::comments {
struct CommentPrefs;
}  // namespace quorvant_ui::tools::comments
namespace quorvant_ui::persist::settings {
struct CustomStamp;
}  // namespace quorvant_ui::persist::settings
namespace quorvant_ui::tools::fill_sign {
class Ops;
}  // namespace quorvant_ui::tools::fill_sign

namespace quorvant_ui::canvas {

class PageHooks;

// Codes of the active tools the area tests.
namespace tool {
inline constexpr std::uint8_t kSelect = 0;
inline constexpr std::uint8_t kHand = 1;
inline constexpr std::uint8_t kComment = 2;
inline constexpr std::uint8_t kCrop = 4;
inline constexpr std::uint8_t kAddText = 9;
inline constexpr std::uint8_t kEditText = 10;
inline constexpr std::uint8_t kLink = 13;
inline constexpr std::uint8_t kSign = 14;
inline constexpr std::uint8_t kMarqueeZoom = 15;
inline constexpr std::uint8_t kSnapshot = 16;
inline constexpr std::uint8_t kColumnSelect = 17;
}  // namespace tool

struct ActiveTool {
    std::uint8_t code = tool::kSelect;
    std::uint8_t sub_mode = 0;
    bool certify = false;  // the Sign tool's payload
    friend bool operator==(const ActiveTool&, const ActiveTool&) = default;
};

// What page drawing is given besides its viewport: the laid-out column and the frame's
// switches and stamp context.
struct ColumnContext {
    const ColumnLayout* layout = nullptr;
    // The table draft's cells and page, when the draft is this document's.
    std::shared_ptr<const tools::field_table_ui::Laid> table_preview;
    std::uint64_t table_page = 0;
    float render_scale = 1;
    std::uint64_t scale_key = 0;
    Switches switches;
    std::string author;
    const tools::comments::CommentPrefs* comment_prefs = nullptr;  // outlives the frame
    std::uint8_t measure_unit = 0;  // 0 in, 1 mm, 2 cm, 3 pt
    quorvant_engine::session::CalendarDate today;
    std::string today_pdf;
    std::string stamp_by;
    const quorvant_ui::persist::settings::CustomStamp* custom_stamp = nullptr;  // this frame's
    const tools::fill_sign::Ops* fill_sign = nullptr;  // null: the defaults
    double fill_text_size = 10;
    // The fill shown over a pending redaction mark under the pointer, and its opacity.
    std::array<double, 3> redaction_hover{0, 0, 0};
    double redaction_opacity = 0;
    quorvant_toolkit::Color background = quorvant_toolkit::Color::white();
    const quorvant_engine::document::Document* document = nullptr;
    ActiveTool tool;
    float pixels_per_point = 1;
    bool takes_input = true;
    // The page pass's tool input, selection and overlays; null: the standard ones.
    PageHooks* hooks = nullptr;
    const quorvant_engine::Services* services = nullptr;
    // The window is in its "edit" mode (added items are editable whatever its tool).
    bool edit_mode = false;
    // A form is being prepared: the pointer selects, moves, resizes and places fields.
    bool preparing_form = false;
    // The add-text tool's current text style; null: the defaults.
    const quorvant_edit::added::types::TextContent* text_style = nullptr;
};

// A link action page drawing reports.
struct LinkAction {
    enum class Kind : std::uint8_t { GoTo, Address, SetLayer, Named, Unsupported };
    Kind kind = Kind::GoTo;
    PageIndex page = 0;
    quorvant_render::inspect::DestView dest;
    std::string text;  // the address, the named kind, or the unsupported action's name
    quorvant_render::inspect::ObjId layer;
    bool layer_on = true;
    // The whole target, for the frame requests (links into other files and named kinds).
    std::optional<quorvant_render::inspect::LinkTarget> target;
};

// The action page drawing reports: 0 an edit, 1 show comments, 2…4 frame requests.
struct PaintAction {
    std::uint8_t code = 0;
    std::shared_ptr<const quorvant_engine::edit::Edit> edit;  // code 0
    std::array<std::uint8_t, 16> payload{};
};

// What page drawing returns for one frame.
struct PagesOut {
    std::vector<cache::Wanted> wanted;
    std::vector<std::uint32_t> visible;  // ascending
    std::optional<PaintAction> action;
    std::optional<LinkAction> link;
    bool tool_done = false;
    bool tool_done_other = false;
    std::optional<bool> page_click;  // full-screen paging: true forward
    // Page painting's own record of the frame's other reports, for the frame requests.
    std::shared_ptr<PageOut> page_out;
};

// Page drawing: runs inside the page scroll area with its viewport (which it may scroll before
// drawing), the tab's view, the column context and the frame's scroll distances.
using PagePainter = std::function<PagesOut(quorvant_toolkit::Ui&, PageViewport&, DocView&,
                                           const ColumnContext&, const ScrollFrame&)>;


// The plainest page drawing: applies the frame's scroll distances, places the pages that meet
// the visible rectangle (`placed`, `page_xforms`), paints them as blank sheets and wants each
// one whole at the frame's scale. Serves until the real page painting is installed, and as
// the base of test fakes.
PagesOut plain_pages(quorvant_toolkit::Ui& ui, PageViewport& port, DocView& view,
                     const ColumnContext& cx, const ScrollFrame& sf);


// The application as the document area needs it. Every operation has a default that does
// nothing, so a host fills in what exists and tests record what they need.
class AreaHost {
public:
    virtual ~AreaHost() = default;

    virtual quorvant_engine::Session& session() = 0;
    virtual std::size_t tab_count() const = 0;
    virtual DocView* view(std::size_t tab) = 0;
    // The tab's render caches (by default the view's own) and the window's texture sink; the
    // render plan runs only with a sink.
    virtual cache::RenderCache* render_cache(std::size_t tab);
    virtual cache::TextureSink* texture_sink() { return nullptr; }
    virtual const PagePainter& painter() const;

    // Preferences.
    virtual bool show_secured_notice() const { return true; }
    virtual void set_show_secured_notice(bool) {}
    virtual void set_highlight_fields_pref(bool) {}
    virtual std::optional<float> organize_zoom_pref() const { return std::nullopt; }
    virtual void set_organize_zoom_pref(float) {}
    virtual std::string author() const { return {}; }
    // The run's comment preferences, alive while the host is; null: the defaults.
    virtual const tools::comments::CommentPrefs* comment_prefs() const { return nullptr; }
    // The user's stamp armed for placing, valid for this frame; none unless that tool is on.
    virtual const quorvant_ui::persist::settings::CustomStamp* custom_stamp() const { return nullptr; }
    // The unit lengths are shown in: 0 in, 1 mm, 2 cm, 3 pt.
    virtual std::uint8_t measure_unit() const { return 0; }
    virtual bool animations() const { return true; }

    // Window state read each frame.
    virtual bool modal() const { return false; }  // a dialog, prompt or the palette is up
    virtual bool print_dialog_open() const { return false; }
    virtual bool search_pane_open() const { return false; }
    virtual bool preparing_form() const { return false; }
    virtual bool edit_mode() const { return false; }
    virtual const quorvant_edit::added::types::TextContent* text_style() const { return nullptr; }
    virtual bool autoscroll_active(std::size_t) const { return false; }
    virtual ActiveTool tool() const { return {}; }
    virtual void set_tool(ActiveTool) {}
    // Validation of the document's signatures; none while it isn't available.
    virtual std::optional<std::vector<bars::SignatureFacts>> signature_facts(
        const quorvant_engine::document::Document&) {
        return std::nullopt;
    }

    // Effects.
    virtual bool has_unsaved_work(std::size_t) { return false; }
    virtual void request_close_confirmation(DocId) {}
    virtual void close_tab(std::size_t) {}
    virtual void reload(DocId) {}
    virtual void show_signatures_panel() {}
    virtual void show_comments_panel() {}
    virtual void open_js_console() {}
    virtual void open_properties(DocId, bool security_tab) { (void)security_tab; }
    virtual void open_unlock_prompt(DocId) {}
    virtual void set_pending_edit(std::size_t, std::shared_ptr<const quorvant_engine::edit::Edit>) {}
    virtual void request_document_url(const std::string&, int source) { (void)source; }
    virtual bool set_layer_state(DocId, quorvant_render::inspect::ObjId, bool) { return false; }
    virtual void notify(std::string) {}
    // Runs work that needs no frame on another thread; at once unless the host has one.
    virtual void run_elsewhere(std::function<void()> work) { work(); }
    virtual bool may_copy(DocId) { return true; }
    // The fill-and-sign operations (null: the defaults) and the fill text size in points.
    virtual const tools::fill_sign::Ops* fill_sign() const { return nullptr; }
    virtual double fill_text_size() const { return 10; }
    // The hover fill of pending redaction marks and its opacity (none shown by default).
    virtual std::pair<std::array<double, 3>, double> redaction_hover() const {
        return {{0, 0, 0}, 0};
    }
    // Starts signing page `page` of the tab over `rect` (user space x0, y0, x1, y1).
    virtual void start_signing_over(std::size_t /*tab*/, PageIndex, std::array<double, 4> /*rect*/,
                                    bool /*certify*/) {}
    // A click on signature field `field` of the tab starts signing it; until the signing flow
    // takes such a request the click only says that signing isn't there yet.
    virtual void start_field_signing(std::size_t /*tab*/, const std::string& /*field*/) {
        notify("Signing isn't available yet");
    }
    // Puts a page area on the clipboard: (width, height) pixels, or an error text.
    virtual quorvant_core::Result<std::pair<std::uint32_t, std::uint32_t>, std::string> snapshot(
        std::size_t, PageIndex, Rect) {
        return std::unexpected(std::string("snapshots aren't available yet"));
    }
    // The style the comment tools hold for a markup tool (none: the built-in default).
    virtual std::optional<MarkupStyle> markup_style(std::uint8_t /*comment tool*/) {
        return std::nullopt;
    }
    // Carries out the frame's requests (apply_frame_requests with the application).
    virtual void apply_frame_requests(std::size_t, quorvant_toolkit::Ui&, FrameRequests&) {}
};

// Draws tab `tab` of `host` into `ui`. An index beyond the tabs draws nothing.
void document_area(AreaHost& host, std::size_t tab, quorvant_toolkit::Ui& ui);

// The notice facts of a document for the bars, read from the engine document, the view and the
// host's preferences. While an edit's inspection is pending (the document's info holds the page
// list alone), the form facts the inspection gives are `inspected_before`'s when there are any.
bars::NoticeFacts notice_facts(AreaHost& host, const quorvant_engine::document::Document& doc,
                               const DocView& view,
                               const bars::FormFacts* inspected_before = nullptr);

// The security the document's handler reports (unencrypted without an editor's handler).
Access document_access(const quorvant_engine::document::Document& doc);

// The id of a tab's page scroll area.
quorvant_toolkit::Id page_view_id(DocId doc);

}  // namespace quorvant_ui::canvas
