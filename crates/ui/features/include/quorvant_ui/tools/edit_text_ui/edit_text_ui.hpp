#pragma once
// The in-place paragraph editor of the edit-text tool: a click on a paragraph of the page's own
// text opens an editor over it, and finishing turns the changes into one "Edit text" edit.
// Everything here runs on the main thread inside the frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_edit/added/types.hpp"
#include "quorvant_edit/text/block_types.hpp"
#include "quorvant_edit/text/editor.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/session_layout.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/canvas/cache.hpp"
#include "quorvant_ui/canvas/page_hooks.hpp"
#include "quorvant_ui/canvas/tool_views/edit_text_view.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/tools/edit_text_ui/image.hpp"
#include "quorvant_ui/tools/object_ui/selection.hpp"

namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit
namespace quorvant_ui::tools::edit_text_ui::image {
struct PageImageList;  // image_input.hpp
}  // namespace quorvant_ui::tools::edit_text_ui::image
namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::services {
class Tabs;
}  // namespace quorvant_ui::services
namespace quorvant_ui::canvas {
struct DocView;
struct OverlayFrame;
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::tools::edit_text_ui {

using quorvant_edit::TextBlock;
using quorvant_edit::text::TextLine;
using Box4 = std::array<float, 4>;  // x0, y0, x1, y1

// The character format of a text, in the shape of an added text box's fields. The editor uses
// size, colour, bold, italic, family and alignment; text, rectangle and character spacing stay
// empty and only take part in telling a change.
using FormatValues = quorvant_edit::added::types::TextContent;

struct ParagraphFormat {
    double line_spacing = 0;  // baseline distance in font sizes; 0: automatic
    double char_spacing = 0;  // extra space after each character, points
    double h_scale = 100;     // percent
    bool underline = false;
};

struct LineEditor {
    std::optional<std::pair<std::size_t, std::size_t>> selection;  // bytes of `text`
    std::optional<std::string> font;  // a font picked in the format panel, sent once
    std::string text;
    std::string base_text;
    FormatValues format;
    FormatValues base_format;
    ParagraphFormat paragraph;
    ParagraphFormat base_paragraph;
    // The paragraph as read and every text line of its page.
    std::optional<std::pair<TextBlock, std::vector<TextLine>>> block;
    // The page's font resource names and the toolkit families installed for them.
    std::map<std::string, std::string> source_fonts;
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    Box4 screen_box{};
    Box4 pdf_box{};
    float max_width = 0;
    float font_px = 12;
    bool multi_row = false;
    bool grew = false;
    bool focus_pending = false;
    bool had_focus = false;
    bool family_chosen = false;
    // Escape was pressed with changes made: "Discard your changes to this text?" is asked.
    bool asking_discard = false;
    // The size and row pitch "Keep the height" last started from, and the size and leading it
    // set: a second use starts from the same paragraph, not from its own result.
    struct KeptHeight {
        double size = 0, pitch = 0;
        double set_size = 0, set_spacing = 0;
    };
    std::optional<KeptHeight> kept;
    // The rows the engine last laid the paragraph out in, with the text and the format they were
    // laid out for (shared, never changed once made): the rows of that text before the first
    // byte typed since show where saving will write them.
    struct Written {
        std::string text;
        std::string format;
        std::vector<quorvant_edit::text::session::WrittenRow> rows;
    };
    std::shared_ptr<const Written> written;

    // Whether `t` or any format field differs from its base, or a standard family was picked.
    bool changes_with(const std::string& t) const;
    // Only what changed; with a selection the character fields move into one range over it.
    quorvant_edit::BlockStyle style() const;
    // The current values become the base values.
    void applied();
    // Whether every compared field equals its base (the family choice is not looked at).
    bool unchanged() const;
};

// The "Edit text" edit of a finished editor; none when nothing changed.
std::optional<quorvant_engine::edit::Edit> finished_edit(LineEditor editor);

// A paragraph rectangle's part under the pointer.
enum class Grab : std::uint8_t { Body = 0, LeftEdge = 1, RightEdge = 2 };

// The rectangle (tested from the last) and part under the pointer.
std::optional<std::pair<std::size_t, Grab>> grab_at(std::span<const Box4> rects, bool handles,
                                                    float x, float y);
// A screen rectangle of a page back in the page's user space (x0 <= x1, y0 <= y1).
std::array<double, 4> user_box(const canvas::xform::PageXform& xf,
                               std::span<const quorvant_render::inspect::PageInfo> pages,
                               std::uint64_t page, Box4 screen);

inline constexpr float kMinParagraphWidth = 12;
inline constexpr float kHandleReach = 6;

// A paragraph being moved or resized before any editor is open.
struct ParagraphDrag {
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    std::uint64_t changes = 0;  // the document's change counter when it began
    Grab grab = Grab::Body;
    quorvant_toolkit::Vec2 start;
    Box4 start_rect{};  // the paragraph's screen rectangle (grown by 2) when it began
};

// A moved or resized rectangle: a body drag moves it, an edge drag moves that edge, never
// closer than kMinParagraphWidth to the other.
Box4 dragged_rect(Box4 r, Grab grab, float dx, float dy);

// The edit of a finished paragraph drag: "Move object" for a body drag, "Edit text" with the
// new offset and width for an edge drag; none when the two boxes are equal.
std::optional<quorvant_engine::edit::Edit> drag_edit(const TextBlock& block, std::uint64_t page,
                                                     std::uint64_t index, Grab grab,
                                                     const std::array<double, 4>& from,
                                                     const std::array<double, 4>& to);

// The editor's fill under its text when the page without the paragraph is not at hand: white
// or dark grey, whichever contrasts more with the text (white on a tie).
std::array<std::uint8_t, 3> backdrop_for(std::array<std::uint8_t, 3> text);
// The relative luminance of an sRGB colour (0-255 components).
double relative_luminance(std::array<std::uint8_t, 3> c);

// The page's paragraphs as last read, by page, with the change counter they were read under.
struct PageBlocks {
    std::uint64_t changes = 0;
    std::vector<TextBlock> blocks;
};

// A page's paragraphs and text lines as read on the worker that applied an edit, for the frame
// that takes the edit in.
struct PageRead {
    std::uint64_t page = 0;
    std::vector<TextBlock> blocks;
    std::vector<TextLine> lines;
    // The fonts the editor draws the page's text in, listed with the rest: decoding them would
    // cost the frame that takes the edit in.
    std::optional<std::vector<quorvant_edit::text::editor::TextEditorFont>> fonts;
    // The page's images, which the tool hit-tests: reading the content for them would cost the
    // frame too. Its change counter is not yet the document's.
    std::shared_ptr<const image::PageImageList> images;
    // The other pages on screen whose paragraphs or images the tool had read: the edit's new
    // change counter would have the frame that takes it in read each of them again.
    struct Other {
        std::uint64_t page = 0;
        std::vector<TextBlock> blocks;
        std::shared_ptr<image::PageImageList> images;
    };
    std::vector<Other> others;
};

// The tool's state in one tab's view.
struct EditTextView {
    std::optional<LineEditor> open;
    std::optional<LineEditor> parked;  // a finished editor kept until its edit is applied
    // The parked editor was finished by a click away from every paragraph: once its edit is
    // applied it stays closed.
    bool close_parked = false;
    struct OpenRequest {
        std::uint64_t page = 0;
        quorvant_edit::text::blocks::BlockKey key;
        std::uint64_t index = 0;  // where the paragraph was
    };
    std::optional<OpenRequest> open_request;
    std::optional<ParagraphDrag> drag;
    std::map<std::uint64_t, PageBlocks> blocks;
    // The page input handled a press on a page in this frame (the overlay clears it).
    bool press_handled = false;
    // The height of the editor's own text in the last frame.
    float field_height = 0;
    // Where the click that opened the editor landed: the caret goes there.
    std::optional<quorvant_toolkit::Vec2> caret_at;
    // The slot the page painting reserved for the page without the paragraph, this frame.
    std::optional<canvas::ReservedShape> reserved;
    // The engine's layout of the edited paragraph, for the frame (text and the layout's box).
    std::optional<std::pair<std::string, std::array<double, 4>>> engine_box;
    // That layout being made off the frame for the text and format `engine_asked` (empty:
    // none asked since the box was let go of); the last box shows until it arrives.
    struct EngineRun;
    std::shared_ptr<EngineRun> engine_run;
    std::string engine_asked;
    // Lets go of the engine's layout and of the one being made.
    void forget_engine_box() {
        engine_box.reset();
        engine_run.reset();
        engine_asked.clear();
    }
    // The edited page read again by the worker that applied the parked editor's edit, taken by
    // the edit's arrival so that the frame reads nothing of the page itself.
    std::optional<PageRead> read_after_edit;
    // The image tool: the selected page image, the page whose image menu a secondary click
    // opened, and each page's image list as read for a document change counter (shared, never
    // changed once read).
    std::optional<image::ImageSelection> image;
    std::optional<std::uint64_t> image_menu_page;
    // A secondary click of this frame only selected an image: the page's menu stays shut.
    bool image_menu_blocked = false;
    std::map<std::uint64_t, std::shared_ptr<const image::PageImageList>> image_lists;
    // Several objects of one page selected together (tools/object_ui).
    object_ui::ObjectSelection objects;
};

// The page's paragraphs, read once per page and document change; an error gives none.
const std::vector<TextBlock>& page_blocks(EditTextView& state,
                                          const quorvant_engine::document::Document& doc,
                                          const quorvant_engine::Services& services,
                                          std::uint64_t page);

// What open_editor reads of the page.
struct PageContext {
    quorvant_toolkit::Context* ctx = nullptr;  // null: no fonts are installed
    Box4 page_rect{};                            // the page on screen
    float visible_right = 0;                     // the view's visible right edge
    const quorvant_engine::document::Document* document = nullptr;
    const quorvant_engine::Services* services = nullptr;
    std::uint64_t page = 0;
};

// Opens the view's editor on paragraph `index` of `blocks` (rectangles: their screen boxes);
// nothing when the index is past either list.
void open_editor(const PageContext& page, std::span<const TextBlock> blocks,
                 std::span<const Box4> rects, std::size_t index, EditTextView& view);

// The page input of the edit-text tool on one page; whether it used the pointer.
struct PageFacts {
    quorvant_toolkit::Context* ctx = nullptr;
    const canvas::xform::PageXform* xf = nullptr;
    std::span<const quorvant_render::inspect::PageInfo> pages;
    const quorvant_engine::document::Document* document = nullptr;
    const quorvant_engine::Services* services = nullptr;
    quorvant_toolkit::Rect visible;
    std::optional<quorvant_toolkit::Vec2> hover;
    bool over_page = false;
    bool pressed = false;       // the primary button went down on the page this frame
    bool clicked = false;       // a primary click on the page completed this frame
    bool drag_started = false;
    bool primary_down = false;
    std::optional<quorvant_toolkit::Vec2> press_origin;
    std::uint64_t changes = 0;  // the document's change counter
};
struct PageAnswer {
    bool taken = false;
    std::optional<quorvant_toolkit::CursorIcon> cursor;
};
PageAnswer page_input(canvas::DocView& view, const PageFacts& facts,
                      const quorvant_toolkit::Painter* painter);

// The document area's step for the editor's background: keeps the render of the page without
// the open editor's paragraph built for that paragraph, rendered at the view's scale. That page
// is made where `run_elsewhere` runs its work (on the frame without one).
void background_frame(canvas::DocView& view, const quorvant_engine::document::Document& doc,
                      const quorvant_engine::Services& services, canvas::cache::TextureSink& sink,
                      quorvant_toolkit::Context& ctx,
                      const std::function<void(std::function<void()>)>& run_elsewhere = {});
// The page hooks' side of it: the texture for a page and whether the editor is open over it or
// its text is kept there after the edit; the slot reserved for it under the editor; the kept text.
std::optional<canvas::PageHooks::TextBackground> page_background(canvas::DocView& view,
                                                                 std::uint32_t page);
void keep_reserved(canvas::DocView& view, canvas::ReservedShape shape);
void paint_kept_text(quorvant_toolkit::Ui& ui, canvas::DocView& view,
                     const canvas::xform::PageXform& xf);

// Reads the editor's paragraph again after an applied change: its box, rows, block and lines
// and its text (which becomes the base text too); with a context, the page's fonts are
// installed again. A paragraph gone keeps the editor as it was.
// With `read`, the page as read already for this document state stands in for reading it.
void refresh_from_page(LineEditor& editor, const quorvant_engine::document::Document& doc,
                       const quorvant_engine::Services& services, quorvant_toolkit::Context* ctx,
                       const PageRead* read = nullptr);

// What the worker that applies a paragraph's edit reads of the page afterwards (see PageRead),
// and of each page of `others` but the edited one; none for another edit or when the document
// has no editor.
std::optional<PageRead> read_after(const quorvant_engine::edit::Edit& edit,
                                   const quorvant_engine::document::Document& doc,
                                   const quorvant_engine::Services& services,
                                   std::span<const std::uint64_t> others = {});
// The pages nearest `page` whose paragraphs or images the tool read for the document as it is
// (those on screen around the edited one), a few at most: what read_after reads again besides
// the edited page.
std::vector<std::uint64_t> pages_read_near(const EditTextView& st, std::uint64_t changes, std::uint64_t page);

// The parked editor's edit goes to a worker: the text the editor last drew stays over the
// page without the paragraph until the edit arrives and the page's new render with it.
void edit_queued(canvas::DocView& view, const quorvant_engine::edit::Edit& edit);

// The view after the shell applied an edit (or failed to). An applied "Edit text" of the parked
// editor's paragraph brings it back open and current, and keeps the text the editor drew over
// the page until the page's new render arrives; any other applied edit lets the background go.
// A failed "Edit text" of a parked editor puts it back open with its changes.
void edit_done(canvas::DocView& view, const quorvant_engine::edit::Edit& edit, bool applied,
               const quorvant_engine::document::Document* doc,
               const quorvant_engine::Services* services, quorvant_toolkit::Context* ctx);

// A format change from the format panel: the edited copy's text and style applied at once as
// "Edit text", and the copy put back as the tab's open editor, read again from the page when
// the edit was applied and still holding the user's changes when it was not.
bool apply_line_format(services::Tabs& tabs, std::size_t tab, LineEditor editor,
                       quorvant_toolkit::Context* ctx);

// One frame of the open editor over its page: drawing, keys, focus and finishing.
void overlay(quorvant_toolkit::Ui& ui, canvas::DocView& view, const canvas::OverlayFrame& frame);

}  // namespace quorvant_ui::tools::edit_text_ui
