#pragma once
// What the pane host's layout pass calls for every pane: the chrome (title bar, close button and
// pane menu, turning clicks into requests), the bodies of docked and floating panes, the focus
// tracking that tells which pane the user works in, and the texts of the chrome.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "morvo_ui/docking/chrome.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/response.hpp"

namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit

namespace morvo_ui::panes {

// The chrome's texts; the application may replace any of them (for translation).
struct PaneLabels {
    std::string pane_options = "Pane options";  // accessible name of the menu button
    std::string move_to_start = "Move to Start";
    std::string move_to_end = "Move to End";
    std::string move_to_bottom = "Move to Bottom";  // not offered by the pane menu
    std::string float_pane = "Float";
    std::string close = "Close";
    std::string move_pane = "Move {title} pane";  // the drag area's name; "{title}" is replaced
    std::string resize_pane = "Resize pane";      // splitters and floating-frame edges
    static PaneLabels defaults() { return {}; }
};

// A docked pane's side of the host.
enum class Place : std::uint8_t { Start, End };

// A floating pane's remembered position and size (points).
struct FloatPlacement {
    quorvant_toolkit::Vec2 pos;
    quorvant_toolkit::Vec2 size;
    friend constexpr bool operator==(const FloatPlacement&, const FloatPlacement&) = default;
};

// Where "Float" puts a pane in `area`: the remembered size (each finite component, at least
// 1 × 160) or 270 × 480, at most the area; the remembered position (each finite component) or
// the point 75 % across and 30 % down the free room, rounded; kept inside the area. An area
// that is not finite and positive counts as (0, 0)–(270, 480).
FloatPlacement float_placement(quorvant_toolkit::Rect area,
                               const std::optional<FloatPlacement>& remembered);

// The inner margin of every pane body, in points.
struct Margin {
    std::int8_t left = 0, right = 0, top = 0, bottom = 0;
};

// The layout pass's record of one visible pane.
template <class Pane>
struct Shown {
    std::uint64_t key = 0;  // seeds the pane's widget ids
    std::optional<FloatPlacement> floating;
    std::optional<Place> place;  // none: floating
    Pane pane{};
};

// What the user asked of the host this frame; the layout pass applies them.
template <class Pane>
struct PaneRequest {
    struct Close {
        Pane pane;
    };
    struct Move {
        std::optional<Place> place;  // none: float
        Pane pane;
    };
    struct FloatRect {
        Pane pane;
        FloatPlacement rect;
    };
    struct Focused {
        Pane pane;  // the pane that has just become the focused pane
    };
    struct DockSize {
        Place place;
        float size = 0;
    };
    std::variant<Close, Move, FloatRect, Focused, DockSize> what;
};

// Drawn by the application for each pane.
template <class Pane>
class PaneContent {
public:
    virtual ~PaneContent() = default;
    virtual std::string title(const Pane& pane) = 0;
    virtual void body(const Pane& pane, quorvant_toolkit::Ui& ui) = 0;
    virtual bool movable() const = 0;   // the pane menu offers moving and floating
    virtual bool closable() const = 0;  // the pane menu offers "Close"
};

// A visible pane for focus tracking: docked panes by their area in the host's layer (no
// layer), floating panes by their frame's layer.
struct Region {
    quorvant_toolkit::Rect rect;
    std::uint64_t key = 0;
    std::optional<quorvant_toolkit::LayerId> layer;
};

struct FocusRecord {
    std::optional<std::uint64_t> focused;  // the pane the user works in
    std::optional<quorvant_toolkit::Id> last_widget;  // the keyboard focus last seen
};

// The host's memory between frames (kept by the layout pass in the toolkit's memory).
struct Memory {
    FocusRecord focus;
};

// What the untyped chrome reports; PaneHost turns it into requests.
struct ChromeOutcome {
    quorvant_toolkit::Response drag;
    bool close = false;
    std::optional<std::optional<Place>> move;  // a place entry other than the current one
    std::optional<FloatPlacement> float_rect;  // after a move to float
};

// The pieces behind PaneHost, independent of the pane type.
namespace detail {
struct ChromeInput {
    quorvant_toolkit::Rect title_rect;
    std::uint64_t key = 0;
    std::string_view title;
    bool movable = false;
    bool closable = true;
    std::optional<Place> place;
    std::optional<FloatPlacement> remembered;
    bool request_focus = false;
    quorvant_toolkit::Rect area;
};
ChromeOutcome chrome(quorvant_toolkit::Ui& ui, const ChromeInput& in, const PaneLabels& labels,
                     const docking::chrome::TitleStyle& style);
quorvant_toolkit::Response docked(
    quorvant_toolkit::Ui& ui, std::uint64_t key,
    std::string_view title, bool show_title, bool request_focus, Margin margin,
    const docking::chrome::TitleStyle& style,
    const std::function<quorvant_toolkit::Response(quorvant_toolkit::Ui&, quorvant_toolkit::Rect)>&
        chrome,
    const std::function<void(quorvant_toolkit::Ui&)>& body);
void floating(quorvant_toolkit::Ui& ui, quorvant_toolkit::Rect body_rect,
              const std::function<void(quorvant_toolkit::Ui&)>& body);
}  // namespace detail

// The id of a pane's title bar drag area and of a docked body's focus node.
quorvant_toolkit::Id title_id(std::uint64_t key);
quorvant_toolkit::Id body_id(std::uint64_t key);

template <class Pane>
class PaneHost {
public:
    PaneLabels labels;
    Margin margin;

    // A pane's title bar in `title_rect`, its close button and pane menu; the clicks become
    // requests. Returns the drag area's response.
    quorvant_toolkit::Response chrome(quorvant_toolkit::Ui& ui, quorvant_toolkit::Rect title_rect,
                                      const Shown<Pane>& shown, PaneContent<Pane>& content,
                                      const docking::chrome::TitleStyle& style, bool request_focus,
                                      quorvant_toolkit::Rect area,
                                      std::vector<PaneRequest<Pane>>& requests) const {
        const std::string title = content.title(shown.pane);
        detail::ChromeInput in{title_rect,         shown.key,          title,
                               content.movable(),  content.closable(), shown.place,
                               shown.floating,     request_focus,      area};
        ChromeOutcome o = detail::chrome(ui, in, labels, style);
        using R = PaneRequest<Pane>;
        if (o.close) requests.push_back(R{typename R::Close{shown.pane}});
        if (o.move) requests.push_back(R{typename R::Move{*o.move, shown.pane}});
        if (o.float_rect) requests.push_back(R{typename R::FloatRect{shown.pane, *o.float_rect}});
        return o.drag;
    }

    // A docked pane, run inside the pane's area (`ui`'s rectangle): the title bar when
    // `show_title`, else a focus-only accessibility node with the pane role; then the body
    // within `margin`. `area` is the host's, where "Float" places the pane. Returns the title
    // bar's drag response or the body node's.
    quorvant_toolkit::Response docked(quorvant_toolkit::Ui& ui, const Shown<Pane>& shown,
                                      PaneContent<Pane>& content,
                                      const docking::chrome::TitleStyle& style, bool show_title,
                                      bool request_focus, quorvant_toolkit::Rect area,
                                      std::vector<PaneRequest<Pane>>& requests) const {
        return detail::docked(
            ui, shown.key, show_title ? std::string() : content.title(shown.pane),
            show_title, request_focus, margin, style,
            [&](quorvant_toolkit::Ui& u, quorvant_toolkit::Rect title_rect) {
                return chrome(u, title_rect, shown, content, style, request_focus, area, requests);
            },
            [&](quorvant_toolkit::Ui& u) { content.body(shown.pane, u); });
    }

    // A floating pane's body, clipped to `body_rect` (run inside the floating frame).
    void floating(quorvant_toolkit::Ui& ui, quorvant_toolkit::Rect body_rect,
                  PaneContent<Pane>& content, const Shown<Pane>& shown) const {
        detail::floating(ui, body_rect, [&](quorvant_toolkit::Ui& u) { content.body(shown.pane, u); });
    }

    // Which pane the user works in: the one under a primary press (by the topmost layer there),
    // else the one holding a newly focused widget. Popups and layers of other orders leave it.
    static void track_focus(quorvant_toolkit::Context& ctx, quorvant_toolkit::LayerId host_layer,
                            std::span<const Region> regions, FocusRecord& record);
};

void track_focus(quorvant_toolkit::Context& ctx, quorvant_toolkit::LayerId host_layer,
                 std::span<const Region> regions, FocusRecord& record);

template <class Pane>
void PaneHost<Pane>::track_focus(quorvant_toolkit::Context& ctx,
                                 quorvant_toolkit::LayerId host_layer,
                                 std::span<const Region> regions, FocusRecord& record) {
    panes::track_focus(ctx, host_layer, regions, record);
}

}  // namespace morvo_ui::panes
