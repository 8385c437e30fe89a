/*
 * Runs an immediate-mode interface pass by pass: begin() turns raw window events into input state,
 * widgets draw into per-layer ImGui draw lists and call interact_impl for clicks, drags and focus,
 * and end() sorts the layers and joins their lists into one set of primitives. Layer hit tests,
 * the Tab walk and access lookups read what the pass before left behind, because the current pass
 * is still being built. Context is a thin face over Impl, whose state the free functions here
 * reach through impl(). The calls go begin_pass, drawing, end_pass; the reference from root_ui()
 * dies with end_pass. Repaint deadlines sit behind a mutex of their own, so they can be asked for
 * outside the pass's thread.
 */
#include "quorvant_toolkit/context.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "context_impl.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/drag_drop.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace quorvant_toolkit {

namespace {

constexpr float kDragDistance = 6;   // points the pointer moves before a press is a drag
constexpr double kDragTime = 0.6;    // seconds a press is held before it is a drag
// Measured from one primary release to the next, not from press to press; both this and the
// distance below must hold for the click count to grow.
constexpr double kMultiClickTime = 0.3;
constexpr float kMultiClickDistance = 6;

// The epoch is arbitrary, so a value means something only against other values of the same clock.
// begin() compares deadlines made from it with RawInput's time.
double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Context::Impl::Impl() : images(nullptr), labels(make_fallback_label_painter()) {
    clock = steady_seconds;
    draw_data = std::make_unique<ImDrawListSharedData>();
    // Solid shapes sample this texture coordinate; layer() binds kWhiteTexture beneath it, so
    // fills and images can share one vertex format.
    draw_data->TexUvWhitePixel = ImVec2(0.5f, 0.5f);
    // AllowVtxOffset lets a draw list with 16-bit indices grow past 65536 vertices by starting a
    // command with a new vertex offset. end() adds that offset back when it widens the indices.
    draw_data->InitialFlags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill |
                              ImDrawListFlags_AllowVtxOffset;
    draw_data->SetCircleTessellationMaxError(0.30f);
    images = std::make_unique<ImageCache>(textures);
}

Context::Impl::~Impl() = default;

// Finds or makes the state of a layer and readies it for this pass. A new layer takes the next
// raise number, which puts it above earlier ones of its order that were raised from the same
// counter without a base.
LayerState& Context::Impl::layer(LayerId id) {
    auto key = std::make_pair(static_cast<int>(id.order), id.id);
    auto it = layers.find(key);
    if (it == layers.end()) {
        LayerState st;
        st.list = std::make_unique<ImDrawList>(draw_data.get());
        st.raised = raise_counter++;
        it = layers.emplace(key, std::move(st)).first;
    }
    LayerState& st = it->second;
    // An open recording covers a single layer, so touching another one while it runs marks it
    // spoiled. Asking for the recording's own layer does no harm.
    if (!recording_stack.empty()) {
        for (RecordingFrame* f : recording_stack) {
            if (!(f->layer == id)) f->spoiled = true;
        }
    }
    // begin() clears `used` on the layers it keeps, so this branch runs at a layer's first use in
    // a pass; later calls in the same pass go on adding to the same list.
    if (st.used_pass != pass || !st.used) {
        st.used = true;
        st.used_pass = pass;
        st.list->_ResetForNewFrame();
        // The reset leaves the list's clip and texture stacks empty, and drawing needs an entry on
        // both. The huge rectangle stands for no clipping; widgets push their narrower ones on top
        // of it.
        st.list->PushClipRect(ImVec2(-1e6f, -1e6f), ImVec2(1e6f, 1e6f));
        st.list->PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(kWhiteTexture.value)));
        // Whoever draws the layer sets its rect during the pass. If nobody does, end() copies this
        // empty one to last_rect and the next pass's hit tests miss the layer.
        st.rect = Rect::nothing();
    }
    return st;
}

// Tells whether `target` is what the pointer would touch at `pos`. A higher order beats any raise
// number, and the raise number decides within one order. Layers that are not interactable, such as
// tooltips, are passed over, so the pointer reaches what lies beneath them.
bool Context::Impl::layer_on_top_at(LayerId target, Vec2 pos) const {
    // Layers of the last pass, topmost first.
    const LayerState* best = nullptr;
    std::pair<int, std::uint64_t> best_key{};
    for (const auto& [key, st] : layers) {
        if (!st.interactable || !st.last_rect.contains(pos)) continue;
        if (!best || key.first > best_key.first ||
            (key.first == best_key.first && st.raised > best->raised)) {
            best = &st;
            best_key = key;
        }
    }
    if (!best) return true;  // nothing known yet: the first pass of a new layer
    // A layer drawn for the first time has no rectangle from a finished pass yet, so over an older
    // layer it loses here and begins to take the pointer in its second pass.
    return best_key.first == static_cast<int>(target.order) && best_key.second == target.id;
}

// Adds a deadline on the Context's clock and wakes the loop. The callback is copied under the lock
// and called after it is released, because a callback that asks for next_repaint_deadline() would
// otherwise lock the same mutex twice.
void Context::Impl::request_repaint_at(double when) {
    repaint_requests.fetch_add(1, std::memory_order_relaxed);
    std::function<void()> w;
    {
        std::lock_guard lock(repaint_mutex);
        repaint_deadlines.push_back(when);
        // Keep the list short: only the earliest few matter.
        if (repaint_deadlines.size() > 16) {
            // The 17th entry triggers this: the list is sorted, the 8 soonest stay and the 9 later
            // ones are forgotten. Sorting first is what makes the resize drop the latest.
            std::sort(repaint_deadlines.begin(), repaint_deadlines.end());
            repaint_deadlines.resize(8);
        }
        w = wake;
    }
    if (w) w();
}

// Keeps one deadline for each calling place, so that a wait which is asked for afresh in each pass
// does not pile up entries. Say a place asks for 5.5 in pass 10. Asking for 5.7 in pass 11
// replaces it with 5.7, and a second request in pass 11 for 5.6 brings it to 5.6. If the place
// next asks in pass 14, for 6.0, the pending 5.6 stays.
void Context::Impl::request_repaint_from(const void* site, double when) {
    repaint_requests.fetch_add(1, std::memory_order_relaxed);
    std::function<void()> w;
    {
        std::lock_guard lock(repaint_mutex);
        auto it = std::find_if(site_deadlines.begin(), site_deadlines.end(),
                               [&](const SiteDeadline& d) { return d.site == site; });
        if (it == site_deadlines.end()) {
            site_deadlines.push_back({site, when, pass});
        } else if (it->pass == pass) {
            // Asked more than once in this pass (for several items, say): the soonest holds.
            it->when = std::min(it->when, when);
        } else if (it->pass + 1 == pass) {
            // Asked in the pass before and again now: this pass looked afresh at what it waits for.
            it->when = when;
            it->pass = pass;
        } else {
            // An older request that has not come yet stays.
            it->when = std::min(it->when, when);
            it->pass = pass;
        }
        w = wake;
    }
    if (w) w();
}

// Takes no lock itself: callers hold repaint_mutex. It returns nothing when all three lists are
// empty, and end() then leaves repaint_after unset.
std::optional<double> Context::Impl::earliest_deadline() const {
    std::optional<double> next;
    for (double d : repaint_deadlines) next = next ? std::min(*next, d) : d;
    for (const auto& k : keyed_deadlines) next = next ? std::min(*next, k.second) : k.second;
    for (const auto& s : site_deadlines) next = next ? std::min(*next, s.when) : s.when;
    return next;
}

void Context::Impl::note_short_id(Id id) {
#ifndef NDEBUG
    // The same widget id seen twice is no clash; the warning needs two different full ids behind
    // one short id. begin() empties the map, so ids are compared within one pass.
    auto [it, inserted] = short_ids.emplace(id.short_id(), id.value());
    if (!inserted && it->second != id.value()) {
        quorvant_core::log::write(quorvant_core::log::Level::Warn, "quorvant_toolkit::id",
                                  "two widget ids share a short id; hover may be confused");
    }
#else
    (void)id;
#endif
}

// Folds the events, in order, into the pointer's position, movement and button changes. A press
// and its release can arrive in one pass: `changes` keeps both, while `down` shows just the final
// state. Positions must already be divided by the zoom.
void Context::Impl::process_pointer(const RawInput& raw) {
    PointerState& p = input.pointer;
    p.delta = {};
    p.changes.clear();
    drag_started_this_pass = false;
    std::optional<Vec2> start = p.pos;
    for (const Event& e : raw.events) {
        if (auto* m = std::get_if<event::PointerMoved>(&e)) {
            // With no known position, at the start or after PointerGone, nothing is added, so a
            // pointer that comes back elsewhere makes no jump in the movement.
            if (p.pos) p.delta += m->pos - *p.pos;
            p.pos = m->pos;
            p.last_move_time = raw.time;
        } else if (auto* b = std::get_if<event::PointerButtonChanged>(&e)) {
            // A button event may bring a position that no move event reported; the step to it
            // still has to count as movement.
            if (p.pos && !(*p.pos == b->pos)) p.delta += b->pos - *p.pos;
            p.pos = b->pos;
            int bi = static_cast<int>(b->button);
            p.down[bi] = b->pressed;
            // The click count starts at 0 and stays there for a press and for a release that ends
            // a drag. interact_impl and popup() read it to tell a click from the end of a drag.
            PointerState::Change c{b->button, b->pressed, b->pos, b->modifiers, 0};
            // Any button's press: a popup closes on a release only when that release's press
            // began while it was open, and a secondary click must not be judged by the popups
            // of the last primary press (the menu it opens would close at once).
            if (b->pressed) popups_at_press = popups;
            if (b->button == PointerButton::Primary) {
                if (b->pressed) {
                    p.press_origin = b->pos;
                    p.press_start_time = raw.time;
                    p.decided_drag = false;
                } else if (!p.decided_drag) {
                    // Primary clicks released at 1.00, 1.20 and 1.40 seconds on one spot count 1,
                    // 2 and 3. Another at 1.60 stays at 3, the cap, and one at 2.00 comes 0.4
                    // seconds after the last and starts again at 1.
                    bool near = (b->pos - last_click_pos).length() < kMultiClickDistance;
                    if (raw.time - last_click_time < kMultiClickTime && near) {
                        click_count = std::min(click_count + 1, 3);
                    } else {
                        click_count = 1;
                    }
                    last_click_time = raw.time;
                    last_click_pos = b->pos;
                    c.click_count = click_count;
                }
            } else if (!b->pressed) {
                // The other buttons have no drag and no multi-click, so each of their releases
                // counts as a single click.
                c.click_count = 1;
            }
            p.changes.push_back(c);
        } else if (std::get_if<event::PointerGone>(&e)) {
            p.pos.reset();
        }
    }
    (void)start;
    // Judged after all events and with the button still down, so a press, a long move and a
    // release that arrive in one pass still make a click. Holding still counts too: a press at
    // 10.0 seconds is a drag in the first pass at 10.6 or later, and its release then clicks
    // nothing.
    if (p.is_down(PointerButton::Primary) && p.press_origin && !p.decided_drag && p.pos) {
        if ((*p.pos - *p.press_origin).length() >= kDragDistance ||
            raw.time - p.press_start_time >= kDragTime) {
            p.decided_drag = true;
        }
    }
    // Two passes with the same time stamp give a dt of 0, which must not become a divisor.
    float dt = input.dt > 0 ? input.dt : 1.0f / 60;
    Vec2 v = p.delta / dt;
    // Half of the old velocity stays in each pass, which smooths uneven events. A pointer that
    // stops at 600 points a second reads 300 in the next pass, then 150.
    p.velocity = p.velocity * 0.5f + v * 0.5f;
}

// Sorts the keyboard events before any widget runs: keys the focused widget has claimed go to
// `reserved`, and Tab moves the focus along the order of the last pass. Other events stay in the
// input for whoever consumes them.
void Context::Impl::process_focus_keys() {
    reserved.clear();
    FocusFilter filter;
    if (focused) {
        // This is the filter the focused widget set while the last pass drew. begin() clears
        // `filters` after this function returns, so a widget has to set its filter again in each
        // pass.
        auto it = filters.find(focused->value());
        if (it != filters.end()) filter = it->second;
    }
    int move = 0;
    input.consume_if([&](const Event& e) {
        auto* k = std::get_if<event::KeyChanged>(&e);
        if (!k) return false;
        bool horizontal = k->key == Key::ArrowLeft || k->key == Key::ArrowRight;
        bool vertical = k->key == Key::ArrowUp || k->key == Key::ArrowDown;
        if (focused && ((horizontal && filter.horizontal_arrows) ||
                        (vertical && filter.vertical_arrows) ||
                        (k->key == Key::Tab && filter.tab) ||
                        (k->key == Key::Escape && filter.escape))) {
            // Presses and releases alike are taken from the input, so other widgets never act on
            // them; the focused widget fetches them through reserved_keys().
            reserved.push_back(*k);
            return true;
        }
        if (k->key == Key::Tab && k->pressed && !k->modifiers.ctrl && !k->modifiers.alt &&
            !last_focus_order.empty()) {
            // Steps add up over the pass: two Tabs and one Shift+Tab make a move of 1. Tab with
            // Ctrl or Alt held is left in the input, as it is when the last pass had nothing to
            // focus.
            move += k->modifiers.shift ? -1 : 1;
            return true;
        }
        return false;
    });
    const std::vector<Id>* walked = &last_focus_order;
    std::vector<Id> outside;
    if (move != 0) {
        std::optional<Id> origin;
        if (leave_tab_popup(outside, origin)) {
            focused = origin;
            walked = &outside;
            // The walk below divides by the number of entries. last_focus_order is known to hold
            // some here, but the order without the closed popups may be empty.
            if (outside.empty()) move = 0;
        }
    }
    while (move != 0) {
        const auto& order = *walked;
        auto n = static_cast<long>(order.size());
        long at = -1;
        if (focused) {
            auto it = std::find(order.begin(), order.end(), *focused);
            if (it != order.end()) at = it - order.begin();
        }
        // The walk wraps around. With 5 entries, Tab from index 4 gives (4 + 1) % 5 = 0 and
        // Shift+Tab from 0 gives (0 - 1 + 5) % 5 = 4. With no focus, or one missing from the
        // order, forward starts at 0 and backward at 4.
        long next;
        if (move > 0) {
            next = at < 0 ? 0 : (at + 1) % n;
            --move;
        } else {
            next = at < 0 ? n - 1 : (at - 1 + n) % n;
            ++move;
        }
        focused = order[static_cast<std::size_t>(next)];
    }
}

// Closes the popups that Tab leaves and gives back the focus order without their widgets, with the
// anchor as the place to walk on from. When no open popup has asked for this it returns false, and
// the popups and both arguments stay as they were.
bool Context::Impl::leave_tab_popup(std::vector<Id>& order, std::optional<Id>& origin) {
    // popup() writes an entry in each pass in which such a popup is drawn. Entries of closed
    // popups have to go, or an id opened again later without tab_leaves would still be treated as
    // one that Tab leaves.
    std::erase_if(tab_leaves, [&](const auto& entry) {
        return std::none_of(popups.begin(), popups.end(),
                            [&](Id p) { return p.value() == entry.first; });
    });
    // The outermost open list Tab leaves: it closes with every popup opened from it.
    auto leaving = popups.end();
    for (auto it = popups.begin(); it != popups.end(); ++it) {
        if (tab_leaves.contains(it->value())) {
            leaving = it;
            break;
        }
    }
    if (leaving == popups.end()) return false;
    // Copied out before the loop below erases the entry that holds it.
    const Id anchor = tab_leaves.at(leaving->value());
    std::vector<LayerId> closing;
    for (auto it = leaving; it != popups.end(); ++it) {
        // popup() draws in the Foreground layer named after the popup's id, so the layer recorded
        // with each focusable tells which popup it belongs to.
        closing.push_back(LayerId{Order::Foreground, it->value()});
        tab_leaves.erase(it->value());
    }
    popups.erase(leaving, popups.end());
    // The walk goes on from the anchor through what stays on the screen.
    order.clear();
    for (std::size_t i = 0; i < last_focus_order.size(); ++i) {
        const LayerId on = last_focus_places[i].layer;
        if (std::find(closing.begin(), closing.end(), on) != closing.end()) continue;
        order.push_back(last_focus_order[i]);
    }
    // An anchor that takes no focus: the walk starts from the order's ends.
    origin.reset();
    if (std::find(order.begin(), order.end(), anchor) != order.end()) origin = anchor;
    return true;
}

// Three parallel lists: index i means the same widget in each, and end(), popup() and
// give_initial_focus() rely on it. The depth lets end() leave out what lies under a modal.
void Context::Impl::register_focusable(Id id, WidgetPlace place) {
    focus_order.push_back(id);
    focus_places.push_back(place);
    focus_depths.push_back(drawing_depth());
}

// Prepares a pass. The order of steps matters: pointer positions are scaled before process_pointer
// reads them, the keys are sorted while last pass's filters still exist, and only then are the
// per-pass lists emptied for the widgets to fill.
void Context::Impl::begin(RawInput raw) {
    // The number moves at the start of a pass, not at its end, so the first pass is 0 and code
    // running between passes still sees the number of the last one.
    if (passed_once) ++pass;
    passed_once = true;
    in_pass = true;
    out = {};
    short_ids.clear();

    // Satisfied repaint deadlines go; later ones stay for the loop.
    double now = raw.time;
    {
        std::lock_guard lock(repaint_mutex);
        // A deadline counts as met when either the clock or the time stamped on this input has
        // reached it, since the two need not agree exactly. This pass is the repaint that was
        // asked for.
        std::erase_if(repaint_deadlines, [&](double d) { return d <= clock() || d <= now; });
        std::erase_if(keyed_deadlines, [&](const auto& k) { return k.second <= clock() || k.second <= now; });
        std::erase_if(site_deadlines, [&](const SiteDeadline& d) { return d.when <= clock() || d.when <= now; });
    }
    // Lets request_repaint_after() tell a call made by drawing code from one made on another
    // thread.
    pass_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);

    if (raw.pixels_per_point) native_ppp = *raw.pixels_per_point;
    float ppp = native_ppp * zoom;
    double prev_time = input.time;
    input.time = raw.time;
    // The first pass has no earlier time to measure from. Later ones are held between 0 and 0.1
    // seconds, so a time that runs backwards gives 0 and a long idle wait does not turn into one
    // huge step.
    input.dt = pass == 0 ? 1.0f / 60 : std::clamp(static_cast<float>(raw.time - prev_time), 0.0f, 0.1f);
    // Sizes shrink as the pixel density grows: at zoom 1.5 a window 1200 wide becomes 800 points,
    // and a native density of 2 becomes 3. Without a new rectangle the last one stays as it was.
    if (raw.screen_rect) input.screen_rect = Rect{raw.screen_rect->min / zoom, raw.screen_rect->max / zoom};
    input.pixels_per_point = ppp;
    input.modifiers = raw.modifiers;
    input.focused = raw.focused;
    input.hovered_files = std::move(raw.hovered_files);
    input.dropped_files = std::move(raw.dropped_files);

    // Access requests queued by the bridge or tests join this pass's events.
    for (auto& a : queued_access) raw.events.emplace_back(std::move(a));
    queued_access.clear();

    // Keys held, wheel and zoom.
    input.wheel_delta = {};
    input.zoom_delta = 1;
    for (const Event& e : raw.events) {
        if (auto* k = std::get_if<event::KeyChanged>(&e)) {
            input.set_key_held(k->key, k->pressed);
            input.modifiers = k->modifiers;
        } else if (auto* w = std::get_if<event::Wheel>(&e)) {
            Vec2 d = w->delta;
            // Ctrl+wheel zooms at a fixed rate whatever the line speed.
            if (w->unit == WheelUnit::Line) d = d * (w->modifiers.ctrl ? 40.0f : input.line_scroll_points);
            // A page is one screen height, in the points just set above.
            if (w->unit == WheelUnit::Page) d = d * input.screen_rect.height();
            if (w->modifiers.ctrl) {
                // The exponential makes steps multiply, so opposite ones cancel. One line with
                // Ctrl is 40 points, a factor of exp(0.2), about 1.22; one line back is about
                // 0.82, and the product is 1.
                input.zoom_delta *= std::exp((d.x + d.y) / 200.0f);
            } else if (w->modifiers.shift && d.x == 0) {
                // Shift turns a purely vertical wheel sideways; a wheel that already reports
                // horizontal movement is left as it is.
                input.wheel_delta += Vec2{d.y, 0};
            } else {
                input.wheel_delta += d;
            }
        } else if (auto* z = std::get_if<event::Zoom>(&e)) {
            // One zero, negative or non-finite factor would spoil the product for the whole pass,
            // so such an event is skipped.
            if (std::isfinite(z->factor) && z->factor > 0) input.zoom_delta *= z->factor;
        } else if (auto* f = std::get_if<event::WindowFocus>(&e)) {
            input.focused = f->focused;
        } else if (auto* m = std::get_if<event::Modifiers>(&e)) {
            input.modifiers = m->held;
        }
    }
    // Keep the events' screen coordinates in points after a zoom.
    if (zoom != 1) {
        for (Event& e : raw.events) {
            if (auto* m = std::get_if<event::PointerMoved>(&e)) m->pos = m->pos / zoom;
            if (auto* b = std::get_if<event::PointerButtonChanged>(&e)) b->pos = b->pos / zoom;
        }
    }
    process_pointer(raw);
    // The events move over only after process_pointer has read them from `raw`, and before
    // process_focus_keys, which consumes from the input.
    input.set_events(std::move(raw.events));

    // Remembered before Tab or an access request moves the focus, so that interact_impl can report
    // focus gained or lost in this same pass.
    focused_last_pass = focused;
    process_focus_keys();
    // Access focus requests move the focus before any widget runs; one addressed to a widget
    // under a modal is refused. A click on a widget that takes the keyboard but no clicks (a
    // text field) focuses it, as a pointer press on it does.
    for (const Event& e : input.events()) {
        const auto* a = std::get_if<event::Access>(&e);
        if (!a) continue;
        // The current tree is still empty at this point, so the target is looked up in the tree of
        // the last pass.
        const AccessNode* target = last_access.get(a->target);
        const bool focuses =
            a->action == AccessAction::Focus ||
            (a->action == AccessAction::Click && target && !target->disabled &&
             target->supports(AccessAction::Focus) && !target->supports(AccessAction::Click));
        if (!focuses) continue;
        if (!modals.empty() && target && target->disabled) continue;
        focused = a->target;
    }
    // Under a modal the wheel belongs to the top modal's contents (see modal()).
    held_wheel = {};
    held_zoom = 1;
    if (!modals.empty()) {
        held_wheel = std::exchange(input.wheel_delta, Vec2{});
        held_zoom = std::exchange(input.zoom_delta, 1.0f);
    }
    focus_order.clear();
    focus_places.clear();
    focus_depths.clear();
    filters.clear();
    // Keeps the last pass's text field for wants_keyboard_input(), which may be asked before the
    // field has run in this pass.
    text_input_last = text_input_owner;
    text_input_owner.reset();
    ime_rect.reset();
    hovered_now.reset();

    // Layers are kept from pass to pass but marked unused; end() drops those that nothing asked
    // for in between.
    for (auto& [k, st] : layers) st.used = false;

    access.clear();
    access.reserve(last_node_count + 16);
    // The root's list of children, the longest in the tree, keeps its buffer from the last
    // pass instead of growing from nothing.
    AccessNode root_node = access.blank_node();
    root_node.id = Id::root();
    root_node.role = Role::Window;
    root_node.bounds = input.screen_rect;
    access.add(std::move(root_node));
    sync_behind_modal();

    LayerId root_layer{Order::Background, Id::root().value()};
    // The root Ui is built anew in each pass and destroyed in end(). Its layer covers the whole
    // screen, so a point over no other layer still hits this one.
    root = std::make_unique<Ui>(*self, Id::root(), root_layer, input.screen_rect, Flow::TopDown);
    root->set_parent_access(Id::root());
    layer(root_layer).rect = input.screen_rect;
}

namespace {

// The draw list's vertex is the output's byte for byte when its colour's bytes lie in the
// order r, g, b, a: a pass's vertices are then copied whole.
constexpr bool kVerticesAlike =
    std::endian::native == std::endian::little && sizeof(ImDrawVert) == sizeof(Vertex) &&
    offsetof(ImDrawVert, pos) == offsetof(Vertex, pos) && offsetof(ImDrawVert, uv) == offsetof(Vertex, uv) &&
    offsetof(ImDrawVert, col) == offsetof(Vertex, color) && IM_COL32_R_SHIFT == 0 && IM_COL32_G_SHIFT == 8 &&
    IM_COL32_B_SHIFT == 16 && IM_COL32_A_SHIFT == 24 && offsetof(Color, r) == 0 && offsetof(Color, g) == 1 &&
    offsetof(Color, b) == 2 && offsetof(Color, a) == 3;

// A command's indices as the output's, from `base`: in blocks the compiler turns into vector
// widening additions.
void widen_indices(std::uint32_t* __restrict out, const ImDrawIdx* __restrict in, std::uint32_t n,
                   std::uint32_t base) {
    for (std::uint32_t i = 0; i < n; ++i) out[i] = base + in[i];
}

}  // namespace

// Closes the pass: it settles the focus and hover state, joins the layers' lists into the output,
// publishes the access tree and works out when the next pass is due.
FullOutput Context::Impl::end() {
    FullOutput fo;
    fo.pixels_per_point = input.pixels_per_point;

    // Primary release ends the active widget; a focused widget that vanished loses focus.
    if (!input.pointer.is_down(PointerButton::Primary)) {
        // Done here and not in process_pointer, because the widget must still be the active one
        // while it is drawn in the pass of the release; otherwise it would report neither its
        // click nor the end of its drag.
        active.reset();
        active_dragging = false;
    }
    if (input.pointer.released(PointerButton::Primary)) input.pointer.press_origin.reset();
    // Targets took their drop while the pass drew; a payload still held was released over
    // nothing that wanted it.
    if (std::ranges::any_of(input.pointer.changes, [](const PointerState::Change& c) { return !c.pressed; })) {
        dnd_payload.reset();
        dnd_type = nullptr;
    }
    // The widget counts as still there if it registered as focusable or has a node in this pass's
    // access tree; either is enough to keep the focus.
    if (focused && std::find(focus_order.begin(), focus_order.end(), *focused) == focus_order.end() &&
        !access.get(*focused)) {
        focused.reset();
    }
    // Under a modal the Tab order holds only what the top modal shows (and what it opened),
    // and the focus never stays behind it.
    const auto shown_modals = static_cast<std::uint64_t>(std::ranges::count_if(
        modals, [&](const ModalEntry& m) { return m.shown_pass == pass; }));
    last_focus_order.clear();
    last_focus_places.clear();
    bool focus_inside = false;
    for (std::size_t i = 0; i < focus_order.size(); ++i) {
        // With two modals shown, widgets recorded at depth 0 or 1 are left out and those at depth
        // 2 or more stay. With none shown, everything stays.
        if (focus_depths[i] < shown_modals) continue;
        last_focus_order.push_back(focus_order[i]);
        last_focus_places.push_back(focus_places[i]);
        if (focused && focus_order[i] == *focused) focus_inside = true;
    }
    // The focus is dropped, not moved to another widget; the next Tab then starts at an end of the
    // new order.
    if (shown_modals > 0 && focused && !focus_inside) focused.reset();

    // Tooltips: remember what is hovered and since when.
    if (hovered_now != hovered_last) {
        // The time restarts whenever another widget, or none, is hovered. tooltip() counts its
        // delay from it, and only while its target is still the one stored here.
        hovered_last = hovered_now;
        hover_since = input.time;
    }

    // Modals not shown in this pass leave the stack.
    std::erase_if(modals, [&](const ModalEntry& m) { return m.shown_pass != pass; });
    modal_shown_last_pass = !modals.empty();

    // Layers in paint order: by order, then by when raised; drop unused ones.
    std::vector<std::pair<std::pair<int, std::uint64_t>, LayerState*>> order;
    for (auto it = layers.begin(); it != layers.end();) {
        if (!it->second.used) {
            // A layer not drawn in this pass loses its raise number as well. When it comes back,
            // layer() makes it afresh.
            it = layers.erase(it);
            continue;
        }
        // The rectangle is complete now, and from here on the next pass's hit tests use it.
        it->second.last_rect = it->second.rect;
        order.emplace_back(it->first, &it->second);
        ++it;
    }
    // The same ranking as in layer_on_top_at(), so that what is painted last, and thus seen on
    // top, is also what takes the pointer. The two must change together.
    std::sort(order.begin(), order.end(), [](auto& a, auto& b) {
        if (a.first.first != b.first.first) return a.first.first < b.first.first;
        return a.second->raised < b.second->raised;
    });
    Primitives& prim = fo.primitives;
    // Takes over the buffers given back through recycle(), so their capacity is used again;
    // without a recycled set this starts from empty ones.
    prim = std::move(spare);
    spare = {};
    prim.batches.clear();
    prim.batch_layers.clear();
    // Sized once: a pass over thousands of widgets makes about a megabyte of geometry.
    std::size_t nv = 0, ni = 0, nb = 0;
    for (auto& [key, st] : order) {
        nv += static_cast<std::size_t>(st->list->VtxBuffer.Size);
        ni += static_cast<std::size_t>(st->list->IdxBuffer.Size);
        nb += static_cast<std::size_t>(st->list->CmdBuffer.Size);
    }
    // Every element is written below; resize only grows into capacity kept from earlier passes.
    prim.vertices.resize(nv);
    prim.indices.resize(ni);
    prim.batches.reserve(nb);
    prim.batch_layers.reserve(nb);
    Vertex* vout = prim.vertices.data();
    std::uint32_t* iout = prim.indices.data();
    // The number of vertices of the lists already copied. Each list counts its own vertices from
    // 0, so its indices are shifted by this much.
    std::uint32_t base = 0;
    for (auto& [key, st] : order) {
        ImDrawList* dl = st->list.get();
        if constexpr (kVerticesAlike) {
            if (dl->VtxBuffer.Size > 0)
                std::memcpy(static_cast<void*>(vout), dl->VtxBuffer.Data,
                            static_cast<std::size_t>(dl->VtxBuffer.Size) * sizeof(Vertex));
            vout += dl->VtxBuffer.Size;
        } else {
            for (const ImDrawVert& v : dl->VtxBuffer) {
                *vout++ = Vertex{{v.pos.x, v.pos.y}, {v.uv.x, v.uv.y},
                                 Color{static_cast<std::uint8_t>(v.col >> IM_COL32_R_SHIFT),
                                       static_cast<std::uint8_t>(v.col >> IM_COL32_G_SHIFT),
                                       static_cast<std::uint8_t>(v.col >> IM_COL32_B_SHIFT),
                                       static_cast<std::uint8_t>(v.col >> IM_COL32_A_SHIFT)}};
            }
        }
        const ImDrawIdx* idx = dl->IdxBuffer.Data;
        for (const ImDrawCmd& cmd : dl->CmdBuffer) {
            // Such commands draw no triangles of the list. Their indices are left out, so `iout`
            // can end short of the size reserved above.
            if (cmd.ElemCount == 0 || cmd.UserCallback) continue;
            ClippedBatch b;
            b.clip = {{cmd.ClipRect.x, cmd.ClipRect.y}, {cmd.ClipRect.z, cmd.ClipRect.w}};
            b.texture = TextureId{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId))};
            b.index_offset = static_cast<std::uint32_t>(iout - prim.indices.data());
            b.index_count = cmd.ElemCount;
            // If the lists before hold 100 vertices and this command's vertex offset is 0, its
            // index 3 becomes 103. Both offsets are needed, as the vertices are copied whole while
            // the indices stay relative to their command.
            widen_indices(iout, idx + cmd.IdxOffset, cmd.ElemCount, base + cmd.VtxOffset);
            iout += cmd.ElemCount;
            prim.batches.push_back(b);
            prim.batch_layers.push_back(LayerId{static_cast<Order>(key.first), key.second});
        }
        base += static_cast<std::uint32_t>(dl->VtxBuffer.Size);
    }
    // Cuts off the room that was reserved for indices of skipped commands.
    prim.indices.resize(static_cast<std::size_t>(iout - prim.indices.data()));

    // Accessibility: publish and keep.
    if (focused) {
        // Marked only now, since the focus may have moved or been dropped at any time in the pass.
        if (AccessNode* n = access.get_mut(*focused)) n->focused = true;
    }
    last_node_count = access.nodes().size();
    // The trees trade places so both keep their buffers; the one cleared now is rebuilt in
    // the next pass from the nodes it held.
    std::swap(last_access, access);
    access.clear();
    // After the swap, last_access is the tree of the pass just drawn.
    if (bridge) bridge->publish(last_access);

    fo.platform = std::move(out);
    out = {};
    if (text_input_owner) {
        fo.platform.text_input = true;
        fo.platform.ime_rect = ime_rect;
    }
    images->finish_pending();
    fo.textures = textures.take_delta();

    // Animations still running want the next pass at once.
    std::optional<double> next;
    {
        std::lock_guard lock(repaint_mutex);
        next = earliest_deadline();
    }
    if (next) {
        double wait = std::max(0.0, *next - clock());
        // A deadline already past gives a wait of 0, meaning at once. The field stays unset when
        // nothing waits, so the caller can tell that from an immediate repaint.
        fo.repaint_after = std::chrono::nanoseconds(static_cast<long long>(wait * 1e9));
    }
    finish_replays();
    root.reset();
    in_pass = false;
    return fo;
}

// ---------------------------------------------------------------------------------------------

Context::Context() : impl_(std::make_unique<Impl>()) { impl_->self = this; }
Context::~Context() = default;

FullOutput Context::run(RawInput input, const std::function<void(Ui&)>& contents) {
    begin_pass(std::move(input));
    contents(root_ui());
    return end_pass();
}

void Context::begin_pass(RawInput input) {
    // A plugin added by a hook takes part from the next pass on.
    const std::size_t n = impl_->plugins.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The copy keeps the plugin alive, and keeps `p` valid if its hook adds another plugin and
        // the vector moves its elements.
        std::shared_ptr<Plugin> p = impl_->plugins[i];
        p->input_hook(*this, input);
    }
    impl_->begin(std::move(input));
}
// Gives back the primitives of an earlier output once the caller has finished with them; the next
// end() clears them and fills them again.
void Context::recycle(Primitives&& primitives) { impl_->spare = std::move(primitives); }
Ui& Context::root_ui() { return *impl_->root; }
FullOutput Context::end_pass() {
    FullOutput out = impl_->end();
    const std::size_t n = impl_->plugins.size();
    // These hooks run after end(), so in_pass() is already false and the tree they get is the one
    // just drawn. They may still change the output before the caller sees it.
    for (std::size_t i = 0; i < n; ++i) {
        std::shared_ptr<Plugin> p = impl_->plugins[i];
        p->output_hook(*this, out, impl_->last_access);
    }
    return out;
}

// Refuses a null plugin and one whose debug name is already taken, and returns false for both.
bool Context::add_plugin(std::shared_ptr<Plugin> plugin) {
    if (!plugin) return false;
    for (const auto& p : impl_->plugins) {
        if (p->debug_name() == plugin->debug_name()) return false;
    }
    impl_->plugins.push_back(std::move(plugin));
    return true;
}

// Forgets a press whose release may never come, along with any drag and its payload, without
// reporting a click. The pointer's position stays.
void Context::reset_pointer() {
    PointerState& p = impl_->input.pointer;
    p.down = {};
    p.press_origin.reset();
    p.press_start_time = 0;
    p.decided_drag = false;
    p.changes.clear();
    // From 0 the next click counts as 1 whichever branch process_pointer takes, so it cannot join
    // an earlier click into a double one.
    impl_->click_count = 0;
    impl_->last_click_time = -1;
    impl_->active.reset();
    impl_->active_dragging = false;
    impl_->drag_started_this_pass = false;
    impl_->drag_delta_pending = {};
    clear_drag_payload(*this);
}

namespace drag_drop {

void set_any(Context& ctx, const std::type_info& type, std::shared_ptr<const void> value) {
    Context::Impl& im = ctx.impl();
    im.dnd_payload = std::move(value);
    // The payload and its type are set and cleared together; a null value leaves no type behind,
    // which the functions below read as nothing being dragged.
    im.dnd_type = im.dnd_payload ? &type : nullptr;
}
std::shared_ptr<const void> get_any(const Context& ctx, const std::type_info& type) {
    const Context::Impl& im = const_cast<Context&>(ctx).impl();
    if (!im.dnd_type || *im.dnd_type != type) return nullptr;
    return im.dnd_payload;
}
// Hands the payload over and empties the slot, so one drop reaches one target. With another type
// asked for, it returns null and leaves the payload for a target that does want it.
std::shared_ptr<const void> take_any(Context& ctx, const std::type_info& type) {
    Context::Impl& im = ctx.impl();
    if (!im.dnd_type || *im.dnd_type != type) return nullptr;
    im.dnd_type = nullptr;
    return std::exchange(im.dnd_payload, nullptr);
}

}  // namespace drag_drop

bool has_drag_payload(const Context& ctx) { return const_cast<Context&>(ctx).impl().dnd_payload != nullptr; }
void clear_drag_payload(Context& ctx) {
    Context::Impl& im = ctx.impl();
    im.dnd_payload.reset();
    im.dnd_type = nullptr;
}

// A deadline of right now: asked for during a pass, it makes end() report a wait of 0. Asked for
// between passes, the next begin() removes it as met.
void Context::request_repaint() { impl_->request_repaint_at(impl_->clock()); }

void Context::request_repaint_after(std::chrono::nanoseconds delay) {
    double s = std::chrono::duration<double>(delay).count();
    const double when = impl_->clock() + std::max(0.0, s);
    // The place that asks is where this call returns to.
    if (impl_->pass_thread.load(std::memory_order_relaxed) == std::this_thread::get_id() &&
        impl_->in_pass) {
        // The address has to be read in this function itself. Read from a helper, it would point
        // back into this function, and the requests of all callers would share one entry.
        impl_->request_repaint_from(__builtin_return_address(0), when);
    } else {
        // Between passes, or on another thread, there is no pass to compare with, so the request
        // goes to the plain list.
        impl_->request_repaint_at(when);
    }
}

void Context::set_repaint_callback(std::function<void()> wake) {
    std::lock_guard lock(impl_->repaint_mutex);
    impl_->wake = std::move(wake);
}

std::optional<double> Context::next_repaint_deadline() const {
    std::lock_guard lock(impl_->repaint_mutex);
    return impl_->earliest_deadline();
}

// One deadline for each key, and the newest request replaces the old one even when it is later,
// unlike the unkeyed requests. It stays until it falls due or cancel_repaint() removes it.
void Context::request_repaint_after(Id key, std::chrono::nanoseconds delay) {
    const double when = impl_->clock() + std::max(0.0, std::chrono::duration<double>(delay).count());
    impl_->repaint_requests.fetch_add(1, std::memory_order_relaxed);
    std::function<void()> w;
    {
        std::lock_guard lock(impl_->repaint_mutex);
        auto& keyed = impl_->keyed_deadlines;
        auto it = std::find_if(keyed.begin(), keyed.end(), [&](const auto& k) { return k.first == key; });
        if (it == keyed.end()) keyed.emplace_back(key, when);
        else it->second = when;
        w = impl_->wake;
    }
    if (w) w();
}

void Context::cancel_repaint(Id key) {
    std::lock_guard lock(impl_->repaint_mutex);
    std::erase_if(impl_->keyed_deadlines, [&](const auto& k) { return k.first == key; });
}

// Deadlines are made from this clock and compared with RawInput's time as well, so both have to
// count in seconds from the same start. An empty function must not be passed, since calling it
// throws.
void Context::set_clock(std::function<double()> clock) { impl_->clock = std::move(clock); }
double Context::now() const { return impl_->clock(); }

std::uint64_t Context::pass_number() const { return impl_->pass; }
bool Context::in_pass() const { return impl_->in_pass; }
InputState& Context::input() { return impl_->input; }
const InputState& Context::input() const { return impl_->input; }
Memory& Context::memory() { return impl_->memory; }
const Style& Context::style() const { return impl_->style; }
Style& Context::style_mut() { return impl_->style; }
void Context::set_theme(Theme theme) {
    // Replaces the visuals as a whole, including changes made to them through style_mut(); spacing
    // and the other style settings stay.
    impl_->style.visuals = theme == Theme::Dark ? Visuals::dark() : Visuals::light();
}
float Context::pixels_per_point() const { return impl_->native_ppp * impl_->zoom; }
float Context::zoom_factor() const { return impl_->zoom; }
void Context::set_zoom_factor(float zoom) {
    // NaN, infinity and values outside the open range from 0.1 to 10 are ignored and the old zoom
    // stays. pixels_per_point() shows a new value at once, but the input's coordinates follow it
    // from the next begin().
    if (std::isfinite(zoom) && zoom > 0.1f && zoom < 10) impl_->zoom = zoom;
}
TextureManager& Context::textures() { return impl_->textures; }
ImageCache& Context::images() { return *impl_->images; }
LabelPainter& Context::labels() { return *impl_->labels; }
void Context::set_label_painter(std::shared_ptr<LabelPainter> painter) {
    // A null painter brings back the fallback, so labels() always has one to return.
    impl_->labels = painter ? std::move(painter) : make_fallback_label_painter();
}
const WindowFacts& Context::window() const { return impl_->facts; }
void Context::set_window_facts(WindowFacts facts) { impl_->facts = std::move(facts); }

AccessTree& Context::access() { return impl_->access; }
const AccessTree& Context::last_access_tree() const { return impl_->last_access; }
void Context::set_access_bridge(std::shared_ptr<AccessBridge> bridge) {
    impl_->bridge = std::move(bridge);
}

// Takes the first matching action out of the events and leaves any further match for the next
// call, so two queued clicks are not merged into one by a single call.
std::optional<event::Access> Context::take_access_action(Id id, AccessAction action) {
    std::optional<event::Access> found;
    impl_->input.consume_if([&](const Event& e) {
        auto* a = std::get_if<event::Access>(&e);
        if (!a || found || a->target != id || a->action != action) return false;
        found = *a;
        return true;
    });
    // An action addressed to a widget under a modal is taken and refused.
    if (impl_->behind_modal()) return std::nullopt;
    return found;
}

void Context::queue_access_action(Id target, AccessAction action, std::optional<double> number,
                                  std::string text) {
    impl_->queued_access.push_back({target, action, number, std::move(text)});
    // The action joins the events of the next begin(), so a pass has to be asked for or it could
    // wait for unrelated input.
    request_repaint();
}

std::optional<Id> Context::focused() const { return impl_->focused; }
bool Context::has_focus(Id id) const { return impl_->focused == id; }
void Context::request_focus(Id id) { impl_->focused = id; }
void Context::surrender_focus(Id id) {
    if (impl_->focused == id) impl_->focused.reset();
}
void Context::clear_focus() { impl_->focused.reset(); }
void Context::set_focus_filter(Id id, FocusFilter filter) {
    // Takes effect in the next pass, when process_focus_keys() looks it up for the focused widget.
    impl_->filters[id.value()] = filter;
    for (RecordingFrame* f : impl_->recording_stack) f->filters.emplace_back(id.value(), filter);
}
std::vector<event::KeyChanged> Context::reserved_keys(Id id) const {
    // Only the widget that holds the focus gets the reserved keys. Reading does not remove them,
    // so a second call in the pass returns the same ones.
    if (impl_->focused != id) return {};
    return impl_->reserved;
}
bool Context::wants_keyboard_input() const {
    // Handlers that run before the field in a pass see the field of the last pass.
    return impl_->text_input_owner.has_value() ||
           (impl_->text_input_last && impl_->focused == impl_->text_input_last);
}
void Context::set_wants_text_input(Id id) {
    // A request from a widget without the focus is ignored, so one drawn elsewhere cannot switch
    // on text input.
    if (impl_->focused == id) impl_->text_input_owner = id;
}
void Context::set_ime_rect(Rect rect) { impl_->ime_rect = rect; }

Painter Context::layer_painter(LayerId layer) {
    // Called for its effect: the layer's list must be reset and marked as used for this pass
    // before anything paints on it.
    impl_->layer(layer);
    return Painter(*this, layer, Rect::everything());
}

std::optional<LayerId> Context::layer_at(Vec2 pos) const {
    const LayerState* best = nullptr;
    std::pair<int, std::uint64_t> best_key{};
    for (const auto& [key, st] : impl_->layers) {
        if (!st.interactable || !st.last_rect.contains(pos)) continue;
        if (!best || key.first > best_key.first ||
            (key.first == best_key.first && st.raised > best->raised)) {
            best = &st;
            best_key = key;
        }
    }
    // Unlike layer_on_top_at(), which answers true when it finds no layer, this reports that there
    // is none.
    if (!best) return std::nullopt;
    return LayerId{static_cast<Order>(best_key.first), best_key.second};
}

void Context::move_to_top(LayerId layer) {
    impl_->spoil_recordings();
    // modal() sets the base to (index + 1) << 48 while it draws. A layer raised at count 7 inside
    // the first modal gets 2^48 + 7 and so lies above a page layer raised at 900, as long as both
    // have the same order.
    impl_->layer(layer).raised = impl_->raise_base + impl_->raise_counter++;
}

bool Context::modal_was_on_top() const { return impl_->modal_shown_last_pass; }

// Acts only while a modal that opened in this pass is being drawn. If the focus is already on a
// widget registered at this depth or deeper, it stays there; a focus left on the page below is
// replaced.
void Context::give_initial_focus(Id id) {
    const Impl& im = *impl_;
    if (!im.modal_opening) return;
    if (im.focused) {
        for (std::size_t i = 0; i < im.focus_order.size(); ++i) {
            if (im.focus_order[i] == *im.focused && im.focus_depths[i] >= im.drawing_depth()) return;
        }
    }
    impl_->focused = id;
}

bool Context::is_popup_open(Id id) const {
    return std::find(impl_->popups.begin(), impl_->popups.end(), id) != impl_->popups.end();
}

// `popups` is one path from the outermost popup to the deepest, not a set of independent ones.
// With A, B and C open, opening D while A draws leaves A and D; opening it outside any popup
// leaves D alone. A popup that is already open changes nothing.
void Context::open_popup(Id id) {
    auto& chain = impl_->popups;
    if (is_popup_open(id)) return;
    // Opened from inside a popup: keep the chain up to that popup.
    if (!impl_->popup_drawing.empty()) {
        Id parent = impl_->popup_drawing.back();
        auto it = std::find(chain.begin(), chain.end(), parent);
        if (it != chain.end()) chain.erase(it + 1, chain.end());
        else chain.clear();
    } else {
        chain.clear();
    }
    chain.push_back(id);
}

void Context::close_popup(Id id) {
    auto& chain = impl_->popups;
    auto it = std::find(chain.begin(), chain.end(), id);
    if (it != chain.end()) chain.erase(it, chain.end());  // its children close with it
}

void Context::toggle_popup(Id id) {
    if (is_popup_open(id)) close_popup(id);
    else open_popup(id);
}

void Context::close_all_popups() { impl_->popups.clear(); }
bool Context::any_popup_open() const { return !impl_->popups.empty(); }

float Context::animate_value(Id id, float target) {
    return animate_value_with_time(id, target, impl_->style.animation_time);
}

// Moves a stored value towards the target at a steady rate of 1 per `duration` seconds, so a
// change of 2 takes twice as long. With a duration of 0.2 and passes 0.05 seconds apart, a switch
// from 0 to 1 gives 0.25, 0.5, 0.75 and 1.
float Context::animate_value_with_time(Id id, float target, float duration) {
    double now = impl_->input.time;
    for (RecordingFrame* f : impl_->recording_stack) f->anim_ids.push_back(id.value());
    Impl::Anim* found = impl_->anims.find(id.value());
    if (!found) {
        // A value seen for the first time starts at its target, so a new widget does not animate
        // into its first state.
        impl_->anims.insert(id.value(), Impl::Anim{target, target, now});
        return target;
    }
    Impl::Anim& a = *found;
    // At rest on the same target (most widgets on most passes): nothing moves.
    if (a.value == target && a.target == target) {
        // The time is kept current even at rest. Otherwise the first step after a change would
        // cover the whole rest and jump straight to the target.
        a.time = now;
        return target;
    }
    ++impl_->anim_moves;
    // Also keeps a zero duration from becoming the divisor below.
    if (duration <= 0) {
        a = {target, target, now};
        return target;
    }
    if (a.target != target) a.target = target;
    double dt = now - a.time;
    a.time = now;
    float step = static_cast<float>(dt / static_cast<double>(duration));
    // Stopping exactly at the target makes the comparison below come out equal, which ends the
    // repaint requests.
    if (a.value < a.target) a.value = std::min(a.target, a.value + step);
    else if (a.value > a.target) a.value = std::max(a.target, a.value - step);
    if (a.value != a.target) request_repaint();
    return a.value;
}

float Context::animate_bool(Id id, bool on) { return animate_value(id, on ? 1.0f : 0.0f); }
float Context::animate_bool_with_time(Id id, bool on, float seconds) {
    return animate_value_with_time(id, on ? 1.0f : 0.0f, seconds);
}

void Context::send_command(WindowCommand command) { impl_->out.commands.push_back(std::move(command)); }
bool Context::command_sent(WindowCommand::Kind kind) const {
    // Holds what was sent in this pass so far; end() moves the list into the output and begin()
    // starts with an empty one.
    for (const auto& c : impl_->out.commands) {
        if (c.kind == kind) return true;
    }
    return false;
}
void Context::set_cursor(CursorIcon cursor) { impl_->out.cursor = cursor; }
void Context::copy_text(std::string text) { send_command(WindowCommand::copy_text(std::move(text))); }
void Context::copy_image(ImageData image) { send_command(WindowCommand::copy_image(std::move(image))); }
void Context::open_url(std::string url) { send_command(WindowCommand::open_url(std::move(url))); }

Clipboard* Context::clipboard() { return impl_->clipboard.get(); }
void Context::set_clipboard(std::shared_ptr<Clipboard> clipboard) {
    impl_->clipboard = std::move(clipboard);
}

// ---------------------------------------------------------------------------------------------

std::optional<WidgetPlace> last_focusable_place(Context& ctx, Id id) {
    // The order end() has filtered: a widget that lay under a modal in the last pass is not found,
    // even though it was drawn.
    const auto& order = ctx.impl().last_focus_order;
    auto it = std::find(order.begin(), order.end(), id);
    if (it == order.end()) return std::nullopt;
    return ctx.impl().last_focus_places[static_cast<std::size_t>(it - order.begin())];
}

std::vector<Id> last_focusables_on(Context& ctx, LayerId layer) {
    const Context::Impl& im = ctx.impl();
    std::vector<Id> out;
    for (std::size_t i = 0; i < im.last_focus_order.size(); ++i) {
        if (im.last_focus_places[i].layer == layer) out.push_back(im.last_focus_order[i]);
    }
    return out;
}

// The shared interaction step of widgets, areas and modal backdrops: it hit-tests `rect` within
// `clip`, tracks the active and hovered widget and gathers clicks, drags, focus changes and
// keyboard or access activation into one Response. Calls run in drawing order, and that order
// settles ties.
Response interact_impl(Context& ctx, Rect rect, Rect clip, LayerId layer, Id id, Sense sense,
                       bool enabled) {
    Context::Impl& im = ctx.impl();
    im.note_short_id(id);
    Response r;
    r.id = id;
    r.rect = rect;
    r.layer = layer;
    r.sense = sense;
    r.enabled = enabled;
    const PointerState& p = im.input.pointer;
    Rect visible = rect.intersect(clip);
    // Under a modal a widget takes no pointer, keys, focus or access actions; it keeps its
    // look (the backdrop dims it), only the access tree shows it disabled.
    const bool behind = im.behind_modal();
    if (behind) visible = Rect::nothing();
    if (p.pos && visible.contains(*p.pos) && im.layer_on_top_at(layer, *p.pos)) {
        r.contains_pointer = true;
        r.interact_pointer = *p.pos;
        // Only the active widget is hovered while a button is held on it.
        if (!im.active || *im.active == id) r.hovered = true;
    }
    // Where hovered widgets overlap, the one drawn last overwrites the others, so tooltips belong
    // to it.
    if (r.hovered) im.hovered_now = id;

    bool interactive = enabled && !behind && (sense.click || sense.drag);
    // Registered even when clipped away, so that Tab can reach rows scrolled out of view, and even
    // under a modal, where end() sorts it out by depth.
    if (enabled && sense.focusable) im.register_focusable(id, {rect, layer});

    if (interactive) {
        for (const auto& c : p.changes) {
            // Each change is tested at its own position, not at the pointer's final one, which may
            // have moved on within the same pass.
            bool inside = visible.contains(c.pos) && im.layer_on_top_at(layer, c.pos);
            if (c.pressed && inside) {
                if (c.button == PointerButton::Primary) {
                    // The first widget drawn under the press becomes active and later ones at that
                    // point do not get it. A press on another focusable widget also takes the
                    // focus from the one that held it.
                    if (!im.active) {
                        im.active = id;
                        if (sense.focusable && im.focused && *im.focused != id) im.focused.reset();
                    }
                }
            } else if (!c.pressed && inside) {
                // A primary click needs its press on this same widget and a count above 0, so
                // neither a release dragged in from elsewhere nor the end of a drag clicks.
                if (c.button == PointerButton::Primary && im.active == id && c.click_count > 0 &&
                    sense.click) {
                    r.clicked_ = true;
                    r.double_clicked_ = c.click_count == 2;
                    r.triple_clicked_ = c.click_count == 3;
                } else if (c.button == PointerButton::Secondary && sense.click) {
                    // The secondary and middle buttons have no active widget: a release inside is
                    // enough, wherever the press was.
                    r.secondary = true;
                } else if (c.button == PointerButton::Middle && sense.click) {
                    r.middle = true;
                }
            }
        }
        if (im.active == id) {
            r.is_pressed = p.is_down(PointerButton::Primary);
            if (p.pos) r.interact_pointer = *p.pos;
            if (sense.drag && p.decided_drag) {
                if (!im.active_dragging) {
                    // Pressed at x = 10 and moved by 4 points in each pass, the pointer is 4
                    // points away in the first, which is below the threshold of 6, and 8 in the
                    // second. That pass starts the drag with a delta of 8, and the next one
                    // reports its own 4.
                    im.active_dragging = true;
                    r.drag_started_ = true;
                    // The movement before the drag was decided belongs to it, so deltas sum to
                    // the whole movement.
                    r.drag_delta_ = (p.pos && p.press_origin) ? *p.pos - *p.press_origin : Vec2{};
                } else {
                    r.drag_delta_ = p.delta;
                }
                r.dragged_ = true;
                // Works because end() clears the active widget after the drawing, so the pass of
                // the release still comes through here.
                if (p.released(PointerButton::Primary)) r.drag_stopped_ = true;
            }
        }
    }

    // Keyboard and access activation.
    r.has_focus = im.focused == id && !behind;
    if (r.has_focus && im.focused_last_pass != id) r.gained_focus_ = true;
    if (!r.has_focus && im.focused_last_pass == id) r.lost_focus_ = true;
    // The action is taken only to remove it from the input; under a modal it must not click the
    // widget.
    if (behind) {
        (void)ctx.take_access_action(id, AccessAction::Click);
    } else if (enabled && sense.click) {
        if (r.has_focus) {
            // Both keys are taken from the input, so no widget drawn later reacts to them, and
            // several presses in one pass make one click.
            int n = im.input.consume_key(Modifiers::none(), Key::Enter) +
                    im.input.consume_key(Modifiers::none(), Key::Space);
            if (n > 0 && !im.input.modifiers.ctrl) r.clicked_ = true;
        }
        if (ctx.take_access_action(id, AccessAction::Click)) r.clicked_ = true;
    }
    return r;
}

}  // namespace quorvant_toolkit
