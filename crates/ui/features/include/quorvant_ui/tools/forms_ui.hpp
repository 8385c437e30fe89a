#pragma once
// Filling form fields in place on the page: the pointer on a page's widgets (hit test, tooltip,
// cursor, clicks and list-box rows), opening a focus, turning what the user did into the
// fill-in edit "Fill in {name}", the Tab walk and the radio steps, and carrying out a pushed
// button's action after the frame. Nothing here writes the document: every change is an edit
// left in the view's pending_edit, which the application applies after the frame (and may
// refuse). Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvant_forms/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/canvas/tool_views/form_view.hpp"

namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit
namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document
namespace quorvant_ui::canvas {
struct DocView;
class FrameHost;
struct PaintCx;
namespace xform {
struct PageXform;
}  // namespace xform
namespace overlays {
class OverlayPainter;
}  // namespace overlays
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::tools::forms_ui {

using quorvant_engine::edit::Edit;
using Field = quorvant_forms::Field;
using Fields = std::vector<quorvant_forms::Field>;

// Field flags (the Ff word) read here and by the editors.
namespace flag {
inline constexpr std::uint32_t kReadOnly = 0x1, kMultiline = 0x1000, kPassword = 0x2000,
                               kNoToggleToOff = 0x4000, kEdit = 0x40000,
                               kMultiSelect = 0x200000, kDoNotScroll = 0x800000,
                               kComb = 0x1000000;
}  // namespace flag

// One press or release of the primary button this frame, in order.
struct Transition {
    bool press = false;
    quorvant_toolkit::Vec2 pos;
};

// One frame's pointer on one page, as the page input routing hands it over.
struct PageFacts {
    const canvas::xform::PageXform* xf = nullptr;  // the page's place; its page index
    std::span<const quorvant_render::inspect::PageInfo> pages;
    std::optional<quorvant_toolkit::Vec2> hover;
    std::span<const Transition> transitions;  // at most eight are read
    bool primary_down_on_page = false;  // the primary button is held after a press on the page
    bool clicked = false;               // the page was clicked with the primary button
    bool ctrl = false;                  // Ctrl (Command) held
    bool shift = false;
    bool may_fill = false;              // the document's permissions allow filling forms
};

// What the page input did with the pointer.
enum class Hit : std::uint8_t { None, Hovering, Taken };
struct PageAnswer {
    Hit hit = Hit::None;
    // While the pointer is over the page: the cursor, and the field's tooltip to show.
    std::optional<quorvant_toolkit::CursorIcon> cursor;
    std::optional<std::string> tooltip;
};

// The pointer on the widgets of one page for one frame (input.cpp). Leaves the focus, a queued
// edit, a pushed button, a signing request or a notice in the view.
PageAnswer page_input(canvas::DocView& view, const Fields& fields, const PageFacts& facts);

// A new focus on widget `widget` of the field, its text and values as the field holds them.
Focus open_focus(const Field& field, std::uint64_t widget);
// The text an editor starts from: the first value, or for a combo box the display text of the
// option whose export value that is.
std::string draft_text(const Field& field);

// ---- edits (edits.cpp); each is the fill-in edit of the field's name ----
// Whether the focus's text differs from what its editor opened with (`chosen`).
bool typed_into(const Focus& focus, const Field& field);
// What the focus's typing changes; none when the user changed nothing since the editor opened,
// when the text is the field's value, or when the field is gone.
std::optional<Edit> draft_edit(const Focus& focus, const Fields& fields);
// The focus's text and values read again from the fields, when the user has not typed into it
// (none when typed into or the field is gone): after an edit, an open editor shows the stored,
// reformatted value, or what a script, a calculation or a twin widget wrote.
std::optional<Focus> stored_focus(const Focus& focus, const Fields& fields);
// Takes the focus; when its typing changes the field, the edit becomes the view's pending edit
// and the focus the committed one.
void commit(canvas::DocView& view, const Fields& fields);
// A click on a check box or radio button: a check box flips; a radio button selects its state,
// or turns the group off on its selected button unless the field has NoToggleToOff.
std::optional<Edit> toggle_edit(const Field& field, std::uint64_t widget);
// Selects a radio button; never turns the group off.
std::optional<Edit> select_edit(const Field& field, std::uint64_t widget);
// The list-box row under a screen point: which option it lands on (none above the first row,
// past the last option or for a point that is not a number).
std::optional<std::uint64_t> list_row(const Field& field, std::uint64_t widget,
                                      const quorvant_toolkit::Rect& screen, float pointer_y);
// The values a click on list row `row` leaves (Ctrl toggles a row and Shift takes the range
// from the anchor in a MultiSelect list; otherwise the row alone).
std::vector<std::string> list_selection(const Field& field, std::uint64_t row, bool ctrl,
                                        bool shift);

// ---- moving the focus (tab.cpp) ----
// The next or previous shown button of the focused radio group replaces the focus (nothing is
// committed); the edit selecting it, or none. A button on a page not shown is brought into view.
std::optional<Edit> step_radio(canvas::DocView& view, const Field& field, std::uint64_t widget,
                               bool forward);
// Commits the focus and opens the next (or previous) fillable widget in tab order, wrapping at
// both ends; a widget on a page not shown is brought into view.
void tab_to_next_field(canvas::DocView& view, const Fields& fields, bool forward);

// ---- the editors over the focus (overlay.cpp) ----
// A calendar day.
struct Day {
    std::int64_t year = 1970;
    std::uint32_t month = 1;
    std::uint32_t day = 1;
};
// What the editors read of the frame.
struct OverlayFacts {
    const Fields* fields = nullptr;  // null: the document's fields aren't read
    std::span<const quorvant_render::inspect::PageInfo> pages;
    // The document the do-not-scroll fitting lays the field's text box out in; null: no fitting.
    const quorvant_cos::document::Document* document = nullptr;
    Day today;
    bool primary_down = false;
};
// Once per frame after the pages are painted: the start-of-frame bookkeeping, then the editor
// of the focused widget's kind over it: a text editor (with a month calendar for a date field),
// an editable combo box's text part and its choice list, the list box's arrow keys, and the
// keyboard widget over a check box or radio button that turns clicks, Space and the arrows into
// edits.
void overlay(quorvant_toolkit::Ui& ui, canvas::DocView& view, const OverlayFacts& facts);

// ---- text sizes (text_size.cpp) ----
// The size of one line of text at a font size in the interface's proportional font.
using LineMeasure = std::function<quorvant_toolkit::Vec2(std::string_view text, float size)>;
// The toolkit's measure of the interface's proportional font.
LineMeasure context_measure(quorvant_toolkit::Context& ctx);
// The size in PDF points the field's text is shown at in widget `widget`: the default
// appearance's size when it gives one, else the size that fits `text` into the widget.
double field_text_size(const Field& field, std::uint64_t widget, std::string_view text,
                       const LineMeasure& measure);

// ---- the month calendar of a date field (calendar.cpp) ----
using YearMonth = std::pair<std::int32_t, std::int32_t>;
// The month before and after; both saturate at the ends of the 32-bit year.
YearMonth previous_month(YearMonth m);
YearMonth next_month(YearMonth m);
// A month's grid: empty cells before the first day (weeks start on Sunday) and its days; a
// year and month that form no date give 0 and 31.
struct MonthGrid {
    std::uint32_t blanks = 0;
    std::uint32_t days = 31;
};
MonthGrid month_grid(std::int64_t year, std::int64_t month);
// The calendar under the focused text editor (R its screen rectangle); the picked date written
// in `pattern`, or none.
std::optional<std::string> calendar(quorvant_toolkit::Ui& ui, canvas::DocView& view,
                                    std::string_view pattern, const Day& today,
                                    const quorvant_toolkit::Rect& editor);

// ---- the form marks on a page (marks.cpp) ----
// The focus frame, the fresh values of fields whose page is not drawn again yet and the hover
// outline; then, with the view's switch on, the highlight of every fillable widget.
void paint_marks(canvas::overlays::OverlayPainter& painter, canvas::DocView& view,
                 canvas::PaintCx& cx, const canvas::xform::PageXform& xf);
// The first option a list box shows, and how many rows it shows (at least 1, at most 10,000).
std::pair<std::uint64_t, std::uint64_t> list_window(const Field& field, std::uint64_t widget);

// ---- pushed buttons (buttons.cpp) ----
// Whether listed name `listed` covers the field named `name`: the field itself or one below it.
bool covers(std::string_view listed, std::string_view name);
// Carries out a pushed button's standard action on tab `tab` after the frame.
void run_button(canvas::FrameHost& host, std::size_t tab, const std::string& name,
                const quorvant_forms::af::ButtonAction& action, const Fields& fields);

}  // namespace quorvant_ui::tools::forms_ui
