// The control methods: each checks all of its parameters before its first effect, then
// answers from the host, queues synthetic input, or asks the driver to answer later.

#include "quorvant_ui/control/control.hpp"

#include "morvo_keymap/key.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/control/quote.hpp"
#include "quorvant_ui/control/requests.hpp"
#include "quorvant_ui/control/screenshot.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quorvant_ui::control {
namespace {

namespace tk = quorvant_toolkit;
using nlohmann::json;
using Result = std::expected<Action, std::string>;

// JSON has no form for NaN or infinity, so a value that isn't finite is answered as an explicit
// null.
json reply_number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// A member of an object, or null.
const json* member(const json& params, std::string_view name) {
    // Params that aren't an object (null, an array, a bare string) read as having no members, so
    // each caller's "missing" path handles them too.
    if (!params.is_object()) return nullptr;
    auto it = params.find(name);
    // The pointer leads into params and is valid only as long as params is. A member whose value
    // is JSON null is still found: the result is then a pointer to a null value, not nullptr, and
    // callers that care about the difference test is_null themselves.
    return it == params.end() ? nullptr : &*it;
}

// Gives nullopt both for a value that isn't a number and for one that isn't finite; the caller
// words the refusal. The finite test runs on the single-precision value, because that is what goes
// into the events.
std::optional<float> coordinate(const json& v) {
    if (!v.is_number()) return std::nullopt;
    const float f = requests::to_single(v.get<double>());
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

// Turns a host's answer into this channel's result: the host's error text passes through unchanged
// as the refusal, and a value becomes an immediate reply.
Result from_host(Answer answer) {
    if (!answer) return std::unexpected(std::move(answer.error()));
    return action::Reply{std::move(*answer)};
}

// The point [x, y] of a drag, number elements only.
std::expected<tk::Vec2, std::string> drag_point(const json& params, std::string_view name) {
    const json* v = member(params, name);
    std::vector<double> xs;
    if (v && v->is_array()) {
        for (const auto& e : *v) {
            if (e.is_number()) xs.push_back(e.get<double>());
        }
    }
    if (xs.size() != 2) return std::unexpected(fmt::format("ui.drag: {} must be [x, y] in points", name));
    const float x = requests::to_single(xs[0]);
    const float y = requests::to_single(xs[1]);
    // Tested after the narrowing, as in coordinate, so that the singles placed in the events are
    // known to be finite.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return std::unexpected(
            fmt::format("ui.drag: {} must be [x, y], finite coordinates in points", name));
    }
    return tk::Vec2{x, y};
}

std::string role_text(tk::Role role) { return std::string(tk::role_name(role)); }

// A node's text wins over its number, and a number that isn't finite counts as no value. An empty
// result means "no value": describe then leaves the member out, and inspect's query has nothing to
// match there.
std::string value_of(const tk::AccessNode& n) {
    if (!n.value_text.empty()) return n.value_text;
    if (n.value && std::isfinite(*n.value)) return fmt::format("{}", *n.value);
    return {};
}

// One row of ui.inspect. Text members are left out when empty, and selected and focused are
// written only as true, so a reader must take a missing member as "no" or "none".
json describe(const tk::AccessNode& n, std::uint64_t id, std::size_t depth, bool is_focus) {
    json o = json::object();
    // Sent as text because many JSON readers hold numbers as doubles, which can't represent every
    // integer above 2^53. A 64-bit id sent as a number could come back changed and name no widget,
    // or another one.
    o["id"] = std::to_string(id);
    o["role"] = role_text(n.role);
    o["depth"] = depth;
    o["enabled"] = !n.disabled;
    o["clickable"] = n.supports(tk::AccessAction::Click);
    o["focusable"] = n.supports(tk::AccessAction::Focus);
    if (!n.label.empty()) o["label"] = n.label;
    if (const std::string v = value_of(n); !v.empty()) o["value"] = v;
    if (!n.description.empty()) o["description"] = n.description;
    o["rect"] = json::array({reply_number(n.bounds.min.x), reply_number(n.bounds.min.y),
                             reply_number(n.bounds.max.x), reply_number(n.bounds.max.y)});
    if (n.toggled) o["toggled"] = *n.toggled ? "true" : "false";
    if (n.selected) o["selected"] = true;
    if (is_focus) o["focused"] = true;
    return o;
}

// Parameters of the wrong type are ignored here rather than refused: a numeric query filters
// nothing, and a limit of -5 or 2.5 leaves 500 in force. The filters that are present must all
// match.
json inspect(const json& params, SharedCell& cell) {
    std::optional<std::string> query, role;
    std::optional<bool> focused;
    std::uint64_t limit = 500;
    if (const json* q = member(params, "query"); q && q->is_string()) {
        query = requests::lower(q->get<std::string>());
    }
    if (const json* r = member(params, "role"); r && r->is_string()) {
        role = requests::lower(r->get<std::string>());
    }
    if (const json* f = member(params, "focused"); f && f->is_boolean()) focused = f->get<bool>();
    if (const json* l = member(params, "limit"); l && l->is_number_integer()) {
        if (l->is_number_unsigned()) {
            limit = l->get<std::uint64_t>();
        } else if (l->get<std::int64_t>() >= 0) {
            limit = static_cast<std::uint64_t>(l->get<std::int64_t>());
        }
    }
    // Held for the whole walk, since the nodes passed to the callback are references into the
    // shared data. The parameters are read before it to keep the locked part short.
    std::lock_guard lock(cell.mutex);
    if (cell.poisoned) return json{{"widgets", json::array()}};
    const Shared& s = cell.data;
    json widgets = json::array();
    std::uint64_t count = 0;
    requests::for_each_shown(s, [&](std::uint64_t id, std::size_t depth, const tk::AccessNode& n) {
        const bool is_focus = s.focus && *s.focus == id;
        // The role must match in full, apart from case, while the query below matches a substring.
        if (role && requests::lower(role_text(n.role)) != *role) return;
        // With focused set to false, this drops just the widget that has the focus and keeps the
        // others.
        if (focused && *focused != is_focus) return;
        if (query) {
            // The three texts are joined before the search, so a match may run across them: a
            // label "Page" with the value "3" gives "page 3 " and is found by the query "page 3".
            const std::string text = requests::lower(n.label + " " + value_of(n) + " " + n.description);
            if (text.find(*query) == std::string::npos) return;
        }
        // Counted before the limit is applied, so count is the number of matches and not of rows.
        // With 700 matches and the default limit the reply holds 500 widgets, count 700 and
        // truncated true; a limit of 0 asks for the count alone.
        ++count;
        if (widgets.size() < limit) widgets.push_back(describe(n, id, depth, is_focus));
    });
    const bool truncated = widgets.size() < count;
    return json{{"widgets", std::move(widgets)}, {"count", count}, {"truncated", truncated}};
}

Result state(tk::Context& ctx, Host& host) {
    json s = host.state();
    const auto g = screenshot::Geometry::current(ctx, host.capture_epoch());
    // Added to the host's own report, replacing a "window" member if it has one. The report must
    // be an object (or null, which becomes one), since indexing any other JSON value by name
    // throws.
    s["window"] = json{{"width", reply_number(g.width)},
                       {"height", reply_number(g.height)},
                       {"pixels_per_point", reply_number(g.pixels_per_point)}};
    return action::Reply{std::move(s)};
}

Result resize(const json& params, tk::Context& ctx) {
    if (auto ok = requests::only_params(params, "ui.resize", {"width", "height"}); !ok) {
        return std::unexpected(std::move(ok.error()));
    }
    float size[2] = {};
    const char* names[2] = {"width", "height"};
    // Both sizes are checked before anything is sent, so a good width with a bad height leaves the
    // window as it was.
    for (int i = 0; i < 2; ++i) {
        const json* v = member(params, names[i]);
        // NaN stands in for a missing member or one that isn't a number, so the range test below
        // refuses these cases with the same message as a size out of range.
        const double d = v && v->is_number() ? v->get<double>() : std::nan("");
        if (!std::isfinite(d) || d < 320 || d > 8192) {
            return std::unexpected(
                fmt::format("ui.resize: {} must be between 320 and 8192 logical points", names[i]));
        }
        size[i] = static_cast<float>(d);
    }
    // The window takes its size in the shell's points, before the interface scale.
    const float zoom = ctx.zoom_factor();
    // At a zoom of 1.25 a request for 800 by 600 sends 1000 by 750 to the shell. The reply still
    // names 800 and 600, the caller's own units, and says "requested" because the size isn't read
    // back here.
    ctx.send_command(tk::WindowCommand::inner_size(tk::Vec2{size[0] * zoom, size[1] * zoom}));
    ctx.request_repaint();
    return action::ReplyAfter{json{{"requested", json::array({size[0], size[1]})}}, 2};
}

}  // namespace

// Dispatches on the exact method name. An error result is the text of a refusal. The input methods
// pass received on, so a request's age counts from its arrival and not from the moment it was
// queued.
Result handle(std::string_view method, const json& params, tk::Context& ctx, Host& host,
              Control& control, Clock::time_point received) {
    if (method == "ui.state") return state(ctx, host);
    if (method == "ui.inspect") return action::Reply{inspect(params, *control.shared())};
    if (method == "ui.click") return control.click(params, received);
    if (method == "ui.focus") return control.focus(params, received);
    if (method == "ui.resize") return resize(params, ctx);
    if (method == "ui.quit") {
        if (auto ok = requests::only_params(params, "ui.quit", {}); !ok) {
            return std::unexpected(std::move(ok.error()));
        }
        // False means the host didn't start to quit. In the application that is the case of
        // unsaved work, where it has put up its prompt instead, so the reply reports that a
        // confirmation is needed.
        const bool q = host.quit(ctx);
        return action::Reply{json{{"quitting", q}, {"needs_confirmation", !q}}};
    }
    if (method == "ui.move") {
        float xy[2] = {};
        const char* names[2] = {"x", "y"};
        for (int i = 0; i < 2; ++i) {
            const json* v = member(params, names[i]);
            auto c = v ? coordinate(*v) : std::nullopt;
            if (!c) {
                return std::unexpected(
                    fmt::format("ui.move: {} must be a finite coordinate in points", names[i]));
            }
            xy[i] = *c;
        }
        std::vector<Batch> batches(1);
        batches[0].push_back(tk::event::PointerMoved{{xy[0], xy[1]}});
        return control.after_input(std::move(batches),
                                   json{{"moved", json::array({xy[0], xy[1]})}}, received);
    }
    if (method == "ui.drag") return control.drag(params, received);
    if (method == "ui.type") {
        auto text = requests::string_param(params, "ui.type", "text");
        if (!text) return std::unexpected(std::move(text.error()));
        // Text without a focused widget would be typed nowhere and still answer "typed".
        if (!ctx.focused()) {
            return std::unexpected(std::string("ui.type: no widget has the keyboard focus"));
        }
        std::vector<Batch> batches(1);
        batches[0].push_back(tk::event::Text{std::move(*text)});
        return control.after_input(std::move(batches), json{{"typed", true}}, received);
    }
    if (method == "ui.key") {
        auto name = requests::string_param(params, "ui.key", "key");
        if (!name) return std::unexpected(std::move(name.error()));
        auto key = morvo_keymap::Key::parse(*name);
        if (!key) {
            return std::unexpected(fmt::format(
                "ui.key: unknown key {} (use the keymap's key names, for example A, Enter, "
                "Escape, ArrowDown, F5, …)",
                control::quoted(*name)));
        }
        auto mods = requests::modifiers("ui.key", member(params, "modifiers"));
        if (!mods) return std::unexpected(std::move(mods.error()));
        // The key goes out as two batches in this order, and so takes two places towards the limit
        // in after_input.
        auto two = requests::key_batches(key->to_gui_key(), *mods);
        std::vector<Batch> batches{std::move(two[0]), std::move(two[1])};
        return control.after_input(std::move(batches), json{{"key", *name}}, received);
    }
    if (method == "ui.command") {
        auto id = requests::string_param(params, "ui.command", "id");
        if (!id) return std::unexpected(std::move(id.error()));
        // Tested before the modal check and before the host's command lookup, because the side
        // panel isn't in the command table. Its arguments may sit in a nested "params" object or,
        // without one, beside the id.
        if (*id == "ui.panel") {
            const json* inner = member(params, "params");
            return from_host(host.panel_command(false, inner ? *inner : params));
        }
        // Behind a modal the menus and their shortcuts are out of reach; so are the commands.
        if (ctx.modal_was_on_top()) {
            return std::unexpected(fmt::format("{} is disabled while a dialog is open", *id));
        }
        return from_host(host.command(*id));
    }
    if (method == "ui.commands") {
        json listed = host.commands();
        auto rows = listed.find("commands");
        // Keeps the list in step with ui.command, which refuses these ids while a dialog is open.
        // ui.panel is left alone because ui.command answers it even then.
        if (ctx.modal_was_on_top() && rows != listed.end() && rows->is_array()) {
            for (json& entry : *rows) {
                if (entry.is_object() && entry.value("id", "") != "ui.panel") {
                    entry["enabled"] = false;
                }
            }
        }
        return action::Reply{std::move(listed)};
    }
    if (method == "ui.set") {
        const json* value = member(params, "value");
        if (!value) return std::unexpected(std::string("ui.set: missing parameter value"));
        // The host takes settings as text. A string is used as it is, without quotes, and anything
        // else as its JSON text, so true and "true" both arrive as true, and 12 as 12. The replace
        // handler matters for strings nested in an array or object: by default dump throws on
        // invalid UTF-8.
        const std::string text =
            value->is_string() ? value->get<std::string>()
                               : value->dump(-1, ' ', false, json::error_handler_t::replace);
        auto key = requests::string_param(params, "ui.set", "key");
        if (!key) return std::unexpected(std::move(key.error()));
        return from_host(host.set(*key, text));
    }
    if (method == "ui.open") {
        auto path = requests::string_param(params, "ui.open", "path");
        if (!path) return std::unexpected(std::move(path.error()));
        return from_host(host.open(*path));
    }
    if (method == "ui.screenshot") {
        action::Screenshot shot;
        // An explicit null region means the same as none. A region that is present but malformed
        // is refused before the repaint is requested.
        if (const json* r = member(params, "region"); r && !r->is_null()) {
            auto rect = requests::rect_param(*r);
            if (!rect) return std::unexpected(std::move(rect.error()));
            shot.has_region = true;
            shot.region = *rect;
        }
        ctx.request_repaint();
        return shot;
    }
    if (method == "ui.panel") return from_host(host.panel_command(false, params));
    if (method == "ui.dock.reset") return from_host(host.panel_command(true, params));
    return std::unexpected(fmt::format(
        "unknown method {} (ui.state, ui.inspect, ui.click, ui.focus, ui.resize, ui.quit, "
        "ui.move, ui.drag, ui.type, ui.key, ui.command, ui.commands, ui.set, ui.open, "
        "ui.screenshot)",
        control::quoted(method)));
}

// ---- the input methods ----

namespace {

// A press and release at one point, after a move there in a pass of its own, as a pointer
// click arrives.
std::vector<Batch> pointer_click(tk::Vec2 at, tk::PointerButton button) {
    std::vector<Batch> batches(2);
    batches[0].push_back(tk::event::PointerMoved{at});
    batches[1].push_back(tk::event::PointerButtonChanged{at, button, true, {}});
    batches[1].push_back(tk::event::PointerButtonChanged{at, button, false, {}});
    return batches;
}

}  // namespace

Result Control::click(const json& params, Clock::time_point received) {
    // 1. A point clicks there.
    const json* jx = member(params, "x");
    const json* jy = member(params, "y");
    // The point is taken when both members are numbers, and it then wins over any id or label.
    // With x alone, or with y as text, the call falls through to the widget lookup.
    if (jx && jy && jx->is_number() && jy->is_number()) {
        auto x = coordinate(*jx);
        if (!x) return std::unexpected(std::string("ui.click: x must be a finite coordinate in points"));
        auto y = coordinate(*jy);
        if (!y) return std::unexpected(std::string("ui.click: y must be a finite coordinate in points"));
        auto button = requests::pointer_button(params, "ui.click");
        if (!button) return std::unexpected(std::move(button.error()));
        // The reply repeats the doubles as they were sent. The narrowed values would read
        // differently: 0.1 as a single widens back to about 0.10000000149.
        return after_input(pointer_click({*x, *y}, *button),
                           json{{"clicked", json::array({jx->get<double>(), jy->get<double>()})}},
                           received);
    }
    // 2-6. Otherwise a widget, looked up under the lock.
    std::uint64_t id = 0;
    json label = nullptr;
    std::optional<tk::Vec2> at_point;
    {
        // This lock must end with its block, because after_input locks the same mutex again on
        // this thread. For the same reason the id, label and point are copied out: the node may
        // not be touched once the lock is released.
        std::lock_guard lock(shared_->mutex);
        if (shared_->poisoned) return std::unexpected(std::string(kPoisoned));
        const Shared& s = shared_->data;
        const json* jid = member(params, "id");
        const json* jlabel = member(params, "label");
        // An id takes precedence over a label. An id that doesn't parse is refused, with no
        // fallback to the label.
        if (jid) {
            auto parsed = requests::widget_id(*jid);
            if (!parsed) return std::unexpected(std::string("ui.click: id must be a widget id from ui.inspect"));
            id = *parsed;
        } else if (jlabel && jlabel->is_string()) {
            const auto& text = jlabel->get_ref<const std::string&>();
            const auto found = requests::clickable_by_label(s, text);
            if (found.empty()) {
                return std::unexpected(fmt::format(
                    "ui.click: no enabled clickable widget labelled {} (try ui.inspect with query)",
                    control::quoted(text)));
            }
            // A label has to name exactly one widget. With two "OK" buttons nothing is clicked,
            // since choosing the first would be a guess.
            if (found.size() > 1) {
                return std::unexpected(fmt::format(
                    "ui.click: {} widgets are labelled {}; click one by id", found.size(), control::quoted(text)));
            }
            id = found.front();
        } else {
            return std::unexpected(std::string("ui.click: pass id, label, or x and y"));
        }
        auto it = s.nodes.find(id);
        if (it == s.nodes.end()) {
            return std::unexpected(
                fmt::format("ui.click: no widget with id {} on screen (run ui.inspect again)", id));
        }
        const tk::AccessNode& n = it->second;
        // Needed for the id path above all: an id may name any node on screen, including a
        // disabled one that the label search passes over.
        if (n.disabled) {
            return std::unexpected(fmt::format("ui.click: widget {} ({}) is disabled", id,
                                               n.label.empty() ? "unlabelled" : n.label));
        }
        if (!n.label.empty()) label = n.label;
        // What the page draws (a form field, a link, a comment) has a node but no widget that
        // answers an access action: it is clicked where it lies, as a pointer click would, so
        // a field opens its editor and takes the keys typed next.
        if (!n.supports(tk::AccessAction::Click) && !n.supports(tk::AccessAction::Focus)) {
            // The middle of the node's bounds: a field from (10, 20) to (110, 40) is clicked at
            // (60, 30).
            at_point = tk::Vec2{(n.bounds.min.x + n.bounds.max.x) / 2,
                                (n.bounds.min.y + n.bounds.max.y) / 2};
        }
    }
    if (at_point) {
        auto button = requests::pointer_button(params, "ui.click");
        if (!button) return std::unexpected(std::move(button.error()));
        return after_input(pointer_click(*at_point, *button),
                           json{{"clicked", std::to_string(id)}, {"label", std::move(label)}}, received);
    }
    std::vector<Batch> batches(1);
    // Reached by a node that supports Click or Focus. The event names the widget by id and carries
    // no position, so the click doesn't depend on where the widget lies.
    batches[0].push_back(tk::event::Access{tk::Id::from_value(id), tk::AccessAction::Click, {}, {}});
    return after_input(std::move(batches),
                       json{{"clicked", std::to_string(id)}, {"label", std::move(label)}}, received);
}

Result Control::focus(const json& params, Clock::time_point received) {
    if (auto ok = requests::only_params(params, "ui.focus", {"id", "label"}); !ok) {
        return std::unexpected(std::move(ok.error()));
    }
    std::uint64_t id = 0;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->poisoned) return std::unexpected(std::string(kPoisoned));
        const Shared& s = shared_->data;
        const json* jid = member(params, "id");
        const json* jlabel = member(params, "label");
        // The first comparison is true when both or neither are given. Presence is what counts,
        // not the value: {"id": null, "label": "OK"} has both and is refused.
        if ((jid != nullptr) == (jlabel != nullptr) || (jlabel && !jlabel->is_string())) {
            return std::unexpected(std::string("ui.focus: pass exactly one widget id or label"));
        }
        if (jid) {
            auto parsed = requests::widget_id(*jid);
            if (!parsed) return std::unexpected(std::string("ui.focus: id must be a widget id from ui.inspect"));
            id = *parsed;
        } else {
            const auto& text = jlabel->get_ref<const std::string&>();
            const auto found = requests::focusable_by_label(s, text);
            if (found.empty()) {
                return std::unexpected(
                    fmt::format("ui.focus: no enabled focusable widget labelled {}", control::quoted(text)));
            }
            if (found.size() > 1) {
                return std::unexpected(fmt::format(
                    "ui.focus: {} widgets are labelled {}; use a widget id", found.size(), control::quoted(text)));
            }
            id = found.front();
        }
        auto it = s.nodes.find(id);
        if (it == s.nodes.end()) {
            return std::unexpected(
                fmt::format("ui.focus: no widget with id {} on screen (run ui.inspect again)", id));
        }
        // Checked again for both paths, since a widget named by id hasn't been through the label
        // search's filter.
        if (it->second.disabled || !it->second.supports(tk::AccessAction::Focus)) {
            return std::unexpected(fmt::format("ui.focus: widget {} is disabled or not focusable", id));
        }
    }
    std::vector<Batch> batches(1);
    batches[0].push_back(tk::event::Access{tk::Id::from_value(id), tk::AccessAction::Focus, {}, {}});
    // The reply says "focus_requested" since at this point the event is merely queued.
    return after_input(std::move(batches), json{{"focus_requested", std::to_string(id)}}, received);
}

Result Control::drag(const json& params, Clock::time_point received) {
    auto from = drag_point(params, "from");
    if (!from) return std::unexpected(std::move(from.error()));
    auto to = drag_point(params, "to");
    if (!to) return std::unexpected(std::move(to.error()));
    const tk::Vec2 d{to->x - from->x, to->y - from->y};
    // Two finite points can still be too far apart for a single: from -3e38 to 3e38 the difference
    // overflows to infinity, and the moves between them would have no usable position.
    if (!std::isfinite(d.x) || !std::isfinite(d.y)) {
        return std::unexpected(std::string("ui.drag: from and to must be a finite distance apart, in points"));
    }
    // Zero becomes 1 and 1000 becomes 200, while a negative, fractional or non-numeric value
    // leaves the 8. At least one step means there is always a move between press and release.
    std::uint64_t steps = 8;
    if (const json* st = member(params, "steps"); st && st->is_number_integer()) {
        if (st->is_number_unsigned()) {
            steps = std::clamp<std::uint64_t>(st->get<std::uint64_t>(), 1, 200);
        } else if (st->get<std::int64_t>() >= 0) {
            steps = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(st->get<std::int64_t>()), 1, 200);
        }
    }
    auto mods = requests::modifiers("ui.drag", member(params, "modifiers"));
    if (!mods) return std::unexpected(std::move(mods.error()));
    auto button = requests::pointer_button(params, "ui.drag");
    if (!button) return std::unexpected(std::move(button.error()));
    const tk::Modifiers m = *mods;
    std::vector<Batch> batches;
    // Exact when modifiers are held: a move, the press, the steps, the release and the final
    // modifier reset. The default 8 steps make 12 batches, or 11 without modifiers.
    batches.reserve(steps + 4);
    // Starts a new batch, with the held modifiers ahead of the pointer event so that they apply to
    // it. The returned reference is good only until the next call, which may move the vector's
    // elements.
    auto batch = [&]() -> Batch& {
        batches.emplace_back();
        if (m.any()) batches.back().push_back(tk::event::Modifiers{m});
        return batches.back();
    };
    batch().push_back(tk::event::PointerMoved{*from});
    batch().push_back(tk::event::PointerButtonChanged{*from, *button, true, m});
    for (std::uint64_t i = 1; i <= steps; ++i) {
        // Runs from 1/steps to 1. A drag from (0, 0) to (80, 40) in 8 steps moves first to (10, 5)
        // and last to (80, 40).
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        batch().push_back(tk::event::PointerMoved{{d.x * t + from->x, t * d.y + from->y}});
    }
    // Released at the requested point itself, since from plus the difference can round to a
    // slightly different single.
    batch().push_back(tk::event::PointerButtonChanged{*to, *button, false, m});
    // Ends the held modifiers in a batch of its own, after the release, so that the release still
    // counts as modified.
    if (m.any()) batches.push_back(Batch{tk::event::Modifiers{tk::Modifiers::none()}});
    return after_input(std::move(batches),
                       json{{"dragged", json::array({json::array({from->x, from->y}),
                                                     json::array({to->x, to->y})})}},
                       received);
}

// The common end of the input methods: queues all the batches as one request, or none of them. The
// caller must not hold the shared lock. The reply value travels in the returned action along with
// the request's id and batch count.
Result Control::after_input(std::vector<Batch> batches, json value, Clock::time_point received) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->poisoned) return std::unexpected(std::string(kPoisoned));
    Shared& s = shared_->data;
    std::uint64_t waiting = 0;
    auto add = [&](std::uint64_t n) {
        // Stops at the maximum instead of wrapping, since a wrapped sum would look small and pass
        // the limit.
        waiting = n > UINT64_MAX - waiting ? UINT64_MAX : waiting + n;
    };
    for (const auto& r : s.queue) add(r.batches.size());
    add(batches.size());
    // The limit counts batches across all queued requests, not requests: 3 and 2 already queued
    // plus a click's 2 make 7. A total equal to the limit is still accepted.
    if (waiting > kBatchLimit) return std::unexpected(std::string(kQueueFull));
    const std::uint64_t n = batches.size();
    RequestBatches r;
    r.id = s.next_id + 1;
    // Records the epoch in force at queueing, so the request stays tied to the state it was made
    // for.
    r.epoch = s.epoch;
    r.queued_at = received;
    r.batches.assign(std::make_move_iterator(batches.begin()),
                     std::make_move_iterator(batches.end()));
    s.queue.push_back(std::move(r));
    // Advanced after the push, so a push that throws uses up no id. From here next_id equals the
    // id stored in the request, and the returned action relies on that.
    ++s.next_id;
    return action::Input{{s.next_id}, std::move(value), n};
}

}  // namespace quorvant_ui::control
