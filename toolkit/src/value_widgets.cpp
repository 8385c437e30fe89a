// The radio button, the slider and the colour picker.

#include "quorvant_toolkit/value_widgets.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "state_look.hpp"

namespace quorvant_toolkit {

namespace {

constexpr float kThumb = 7;          // thumb radius, points
constexpr float kRail = 4;           // rail thickness
constexpr float kSquare = 160;       // the picker's saturation/value square
constexpr float kHueHeight = 14;

// Decimals a step needs: 0 for whole steps, else up to 3.
int decimals_of(double step) {
    if (!(step > 0) || !std::isfinite(step)) return 2;
    for (int d = 0; d < 3; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::abs(scaled - std::round(scaled)) < 1e-9) return d;
    }
    return 3;
}

std::string fixed_number_text(double v, int decimals) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, static_cast<std::size_t>(res.ptr - buf));
    // A negative value that rounds to zero shows as zero.
    if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) {
        s.erase(0, 1);
    }
    return s;
}

// Prefers the current pointer position and falls back to the one kept in the response when the
// pointer has none.
Vec2 pointer_pos(Context& ctx, const Response& r) {
    return ctx.input().pointer.pos.value_or(r.interact_pointer);
}

// A rectangle with a colour at each corner, as one quad.
void gradient_quad(const Painter& p, Rect r, Color nw, Color ne, Color sw, Color se) {
    // The vertices run top left, top right, bottom left, bottom right, and the two triangles share
    // the diagonal from top right to bottom left. All four use the same texture coordinate, so
    // only the vertex colours vary over the quad.
    Mesh m;
    const Vec2 white{0.5f, 0.5f};
    m.vertices = {{r.min, white, nw},
                  {{r.max.x, r.min.y}, white, ne},
                  {{r.min.x, r.max.y}, white, sw},
                  {r.max, white, se}};
    m.indices = {0, 1, 2, 1, 3, 2};
    p.mesh(m);
}

// Announces the same three actions that take_value_actions applies; a widget needs both for them
// to work.
void add_value_actions(AccessNode& n) {
    n.actions.push_back(AccessAction::Increase);
    n.actions.push_back(AccessAction::Decrease);
    n.actions.push_back(AccessAction::SetValue);
}

// Applies the access actions for a value kept in [lo, hi], moved by `step` per action.
bool take_value_actions(Context& ctx, Id id, double& v, double lo, double hi, double step) {
    const double before = v;
    if (ctx.take_access_action(id, AccessAction::Increase)) v += step;
    if (ctx.take_access_action(id, AccessAction::Decrease)) v -= step;
    if (auto a = ctx.take_access_action(id, AccessAction::SetValue); a && a->number &&
                                                                     std::isfinite(*a->number)) {
        v = *a->number;
    }
    v = std::clamp(v, lo, hi);
    return v != before;
}

using looks::state_look;

}  // namespace

// Only shows `checked` and never changes it: the caller reads the click from the response and
// decides which button of the group is on.
Response radio_button(Ui& ui, bool checked, std::string_view text) {
    Context& ctx = ui.ctx();
    const Style& st = ui.style();
    LabelFont font;
    font.size = st.body_size;
    const Vec2 ts = ctx.labels().measure(text, font, 0);
    const float box = st.spacing.icon_width;
    const Vec2 size{box + st.spacing.item_spacing.x + ts.x, std::max(ts.y, st.spacing.interact_height)};
    Response r = ui.allocate(size, Sense::clicks());
    const WidgetLook& look = state_look(st, r);
    const Painter p = ui.painter();
    const float bx = ui.right_to_left() ? r.rect.max.x - box : r.rect.min.x;
    const Vec2 centre{bx + box / 2, r.rect.center().y};
    p.circle_filled(centre, box / 2, look.bg_fill);
    if (!look.bg_stroke.is_empty()) {
        // The stroke is centred on its radius, so half its width is taken off to keep it inside
        // the disc: a 16-point box with a 2-point stroke gets radius 7 and covers 6 to 8.
        p.circle_stroke(centre, box / 2 - look.bg_stroke.width / 2, look.bg_stroke);
    }
    if (checked) p.circle_filled(centre, box * 0.22f, look.fg_stroke.color);
    const float tx = ui.right_to_left() ? bx - st.spacing.item_spacing.x - ts.x
                                        : bx + box + st.spacing.item_spacing.x;
    ctx.labels().paint(p, {tx, r.rect.center().y - ts.y / 2}, text, font, look.fg_stroke.color, 0);
    if (r.has_focus) {
        p.rect_stroke(r.rect, CornerRadius::same(3), {1.5f, st.visuals.focus_ring}, StrokeKind::Outside);
    }
    AccessNode& n = ui.access_node(r, Role::RadioButton, text);
    n.toggled = checked;
    n.selected = checked;
    return r;
}

// The decimals follow the step and not the value, so the text keeps its form while the thumb
// moves: with a step of 0.5, the value 3 reads "3.0".
std::string slider_text(double value, const SliderOptions& options) {
    return fixed_number_text(value, decimals_of(options.step)) + options.suffix;
}

// Reserves a row for track and value text but takes pointer input on the track alone. Pointer,
// keys and access actions update the value in that order, and drawing comes last so that thumb,
// text and node agree. The limits may be given in either order.
Response slider(Ui& ui, std::string_view label, double& value, const SliderOptions& options) {
    Context& ctx = ui.ctx();
    const Style& st = ui.style();
    const double lo = std::min(options.min, options.max), hi = std::max(options.min, options.max);
    // Without a step, keys and access actions move by a hundredth of the range.
    const double key_step = options.step > 0 ? options.step : (hi - lo) / 100;
    // Steps are counted from lo and not from zero: with lo = 1 and step 2, 4.2 becomes 1 + 2 * 2 =
    // 5. The clamp follows because rounding can overshoot: in 0 to 10 with step 4, 10 rounds to 12
    // and comes back to 10.
    auto snap = [&](double v) {
        if (!std::isfinite(v)) v = lo;
        if (options.step > 0) v = lo + std::round((v - lo) / options.step) * options.step;
        return std::clamp(v, lo, hi);
    };
    LabelFont font;
    font.size = st.body_size;
    // Measured from the texts of both ends and not from the current value, so the row keeps its
    // width while the value changes.
    const float text_w =
        options.show_value ? std::max(ctx.labels().measure(slider_text(lo, options), font, 0).x,
                                      ctx.labels().measure(slider_text(hi, options), font, 0).x) +
                                 st.spacing.item_spacing.x
                           : 0;
    // At least 15 points, which leaves the thumb's centre a run of at least 1 point and keeps the
    // division by x1 - x0 below from hitting zero.
    const float width = std::max(options.width, 2 * kThumb + 1);
    const Vec2 size{width + text_w,
                    std::max(st.spacing.interact_height, 2 * kThumb + 2)};
    const Id id = ui.next_auto_id();
    const Rect row = ui.allocate_space(size);
    const bool rtl = ui.style().right_to_left;
    const Rect track = rtl ? Rect{{row.max.x - width, row.min.y}, row.max}
                           : Rect{row.min, {row.min.x + width, row.max.y}};
    Response r = ui.interact(track, id, Sense::click_and_drag());
    // The thumb's centre runs between these two points.
    const float x0 = track.min.x + kThumb, x1 = track.max.x - kThumb;
    const double old = value;
    // Done for a disabled slider too, and marked as a change below. A finite value outside the
    // range is corrected only while the slider is enabled.
    if (!std::isfinite(value)) value = lo;
    if (r.enabled) {
        // A mere press already moves the thumb to the pointer. On a track from 0 to 114 the centre
        // runs from 7 to 107, so a pointer at 57 gives t = 0.5, the middle of the range. Positions
        // beyond the ends are clamped.
        if ((r.is_pressed || r.dragged() || r.clicked()) && hi > lo) {
            float t = (pointer_pos(ctx, r).x - x0) / (x1 - x0);
            if (rtl) t = 1 - t;
            value = snap(lo + (hi - lo) * std::clamp(static_cast<double>(t), 0.0, 1.0));
        }
        if (r.has_focus) {
            ctx.set_focus_filter(id, FocusFilter{true, true, false, false});
            for (const auto& k : ctx.reserved_keys(id)) {
                if (!k.pressed) continue;
                // Left and right swap in a right-to-left layout so that the thumb follows the
                // arrow; up always increases and down always decreases.
                const bool up = k.key == (rtl ? Key::ArrowLeft : Key::ArrowRight) || k.key == Key::ArrowUp;
                const bool down = k.key == (rtl ? Key::ArrowRight : Key::ArrowLeft) || k.key == Key::ArrowDown;
                if (up) value = snap(value + key_step);
                if (down) value = snap(value - key_step);
            }
            if (ctx.input().key_pressed(Key::Home)) value = lo;
            if (ctx.input().key_pressed(Key::End)) value = hi;
        }
        double v = value;
        // Snapped again, so a number set from outside lands on a step just as a drag does.
        if (take_value_actions(ctx, id, v, lo, hi, key_step)) value = snap(v);
    }
    if (value != old && !(std::isnan(old) && std::isnan(value))) r.mark_changed();

    // Drawing: the rail, its filled part up to the thumb, the thumb and the value.
    const double shown = std::clamp(std::isfinite(value) ? value : lo, lo, hi);
    // An empty range puts the thumb at the start instead of dividing by zero.
    const float t = hi > lo ? static_cast<float>((shown - lo) / (hi - lo)) : 0;
    const float cx = rtl ? x1 - (x1 - x0) * t : x0 + (x1 - x0) * t;
    const float cy = track.center().y;
    const Painter p = ui.painter();
    const Rect rail{{x0, cy - kRail / 2}, {x1, cy + kRail / 2}};
    p.rect_filled(rail, CornerRadius::same(kRail / 2), st.visuals.faint_bg);
    const Rect done = rtl ? Rect{{cx, rail.min.y}, rail.max} : Rect{rail.min, {cx, rail.max.y}};
    if (done.width() > 0) p.rect_filled(done, CornerRadius::same(kRail / 2), st.visuals.focus_ring);
    const bool active = r.hovered || r.is_pressed || r.dragged();
    p.circle_filled({cx, cy}, kThumb, st.visuals.window_fill);
    p.circle_stroke({cx, cy}, kThumb - 0.5f,
                    {1, active ? st.visuals.focus_ring : st.visuals.window_stroke.color});
    if (r.has_focus) p.circle_stroke({cx, cy}, kThumb + 2, {1.5f, st.visuals.focus_ring});
    const std::string text = slider_text(shown, options);
    if (options.show_value) {
        const Vec2 ts = ctx.labels().measure(text, font, 0);
        const float tx = rtl ? track.min.x - st.spacing.item_spacing.x - ts.x
                             : track.max.x + st.spacing.item_spacing.x;
        ctx.labels().paint(p, {tx, cy - ts.y / 2}, text, font, st.visuals.text, 0);
    }
    if (r.hovered || r.dragged()) ctx.set_cursor(CursorIcon::PointingHand);

    AccessNode& n = ui.access_node(r, Role::Slider, label);
    n.value = shown;
    n.value_text = text;
    n.min = lo;
    n.max = hi;
    n.step = key_step;
    n.orientation = Orientation::Horizontal;
    add_value_actions(n);
    return r;
}

// Ignores alpha. Grey has no hue, so out.h keeps its default then; callers that need the earlier
// hue must store it themselves, as the picker does.
Hsv hsv_of(Color c) {
    const float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    Hsv out;
    out.v = mx;
    out.s = mx > 0 ? d / mx : 0;
    if (d > 0) {
        float h = 0;
        // Between red and magenta this is negative: (255, 0, 128) gives about -0.5, so -30
        // degrees, which becomes 330 below.
        if (mx == r) h = std::fmod((g - b) / d, 6.0f);
        else if (mx == g) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h *= 60;
        if (h < 0) h += 360;
        // Adding 360 to a tiny negative hue can round to exactly 360, which has to count as 0.
        out.h = h >= 360 ? 0 : h;
    }
    return out;
}

Color color_of(Hsv hsv) {
    // Wraps any finite hue into the range from 0 up to but not including 360: -30 becomes 330, and
    // 360 becomes 0. The outer fmod catches sums that reach 360, so the switch below sees only
    // sectors 0 to 5.
    const float h = std::isfinite(hsv.h) ? std::fmod(std::fmod(hsv.h, 360.0f) + 360.0f, 360.0f) : 0;
    const float s = std::isfinite(hsv.s) ? std::clamp(hsv.s, 0.0f, 1.0f) : 0;
    const float v = std::isfinite(hsv.v) ? std::clamp(hsv.v, 0.0f, 1.0f) : 0;
    const float c = v * s;
    // The second strongest channel, rising and falling within each pair of sectors. For hue 90 at
    // full saturation and value, h / 60 is 1.5 and x is 0.5; sector 1 then gives (128, 255, 0).
    const float x = c * (1 - std::abs(std::fmod(h / 60, 2.0f) - 1));
    const float m = v - c;
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(h / 60)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    auto ch = [m](float f) { return static_cast<std::uint8_t>(std::lround(std::clamp((f + m) * 255, 0.0f, 255.0f))); };
    return Color::rgb(ch(r), ch(g), ch(b));
}

namespace {

// What the picker keeps while open: the hue and saturation survive a grey or black pick.
struct PickerState {
    Hsv hsv;
    Color made;  // the colour hsv gave; another colour means the caller changed it
};

// High digit first, without alpha: a channel of 200 is written "C8".
std::string hex_of(Color c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s = "#";
    for (std::uint8_t v : {c.r, c.g, c.b}) {
        s += kDigits[v >> 4];
        s += kDigits[v & 15];
    }
    return s;
}

}  // namespace

// Shows a swatch and, while its popup is open, edits the colour there. The picker works on an
// opaque copy; `color` is written only when the pick differs from it. A translucent colour
// therefore keeps its alpha until the user picks, and is opaque afterwards.
Response color_button(Ui& ui, std::string_view label, Color& color) {
    Context& ctx = ui.ctx();
    const Style& st = ui.style();
    const Color opaque = Color::rgb(color.r, color.g, color.b);
    Response r = ui.allocate({36, st.spacing.interact_height}, Sense::clicks());
    const Id popup_id = r.id.with("picker");
    const Painter p = ui.painter();
    const Rect swatch = r.rect.expand(-2);
    p.rect(swatch, CornerRadius::same(4), opaque,
           {1, r.hovered ? st.visuals.focus_ring : st.visuals.window_stroke.color}, StrokeKind::Inside);
    if (r.has_focus) {
        p.rect_stroke(r.rect, CornerRadius::same(5), {1.5f, st.visuals.focus_ring}, StrokeKind::Outside);
    }
    if (r.hovered) ctx.set_cursor(CursorIcon::PointingHand);
    // Toggled before the state is read, so the node reports the popup as it stands after this
    // click.
    if (r.clicked()) ctx.toggle_popup(popup_id);
    const bool open = ctx.is_popup_open(popup_id);
    AccessNode& n = ui.access_node(r, Role::Button, label);
    n.value_text = hex_of(opaque);
    n.has_popup = true;
    n.expanded = open;

    Color picked = opaque;
    // The callback writes to locals by reference, and `picked` is read right after the call. If it
    // does not run, `picked` stays equal to `opaque` and nothing changes.
    popup_below(ui, popup_id, r, PopupCloseBehavior::CloseOnClickOutside, [&](Ui& inner) {
        PickerState& state = ctx.memory().get_temp_mut_or_insert(
            popup_id.with("state"), PickerState{hsv_of(opaque), opaque});
        // Dragging the value down to 0 makes the colour black, and hsv_of(black) would lose hue
        // and saturation. In the next pass black equals `made`, so the stored ones stay; a colour
        // set elsewhere differs and replaces them.
        if (!(state.made == opaque)) state = {hsv_of(opaque), opaque};
        Hsv& hsv = state.hsv;

        // The square: saturation across, value upwards.
        const Id sv_id = popup_id.with("sv");
        Response sq = inner.allocate_with_id(sv_id, {kSquare, kSquare}, Sense::click_and_drag());
        if (sq.enabled && (sq.is_pressed || sq.dragged() || sq.clicked())) {
            const Vec2 pos = pointer_pos(ctx, sq);
            hsv.s = std::clamp((pos.x - sq.rect.min.x) / sq.rect.width(), 0.0f, 1.0f);
            hsv.v = std::clamp(1 - (pos.y - sq.rect.min.y) / sq.rect.height(), 0.0f, 1.0f);
        }
        // The square edits two quantities, so the second one gets an id of its own for its access
        // node and actions.
        const Id value_id = sv_id.with("value");
        // Percent to one decimal: 0.4567 becomes 45.7. The rounded number is written back only
        // after an action, so drawing does not coarsen what the pointer set.
        double s = std::round(static_cast<double>(hsv.s) * 1000) / 10;
        double v = std::round(static_cast<double>(hsv.v) * 1000) / 10;
        if (take_value_actions(ctx, sv_id, s, 0, 100, 1)) hsv.s = static_cast<float>(s / 100);
        if (take_value_actions(ctx, value_id, v, 0, 100, 1)) hsv.v = static_cast<float>(v / 100);
        const Painter ip = inner.painter();
        const Color pure = color_of({hsv.h, 1, 1});
        const Color white = Color::white();
        // Two layers make the square: white to the pure hue from left to right, then clear to
        // black from top to bottom. That matches the pointer mapping above, with full value at the
        // top.
        gradient_quad(ip, sq.rect, white, pure, white, pure);
        gradient_quad(ip, sq.rect, Color::transparent(), Color::transparent(), Color::black(),
                      Color::black());
        const Vec2 mark{sq.rect.min.x + hsv.s * sq.rect.width(),
                        sq.rect.max.y - hsv.v * sq.rect.height()};
        ip.circle_stroke(mark, 5, {2, Color::white()});
        ip.circle_stroke(mark, 6.5f, {1, Color::black()});
        AccessNode& sn = inner.access_node(sq, Role::Slider, "Saturation");
        sn.value = static_cast<double>(hsv.s) * 100;
        sn.min = 0;
        sn.max = 100;
        sn.step = 1;
        add_value_actions(sn);
        // Built by hand because the square's one response already gave the saturation node. It
        // shares that node's bounds, and takes its parent before being added itself.
        AccessNode vn;
        vn.id = value_id;
        vn.parent = sn.parent;
        vn.role = Role::Slider;
        vn.label = "Value";
        vn.bounds = sq.rect;
        vn.value = static_cast<double>(hsv.v) * 100;
        vn.min = 0;
        vn.max = 100;
        vn.step = 1;
        vn.orientation = Orientation::Vertical;
        add_value_actions(vn);
        ctx.access().add(std::move(vn));

        // The hue strip.
        const Id hue_id = popup_id.with("hue");
        Response hr = inner.allocate_with_id(hue_id, {kSquare, kHueHeight}, Sense::click_and_drag());
        if (hr.enabled && (hr.is_pressed || hr.dragged() || hr.clicked())) {
            const float t = std::clamp((pointer_pos(ctx, hr).x - hr.rect.min.x) / hr.rect.width(), 0.0f, 1.0f);
            // The right edge would give 360, which color_of wraps to 0; the cap keeps the stored
            // hue below a full turn.
            hsv.h = std::min(t * 360, 359.9f);
        }
        double h = static_cast<double>(hsv.h);
        if (take_value_actions(ctx, hue_id, h, 0, 359.9, 1)) hsv.h = static_cast<float>(h);
        // Six quads, because the colour changes linearly only between neighbouring multiples of 60
        // degrees. A single quad would blend red into red and show no other hue.
        for (int i = 0; i < 6; ++i) {
            const float a = hr.rect.min.x + hr.rect.width() * static_cast<float>(i) / 6;
            const float b = hr.rect.min.x + hr.rect.width() * static_cast<float>(i + 1) / 6;
            const Color ca = color_of({60.0f * static_cast<float>(i), 1, 1});
            const Color cb = color_of({60.0f * static_cast<float>(i + 1), 1, 1});
            gradient_quad(ip, {{a, hr.rect.min.y}, {b, hr.rect.max.y}}, ca, cb, ca, cb);
        }
        const float hx = hr.rect.min.x + hr.rect.width() * hsv.h / 360;
        ip.rect_stroke({{hx - 2, hr.rect.min.y - 1}, {hx + 2, hr.rect.max.y + 1}},
                       CornerRadius::same(1), {1.5f, Color::white()}, StrokeKind::Middle);
        AccessNode& hn = inner.access_node(hr, Role::Slider, "Hue");
        hn.value = static_cast<double>(hsv.h);
        hn.min = 0;
        hn.max = 360;
        hn.step = 1;
        hn.orientation = Orientation::Horizontal;
        add_value_actions(hn);

        // Recomputed in each pass that draws the picker, touched or not. An untouched one reports
        // no change only as long as color_of(hsv_of(c)) gives back the same bytes, so the two
        // functions have to stay exact inverses for 8-bit colours.
        picked = color_of(hsv);
        state.made = picked;
    });
    if (!(picked == opaque)) {
        color = picked;
        r.mark_changed();
        // The swatch's node was reported before the pick: it tells the new colour in this pass.
        if (AccessNode* node = ctx.access().get_mut(r.id)) node->value_text = hex_of(picked);
    }
    return r;
}

}  // namespace quorvant_toolkit
