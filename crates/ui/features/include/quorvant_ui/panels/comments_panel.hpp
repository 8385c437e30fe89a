#pragma once
// The Comments pane of the right panel: the document's comments as cards grouped by page, with
// their replies, review status and checkmark; the search, "Add a comment", collapsible pages,
// and the cards' editing, replies and menu. Redrawn every frame from the inspection and the
// tab's CommentView; every change to the document leaves the pane as one Edit for its host.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_engine/edit.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace quorvant_toolkit {
class Ui;
struct Color;
}  // namespace quorvant_toolkit
namespace quorvant_ui::canvas {
struct DocView;
}  // namespace quorvant_ui::canvas
namespace quorvant_ui::tools::comments {
struct CommentPrefs;
}  // namespace quorvant_ui::tools::comments

namespace quorvant_ui::panels::comments_panel {

using quorvant_render::inspect::AnnotKey;
using quorvant_render::inspect::Annotation;
using quorvant_render::inspect::DocInfo;
using quorvant_render::inspect::PageInfo;

// ---- threads ----

using Replies = std::span<const Annotation* const>;

// A thread top has no in-reply-to and no state; only thread tops get cards.
bool is_thread_top(const Annotation& a);

// The replies of every card in list order, and per page the number of thread tops, from one
// pass over the list. A state reply belongs to the comment it answers; a plain reply to its
// thread's top, else to the comment it answers. Built every frame, so it is kept in a few flat
// arrays; pointers live as long as the list.
struct Threads {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // (page, index) to the position in the list, open addressing; kNone marks a free slot.
    std::vector<std::pair<AnnotKey, std::size_t>> slots;
    // The replies of the comment at list position i are flat[offsets[i] … offsets[i + 1]).
    std::vector<std::size_t> offsets;
    std::vector<const Annotation*> flat;
    std::vector<std::uint64_t> page_counts;  // by page index

    // The entry of `top`; empty when it has none.
    Replies of(const Annotation& top) const;
    std::uint64_t count_on(std::uint64_t page) const;
    std::size_t position(const AnnotKey& key) const;  // kNone when not listed
};
Threads thread_map(std::span<const Annotation> annotations);

// ---- labels and search ----

// The English list label of a /Subtype name; the name itself for kinds without one.
std::string_view subtype_label(std::string_view subtype);
// The English kind label: by intent first (cloud, callout, replace text, typewriter), else by
// subtype.
std::string_view kind_label(const Annotation& a);
// The search is on when the text is there and holds a character that is not white space.
bool search_active(const std::optional<std::string>& search);
// Whether the case-folded query, as typed, occurs in the folded author, contents or kind label.
bool matches(const Annotation& a, std::string_view query);
// The same with the query folded already; `scratch` is reused between calls.
bool matches_folded(const Annotation& a, std::string_view folded_query, std::string& scratch);

// ---- what a card shows ----

// Checked when, reading the state replies from the last, "Marked" comes before "Unmarked".
bool checked(Replies replies);
// The last state other than "Marked" and "Unmarked"; none without one.
std::optional<std::string_view> review_status(Replies replies);
struct Badge {
    std::string_view icon;
    theme::Rgba colour;
};
// The badge of a review status: Accepted, Rejected, Completed and Cancelled have one.
std::optional<Badge> status_badge(std::string_view state);
// The header's kind icon by subtype alone.
std::string_view kind_icon(std::string_view subtype);
// The card colour: /C in 8-bit channels, rounded, else the accent.
theme::Rgba card_colour(const Annotation& a, theme::Rgba accent);
// An icon colour as the avatar paints it: a bright colour is darkened on the light theme.
theme::Rgba icon_colour(theme::Rgba colour, bool dark);
// The first letters of the author's first two words in upper case; "?" for no author or no word.
std::string initials(std::optional<std::string_view> author);

// ---- "Add a comment" ----

// The user-space point shown 44 points left of the page's right edge and 24 below its top.
std::array<double, 2> note_point(const PageInfo& page);

// ---- the frame ----

// A rectangle to show on a page: the comment's rectangle as displayed, in PDF user space.
struct Reveal {
    std::uint64_t page = 0;
    std::array<float, 4> rect{};
    friend bool operator==(const Reveal&, const Reveal&) = default;
};

// The comments (thread tops) the pane lists for the view's search and filters, and all of them.
struct ShownCount {
    std::uint64_t shown = 0, total = 0;
};
ShownCount shown_count(const DocInfo& document, const canvas::DocView& view);
// "{shown}" when nothing is hidden, else "{shown} of {total}".
std::string count_text(std::uint64_t shown, std::uint64_t total);

// The pane body for one frame; the edit produced last in it, if any. `reveal` receives the
// comment a click on a card shows.
std::optional<quorvant_engine::edit::Edit>
show(quorvant_toolkit::Ui& ui, const theme::Tokens& theme, const DocInfo& document,
     canvas::DocView& view, const quorvant_ui::tools::comments::CommentPrefs& prefs, bool can_edit,
     std::optional<Reveal>& reveal);

// The header row's "More options" and "Filter comments" menus: the command chosen this frame.
std::optional<std::string> header_controls(quorvant_toolkit::Ui& ui, const DocInfo& document,
                                           canvas::DocView& view, bool comments_hidden);

// Makes the revealed page current and brings the rectangle's centre into view.
void apply_reveal(canvas::DocView& view, const DocInfo& document, const Reveal& reveal);

// What one card is given besides the tab's view.
struct CardInput {
    const Annotation& comment;
    Replies replies;  // thread order, state replies included
    const theme::Tokens& theme;
    bool can_edit = false;
    const std::string& author;
    std::uint16_t rotation = 0;
    std::span<const quorvant_render::inspect::Attachment> attachments;
};
// One card's content; may fill `edit` and `reveal`. Returns the header row without its
// controls (the click area of a selected card).
quorvant_toolkit::Rect card(quorvant_toolkit::Ui& ui, const CardInput& in, canvas::DocView& view,
                            std::optional<quorvant_engine::edit::Edit>& edit,
                            std::optional<Reveal>& reveal);

// A round badge in a 26 × 26 box taken from the row: the kind icon, or initials; the box.
quorvant_toolkit::Rect avatar(quorvant_toolkit::Ui& ui, theme::Rgba text, bool dark,
                              std::optional<std::string_view> icon,
                              std::optional<std::string_view> initials, theme::Rgba icon_colour);

}  // namespace quorvant_ui::panels::comments_panel
