/*
 * Lays out and draws immediate-mode widgets in one pass. A widget reserves a rectangle at the
 * layout cursor, asks what input fell on it, updates the caller's value where there is one, and
 * paints the result. Containers work one level up: they build a child over the space left, run the
 * caller's callback on it, then move past what the child used. The number field also keeps
 * half-typed text and the start of a drag in the context's memory, under ids derived from its own,
 * so its id has to stay the same from pass to pass.
 */
#include "quorvant_toolkit/ui.hpp"

#include "state_look.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "context_impl.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/value_widgets.hpp"

namespace quorvant_toolkit {

Ui::Ui(Context& ctx, Id id, LayerId layer, Rect max_rect, Flow flow)
    : ctx_(&ctx), id_(id), layer_(layer), max_rect_(max_rect), clip_(max_rect),
      used_(Rect{max_rect.min, max_rect.min}), flow_(flow),
      spacing_(ctx.style().spacing.item_spacing) {
    // A right-to-left row starts at the top right corner and moves left. The used area restarts
    // there as well, as a zero-size rectangle, so it grows from the edge where the items really
    // begin.
    cursor_ = flow == Flow::RightToLeft ? Vec2{max_rect.max.x, max_rect.min.y} : max_rect.min;
    if (flow == Flow::RightToLeft) used_ = Rect{cursor_, cursor_};
}

Painter Ui::painter() const { return Painter(*ctx_, layer_, clip_).with_opacity(opacity_); }

// Space left along the flow, and the full extent across it for rows. The spacing due before the
// next item is not subtracted: after one 20-high item in a 100-high column this gives 80, although
// with a spacing of 4 the next item starts at 24. The result goes negative once the items overrun
// the maximum.
Vec2 Ui::available_size() const {
    switch (flow_) {
    case Flow::TopDown: return {max_rect_.max.x - cursor_.x, max_rect_.max.y - cursor_.y};
    case Flow::LeftToRight: return {max_rect_.max.x - cursor_.x, max_rect_.height()};
    case Flow::RightToLeft: return {cursor_.x - max_rect_.min.x, max_rect_.height()};
    }
    return {};
}

// Disabling is one-way: passing true later cannot re-enable a disabled Ui. The opacity is
// multiplied only on the change from enabled to disabled, and child_ui copies both fields, so
// nested disabled scopes are not dimmed twice.
void Ui::set_enabled(bool enabled) {
    if (!enabled && enabled_) opacity_ *= ctx_->style().disabled_opacity;
    enabled_ = enabled_ && enabled;
}

// The counter is raised before use, so ids follow the order of the calls: adding a widget shifts
// the automatic ids of its later siblings. The multiplier is odd, which keeps the products
// distinct across the 64-bit range.
Id Ui::next_auto_id() { return id_.with(++auto_counter_ * 0x9E3779B97F4A7C15ull); }

// Places one item and moves the cursor to its far edge. Spacing goes in front of each item but the
// first, never behind the last: items 30 and 20 wide with a spacing of 8 occupy 0 to 30 and 38 to
// 58. Negative sizes become zero, so an overfull parent cannot drive the cursor backwards.
Rect Ui::allocate_space(Vec2 size) {
    size.x = std::max(size.x, 0.0f);
    size.y = std::max(size.y, 0.0f);
    Rect r;
    switch (flow_) {
    case Flow::TopDown:
        if (!first_) cursor_.y += spacing_.y;
        r = Rect::from_min_size(cursor_, size);
        // A column of a right-to-left layout keeps its items at its right edge.
        if (ctx_->style().right_to_left) r = r.translate({max_rect_.max.x - r.max.x, 0});
        cursor_.y = r.max.y;
        break;
    case Flow::LeftToRight:
        if (!first_) cursor_.x += spacing_.x;
        r = Rect::from_min_size(cursor_, size);
        cursor_.x = r.max.x;
        break;
    case Flow::RightToLeft:
        if (!first_) cursor_.x -= spacing_.x;
        r = Rect{{cursor_.x - size.x, cursor_.y}, {cursor_.x, cursor_.y + size.y}};
        cursor_.x = r.min.x;
        break;
    }
    first_ = false;
    used_ = used_.united(r);
    return r;
}

// Accounts for a rectangle that was filled by a child rather than by allocate_space. No spacing is
// added, since remaining() already left it out of the child's area. The max and min keep a child
// that used little from pulling the cursor back.
void Ui::advance(Rect used) {
    first_ = false;
    used_ = used_.united(used);
    switch (flow_) {
    case Flow::TopDown: cursor_.y = std::max(cursor_.y, used.max.y); break;
    case Flow::LeftToRight: cursor_.x = std::max(cursor_.x, used.max.x); break;
    case Flow::RightToLeft: cursor_.x = std::min(cursor_.x, used.min.x); break;
    }
}

// Moves the cursor only. The used area does not grow until an item follows, so trailing space is
// not part of min_rect(), and the usual spacing still comes on top of the amount before a later
// item.
void Ui::add_space(float amount) {
    switch (flow_) {
    case Flow::TopDown: cursor_.y += amount; break;
    case Flow::LeftToRight: cursor_.x += amount; break;
    case Flow::RightToLeft: cursor_.x -= amount; break;
    }
}

Response Ui::allocate(Vec2 size, Sense sense) { return allocate_with_id(next_auto_id(), size, sense); }

Response Ui::allocate_with_id(Id id, Vec2 size, Sense sense) {
    Rect r = allocate_space(size);
    return interact(r, id, sense);
}

// Also answers an assistive request to scroll this id into view. It is taken here so that widgets
// built on allocate() or allocate_with_id() handle it without code of their own.
Response Ui::interact(Rect rect, Id id, Sense sense) {
    Response r = interact_impl(*ctx_, rect, clip_, layer_, id, sense, enabled_);
    if (ctx_->take_access_action(id, AccessAction::ScrollIntoView)) scroll_to_rect(rect);
    return r;
}

// The constructor sets the clip to max_rect; copying the parent's clip over it lets a child paint
// past its own area, up to what the parent may paint. Cursor, used area and id counter start
// afresh, while the scroll slot is handed on so that a request from a nested child reaches the
// same place.
Ui Ui::child_ui(Rect max_rect, Flow flow, Id id) const {
    Ui c(*ctx_, id, layer_, max_rect, flow);
    c.clip_ = clip_;
    c.enabled_ = enabled_;
    c.opacity_ = opacity_;
    c.spacing_ = spacing_;
    c.access_parent_ = access_parent_;
    c.scroll_slot_ = scroll_slot_;
    return c;
}

namespace {

// The area a child container may fill, with the spacing already taken off as allocate_space would
// do. In a column used down to y = 20, with a spacing of 4 and a bottom at 100, the child gets 24
// to 100.
Rect remaining(const Ui& ui) {
    Rect m = ui.max_rect();
    Vec2 c = ui.cursor();
    // An extent in one direction is enough to count as content. With nothing used yet there is no
    // gap, so a first child starts flush with the edge.
    bool gap = ui.min_rect().is_positive() || ui.min_rect().width() > 0 || ui.min_rect().height() > 0;
    switch (ui.flow()) {
    case Flow::TopDown: return {{m.min.x, c.y + (gap ? ui.spacing().y : 0)}, m.max};
    case Flow::LeftToRight: return {{c.x + (gap ? ui.spacing().x : 0), m.min.y}, m.max};
    case Flow::RightToLeft: return {m.min, {c.x - (gap ? ui.spacing().x : 0), m.max.y}};
    }
    return m;
}

}  // namespace

void Ui::horizontal(const std::function<void(Ui&)>& contents) {
    // A row inside a row keeps its direction; a row in a column takes the style's.
    const bool rtl = flow_ == Flow::TopDown ? ctx_->style().right_to_left : right_to_left();
    Ui c = child_ui(remaining(*this), rtl ? Flow::RightToLeft : Flow::LeftToRight, next_auto_id());
    contents(c);
    // The child's size is known only after the callback has run, so the parent moves on last.
    // Allocating in the parent from inside the callback would overlap the child.
    advance(c.min_rect());
}

void Ui::horizontal_rtl(const std::function<void(Ui&)>& contents) {
    Ui c = child_ui(remaining(*this), Flow::RightToLeft, next_auto_id());
    contents(c);
    advance(c.min_rect());
}

void Ui::vertical(const std::function<void(Ui&)>& contents) {
    Ui c = child_ui(remaining(*this), Flow::TopDown, next_auto_id());
    contents(c);
    advance(c.min_rect());
}

// Changes made to the child, such as disabling it, end with the callback. The child takes one
// automatic id however many widgets it holds, so a varying number of widgets inside leaves the ids
// after it unchanged.
void Ui::scope(const std::function<void(Ui&)>& contents) {
    Ui c = child_ui(remaining(*this), flow_, next_auto_id());
    contents(c);
    advance(c.min_rect());
}

// The id comes from the salt and not from the counter, so the contents keep their ids when
// siblings before them come and go. Salts must differ within one parent: the same salt twice gives
// both children the same id and therefore the same automatic ids inside.
void Ui::push_id(std::string_view salt, const std::function<void(Ui&)>& contents) {
    Ui c = child_ui(remaining(*this), flow_, id_.with(salt));
    contents(c);
    advance(c.min_rect());
}

void Ui::add_enabled_ui(bool enabled, const std::function<void(Ui&)>& contents) {
    Ui c = child_ui(remaining(*this), flow_, next_auto_id());
    c.set_enabled(enabled);
    contents(c);
    advance(c.min_rect());
}

// Draws at a fixed place outside the flow. There is no advance, so the cursor and used area stay
// put and later items may overlap the rectangle; one automatic id is still consumed.
void Ui::put(Rect rect, const std::function<void(Ui&)>& contents) {
    Ui c = child_ui(rect, flow_, next_auto_id());
    contents(c);
}

// Fills in what follows from the response and returns the stored node, to which callers add their
// own fields such as value or toggled. They do so before adding another node. Without an access
// parent the node hangs under the root.
AccessNode& Ui::access_node(const Response& response, Role role, std::string_view label) {
    AccessNode n = ctx_->access().blank_node();
    n.id = response.id;
    n.parent = access_parent_.is_null() ? Id::root() : access_parent_;
    n.role = role;
    n.label.assign(label);
    n.disabled = !response.enabled;
    n.bounds = response.rect;
    if (response.sense.click) n.actions.push_back(AccessAction::Click);
    if (response.sense.focusable && response.enabled) n.actions.push_back(AccessAction::Focus);
    return ctx_->access().add(std::move(n));
}

void Ui::scroll_to_rect(Rect rect, std::optional<Align> align) {
    // The slot holds a single target, so the last request in a pass wins. Without a slot the call
    // does nothing.
    if (scroll_slot_) *scroll_slot_ = ScrollTarget{rect, align};
}

// ---- widgets ----

namespace {

using looks::state_look;

void focus_ring(const Ui& ui, const Response& r) {
    if (r.has_focus) {
        ui.painter().rect_stroke(r.rect, CornerRadius::same(3),
                                 {1.5f, ui.style().visuals.focus_ring}, StrokeKind::Outside);
    }
}

}  // namespace

Response Ui::label(std::string_view text) {
    return label_sized(text, style().body_size, style().visuals.text);
}

Response Ui::label_sized(std::string_view text, float size, Color color) {
    LabelFont font;
    font.size = size;
    Vec2 sz = ctx_->labels().measure(text, font, 0);
    Response r = allocate(sz, Sense::hover());
    ctx_->labels().paint(painter(), r.rect.min, text, font, color, 0);
    access_node(r, Role::Label, text);
    return r;
}

Response Ui::button(std::string_view text, ButtonClass cls) {
    return button_id(next_auto_id(), text, cls);
}

Response Ui::button_id(Id id, std::string_view text, ButtonClass cls) {
    const Style& st = style();
    LabelFont font;
    font.size = st.body_size;
    Vec2 ts = ctx_->labels().measure(text, font, 0);
    Vec2 pad = st.spacing.button_padding;
    // The reserved size depends only on text and style, not on hover or press. The look's
    // expansion is applied to the painted rectangle alone, so a button that grows under the
    // pointer does not push its neighbours.
    Vec2 size{ts.x + pad.x * 2, std::max(ts.y + pad.y * 2, st.spacing.interact_height)};
    Response r = allocate_with_id(id, size, Sense::clicks());
    WidgetLook look = st.look_for(cls, state_look(st, r));
    Rect vis = r.rect.expand(look.expansion);
    painter().rect(vis, look.rounding, look.weak_bg_fill, look.bg_stroke, StrokeKind::Inside);
    Vec2 tp{r.rect.center().x - ts.x / 2, r.rect.center().y - ts.y / 2};
    ctx_->labels().paint(painter(), tp, text, font, look.fg_stroke.color, 0);
    focus_ring(*this, r);
    access_node(r, Role::Button, text);
    return r;
}

Response Ui::checkbox(bool& value, std::string_view text) {
    const Style& st = style();
    LabelFont font;
    font.size = st.body_size;
    Vec2 ts = ctx_->labels().measure(text, font, 0);
    float box = st.spacing.icon_width;
    Vec2 size{box + st.spacing.item_spacing.x + ts.x, std::max(ts.y, st.spacing.interact_height)};
    Response r = allocate(size, Sense::clicks());
    // The toggle comes before the look and the tick are chosen, so the new state is painted and
    // reported in the same pass as the click.
    if (r.clicked()) {
        value = !value;
        r.mark_changed();
    }
    const WidgetLook& look = state_look(st, r);
    float bx = right_to_left() ? r.rect.max.x - box : r.rect.min.x;
    Rect br = Rect::from_min_size({bx, r.rect.center().y - box / 2}, {box, box});
    painter().rect(br, look.rounding, look.bg_fill, look.bg_stroke, StrokeKind::Inside);
    if (value) {
        // Tick corners as fractions of the box. For a 20-point box at the origin they are (4, 10),
        // (8.4, 15) and (16.4, 4.4).
        Vec2 pts[3] = {{br.min.x + box * 0.2f, br.center().y}, {br.min.x + box * 0.42f, br.max.y - box * 0.25f},
                       {br.max.x - box * 0.18f, br.min.y + box * 0.22f}};
        painter().path(pts, false, Color::transparent(), {2, look.fg_stroke.color});
    }
    float tx = right_to_left() ? br.min.x - st.spacing.item_spacing.x - ts.x : br.max.x + st.spacing.item_spacing.x;
    ctx_->labels().paint(painter(), {tx, r.rect.center().y - ts.y / 2}, text, font, look.fg_stroke.color, 0);
    focus_ring(*this, r);
    AccessNode& n = access_node(r, Role::CheckBox, text);
    n.toggled = value;
    return r;
}

namespace {

// The text typed into a number field, kept from the pass it started in until it is committed
// or dropped. `pass` is the last pass that drew the field: an entry a field left behind when
// it stopped being drawn is never committed into whatever takes its id later.
struct TypedNumber {
    std::string text;
    double original = 0;
    std::uint64_t pass = 0;
    // The whole text is selected (Ctrl+A): the next character or Backspace replaces it.
    bool all = false;
};

// Filters single characters without regard to position. A text such as "1-2" can therefore be
// typed; typed_number turns it down on commit and the field returns to its original value.
bool number_char(char c) { return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-' || c == '+'; }

// The number of a typed text: digits with '.' or ',' as the decimal separator and an optional
// sign; none for anything else (an empty text, two separators, letters).
std::optional<double> typed_number(std::string_view text) {
    std::string t(text);
    for (char& c : t)
        if (c == ',') c = '.';
    if (!t.empty() && t.front() == '+') t.erase(0, 1);
    if (t.empty()) return std::nullopt;
    double v = 0;
    // The whole text has to be consumed, since from_chars stops without an error at the first
    // character it cannot use. "1,5" gives 1.5, while "1,234.5" becomes "1.234.5", stops at the
    // second point and is refused. The fixed format also leaves out exponents, and from_chars
    // takes no leading plus, hence the erase above.
    const auto res = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
    if (res.ec != std::errc{} || res.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, which
// always fits in 64 characters.
std::string shortest_number_text(double value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, static_cast<std::size_t>(res.ptr - buf));
}

}  // namespace

Response Ui::drag_value(double& value, double speed, double min, double max, double step) {
    return drag_value(value, speed, min, max, step, {});
}

Response Ui::drag_value(double& value, double speed, double min, double max, double step,
                        std::string_view suffix) {
    DragNumber spec;
    spec.speed = speed;
    spec.min = min;
    spec.max = max;
    spec.step = step;
    spec.suffix = suffix;
    return drag_number(*this, value, spec);
}

namespace {

// What a drag began from: the value and the pointer movement since, so that a slow drag
// adds up instead of being rounded away frame by frame.
struct DragStart {
    double value = 0;
    // Pointer movement in points, not yet multiplied by the speed.
    double moved = 0;
};

// Rounds by scaling: 2.347 to 2 decimals goes through 234.7 and 235 to 2.35. For a huge value the
// scaling overflows to infinity; the value is then returned unrounded.
double rounded_to(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double r = std::round(v * scale) / scale;
    return std::isfinite(r) ? r : v;
}

std::string fixed_text(double value, int decimals) {
    // Room for the longest case: 309 digits for the largest double, a sign, a point and the at
    // most 17 decimals drag_text asks for.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc{}) return shortest_number_text(value);
    std::string out(buf, static_cast<std::size_t>(res.ptr - buf));
    // Catches small negatives that round away: -0.004 with 2 decimals prints as "-0.00" and
    // becomes "0.00", while "-0.05" keeps its sign.
    if (out == "-0" || (out.starts_with("-0.") && out.find_first_not_of("0.", 1) == std::string::npos))
        out.erase(0, 1);  // no minus sign in front of a zero
    return out;
}

// Typed text with the Unicode minus sign read as the hyphen-minus.
std::string with_ascii_minus(std::string_view text) {
    static constexpr std::string_view kMinus = "\xE2\x88\x92";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, kMinus.size()) == kMinus) {
            out.push_back('-');
            i += kMinus.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

}  // namespace

// Decimals needed to show the change per pixel: 0.1 gives 1, 0.02 gives 2, and 1 or more gives 0.
// The small subtraction keeps rounding errors in log10 from lifting an exact power of ten to one
// decimal more. Zero, NaN and infinite speeds give 0.
int drag_decimals(double speed, float pixels_per_point) {
    const double per_pixel = std::fabs(speed) * static_cast<double>(pixels_per_point);
    if (!(per_pixel > 0) || !std::isfinite(per_pixel)) return 0;
    const double d = std::ceil(std::log10(1.0 / per_pixel) - 1e-9);
    return static_cast<int>(std::clamp(d, 0.0, 15.0));
}

// Uses the given decimals, plus up to two more if the value would not read back exactly. With 1
// decimal, 2 shows as "2.0", 0.25 as "0.25", and a third, which never reads back, as "0.333".
std::string drag_text(double value, int decimals) {
    if (!std::isfinite(value)) return shortest_number_text(value);
    decimals = std::clamp(decimals, 0, 15);
    for (int k = decimals; k <= decimals + 2; ++k) {
        std::string text = fixed_text(value, k);
        double back = 0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
        if (res.ec == std::errc{} && back == value) return text;
    }
    return fixed_text(value, decimals + 2);
}

// Runs in a fixed order: drop stale typed text, apply the drag, then keys, then access actions,
// then clamp once, and only then paint and report. Each input writes straight to the value and
// sets `edited`; the clamp and the changed mark at the end cover them all, so a new kind of input
// belongs before them.
Response drag_number(Ui& ui, double& value, const DragNumber& spec) {
    Context& ctx = ui.ctx();
    const Style& st = ui.style();
    const double speed = spec.speed, min = spec.min, max = spec.max, step = spec.step;
    const std::string_view suffix = spec.suffix;
    Id id = ui.next_auto_id();
    LabelFont font;
    font.size = st.body_size;
    const float suffix_width = suffix.empty() ? 0 : ctx.labels().measure(suffix, font, 0).x;
    const float width = spec.width > 0 ? spec.width : 60 + suffix_width;
    Vec2 size{width, st.spacing.interact_height};
    Response r = ui.allocate_with_id(id, size, Sense::click_and_drag());
    // -1 stands for no decimal stepping: the value is then shown in its shortest form and only
    // horizontal movement counts.
    const int decimals = spec.step_decimals ? drag_decimals(speed, ctx.pixels_per_point()) : -1;
    // Reads the value when called, so the text made after the edits shows the new number.
    const auto shown_text = [&] {
        return decimals >= 0 ? drag_text(value, decimals) : shortest_number_text(value);
    };
    double old = value;
    // Whether the user moved, typed, stepped or set the value in this pass: only then is it
    // held within the range. A value that arrives outside it (read from a document) is shown
    // and kept as it is, so merely drawing the field never changes it.
    bool edited = false;
    Memory& memory = ctx.memory();
    const Id typed_id = id.with("typed");
    const Id drag_id = id.with("drag");
    const std::uint64_t pass = ctx.pass_number();
    TypedNumber* typed = memory.get_temp<TypedNumber>(typed_id);
    // An entry stamped in pass 10 is still good in pass 11 but dropped in pass 12. Adding on the
    // left avoids the unsigned wrap that subtracting from pass 0 would cause.
    if (typed && typed->pass + 1 < pass) {
        memory.remove(typed_id);
        typed = nullptr;
    }
    // Commits the typed text: its number clamped to the range, or the value it started from
    // when the text is no number.
    const auto commit = [&] {
        if (!typed) return;
        if (const auto n = typed_number(typed->text)) {
            value = *n;
            edited = true;
        } else {
            value = typed->original;
        }
        memory.remove(typed_id);
        // The pointer refers to the entry just removed. Clearing it also makes a second commit in
        // the same pass return at once.
        typed = nullptr;
    };
    if (r.enabled) {
        if (r.clicked() && !r.has_focus) ctx.request_focus(id);
        if (r.drag_started()) {
            // Typed text is settled first, so the drag starts from the number the user typed and
            // not from the one before it.
            commit();
            memory.insert_temp(drag_id, DragStart{value, 0});
        }
        if (r.dragged()) {
            const Vec2 d = r.drag_delta();
            // The numbers that step their decimals grow upwards too.
            const double moved = static_cast<double>(d.x) - (decimals >= 0 ? static_cast<double>(d.y) : 0.0);
            if (decimals >= 0) {
                DragStart* start = memory.get_temp<DragStart>(drag_id);
                if (!start) {
                    memory.insert_temp(drag_id, DragStart{value, 0});
                    start = memory.get_temp<DragStart>(drag_id);
                }
                start->moved += moved;
                // Always computed from the start, never from the last rounded value. With start
                // 1.0, speed 0.1 and 1 decimal, two passes of 0.3 points give 1.03 and 1.06, shown
                // as 1.0 and 1.1; rounding each pass on its own would stay at 1.0. Movement past
                // the range still adds up, so the pointer has to come back that far before the
                // value moves again.
                if (moved != 0) value = rounded_to(start->value + start->moved * speed, decimals);
            } else {
                value += moved * speed;
            }
            edited = edited || moved != 0;
        }
        if (r.drag_stopped()) memory.remove(drag_id);
        const bool focused = ctx.has_focus(id);
        if (focused) {
            // Arrows belong to the field while it has focus; Tab still leaves it.
            ctx.set_focus_filter(id, FocusFilter{true, true, false, false});
            ctx.set_wants_text_input(id);
            InputState& in = ctx.input();
            bool enter = false, escape = false;
            // Enter and Escape are noted before the field consumes events. Enter is never consumed
            // here, and Escape only while there is typed text.
            for (const Event& e : in.raw_events()) {
                const auto* k = std::get_if<event::KeyChanged>(&e);
                if (!k || !k->pressed) continue;
                enter = enter || k->key == Key::Enter;
                escape = escape || k->key == Key::Escape;
            }
            // Returning true takes the event away from whatever reads the input later. Every text
            // event is taken while the field has focus, letters included, although only number
            // characters reach the text.
            in.consume_if([&](const Event& e) {
                if (const auto* t = std::get_if<event::Text>(&e)) {
                    for (const char c : with_ascii_minus(t->text)) {
                        if (!number_char(c)) continue;
                        // Typing replaces the shown number, as in a field whose text is
                        // selected when it takes focus.
                        if (!typed) {
                            memory.insert_temp(typed_id, TypedNumber{{}, value, pass});
                            typed = memory.get_temp<TypedNumber>(typed_id);
                        }
                        if (typed->all) typed->text.clear();
                        typed->all = false;
                        typed->text.push_back(c);
                    }
                    return true;
                }
                const auto* k = std::get_if<event::KeyChanged>(&e);
                if (!k || !k->pressed) return false;
                // Select all takes the field's whole text, never the document behind it.
                if (k->key == Key::A && k->modifiers.matches_logically(Modifiers::command_only()) &&
                    !k->modifiers.shift && !k->modifiers.alt) {
                    if (!typed) {
                        memory.insert_temp(typed_id, TypedNumber{shown_text(), value, pass});
                        typed = memory.get_temp<TypedNumber>(typed_id);
                    }
                    typed->all = !typed->text.empty();
                    return true;
                }
                // Backspace on an untouched field edits the value's full text and not the rounded
                // one on display, so no hidden digits are lost: 12.5 becomes "12.". Removing one
                // byte removes one character because the text is plain ASCII.
                if (k->key == Key::Backspace) {
                    if (!typed) {
                        memory.insert_temp(typed_id,
                                           TypedNumber{shortest_number_text(value), value, pass});
                        typed = memory.get_temp<TypedNumber>(typed_id);
                    }
                    if (typed->all) typed->text.clear();
                    typed->all = false;
                    if (!typed->text.empty()) typed->text.pop_back();
                    return true;
                }
                // Escape while typing only takes the typed text back.
                return k->key == Key::Escape && typed != nullptr;
            });
            if (escape && typed) {
                value = typed->original;
                memory.remove(typed_id);
                typed = nullptr;
            }
            // After an Escape in the same pass nothing is typed any more, so this does nothing and
            // the original value stands.
            if (enter) commit();
            // Arrows are ignored while typing, because a later commit would overwrite the step.
            // After Enter in the same pass they act on the committed number.
            if (!typed) {
                for (const auto& k : ctx.reserved_keys(id)) {
                    if (!k.pressed) continue;
                    if (k.key == Key::ArrowRight || k.key == Key::ArrowUp) {
                        value += step;
                        edited = true;
                    }
                    if (k.key == Key::ArrowLeft || k.key == Key::ArrowDown) {
                        value -= step;
                        edited = true;
                    }
                }
            }
            // A press anywhere else ends the typing as losing focus does.
            for (const auto& c : in.pointer.changes)
                if (typed && c.pressed && !r.rect.contains(c.pos)) commit();
        } else {
            commit();  // focus left the field
        }
        // The stamp keeps the entry alive for the next pass. It comes after the commits above,
        // which may have removed the entry.
        if (typed) typed->pass = pass;
        if (ctx.take_access_action(id, AccessAction::Increase)) {
            value += step;
            edited = true;
        }
        if (ctx.take_access_action(id, AccessAction::Decrease)) {
            value -= step;
            edited = true;
        }
        if (auto a = ctx.take_access_action(id, AccessAction::SetValue); a && a->number) {
            value = *a->number;
            edited = true;
        }
    } else {
        // A field disabled in the middle of typing settles its text instead of holding it.
        commit();
    }
    // NaN or infinity, for instance from an access action, falls back to the value at the start of
    // the pass. The clamp requires min <= max.
    if (edited) {
        if (!std::isfinite(value)) value = old;
        value = std::clamp(value, min, max);
    }
    // NaN differs from itself, so without the second test a field holding NaN would report a
    // change in every pass.
    if (value != old && !(std::isnan(value) && std::isnan(old))) r.mark_changed();
    const WidgetLook& look = state_look(st, r);
    ui.painter().rect(r.rect, look.rounding, look.bg_fill, look.bg_stroke, StrokeKind::Inside);
    const std::string shown = shown_text();
    // A view into one of the two strings. Both the typed entry and `shown` have to stay untouched
    // until the node's text is built below.
    const std::string_view text = typed ? std::string_view(typed->text) : std::string_view(shown);
    const Vec2 ts = ctx.labels().measure(text, font, 0);
    const float total = ts.x + suffix_width;
    const Vec2 at{r.rect.center().x - total * 0.5f, r.rect.center().y - ts.y * 0.5f};
    if (typed && typed->all) {
        ui.painter().with_clip(r.rect).rect_filled({at, {at.x + ts.x, at.y + ts.y}}, CornerRadius{},
                                                   st.visuals.selection_bg);
    }
    ctx.labels().paint(ui.painter().with_clip(r.rect), at, text, font, look.fg_stroke.color, 0);
    if (typed) {
        // The caret after the typed text.
        const float x = at.x + ts.x + 1;
        ui.painter().line({x, r.rect.min.y + 4}, {x, r.rect.max.y - 4}, {1, look.fg_stroke.color});
    }
    if (!suffix.empty())
        ctx.labels().paint(ui.painter(), {at.x + ts.x, at.y}, suffix, font, st.visuals.weak_text, 0);
    focus_ring(ui, r);
    if (r.hovered || r.dragged()) ctx.set_cursor(CursorIcon::ResizeEast);
    AccessNode& n = ui.access_node(r, Role::SpinButton, "");
    // While typing, the node carries the value still in force together with the text being typed.
    n.value = value;
    n.value_text = std::string(text) + std::string(suffix);
    n.min = min;
    n.max = max;
    n.step = step;
    n.actions.push_back(AccessAction::Increase);
    n.actions.push_back(AccessAction::Decrease);
    n.actions.push_back(AccessAction::SetValue);
    return r;
}

// The line runs across the flow: vertical in a row, horizontal in a column, 1 point thick and as
// long as the space available.
Response Ui::separator() {
    bool vertical_line = flow_ != Flow::TopDown;
    Vec2 size = vertical_line ? Vec2{1, available_size().y} : Vec2{available_size().x, 1};
    Response r = allocate(size, Sense::hover());
    Color c = style().visuals.noninteractive.bg_stroke.color;
    if (vertical_line) painter().line({r.rect.center().x, r.rect.min.y}, {r.rect.center().x, r.rect.max.y}, {1, c});
    else painter().line({r.rect.min.x, r.rect.center().y}, {r.rect.max.x, r.rect.center().y}, {1, c});
    return r;
}

Response Ui::progress_bar(float fraction) {
    // NaN has to go before the clamp, which would let it through to the fill's geometry.
    if (!std::isfinite(fraction)) fraction = 0;
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    const Style& st = style();
    Response r = allocate({available_size().x, st.spacing.interact_height * 0.6f}, Sense::hover());
    painter().rect_filled(r.rect, CornerRadius::same(r.rect.height() / 2), st.visuals.faint_bg);
    Rect fill{r.rect.min, {r.rect.min.x + r.rect.width() * fraction, r.rect.max.y}};
    // Fills from the right: at 0.25 a 200-point bar is painted from 150 to 200.
    if (right_to_left()) fill = Rect{{r.rect.max.x - r.rect.width() * fraction, r.rect.min.y}, r.rect.max};
    painter().rect_filled(fill, CornerRadius::same(r.rect.height() / 2), st.visuals.focus_ring);
    AccessNode& n = access_node(r, Role::ProgressIndicator, "");
    n.value = fraction;
    n.min = 0;
    n.max = 1;
    return r;
}

Response Ui::image(const ImageSource& source, Vec2 size, Color tint) {
    Response r = allocate(size, Sense::hover());
    float ppp = ctx_->pixels_per_point();
    // The texture is requested in physical pixels: 16 points at a scale of 1.5 ask for 24. The
    // lower bound still asks for one pixel when the size is zero.
    int w = std::clamp(static_cast<int>(std::lround(size.x * ppp)), 1, 8192);
    int h = std::clamp(static_cast<int>(std::lround(size.y * ppp)), 1, 8192);
    auto tex = ctx_->images().get(source, w, h);
    if (tex) {
        painter().image(tex->id(), r.rect, {{0, 0}, {1, 1}}, tint);
    } else {
        // The placeholder of a broken image: a crossed frame.
        Color c = style().visuals.weak_text;
        painter().rect_stroke(r.rect, {}, {1, c}, StrokeKind::Inside);
        painter().line(r.rect.min, r.rect.max, {1, c});
        painter().line({r.rect.min.x, r.rect.max.y}, {r.rect.max.x, r.rect.min.y}, {1, c});
    }
    access_node(r, Role::Image, "");
    return r;
}

}  // namespace quorvant_toolkit
