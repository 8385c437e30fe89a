#pragma once
// The link tool's state values: the link dialog's draft and what the tool is doing on a tab's
// pages. Kept apart from the tool's functions so that the view and the application can hold
// them without the engine's edit types.

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/canvas/menu_targets.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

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

// Per tab: what the link tool is doing. Page painting shows `drag` and `selected`; the request
// pass after drawing takes `new_link` and `open_props` and opens the dialog. `context` is the
// link the page context menu acts on.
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

} // namespace quorvant_ui::tools::link_ui
