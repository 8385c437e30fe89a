#pragma once
// The shared widget kit every panel, tool and dialog draws with. Each widget allocates its
// rectangle at the layout's cursor, reports its role and label to the accessibility tree,
// paints from the theme's tokens read afresh at every call and returns the toolkit's response;
// the caller decides what a click means. Labels are passed already translated.

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_ui/bidi/bidi.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Context;
class LabelPainter;
struct LabelFont;
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::widgets {

// A text button with fully rounded ends, 28 points high. `primary` fills it with the accent
// (the main action of a dialog or prompt); `focused` keeps the keyboard focus on it, with a
// focus outline, for as long as the caller passes true.
quorvant_toolkit::Response pill_button_marked(quorvant_toolkit::Ui& ui, std::string_view text,
                                              bool primary, bool focused);

// A borderless button with an icon and a label, `height` points high, invisible at rest.
quorvant_toolkit::Response ghost_button_sized(quorvant_toolkit::Ui& ui, std::string_view icon,
                                              std::string_view text, float height);

// A pill 30 points high with an icon before its label.
quorvant_toolkit::Response icon_pill(quorvant_toolkit::Ui& ui, std::string_view icon,
                                     std::string_view text, bool primary);

// ---- toggles, radio rows, mode tabs and section titles ----

// Draws `widget` (the toolkit's check box or radio button) restyled to the theme: `radius` on
// the corners of every state when given; in the light theme an unchecked box gets the hover
// fill instead of white on white; outlines of 1 point in the border colour at rest and the
// secondary text colour under the pointer where the style has none. The edits last only while
// `widget` runs. Disabled toggles go through `Ui::add_enabled_ui`.
quorvant_toolkit::Response toggle(quorvant_toolkit::Ui& ui, std::optional<std::uint8_t> radius,
                                  const std::function<quorvant_toolkit::Response(
                                      quorvant_toolkit::Ui&)>& widget);
// The themed check box (corners of 3 points); a click flips `value` and marks the response.
quorvant_toolkit::Response check_box(quorvant_toolkit::Ui& ui, bool& value, std::string_view label);
// The themed radio button, checked or not; the caller decides what a click selects.
quorvant_toolkit::Response radio(quorvant_toolkit::Ui& ui, bool checked, std::string_view label);

// A radio row bound to a value: checked while `current == value`. A click (or the keyboard's
// activation) on an unchecked row stores `value` and marks the response changed; a click on the
// checked row changes nothing. Values are compared whole, payload included.
template <class T>
quorvant_toolkit::Response radio_value(quorvant_toolkit::Ui& ui, T& current, const T& value,
                                       std::string_view label) {
    const bool checked = current == value;
    quorvant_toolkit::Response r = radio(ui, checked, label);
    if (r.clicked() && !checked) {
        current = value;
        r.mark_changed();
    }
    return r;
}

// A large tab, 48 points high, as wide as its label (semibold when selected) plus 22; the
// selected one is underlined in the accent. The caller lays tabs out in a row.
quorvant_toolkit::Response mode_tab(quorvant_toolkit::Ui& ui, std::string_view text, bool selected);

// The small heading above a group of controls: `english` translated, in capitals.
void section_title(quorvant_toolkit::Ui& ui, std::string_view english);

// ---- modal frame, toast and progress notice ----

// A modal dialog frame centred over a dark backdrop, under an id made from `id`; `contents`
// draws the dialog's body inside the frame's margins. Returns whether it was dismissed: its
// backdrop clicked, or Escape while it was the top modal with no popup open (callers give the
// cautious answer).
bool modal(quorvant_toolkit::Context& ctx, std::string_view id,
           const std::function<void(quorvant_toolkit::Ui&)>& contents);
// `modal` with the theme's modal style applied inside the frame before `contents` runs (which
// sets its own width); the window's style is its own again afterwards.
bool show_modal(quorvant_toolkit::Context& ctx, std::string_view id,
                const std::function<void(quorvant_toolkit::Ui&)>& contents);
// `show_modal` for a question that must be answered: a click outside it does nothing, and only
// Escape dismisses it.
bool show_modal_until_answered(quorvant_toolkit::Context& ctx, std::string_view id,
                               const std::function<void(quorvant_toolkit::Ui&)>& contents);

// What a host dialog keeps below its body for the footer's buttons.
inline constexpr float kDialogFooterReserve = 56;
// Inside a modal's contents: `contents` as they are while they, `reserve` more points and the
// frame fit in the window's height; taller, in a vertical scroll area that fits, so the title
// and buttons drawn outside it stay in the window however small the window is. `id` keeps the
// last height of the contents between frames.
void fit_window_height(quorvant_toolkit::Ui& ui, quorvant_toolkit::Id id, float reserve,
                       const std::function<void(quorvant_toolkit::Ui&)>& contents);

// The short message chip near the bottom of the window. `shown_at` is when the message first
// showed, in seconds of the input clock (0: not shown yet, stamped by this call); 3.5 s later
// the message is cleared. It sits above the progress notice while `progress_shown`. Once per
// frame, after everything else.
void toast(quorvant_toolkit::Context& ctx, std::optional<std::string>& message, double& shown_at,
           bool progress_shown);

// The progress chip of a running job: its title, the percentage, an animated bar and, when the
// job can be cancelled, a Cancel button. A fraction that is no number counts as 0, one above 1
// as 1. Returns whether Cancel was clicked. Once per frame while the job reports progress.
// `action` names the button instead of "Cancel" when it is not empty.
bool progress_notice(quorvant_toolkit::Context& ctx, std::string_view title, float fraction,
                     bool cancellable, std::string_view action = {});
// The notice's height in the frame that last drew it (0 before), and the fraction its bar
// showed then.
float progress_notice_height(quorvant_toolkit::Context& ctx);
float progress_notice_shown(quorvant_toolkit::Context& ctx);

// One file being opened in the background: its name and, once the open reports one, the share
// done (0…1); `key` keeps the row's widgets apart from the others'.
struct OpeningRow {
    std::uint64_t key = 0;
    std::string name;
    std::optional<float> fraction;
};
// The card of files being opened, in the bottom-right corner: per file its name, "Opening…", a
// bar (moving while the open reports no share) and a Cancel button. Rows that do not fit in
// half the window's height are counted under the last one shown. Returns the key whose Cancel
// was clicked. Once per frame while any file is being opened.
std::optional<std::uint64_t> opening_rows(quorvant_toolkit::Context& ctx,
                                          const std::vector<OpeningRow>& rows);

// ---- brand mark, credit line and community links ----

// The program's mark, `size` × `size` points, alternative text "Kestrelon".
quorvant_toolkit::Response kestrelon_mark(quorvant_toolkit::Ui& ui, float size);
// "Built by … · Powered by …" on one line at `size` points; the two names are not translated.
void maker_credit(quorvant_toolkit::Ui& ui, float size);
// A wrapping row of community links; the address of a clicked one. The program lists none.
std::optional<std::string> community_links(quorvant_toolkit::Ui& ui);

// ---- text widgets ----

// A multi-line label filling the available width. A text with a right-to-left character is
// broken by `bidi::wrap` (cached per text, font, width and scale) and each line laid out in its
// paragraph's direction, flush right when that is right to left; other texts are the plain
// label. With `truncate` the text shows on one line ending in "…" when it does not fit.
quorvant_toolkit::Response wrapped_text(quorvant_toolkit::Ui& ui, std::string_view text,
                                        const quorvant_toolkit::LabelFont& font,
                                        quorvant_toolkit::Color colour, bool truncate);
// Paints one left-to-right line with its left edge at x and its vertical centre at y, cut with
// "…" to `max_width` (negative counts as 0). An empty text paints nothing.
void row_text(quorvant_toolkit::Ui& ui, std::string_view text,
              const quorvant_toolkit::LabelFont& font, quorvant_toolkit::Color colour, float x,
              float y, float max_width);
// Paints one line anchored at its left-centre (x, y), shortened with "…" after at most 159 of
// its first 160 characters to fit `max_width` and clipped to that band; nothing when even "…"
// does not fit or the width is not a positive number.
void paint_left(quorvant_toolkit::Ui& ui, float x, float y, std::string_view text,
                const quorvant_toolkit::LabelFont& font, quorvant_toolkit::Color colour,
                float max_width);
// The width in points of `text` laid out on one line. Every caller shares the layout cache.
float text_width(quorvant_toolkit::Context& ctx, std::string_view text,
                 const quorvant_toolkit::LabelFont& font);
// A label wrapped at the available width and laid out left to right whatever the interface's
// direction (paths, numbers).
quorvant_toolkit::Response label_ltr(quorvant_toolkit::Ui& ui, std::string_view text,
                                     const quorvant_toolkit::LabelFont& font,
                                     quorvant_toolkit::Color colour);

// The lines `wrapped_text` shows for a right-to-left aware text at a width (at least 1 point):
// from the cache, or broken now and cached (the cache is emptied when it holds 256 texts).
// With `truncate`, at most the first 1024 characters are broken and the result is their first
// line, followed by "…" when anything was left out.
std::shared_ptr<const std::vector<bidi::Line>> wrapped_lines(
    quorvant_toolkit::Context& ctx, std::string_view text, const quorvant_toolkit::LabelFont& font,
    float width, bool truncate);
// How many texts the wrapped-lines cache holds now.
std::size_t wrapped_lines_cached(quorvant_toolkit::Context& ctx);

// `text` as it shows wrapped at `width` in at most `rows` rows: whole, or cut after the last
// whole word that leaves room for an ellipsis (inside a word only when the first word alone is
// too long).
std::string fit_rows(quorvant_toolkit::LabelPainter& labels, std::string_view text,
                     const quorvant_toolkit::LabelFont& font, float width, int rows);

}  // namespace quorvant_ui::widgets
