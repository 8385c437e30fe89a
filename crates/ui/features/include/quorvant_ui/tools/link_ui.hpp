#pragma once
// The link tool's model: the link dialog's draft and the edit it stands for, and the page
// input that drags out new links and picks existing ones. Nothing here draws; the dialog body
// and the page painting read these values.

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/canvas/menu_targets.hpp"
#include "quorvant_ui/canvas/tool_views/link_draft.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvant_toolkit {
class Ui;
} // namespace quorvant_toolkit
namespace quorvant_ui::canvas {
struct PageCall;
} // namespace quorvant_ui::canvas
namespace quorvant_ui::dialogs {
struct Pending;
} // namespace quorvant_ui::dialogs

namespace quorvant_ui::tools::link_ui {

// Whether the web address is too short to be one: shorter than 4 bytes or the bare scheme once
// white space is trimmed from both ends.
bool address_invalid(std::string_view url);
// Whether "OK" may be pressed.
bool draft_valid(const LinkDraft& draft);

// The combo boxes' closed labels (English; the dialog looks them up in the catalog).
std::string_view type_label(bool visible);
std::string_view highlight_label(std::uint8_t highlight);
std::string_view thickness_label(double width);
std::string_view line_style_label(const DraftStyle& style);
// The line style choice (0 solid, 1 dashed, 2 underline) written into the style.
void choose_line_style(DraftStyle& style, std::uint8_t choice);

// The style new links get, from the tool and from the bulk command alike.
DraftStyle new_link_style();
// The look in the engine's terms: an invisible link has no border width.
quorvant_annot::LinkStyle engine_style(const DraftStyle& style);
// "Add link" for a new draft, "Change link properties" (area unchanged) for an existing one.
quorvant_engine::edit::Edit edit_for(const LinkDraft& draft);

// The draft of the "Link Properties" dialog for a listed link: its address (or the bare scheme),
// look, area and target page; an action of another kind is kept.
LinkDraft draft_of(const quorvant_annot::LinkItem& link);

// The link dialog's body, "Create Link" or "Link Properties", with its own OK and Cancel: it
// edits `current` (the application's draft, for a document of `page_count` pages, at least 1)
// and puts `edit_for`'s result into the pending slot on OK. Closes at once without a draft (none,
// or its document is no longer the active one).
void body(quorvant_toolkit::Ui& ui, LinkDraft* current, std::uint64_t page_count,
          dialogs::Pending& pending);
// The dialog's width in points.
inline constexpr float kDialogWidth = 460;

// ---- the page input ----

// One link of the page under the pointer, in list order, with its rectangle on screen.
struct PageLink {
    std::uint64_t id = 0;
    quorvant_toolkit::Rect screen;
};

// This frame's pointer over one page.
struct LinkPointer {
    std::optional<quorvant_toolkit::Vec2> pointer;
    std::optional<quorvant_toolkit::Vec2> press_origin;
    bool primary_down = false;
    bool drag_started = false;
    bool drag_stopped = false;
    bool primary_click = false;
    bool double_click = false;
    bool secondary_click = false; // or a long touch
    double time = 0;              // input clock, seconds
};

enum class LinkCursor : std::uint8_t { Unchanged, Crosshair, PointingHand };

// Two single clicks on one link closer than this open its properties.
inline constexpr double kSecondClickSeconds = 0.5;
// A link is hit this far outside its rectangle, in screen points.
inline constexpr float kLinkSlop = 2.0f;
// A dragged rectangle smaller than this on either side, in screen points, creates nothing.
inline constexpr float kMinDrag = 4.0f;

using ToUser = std::function<std::optional<std::array<double, 2>>(quorvant_toolkit::Vec2)>;

// The first of `links` whose screen rectangle grown by the slop holds `p`.
std::optional<std::uint64_t> link_at(std::span<const PageLink> links, quorvant_toolkit::Vec2 p);

// Runs the link tool on `page` for one frame: finishes or starts a drag, hits and clicks links.
// `screen` is the page's screen rectangle; `to_user` maps a screen point of this page into user
// space. Returns the cursor to show over the page.
LinkCursor page_input(LinkToolState& state, std::uint64_t page, quorvant_toolkit::Rect screen,
                      std::span<const PageLink> links, const LinkPointer& input,
                      const ToUser& to_user);

// The page router's link steps over one page: the link tool's drags, picks and clicks (the new
// link and the dialog requests go to the view's request slots), and, under the select tool, the
// link a secondary click lands on for the context menu. The first returns whether it took the
// pointer; the second never takes it.
bool tool_input(canvas::PageCall& call);
bool context_input(canvas::PageCall& call);

} // namespace quorvant_ui::tools::link_ui
