// The stamp palette's section of the user's own stamps and the "Create Custom Stamp" dialog.

#include <algorithm>
#include <optional>
#include <string>

#include "morvo_ui/combo.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/services/dialog_pending.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/section_seams.hpp"
#include "quorvant_ui/tools/stamps_ui.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::tools::stamps_ui {

namespace {

namespace qt = quorvant_toolkit;

constexpr float kButtonHeight = 28;
// field() passes this margin to the text edit and also offsets the hint by it, so the hint starts
// where typed text would.
constexpr qt::Vec2 kFieldMargin{10, 6};
// The height is also that of the label cell in create_body's rows, which keeps each label centred
// on its field.
constexpr float kFieldWidth = 200, kFieldHeight = 30;

// The category headings and the dialog's source line share this colour.
qt::Color heading_colour(const theme::Tokens& t) { return t.text_secondary.color(); }

// A full-width selectable button, at least 28 points high, labelled with the user's text.
qt::Response stamp_button(qt::Ui& ui, std::size_t index, const std::string& name, bool selected) {
    // The button takes the available width but grows for a longer name instead of cutting it: with
    // 180 available, a text 200 wide and a padding of 8, it is 216 wide.
    const qt::Style& st = ui.style();
    qt::LabelFont font;
    font.size = st.body_size;
    const qt::Vec2 ts = ui.ctx().labels().measure(name, font, 0);
    const float pad = st.spacing.button_padding.x;
    const qt::Vec2 size{std::max(ui.available_size().x, ts.x + 2 * pad),
                        std::max(ts.y + 2 * st.spacing.button_padding.y, kButtonHeight)};
    // The id is built from the index, so two stamps with the same name still get different ids. It
    // names a position in the list, not a stamp, because a deletion moves later stamps down.
    const qt::Response r = ui.allocate_with_id(ui.make_id("custom_stamp").with(std::to_string(index)),
                                               size, qt::Sense::clicks());
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const qt::Painter p = ui.painter();
    // Selection takes precedence over hovering; a button that is neither gets no background.
    if (selected || r.hovered) {
        p.rect_filled(r.rect, qt::CornerRadius::same(4),
                      selected ? t.accent_wash.color() : t.hover.color());
    }
    // Right to left, the text ends one padding before the right edge: in a button from 0 to 200
    // with padding 8 and a text 50 wide, x is 142 instead of 8.
    const float x = ui.right_to_left() ? r.rect.max.x - pad - ts.x : r.rect.min.x + pad;
    ui.ctx().labels().paint(p, {x, r.rect.center().y - ts.y / 2}, name, font,
                            selected ? t.accent_strong.color() : t.text.color(), 0);
    // The label is painted by hand, so the role, the name and the selected state are put on the
    // access node explicitly.
    qt::AccessNode& n = ui.access_node(r, qt::Role::Button, name);
    n.selected = selected;
    return r;
}

// A single-line field of the dialog's grid, labelled `english` for accessibility; `hint` shows
// while it is empty.
void field(qt::Ui& ui, std::string_view salt, std::string_view english, std::string& text,
           std::optional<std::string_view> hint) {
    const qt::TextEditOutput out = qt::TextEdit::single_line(text)
                                       .id_salt(salt)
                                       .label(i18n::t(english))
                                       .desired_width(kFieldWidth)
                                       .min_height(kFieldHeight)
                                       .margin(kFieldMargin)
                                       .show(ui);
    // The hint is only painted over the field and never enters `text`, so can_create still sees an
    // empty string while it shows.
    if (hint && text.empty()) {
        qt::LabelFont font;
        font.size = ui.style().body_size;
        const qt::Vec2 ts = ui.ctx().labels().measure(*hint, font, 0);
        const qt::Rect r = out.response.rect;
        ui.ctx().labels().paint(ui.painter(), {r.min.x + kFieldMargin.x, r.center().y - ts.y / 2},
                                *hint, font, theme::Tokens::get(ui.ctx()).text_muted.color(), 0);
    }
}

}  // namespace

void palette_section(qt::Ui& ui, StampsHost host, const theme::Tokens& tokens) {
    // 1.
    widgets::section_title(ui, "Custom");
    // 2–3.
    std::optional<std::size_t> delete_request;
    // The payload is compared with a stamp index only when the tool's kind is CustomStamp. The
    // flag is taken once before the loop, so a click that arms a stamp needs the repaint requested
    // below to show fully.
    const bool armed = host.tool.kind == state::ActiveTool::Kind::CustomStamp;
    // The groups are rebuilt on each call and hold indexes into custom_stamps, not positions
    // within a group, so `i` can go straight to select_stamp and delete_stamp.
    for (const Group& g : groups(host.stamps.custom_stamps)) {
        ui.label_sized(g.category, ui.style().body_size, heading_colour(tokens));
        for (const std::size_t i : g.stamps) {
            const qt::Response r = stamp_button(ui, i, host.stamps.custom_stamps[i].name,
                                                armed && host.tool.payload == i);
            if (r.clicked() && r.enabled) {
                select_stamp(host, i);
                ui.ctx().request_repaint();
            }
            qt::context_menu(ui, r, [&](qt::Ui& menu) {
                if (menu.button(i18n::t("Delete stamp")).clicked()) {
                    // The deletion is only noted here. Erasing inside the loop would shift the
                    // indexes the groups still hold: of stamps 0, 1 and 2, removing 1 would leave
                    // index 2 past the end.
                    delete_request = i;
                    menu.ctx().close_all_popups();
                }
            });
        }
    }
    // 4.
    if (delete_request) {
        delete_stamp(host, *delete_request);
        ui.ctx().request_repaint();
    }
    // 5.
    ui.add_space(4);
    const qt::Response create = widgets::pill_button_marked(ui, i18n::t("Create custom stamp\u2026"),
                                                            false, false);
    qt::tooltip(ui, create, i18n::t("From a PDF page or an image"));
    // This returns before a file is chosen; the dialog opens from start_custom_stamp once the file
    // has been read.
    if (create.clicked()) pick_stamp_file(host);
}

// The outcome leaves through `pending`; the return value is false on both paths. Without a draft
// there is nothing to edit, so the dialog asks to be closed before the pointer is dereferenced.
bool create_body(qt::Ui& ui, StampsHost host, dialogs::Pending& pending) {
    if (!host.stamps.stamp_draft) {
        pending.close = true;
        return false;
    }
    // The fields edit the host's draft in place, so the text survives from one frame to the next
    // and OK has nothing to copy back.
    StampDraft& draft = *host.stamps.stamp_draft;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    // 1.
    const std::vector<std::string> known = categories(host.stamps.custom_stamps);
    // 2.
    qt::LabelFont title;
    title.size = 18;
    title.family = "semibold";
    widgets::label_ltr(ui, i18n::t("Create Custom Stamp"), title, t.text.color());
    ui.add_space(8);
    ui.label_sized(i18n::fmt(i18n::t("From {file}"), {{"file", draft.file}}), ui.style().body_size,
                   heading_colour(t));
    ui.add_space(8);
    // 3. Two rows of label and field; the labels take the width of the wider one.
    qt::LabelFont body;
    body.size = ui.style().body_size;
    const std::string_view category_label = i18n::t("Category:"), name_label = i18n::t("Name:");
    const float label_width = std::max(ui.ctx().labels().measure(category_label, body, 0).x,
                                       ui.ctx().labels().measure(name_label, body, 0).x);
    // Both rows reserve the same label width, so the fields start at the same x: labels 60 and 45
    // wide both get a cell of 60.
    const auto row = [&](std::string_view label, const auto& contents) {
        ui.horizontal([&](qt::Ui& r) {
            r.set_spacing({10, r.spacing().y});
            const qt::Vec2 ts = r.ctx().labels().measure(label, body, 0);
            const qt::Rect cell = r.allocate_space({label_width, kFieldHeight});
            r.ctx().labels().paint(r.painter(), {cell.min.x, cell.center().y - ts.y / 2}, label, body,
                                   t.text.color(), 0);
            contents(r);
        });
        ui.add_space(8);
    };
    row(category_label, [&](qt::Ui& r) {
        field(r, "stamp_category", "Category:", draft.category, i18n::t("e.g. My stamps"));
        // This leaves only the row's lambda. With no stamps yet there are no categories to offer,
        // and the name row and the buttons still follow.
        if (known.empty()) return;
        using morvo_ui::combo::ComboBox;
        // The choice is kept until the list has been drawn, so draft.category does not change
        // while the entries are compared with it.
        std::optional<std::size_t> chosen;
        (void)ComboBox::with("stamp_categories", "")
            .selected_text("")
            .width(24)
            .close_behavior(morvo_ui::combo::CloseBehavior::ClickOutside)
            .show_ui(r, [&](qt::Ui& list) {
                for (std::size_t i = 0; i < known.size(); ++i) {
                    // The match is exact: a typed "Work " does not highlight "Work", although
                    // stamp_from later trims it to the same category.
                    const qt::Response c = stamp_button(list, i, known[i], known[i] == draft.category);
                    if (c.clicked() && c.enabled) chosen = i;
                }
            });
        if (chosen) {
            draft.category = known[*chosen];
            // The popup is set to close on a click outside, so a choice within it closes it here.
            // The id must be derived from the same Ui and the same salt as the combo box above.
            r.ctx().close_popup(ComboBox::popup_id(ComboBox::button_id(r.id(), "stamp_categories")));
        }
    });
    row(name_label, [&](qt::Ui& r) { field(r, "stamp_name", "Name:", draft.name, std::nullopt); });
    // 4–5.
    ui.add_space(12);
    ui.horizontal([&](qt::Ui& buttons) {
        // The fields were drawn first, so this tests the draft as it stands after their edits. OK
        // makes no stamp itself; it only raises create_stamp together with close.
        buttons.add_enabled_ui(can_create(draft), [&](qt::Ui& in) {
            if (widgets::pill_button_marked(in, i18n::t("OK"), true, false).clicked()) {
                pending.create_stamp = true;
                pending.close = true;
            }
        });
        // Cancel stands outside the enabled scope, so it stays usable while a blank text disables
        // OK.
        if (widgets::pill_button_marked(buttons, i18n::t("Cancel"), false, false).clicked()) {
            pending.close = true;
        }
    });
    return false;
}

}  // namespace quorvant_ui::tools::stamps_ui
