// The comment properties dialog's body: the title, the three tabs, the lock and make-default
// toggles. Every control writes into the draft only; the host's finish applies it after OK.

#include "quorvant_ui/dialogs/comment_props.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "morvo_ui/combo.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/comments/swatches.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace quorvant_ui::dialogs::comment_props {
namespace {

namespace qt = quorvant_toolkit;
namespace sw = tools::comments::menu;
using quorvant_annot::LineEnding;
using quorvant_annot::NoteIcon;
using quorvant_render::inspect::Annotation;

// The label column has a fixed width so that the controls of all rows start at the same x.
constexpr float kLabelColumn = 110;
constexpr float kColumnGap = 12;
constexpr float kRowGap = 10;
constexpr float kFieldWidth = 280;
constexpr float kEndingWidth = 188;

constexpr std::array<std::pair<Tab, std::string_view>, 3> kTabs{{
    {Tab::Appearance, "Appearance"},
    {Tab::General, "General"},
    {Tab::ReviewHistory, "Review History"},
}};

// A cell exactly `width` points wide at the cursor, under an id of its own.
void cell(qt::Ui& ui, float width, std::string_view salt, const std::function<void(qt::Ui&)>& f) {
    const qt::Vec2 at = ui.cursor();
    // The height is practically unlimited, so the content decides how tall the cell gets.
    qt::Ui col = ui.child_ui(qt::Rect::from_min_size(at, {width, 1e6f}), qt::Flow::TopDown,
                             ui.make_id(salt));
    f(col);
    // Moves the parent on by the full width whatever the content used, which is what lines the
    // columns up. The max keeps the height from going negative if the cell's content reported a
    // bottom edge above its start.
    ui.advance(qt::Rect{at, {at.x + width, std::max(at.y, col.min_rect().max.y)}});
}

// One grid row: the translated label, the gap, then the control.
void row(qt::Ui& ui, std::string_view english, const std::function<void(qt::Ui&)>& control) {
    // Every row uses the salts "label" and "value", so the English label serves as the key that
    // keeps their ids apart. Two rows in one tab therefore need different labels.
    ui.push_id(english, [&](qt::Ui& keyed) {
        keyed.horizontal([&](qt::Ui& r) {
            cell(r, kLabelColumn, "label", [&](qt::Ui& c) { c.label(i18n::t(english)); });
            r.add_space(kColumnGap);
            // The value cell takes the rest of the line, held at zero when the window is narrower
            // than the label column and gap.
            cell(r, std::max(0.0f, r.available_size().x), "value", control);
        });
    });
    ui.add_space(kRowGap);
}

void muted(qt::Ui& ui, std::string_view text) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    parts::wrapped(ui, text, t.text_muted.color());
}

// A combo box of `count` choices named by `name`; sets `current` to the one clicked.
template <class T>
void choices(qt::Ui& ui, std::string_view salt, T& current, std::size_t count,
             const std::function<std::string(T)>& name) {
    using morvo_ui::combo::ComboBox;
    bool chosen = false;
    ComboBox::with(salt, "")
        .selected_text(name(current))
        .width(kEndingWidth)
        .close_behavior(morvo_ui::combo::CloseBehavior::ClickOutside)
        .show_ui(ui, [&](qt::Ui& list) {
            for (std::size_t i = 0; i < count; ++i) {
                // Turns the index straight into a value, so T's values must run from 0 to count -
                // 1 without gaps.
                const T value(static_cast<typename T::Value>(i));
                if (list.button(name(value), qt::ButtonClass::Frameless).clicked()) {
                    current = value;
                    chosen = true;
                }
            }
        });
    // The list closes once a choice is taken; a click elsewhere closes it unchosen.
    if (chosen) ui.ctx().close_popup(ComboBox::popup_id(ComboBox::button_id(ui.id(), salt)));
}

// Shows a row only for properties the comment has, so an absent icon, font size, border width or
// set of endings gives no control. Each control writes into the draft.
void appearance_tab(qt::Ui& ui, PropsDraft& d) {
    Props& p = d.props;
    if (!p.redrawable) {
        muted(ui, i18n::t("This comment's appearance can't be changed yet."));
        ui.add_space(6);
    }
    // For a comment that can't be redrawn the rows are still drawn, but disabled, so its current
    // look can be read under the note above.
    ui.add_enabled_ui(p.redrawable, [&](qt::Ui& grid) {
        if (p.icon) {
            row(grid, "Icon", [&](qt::Ui& c) {
                choices<NoteIcon>(c, "icon", *p.icon, NoteIcon::kCount,
                                  [](NoteIcon i) { return std::string(i.name()); });
            });
        }
        row(grid, "Colour", [&](qt::Ui& c) {
            // An empty result means nothing was picked this frame, and the colour stays as it was.
            if (auto picked = sw::swatch_grid(c, p.color)) p.color = *picked;
        });
        if (p.fillable) {
            row(grid, "Fill colour", [&](qt::Ui& c) {
                const sw::FillChoice f = sw::fill_picker(c, p.fill);
                // Only these two kinds touch the fill: one clears it, the other sets it. Any other
                // result leaves the draft alone, which is the case in a frame without a click.
                if (f.kind == sw::FillChoice::Kind::NoFill) p.fill.reset();
                if (f.kind == sw::FillChoice::Kind::Chosen) p.fill = f.colour;
            });
        }
        if (p.font_size) {
            row(grid, "Font size", [&](qt::Ui& c) {
                c.horizontal([&](qt::Ui& r) {
                    (void)r.drag_value(*p.font_size, 0.5, 1, 400);
                    r.label(i18n::t(" pt"));
                });
            });
        }
        row(grid, "Opacity", [&](qt::Ui& c) {
            // The slider works on a copy in percent, written back only on a change. Storing it in
            // every frame would let the conversion nudge an opacity nobody moved.
            double percent = p.opacity * 100;
            qt::SliderOptions o;
            o.min = 0;
            o.max = 100;
            o.step = 1;
            o.suffix = "%";
            if (qt::slider(c, i18n::t("Opacity"), percent, o).changed()) p.opacity = percent / 100;
        });
        if (p.border_width) {
            row(grid, "Thickness", [&](qt::Ui& c) {
                qt::SliderOptions o;
                // A font size is the sign of a comment with text, whose border may go down to 0;
                // others stop at 0.5. apply_default() uses the same two floors, chosen by tool.
                o.min = p.font_size ? 0.0 : 0.5;
                o.max = 12;
                o.step = 0.5;
                o.suffix = " pt";
                // A local copy again, so a stored width is replaced only when the slider reports a
                // change.
                double w = *p.border_width;
                if (qt::slider(c, i18n::t("Thickness"), w, o).changed()) p.border_width = w;
            });
        }
        if (p.line_endings) {
            row(grid, "Line ending", [&](qt::Ui& c) {
                c.horizontal([&](qt::Ui& r) {
                    for (std::size_t i = 0; i < p.line_endings->size(); ++i) {
                        // All the boxes share one row, so each needs its own salt, "ending0",
                        // "ending1" and so on, or their lists would share one popup.
                        const std::string salt = "ending" + std::to_string(i);
                        choices<LineEnding>(r, salt, (*p.line_endings)[i], LineEnding::kCount,
                                            [](LineEnding e) { return ending_label(e); });
                    }
                });
            });
        }
    });
}

// Edits `text` in place, so the draft follows each keystroke. The limit is the constant draft_of()
// cuts to, and the English label doubles as the field's id salt.
void text_row(qt::Ui& ui, std::string_view english, std::string& text) {
    row(ui, english, [&](qt::Ui& c) {
        (void)qt::TextEdit::single_line(text)
            .id_salt(english)
            .label(i18n::t(english))
            .char_limit(kFieldBytes)
            .desired_width(kFieldWidth)
            .show(c);
    });
}

void general_tab(qt::Ui& ui, PropsDraft& d) {
    text_row(ui, "Author", d.props.author);
    text_row(ui, "Subject", d.props.subject);
    row(ui, "Modified", [&](qt::Ui& c) {
        // Shown for reading only, with a dash when the comment carries no date.
        const auto& m = d.props.modified;
        if (m) c.label(quorvant_render::inspect::core::pretty_date(*m));
        else c.label("\u2014");
    });
}

void history_tab(qt::Ui& ui, std::span<const ReviewEntry> entries) {
    if (entries.empty()) {
        muted(ui, i18n::t("No status has been set."));
        return;
    }
    for (const ReviewEntry& e : entries) {
        // An entry without a date gets an empty string instead of being passed to pretty_date;
        // review_history() turns a missing date into one.
        const std::string date = e.date.empty() ? std::string()
                                                : quorvant_render::inspect::core::pretty_date(e.date);
        ui.label(std::string(i18n::t(e.state)) + " \u2014 " + e.author + "  " + date);
    }
}

}  // namespace

// Draws the whole dialog for one frame and returns false if there was nothing to draw. All lasting
// state, including the open tab, lives in the draft.
bool body(qt::Ui& ui, PropsDraft* draft, const quorvant_engine::document::Document* doc,
          Pending& pending) {
    // Without a draft or a document there is nothing to show, so the host is asked to close the
    // dialog and no widget is drawn.
    if (!draft || !doc) {
        pending.close = true;
        return false;
    }
    PropsDraft& d = *draft;
    const auto& annotations = doc->info.annotations;

    const std::string kind(i18n::t(subtype_label(d.props.subtype)));
    parts::title(ui, i18n::fmt(i18n::t("{kind} Properties"), {{"kind", kind}}), 18);
    ui.add_space(6);
    ui.horizontal([&](qt::Ui& tabs) {
        for (const auto& [tab, english] : kTabs) {
            // The tab changes before the switch below runs, so the clicked tab's content appears
            // in the same frame.
            if (widgets::mode_tab(tabs, i18n::t(english), d.tab == tab).clicked()) d.tab = tab;
        }
    });
    ui.separator();
    ui.add_space(6);
    switch (d.tab) {
    case Tab::Appearance: appearance_tab(ui, d); break;
    case Tab::General: general_tab(ui, d); break;
    // The history is gathered from the document in every frame rather than kept in the draft, so a
    // status added while the dialog is open shows up.
    case Tab::ReviewHistory: history_tab(ui, review_history(annotations, d.page, d.id)); break;
    }
    ui.add_space(12);
    // Only the presence of a tool matters here. The endings can turn a line into an arrow, but
    // they never decide whether there is a tool at all.
    const bool has_tool =
        default_tool(annotations, d.page, d.id, d.props.line_endings).has_value();
    ui.horizontal([&](qt::Ui& r) {
        (void)widgets::check_box(r, d.props.locked, i18n::t("Locked"));
        r.add_space(16);
        // Making the look a default needs both a look that can be changed and a tool to store it
        // for. The lock box beside it stays enabled, so a locked comment can be unlocked from
        // here.
        r.add_enabled_ui(d.props.redrawable && has_tool, [&](qt::Ui& in) {
            (void)widgets::check_box(in, d.make_default, i18n::t("Make Properties Default"));
        });
    });
    return true;
}

}  // namespace quorvant_ui::dialogs::comment_props
