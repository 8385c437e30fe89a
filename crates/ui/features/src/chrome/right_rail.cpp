// The right rail's own pieces: the item constructor, the rail colours and the view controls of
// its footer, built upwards from the footer's bottom edge in a fixed order each frame.

#include "quorvant_ui/chrome/right_rail.hpp"

#include "morvo_ui/icons.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/commands.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace quorvant_ui::chrome::right_rail {
namespace {

namespace qt = quorvant_toolkit;
using canvas::DocView;
using quorvant_engine::commands::Shortcut;

constexpr float kGap = 2;          // between controls
constexpr float kZoomGap = 6;      // between Next page and the zoom field
constexpr float kLargeSide = 32;   // the zoom, display, rotate and fit buttons
constexpr float kSmallSide = 30;   // the page and history buttons
constexpr float kZoomWidth = 40;
constexpr float kPageWidth = 34;
constexpr float kZoomTextSize = 11;
constexpr float kPageTextSize = 12;
constexpr float kCountTextSize = 11;
// Counted twice in field_height, so the room reserved in the stack is the text height plus 8
// points.
constexpr float kFieldMargin = 4;  // the text field's own inner margin, top and bottom

// The English texts are also the catalog's lookup keys, and the names in braces must match those
// handed to i18n::fmt where each tip is made.
constexpr std::string_view kZoomOutTip = "Zoom out ({key})";
constexpr std::string_view kZoomInTip = "Zoom in ({key})";
constexpr std::string_view kDisplayTip = "Page display: {layout}";
constexpr std::string_view kTwoPage = "Two-page view";
constexpr std::string_view kSinglePage = "Single page";
// No chord: Ctrl with "+" zooms in whatever Shift says.
constexpr std::string_view kRotateTip = "Rotate view clockwise";
constexpr std::string_view kFitTip = "Toggle fit page / fit width";
constexpr std::string_view kZoomFieldTip = "Zoom — type a percentage and press Enter";
constexpr std::string_view kZoomName = "Zoom";
constexpr std::string_view kNextPage = "Next page";
constexpr std::string_view kPreviousPage = "Previous page";
constexpr std::string_view kNextView = "Next view";
constexpr std::string_view kPreviousView = "Previous view";
constexpr std::string_view kCountTip = "Page {p} of {n}";
constexpr std::string_view kPageFieldTip =
    "Current page — type a page number or label (such as iv) and press Enter";
constexpr std::string_view kPageName = "Current page";

// These only label the tooltips; the footer does not react to the keys.
constexpr Shortcut kZoomOutKey{"\u2212", true, false, false};
constexpr Shortcut kZoomInKey{"+", true, false, false};
constexpr Shortcut kPreviousViewKey{"[", true, false, false};
constexpr Shortcut kNextViewKey{"]", true, false, false};

// Looks the text up first and fills {key} afterwards, so a translation can put the shortcut
// wherever its grammar wants it.
std::string key_tip(std::string_view english, const Shortcut& key) {
    return i18n::fmt(i18n::t(english), {{"key", commands::shortcut_label(key)}});
}

qt::text::Color32 color32(qt::Color c) { return {c.r, c.g, c.b, c.a}; }

// Counts characters by skipping UTF-8 continuation bytes (those of the form 10xxxxxx): "é" is two
// bytes but counts as 1. The text field's cursor is set from this count, so a byte length would
// overshoot on labels outside ASCII.
std::size_t utf8_length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// An Enter press among this frame's events, taken so nothing else acts on it.
bool take_enter(qt::InputState& input) {
    // Only presses are taken; the release of the key stays in the queue. Modifiers are not looked
    // at, so Shift+Enter counts as well, and several presses in one frame are all removed and
    // reported as one.
    bool found = false;
    input.consume_if([&](const qt::Event& e) {
        const auto* k = std::get_if<qt::event::KeyChanged>(&e);
        if (!k || !k->pressed || k->key != qt::Key::Enter)
            return false;
        found = true;
        return true;
    });
    return found;
}

// Whether the field `id` had the keyboard at the end of the last frame it was drawn in; focus
// can arrive between frames (Tab, the shell's focus command, the accessibility tree), so the
// field remembers instead of asking the response.
bool focused_before(qt::Context& ctx, qt::Id id) {
    // A field never drawn before reads as unfocused, so its first frame with the keyboard counts
    // as gaining it. Read this before remember_focus overwrites the flag, or no gain is ever seen.
    return ctx.memory().get_temp_or<bool>(id.with("had-focus"), false);
}
void remember_focus(qt::Context& ctx, qt::Id id, bool focused) {
    ctx.memory().insert_temp(id.with("had-focus"), focused);
}

// Selects the whole text so that the next typed character replaces it: for "125%" the anchor goes
// to 0 and the cursor to 4. A field without stored state starts from a default one.
void select_all(qt::Context& ctx, qt::Id id, std::string_view text) {
    qt::TextEditState st = qt::TextEdit::load_state(ctx, id).value_or(qt::TextEditState{});
    st.anchor = 0;
    st.cursor = utf8_length(text);
    qt::TextEdit::store_state(ctx, id, std::move(st));
}

// Places controls upwards from the bottom of the footer, each centred in its width.
class Stack {
public:
    explicit Stack(qt::Ui& ui) : ui_(ui), region_(ui.max_rect()), y_(region_.max.y) {}

    // The gap is taken before every control but the first, which sits flush with the bottom edge.
    // With the bottom at 600 and two 32-point buttons, the first spans 568 to 600 and the second
    // 534 to 566. Calls therefore run from the lowest control to the highest, and swapping two of
    // them swaps their places on screen.
    qt::Rect take(float width, float height) {
        if (!first_) y_ -= kGap;
        first_ = false;
        const float cx = region_.center().x;
        const qt::Rect r{{cx - width / 2, y_ - height}, {cx + width / 2, y_}};
        y_ = r.min.y;
        used_ = used_.united(r);
        return r;
    }
    // Adds to the gap the next take makes and does not replace it.
    void space(float amount) { y_ -= amount; }
    float width() const { return region_.width(); }
    // Tells the footer panel what the controls used.
    void finish() {
        // With nothing placed the union is still the empty rectangle, which must not be reported
        // as used space.
        if (used_.is_positive()) ui_.advance(used_);
    }

private:
    qt::Ui& ui_;
    qt::Rect region_;
    // Initialised from region_, so it has to stay declared after it: members are initialised in
    // declaration order, whatever the constructor's list says.
    float y_;
    bool first_ = true;
    qt::Rect used_ = qt::Rect::nothing();
};

// Draws an icon button in a child area of exactly `rect`. The salt keeps the ids of the footer's
// buttons apart, so it must be different for each button. The response is carried out of the
// closure through `out`.
qt::Response icon_button_at(qt::Ui& ui, qt::Rect rect, std::string_view salt,
                            std::string_view icon, std::string_view tip, float side,
                            bool enabled = true) {
    qt::Response out;
    qt::Ui cell = ui.child_ui(rect, qt::Flow::TopDown, ui.id().with(salt));
    cell.add_enabled_ui(enabled, [&](qt::Ui& in) {
        out = widgets::icons::button(in, icon, false, tip, side);
    });
    return out;
}

// The height of a one-line field in the given font, as the text field sizes itself.
float field_height(qt::Context& ctx, float size) {
    // Measured with the "medium" face that both fields draw in; if one of them changes its font,
    // this has to follow or its slot no longer fits. A measured height of 14.3 gives 15 + 8 = 23
    // points.
    const qt::Vec2 m = ctx.labels().measure("Ag", qt::LabelFont{size, "medium", false}, 0);
    return std::ceil(m.y) + 2 * kFieldMargin;
}

// Rounds to whole percent: a zoom of 1.254 shows as "125%". The clamp keeps a huge factor within
// what the integer conversion can hold.
std::string zoom_text(float zoom) {
    const double pct = std::round(static_cast<double>(zoom) * 100.0);
    return std::to_string(static_cast<long long>(std::clamp(pct, 0.0, 1e7))) + "%";
}

// Half-typed text lives in the context's memory under this id, because the field's own string is a
// local that is rebuilt from the zoom on every frame.
qt::Id zoom_memory_id() { return zoom_field_id().with("typed"); }

void zoom_field(qt::Ui& ui, qt::Rect rect, DocView& view, qt::Color text_colour) {
    qt::Context& ctx = ui.ctx();
    const qt::Id id = zoom_field_id();
    // Taken before the field is drawn, since drawing can move the focus. Comparing it with the
    // state afterwards tells typing in progress from focus that was just gained or lost.
    const bool had_focus = ctx.has_focus(id);
    std::string text = zoom_text(view.zoom);
    // While the field has the keyboard the typed text wins over the real zoom; otherwise each
    // frame would wipe out what the user entered. On the first focused frame nothing is stored yet
    // and the current zoom stands.
    if (had_focus) {
        if (const std::string* typed = ctx.memory().get_temp<std::string>(zoom_memory_id()))
            text = *typed;
    }
    const qt::text::FontId font{"medium", kZoomTextSize};
    const qt::text::Color32 colour = color32(text_colour);
    // This id and the field's salt below must spell the same path as zoom_field_id, or the focus
    // checks here would ask about a different widget.
    qt::Ui cell = ui.child_ui(rect, qt::Flow::TopDown, qt::Id::root().with("rail-zoom"));
    const qt::TextEditOutput out =
        qt::TextEdit::single_line(text)
            .id_salt("zoom-field")
            .label(i18n::t(kZoomName))
            .desired_width(rect.width())
            .font(font)
            .layouter([font, colour](std::string_view shown, float wrap) {
                return qt::text::LayoutJob::simple(std::string(shown), font, colour, wrap);
            })
            .show(cell);
    qt::tooltip(cell, out.response, i18n::t(kZoomFieldTip));
    bool focused = ctx.has_focus(id);
    bool enter = false;
    // Enter and Escape both give up the focus, but only Enter sets the flag that applies the text.
    // Both are consumed so that no later handler sees them.
    if (focused) {
        if (take_enter(ctx.input())) {
            enter = true;
            ctx.surrender_focus(id);
        } else if (ctx.input().consume_key(qt::Modifiers::none(), qt::Key::Escape) > 0) {
            ctx.surrender_focus(id);
        }
        focused = ctx.has_focus(id);
    } else if (had_focus) {
        // The field lost the focus while it was drawn. An Enter press still in the queue marks
        // this as a confirmation; without one, as after a click elsewhere, the text is dropped.
        enter = take_enter(ctx.input());
    }
    // The old flag has to be read before the next line replaces it.
    const bool gained = focused && !focused_before(ctx, id);
    remember_focus(ctx, id, focused);
    if (focused) {
        if (gained) select_all(ctx, id, text);
        ctx.memory().insert_temp(zoom_memory_id(), text);
        return;
    }
    // Forgetting the typed text here makes the next visit start from the real zoom, whether this
    // one ended in Enter, Escape or a click elsewhere.
    ctx.memory().remove(zoom_memory_id());
    if (had_focus && enter) {
        // Text that is no percentage leaves the zoom as it was. A valid one zooms about the
        // viewport's anchor.
        if (auto factor = DocView::parse_zoom_percent(text))
            view.zoom_at(*factor, view.viewport_anchor());
    }
}

void page_field(qt::Ui& ui, qt::Rect rect, DocView& view, const FooterColors& colors,
                std::span<const std::string> labels) {
    qt::Context& ctx = ui.ctx();
    const qt::Id id = DocView::page_input_id(view.doc);
    // Reads and clears the flag in one step, so it acts for one frame only, and it is cleared even
    // when the field lacks the focus.
    const bool replaced = std::exchange(view.replaced, false);
    // The label list may be shorter than the document: with 10 labels, page index 10 gets none.
    // The result points into `labels` and is not a copy.
    const auto own_label = [&]() -> std::optional<std::string_view> {
        if (view.page < labels.size()) return std::string_view(labels[view.page]);
        return std::nullopt;
    };
    const bool had_focus = ctx.has_focus(id);
    // Without the keyboard the field follows the current page. With it, view.page_input is the
    // user's unfinished text and must not be touched.
    if (!had_focus) view.page_input = view.current_page_label(own_label());

    // The field's frame takes the footer's colours for as long as the field draws.
    qt::Style& style = ctx.style_mut();
    // The style belongs to the whole context, so both colours are saved here and put back right
    // after the field is drawn; otherwise every widget drawn later would take the footer's
    // colours.
    const qt::Color saved_bg = style.visuals.extreme_bg;
    const qt::Color saved_weak = style.visuals.weak_text;
    style.visuals.extreme_bg = colors.fill;
    style.visuals.weak_text = colors.border;
    qt::Ui cell = ui.child_ui(rect, qt::Flow::TopDown, qt::Id::root().with("page-input").with(view.doc.value));
    const qt::TextEditOutput out = qt::TextEdit::single_line(view.page_input)
                                       .id_salt(DocView::kPageFieldSalt)
                                       .label(i18n::t(kPageName))
                                       .desired_width(rect.width())
                                       .font(qt::text::FontId{"medium", kPageTextSize})
                                       .show(cell);
    style.visuals.extreme_bg = saved_bg;
    style.visuals.weak_text = saved_weak;
    qt::tooltip(cell, out.response, i18n::t(kPageFieldTip));

    bool focused = ctx.has_focus(id);
    bool enter = false;
    if (focused) {
        if (take_enter(ctx.input())) {
            enter = true;
            ctx.surrender_focus(id);
        } else if (ctx.input().consume_key(qt::Modifiers::none(), qt::Key::Escape) > 0) {
            ctx.surrender_focus(id);
        }
        focused = ctx.has_focus(id);
    } else if (had_focus) {
        enter = take_enter(ctx.input());
    }
    const bool gained = focused && !focused_before(ctx, id);
    remember_focus(ctx, id, focused);
    if (focused) {
        // The text is also selected again when it was replaced under the user, because the old
        // cursor and selection belonged to the previous text.
        if (gained || replaced) select_all(ctx, id, view.page_input);
        return;
    }
    // The outcome can be ignored, since the next line rewrites the field from the page now
    // current. An entry that leads nowhere thus simply vanishes, as does one abandoned with
    // Escape.
    if (had_focus && enter) (void)view.go_to_typed(view.page_input, labels);
    view.page_input = view.current_page_label(own_label());
}

// "n/count" when the page has a label of its own that differs from its number and the text
// fits the footer, else the count alone.
std::string count_text(qt::Context& ctx, const DocView& view, std::uint64_t count,
                       std::span<const std::string> labels, float room) {
    // view.page counts from 0. In a 20-page document, index 4 with the label "iii" gives "5/20";
    // with the label "5", or with none, it gives "20". An index at or past the count also gives
    // the bare count, so "21/20" cannot appear.
    const std::uint64_t current = view.page;
    const std::string number = std::to_string(current + 1);
    const std::string_view label =
        current < labels.size() ? std::string_view(labels[current]) : std::string_view{};
    std::string text = std::to_string(count);
    if (!label.empty() && label != number && current < count) {
        std::string both = number + "/" + text;
        if (widgets::text_width(ctx, both, qt::LabelFont{kCountTextSize, {}, false}) <= room)
            text = std::move(both);
    }
    return text;
}

// The text is painted directly, without a label widget, so the hover area and the accessibility
// entry are made by hand. `text` must be non-wrapping and is centred in `rect`.
void count_label(qt::Ui& ui, qt::Rect rect, const std::string& text, const DocView& view,
                 std::uint64_t count, qt::Color colour) {
    qt::Context& ctx = ui.ctx();
    const qt::LabelFont font{kCountTextSize, {}, false};
    const qt::Response r = ui.interact(rect, ui.id().with("page-count"), qt::Sense::hover());
    const qt::Vec2 size = ctx.labels().measure(text, font, 0);
    ctx.labels().paint(ui.painter(), {rect.center().x - size.x / 2, rect.center().y - size.y / 2},
                       text, font, colour, 0);
    ui.access_node(r, qt::Role::Label, text);
    // Capped at the count, so a page index past the end never reads as "Page 21 of 20"; an empty
    // document gives "Page 0 of 0".
    const std::string p = std::to_string(std::min<std::uint64_t>(view.page + 1, count));
    const std::string n = std::to_string(count);
    qt::tooltip(ui, r, i18n::fmt(i18n::t(kCountTip), {{"p", p}, {"n", n}}));
}

}  // namespace

// The description, when given, becomes the item's badge text and switches the badge on; without
// one both keep their defaults. The looked-up texts are copied into the item, so it does not
// depend on the caller's strings.
Item item(state::RightPanel value, std::string_view icon, std::string_view english_label,
          std::optional<std::string_view> english_description) {
    const morvo_ui::icons::SvgIconSet& set = widgets::icons::white_icons();
    Item out;
    out.icon = set.source_or_fallback(icon);
    out.label = std::string(i18n::t(english_label));
    if (english_description) {
        out.badge_text = std::string(i18n::t(*english_description));
        out.badge = true;
    }
    out.enabled = true;
    out.value = value;
    return out;
}

// The values are matched by position, so their order must follow the fields of RailColors.
morvo_ui::panes::rail::RailColors colors(const theme::Tokens& t) {
    return {t.accent_strong.color(), t.icon.color(), t.accent.color(), t.accent_wash.color()};
}

// Shared with code outside the field that needs its id, such as for giving it the focus; it has to
// change together with the ids used in zoom_field.
qt::Id zoom_field_id() { return qt::Id::root().with("rail-zoom").with("zoom-field"); }

// Each control changes `view` as soon as it is clicked, so controls further up the footer are
// drawn from the changed view in the same frame. `command` is written only when the display menu
// returns one and is otherwise left as the caller passed it.
void footer(qt::Ui& ui, DocView& view, std::optional<std::string>& command,
            const FooterColors& colors, std::uint64_t page_count,
            std::span<const std::string> labels) {
    qt::Context& ctx = ui.ctx();
    Stack stack(ui);

    // Zoom out and in.
    const qt::Rect zoom_out = stack.take(kLargeSide, kLargeSide);
    if (icon_button_at(ui, zoom_out, "zoom-out", "zoom-out", key_tip(kZoomOutTip, kZoomOutKey),
                       kLargeSide)
            .clicked())
        view.zoom_step(false);
    const qt::Rect zoom_in = stack.take(kLargeSide, kLargeSide);
    if (icon_button_at(ui, zoom_in, "zoom-in", "zoom-in", key_tip(kZoomInTip, kZoomInKey),
                       kLargeSide)
            .clicked())
        view.zoom_step(true);

    // Page display and its menu.
    const bool two_up = view.layout == canvas::PageLayout::TwoUp;
    const std::string display_tip =
        i18n::fmt(i18n::t(kDisplayTip), {{"layout", i18n::t(two_up ? kTwoPage : kSinglePage)}});
    const qt::Rect display_rect = stack.take(kLargeSide, kLargeSide);
    const qt::Response display = icon_button_at(ui, display_rect, "page-display",
                                                two_up ? "columns-2" : "file-text", display_tip,
                                                kLargeSide);
    const qt::Id menu_id = ui.id().with("view-menu");
    if (display.clicked()) ctx.toggle_popup(menu_id);
    if (ctx.is_popup_open(menu_id)) {
        // Beside the button, towards the page area, its bottom level with the button's; the
        // first frame guesses the height it learns.
        const qt::Id size_key = menu_id.with("size");
        // Position depends on a size known only after drawing, so the size of the last showing is
        // used. With the button's left edge at 1000 and a remembered width of 200, the menu starts
        // at 1000 - 200 - 6 = 794.
        const qt::Vec2 last = ctx.memory().get_temp_or<qt::Vec2>(size_key, {view_menu::kMinWidth, 0});
        const qt::Rect screen = ctx.input().screen_rect;
        qt::PopupOptions po;
        // A click inside the menu does not close it, which is why an entry that acted closes it
        // explicitly below.
        po.behavior = qt::PopupCloseBehavior::CloseOnClickOutside;
        po.min_width = view_menu::kMinWidth;
        // Both maxima keep the menu from starting beyond the screen's left or top edge when there
        // is too little room.
        po.pos = qt::Vec2{std::max(screen.min.x, display.rect.min.x - last.x - 6),
                          std::max(screen.min.y, display.rect.max.y - last.y)};
        const std::optional<qt::Rect> shown = qt::popup(ui, menu_id, display, po, [&](qt::Ui& menu) {
            const view_menu::Result r = view_menu::show(menu, view);
            if (r.command) command = std::string(*r.command);
            if (r.acted) ctx.close_popup(menu_id);
        });
        // Another frame is asked for only when the size differs from the remembered one;
        // repainting every time would keep the window drawing as long as the menu is open.
        if (shown && shown->size() != last) {
            ctx.memory().insert_temp(size_key, shown->size());
            ctx.request_repaint();
        }
    }

    // Rotate: a quarter turn clockwise, back to the top of the current page, history untouched.
    const qt::Rect rotate = stack.take(kLargeSide, kLargeSide);
    if (icon_button_at(ui, rotate, "rotate", "rotate-cw", std::string(i18n::t(kRotateTip)),
                       kLargeSide)
            .clicked()) {
        // The remainder wraps the fourth turn to the start: 270 + 90 = 360 becomes 0.
        view.rotation = static_cast<std::uint16_t>((view.rotation + 90u) % 360u);
        view.layout_dirty = true;
        // A scroll still coasting would carry the view away from the page it is about to be set
        // to.
        view.fling.stop();
        view.go_to_page(view.page);
    }

    // The fit toggle: Page from Width, Width from anything else.
    const qt::Rect fit = stack.take(kLargeSide, kLargeSide);
    if (icon_button_at(ui, fit, "fit", view.fit == canvas::Fit::Width ? "maximize" : "maximize-2",
                       i18n::t(kFitTip), kLargeSide)
            .clicked()) {
        view.fit = view.fit == canvas::Fit::Width ? canvas::Fit::Page : canvas::Fit::Width;
        view.go_to_page(view.page);
    }

    // The zoom field.
    zoom_field(ui, stack.take(kZoomWidth, field_height(ctx, kZoomTextSize)), view, colors.text);
    // The next take subtracts its usual gap too, so the blank above the zoom field is 6 + 2 = 8
    // points.
    stack.space(kZoomGap);

    // Next and previous page.
    if (icon_button_at(ui, stack.take(kSmallSide, kSmallSide), "next-page", "chevron-down",
                       i18n::t(kNextPage), kSmallSide)
            .clicked())
        view.step_page(true);
    if (icon_button_at(ui, stack.take(kSmallSide, kSmallSide), "previous-page", "chevron-up",
                       i18n::t(kPreviousPage), kSmallSide)
            .clicked())
        view.step_page(false);

    // Next view first, then Previous view, each stepping through its own history.
    struct HistoryButton {
        Shortcut key;
        std::string_view icon, label, salt;
        bool forward;
    };
    // Listed from the bottom up, like every control here: Next view ends up below Previous view.
    const HistoryButton history[] = {
        {kNextViewKey, "chevron-right", kNextView, "next-view", true},
        {kPreviousViewKey, "chevron-left", kPreviousView, "previous-view", false},
    };
    for (const HistoryButton& h : history) {
        // A button with an empty history is drawn disabled and still takes its slot, so the
        // controls above it do not jump as the history fills.
        const bool enabled = h.forward ? !view.forward.empty() : !view.back.empty();
        const std::string tip = std::string(i18n::t(h.label)) + " (" + commands::shortcut_label(h.key) + ")";
        if (icon_button_at(ui, stack.take(kSmallSide, kSmallSide), h.salt, h.icon, tip, kSmallSide,
                           enabled)
                .clicked()) {
            // Checked again before moving, so an empty history neither stops the scroll nor steps,
            // whatever the button reported.
            const bool has = h.forward ? !view.forward.empty() : !view.back.empty();
            if (has) {
                view.fling.stop();
                (void)view.view_history(h.forward);
            }
        }
    }

    // The page count and the page field.
    const std::string count = count_text(ctx, view, page_count, labels, stack.width());
    // Uses the font count_label paints with, so that the slot matches the text.
    const float count_h =
        std::ceil(ctx.labels().measure(count, qt::LabelFont{kCountTextSize, {}, false}, 0).y);
    // Takes the footer's whole width, which lets the tooltip answer to the full row and not just
    // the digits.
    count_label(ui, stack.take(stack.width(), count_h), count, view, page_count, colors.text);
    page_field(ui, stack.take(kPageWidth, field_height(ctx, kPageTextSize)), view, colors, labels);

    // Has to come after the last take, since the panel is told the union of the slots handed out
    // so far.
    stack.finish();
}

}  // namespace quorvant_ui::chrome::right_rail
