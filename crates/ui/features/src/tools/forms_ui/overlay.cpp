// The editors over the focused widget, once per frame after the pages: the start-of-frame
// bookkeeping, then by the field's kind the text editor (with a month calendar for a date
// field), an editable combo box's text part and its choice list, the list box's arrow keys, and
// the keyboard widget over a check box or radio button, which turns a click, Space and the arrow
// keys into edits.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "quorvant_engine/edit.hpp"
#include "quorvant_forms/af/format.hpp"
#include "quorvant_forms/appearance_text.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/frame_overlays.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace quorvant_ui::tools::forms_ui {

namespace tk = quorvant_toolkit;
using quorvant_forms::FieldKind;

namespace {

const Field* overlay_field_named(const Fields& fields, std::string_view name) {
    for (const Field& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

// The widget's rectangle on a page shown this frame; none when its page isn't shown.
std::optional<tk::Rect> shown_rect(const canvas::DocView& view, const OverlayFacts& facts,
                                   const quorvant_forms::Widget& w) {
    if (!w.page || *w.page >= facts.pages.size()) return std::nullopt;
    for (const auto& [page, xf] : view.page_xforms) {
        if (page != *w.page) continue;
        const auto& r = w.rect;
        return xf.user_rect(facts.pages, page,
                            {static_cast<float>(r[0]), static_cast<float>(r[1]),
                             static_cast<float>(r[2]), static_cast<float>(r[3])});
    }
    return std::nullopt;
}

void queue(canvas::DocView& view, std::optional<Edit> edit) {
    if (edit) view.pending_edit = std::make_shared<const Edit>(std::move(*edit));
}

bool key_pressed(const std::vector<tk::event::KeyChanged>& keys, tk::Key key) {
    return std::any_of(keys.begin(), keys.end(),
                       [&](const auto& k) { return k.pressed && k.key == key; });
}

// Screen units per PDF unit of the page the widget lies on, at least 1.
float page_scale(const canvas::DocView& view, const OverlayFacts& facts,
                 const quorvant_forms::Widget& w) {
    for (const auto& [page, xf] : view.page_xforms) {
        if (page != *w.page) continue;
        const bool turned = xf.rotation == 90 || xf.rotation == 270;
        const float on_screen = turned ? xf.screen.max.y - xf.screen.min.y : xf.screen.max.x - xf.screen.min.x;
        double pdf_w = 1;
        if (page < facts.pages.size()) pdf_w = facts.pages[page].size.first;
        const float s = on_screen / static_cast<float>(std::max(pdf_w, 1.0));
        return std::isfinite(s) ? std::max(s, 1.0f) : 1.0f;
    }
    return 1;
}

bool pressed_with(const std::vector<tk::event::KeyChanged>& keys, tk::Key key, bool shift) {
    return std::any_of(keys.begin(), keys.end(), [&](const auto& k) {
        return k.pressed && k.key == key && k.modifiers.shift == shift;
    });
}

bool click_done(const tk::PointerState& ptr) {
    return std::any_of(ptr.changes.begin(), ptr.changes.end(),
                       [](const auto& c) { return !c.pressed && c.click_count > 0; });
}

std::optional<std::string> date_pattern(const Field& f) {
    if (const auto* d = std::get_if<quorvant_forms::af::Format::Date>(&f.actions.format.base()))
        return d->pattern;
    return std::nullopt;
}

// A number, percent, date or time field refuses, as it is typed, text that no value of its
// format can hold: such typed, pasted or composed text leaves the input before the editor
// reads it. The editor's caret and selection are followed through the frame's typing; once a
// key in the same frame moves them, the rest of the frame's text is judged on its own (a
// number by its characters; a date's words then pass). A text that already does not fit (a
// stored value of another kind) is the user's to mend, and nothing is refused in it.
void refuse_unfit_typing(tk::Context& ctx, tk::Id id, const Field& field, const std::string& text) {
    namespace fmt_af = quorvant_forms::af::format;
    using F = quorvant_forms::af::Format;
    const F& format = field.actions.format;
    const bool number = std::holds_alternative<F::Number>(format) ||
                        std::holds_alternative<F::Percent>(format);
    const bool date = std::holds_alternative<F::Date>(format) || std::holds_alternative<F::Time>(format);
    if ((!number && !date) || !fmt_af::typing_fits(format, text)) return;
    const tk::TextEditState st = tk::TextEdit::load_state(ctx, id).value_or(tk::TextEditState{});
    namespace te = tk::text_editing;
    std::string typed_so_far = text;
    std::size_t lo = te::byte_of_char(text, std::min(st.cursor, st.anchor));
    std::size_t hi = te::byte_of_char(text, std::max(st.cursor, st.anchor));
    lo = std::min(lo, text.size());
    hi = std::clamp(hi, lo, text.size());
    bool followed = true;
    ctx.input().consume_if([&](const tk::Event& e) {
        const std::string* typed = nullptr;
        if (const auto* t = std::get_if<tk::event::Text>(&e)) {
            typed = &t->text;
        } else if (const auto* p = std::get_if<tk::event::Paste>(&e)) {
            typed = &p->text;
        } else if (const auto* ime = std::get_if<tk::event::Ime>(&e)) {
            if (ime->kind == tk::event::Ime::Kind::Commit) typed = &ime->text;
        } else if (const auto* k = std::get_if<tk::event::KeyChanged>(&e)) {
            using K = tk::Key;
            const bool moves = k->key == K::Backspace || k->key == K::Delete ||
                               k->key == K::ArrowLeft || k->key == K::ArrowRight ||
                               k->key == K::ArrowUp || k->key == K::ArrowDown || k->key == K::Home ||
                               k->key == K::End || k->key == K::PageUp || k->key == K::PageDown;
            if (k->pressed && (moves || k->modifiers.command || k->modifiers.ctrl)) followed = false;
        } else if (std::holds_alternative<tk::event::Cut>(e)) {
            followed = false;
        }
        if (typed == nullptr) return false;
        if (!followed) return number && !fmt_af::typing_fits(format, *typed);
        std::string next = typed_so_far.substr(0, lo) + *typed + typed_so_far.substr(hi);
        if (!fmt_af::typing_fits(format, next)) return true;
        typed_so_far = std::move(next);
        lo = hi = lo + typed->size();
        return false;
    });
}

// Text typed in the same frame as a Tab, after it: it belongs to the editor the Tab opens, which
// takes it in its first frame. Kept as (field, widget, text) under the document's key; empty
// when nothing waits.
struct Carried {
    std::string field;
    std::uint64_t widget = 0;
    std::string text;
    bool replace = false;  // the editor opened with its text selected: the keys replace it
    bool waiting = false;  // the editor opened read-only: the keys wait for it to take typing
};

tk::Id carried_id(const canvas::DocView& view) {
    return tk::Id::root().with("form-carried").with(view.doc.value);
}

// Takes the text events after this frame's first Tab press out of the input, in order. The Tab
// itself is the focused editor's reserved key, so its place is read from the raw events.
std::string take_text_after_tab(tk::Context& ctx) {
    std::size_t after = 0;
    bool tab = false;
    for (const tk::Event& e : ctx.input().raw_events()) {
        if (const auto* k = std::get_if<tk::event::KeyChanged>(&e); k && k->pressed && k->key == tk::Key::Tab)
            tab = true;
        else if (tab && std::holds_alternative<tk::event::Text>(e))
            ++after;
    }
    if (after == 0) return {};
    std::size_t texts = 0;
    for (const tk::Event& e : ctx.input().events())
        if (std::holds_alternative<tk::event::Text>(e)) ++texts;
    if (texts < after) return {};
    std::string out;
    std::size_t seen = 0;
    ctx.input().consume_if([&](const tk::Event& e) {
        const auto* t = std::get_if<tk::event::Text>(&e);
        if (t == nullptr || seen++ < texts - after) return false;
        out += t->text;
        return true;
    });
    return out;
}

constexpr tk::Color kEditorBg = tk::Color::rgb(255, 255, 244);
// The editor's ground while a fill's scripts run and it takes no typing.
constexpr tk::Color kEditorBusyBg = tk::Color::rgb(236, 236, 236);

// The editor's text size, kept while nothing it depends on changes: an automatic size lays a
// long multi-line text out once per half point tried, far too much to repeat every frame.
double editor_text_size(tk::Context& ctx, const Field& field, std::uint64_t widget,
                        const std::string& text) {
    struct Kept {
        std::string da, text;
        std::array<double, 4> rect{};
        std::uint32_t flags = 0;
        std::optional<std::size_t> max_len;
        double size = 0;
    };
    static Kept kept;  // the window's thread only
    const std::array<double, 4> rect =
        widget < field.widgets.size() ? field.widgets[widget].rect : std::array<double, 4>{};
    if (kept.size > 0 && kept.da == field.da && kept.text == text && kept.rect == rect &&
        kept.flags == field.flags && kept.max_len == field.max_len)
        return kept.size;
    kept = {field.da, text, rect, field.flags, field.max_len,
            field_text_size(field, widget, text, context_measure(ctx))};
    return kept.size;
}

// What the text editor saw this frame.
struct EditorRun {
    bool ran = false;
    bool lost_focus = false;
    bool escape = false;
    bool tab = false, shift_tab = false;
    bool enter = false;
    std::string after_tab;  // text typed after the Tab in the same frame
};

// Tab from the editor: the next field's editor opens and takes what was typed after the Tab.
void tab_on(tk::Context& ctx, canvas::DocView& view, const Fields& fields, bool forward,
            std::string after_tab) {
    tab_to_next_field(view, fields, forward);
    if (after_tab.empty() || !view.forms.focus) return;
    ctx.memory().get_temp_mut_or_insert(carried_id(view), Carried{}) =
        Carried{view.forms.focus->field_name, view.forms.focus->widget, std::move(after_tab)};
}

// A single- or multi-line editor exactly over R bound to the focus's text.
EditorRun text_editor(tk::Ui& ui, canvas::DocView& view, const OverlayFacts& facts,
                      const Field& field, const tk::Rect& r, float scale, bool combo) {
    tk::Context& ctx = ui.ctx();
    FormView& forms = view.forms;
    Focus& focus = *forms.focus;
    const quorvant_forms::Widget& w = field.widgets[focus.widget];
    const bool multi = !combo && (field.flags & flag::kMultiline);
    const double size_pt = editor_text_size(ctx, field, focus.widget, focus.text);
    const float size = std::clamp(static_cast<float>(size_pt) * scale, 3.0f, 64.0f);
    const float width = std::max(1.0f, r.width() - 6 * scale + 6);
    const int rows = multi ? std::max(1, static_cast<int>(std::floor(r.height() / (1.3f * size)))) : 1;

    std::optional<quorvant_forms::appearance::TextBox> box;
    if (!combo && (field.flags & flag::kDoNotScroll) && facts.document)
        box = quorvant_forms::appearance::text_box(*facts.document, field, w);

    const tk::Id salt = tk::Id::root().with("form-field").with(view.doc.value).with(field.name).with(focus.widget);
    const std::string salt_text = std::to_string(salt.value());
    const std::string before = focus.text;
    // While a fill's scripts run the editor stays open but takes no typing: a second fill of
    // the document would only wait behind the first, and the field may yet change under it.
    const bool read_only = forms.working.has_value();
    EditorRun run;
    // Escape, Tab and Enter are only read: they reach the editor's own handling untouched.
    const tk::InputState& input = ctx.input();
    for (const tk::Event& e : input.raw_events()) {
        const auto* k = std::get_if<tk::event::KeyChanged>(&e);
        if (!k || !k->pressed) continue;
        if (k->key == tk::Key::Enter) run.enter = true;
    }

    tk::AreaOptions o;
    o.id = canvas::layer_id("form-editor", view.doc);
    o.order = tk::Order::Foreground;
    o.pos = r.min;
    o.frame = false;
    std::optional<tk::TextEditOutput> out;
    const tk::Visuals saved = ctx.style().visuals;
    tk::area(ctx, o, [&](tk::Ui& inner) {
        // A new editor takes the keyboard before it runs: the keys of its first frame (typed
        // right after the Tab that opened it, which may wake no frame of its own) are its own.
        if (focus.wants_focus) {
            const tk::Id id = inner.make_id(salt_text);
            ctx.request_focus(id);
            focus.wants_focus = false;
            const bool select = std::exchange(focus.select_on_open, false);
            Carried& carried = ctx.memory().get_temp_mut_or_insert(carried_id(view), Carried{});
            if (!carried.text.empty() && carried.field == field.name && carried.widget == focus.widget) {
                // Keys typed right after the Tab that opened this editor replace the text the
                // editor opens with selected (below, once the editor takes typing).
                carried.replace = select;
                carried.waiting = read_only;
            } else if (select) {
                tk::TextEditState st = tk::TextEdit::load_state(ctx, id).value_or(tk::TextEditState{});
                st.anchor = 0;
                st.cursor = tk::text_editing::char_of_byte(focus.text, focus.text.size());
                tk::TextEdit::store_state(ctx, id, st);
            }
        }
        if (!read_only) {
            Carried& carried = ctx.memory().get_temp_mut_or_insert(carried_id(view), Carried{});
            if (!carried.text.empty() && carried.field == field.name && carried.widget == focus.widget) {
                // The caret follows the carried keys.
                const tk::Id id = inner.make_id(salt_text);
                if (carried.replace) focus.text.clear();
                focus.text += carried.text;
                carried = Carried{};
                tk::TextEditState st = tk::TextEdit::load_state(ctx, id).value_or(tk::TextEditState{});
                st.anchor = st.cursor = tk::text_editing::char_of_byte(focus.text, focus.text.size());
                st.typing = true;
                tk::TextEdit::store_state(ctx, id, st);
            }
        }
        // A Tab in this frame ends this editor: what is typed after it waits for the next one.
        std::string after_tab;
        if (const tk::Id id = inner.make_id(salt_text); ctx.has_focus(id)) after_tab = take_text_after_tab(ctx);
        tk::Visuals& vis = ctx.style_mut().visuals;
        vis.extreme_bg = read_only ? kEditorBusyBg : kEditorBg;
        vis.text = tk::Color::black();
        tk::TextEdit edit = multi ? tk::TextEdit::multi_line(focus.text) : tk::TextEdit::single_line(focus.text);
        edit.id_salt(salt_text)
            .label(field.name)
            .font(tk::text::FontId{std::string(tk::text::kProportional), size})
            .desired_width(width)
            .desired_rows(rows)
            .min_height(r.height());
        if (!combo && (field.flags & flag::kPassword)) edit.password(true);
        if (!combo && field.max_len) edit.char_limit(*field.max_len);
        if (const tk::Id id = inner.make_id(salt_text); ctx.has_focus(id))
            refuse_unfit_typing(ctx, id, field, focus.text);
        const std::string shown = focus.text;
        out = edit.show(inner);
        if (read_only) focus.text = shown;
        ctx.style_mut().visuals = saved;
        run.after_tab = std::move(after_tab);
    });
    ctx.style_mut().visuals = saved;
    if (!out) return run;
    run.ran = true;
    const tk::Id id = out->response.id;
    tk::TextEditState st = out->state;
    bool store = false;

    // Do-not-scroll: cut what would overflow the box.
    if (box && focus.text != before) {
        auto [fitted, caret] = box->fitted_edit(before, focus.text);
        if (fitted != focus.text) {
            focus.text = std::move(fitted);
            st.cursor = st.anchor = caret;
            store = true;
        }
    }
    // The caret goes once to the press point; a held button goes on as a drag selection.
    if (focus.caret_at && out->galley) {
        const tk::Vec2 p = *focus.caret_at;
        focus.caret_at.reset();
        const std::size_t shown = out->galley->cursor_from_point({p.x - out->galley_pos.x, p.y - out->galley_pos.y});
        std::size_t at = tk::text_editing::char_of_byte(focus.text, std::min(shown, focus.text.size()));
        if (field.flags & flag::kPassword) at = shown / 3;  // bullets are three bytes
        st.cursor = st.anchor = std::min(at, tk::text_editing::char_of_byte(focus.text, focus.text.size()));
        store = true;
    } else if (forms.pressing && facts.primary_down && input.pointer.pos && out->galley &&
               !(field.flags & flag::kPassword)) {
        const tk::Vec2 p = *input.pointer.pos;
        const std::size_t shown = out->galley->cursor_from_point({p.x - out->galley_pos.x, p.y - out->galley_pos.y});
        st.cursor = tk::text_editing::char_of_byte(focus.text, std::min(shown, focus.text.size()));
        store = true;
    }
    if (store) tk::TextEdit::store_state(ctx, id, st);
    // Tab and Escape stay with the editor rather than moving the window's focus.
    ctx.set_focus_filter(id, tk::FocusFilter{true, multi, true, true});
    const std::vector<tk::event::KeyChanged> kept = ctx.reserved_keys(id);
    run.escape = key_pressed(kept, tk::Key::Escape) || input.key_pressed(tk::Key::Escape);
    run.tab = key_pressed(kept, tk::Key::Tab);
    run.shift_tab = pressed_with(kept, tk::Key::Tab, true);
    const bool had = std::exchange(focus.had_focus, ctx.has_focus(id));
    const bool now = ctx.has_focus(id);
    // Enter ends a single-line edit as a lost focus would.
    run.lost_focus = had && (!now || (!multi && run.enter));
    // A click away from the editor commits too, when it did not land on a focusable widget.
    if (had && now && click_done(input.pointer) && input.pointer.pos && !r.contains(*input.pointer.pos))
        run.lost_focus = true;
    return run;
}

// The rows of a list of `count` rows `step` apart (a row and the gap after it) that a view
// `height` high, `offset` below the list's top, shows: [first, end).
struct ChoiceRows {
    std::size_t first = 0;
    std::size_t end = 0;
};

ChoiceRows choice_rows(std::size_t count, float step, float offset, float height) {
    if (count == 0 || !(step > 0) || !std::isfinite(offset) || !std::isfinite(height)) return {0, count};
    const auto at = [&](float y) {
        if (!(y > 0)) return std::size_t{0};
        const float rows = y / step;
        return rows >= static_cast<float>(count) ? count : static_cast<std::size_t>(rows);
    };
    const std::size_t first = at(offset);
    const std::size_t end = std::min(count, at(offset + std::max(height, 0.0f)) + 1);
    return {std::min(first, end), end};
}

// The choice list below a combo box: one row per option; a pick is the frame's edit.
bool choice_list(tk::Ui& ui, canvas::DocView& view, const Field& field, const tk::Rect& r) {
    tk::Context& ctx = ui.ctx();
    tk::AreaOptions o;
    o.id = canvas::layer_id("form-choices", view.doc);
    o.order = tk::Order::Foreground;
    o.pos = {r.min.x, r.max.y + 2};
    std::optional<std::string> pick;
    const float width = std::max(r.width(), 160.0f);
    const tk::Response area = tk::area(ctx, o, [&](tk::Ui& inner) {
        inner.allocate_space({width, 0});
        const theme::Tokens t = theme::Tokens::get(ctx);
        inner.label_sized(field.name, ctx.style().body_size, t.text_secondary.color());
        tk::ScrollOptions so;
        so.id = tk::Id::root().with("form-choices").with(view.doc.value).with(field.name);
        so.max_height = 260;
        tk::scroll_area(inner, so, [&](tk::Ui& list) {
            // A list of many thousand options lays out, paints and describes only the rows in
            // view; the others take their room in two blocks. Every row has one height.
            const float row_height = ctx.style().spacing.interact_height;
            const float gap = list.spacing().y;
            const ChoiceRows rows = choice_rows(field.options.size(), row_height + gap,
                                                list.clip_rect().min.y - list.cursor().y,
                                                list.clip_rect().height());
            if (rows.first > 0)
                list.allocate_space({width, static_cast<float>(rows.first) * (row_height + gap) - gap});
            for (std::size_t i = rows.first; i < rows.end; ++i) {
                const auto& [exported, shown] = field.options[i];
                const bool selected = !field.value.empty() && field.value.front() == exported;
                const tk::Response row = list.allocate_with_id(
                    list.make_id("option").with(exported), {width, ctx.style().spacing.interact_height},
                    tk::Sense::clicks());
                const tk::Painter p = list.painter();
                if (selected || row.hovered)
                    p.rect_filled(row.rect, tk::CornerRadius::same(4),
                                  selected ? t.accent_wash.color() : t.hover.color());
                tk::LabelFont font{ctx.style().body_size, {}, false};
                const tk::Vec2 ts = ctx.labels().measure(shown, font, 0);
                ctx.labels().paint(p, {row.rect.min.x + 6, row.rect.center().y - ts.y / 2}, shown, font,
                                   t.text.color(), 0);
                tk::AccessNode& n = list.access_node(row, tk::Role::ListItem, shown);
                n.selected = selected;
                if (row.clicked()) pick = exported;
            }
            if (rows.end < field.options.size()) {
                const auto after = static_cast<float>(field.options.size() - rows.end);
                list.allocate_space({width, after * (row_height + gap) - gap});
            }
        });
    });
    if (pick) {
        queue(view, Edit(quorvant_engine::edit::FillIn{
                        field.name, quorvant_forms::FieldValue::Choice{{*pick}}}));
        view.forms.focus.reset();
        return true;
    }
    const tk::PointerState& ptr = ctx.input().pointer;
    return ptr.pos && area.rect.contains(*ptr.pos);
}

// The arrow keys step a list box's selection; Escape and Tab are read.
void list_keys(tk::Ui& ui, canvas::DocView& view, const Fields& fields, const Field& field,
               const tk::Rect& r) {
    tk::InputState& input = ui.ctx().input();
    if (input.key_pressed(tk::Key::Escape)) {
        view.forms.focus.reset();
        return;
    }
    if (input.key_pressed(tk::Key::Tab)) {
        tab_to_next_field(view, fields, !input.modifiers.shift);
        return;
    }
    const int up = input.consume_key(tk::Modifiers::none(), tk::Key::ArrowUp);
    const int down = input.consume_key(tk::Modifiers::none(), tk::Key::ArrowDown);
    if ((up > 0 || down > 0) && !field.options.empty()) {
        std::size_t current = 0;
        if (!field.value.empty()) {
            for (std::size_t i = 0; i < field.options.size(); ++i) {
                if (field.options[i].first == field.value.back()) {
                    current = i;
                    break;
                }
            }
        }
        std::size_t next = current;
        if (down > 0) next = std::min(current + 1, field.options.size() - 1);
        else if (current > 0) next = current - 1;
        if (next != current)
            queue(view, Edit(quorvant_engine::edit::FillIn{
                            field.name, quorvant_forms::FieldValue::Choice{{field.options[next].first}}}));
    }
    const tk::PointerState& ptr = input.pointer;
    if (click_done(ptr) && (!ptr.pos || !r.contains(*ptr.pos))) view.forms.focus.reset();
}

// A click or Space on a check box or radio button: the edit, and when it changes the field,
// the widget's mouse-up script, which the frame's requests run once the edit is applied (so
// that the script reads the new value, as a push button's does).
void queue_toggle(canvas::DocView& view, const quorvant_cos::document::Document* document,
                  const Field& field, std::uint64_t widget, std::optional<Edit> edit) {
    if (!edit) return;
    queue(view, std::move(edit));
    if (!document || widget >= field.widgets.size()) return;
    if (auto js = quorvant_forms::read::press_script(*document, field.widgets[widget].reference))
        view.forms.pending_button = std::make_pair(
            field.name, quorvant_forms::af::ButtonAction(
                            quorvant_forms::af::ButtonAction::JavaScript{std::move(*js)}));
}

// The invisible keyboard widget over a focused check box or radio button.
void toggle_focus(tk::Ui& ui, canvas::DocView& view, const Fields& fields, const Field& field,
                  const tk::Rect& r, bool toggle,
                  const quorvant_cos::document::Document* document) {
    tk::Context& ctx = ui.ctx();
    FormView& forms = view.forms;
    const std::uint64_t widget = forms.focus->widget;
    const bool radio = field.kind == FieldKind::Radio;
    const tk::Id id = tk::Id::root()
                          .with("form-field")
                          .with(view.doc.value)
                          .with(field.name)
                          .with(widget);
    forms.toggle_id = id;
    forms.toggle_is_radio = radio;

    tk::AreaOptions o;
    o.id = canvas::layer_id("form-toggle", view.doc);
    o.order = tk::Order::Foreground;
    o.pos = r.min;
    o.frame = false;
    // The page under it keeps the pointer: clicks reach the page input.
    o.interactable = false;
    // Focus first, so that a Space pressed right after the Tab that came here is seen.
    if (forms.focus->wants_focus) {
        ctx.request_focus(id);
        forms.focus->wants_focus = false;
    }
    bool focused = false;
    tk::area(ctx, o, [&](tk::Ui& inner) {
        const tk::Response resp = inner.interact(r, id, tk::Sense{false, false, true});
        tk::AccessNode& node =
            inner.access_node(resp, radio ? tk::Role::RadioButton : tk::Role::CheckBox, field.name);
        const auto& w = field.widgets[widget];
        // A box is on when the field holds its own on state (boxes of one field may export
        // different states).
        node.toggled = w.on_state ? (!field.value.empty() && field.value.front() == *w.on_state)
                                  : !radio && !field.value.empty();
        focused = resp.has_focus;
    });
    ctx.set_focus_filter(id, tk::FocusFilter{true, true, true, false});
    const std::vector<tk::event::KeyChanged> kept = ctx.reserved_keys(id);
    const tk::InputState& input = ctx.input();

    // 1: Escape, or a click away from the widget, lets it go.
    const tk::PointerState& ptr = input.pointer;
    const bool click_away =
        std::any_of(ptr.changes.begin(), ptr.changes.end(),
                    [&](const auto& c) { return !c.pressed && c.click_count > 0; }) &&
        (!ptr.pos || !r.contains(*ptr.pos));
    if (input.key_pressed(tk::Key::Escape) || click_away) {
        forms.focus.reset();
        return;
    }
    // 2: Tab walks on.
    if (key_pressed(kept, tk::Key::Tab)) {
        const bool back = std::any_of(kept.begin(), kept.end(), [](const auto& k) {
            return k.pressed && k.key == tk::Key::Tab && k.modifiers.shift;
        });
        tab_to_next_field(view, fields, !back);
        return;
    }
    // 3: a click on the widget; it waits while an earlier edit is still queued.
    if (toggle) {
        if (view.pending_edit)
            forms.toggle_requested = true;
        else
            queue_toggle(view, document, field, widget, toggle_edit(field, widget));
        return;
    }
    if (!focused) return;
    // 4: Space.
    if (ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Space) > 0) {
        queue_toggle(view, document, field, widget,
                     radio ? select_edit(field, widget) : toggle_edit(field, widget));
        return;
    }
    // 5: the arrows step a radio group; right and down win.
    if (radio) {
        const bool fwd = key_pressed(kept, tk::Key::ArrowRight) || key_pressed(kept, tk::Key::ArrowDown);
        const bool back = key_pressed(kept, tk::Key::ArrowLeft) || key_pressed(kept, tk::Key::ArrowUp);
        if (fwd || back) queue(view, step_radio(view, field, widget, fwd));
    }
}

}  // namespace

void overlay(tk::Ui& ui, canvas::DocView& view, const OverlayFacts& facts) {
    FormView& forms = view.forms;
    if (!facts.primary_down) forms.pressing = false;
    const bool toggle = std::exchange(forms.toggle_requested, false);
    forms.toggle_is_radio.reset();
    // Text carried past a Tab is for the editor that Tab opened, in its first frame only, or
    // once that editor takes typing again when it opened while a fill's scripts ran.
    if (Carried* c = ui.ctx().memory().get_temp<Carried>(carried_id(view)); c && !c->text.empty()) {
        const bool first_frame = forms.focus && forms.focus->wants_focus;
        const bool waits = c->waiting && forms.focus && forms.focus->field_name == c->field &&
                           forms.focus->widget == c->widget;
        if (!first_frame && !waits) *c = Carried{};
    }
    if (!forms.focus || !facts.fields) return;

    const Field* field = overlay_field_named(*facts.fields, forms.focus->field_name);
    if (!field) {
        forms.focus.reset();
        return;
    }
    const bool toggles = field->kind == FieldKind::CheckBox || field->kind == FieldKind::Radio;
    if (field->kind == FieldKind::PushButton || field->kind == FieldKind::Signature) {
        forms.focus.reset();
        return;
    }
    const std::optional<tk::Rect> r =
        forms.focus->widget < field->widgets.size()
            ? shown_rect(view, facts, field->widgets[forms.focus->widget])
            : std::nullopt;
    if (!r) {
        // A text focus off screen keeps its typing; a toggle has nothing to keep.
        if (toggles) forms.focus.reset();
        return;
    }
    if (toggles) {
        toggle_focus(ui, view, *facts.fields, *field, *r, toggle, facts.document);
        return;
    }
    const Fields& fields = *facts.fields;
    if (field->kind == FieldKind::List) {
        list_keys(ui, view, fields, *field, *r);
        return;
    }
    const float scale = page_scale(view, facts, field->widgets[forms.focus->widget]);
    const bool combo = field->kind == FieldKind::Combo;
    EditorRun run;
    if (!combo || (field->flags & flag::kEdit)) run = text_editor(ui, view, facts, *field, *r, scale, combo);
    const tk::InputState& input = ui.ctx().input();
    if (combo) {
        const bool over_list = choice_list(ui, view, *field, *r);
        if (!forms.focus) return;  // a row was picked
        if (run.escape || input.key_pressed(tk::Key::Escape)) {
            forms.focus.reset();
            return;
        }
        if (run.tab || input.key_pressed(tk::Key::Tab)) {
            tab_on(ui.ctx(), view, fields, !(run.shift_tab || input.modifiers.shift),
                   std::move(run.after_tab));
            return;
        }
        if ((run.lost_focus && run.enter) ||
            (click_done(input.pointer) && !over_list &&
             (!input.pointer.pos || !r->contains(*input.pointer.pos)))) {
            commit(view, fields);
        }
        return;
    }
    if (!run.ran) return;
    const bool multi = field->flags & flag::kMultiline;
    if (run.escape) {
        forms.focus.reset();
        return;
    }
    if (run.tab) {
        tab_on(ui.ctx(), view, fields, !run.shift_tab, std::move(run.after_tab));
        return;
    }
    if (run.lost_focus && !(multi && run.enter)) {
        const auto& ptr = input.pointer;
        if (forms.focus->calendar_rect && ptr.pos && forms.focus->calendar_rect->contains(*ptr.pos)) {
            // A click into the calendar keeps the typing, and the editor takes the keys back.
            forms.focus->wants_focus = true;
        } else if (forms.pressing) {
            forms.focus->wants_focus = true;
        } else {
            commit(view, fields);
            return;
        }
    }
    // A picked day is typing too: none while a fill's scripts run.
    if (const auto pattern = date_pattern(*field); pattern && !view.forms.working) {
        if (auto picked = calendar(ui, view, *pattern, facts.today, *r)) {
            if (view.forms.focus) view.forms.focus->text = std::move(*picked);
            commit(view, fields);
        }
    }
}

}  // namespace quorvant_ui::tools::forms_ui
