// The Options tab: by field kind, the text field's alignment, default value, flags, character
// limit and comb; the check box's and radio button's default, style and unison; the push
// button's label; the choice fields' item list, default item and list flags.

#include "quorvant_forms/author/look.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/prepare/properties.hpp"
#include "quorvant_ui/tools/prepare/tabs.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include "panel_parts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace quorvant_ui::tools::prepare::tabs {
namespace {

namespace qt = quorvant_toolkit;
namespace lk = quorvant_forms::author::look;
using quorvant_forms::FieldKind;
using properties::flag_box;

// Draws the options that fit the draft's field kind and writes edits straight into the FieldDraft
// as the controls are drawn. options_tab picks one builder by kind; the text and choice builders
// share the alignment row and the spell-check flag. Most yes/no settings are single bits of
// d.flags toggled through flag_box, while counts, captions, item lists and default values are
// members of their own. Rules that link settings, such as what a comb forces, are applied during
// drawing, so the order of the rows decides which controls see a change in the same frame.
constexpr float kOptionsColumnGap = 12;
constexpr std::uint32_t kDoNotScroll = 0x800000;
constexpr std::uint32_t kRichText = 0x2000000;
constexpr std::uint32_t kPassword = 0x2000;
constexpr std::uint32_t kFileSelect = 0x100000;
constexpr std::uint32_t kDoNotSpellCheck = 0x400000;
constexpr std::uint32_t kComb = 0x1000000;
// The same bit as kRichText: the field kind gives it its meaning. The two stay apart because
// text_options offers only kRichText and button_options offers this one only for radio buttons.
constexpr std::uint32_t kRadiosInUnison = 0x2000000;
constexpr std::uint32_t kSort = 0x80000;
constexpr std::uint32_t kEdit = 0x40000;
constexpr std::uint32_t kMultiSelect = 0x200000;
constexpr std::uint32_t kCommitOnChange = 0x4000000;
// What a comb clears: Password and FileSelect.
constexpr std::uint32_t kCombKeeps = 0xFFEFDFFF;

// The index into this array is also the index of the row in the style list, so a picked row maps
// straight back to its style.
constexpr std::array<lk::CheckStyle::Value, 6> kStyles{lk::CheckStyle::Check,   lk::CheckStyle::Circle,
                                                       lk::CheckStyle::Cross,   lk::CheckStyle::Diamond,
                                                       lk::CheckStyle::Square,  lk::CheckStyle::Star};

// Plain comparisons with the six ASCII blanks: bytes of multi-byte UTF-8 text never match, whereas
// std::isspace would need a cast to unsigned char and depends on the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Returns a view into the caller's text, not a copy; it is valid only as long as that text stays
// unchanged.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// A count field on `count`: shows the stored count as it is; only a count the user drags or
// types is held to lo … hi.
void count_field(qt::Ui& row, std::string_view salt, std::uint64_t& count, double lo, double hi) {
    row.push_id(salt, [&](qt::Ui& in) {
        const double stored = static_cast<double>(count);
        double shown = stored;
        // The box's range is widened to take in the stored count, so that drawing alone does not
        // alter it. With hi 10000 and a stored 20000 the box runs to 20000; a change to 15000 is
        // then clamped to 10000. Rounding comes first because the box works in fractions: 12.4
        // becomes 12.
        if (in.drag_value(shown, 0.25, std::min(lo, stored), std::max(hi, stored), 1).changed()) {
            count = static_cast<std::uint64_t>(std::clamp(std::round(shown), lo, hi));
        }
    });
}

void text_options(qt::Ui& ui, FieldDraft& d) {
    const std::string_view default_label = i18n::t("Default Value:");
    ui.push_id("options-text", [&](qt::Ui& grid) {
        grid.set_spacing({kOptionsColumnGap, 8});
        grid.horizontal([&](qt::Ui& row) { properties::alignment(row, d.quadding); });
        grid.horizontal([&](qt::Ui& row) {
            row.set_spacing({8, row.spacing().y});
            row.label(default_label);
            (void)qt::TextEdit::single_line(d.default_value)
                .id_salt("default-value")
                .label(default_label)
                .desired_width(260)
                .show(row);
        });
    });
    ui.add_space(6);
    (void)widgets::check_box(ui, d.multiline, i18n::t("Multi-line"));
    // The flag says the opposite of the label, hence true here where most rows pass false: the box
    // is ticked while the bit is clear.
    flag_box(ui, d.flags, kDoNotScroll, true, i18n::t("Scroll long text"));
    flag_box(ui, d.flags, kRichText, false, i18n::t("Allow Rich Text Formatting"));
    ui.horizontal([&](qt::Ui& row) {
        row.set_spacing({8, row.spacing().y});
        (void)widgets::check_box(row, d.limit_length, i18n::t("Limit of"));
        // Unticking the limit only disables the count; d.max_len keeps its number for when the
        // limit is ticked again.
        row.add_enabled_ui(d.limit_length, [&](qt::Ui& in) { count_field(in, "limit-count", d.max_len, 0, 10000); });
        row.label(i18n::t("characters"));
    });
    flag_box(ui, d.flags, kPassword, false, i18n::t("Password"));
    flag_box(ui, d.flags, kFileSelect, false, i18n::t("Field is used for file selection"));
    flag_box(ui, d.flags, kDoNotSpellCheck, true, i18n::t("Check spelling"));
    ui.horizontal([&](qt::Ui& row) {
        row.set_spacing({8, row.spacing().y});
        flag_box(row, d.flags, kComb, false, i18n::t("Comb of"));
        // Read after flag_box, so a comb ticked in this frame applies its rules and enables its
        // count at once.
        const bool comb = (d.flags & kComb) != 0;
        if (comb) {
            // A comb divides the box into `max_len` cells: one line, no hidden or file text.
            d.limit_length = true;
            // These lines run on every draw while the comb is on, not just when it is ticked.
            // Ticking Multi-line, Password or file selection above, or unticking the limit, is
            // therefore undone in the same frame. Turning the comb off does not bring the earlier
            // settings back.
            d.multiline = false;
            d.flags &= kCombKeeps;
            if (d.max_len == 0) d.max_len = 10;
        }
        // Edits the same d.max_len as the limit row, but from 1, since a comb needs a cell; that
        // is why a zero was replaced by 10 just before.
        row.add_enabled_ui(comb, [&](qt::Ui& in) { count_field(in, "comb-count", d.max_len, 1, 500); });
        row.label(i18n::t("characters"));
    });
}

void button_options(qt::Ui& ui, FieldDraft& d) {
    const bool radio = d.kind == FieldKind::Radio;
    ui.label(i18n::fmt(i18n::t("Export Value: {on}"), {{"on", d.export_value}}));
    // The default is stored as a value, not as a yes or no: the box is ticked when the default
    // equals this button's export value. An empty default means nothing is on, so an empty export
    // value must not match it.
    bool on = !d.export_value.empty() && d.default_value == d.export_value;
    if (widgets::check_box(ui, on, i18n::t(radio ? "Button is checked by default" : "Check box is checked by default"))
            .changed()) {
        // Clearing can only follow a ticked box, when the default was this button's own value. A
        // default that names another value shows as unticked here and stays until the user ticks
        // this one.
        d.default_value = on ? d.export_value : std::string();
    }
    // The style is optional; without one the row is left out rather than a style being made up.
    if (d.check_style) {
        ui.horizontal([&](qt::Ui& row) {
            row.set_spacing({8, row.spacing().y});
            const std::string_view label = i18n::t(radio ? "Button Style:" : "Check Box Style:");
            row.label(label);
            std::array<std::string_view, 6> names{};
            // Stays empty when the draft's style is not among the six offered. The closed box
            // still shows that style's own label, and the style changes only if a row is picked.
            std::optional<std::size_t> current;
            for (std::size_t i = 0; i < kStyles.size(); ++i) {
                names[i] = i18n::t(lk::label(lk::CheckStyle{kStyles[i]}));
                if (d.check_style->value == kStyles[i]) current = i;
            }
            if (auto i = parts::choice(row, "check-style", i18n::t(lk::label(*d.check_style)), names, current, 180, label))
                d.check_style = lk::CheckStyle{kStyles[*i]};
        });
    }
    if (radio) flag_box(ui, d.flags, kRadiosInUnison, false, i18n::t("Buttons with the same name and value are selected in unison"));
}

void push_button_options(qt::Ui& ui, FieldDraft& d) {
    ui.horizontal([&](qt::Ui& row) {
        row.set_spacing({8, row.spacing().y});
        const std::string_view label = i18n::t("Label");
        row.label(label);
        (void)qt::TextEdit::single_line(d.caption).id_salt("button-label").label(label).desired_width(340).show(row);
    });
}

void add_item(FieldDraft& d) {
    const std::string_view item = trim(d.new_option);
    // Blank input is ignored and left in the box. Duplicates of existing items are accepted.
    if (item.empty()) return;
    // The item is a view into d.new_option, so it has to be copied into the list before that
    // string is cleared.
    d.options.emplace_back(item);
    d.new_option.clear();
}

void choice_options(qt::Ui& ui, FieldDraft& d, const theme::Tokens& tokens) {
    ui.horizontal([&](qt::Ui& row) { properties::alignment(row, d.quadding); });
    ui.add_space(6);
    ui.horizontal([&](qt::Ui& row) {
        row.set_spacing({8, row.spacing().y});
        const std::string_view label = i18n::t("Item:");
        row.label(label);
        const qt::Response r = qt::TextEdit::single_line(d.new_option)
                                   .id_salt("new-item")
                                   .label(label)
                                   .desired_width(240)
                                   .show(row)
                                   .response;
        // As in the Name box, Enter while the box has the focus stands for leaving it.
        const bool enter = (r.has_focus || r.lost_focus()) && row.ctx().input().key_pressed(qt::Key::Enter);
        // The button is tested first so that it is drawn in each frame; with enter first, the
        // short circuit would skip drawing it in the frame where Enter is pressed.
        if (widgets::pill_button_marked(row, i18n::t("Add"), false, false).clicked() || enter) add_item(d);
    });
    ui.add_space(6);
    widgets::section_title(ui, "Item List");
    std::optional<std::size_t> remove, raise;
    qt::scroll_area(ui, qt::ScrollOptions{ui.make_id("items"), 140, true, false}, [&](qt::Ui& list) {
        for (std::size_t i = 0; i < d.options.size(); ++i) {
            // The index, not the text, makes the id, so two items with equal text keep separate
            // buttons.
            list.push_id(std::to_string(i), [&](qt::Ui& line) {
                line.horizontal([&](qt::Ui& row) {
                    row.set_spacing({8, row.spacing().y});
                    // The item's text sits level with its buttons: a slot of a button's height.
                    const qt::Style& st = row.style();
                    qt::LabelFont font;
                    font.size = st.body_size;
                    const qt::Vec2 text = row.ctx().labels().measure(d.options[i], font, 0);
                    // The taller of the padded text and the style's interactive height: text 15
                    // high with padding 3 gives 21, which beats an interactive height of 18.
                    const float height = std::max(text.y + 2 * st.spacing.button_padding.y, st.spacing.interact_height);
                    const qt::Response slot = row.allocate({text.x, height}, qt::Sense::hover());
                    row.ctx().labels().paint(row.painter(), {slot.rect.min.x, slot.rect.center().y - text.y / 2},
                                             d.options[i], font, st.visuals.text, 0);
                    // The text is painted by hand instead of through a label widget, so it has to
                    // be given to the accessibility tree separately.
                    row.access_node(slot, qt::Role::Label, d.options[i]);
                    // Laid out from the right edge: Delete, added first, is rightmost, and Up
                    // stands to its left.
                    row.horizontal_rtl([&](qt::Ui& right) {
                        const qt::Response del = right.button(i18n::t("Delete"));
                        qt::tooltip(right, del, i18n::fmt(i18n::t("Delete {o}"), {{"o", d.options[i]}}));
                        if (del.clicked()) remove = i;
                        // The first row gets no Up button, which keeps *raise - 1 in range when
                        // the swap is carried out.
                        if (i > 0 && right.button(i18n::t("Up")).clicked()) raise = i;
                    });
                });
            });
        }
    });
    // Carried out once the whole list is drawn, so that no row shifts under its own buttons.
    if (remove) d.options.erase(d.options.begin() + static_cast<std::ptrdiff_t>(*remove));
    else if (raise) std::swap(d.options[*raise], d.options[*raise - 1]);
    // Tested after the removal, so the hint appears in the same frame in which the last item goes.
    if (d.options.empty()) {
        qt::LabelFont font;
        font.size = ui.style().body_size;
        widgets::wrapped_text(ui, i18n::t("Add the choices people pick from."), font, tokens.text_secondary.color(), false);
    }
    ui.add_space(6);
    ui.horizontal([&](qt::Ui& row) {
        row.set_spacing({8, row.spacing().y});
        const std::string_view label = i18n::t("Default:");
        row.label(label);
        const std::string_view none = i18n::t("(none)");
        // Row 0 is "(none)", so option i is row i + 1. With options A and B and default B, current
        // is 2, and picking row 2 gives options[1], B again. The rows are views into d.options,
        // which must not change until the choice is made.
        std::vector<std::string_view> rows{none};
        std::optional<std::size_t> current = d.default_value.empty() ? std::optional<std::size_t>(0) : std::nullopt;
        for (std::size_t i = 0; i < d.options.size(); ++i) {
            rows.push_back(d.options[i]);
            // The first match wins when items repeat, and an empty default keeps row 0.
            if (!current && d.options[i] == d.default_value) current = i + 1;
        }
        // A default that is not in the list, such as one whose item was just deleted, is still
        // shown by its text with no row marked; deleting an item does not touch the default.
        const std::string shown = d.default_value.empty() ? std::string(none) : d.default_value;
        if (auto i = parts::choice(row, "default-item", shown, rows, current, 240, label))
            d.default_value = *i == 0 ? std::string() : d.options[*i - 1];
    });
    flag_box(ui, d.flags, kSort, false, i18n::t("Sort items"));
    // Only Combo and List reach this function, so the else branch is the list box.
    if (d.kind == FieldKind::Combo) {
        flag_box(ui, d.flags, kEdit, false, i18n::t("Allow user to enter custom text"));
        flag_box(ui, d.flags, kDoNotSpellCheck, true, i18n::t("Check spelling"));
    } else {
        flag_box(ui, d.flags, kMultiSelect, false, i18n::t("Multiple selection"));
    }
    flag_box(ui, d.flags, kCommitOnChange, false, i18n::t("Commit selected value immediately"));
}

}  // namespace

void options_tab(qt::Ui& ui, FieldDraft& d, const theme::Tokens& tokens) {
    ui.push_id("options", [&](qt::Ui& in) {
        // There is no default case, so a compiler that warns about unhandled enumerators can point
        // here when a kind is added.
        switch (d.kind) {
        case FieldKind::Text: text_options(in, d); break;
        case FieldKind::CheckBox:
        case FieldKind::Radio: button_options(in, d); break;
        case FieldKind::PushButton: push_button_options(in, d); break;
        case FieldKind::Combo:
        case FieldKind::List: choice_options(in, d, tokens); break;
        case FieldKind::Signature: break;
        }
    });
}

}  // namespace quorvant_ui::tools::prepare::tabs
