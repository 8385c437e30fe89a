// The Shared Field Properties dialog: a title, the count, the tabs and a grid of rows, each a
// check box carrying its label, its editor (usable only while checked) and "Mixed" where the
// fields disagreed; then OK and Cancel.

#include "quorvant_ui/tools/bulk_fields.hpp"

#include "quorvant_forms/author/look.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/comments/swatches.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include "../prepare/panel_parts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace quorvant_ui::tools::bulk_fields {
namespace {

namespace qt = quorvant_toolkit;

// Upper limit of the dialog's width; body takes less when the host's column is narrower.
constexpr float kWidth = 600;
constexpr float kTitleSize = 18;
constexpr float kScrollHeight = 430;
constexpr float kComboWidth = 180;
constexpr float kToggleColumn = 200;
constexpr qt::Color kErrorRed{209, 59, 59, 255};
constexpr qt::Color kErrorRedDark{240, 113, 113, 255};

// The order of these tables is the order of the combo entries, and the index a combo returns is
// used directly to read the table. The local name arrays in appearance and options have their
// sizes written out, so a new entry here needs a larger array there.
constexpr std::array<lk::FieldFont, 3> kFonts{lk::FieldFont::Helvetica, lk::FieldFont::TimesRoman,
                                              lk::FieldFont::Courier};
constexpr std::array<lk::BorderStyle, 5> kStyles{lk::BorderStyle::Solid, lk::BorderStyle::Dashed,
                                                 lk::BorderStyle::Beveled, lk::BorderStyle::Inset,
                                                 lk::BorderStyle::Underline};
constexpr std::array<lk::CheckStyle::Value, 6> kChecks{
    lk::CheckStyle::Check, lk::CheckStyle::Circle, lk::CheckStyle::Cross,
    lk::CheckStyle::Diamond, lk::CheckStyle::Square, lk::CheckStyle::Star};
// The position is the stored alignment value: 0 is left, 1 centre and 2 right. The words are
// translation keys, looked up when the row is drawn.
constexpr std::array<std::string_view, 3> kAlignments{"Left", "Center", "Right"};

template <std::size_t N, class V>
std::optional<std::size_t> index_of(const std::array<V, N>& values, V v) {
    // An empty result means the draft holds a value the table doesn't list. Callers then show the
    // first name but pass no selection, and the draft keeps its value until the user picks an
    // entry.
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] == v) return i;
    return std::nullopt;
}

// One grid row: the check box with the label in a column of its own, the editor (disabled
// unless checked), and "Mixed" where the fields disagreed.
template <class T>
void row(qt::Ui& ui, std::string_view label, Change<T>& change, const std::function<void(qt::Ui&)>& editor) {
    // The label is also the id scope of the row's widgets, so two rows drawn in the same tab need
    // different labels.
    ui.push_id(label, [&](qt::Ui& scope) {
        scope.horizontal([&](qt::Ui& line) {
            line.set_spacing({16, line.spacing().y});
            const qt::Vec2 at = line.cursor();
            const float h = std::max(line.style().spacing.interact_height, 24.0f);
            // The check box is put into a fixed rectangle, and allocate_space then claims the same
            // rectangle in the line. This makes the editors start at the same x whatever the
            // length of the label.
            line.put(qt::Rect::from_min_size(at, {kToggleColumn, h}),
                     [&](qt::Ui& cell) { (void)widgets::check_box(cell, change.on, label); });
            line.allocate_space({kToggleColumn, h});
            // Reads change.on after the check box has had its click, so the editor becomes usable
            // in the same frame. The editor callback is handed over for unchecked rows too and
            // must cope with a draft value the user has not chosen.
            line.add_enabled_ui(change.on, [&](qt::Ui& in) { editor(in); });
            const theme::Tokens t = theme::Tokens::get(line.ctx());
            line.label_sized(change.mixed ? i18n::t("Mixed") : std::string_view(), line.style().body_size,
                             t.text_secondary.color());
        });
    });
}

std::optional<std::size_t> combo(qt::Ui& ui, std::string_view salt, std::string_view shown,
                                 std::span<const std::string_view> rows, std::optional<std::size_t> selected,
                                 std::string_view label) {
    // Gives the combos of this dialog one width. The result is the index picked in this frame, and
    // nothing when no entry was picked.
    return prepare::parts::choice(ui, salt, shown, rows, selected, kComboWidth, label);
}

// A row whose editor is the Yes/No combo; its popup is salted by the label.
void bool_row(qt::Ui& ui, std::string_view label, Change<bool>& change) {
    row(ui, label, change, [&](qt::Ui& in) {
        const std::array<std::string_view, 2> names{i18n::t("Yes"), i18n::t("No")};
        // Index 0 is Yes, so true maps to 0 and a pick maps back with *i == 0. Swapping the names
        // means changing all three places.
        if (auto i = combo(in, std::string("yes-no-") + std::string(label), names[change.value ? 0 : 1], names,
                           change.value ? 0 : 1, label))
            change.value = *i == 0;
    });
}

// "No color" (ticked while absent; unticking sets black) beside the swatch grid.
void color(qt::Ui& ui, std::optional<Rgb>& value) {
    ui.horizontal([&](qt::Ui& line) {
        // The tick is worked out from the value in each frame and has no state of its own. Picking
        // a swatch while "No color" is ticked fills the value, and the next frame shows the box
        // unticked.
        bool none = !value;
        if (widgets::check_box(line, none, i18n::t("No color")).changed()) {
            if (none) value.reset();
            else value = Rgb{0, 0, 0};
        }
        line.vertical([&](qt::Ui& grid) {
            if (auto picked = comments::menu::swatch_grid(grid, value)) value = *picked;
        });
    });
}

void size_row(qt::Ui& ui, std::string_view label, Change<double>& change, double hi) {
    // A value that is not finite becomes 0 before it reaches the editor or the upper bound. The
    // bound grows to the present value: with hi = 100, a font size of 144 gets the range 0 to 144,
    // so a large size already in the fields is not outside its own range.
    row(ui, label, change, [&](qt::Ui& in) {
        if (!std::isfinite(change.value)) change.value = 0;
        (void)in.drag_value(change.value, 0.25, 0, std::max(hi, change.value), 0.25, " pt");
    });
}

void general(qt::Ui& ui, Draft& d) {
    const std::string_view tip = i18n::t("Tooltip:");
    // The id salt is a fixed string, not the translated label, so it stays the same when the
    // language changes.
    row(ui, tip, d.tooltip, [&](qt::Ui& in) {
        (void)qt::TextEdit::single_line(d.tooltip.value)
            .id_salt("bulk-tooltip")
            .label(i18n::t("Tooltip"))
            .desired_width(280)
            .show(in);
    });
    bool_row(ui, i18n::t("Read Only"), d.read_only);
    bool_row(ui, i18n::t("Required"), d.required);
    bool_row(ui, i18n::t("Locked"), d.locked);
}

void appearance(qt::Ui& ui, Draft& d) {
    // The font rows need has_text; the border and fill rows below are drawn for every selection.
    if (d.has_text) {
        size_row(ui, i18n::t("Font Size:"), d.font_size, 100);
        const std::string_view font = i18n::t("Font:");
        row(ui, font, d.font, [&](qt::Ui& in) {
            std::array<std::string_view, 3> names{};
            for (std::size_t i = 0; i < kFonts.size(); ++i) names[i] = lk::label(kFonts[i]);
            // While the row is unchecked the combo shows d.font_label, the draft's text for the
            // fields as they are. Once it is checked, it shows the font that the draft holds.
            const std::string_view shown = d.font.on ? i18n::t(lk::label(d.font.value)) : i18n::t(d.font_label);
            if (auto i = combo(in, "bulk-font", shown, names, index_of(kFonts, d.font.value), font))
                d.font.value = kFonts[*i];
        });
        row(ui, i18n::t("Text Color:"), d.text_color, [&](qt::Ui& in) {
            // Text color has the swatches alone, without the "No color" box: unlike the border and
            // fill colours, it is handled here as a value that is always present.
            in.vertical([&](qt::Ui& grid) {
                if (auto picked = comments::menu::swatch_grid(grid, d.text_color.value)) d.text_color.value = *picked;
            });
        });
    }
    row(ui, i18n::t("Border Color:"), d.border_color, [&](qt::Ui& in) { color(in, d.border_color.value); });
    row(ui, i18n::t("Fill Color:"), d.fill_color, [&](qt::Ui& in) { color(in, d.fill_color.value); });
    size_row(ui, i18n::t("Line Thickness:"), d.border_width, 12);
    const std::string_view style = i18n::t("Line Style:");
    row(ui, style, d.border_style, [&](qt::Ui& in) {
        std::array<std::string_view, 5> names{};
        for (std::size_t i = 0; i < kStyles.size(); ++i) names[i] = i18n::t(lk::label(kStyles[i]));
        const auto at = index_of(kStyles, d.border_style.value);
        if (auto i = combo(in, "bulk-line-style", names[at.value_or(0)], names, at, style))
            d.border_style.value = kStyles[*i];
    });
}

void options(qt::Ui& ui, Draft& d) {
    if (d.all_text || d.all_choice) {
        const std::string_view label = i18n::t("Alignment:");
        row(ui, label, d.alignment, [&](qt::Ui& in) {
            std::array<std::string_view, 3> names{};
            for (std::size_t i = 0; i < names.size(); ++i) names[i] = i18n::t(kAlignments[i]);
            // A value outside 0 to 2 is shown as Left but passed with no current entry. A stored
            // 5, for instance, displays "Left" with nothing selected and stays 5 until the user
            // picks.
            const std::size_t shown = d.alignment.value == 1 ? 1 : d.alignment.value == 2 ? 2 : 0;
            const std::optional<std::size_t> current =
                d.alignment.value >= 0 && d.alignment.value <= 2 ? std::optional<std::size_t>(shown) : std::nullopt;
            if (auto i = combo(in, "bulk-alignment", names[shown], names, current, label))
                d.alignment.value = static_cast<std::int64_t>(*i);
        });
    }
    if (d.all_text) {
        bool_row(ui, i18n::t("Multi-line"), d.multiline);
        row(ui, i18n::t("Character limit:"), d.max_len, [&](qt::Ui& in) {
            // The editor works on a double, so the result is rounded and clamped before the cast
            // to an unsigned integer: 12.6 becomes 13. It is written back only when the editor
            // reports a change.
            double v = static_cast<double>(d.max_len.value);
            if (in.drag_value(v, 1, 0, 1'000'000, 1, "").changed())
                d.max_len.value = static_cast<std::uint64_t>(std::clamp(std::round(v), 0.0, 1'000'000.0));
        });
    }
    if (d.all_toggle) {
        const std::string_view label = i18n::t("Button Style:");
        row(ui, label, d.button_style, [&](qt::Ui& in) {
            std::array<std::string_view, 6> names{};
            for (std::size_t i = 0; i < kChecks.size(); ++i) names[i] = i18n::t(lk::label(lk::CheckStyle{kChecks[i]}));
            const auto at = index_of(kChecks, d.button_style.value.value);
            if (auto i = combo(in, "bulk-button-style", names[at.value_or(0)], names, at, label))
                d.button_style.value = lk::CheckStyle{kChecks[*i]};
        });
    }
    // Taken by reference because the row writes its check mark and value straight into the draft;
    // a copy would lose them at the end of the loop.
    for (FlagRow& f : d.flag_rows) bool_row(ui, i18n::t(f.label), f.change);
}

std::string_view hint(const Draft& d) {
    // Returns the English text as a translation key, or an empty string when the tab has nothing
    // to say, in which case body adds neither text nor spacing. The conditions follow those of the
    // rows the hints speak about.
    switch (d.tab) {
    case 0: return "To change locked fields, also set Locked to No.";
    case 1: return d.has_text ? "Font size 0 uses automatic sizing." : "";
    default: return d.all_text ? "Character limit 0 means no limit. A comb of characters needs a limit." : "";
    }
}

}  // namespace

Answer body(qt::Ui& ui, Draft& d, const theme::Tokens& tokens) {
    Answer out;
    // The selection decides whether the third tab exists. If the draft still points to it when it
    // doesn't, the dialog falls back to General; otherwise the strip would mark no tab while the
    // options page was drawn.
    if (d.tab > 1 && !has_options(d)) d.tab = 0;
    const qt::Vec2 at = ui.cursor();
    // The host's column is the dialog's width less its margins.
    const float width = std::clamp(ui.available_size().x, 1.0f, kWidth);
    // The column is laid out in a child with practically unlimited height, because the height
    // isn't known until the content is drawn. The parent learns the space used from the advance
    // call at the end.
    qt::Ui col = ui.child_ui(qt::Rect::from_min_size(at, {width, 1e6f}), qt::Flow::TopDown,
                             ui.make_id("bulk-field-properties"));
    qt::LabelFont title;
    title.size = kTitleSize;
    title.family = "semibold";
    widgets::wrapped_text(col, i18n::t("Shared Field Properties"), title, tokens.text.color(), false);
    col.add_space(4);
    col.label(i18n::fmt(i18n::t("{n} fields selected"), {{"n", std::to_string(d.names.size())}}));
    widgets::wrapped_text(
        col, i18n::t("Only checked properties will change. Mixed means the selected fields have different values."),
        qt::LabelFont{}, tokens.text_muted.color(), false);
    col.add_space(8);
    col.horizontal([&](qt::Ui& strip) {
        const std::array<std::string_view, 3> names{"General", "Appearance", "Options"};
        const std::size_t n = has_options(d) ? 3 : 2;
        // The loop index doubles as the value of d.tab and must agree with the switch below. A
        // click takes effect before that switch, so the new page is drawn in the same frame.
        for (std::size_t i = 0; i < n; ++i)
            if (widgets::mode_tab(strip, i18n::t(names[i]), d.tab == i).clicked()) d.tab = static_cast<std::uint8_t>(i);
    });
    col.separator();
    qt::ScrollOptions scroll;
    scroll.id = col.make_id("bulk-rows");
    // Only the rows and their hint scroll. The title, the tabs, the error and the buttons lie
    // outside, so a long page cannot push OK and Cancel away.
    scroll.max_height = kScrollHeight;
    (void)qt::scroll_area(col, scroll, [&](qt::Ui& area) {
        area.push_id("bulk-tab", [&](qt::Ui& grid) {
            // The rows keep clear of the lines above and below the scrolled part.
            grid.add_space(8);
            grid.set_spacing({16, 10});
            switch (d.tab) {
            case 0: general(grid, d); break;
            case 1: appearance(grid, d); break;
            default: options(grid, d); break;
            }
            const std::string_view h = hint(d);
            if (!h.empty()) {
                grid.add_space(8);
                widgets::wrapped_text(grid, i18n::t(h), qt::LabelFont{}, tokens.text_muted.color(), false);
            }
            (void)grid.allocate_space({0, 0});
        });
    });
    // The error is set elsewhere in the draft as a translation key and is drawn here for as long
    // as it is present.
    if (d.error) {
        col.add_space(8);
        widgets::wrapped_text(col, i18n::t(*d.error), qt::LabelFont{}, tokens.dark ? kErrorRedDark : kErrorRed, false);
    }
    col.separator();
    // The line fills from the right, so OK, added first, stands at the right edge with Cancel to
    // its left. The clicks are only reported in the answer: applying the draft or closing the
    // dialog is left to the caller.
    col.horizontal_rtl([&](qt::Ui& line) {
        line.set_spacing({8, 0});
        if (widgets::pill_button_marked(line, i18n::t("OK"), true, false).clicked()) out.ok = true;
        if (widgets::pill_button_marked(line, i18n::t("Cancel"), false, false).clicked()) out.cancel = true;
    });
    // Moves the parent past what the column really used, not past its nominal height of 1e6. The
    // max keeps the rectangle from ending above its own top.
    const float bottom = std::max(at.y, col.min_rect().max.y);
    ui.advance(qt::Rect{at, {at.x + width, bottom}});
    return out;
}

}  // namespace quorvant_ui::tools::bulk_fields
