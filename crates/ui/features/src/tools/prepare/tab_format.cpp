// The Format tab: the category of a text field's or dropdown's standard format, the settings of
// each form, and an example of the result as the form library formats it.

#include "quorvant_forms/af/format.hpp"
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
namespace af = quorvant_forms::af;
using Format = af::Format;

// Edits the draft's format, a variant whose alternative decides the category. The tab draws the
// category picker first, then the settings of the alternative now held, then an example made by
// running a fixed input through the form library. The settings are changed by reference inside the
// variant; only the special form takes the variant whole, because it can switch between the
// special and the mask alternative. Separator, negative and special codes are positions in the
// arrays here.
constexpr float kFormatColumnGap = 12;
constexpr std::array<std::string_view, 6> kCategories{"None", "Number", "Percentage", "Date", "Time", "Special"};
// The position of an entry is the code stored in the format, so reordering the list would change
// what existing codes show.
constexpr std::array<std::string_view, 5> kSeparators{"1,234.56", "1234.56", "1.234,56", "1234,56", "1'234.56"};
// Positions are stored codes here too, and "(red)" is part of the label only.
constexpr std::array<std::string_view, 4> kNegatives{"-1,234.01", "1,234.01 (red)", "(1,234.01)", "(1,234.01) (red)"};
// The text itself is stored as the currency, the space in "CHF " included, which keeps the symbol
// clear of the number.
constexpr std::array<std::string_view, 6> kCurrencies{"", "$", "€", "£", "¥", "CHF "};
constexpr std::array<std::string_view, 5> kSpecials{"Zip Code", "Zip Code + 4", "Phone Number",
                                                    "Social Security Number", "Arbitrary Mask"};
constexpr std::array<std::string_view, 18> kDatePatterns{
    "m/d",         "m/d/yy",       "mm/dd/yy",       "mm/yy",        "d-mmm",    "d-mmm-yy",
    "dd-mmm-yy",   "yy-mm-dd",     "mmm-yy",         "mmmm-yy",      "mmm d, yyyy", "mmmm d, yyyy",
    "m/d/yy h:MM tt", "m/d/yy HH:MM", "m/d/yyyy",     "mm/dd/yyyy",   "yyyy-mm-dd", "dd/mm/yyyy"};
constexpr std::array<std::string_view, 4> kTimePatterns{"HH:MM", "h:MM tt", "HH:MM:ss", "h:MM:ss tt"};
// The mask a format starts with when "Arbitrary Mask" is picked.
constexpr std::string_view kNewMask = "999-999";
constexpr std::uint8_t kMostDecimals = 10;

// Variant positions 0–5 match kCategories one for one; position 6 has no category of its own.
std::size_t category_of(const Format& f) {
    const std::size_t i = f.index();
    return i == 6 ? 5 : i;  // the mask form is shown as Special
}

// Gives a fresh format for a picked category. Category 5 starts as a special form; a mask is
// reached from there through special_body.
Format default_of(std::size_t category) {
    switch (category) {
    case 1: return Format::Number{2, 0, 0, "", true};
    case 2: return Format::Percent{2, 0};
    case 3: return Format::Date{"mm/dd/yyyy"};
    case 4: return Format::Time{"HH:MM"};
    case 5: return Format::Special{0};
    default: return Format::None{};
    }
}

// Matches the whole text exactly; an empty result leaves the drop-down without a marked row.
template <std::size_t N>
std::optional<std::size_t> index_in(const std::array<std::string_view, N>& list, std::string_view v) {
    for (std::size_t i = 0; i < N; ++i)
        if (list[i] == v) return i;
    return std::nullopt;
}

void decimals_row(qt::Ui& grid, float lw, std::uint8_t& decimals) {
    // Held to 0–10 from the first frame, a count read from a document included.
    decimals = std::min(decimals, kMostDecimals);
    parts::grid_row(grid, i18n::t("Decimal places:"), lw, kFormatColumnGap, [&](qt::Ui& row) {
        // The drag box works on a double, so the count goes through a copy and is written back
        // only on a change, clamped before it is narrowed to a byte.
        double v = decimals;
        if (row.drag_value(v, 0.1, 0, kMostDecimals, 1).changed())
            decimals = static_cast<std::uint8_t>(std::clamp(v, 0.0, 10.0));
    });
}

// Shared by the number and percentage forms, each passing its own salt for the drop-down's id.
void separator_row(qt::Ui& grid, float lw, std::uint8_t& code, std::string_view salt) {
    const std::string_view label = i18n::t("Separator style:");
    parts::grid_row(grid, label, lw, kFormatColumnGap, [&](qt::Ui& row) {
        // A code past the list is shown as the last style with no row marked: a stored 9 reads
        // "1'234.56" and remains 9 until a style is picked.
        const std::size_t shown = std::min<std::size_t>(code, kSeparators.size() - 1);
        const std::optional<std::size_t> current = code < kSeparators.size() ? std::optional<std::size_t>(code) : std::nullopt;
        if (auto i = parts::choice(row, salt, kSeparators[shown], kSeparators, current, 160, label))
            code = static_cast<std::uint8_t>(*i);
    });
}

void number_body(qt::Ui& ui, Format::Number& n) {
    const std::array<std::string_view, 4> labels{i18n::t("Decimal places:"), i18n::t("Separator style:"),
                                                 i18n::t("Currency symbol:"), i18n::t("Negative number style:")};
    ui.push_id("fmt-number", [&](qt::Ui& grid) {
        grid.set_spacing({kFormatColumnGap, 8});
        // All four labels are measured, including the two that the shared rows draw themselves, so
        // every row lines up.
        const float lw = parts::label_column(grid, labels);
        decimals_row(grid, lw, n.decimals);
        separator_row(grid, lw, n.separator, "fmt-number-separator");
        parts::grid_row(grid, labels[2], lw, kFormatColumnGap, [&](qt::Ui& row) {
            std::array<std::string_view, 6> names = kCurrencies;
            // Changes the displayed name only. A pick is read from kCurrencies, so the translated
            // word does not get into the format.
            names[0] = i18n::t("None");
            const auto current = index_in(kCurrencies, n.currency);
            // A currency that is not in the list is shown as it stands, with no row marked.
            const std::string_view shown = n.currency.empty() ? names[0] : std::string_view(n.currency);
            if (auto i = parts::choice(row, "fmt-currency", shown, names, current, 70, labels[2]))
                n.currency = std::string(kCurrencies[*i]);
            (void)widgets::check_box(row, n.currency_first, i18n::t("Before the number"));
        });
        parts::grid_row(grid, labels[3], lw, kFormatColumnGap, [&](qt::Ui& row) {
            // Handled like the separator: an unknown code shows the last style and is kept.
            const std::size_t shown = std::min<std::size_t>(n.negative, kNegatives.size() - 1);
            const std::optional<std::size_t> current =
                n.negative < kNegatives.size() ? std::optional<std::size_t>(n.negative) : std::nullopt;
            if (auto i = parts::choice(row, "fmt-negative", kNegatives[shown], kNegatives, current, 160, labels[3]))
                n.negative = static_cast<std::uint8_t>(*i);
        });
    });
}

// Percentages have no currency or negative style to set, so they need just the two shared rows.
void percent_body(qt::Ui& ui, Format::Percent& p) {
    const std::array<std::string_view, 2> labels{i18n::t("Decimal places:"), i18n::t("Separator style:")};
    ui.push_id("fmt-pct", [&](qt::Ui& grid) {
        grid.set_spacing({kFormatColumnGap, 8});
        const float lw = parts::label_column(grid, labels);
        decimals_row(grid, lw, p.decimals);
        separator_row(grid, lw, p.separator, "fmt-pct-separator");
    });
}

// The drop-down and the text box edit the same string. Picking a pattern fills the box, and typing
// one that is on offer, such as "m/d/yy" for dates, marks its row.
template <std::size_t N>
void pattern_body(qt::Ui& ui, std::string& pattern, const std::array<std::string_view, N>& offered) {
    ui.horizontal([&](qt::Ui& row) {
        row.set_spacing({8, row.spacing().y});
        const std::string_view label = i18n::t("Format:");
        row.label(label);
        if (auto i = parts::choice(row, "fmt-pattern", pattern, offered, index_in(offered, pattern), 170, label))
            pattern = std::string(offered[*i]);
        const std::string_view custom = i18n::t("Custom:");
        row.label(custom);
        (void)qt::TextEdit::single_line(pattern).id_salt("fmt-custom").label(custom).desired_width(120).show(row);
    });
}

// The special and mask forms share one list of five entries: 0–3 the special index, 4 a mask.
void special_body(qt::Ui& ui, Format& f, const theme::Tokens& tokens) {
    const bool mask = std::holds_alternative<Format::Mask>(f);
    // The format must hold a special form or a mask here, because std::get throws for anything
    // else. A mask stands at 4, the last row.
    const std::size_t working = mask ? 4 : std::min<std::size_t>(std::get<Format::Special>(f).code, 4);
    std::array<std::string_view, 5> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = i18n::t(kSpecials[i]);
    // A stored index above the list shows the last label and stays until a row is picked.
    if (auto i = parts::choice(ui, "fmt-special", names[working], names, working, 220)) {
        // Row 4 replaces the special form by a mask, and rows 0–3 replace a mask by a special
        // form, so a mask's text does not survive that change.
        if (*i == 4) f = Format::Mask{std::string(kNewMask)};
        else f = Format::Special{static_cast<std::uint8_t>(*i)};
    }
    // Looked up after the pick, since assigning to the variant destroys the alternative it held;
    // the mask box therefore appears in the same frame as the choice.
    if (auto* m = std::get_if<Format::Mask>(&f)) {
        ui.horizontal([&](qt::Ui& row) {
            row.set_spacing({8, row.spacing().y});
            const std::string_view label = i18n::t("Mask:");
            row.label(label);
            (void)qt::TextEdit::single_line(m->mask).id_salt("fmt-mask").label(label).desired_width(160).show(row);
        });
        qt::LabelFont font;
        font.size = ui.style().body_size;
        widgets::wrapped_text(ui, i18n::t("9 digit, A letter, O letter or digit, X any character"), font,
                              tokens.text_muted.color(), false);
    }
}

}  // namespace

// Supplies raw input as a user might type it, not formatted text. The views point at literals, so
// they do not depend on the format's lifetime. "None" and masks get an empty sample.
std::string_view format_sample(const Format& f) {
    switch (f.index()) {
    case 1:
    // Negative, over a thousand and with a fraction, so the sign style, grouping and decimals can
    // all show in the example.
    case 2: return "-1234.5";
    case 3: return "10/1/2026";
    case 4: return "14:05";
    // Code 2 is the phone number and gets ten digits; the other special forms get nine.
    case 5: return std::get<Format::Special>(f).code == 2 ? "5551234567" : "123456789";
    default: return {};
    }
}

void format_tab(qt::Ui& ui, FieldDraft& d, const theme::Tokens& tokens) {
    ui.push_id("format", [&](qt::Ui& tab) {
        tab.horizontal([&](qt::Ui& row) {
            row.set_spacing({8, row.spacing().y});
            const std::string_view label = i18n::t("Select format category:");
            row.label(label);
            std::array<std::string_view, 6> names{};
            for (std::size_t i = 0; i < names.size(); ++i) names[i] = i18n::t(kCategories[i]);
            // A mask counts as Special here, so picking Special again while a mask is held does
            // not reset it.
            const std::size_t current = category_of(d.format);
            // Picking the current category keeps its custom patterns and masks.
            if (auto i = parts::choice(row, "fmt-category", names[current], names, current, 180, label);
                i && *i != current)
                d.format = default_of(*i);
        });
        tab.add_space(8);
        qt::LabelFont font;
        font.size = tab.style().body_size;
        // Chosen after the picker has run, so a new category shows its own settings at once and
        // the references below point into the present alternative.
        switch (d.format.index()) {
        case 0:
            widgets::wrapped_text(tab, i18n::t("The value is shown as typed."), font, tokens.text_secondary.color(), false);
            break;
        case 1: number_body(tab, std::get<Format::Number>(d.format)); break;
        case 2: percent_body(tab, std::get<Format::Percent>(d.format)); break;
        case 3: pattern_body(tab, std::get<Format::Date>(d.format).pattern, kDatePatterns); break;
        case 4: pattern_body(tab, std::get<Format::Time>(d.format).pattern, kTimePatterns); break;
        // Takes both remaining forms, special and mask.
        default: special_body(tab, d.format, tokens); break;
        }
        // The plain form shows its value as typed and a mask has no sample, so neither gets an
        // example line.
        if (d.format.index() != 0 && d.format.index() != 6) {
            tab.add_space(6);
            // Formatted afresh in each frame, after the settings above were drawn, so a change
            // shows in the example immediately.
            const std::string sample = af::format::format_value(d.format, format_sample(d.format));
            widgets::wrapped_text(tab, i18n::fmt(i18n::t("Example: {sample}"), {{"sample", sample}}), font,
                                  tokens.text_secondary.color(), false);
        }
    });
}

}  // namespace quorvant_ui::tools::prepare::tabs
