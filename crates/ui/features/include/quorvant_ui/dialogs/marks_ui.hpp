#pragma once
// The watermark, background and header-and-footer dialog: its draft, which the application keeps
// for the whole run and never saves (the three kinds share it, so a chosen file and the "File"
// choice carry from one to the other), the body the host draws each frame, its file rows, the
// edit OK makes, and the preview's geometry.

#include "quorvant_edit/types.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/dialogs/page_range.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit
namespace quorvant_ui::persist::units {
enum class Unit : std::uint8_t;
}  // namespace quorvant_ui::persist::units
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_ui::canvas {
struct DocView;
}  // namespace quorvant_ui::canvas
namespace quorvant_ui::dialogs {
struct Pending;
}  // namespace quorvant_ui::dialogs

namespace quorvant_ui::dialogs::marks_ui {

using MarkKind = quorvant_engine::commands::MarkKind;

// A picture file chosen with "Browse…": the last component of its path and its whole content.
struct ChosenFile {
    std::string name;
    quorvant_engine::doc_state::Bytes bytes;
};

// The tokens the insert buttons append, in list order; never translated.
inline constexpr std::array<std::string_view, 5> kNumberTokens{
    "<<1>>", "<<1 of n>>", "<<1/n>>", "<<Page 1>>", "<<Page 1 of n>>"};
inline constexpr std::array<std::string_view, 11> kDateTokens{
    "<<m/d/yyyy>>", "<<mm/dd/yyyy>>", "<<d/m/yyyy>>",  "<<yyyy-mm-dd>>",
    "<<m/d/yy>>",   "<<mmmm d, yyyy>>", "<<yyyy/mm/dd>>", "<<yyyy/m/d>>",
    "<<dd.mm.yyyy>>", "<<d.m.yyyy>>",  "<<dd.mm.yy>>"};
// What "Add Bates numbering…" puts in the right footer when no box holds a Bates token.
inline constexpr std::string_view kBatesToken = "<<Bates Number#6#1##>>";

struct MarksDraft {
    std::optional<std::uint64_t> preview_page;  // 0-based; none follows the view
    quorvant_edit::marks::HeaderFooter header_footer;
    quorvant_edit::marks::Watermark watermark;
    std::optional<ChosenFile> file;
    PageRange range;
    quorvant_edit::marks::Background background;
    std::uint64_t current_box = 1;  // the box the insert buttons write into, 0…5
    std::uint64_t number_token = 0;  // into kNumberTokens
    std::uint64_t date_token = 0;    // into kDateTokens
    std::uint64_t file_page = 1;     // 1-based page of a PDF picture file
    bool update = false;             // Update mode: the kind's marks on the pages go first
    bool fit = true;                 // the watermark text is sized to the page
    bool from_file = false;          // the watermark or the background is `file`

    // The dialog's start values, which differ from the records' own defaults.
    MarksDraft();
};

// What an opening does to the draft: the mode is set and the preview follows the view again.
void open(MarksDraft& draft, bool update);
// "Add Bates numbering…": the right footer gets the Bates token unless a box already holds
// one, and the insert buttons write into the right footer.
void open_bates(MarksDraft& draft);

// Whether OK can apply for a document of `page_count` pages: nothing undrawable, something to
// place, and pages to place it on.
bool can_apply(const MarksDraft& draft, MarkKind kind, std::uint64_t page_count);
// The first character the mark fonts cannot draw, for the kinds that draw text.
std::optional<char32_t> undrawable(const MarksDraft& draft, MarkKind kind);
// The edit OK makes for a document of `page_count` pages.
quorvant_engine::edit::Edit edit(const MarksDraft& draft, MarkKind kind, std::uint64_t page_count);

// What the host hands the body for one frame: the application's draft, the active tab's view
// and document (none: nothing is drawn), the unit margins are shown in, the day the date tokens
// show, and the step that asks for a picture file (read on a file job into the draft while the
// same dialog still shows).
struct MarksFrame {
    MarksDraft& draft;
    canvas::DocView* view = nullptr;
    const quorvant_engine::document::Document* doc = nullptr;
    persist::units::Unit units{};
    quorvant_edit::marks::MarkDate today;
    std::function<void()> request_file;
};

// The body of the dialog of `kind`: draws its own buttons; returns false (no host footer). The
// host's finishing step for OK sends the edit to the active document's job worker
// (app/dialog_forms.hpp).
bool body(quorvant_toolkit::Ui& ui, const MarksFrame& frame, MarkKind kind, Pending& pending);
// The file rows of the picture kinds, for the watermark's or the background's `scale`; true when
// "Browse…" was pressed.
bool file_source(quorvant_toolkit::Ui& ui, MarksDraft& draft, double& scale);

// The preview's picture, in points of the screen with y down, for an area whose top left is
// `origin` and a page `size` (none: the page is not in the document).
struct PreviewText {
    std::string text;  // as drawn: the tokens' values, unknown tokens without their brackets
    quorvant_toolkit::Vec2 anchor;  // the centre of the text's row (left or right edge for the sides)
    int align = 0;  // −1 starts at the anchor, 0 centred on it, 1 ends at it
    float size = 0;
};
struct PreviewPicture {
    quorvant_toolkit::Rect page;
    std::array<std::uint8_t, 3> fill{255, 255, 255};
    std::optional<quorvant_toolkit::Rect> shrunk;    // header and footer with "Shrink"
    std::vector<PreviewText> texts;                  // header and footer boxes
    std::optional<quorvant_toolkit::Rect> outline;   // a chosen picture's stand-in
    std::string outline_name;
    std::optional<PreviewText> watermark;            // the text watermark, centred on `anchor`
    std::uint8_t watermark_alpha = 255;
};
inline constexpr float kPreviewSide = 210;
// What the tokens of a header and footer stand for on the page shown: its place in the range
// (0 for the first page), the document's page count and the day.
struct PreviewValues {
    std::uint64_t position = 0;
    std::uint64_t count = 1;
    quorvant_edit::marks::MarkDate date;
};
PreviewPicture preview_picture(const MarksDraft& draft, MarkKind kind, quorvant_toolkit::Vec2 origin,
                               std::optional<std::pair<double, double>> size, const PreviewValues& values = {});
// The page the preview shows for a view on `view_page`: `preview_page` or the view's, moved to the
// range's first page when it lies outside the range (and stored when `preview_page` was set).
std::uint64_t preview_page(MarksDraft& draft, std::uint64_t view_page, const std::vector<std::uint64_t>& pages);

}  // namespace quorvant_ui::dialogs::marks_ui
