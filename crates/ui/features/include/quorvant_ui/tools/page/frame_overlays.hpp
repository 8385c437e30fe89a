#pragma once
// The layers that float over the page column once per frame, in order: the hover label, the find
// bar, the page-size hint, the camera bar, the comment composer, the in-place text editor and
// the form field editors (the added-text and fill-and-sign editors join through FloatingSeams).
// The composer's commit turns its text into the edit parked in the view's pending_edit.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quorvant_ui/canvas/frame_overlays.hpp"

namespace quorvant_ui::canvas {

// The geometry a new comment is made from.
struct CommentGeometry {
    enum class Kind : std::uint8_t { Point, Box, Callout, Caret };
    Kind kind = Kind::Point;
    std::array<double, 2> point{};  // Point
    std::array<double, 4> box{};    // Box, Callout, Caret (user space)
    std::array<double, 2> knee{};   // Callout
    std::array<double, 2> tip{};    // Callout
    double font_size = 0;
};

// What other subsystems put into the floating layers; every default stands in until they exist.
class FloatingSeams {
  public:
    virtual ~FloatingSeams() = default;
    // The composer's contents (header, text field, Post and Cancel): edits `composer.text`,
    // sets `cancel` or `commit`.
    virtual void composer_contents(quorvant_toolkit::Ui& ui,
                                   const tools::comments::state::CommentPrefs& prefs,
                                   std::string_view title, Composer& composer, bool& cancel,
                                   bool& commit);
    // The camera bar's contents.
    virtual void camera_contents(quorvant_toolkit::Ui& ui, DocView& view, const OverlayFrame& frame);
    // The add-annotation edit of a new comment with the tool's style and the author; none for
    // a tool or geometry no comment is made from.
    virtual std::shared_ptr<const quorvant_engine::edit::Edit> new_comment(
        std::uint64_t page, const tools::comments::state::CommentPrefs& prefs,
        std::uint8_t comment_tool, const CommentGeometry& geometry, const std::string& text);
    // Steps 8 and 9 (fill-and-sign text, added text; step 6, the in-place text editor, and
    // step 7, the form field editors, are built in); the last one's result is the call's.
    virtual bool later_editor(int /*step*/, quorvant_toolkit::Ui&, DocView&, const OverlayFrame&,
                              bool /*keep_request*/) {
        return false;
    }
};
FloatingSeams& default_floating_seams();

// Draws the floating layers; returns true when the added-text editor asks to leave its tool.
bool frame_overlays(quorvant_toolkit::Ui& ui, DocView& view, const OverlayFrame& frame,
                    bool keep_request, const std::optional<HoverLabel>& hover_label,
                    FloatingSeams& seams);

// The hover label's text as laid out: at most the first 2,000 code points, then "…".
std::string hover_text(std::string_view text);

// The composer's screen position this frame; none (and the off-screen flag set) when its page or
// anchor is out of view.
std::optional<quorvant_toolkit::Vec2> composer_position(DocView& view, const DocInfo& info,
                                                        quorvant_toolkit::Rect visible);
// Takes the composer out of the view and parks its edit in pending_edit.
void commit_composer(DocView& view, const OverlayFrame& frame, FloatingSeams& seams);

namespace bars {
// "8.50 × 11.00 in" for a 612 × 792 page in inches; the unit index picks in, mm, cm or pt.
std::string page_size_text(float width, float height, std::uint8_t unit);
// Whether the pointer lies in the lower-left quarter of the column (strict toward the centre).
bool page_size_hint_shown(quorvant_toolkit::Rect column, quorvant_toolkit::Vec2 pointer);
// The hint's label.
void page_size_hint(quorvant_toolkit::Ui& ui, std::string_view text, const PageTokens& theme);
}  // namespace bars

}  // namespace quorvant_ui::canvas
