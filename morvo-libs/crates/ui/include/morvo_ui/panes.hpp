#pragma once
// What the pane host's layout pass calls for every pane: the chrome (title bar, close button and
// pane menu, turning clicks into requests), the bodies of docked and floating panes, the focus
// tracking that tells which pane the user works in, and the texts of the chrome.

#include <cstdint>
#include <functional>
#include <limits>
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
    // A docked pane's width in points and its limits: a width that is not finite lays out at
    // `min_width`; `max_width` is the pane's own cap beside the host's fraction of its area.
    float width = 0;
    float min_width = 0;
    float max_width = std::numeric_limits<float>::infinity();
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
    // A docked pane's new width after a drag of its splitter, within its limits, whole points.
    struct Resize {
        Pane pane;
        float width = 0;
    };
    std::variant<Close, Move, FloatRect, Focused, DockSize, Resize> what;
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

// One docked pane as the layout pass sees it.
struct DockInput {
    Place place = Place::Start;
    float width = 0;
    float min_width = 0;
    float max_width = std::numeric_limits<float>::infinity();
};
struct DockSlot {
    quorvant_toolkit::Rect rect;
    float min = 0, max = 0;  // the width's limits
    float room = 0;          // the width that was still free when the pane was laid out
};
struct DockLayout {
    std::vector<DockSlot> slots;    // one per input, in input order
    quorvant_toolkit::Rect remaining;  // what the docked panes leave of the area
};
// Lays docked panes out in `area`: the Start panes from the left edge inwards, then the End
// panes from the right edge inwards, each in list order (the first on an edge is outermost).
// A pane's width is its finite width or else its minimum, clamped to [min, max] where max is
// the larger of the minimum and min(max_width, fraction × the area's width), then limited to
// the room still free.
DockLayout layout_docks(quorvant_toolkit::Rect area, std::span<const DockInput> docks,
                        float max_fraction);
// The width a splitter movement of `delta` points asks for (the Start pane grows with a
// rightward movement, the End pane shrinks), within the slot's limits and room, rounded to
// whole points with halves away from zero.
float dragged_width(const DockSlot& slot, Place place, float delta);

}  // namespace detail

// The id of a pane's title bar drag area and of a docked body's focus node.
quorvant_toolkit::Id title_id(std::uint64_t key);
quorvant_toolkit::Id body_id(std::uint64_t key);

// A pane's place and remembered floating rectangle, kept by the layout pass between frames.
struct PaneState {
    std::optional<Place> place;
    std::optional<FloatPlacement> floating;
};

template <class Pane>
class PaneHost {
public:
    PaneLabels labels;
    Margin margin;
    // Under this id the host keeps its memory between frames; it must not change.
    quorvant_toolkit::Id id = quorvant_toolkit::Id::root().with("morvo_ui::pane-host");
    // The largest share of the host's area one docked pane may take.
    float max_width_fraction = 1.0f;

    struct Output {
        std::vector<PaneRequest<Pane>> requests;  // in the order they arose
        quorvant_toolkit::Rect remaining;         // what the docked panes leave of the area
    };
    // The layout pass of one frame over `ui`'s rectangle: docked panes with a title bar and a
    // splitter along the inner edge, floating panes in frames with their handles, the focus
    // tracking. Moves and floating rectangles are kept in the host's memory; every request is
    // also returned for the application to act on.
    Output show(quorvant_toolkit::Ui& ui, std::span<const Shown<Pane>> shown,
                PaneContent<Pane>& content) const;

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

namespace detail {
// One shown pane as the untyped layout pass sees it.
struct PassPane {
    std::uint64_t key = 0;
    std::optional<Place> place;
    std::optional<FloatPlacement> floating;
    float width = 0, min_width = 0;
    float max_width = std::numeric_limits<float>::infinity();
};
// What the pass reports besides the chrome's own requests, as it arises.
struct PassEvent {
    enum class Kind : std::uint8_t { Resize, FloatRect, Focused };
    Kind kind = Kind::Resize;
    std::size_t index = 0;  // into the pass's panes
    float width = 0;
    FloatPlacement rect;
};
struct PassHooks {
    // A docked pane inside its area; `area` is the host's.
    std::function<void(std::size_t, quorvant_toolkit::Ui&, std::optional<Place>,
                       quorvant_toolkit::Rect area)>
        docked;
    // A floating pane's title bar and body.
    std::function<void(std::size_t, quorvant_toolkit::Ui&, quorvant_toolkit::Rect title,
                       std::optional<FloatPlacement> remembered, quorvant_toolkit::Rect area)>
        title;
    std::function<void(std::size_t, quorvant_toolkit::Ui&, quorvant_toolkit::Rect body)> body;
    std::function<void(const PassEvent&)> event;
};
// The layout pass behind PaneHost::show; returns what the docked panes leave of the area.
quorvant_toolkit::Rect layout_pass(quorvant_toolkit::Ui& ui, quorvant_toolkit::Id host,
                                   Margin margin, const PaneLabels& labels, float max_fraction,
                                   std::span<const PassPane> panes, const PassHooks& hooks);
// Keeps a move or a floating rectangle the user asked for in the host's memory.
void remember_place(quorvant_toolkit::Context& ctx, quorvant_toolkit::Id host, std::uint64_t key,
                    std::optional<Place> place);
void remember_float(quorvant_toolkit::Context& ctx, quorvant_toolkit::Id host, std::uint64_t key,
                    FloatPlacement rect);
quorvant_toolkit::Context& context_of(quorvant_toolkit::Ui& ui);
docking::chrome::TitleStyle host_title_style(const quorvant_toolkit::Context& ctx);
}  // namespace detail

template <class Pane>
typename PaneHost<Pane>::Output PaneHost<Pane>::show(quorvant_toolkit::Ui& ui,
                                                      std::span<const Shown<Pane>> shown,
                                                      PaneContent<Pane>& content) const {
    namespace qt = quorvant_toolkit;
    using R = PaneRequest<Pane>;
    qt::Context& ctx = detail::context_of(ui);
    const docking::chrome::TitleStyle style = detail::host_title_style(ctx);
    Output out;
    std::vector<detail::PassPane> panes;
    for (const Shown<Pane>& s : shown) {
        panes.push_back({s.key, s.place, s.floating, s.width, s.min_width, s.max_width});
    }
    auto as_shown = [&](std::size_t i, std::optional<Place> place,
                        std::optional<FloatPlacement> remembered) {
        Shown<Pane> now = shown[i];
        now.place = place;
        now.floating = remembered;
        return now;
    };
    detail::PassHooks hooks;
    hooks.docked = [&](std::size_t i, qt::Ui& u, std::optional<Place> place, qt::Rect area) {
        docked(u, as_shown(i, place, shown[i].floating), content, style, true, false, area,
               out.requests);
    };
    hooks.title = [&](std::size_t i, qt::Ui& u, qt::Rect title,
                      std::optional<FloatPlacement> remembered, qt::Rect area) {
        chrome(u, title, as_shown(i, std::nullopt, remembered), content, style, false, area,
               out.requests);
    };
    hooks.body = [&](std::size_t i, qt::Ui& u, qt::Rect body) {
        floating(u, body, content, shown[i]);
    };
    hooks.event = [&](const detail::PassEvent& e) {
        const Pane& pane = shown[e.index].pane;
        switch (e.kind) {
        case detail::PassEvent::Kind::Resize:
            out.requests.push_back(R{typename R::Resize{pane, e.width}});
            break;
        case detail::PassEvent::Kind::FloatRect:
            out.requests.push_back(R{typename R::FloatRect{pane, e.rect}});
            break;
        case detail::PassEvent::Kind::Focused:
            out.requests.push_back(R{typename R::Focused{pane}});
            break;
        }
    };
    out.remaining = detail::layout_pass(ui, id, margin, labels, max_width_fraction, panes, hooks);
    // Moves and floating rectangles take effect from the next frame.
    for (const R& r : out.requests) {
        for (const Shown<Pane>& s : shown) {
            if (const auto* m = std::get_if<typename R::Move>(&r.what); m && m->pane == s.pane) {
                detail::remember_place(ctx, id, s.key, m->place);
            }
            if (const auto* f = std::get_if<typename R::FloatRect>(&r.what); f && f->pane == s.pane) {
                detail::remember_float(ctx, id, s.key, f->rect);
            }
        }
    }
    return out;
}

template <class Pane>
void PaneHost<Pane>::track_focus(quorvant_toolkit::Context& ctx,
                                 quorvant_toolkit::LayerId host_layer,
                                 std::span<const Region> regions, FocusRecord& record) {
    panes::track_focus(ctx, host_layer, regions, record);
}

}  // namespace morvo_ui::panes
