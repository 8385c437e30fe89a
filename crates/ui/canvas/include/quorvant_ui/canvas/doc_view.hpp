#pragma once
// The view state of one document tab (DocView), the options a new view starts from, and the
// view's zoom, layout and navigation operations. Pure logic over the last frame's results: no
// operation scrolls; each leaves a one-shot request that the document area applies and clears
// on the next frame.
//
// Content coordinates (the page column inside its scroll area) are doubles: at 6400 % a long
// document is tens of millions of points tall, where a float steps by whole points. The toolkit
// is given only viewport-relative floats.

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_engine/doc_state.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_ui/canvas/cache.hpp"
#include "quorvant_ui/canvas/preview.hpp"
#include "quorvant_ui/canvas/request_slots.hpp"
#include "quorvant_ui/canvas/selection.hpp"
#include "quorvant_ui/canvas/tab_work.hpp"
#include "quorvant_ui/canvas/find.hpp"
#include "quorvant_ui/canvas/fling.hpp"
#include "quorvant_ui/canvas/menu_targets.hpp"
#include "quorvant_ui/canvas/overlay_state.hpp"
#include "quorvant_ui/canvas/place_state.hpp"
#include "quorvant_ui/canvas/wheel_pager.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/canvas/tool_views/comment_view.hpp"
#include "quorvant_ui/canvas/tool_views/content_view.hpp"
#include "quorvant_ui/canvas/tool_views/edit_text_view.hpp"
#include "quorvant_ui/canvas/tool_views/form_view.hpp"
#include "quorvant_ui/canvas/tool_views/link_draft.hpp"
#include "quorvant_ui/canvas/tool_views/measure_view.hpp"

namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit

namespace quorvant_ui::canvas {

class FitVisibleRun;

using quorvant_engine::doc_state::DocId;
using quorvant_render::inspect::DocInfo;
using quorvant_render::inspect::PageInfo;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;
using PageIndex = std::uint64_t;

inline constexpr float kMinZoom = 0.08f;
inline constexpr float kMaxZoom = 64.0f;
// One PDF point is this many screen points at zoom 1.
inline constexpr float kPointScale = 4.0f / 3.0f;

enum class Fit : std::uint8_t { Width, Page, Height, None };
enum class PageLayout : std::uint8_t { Single, TwoUp };
std::string_view fit_name(Fit fit);

struct ViewDefaults {
    float zoom = 1.0f;
    Fit fit = Fit::Width;
    PageLayout layout = PageLayout::Single;
    bool continuous = true;
    bool page_gaps = true;
    bool highlight_fields = true;

    // A copy with the zoom option of a text ("fit-page", "fit-width" or a percentage 8..6400
    // with at most one trailing "%"); none when the text is not one.
    std::optional<ViewDefaults> with_zoom(std::string_view text) const;
    // The stored form of the zoom option: "fit-page", "fit-width" or "150%".
    std::string zoom_name() const;
};

// A rectangle in content coordinates (double; see the file comment).
struct DRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    friend bool operator==(const DRect&, const DRect&) = default;
};

struct SnapshotOf {
    std::string name;
    std::uint64_t revision = 0;
    bool is_revision = false;
};

struct SavedView {
    float zoom = 1;
    Fit fit = Fit::Width;
    PageLayout layout = PageLayout::Single;
    bool continuous = true;
    bool cover = false;
};

struct PageEdges {
    PageIndex page = 0;
    bool top = false;
    bool bottom = false;
};

struct ScrollTo {
    PageIndex page = 0;
    float fraction = 0;  // of the page's height above the viewport top
    friend bool operator==(const ScrollTo&, const ScrollTo&) = default;
};

// After a zoom: the point at `fraction` of the page must appear `offset` from the viewport's
// top-left corner.
struct ZoomAnchor {
    PageIndex page = 0;
    Vec2 fraction;
    Vec2 offset;
};

// A destination point (fractions of the page's screen rectangle; an absent axis is not
// positioned) that must land `offset` from the viewport's top-left corner.
struct DestAnchor {
    std::optional<float> x;
    std::optional<float> y;
    PageIndex page = 0;
    Vec2 offset;
};

// Line-wheel acceleration of one axis.
struct AxisAccel {
    double last_time = 0;
    std::uint32_t streak = 0;
    std::int8_t direction = 0;
};

struct DocView;

// The page column of one frame.
struct ColumnLayout {
    std::vector<DRect> pages;  // content coordinates, y down
    double content_width = 0;
    double content_height = 0;
    double content_shift = 0;  // one-row mode: how far the content's origin moves up
    bool row_fits = true;
};

// The last column laid out and everything it was laid out from. A pass with the same inputs
// (a still window's, where only the pointer moved) takes it again: a long document's layout
// is a place and a size for every page, laid out and allocated anew each pass otherwise.
// The inputs are compared bit for bit, so a result is only kept where layout_column would
// compute the very same one.
class ColumnMemo {
public:
    // `view` is read for its zoom, layout, continuity, gaps, cover, rotation and page.
    const ColumnLayout& layout(const DocView& view, std::span<const PageInfo> pages,
                               Vec2 available, float ppp);

private:
    struct Inputs {
        std::uint32_t zoom = 0, available_x = 0, available_y = 0, ppp = 0;  // the floats' bits
        PageLayout layout = PageLayout::Single;
        bool continuous = true, page_gaps = true, cover = false;
        std::uint16_t rotation = 0;
        PageIndex page = 0;
        bool operator==(const Inputs&) const = default;
    };
    bool valid_ = false;
    Inputs inputs_;
    std::vector<std::uint64_t> sizes_;  // each page's size, its two floats' bits
    ColumnLayout out_;
};

struct DocView {
    // Identity and pages.
    DocId doc;
    std::uint64_t page_count = 0;
    std::vector<float> page_heights;
    PageIndex page = 0;
    std::string page_input = "1";
    // Raised by document_replaced for one frame; the page field reads and clears it.
    bool replaced = false;
    std::optional<SnapshotOf> snapshot_of;
    // For a document made from an image or text file: that file's folder, where a Save dialog
    // for the document (which has no file of its own) starts.
    std::optional<std::string> made_from_folder;

    // View settings.
    float zoom = 1.0f;
    Fit fit = Fit::Width;
    PageLayout layout = PageLayout::Single;
    bool continuous = true;
    bool page_gaps = true;
    bool highlight_fields = true;
    bool cover = false;
    std::uint16_t rotation = 0;
    bool organize = false;
    float organize_zoom = 1.0f;
    // The Pages pane's thumbnail size as a factor, 0.5 to 1.5; the pane follows it.
    float thumbnail_zoom = 1.0f;
    std::optional<SavedView> saved_view;

    // Notices.
    bool hide_notices = false;
    bool file_changed = false;
    bool close_requested = false;
    // The notice that the document's scripts were turned off was shown in this tab.
    bool scripts_off_noticed = false;

    // Results of the last frame.
    Rect viewport{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
                  {-std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity()}};
    Vec2 viewport_size{800, 600};
    std::vector<std::pair<PageIndex, Rect>> placed;
    std::vector<std::pair<PageIndex, xform::PageXform>> page_xforms;
    ColumnMemo column;
    bool laid_out = false;
    bool layout_dirty = false;
    std::optional<PageEdges> page_edges;

    // One-shot requests for the next frame.
    std::optional<ScrollTo> scroll_to;
    std::optional<ZoomAnchor> zoom_anchor;
    // Fit visible's drawing of the current page while it runs on a worker.
    std::shared_ptr<FitVisibleRun> fit_run;
    std::optional<DestAnchor> dest_anchor;
    float key_scroll = 0;  // points, positive downwards
    std::optional<float> organize_zoom_request;
    std::optional<std::uint8_t> page_action;

    // Scrolling input.
    wheel_pager::WheelPager wheel_pager;
    fling::Fling fling;
    double wheel_takeover_until = 0;
    AxisAccel wheel_accel[2];  // x, y

    // Navigation.
    std::vector<PageIndex> back;
    std::vector<PageIndex> forward;

    // Render bookkeeping read here.
    double last_offset_x = 0, last_offset_y = 0;
    // The tab's render caches and per-frame render state (planned, queued, received).
    cache::RenderCache render;
    // Live previews behind the in-place text editor and under a dragged added item.
    preview::TextBackground text_background;
    preview::MoveBackground move_background;

    // The document area's page column (see document_area.hpp).
    // An offset (x, y) another view asks the column to take on the next frame; taken each frame.
    std::optional<std::pair<double, double>> requested_offset;
    // The page column's content widget in the last frame.
    std::optional<quorvant_toolkit::Id> content_id;
    float last_scale = 0;  // the render scale of the last frame
    std::uint64_t scale_key = 0;
    double zoom_settle_until = 0;
    // A page step of full-screen presentation waiting for the double-click interval to pass.
    struct PageStep {
        double due = 0;
        bool forward = true;
    };
    std::optional<PageStep> page_step;
    // The finished marquee of the Snapshot and Marquee zoom tools (page input fills it; the
    // document area takes it): the page and the rectangle in the page's view points.
    struct Marquee {
        PageIndex page = 0;
        Rect rect;
    };
    std::optional<Marquee> marquee;

    // Find, selections and page-bound tool state.
    std::optional<find::Find> find;
    // The text selection (selection.hpp): at most one, on one page; or, with whole_document,
    // the text of every page.
    std::optional<selection::Selection> selection;
    bool whole_document = false;
    std::uint32_t click_count = 0;  // the current press in a run of quick presses
    struct Press {
        double time = 0;
        Vec2 pos;
    };
    std::optional<Press> last_press;  // the previous primary press on a page
    std::optional<selection::Selection> popup_dismissed;  // the bar was last used for this
    bool selecting = false;  // a text drag selection is running on the pages
    std::optional<Composer> composer;
    bool composer_off_screen = false;
    std::vector<std::array<double, 8>> replace_quads;  // kept for a replace-text composer

    // What the page overlays keep between frames (overlay_state.hpp).
    std::optional<PickedImage> picked_image;
    FindFlash find_flash;
    std::vector<CompareShade> compare_shading;
    std::optional<SelectedComment> selected_comment;
    CommentGrab comment_grab;
    bool grab_closed = false;  // Escape ended the grab; the pointer does nothing more until release
    bool comment_selected_now = false;  // a click on the page selected the comment this frame
    std::optional<AreaDrag> area_drag;

    // Request slots, taken after the frame (frame_requests.hpp).
    std::optional<AttachRequest> attach_request;
    std::optional<CommentRef> make_default_request;
    AttachmentRequest attachment_request;
    std::optional<LinkPropsRequest> link_props_request;
    std::optional<LinkEditRequest> link_edit_request;
    std::optional<QuadMarkRequest> quad_mark_request;
    std::set<PageIndex> selected_pages;
    // Where the next pages inserted from files go (0-based); none: after the selection.
    std::optional<PageIndex> insert_at;
    // Where the last plain click or toggle in the page grid landed; shift-click ranges start here.
    std::optional<PageIndex> selection_anchor;
    // The organize grid (organize_view.cpp): the pages being dragged (ascending), one-shot
    // requests to centre a page's cell or to put it an offset below the grid's top, and where
    // files dragged in from outside would be inserted, refreshed every frame.
    std::optional<std::vector<PageIndex>> dragging_pages;
    std::optional<PageIndex> grid_scroll_to;
    std::optional<std::pair<PageIndex, float>> grid_reveal;
    std::optional<std::uint64_t> file_drop_gap;
    // What the grid keeps between frames: its scroll offset, the cells it laid out (page, screen
    // rectangle), its visible area, the last pointer position over it (a drop from outside may
    // arrive without one) and the page whose context menu is open.
    double grid_offset = 0;
    std::vector<std::pair<std::uint64_t, Rect>> grid_cells;
    Rect grid_area;
    std::optional<Vec2> grid_pointer;
    std::optional<PageIndex> grid_menu_page;
    bool camera_enhancing = false;  // the camera-page enhancement of the tab is in progress
    // What the page context menu acts on (menu_targets.hpp), settled by the page input at the
    // secondary click, and the comments panel's cue to bring the selected comment into view.
    // The link tool's state holds the selected link and the link the menu acts on.
    std::optional<ContextPoint> context_point;
    tools::link_ui::LinkToolState link_tool;
    PrepareView prepare;
    bool reply_request = false;

    // The shell's inboxes: an edit to apply on the next frame (a newer one replaces it), and a
    // page action (see tab_work.hpp) with its arguments. Closing the tab drops both.
    std::shared_ptr<const quorvant_engine::edit::Edit> pending_edit;
    // A message for the toast from the view's layers (a post refused because its comment is
    // gone), shown with the queued edits.
    std::optional<std::string> pending_notice;
    std::optional<PageIndex> select_after_queued;  // select the newest comment there after it
    PageActionArgs page_action_args;
    // Filling form fields in place: the focus and what it typed, the committed focus the
    // pending edit came from, a clicked push button and a refused click's message.
    tools::forms_ui::FormView forms;
    // A click on a signature field: its full name, for the document area to start signing.
    std::optional<std::string> sign_field_request;
    // Typing not yet committed, and the camera page bar.
    // The add-text tool and the added items: the selection, the text box being typed, the drag
    // (tools/content_ui).
    tools::content_ui::ContentView content;
    // The edit-text tool: the open and parked paragraph editors, the request to open one, the
    // paragraph being dragged and the page paragraphs read for it (edit_text_ui.hpp).
    tools::edit_text_ui::ViewSlot edit_text;
    std::optional<FillText> fill_text;
    std::optional<CameraSelection> camera_selection;
    // The form-preparation selection's primary widget: field name and widget index.
    std::optional<std::pair<std::string, std::uint64_t>> prepare_primary;
    CameraSession camera;
    // A camera page's image work (corners or an enhancement) is running on a worker.
    bool camera_busy = false;
    // The placing and rectangle tools' drags, results and the stamp move preview.
    place::PlaceState place;
    // The (field name, page) pairs whose widgets an edit changed, for the pages' painting.
    std::set<std::pair<std::string, PageIndex>> changed_widgets;
    // Pages handed to the silent recognition of scanned pages, and pages found not to need it
    // (or found while recognition was not installed) with the document's change count then.
    std::set<PageIndex> auto_ocr_pages;
    std::map<PageIndex, std::uint64_t> auto_ocr_checked;
    // The measuring tools' sketch, scale and panel fields (tools/measure); nothing is saved.
    tools::measure_ui::MeasureView measure;
    // The comment tools', the Comments pane's and the comment cards' per-tab state
    // (canvas/tool_views/comment_view.hpp).
    tools::comments::state::CommentView comments;

    // Out of line: a view holds every tool's state, and making, copying and dropping it is
    // compiled once here rather than in every source that keeps views.
    DocView();
    DocView(const DocView&);
    DocView(DocView&&) noexcept;
    DocView& operator=(const DocView&);
    DocView& operator=(DocView&&) noexcept;
    ~DocView();

    static DocView make(DocId doc, const DocInfo& info, const ViewDefaults& defaults);

    // After any change to the document's content or page list.
    void document_changed(const DocInfo& info);
    // After the tab's file was loaded again.
    void document_replaced(const DocInfo& info);
    // One page's content changed: its pictures are marked out of date (they stay on screen
    // until new ones arrive), its text and error are forgotten, a selection on it is cleared.
    void page_changed(PageIndex p);
    // The way every page looks may have changed.
    void invalidate_content();

    // Replaces the page selection with these pages, dropping those past the end (sorted,
    // without duplicates); a selection left non-empty makes its lowest page current. The anchor
    // stays.
    void select_pages(std::span<const PageIndex> pages);
    // Switches the tab to the page-organizer grid. A selection that leaves out the current page
    // gives way to the current page as anchor; the grid centres the current page.
    void open_organize();
    // A click on page p in the grid or the Pages pane (see organize::click_page); the current
    // page is left to the caller.
    void click_page(PageIndex p, bool shift, bool command, bool include_current);

    // ---- layout ----
    void set_display(bool two_up, bool continuous_on);
    void set_page_gaps(bool on);
    // The page field's id: the field's salt inside a region of its own per document.
    static constexpr std::string_view kPageFieldSalt = "page-field";
    static quorvant_toolkit::Id page_input_id(DocId doc);

    // ---- zoom ----
    void zoom_at(float z, Vec2 anchor);
    void set_zoom(float z);
    void zoom_step(bool in);
    void zoom_to_rect(Rect r);
    static std::optional<float> parse_zoom_percent(std::string_view text);
    // Zooms so that the ink box of the current page (found in an RGBA render of it, w × h)
    // fills the view width; falls back to fit width when there is no ink or the page is not
    // laid out.
    void fit_ink(std::span<const std::uint8_t> rgba, std::uint32_t w, std::uint32_t h);

    // ---- navigation ----
    void go_to_page(PageIndex p);
    bool go_to_typed(std::string_view text, std::span<const std::string> labels);
    void step_page(bool next);
    bool view_history(bool forward_dir);
    void go_to_dest(PageIndex p, const quorvant_render::inspect::DestView& view,
                    const DocInfo& info);
    struct BookmarkPos {
        PageIndex page = 0;
        std::optional<float> left;
        std::optional<float> top;
    };
    std::optional<BookmarkPos> bookmark_position(std::span<const PageInfo> pages) const;
    std::string current_page_label(std::optional<std::string_view> label) const;

    // ---- text selection (selection.cpp) ----
    // The selected text; none when it would be empty. With whole_document, the cached pages'
    // text joined by line feeds.
    std::optional<std::string> selected_text() const;
    // Whether selected_text would yield text, without joining it.
    bool has_selected_text() const;
    // Select all (page grid, whole document or the current page); whether something got
    // selected.
    bool select_all();
    struct Quads {
        PageIndex page = 0;
        std::vector<std::array<double, 8>> quads;  // PDF user space
    };
    // The selection's rectangles as quadrilaterals through the inspected pages.
    std::optional<Quads> selection_quads(std::span<const PageInfo> pages) const;

    // ---- find (find.cpp) ----
    // Searches every page whose text is held again, from the page where the search began
    // while the user only types; shows the first match on or after it.
    void rerun_find();
    // The same on a worker when the held text is large: the matches come in over the next
    // frames (take_in_search), the pages from the view's page on first; a newer search
    // cancels an older one. A small text is searched at once.
    void search_in_background();
    // Takes in what the running search found since the last frame; true while it runs.
    bool take_in_search();
    // A text result of page p arrived (with or without a layer): its matches are replaced;
    // the view follows the first match from the start page until the user moves it.
    void refresh_find_page(PageIndex p);
    // The next or previous match, wrapping; a jump with history.
    void find_step(bool next);
    void go_to_match(std::size_t i);
    // Scrolls so that the current match's top lands 60 page points below the viewport top.
    void flash_match(PageIndex p);

    // Shared by every move: the find lets go of its start, wheel state is zeroed.
    void reset_wheel();
    // A scroll, zoom or destination request waits for the next frame of the page column.
    bool has_view_requests() const;
    Vec2 viewport_anchor() const;

private:
    void jump(PageIndex p);
    void record_history(PageIndex p);
};

// The page indices of the row shown in one-row mode.
std::vector<PageIndex> shown_row(const DocView& view, std::uint64_t n);
// "single", "continuous", "two-up", "two-page", "two-up-single" (any case, trimmed) to
// (two-up, continuous).
std::optional<std::pair<bool, bool>> parse_display_token(std::string_view token);

// The per-frame fit: recomputes `zoom` from the available area for the fit modes and, when it
// moved, anchors the top page. `available` is the page column's size in screen points.
void fit_zoom(DocView& view, std::span<const PageInfo> pages, Vec2 available);
// Lays the pages out at the view's zoom. `ppp`: device pixels per screen point.
ColumnLayout layout_column(const DocView& view, std::span<const PageInfo> pages,
                           Vec2 available, float ppp);

}  // namespace quorvant_ui::canvas
