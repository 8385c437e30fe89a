// The Actions tab: an editor that adds an action to a trigger ("Add an Action") or rewrites a
// script ("Edit Action"), and the widget's actions in trigger order, with their chain counts,
// the actions added behind a trigger's first, "Edit" for scripts and "Delete".

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/prepare/tabs.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include "panel_parts.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace quorvant_ui::tools::prepare::tabs {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_forms::actions::FieldAction;
using quorvant_forms::actions::Trigger;

// Edits a draft's list of trigger and action pairs and draws the tab around it. The editor writes
// into d.action; add_action turns that into an action and either overwrites the row being edited
// or adds a row in trigger order, and edit_action loads a script back into the editor. While a
// script is being edited, d.editing holds its trigger and d.editing_row its position, which
// delete_action must keep in step with the list. The rows have to stay grouped by trigger, because
// action_line recognises a follow-up action by its neighbour above.
constexpr float kColumnGap = 12;
constexpr float kHeadingSize = 13;

// This order is also the sort order of the action list, and each position pairs with the same one
// in kTriggerLabels, so the two arrays must change together.
constexpr std::array<Trigger, 6> kTriggers{Trigger::MouseUp, Trigger::MouseDown, Trigger::Enter,
                                           Trigger::Exit,    Trigger::Focus,     Trigger::Blur};
constexpr std::array<std::string_view, 6> kTriggerLabels{"Mouse Up",    "Mouse Down", "Mouse Enter",
                                                         "Mouse Exit",  "On Focus",   "On Blur"};
// A fixed_hint is painted as written; other hints are looked up in the translations first.
struct Kind {
    std::string_view label, value_label, hint;
    bool fixed_hint;
};
// The position is the draft's `kind` number. Entry 0 has to stay the script, since value_box and
// edit_action test for or set 0.
constexpr std::array<Kind, 8> kKinds{{
    {"Run a JavaScript", "Script:", "JavaScript", true},
    {"Open a web link", "Value:", "https://…", true},
    {"Reset a form", "Value:", "Fields to reset (comma-separated; empty: all)", false},
    {"Execute a menu item", "Value:", "Print, NextPage, PrevPage, FirstPage or LastPage", false},
    {"Go to a page view", "Value:", "Page number", false},
    {"Show a field", "Value:", "Field names (comma-separated)", false},
    {"Hide a field", "Value:", "Field names (comma-separated)", false},
    {"Submit a form", "Value:", "URL to submit to", false},
}};

// The light and dark subtle fills behind the list.
constexpr qt::Color kListFillLight{245, 242, 239, 255};
constexpr qt::Color kListFillDark{39, 39, 42, 255};

// A trigger missing from kTriggers gives 6, one past the end: it sorts last, and callers clamp the
// result before indexing the labels.
std::size_t trigger_index(Trigger t) {
    return static_cast<std::size_t>(std::find(kTriggers.begin(), kTriggers.end(), t) - kTriggers.begin());
}

void heading(qt::Ui& ui, std::string_view text, const theme::Tokens& t) {
    qt::LabelFont font;
    font.size = kHeadingSize;
    font.family = "semibold";
    widgets::wrapped_text(ui, text, font, t.text.color(), false);
}

// The editor's value box, with the kind's hint painted while it is empty.
void value_box(qt::Ui& row, FieldDraft& d, std::string_view label) {
    // A kind past the table uses the last entry, so the lookup stays in bounds.
    const Kind& kind = kKinds[std::min<std::size_t>(d.action.kind, kKinds.size() - 1)];
    qt::TextEdit edit = d.action.kind == 0 ? qt::TextEdit::multi_line(d.action.text) : qt::TextEdit::single_line(d.action.text);
    // The script box and the one-line box carry different salts, so the toolkit can tell them
    // apart when the kind changes.
    edit.id_salt(d.action.kind == 0 ? "action-script" : "action-value").label(label).desired_width(340);
    if (d.action.kind == 0) {
        edit.desired_rows(3).font(qt::text::FontId{std::string(qt::text::kMonospace), row.style().body_size});
    }
    const qt::Response r = edit.show(row).response;
    if (d.action.text.empty()) {
        const std::string_view hint = kind.fixed_hint ? kind.hint : i18n::t(kind.hint);
        qt::LabelFont font;
        font.size = row.style().body_size;
        // Painted over the box and clipped to it. The hint is not part of the text, so it cannot
        // end up in the action.
        row.ctx().labels().paint(row.painter().with_clip(r.rect), {r.rect.min.x + 6, r.rect.min.y + 5}, hint, font,
                                 row.style().visuals.weak_text, 0);
    }
}

}  // namespace

// Returns the reason when the draft makes no valid action, before the list is touched or the typed
// text cleared, so the user can correct it. An empty result means success.
std::optional<std::string> add_action(FieldDraft& d) {
    auto made = d.action.action();
    if (!made) return made.error();
    // Overwriting needs an edit in progress, a row still in range and the same trigger on that
    // row; otherwise the action is added as a new one.
    if (d.editing && d.editing_row < d.actions.size() && d.actions[d.editing_row].first == *d.editing) {
        d.actions[d.editing_row].second = std::move(*made);
    } else {
        // A trigger holds a list: a second action runs after the ones it has.
        d.actions.emplace_back(d.action_trigger, std::move(*made));
        // The sort must be stable, because rows with equal triggers run in list order. Adding C on
        // Mouse Up to [Mouse Up A, Mouse Exit B] gives A, C, B.
        std::stable_sort(d.actions.begin(), d.actions.end(), [](const auto& a, const auto& b) {
            return trigger_index(a.first) < trigger_index(b.first);
        });
    }
    // Kind and trigger are kept, so a further action of the same sort can be typed right away.
    d.action.text.clear();
    d.editing.reset();
    return std::nullopt;
}

// Unlike a successful add, this also puts the kind and the trigger back to their defaults.
void discard_action(FieldDraft& d) {
    d.action = draft::ActionDraft{};
    d.action_trigger = Trigger::MouseUp;
    d.editing.reset();
}

// Loads scripts only; a row with another kind of action, or one out of range, leaves the editor as
// it was.
void edit_action(FieldDraft& d, std::size_t row) {
    if (row >= d.actions.size()) return;
    const auto* script = std::get_if<FieldAction::JavaScript>(&d.actions[row].second);
    if (!script) return;
    d.action = draft::ActionDraft{script->script, 0};
    d.action_trigger = d.actions[row].first;
    // The trigger is noted beside the row so that add_action can check both before it overwrites
    // anything.
    d.editing = d.actions[row].first;
    d.editing_row = row;
}

void delete_action(FieldDraft& d, std::size_t row) {
    if (row >= d.actions.size()) return;
    // Settles the edit before the rows shift. Deleting the edited row ends the edit; deleting an
    // earlier one moves the position down, so an edit on row 3 follows its script to row 2 when
    // row 1 goes.
    if (d.editing) {
        if (d.editing_row == row) discard_action(d);
        else if (d.editing_row > row) --d.editing_row;
    }
    d.actions.erase(d.actions.begin() + static_cast<std::ptrdiff_t>(row));
}

namespace {

// Looking one row up is enough because add_action keeps equal triggers next to each other.
bool continues_chain(const FieldDraft& d, std::size_t row) {
    return row > 0 && row < d.actions.size() && d.actions[row - 1].first == d.actions[row].first;
}

}  // namespace

// A row out of range gives an empty line. A follow-up row reads "then …" and leaves out the chain
// count, which belongs to the trigger's first row.
std::string action_line(const FieldDraft& d, std::size_t row) {
    if (row >= d.actions.size()) return {};
    const std::string described = d.actions[row].second.describe();
    // An action added behind the trigger's first one runs after it and after its chain.
    if (continues_chain(d, row)) return i18n::fmt(i18n::t("then {action}"), {{"action", described}});
    std::string line = described;
    // Takes the first non-zero count for this trigger: a count of 2 appends ", then 2 more
    // actions".
    for (const auto& [trigger, count] : d.chains) {
        if (trigger != d.actions[row].first || count == 0) continue;
        line += ", ";
        line += i18n::trn(count, "then {n} more action", "then {n} more actions");
        break;
    }
    return line;
}

void actions_tab(qt::Ui& ui, FieldDraft& d, const theme::Tokens& tokens) {
    ui.push_id("actions", [&](qt::Ui& tab) {
        // Read once, so the heading, pickers and buttons agree for the whole frame even if the
        // Update click below ends the edit.
        const bool editing = d.editing.has_value();
        heading(tab, i18n::t(editing ? "Edit Action" : "Add an Action"), tokens);
        const std::array<std::string_view, 2> labels{i18n::t("Select Trigger:"), i18n::t("Select Action:")};
        const Kind& kind = kKinds[std::min<std::size_t>(d.action.kind, kKinds.size() - 1)];
        const std::string_view value_label = i18n::t(kind.value_label);
        const std::array<std::string_view, 3> all{labels[0], labels[1], value_label};
        // Measured over all three labels, so the picker rows and the value row share one column
        // width.
        const float lw = parts::label_column(tab, all);
        tab.push_id("editor", [&](qt::Ui& grid) {
            grid.set_spacing({kColumnGap, 8});
            // The pickers are off during an edit: add_action replaces the action of a row but not
            // its trigger, and edit_action loads only scripts.
            grid.add_enabled_ui(!editing, [&](qt::Ui& pickers) {
                pickers.set_spacing({kColumnGap, 8});
                parts::grid_row(pickers, labels[0], lw, kColumnGap, [&](qt::Ui& row) {
                    std::array<std::string_view, 6> names{};
                    for (std::size_t i = 0; i < names.size(); ++i) names[i] = i18n::t(kTriggerLabels[i]);
                    const std::size_t at = std::min(trigger_index(d.action_trigger), names.size() - 1);
                    if (auto i = parts::choice(row, "action-trigger", names[at], names, at, 220, labels[0]))
                        d.action_trigger = kTriggers[*i];
                });
                parts::grid_row(pickers, labels[1], lw, kColumnGap, [&](qt::Ui& row) {
                    std::array<std::string_view, 8> names{};
                    for (std::size_t i = 0; i < names.size(); ++i) names[i] = i18n::t(kKinds[i].label);
                    const std::size_t at = std::min<std::size_t>(d.action.kind, names.size() - 1);
                    if (auto i = parts::choice(row, "action-kind", names[at], names, at, 220, labels[1]))
                        d.action.kind = static_cast<std::uint8_t>(*i);
                });
            });
            parts::grid_row(grid, value_label, lw, kColumnGap, [&](qt::Ui& row) { value_box(row, d, value_label); });
        });
        // The refusal is kept in the toolkit's memory under this id, so it stays visible in later
        // frames until an add succeeds or the edit is discarded.
        const qt::Id message_id = tab.make_id("message");
        qt::Memory& memory = tab.ctx().memory();
        tab.horizontal([&](qt::Ui& row) {
            row.set_spacing({8, row.spacing().y});
            row.set_spacing({8, 0});
            if (widgets::pill_button_marked(row, i18n::t(editing ? "Update" : "Add"), true, false).clicked()) {
                if (auto refused = add_action(d)) memory.insert_temp(message_id, *refused);
                else memory.remove(message_id);
            }
            // The test on `editing` comes first, so the Discard button is not even drawn when
            // adding.
            if (editing && widgets::pill_button_marked(row, i18n::t("Discard"), false, false).clicked()) {
                discard_action(d);
                memory.remove(message_id);
            }
        });
        // The message is stored untranslated and looked up at each drawing.
        if (const std::string* message = memory.get_temp<std::string>(message_id)) {
            qt::LabelFont font;
            font.size = tab.style().body_size;
            widgets::wrapped_text(tab, i18n::t(*message), font, tokens.text_secondary.color(), false);
        }
        tab.add_space(8);
        heading(tab, i18n::t("Actions"), tokens);
        // The framed list: 8 points inside, corners of 6, the subtle fill.
        const qt::Vec2 at = tab.cursor();
        const float width = tab.available_size().x;
        const qt::Id frame_id = tab.make_id("list-frame");
        // The fill has to be painted before the rows that lie on it, when their height is not yet
        // known, so the height of the previous frame is used; the first frame has 0.
        const float last_height = memory.get_temp_or<float>(frame_id, 0);
        const qt::Rect frame = qt::Rect::from_min_size(at, {width, last_height});
        tab.painter().rect_filled(frame, qt::CornerRadius::same(6), tokens.dark ? kListFillDark : kListFillLight);
        std::optional<std::size_t> edit, remove;
        // The very large height lets the rows take what they need; the 16 is the 8-point margin on
        // both sides.
        qt::Ui inner = tab.child_ui(qt::Rect::from_min_size({at.x + 8, at.y + 8}, {width - 16, 1e6f}),
                                    qt::Flow::TopDown, tab.make_id("list"));
        if (d.actions.empty()) {
            qt::LabelFont font;
            font.size = inner.style().body_size;
            widgets::wrapped_text(inner, i18n::t("No actions"), font, tokens.text_secondary.color(), false);
        }
        for (std::size_t i = 0; i < d.actions.size(); ++i) {
            // The row number gives each line its own id scope, since the buttons carry the same
            // text in every row.
            inner.push_id(std::to_string(i), [&](qt::Ui& line) {
                line.horizontal([&](qt::Ui& row) {
                    row.set_spacing({8, row.spacing().y});
                    const std::size_t t = std::min(trigger_index(d.actions[i].first), kTriggerLabels.size() - 1);
                    row.set_spacing({12, row.spacing().y});
                    row.label(i18n::t(kTriggerLabels[t]));
                    row.label(action_line(d, i));
                    // Laid out from the right edge, so Delete stands outermost and Edit, where
                    // there is one, to its left.
                    row.horizontal_rtl([&](qt::Ui& right) {
                        if (right.button(i18n::t("Delete")).clicked()) remove = i;
                        if (std::holds_alternative<FieldAction::JavaScript>(d.actions[i].second)) {
                            // Off during an edit, as loading another script would overwrite the
                            // one being typed.
                            right.add_enabled_ui(!editing, [&](qt::Ui& e) {
                                if (e.button(i18n::t("Edit")).clicked()) edit = i;
                            });
                        }
                    });
                });
            });
        }
        // Measured from the frame's top, so the upper margin is already included and only the
        // lower 8 is added: rows 60 high give a frame of 76.
        const float height = inner.min_rect().max.y - at.y + 8;
        memory.insert_temp(frame_id, height);
        tab.advance(qt::Rect{at, {at.x + width, at.y + height}});
        // Carried out after the whole list is drawn.
        if (edit) edit_action(d, *edit);
        else if (remove) delete_action(d, *remove);
    });
}

}  // namespace quorvant_ui::tools::prepare::tabs
