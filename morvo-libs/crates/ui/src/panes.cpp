/*
 * Lays out panes docked at either side of an area or floating above it, draws their title bars and
 * menus, and tracks which pane has the focus. layout_pass drives a pass: it merges the places
 * given by the application with those kept in context memory, divides the width, draws docks and
 * splitters, then floating panes, and updates the focus last. Content is drawn through hooks, and
 * size or focus changes go out as events. The remember functions write to the kept state, which
 * the next pass reads.
 */
#include "morvo_ui/panes.hpp"

#include <algorithm>
#include <cmath>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/focus_places.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "morvo_ui/layout/resize.hpp"

namespace morvo_ui::panes {

namespace qt = quorvant_toolkit;
using docking::chrome::TitleBar;
using docking::chrome::TitleStyle;

namespace {

constexpr float kTitleHeight = 24;
constexpr qt::Vec2 kDefaultSize{270, 480};

// The pattern "Move {title}" with the title "Log" gives "Move Log". Inserted titles are not
// searched, so a title that itself contains the placeholder stays as it is.
std::string replace_title(std::string_view pattern, std::string_view title) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = pattern.find("{title}", at)) != std::string_view::npos;
         at = hit + 7) {
        out.append(pattern.substr(at, hit - at));
        out.append(title);
    }
    out.append(pattern.substr(at));
    return out;
}

bool finite_positive(qt::Rect r) {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) &&
           std::isfinite(r.max.y) && r.width() > 0 && r.height() > 0;
}

}  // namespace

// These ids depend on the key alone and not on the host, so panes with equal keys share them.
qt::Id title_id(std::uint64_t key) { return qt::Id::from_value(key).with("morvo_ui::pane-title"); }
qt::Id body_id(std::uint64_t key) { return qt::Id::from_value(key).with("body"); }

// Without a remembered placement, an area of 1000 by 800 at the origin gives the default 270 by
// 480, placed at x = round(730 * 0.75) = 548 and y = round(320 * 0.30) = 96. Each remembered
// coordinate is used on its own, so one that is not finite falls back without discarding the
// others.
FloatPlacement float_placement(qt::Rect area, const std::optional<FloatPlacement>& remembered) {
    if (!finite_positive(area)) area = qt::Rect{{0, 0}, kDefaultSize};
    const qt::Vec2 room = area.size();
    qt::Vec2 size = kDefaultSize;
    if (remembered && std::isfinite(remembered->size.x)) size.x = std::max(remembered->size.x, 1.0f);
    if (remembered && std::isfinite(remembered->size.y)) size.y = std::max(remembered->size.y, 160.0f);
    // This comes after the minimums, so a small area wins over them: in a room 100 high the pane
    // is 100 high, not 160.
    size = {std::min(size.x, room.x), std::min(size.y, room.y)};
    qt::Vec2 pos{area.min.x + std::round(std::max(room.x - size.x, 0.0f) * 0.75f),
                 area.min.y + std::round(std::max(room.y - size.y, 0.0f) * 0.30f)};
    if (remembered && std::isfinite(remembered->pos.x)) pos.x = remembered->pos.x;
    if (remembered && std::isfinite(remembered->pos.y)) pos.y = remembered->pos.y;
    // The inner max keeps the upper limit from falling below the lower one, as std::clamp
    // requires. A remembered position outside the area is pulled back in.
    pos.x = std::clamp(pos.x, area.min.x, std::max(area.min.x, area.max.x - size.x));
    pos.y = std::clamp(pos.y, area.min.y, std::max(area.min.y, area.max.y - size.y));
    return {pos, size};
}

namespace detail {

namespace {

// The drag area's response of the pass that drew a title bar: a pass that repeats the bar
// hands it out again. A bar is repeated only while no input can reach it, when the response
// is the same quiet one.
struct KeptDrag {
    qt::Response drag;
};

void add_color(qt::RegionKey& key, qt::Color c) {
    // Puts the four channels side by side in one number, red lowest: r = 1, g = 2 with b and a
    // zero gives 513.
    key.add(static_cast<std::uint64_t>(c.r) | static_cast<std::uint64_t>(c.g) << 8 |
            static_cast<std::uint64_t>(c.b) << 16 | static_cast<std::uint64_t>(c.a) << 24);
}

// What a title bar shows besides the toolkit's own state: its texts and look. The pane menu's
// entries are left out: an open menu draws on a layer of its own, and a pass that draws one
// keeps nothing to repeat.
qt::RegionKey title_key(const ChromeInput& in, const PaneLabels& labels, const TitleStyle& style) {
    // Whatever the bar draws from these inputs has to be part of the key, or a repeated bar would
    // show old output. The drag label needs no entry of its own because it is built from move_pane
    // and the title.
    qt::RegionKey key;
    key.add(in.title).add(std::string_view(labels.move_pane)).add(std::string_view(labels.pane_options));
    key.add(std::string_view(labels.close));
    key.add(style.font.size).add(std::string_view(style.font.family)).add(style.font.strong);
    add_color(key, style.fill);
    add_color(key, style.text_color);
    add_color(key, style.weak_color);
    add_color(key, style.focus_color);
    key.add(style.right_to_left);
    return key;
}

}  // namespace

// Draws one title bar with its menu, or repeats its last output, and returns what the user asked
// for. Nothing is moved or closed here: the caller has to act on the outcome.
ChromeOutcome chrome(qt::Ui& ui, const ChromeInput& in, const PaneLabels& labels,
                     const TitleStyle& style) {
    qt::Context& ctx = ui.ctx();
    const std::string drag_label = replace_title(labels.move_pane, in.title);
    TitleBar bar;
    bar.title = in.title;
    bar.id = title_id(in.key);
    bar.drag_label = drag_label;
    bar.menu_label = labels.pane_options;
    bar.close_label = labels.close;

    ChromeOutcome out;
    // A still bar repeats its last pass's output; its widgets stay inside the title's
    // rectangle, which the region is given as its own.
    qt::Ui region = ui.child_ui(in.title_rect, qt::Flow::LeftToRight, bar.id.with("bar-ui"));
    const qt::Id kept_id = bar.id.with("kept-drag");
    // Runs either directly or from within replay_region, and writes its results into out by
    // reference.
    auto contents = [&](qt::Ui& u) {
        auto shown = bar.show(u, in.title_rect, style);
        out.drag = shown.drag;
        // Stored each time the bar really draws, so a later repeat has a response to return.
        ctx.memory().insert_temp(kept_id, KeptDrag{shown.drag});
        if (in.request_focus) ctx.request_focus(bar.id);
        if (shown.close && shown.close->clicked()) out.close = true;

        const qt::Response& button = *shown.menu;
        const qt::Id popup = button.id.with("popup");
        // Toggling comes before the popup is built and before its open state is read for the
        // accessibility node below.
        if (button.clicked()) ctx.toggle_popup(popup);
        qt::popup_below(u, popup, button, qt::PopupCloseBehavior::CloseOnClick, [&](qt::Ui& menu) {
            // The menu's node is added by hand under the button, and is then made the parent for
            // the items' nodes.
            qt::AccessNode n;
            n.id = popup;
            n.parent = button.id;
            n.role = qt::Role::Menu;
            n.label = labels.pane_options;
            ctx.access().add(std::move(n));
            menu.set_parent_access(popup);
            if (in.movable) {
                struct Entry {
                    const std::string* text;
                    std::optional<Place> place;
                };
                const Entry entries[] = {{&labels.move_to_start, Place::Start},
                                         {&labels.move_to_end, Place::End},
                                         {&labels.float_pane, std::nullopt}};
                for (const Entry& e : entries) {
                    qt::Response item = qt::menu_item(menu, *e.text);
                    // An empty place stands for floating, so for a floating pane the last entry is
                    // the current one.
                    const bool current = e.place == in.place;
                    if (qt::AccessNode* node = ctx.access().get_mut(item.id)) node->selected = current;
                    // Choosing the place the pane already has does nothing.
                    if (item.clicked() && !current) {
                        out.move = e.place;
                        // Floating also needs a rectangle: the remembered one fitted to the area,
                        // or the default.
                        if (!e.place) out.float_rect = float_placement(in.area, in.remembered);
                    }
                }
            }
            if (in.closable && qt::menu_item(menu, labels.close).clicked()) out.close = true;
        });
        if (qt::AccessNode* node = ctx.access().get_mut(button.id)) {
            node->has_popup = true;
            node->expanded = ctx.is_popup_open(popup);
        }
    };
    // A bar asked to take the focus draws: the focus lands inside it.
    if (in.request_focus) {
        contents(region);
    } else if (qt::replay_region(region, bar.id.with("bar-output"),
                                 title_key(in, labels, style).value(), contents)) {
        // The contents did not run for a repeated bar, so the drag response comes from memory and
        // the other outcomes keep their defaults.
        if (const KeptDrag* kept = ctx.memory().get_temp<KeptDrag>(kept_id)) out.drag = kept->drag;
    }
    return out;
}

// Fills the whole of ui with one docked pane and returns the response of its head: the title
// bar's, or that of the whole area when no title is shown. In the first case focus requests are
// left to chrome_fn, as request_focus is read only without a title.
qt::Response docked(qt::Ui& ui, std::uint64_t key, std::string_view title, bool show_title,
                    bool request_focus, Margin margin, const TitleStyle& style,
                    const std::function<qt::Response(qt::Ui&, qt::Rect)>& chrome_fn,
                    const std::function<void(qt::Ui&)>& body) {
    qt::Context& ctx = ui.ctx();
    const qt::Rect area = ui.max_rect();
    qt::Response head;
    float top = area.min.y;
    const qt::Id node_id = body_id(key);
    if (show_title) {
        head = chrome_fn(ui, qt::Rect{area.min, {area.max.x, area.min.y + kTitleHeight}});
        top += kTitleHeight;
    } else {
        // No title bar: the whole area is one node that only takes keyboard focus, so the pane
        // can still be reached and named.
        head = ui.interact(area, node_id, qt::Sense{false, false, true});
        ui.access_node(head, qt::Role::Pane, title);
        if (request_focus) ctx.request_focus(node_id);
    }
    qt::Rect inner{{area.min.x + margin.left, top + margin.top},
                   {area.max.x - margin.right, area.max.y - margin.bottom}};
    qt::Ui child = ui.child_ui(inner, qt::Flow::TopDown, qt::Id::from_value(key).with("content"));
    // Without a title bar the pane's own node becomes the parent of the content's nodes.
    if (!show_title) child.set_parent_access(node_id);
    body(child);
    // Painted after the body so that the content does not cover the ring, and drawn one unit
    // inside the area.
    if (!show_title && ctx.has_focus(node_id)) {
        ui.painter().rect_stroke(area.expand(-1), {}, {1, style.focus_color},
                                 qt::StrokeKind::Middle);
    }
    ui.advance(area);
    return head;
}

void floating(qt::Ui& ui, qt::Rect body_rect, const std::function<void(qt::Ui&)>& body) {
    // Intersecting means the body can narrow the clip it was given but not widen it.
    ui.set_clip_rect(ui.clip_rect().intersect(body_rect));
    body(ui);
}

}  // namespace detail

// Updates the focused pane from a primary press first and from a change of the focused widget
// second, so the widget decides if both happen in one pass. The caller must store the new
// last_widget afterwards.
void track_focus(qt::Context& ctx, qt::LayerId host_layer, std::span<const Region> regions,
                 FocusRecord& record) {
    auto apply = [&](std::optional<qt::LayerId> layer, qt::Vec2 pos) {
        if (layer) {
            // Floating panes are found by layer alone; their rectangle is not tested.
            for (const Region& r : regions) {
                if (r.layer && *r.layer == *layer) {
                    record.focused = r.key;
                    return;
                }
            }
        }
        if (!layer || *layer == host_layer) {
            // A press on the host layer outside every docked pane clears the focus. Where
            // rectangles overlap, the first region in the list wins.
            record.focused.reset();
            for (const Region& r : regions) {
                if (!r.layer && r.rect.contains(pos)) {
                    record.focused = r.key;
                    break;
                }
            }
        }
        // Another layer (a popup, a tooltip, another window of the host's order): unchanged.
    };
    const qt::PointerState& p = ctx.input().pointer;
    if (p.pressed(qt::PointerButton::Primary) && p.pos) apply(ctx.layer_at(*p.pos), *p.pos);
    // Only a change counts. Otherwise a widget that keeps its focus would undo each press on
    // another pane.
    if (auto w = ctx.focused(); w && w != record.last_widget) {
        if (auto place = qt::last_focusable_place(ctx, *w)) apply(place->layer, place->rect.center());
    }
}

// ---- the layout pass ----

namespace detail {

namespace {

// A pane's place as the application gave it last and as it is now (a move through the pane
// menu changes the latter until the application gives another place).
struct KeptPane {
    std::optional<Place> given;
    PaneState state;
};

// The host is part of this id, so the same pane key under two hosts keeps two separate states.
qt::Id state_id(qt::Id host, std::uint64_t key) { return host.with(key).with("state"); }
qt::Id memory_id(qt::Id host) { return host.with("memory"); }

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

qt::Context& context_of(qt::Ui& ui) { return ui.ctx(); }

TitleStyle host_title_style(const qt::Context& ctx) {
    const qt::Visuals& v = ctx.style().visuals;
    TitleStyle s;
    s.font.size = 12;
    s.fill = v.faint_bg;
    s.text_color = v.text;
    s.weak_color = v.weak_text;
    s.focus_color = v.focus_ring;
    return s;
}

// Divides the width among the docks, working inwards from both sides. Take an area from 0 to 1000
// with fraction 0.5, a Start dock asking 300 and an End dock asking 700, neither with a minimum or
// a tighter maximum. The first gets 0..300, the second is capped at 500 and gets 500..1000, and
// 300..500 remains.
DockLayout layout_docks(qt::Rect area, std::span<const DockInput> docks, float max_fraction) {
    DockLayout out;
    out.slots.resize(docks.size());
    const float whole = std::max(0.0f, finite_or(area.width(), 0.0f));
    const float fraction = std::isfinite(max_fraction) && max_fraction > 0 ? max_fraction : 1.0f;
    float x0 = area.min.x, x1 = area.max.x;
    // Start docks are served before End docks, whatever their order in the list. Within a side the
    // first listed is outermost, and slots keep the indices of docks.
    for (Place side : {Place::Start, Place::End}) {
        for (std::size_t i = 0; i < docks.size(); ++i) {
            const DockInput& d = docks[i];
            if (d.place != side) continue;
            DockSlot& slot = out.slots[i];
            slot.min = std::max(0.0f, finite_or(d.min_width, 0.0f));
            const float cap = std::isnan(d.max_width) ? whole : d.max_width;
            // The minimum outranks both caps: a minimum of 600 in a width of 1000 with fraction
            // 0.5 gives a maximum of 600.
            slot.max = std::max(slot.min, std::min(cap, whole * fraction));
            slot.room = std::max(0.0f, x1 - x0);
            // The room left is applied last, so a late dock can end up narrower than its minimum,
            // down to zero, instead of overlapping others.
            const float w = std::min(
                std::clamp(finite_or(d.width, slot.min), slot.min, slot.max), slot.room);
            if (side == Place::Start) {
                slot.rect = qt::Rect{{x0, area.min.y}, {x0 + w, area.max.y}};
                x0 += w;
            } else {
                slot.rect = qt::Rect{{x1 - w, area.min.y}, {x1, area.max.y}};
                x1 -= w;
            }
        }
    }
    out.remaining = qt::Rect{{x0, area.min.y}, {x1, area.max.y}};
    return out;
}

float dragged_width(const DockSlot& slot, Place place, float delta) {
    const float w = slot.rect.width();
    // An End pane's splitter is on its left edge, so moving left widens it: width 300 and delta
    // -40 ask for 340.
    const float asked = place == Place::Start ? w + delta : w - delta;
    // std::round takes halves away from zero.
    return std::round(std::min(std::clamp(asked, slot.min, slot.max), slot.room));
}

// Runs one pass for a host and returns the area left between the docks; floating panes take
// nothing from it. The index given to hooks and events is the pane's position in panes.
qt::Rect layout_pass(qt::Ui& ui, qt::Id host, Margin margin, const PaneLabels& labels,
                     float max_fraction, std::span<const PassPane> panes, const PassHooks& hooks) {
    qt::Context& ctx = ui.ctx();
    const qt::Rect area = ui.max_rect();
    const qt::Visuals& visuals = ctx.style().visuals;
    const TitleStyle style = host_title_style(ctx);

    std::vector<PaneState> states;
    for (const PassPane& p : panes) {
        KeptPane& kept =
            ctx.memory().get_temp_mut_or_insert(state_id(host, p.key), KeptPane{p.place, {p.place, p.floating}});
        // A new place from the application overrides a move made through the menu, but the
        // floating rectangle survives. The application's own rectangle is used just while none is
        // kept.
        if (kept.given != p.place) kept = KeptPane{p.place, {p.place, kept.state.floating}};
        if (!kept.state.floating) kept.state.floating = p.floating;
        // The pass works on these copies, so a place that a hook stores through remember_place
        // shows in the next pass.
        states.push_back(kept.state);
    }

    std::vector<DockInput> docks;
    // Maps a dock back to its pane, since floating panes are skipped: if panes 0 and 2 are docked
    // and 1 floats, this is {0, 2} and slot 1 belongs to pane 2.
    std::vector<std::size_t> docked_of;
    for (std::size_t i = 0; i < panes.size(); ++i) {
        if (!states[i].place) continue;
        docks.push_back({*states[i].place, panes[i].width, panes[i].min_width, panes[i].max_width});
        docked_of.push_back(i);
    }
    const DockLayout layout = layout_docks(area, docks, max_fraction);

    std::vector<Region> regions;
    for (std::size_t d = 0; d < docks.size(); ++d) {
        const std::size_t i = docked_of[d];
        const DockSlot& slot = layout.slots[d];
        const Place place = docks[d].place;
        // No frame style of its own: a docked pane stands on the toolkit's panel fill.
        ui.painter().rect_filled(slot.rect, {}, visuals.panel_fill);
        ui.put(slot.rect, [&](qt::Ui& u) { hooks.docked(i, u, place, area); });
        regions.push_back({slot.rect, panes[i].key, std::nullopt});
        // The splitter along the inner edge.
        const float edge = place == Place::Start ? slot.rect.max.x : slot.rect.min.x;
        layout::resize::ResizeHandle split;
        split.rect = qt::Rect{{edge - 1, slot.rect.min.y}, {edge + 1, slot.rect.max.y}};
        split.label = labels.resize_pane;
        split.id = host.with(panes[i].key).with("splitter");
        split.hover_color = visuals.hovered.bg_fill;
        split.drag_color = visuals.active.bg_fill;
        split.focus_color = visuals.focus_ring;
        split.grab = 3;
        split.step = 8;
        split.invert = false;
        const auto moved = split.show(ui);
        if (moved.delta != 0 && std::isfinite(moved.delta)) {
            // The slot itself stays as drawn. The new width counts once the caller hands it back
            // as the pane's width.
            const float w = dragged_width(slot, place, moved.delta);
            // No event is sent when the limits swallow the whole movement.
            if (w != slot.rect.width()) {
                hooks.event({PassEvent::Kind::Resize, i, w, {}});
            }
        }
    }

    for (std::size_t i = 0; i < panes.size(); ++i) {
        if (states[i].place) continue;
        // Fitted anew in each pass, so a smaller area pulls the pane in without changing the kept
        // rectangle.
        const FloatPlacement at = float_placement(area, states[i].floating);
        const qt::Id frame_id = host.with(panes[i].key).with("floating");
        qt::AreaOptions o;
        o.id = frame_id;
        o.pos = at.pos;
        o.size = at.size;
        o.frame = false;
        const qt::Rect f = qt::Rect::from_min_size(at.pos, at.size);
        qt::area(ctx, o, [&](qt::Ui& u) {
            u.painter().rect(f, qt::CornerRadius::same(6), visuals.window_fill,
                             visuals.window_stroke, qt::StrokeKind::Inside);
            // The strip is 24 high, like a docked title, and starts 4 below the frame's top.
            const qt::Rect title{{f.min.x, f.min.y + 4}, {f.max.x, f.min.y + 28}};
            hooks.title(i, u, title, states[i].floating, area);
            const qt::Rect body{{f.min.x + margin.left, title.max.y + margin.top},
                                {f.max.x - margin.right, f.max.y - margin.bottom}};
            u.put(body, [&](qt::Ui& b) { hooks.body(i, b, body); });
            docking::chrome::FloatingFrame frame{
                {0, 160}, {1e6f, 1e6f}, labels.resize_pane, frame_id.with("frame")};
            const docking::chrome::FrameResponse handles = frame.handles(u, f, area, style);
            if (handles.rect) {
                hooks.event({PassEvent::Kind::FloatRect, i, 0,
                             {handles.rect->min, handles.rect->size()}});
            }
        });
        // This has to name the layer the area above draws on, because track_focus finds floating
        // panes by it.
        regions.push_back({f, panes[i].key, qt::LayerId{qt::Order::Middle, frame_id.value()}});
    }

    Memory& memory = ctx.memory().get_temp_mut_or_insert(memory_id(host), Memory{});
    const std::optional<std::uint64_t> before = memory.focus.focused;
    panes::track_focus(ctx, ui.layer(), regions, memory.focus);
    // Set after track_focus, which compares against the widget of the previous pass.
    memory.focus.last_widget = ctx.focused();
    // An event goes out only when another pane gains the focus; clearing it is silent.
    if (memory.focus.focused && memory.focus.focused != before) {
        for (std::size_t i = 0; i < panes.size(); ++i) {
            if (panes[i].key == *memory.focus.focused) {
                hooks.event({PassEvent::Kind::Focused, i, 0, {}});
                break;
            }
        }
    }
    return layout.remaining;
}

void remember_place(qt::Context& ctx, qt::Id host, std::uint64_t key, std::optional<Place> place) {
    // Changes the current place but not the given one, so the move holds until the application
    // gives a different place. A pane without kept state is ignored.
    if (auto* kept = ctx.memory().get_temp<KeptPane>(state_id(host, key))) kept->state.place = place;
}

void remember_float(qt::Context& ctx, qt::Id host, std::uint64_t key, FloatPlacement rect) {
    // The stored rectangle is not fitted here; float_placement does that when the pane is next
    // drawn.
    if (auto* kept = ctx.memory().get_temp<KeptPane>(state_id(host, key))) kept->state.floating = rect;
}

}  // namespace detail

}  // namespace morvo_ui::panes
