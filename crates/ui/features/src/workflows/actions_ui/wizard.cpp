// The Action Wizard: the list of every action with the selected one's steps, and the editor of
// one user action. The list of actions is read afresh every frame; the wizard changes the user
// actions in place, and the settings store them when they are next saved.

#include "quorvant_ui/workflows/action_wizard.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "morvo_ui/combo.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/actions_ui.hpp"
#include "quorvant_ui/workflows/js_state.hpp"

#include <algorithm>
#include <string>

namespace quorvant_ui::workflows::actions_ui {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_engine::actions::Action;
using quorvant_engine::actions::Step;

// kListColumn is kListWidth less the padding on both sides: 220 - 2 * 6 = 208. Change the three
// together.
constexpr float kListWidth = 220, kListColumn = 208, kListMin = 260;
constexpr float kFieldWidth = 320, kArgumentWidth = 220, kComboWidth = 240;
constexpr float kPad = 6;

void heading(qt::Ui& ui, std::string_view text, float size) { dialogs::parts::title(ui, text, size); }

qt::Color hint_colour(qt::Ui& ui) { return theme::Tokens::get(ui.ctx()).text_muted.color(); }

// Built-in names are translation keys, while a user's own name is shown as typed. Selection and
// lookup use the untranslated a.name, so this text is for display only.
std::string_view shown_name(const Action& a) { return a.builtin ? i18n::t(a.name) : std::string_view(a.name); }

// Text made only of whitespace gives an empty string. Otherwise the last search must succeed
// because the first did: in "  Scan " they find 2 and 5, so 5 - 2 + 1 = 4 characters are kept.
std::string trimmed(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(kSpace) - first + 1));
}

// `contents` on the theme's subtle fill, framed, at `width` (the available width when 0) and at
// least `min_height` tall. The fill's place is kept in the draw order before the contents and
// filled once their size is known.
void framed(qt::Ui& ui, float width, float min_height, const std::function<void(qt::Ui&)>& contents) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    // Four vertices and six indices are what the rectangle's mesh below uses; keep these numbers
    // in step with it.
    const qt::ShapeSlot slot = ui.painter().reserve_slot(qt::kWhiteTexture, 4, 6);
    const qt::Vec2 at = ui.cursor();
    const float w = width > 0 ? width : ui.available_size().x;
    qt::Rect used;
    // The height is not known yet, so the contents may use everything down to the bottom of the
    // parent. What they really took is read back into `used`.
    ui.put(qt::Rect{{at.x + kPad, at.y + kPad}, {at.x + w - kPad, ui.max_rect().max.y}}, [&](qt::Ui& in) {
        contents(in);
        used = in.min_rect();
    });
    // The frame ends below the contents plus padding, but never above min_height or the two
    // paddings. With no minimum and no contents it is still 12 tall.
    const float bottom = std::max({used.max.y + kPad, at.y + min_height, at.y + 2 * kPad});
    const qt::Rect r{at, {at.x + w, bottom}};
    qt::Mesh m;
    const qt::Color fill = t.sunken.color();
    for (const qt::Vec2 p : {r.min, qt::Vec2{r.max.x, r.min.y}, r.max, qt::Vec2{r.min.x, r.max.y}})
        m.vertices.push_back({p, {0, 0}, fill});
    // Two triangles sharing the diagonal from corner 0 to corner 2 fill the rectangle.
    m.indices = {0, 1, 2, 0, 2, 3};
    (void)ui.painter().fill_slot(slot, m);
    ui.painter().rect_stroke(r, qt::CornerRadius::same(0), qt::Stroke{1, t.border.color()}, qt::StrokeKind::Inside);
    // Reserves the whole frame in the parent, including padding and any height added by
    // min_height, so that what follows is laid out clear of it.
    ui.allocate_space(r.size());
}

// One selectable entry; true when clicked.
bool entry(qt::Ui& ui, std::string_view text, std::string_view key, bool selected) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    qt::LabelFont font;
    font.size = ui.style().body_size;
    const float h = std::max(ui.style().spacing.interact_height, 24.0f);
    const qt::Response r = ui.allocate_with_id(ui.make_id("action").with(key), {ui.available_size().x, h},
                                               qt::Sense::clicks());
    if (selected || r.hovered) {
        ui.painter().rect_filled(r.rect, qt::CornerRadius::same(4),
                                 selected ? t.accent_wash.color() : t.hover.color());
    }
    const qt::Vec2 ts = ui.ctx().labels().measure(text, font, 0);
    // The text is clipped to the row, so a long name is cut off at the edge and does not run into
    // the neighbouring column.
    ui.ctx().labels().paint(ui.painter().with_clip(r.rect), {r.rect.min.x + kPad, r.rect.center().y - ts.y / 2},
                            text, font, selected ? t.accent_strong.color() : t.text.color(), 0);
    ui.access_node(r, qt::Role::ListItem, text).selected = selected;
    return r.clicked();
}

// `number` is shown as given, so callers pass a count from one. A watermark step in third place
// with the text "DRAFT" reads "3. Add watermark: DRAFT"; the colon is left out when the step
// carries no text or its text is empty.
std::string step_line(std::size_t number, const Step& step) {
    std::string line = std::to_string(number) + ". " + std::string(i18n::t(label(step)));
    if (step.carries_text() && !step.text.empty()) line += ": " + step.text;
    return line;
}

// The pointer leads into `saved`, so writing through it changes the stored action. It must not be
// kept across a push_back or an erase. The first match wins, and null means no user action has
// that name.
Action* user_action(std::vector<Action>& saved, std::string_view name) {
    const auto it = std::find_if(saved.begin(), saved.end(),
                                 [&](const Action& a) { return a.name == name; });
    return it == saved.end() ? nullptr : &*it;
}

// One entry of the combo's list; true when clicked.
bool combo_entry(qt::Ui& ui, std::string_view text, std::size_t index, bool current) {
    return entry(ui, text, std::to_string(index), current);
}

}  // namespace

// Built-ins come first, followed by copies of the user's actions. The flag is cleared on each
// copy, so a saved action can't pass for a built-in and have its name translated.
std::vector<Action> all_actions(const std::vector<Action>& saved) {
    auto out = quorvant_engine::actions::builtin();
    for (const auto& a : saved) {
        out.push_back(a);
        out.back().builtin = false;
    }
    return out;
}

// Draws the list and acts on its buttons. The selection is held as a name, not an index or a
// pointer, because the combined list is rebuilt on every call. `all` stays unchanged even when
// Delete alters `saved`, so pointers returned by `named` remain valid until the function returns.
void body(qt::Ui& ui, Wizard& w, std::vector<Action>& saved, const StartAction& start_action,
          bool& close) {
    // 2.1
    heading(ui, i18n::t("Action Wizard"), 18);
    ui.add_space(8);
    // 2.2
    const std::vector<Action> all = all_actions(saved);
    const auto named = [&](const std::optional<std::string>& name) -> const Action* {
        if (!name) return nullptr;
        const auto it = std::find_if(all.begin(), all.end(), [&](const Action& a) { return a.name == *name; });
        return it == all.end() ? nullptr : &*it;
    };
    // Repairs a selection that is unset or names an action that no longer exists, as after a
    // delete. The first action is taken, so the selection is empty only when there are no actions.
    if (!named(w.selected)) {
        if (all.empty()) w.selected.reset();
        else w.selected = all.front().name;
    }
    // 2.3–2.5
    std::optional<std::string> clicked;
    ui.horizontal([&](qt::Ui& row) {
        row.vertical([&](qt::Ui& left) {
            framed(left, kListWidth, kListMin + 2 * kPad, [&](qt::Ui& list) {
                list.put(qt::Rect::from_min_size(list.cursor(), {kListColumn, list.max_rect().height()}),
                         [&](qt::Ui& col) {
                             for (std::size_t i = 0; i < all.size(); ++i) {
                                 const Action& a = all[i];
                                 // The index keeps the ids of two actions apart even if they share
                                 // a name.
                                 col.push_id(std::to_string(i), [&](qt::Ui& keyed) {
                                     if (entry(keyed, shown_name(a), a.name, w.selected == a.name)) clicked = a.name;
                                 });
                             }
                         });
            });
        });
        row.add_space(16);
        row.vertical([&](qt::Ui& right) {
            const Action* a = named(w.selected);
            if (!a) return;
            heading(right, shown_name(*a), 15);
            if (!a->description.empty()) {
                dialogs::parts::wrapped(right, a->builtin ? i18n::t(a->description) : std::string_view(a->description),
                                        hint_colour(right));
            }
            right.add_space(6);
            heading(right, i18n::t("Steps"), 13);
            for (std::size_t i = 0; i < a->steps.size(); ++i) right.label(step_line(i + 1, a->steps[i]));
        });
    });
    if (clicked) w.selected = clicked;
    // 2.6
    ui.add_space(10);
    // Looks in `saved`, not in the combined list, because only the user's actions can be edited or
    // deleted. It uses the selection as updated by this frame's click.
    const bool mine = w.selected && user_action(saved, *w.selected);
    ui.horizontal([&](qt::Ui& row) {
        if (row.button(i18n::t("New Action\u2026")).clicked()) {
            // The missing old name marks a new action: on save, it is appended instead of
            // replacing one.
            w.editing.emplace(std::nullopt, Action{});
        }
        if (mine) {
            if (row.button(i18n::t("Edit\u2026")).clicked()) {
                // The editor gets a copy, so nothing in `saved` changes until Save, and Cancel
                // only has to discard the copy.
                w.editing.emplace(*w.selected, *user_action(saved, *w.selected));
            }
            if (row.button(i18n::t("Delete")).clicked()) {
                const auto it = std::find_if(saved.begin(), saved.end(),
                                             [&](const Action& a) { return a.name == *w.selected; });
                if (it != saved.end()) saved.erase(it);
                // The next frame finds nothing selected and falls back to the first action.
                w.selected.reset();
            }
        }
        // Laid out from the right, so Start, added first, sits at the outer edge with Close to its
        // left.
        row.horizontal_rtl([&](qt::Ui& end) {
            end.set_spacing({8, 0});
            const std::string_view start = i18n::tc("action wizard", "Start");
            if (widgets::pill_button_marked(end, start, true, false).clicked()) {
                close = true;
                // The action passed here lives in `all`, which ends with this call. A callback
                // that starts work outlasting it must copy the action. `close` is set even when
                // nothing is selected.
                if (const Action* a = named(w.selected)) start_action(*a);
            }
            if (widgets::pill_button_marked(end, i18n::t("Close"), false, false).clicked()) close = true;
        });
    });
}

// Draws and applies the editor for the working copy in w.editing. Nothing reaches `saved` before
// the Save branch at the end; until then typing, adding and removing steps change the copy alone.
void edit_body(qt::Ui& ui, Wizard& w, std::vector<Action>& saved, bool& close) {
    (void)close;  // the editor closes nothing: Save and Cancel go back to the list
    if (!w.editing) return;
    // Both names are references into w.editing, so they die when it is reset. That is why each
    // reset comes last in its branch.
    auto& [old_name, action] = *w.editing;
    // 3.1
    heading(ui, i18n::t(old_name ? "Edit Action" : "New Action"), 18);
    ui.add_space(8);
    // 3.2 Two rows of label and field; the label is the field's accessible name.
    ui.push_id("action-edit", [&](qt::Ui& grid) {
        const std::string_view name_label = i18n::t("Action name:");
        const std::string_view description_label = i18n::t("Description:");
        qt::LabelFont font;
        font.size = grid.style().body_size;
        const float label_w = std::max(grid.ctx().labels().measure(name_label, font, 0).x,
                                       grid.ctx().labels().measure(description_label, font, 0).x);
        const auto line = [&](std::string_view caption, std::string& value, std::string_view salt) {
            grid.horizontal([&](qt::Ui& row) {
                row.label(caption);
                // Pads each caption to the wider of the two, plus a gap of 12, so that the fields
                // line up in either language. With captions 70 and 90 wide, the first gets 20 + 12
                // and the second 0 + 12.
                row.add_space(std::max(0.0f, label_w - row.min_rect().width()) + 12);
                (void)qt::TextEdit::single_line(value).id_salt(salt).label(caption).desired_width(kFieldWidth).show(row);
            });
        };
        line(name_label, action.name, "name");
        grid.add_space(8);
        line(description_label, action.description, "description");
    });
    // 3.3
    ui.add_space(6);
    heading(ui, i18n::t("Steps"), 13);
    // Only the index is noted while drawing. Erasing inside the loop would shift the steps still
    // to be drawn and leave `step` referring to the wrong element or past the end.
    std::optional<std::size_t> removed;
    framed(ui, 0, 0, [&](qt::Ui& panel) {
        if (action.steps.empty()) {
            panel.label_sized(i18n::t("Add the steps this action runs, in order."), panel.style().body_size,
                              hint_colour(panel));
            return;
        }
        for (std::size_t i = 0; i < action.steps.size(); ++i) {
            Step& step = action.steps[i];
            // Every argument field uses the same id salt, so the row index is what keeps their ids
            // apart.
            panel.push_id(std::to_string(i), [&](qt::Ui& keyed) {
                keyed.horizontal([&](qt::Ui& row) {
                    row.label(std::to_string(i + 1) + ". " + std::string(i18n::t(label(step))));
                    if (step.carries_text()) {
                        row.add_space(8);
                        (void)qt::TextEdit::single_line(step.text)
                            .id_salt("argument")
                            .label(i18n::t(label(step)))
                            .desired_width(kArgumentWidth)
                            .show(row);
                    }
                    row.add_space(8);
                    if (row.button(i18n::t("Remove")).clicked()) removed = i;
                });
            });
            panel.add_space(4);
        }
    });
    if (removed && *removed < action.steps.size()) {
        action.steps.erase(action.steps.begin() + static_cast<std::ptrdiff_t>(*removed));
    }
    // 3.4 The add row: the kind chosen last stays on the combo's face.
    const std::vector<Step> kinds = Step::all();
    ui.add_space(8);
    ui.horizontal([&](qt::Ui& row) {
        using morvo_ui::combo::ComboBox;
        // The remembered choice is clamped to the list, so a value beyond the end selects the last
        // kind.
        const std::size_t current = std::min<std::size_t>(w.add_choice, kinds.size() - 1);
        std::optional<std::size_t> chosen;
        const qt::Response r = ComboBox::with("add-step", "")
                                   .selected_text(i18n::t(label(kinds[current])))
                                   .width(kComboWidth)
                                   .close_behavior(morvo_ui::combo::CloseBehavior::ClickOutside)
                                   .show_ui(row, [&](qt::Ui& list) {
                                       for (std::size_t i = 0; i < kinds.size(); ++i) {
                                           if (combo_entry(list, i18n::t(label(kinds[i])), i, i == current)) chosen = i;
                                       }
                                   })
                                   .response;
        // The combo is created with an empty label, so its accessible name is filled in here, once
        // its node exists.
        if (qt::AccessNode* n = row.ctx().access().get_mut(r.id)) n->label = std::string(i18n::t("Step to add"));
        if (chosen) {
            w.add_choice = *chosen;
            // The popup closes by itself only on a click outside it, so a choice made inside must
            // close it. The id is rebuilt from this row and the same "add-step" key given to the
            // combo; the two strings must stay equal.
            row.ctx().close_popup(ComboBox::popup_id(ComboBox::button_id(row.id(), "add-step")));
        }
        row.add_space(8);
        if (row.button(i18n::t("Add Step")).clicked()) {
            // Reads w.add_choice again because `current` was fixed before this frame's choice. The
            // text is cleared so the new step starts with an empty argument; the step list above
            // was already drawn and shows it on the next frame.
            Step added = kinds[std::min<std::size_t>(w.add_choice, kinds.size() - 1)];
            added.text.clear();
            action.steps.push_back(std::move(added));
        }
    });
    // 3.5 A built-in's name is always taken; a user action's unless it is the one edited.
    ui.add_space(10);
    // The checks below and the stored name use the trimmed text, while the field keeps what was
    // typed. " Archive " therefore clashes with "Archive", but "archive" does not, as the
    // comparison is exact.
    const std::string name = trimmed(action.name);
    const std::vector<Action> builtins = quorvant_engine::actions::builtin();
    // Lookups by name take the first match in a list that starts with the built-ins, so a user
    // action under a built-in's name could not be reached through them.
    const bool builtin_name = std::any_of(builtins.begin(), builtins.end(), [&](const Action& a) { return a.name == name; });
    // While "Archive" is being edited, keeping that name is allowed, but changing it to the name
    // of another saved action is refused. A new action has no old name and so gets no exception.
    const bool user_name = std::any_of(saved.begin(), saved.end(), [&](const Action& a) {
        return a.name == name && !(old_name && *old_name == name);
    });
    const bool taken = builtin_name || user_name;
    if (taken) {
        ui.label_sized(i18n::t("An action with this name already exists."), ui.style().body_size, hint_colour(ui));
        ui.add_space(6);
    }
    // Only a taken name is explained on screen; an empty name or an empty step list just leaves
    // Save disabled.
    const bool can_save = !taken && !name.empty() && !action.steps.empty();
    // 3.6–3.8
    bool save = false, cancel = false;
    dialogs::parts::buttons(ui, [&](qt::Ui& row) {
        row.add_enabled_ui(can_save, [&](qt::Ui& in) {
            save = widgets::pill_button_marked(in, i18n::t("Save"), true, false).clicked();
        });
        cancel = widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked();
    });
    if (save && can_save) {
        Action stored = std::move(action);
        stored.name = name;
        stored.builtin = false;
        // The entry is found by its old name because `saved` still holds it unrenamed. Replacing
        // it in place keeps its position in the list. If that entry has gone in the meantime, the
        // result is appended, like a new action.
        Action* replaced = old_name ? user_action(saved, *old_name) : nullptr;
        if (replaced) *replaced = std::move(stored);
        else saved.push_back(std::move(stored));
        // Selecting by the stored name makes the list open on the action just saved, also after a
        // rename.
        w.selected = name;
        w.editing.reset();
    } else if (cancel) {
        w.editing.reset();
    }
}

}  // namespace quorvant_ui::workflows::actions_ui
