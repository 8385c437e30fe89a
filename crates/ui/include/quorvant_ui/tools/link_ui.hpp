#pragma once
// The link tool's model: the link dialog's draft and the edit it stands for, and the page
// input that drags out new links and picks existing ones. Nothing here draws; the dialog body
// and the page painting read these values.

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/canvas/menu_targets.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvant_ui::tools::link_ui {

using UserRect = std::array<double, 4>; // min x, min y, max x, max y in PDF user space
using canvas::LinkRef;

// A link's look as the dialog edits it.
struct DraftStyle {
    std::array<double, 3> colour{0, 0, 1};
    double width = 1;           // border width in points, used while visible
    std::uint8_t highlight = 1; // 0 none, 1 invert, 2 outline, 3 inset
    bool visible = false;
    bool dashed = false;
    bool underline = false; // used when not dashed
    friend bool operator==(const DraftStyle&, const DraftStyle&) = default;
};

// The state of the open link dialog.
struct LinkDraft {
    bool existing = false;
    std::uint64_t id = 0; // the existing link's position in its page's /Annots
    std::string url = "https://";
    DraftStyle style;
    std::uint64_t page = 0; // from 0
    UserRect rect{};
    std::uint64_t target_page = 1; // from 1
    bool keep_action = false;      // an existing action of another kind stays as it is
    bool web = true;

    // A new link on `page` over `rect` (all zeros when none) with the defaults every new link
    // gets: invisible, inverting when pressed, blue, width 1.
    static LinkDraft make_new(std::uint64_t page, const std::optional<UserRect>& rect,
                              std::uint64_t id = 0);
};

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
// The look in the engine's terms: an invisible link has no border width. The engine's style
// has no underline border, so an underline is written as a solid border.
quorvant_annot::LinkStyle engine_style(const DraftStyle& style);
// "Add link" for a new draft, "Change link properties" (area unchanged) for an existing one.
quorvant_engine::edit::Edit edit_for(const LinkDraft& draft);

// ---- the page input ----

// Per tab: what the link tool is doing. Page painting shows `drag` and `selected`; the request
// pass after drawing takes `new_link` and `open_props` and opens the dialog.
struct LinkToolState {
    struct Drag {
        std::uint64_t page = 0;
        quorvant_toolkit::Vec2 start;
    };
    struct Click {
        double time = 0; // input clock, seconds
        LinkRef link;
    };
    struct NewLink {
        std::uint64_t page = 0;
        UserRect rect{};
    };
    std::optional<Drag> drag;
    std::optional<LinkRef> selected;
    std::optional<LinkRef> context;
    std::optional<NewLink> new_link;
    std::optional<LinkRef> open_props;
    std::optional<Click> last_click;
};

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

} // namespace quorvant_ui::tools::link_ui
