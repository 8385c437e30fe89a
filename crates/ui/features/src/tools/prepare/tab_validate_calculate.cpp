// The Validate tab (an optional numeric range with optional bounds) and the Calculate tab (a
// sum, product, average, minimum or maximum of ticked fields, or simplified field notation).

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/prepare/tabs.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include "panel_parts.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace quorvant_ui::tools::prepare::tabs {
namespace {

namespace qt = quorvant_toolkit;
namespace af = quorvant_forms::af;
using Calc = af::Calculate;

// Edits the optional range check and the calculation of a field draft in place. Both tabs copy the
// current choice into a local, let the radio buttons change that copy, and replace the stored
// value only when the choice differs, so redrawing keeps what the user entered. The controls below
// the radio buttons are then drawn from the stored value, so a newly picked mode shows its own in
// the same frame. Leaving a mode discards its settings.
constexpr double kUnbounded = std::numeric_limits<double>::max();
// The position in this array is the number stored as the operation, so the order must not change.
// The texts are translated where they are drawn.
constexpr std::array<std::string_view, 5> kOperations{"sum (+)", "product (x)", "average", "minimum", "maximum"};

// The mode is the position of the active alternative: 0 for none, 1 for Simple, 2 for
// FieldNotation. start_of and the radio buttons use the same numbers, so reordering the
// alternatives would make a button start the wrong mode.
std::uint8_t mode_of(const Calc& c) { return static_cast<std::uint8_t>(c.index()); }

// Gives a mode its blank start; Simple begins as operation 0, the sum, with no fields ticked.
Calc start_of(std::uint8_t mode) {
    switch (mode) {
    case 1: return Calc::Simple{0, {}};
    case 2: return Calc::FieldNotation{""};
    default: return Calc::None{};
    }
}

// A check box for one bound and its number, the number usable only while the box is ticked.
std::optional<double> bound(qt::Ui& row, std::string_view label, std::optional<double> value, double start) {
    bool on = value.has_value();
    (void)widgets::check_box(row, on, label);
    double v = value.value_or(start);
    // The label serves as the id, which keeps the From and To numbers apart although both are
    // drawn by this function.
    row.push_id(label, [&](qt::Ui& in) {
        // The largest finite doubles serve as the limits, so the box does not narrow what a bound
        // may be.
        in.add_enabled_ui(on, [&](qt::Ui& field) { (void)field.drag_value(v, 1, -kUnbounded, kUnbounded, 1); });
    });
    // A bound ticked again starts from its default, not from the value it had.
    if (!on) return std::nullopt;
    // With no value and start 100, the frame in which the box is ticked returns 100; from the next
    // frame on, value is set and edits come back through v.
    return value ? v : start;
}

}  // namespace

void validate_tab(qt::Ui& ui, FieldDraft& d) {
    ui.push_id("validate", [&](qt::Ui& tab) {
        bool range = d.validate.has_value();
        (void)widgets::radio_value(tab, range, false, i18n::t("Field value is not validated"));
        (void)widgets::radio_value(tab, range, true, i18n::t("Field value is in range:"));
        if (!range) {
            // Drops the bounds too, so choosing the range again starts from 0 to 100.
            d.validate.reset();
            return;
        }
        // The same numbers as the starts passed to bound below. Unticking both bounds later leaves
        // a range without limits; it does not switch validation off.
        if (!d.validate) d.validate = af::Validate{0.0, 100.0};
        tab.horizontal([&](qt::Ui& row) {
            row.set_spacing({8, row.spacing().y});
            const auto min = bound(row, i18n::t("From:"), d.validate->min, 0);
            const auto max = bound(row, i18n::t("To:"), d.validate->max, 100);
            d.validate->min = min;
            d.validate->max = max;
        });
    });
}

void calculate_tab(qt::Ui& ui, FieldDraft& d, const theme::Tokens& tokens) {
    ui.push_id("calculate", [&](qt::Ui& tab) {
        std::uint8_t mode = mode_of(d.calculate);
        (void)widgets::radio_value(tab, mode, std::uint8_t{0}, i18n::t("Value is not calculated"));
        (void)widgets::radio_value(tab, mode, std::uint8_t{1}, i18n::t("Value is the"));
        // Replaced only on a real change; assigning on each draw would wipe the ticked fields.
        if (mode != mode_of(d.calculate)) d.calculate = start_of(mode);
        if (auto* simple = std::get_if<Calc::Simple>(&d.calculate)) {
            tab.horizontal([&](qt::Ui& row) {
                row.set_spacing({8, row.spacing().y});
                row.add_space(24);
                std::array<std::string_view, 5> names{};
                for (std::size_t i = 0; i < names.size(); ++i) names[i] = i18n::t(kOperations[i]);
                // A stored operation beyond the list, say 9, is shown as the last name, index 4,
                // with no row marked. The stored number stays until the user picks a row.
                const std::size_t shown = std::min<std::size_t>(simple->op, names.size() - 1);
                const std::optional<std::size_t> current =
                    simple->op < names.size() ? std::optional<std::size_t>(simple->op) : std::nullopt;
                if (auto i = parts::choice(row, "calc-operation", names[shown], names, current, 160))
                    simple->op = static_cast<std::uint8_t>(*i);
                row.label(i18n::t("of the following fields:"));
            });
            qt::scroll_area(tab, qt::ScrollOptions{tab.make_id("calc-fields"), 110, true, false}, [&](qt::Ui& list) {
                // Rows out of view only take their place: a form may offer a thousand names.
                float step = 0;
                for (std::size_t i = 0; i < d.other_fields.size(); ++i) {
                    const std::string& name = d.other_fields[i];
                    const float top = list.cursor().y;
                    const qt::Rect clip = list.clip_rect();
                    // Needs a measured row height, so the first row is drawn in full even when it
                    // is scrolled out of view. After that, a row is skipped only if it lies wholly
                    // above or below the visible part.
                    if (step > 0 && (top > clip.max.y || top + step < clip.min.y)) {
                        // The layout adds its spacing after each allocation, so that is taken off:
                        // a step of 22 with spacing 4 reserves 18, and the cursor still moves by
                        // 22. Otherwise the list's length would change as it scrolls.
                        list.allocate_space({1, step - list.spacing().y});
                        continue;
                    }
                    list.push_id(std::to_string(i), [&](qt::Ui& line) {
                        bool on = std::find(simple->names.begin(), simple->names.end(), name) != simple->names.end();
                        if (widgets::check_box(line, on, name).changed()) {
                            // Names are kept in the order they were ticked. Unticking removes
                            // every copy of the name, and stored names that are not offered in
                            // other_fields are left alone.
                            if (on) simple->names.push_back(name);
                            else std::erase(simple->names, name);
                        }
                    });
                    if (step == 0) step = list.cursor().y - top;
                }
            });
        }
        // A local of its own, since the first two buttons work on mode. Clicking the button while
        // notation is already active is no change, so the typed text survives.
        bool notation = std::holds_alternative<Calc::FieldNotation>(d.calculate);
        if (widgets::radio_value(tab, notation, true, i18n::t("Simplified field notation:")).changed())
            d.calculate = Calc::FieldNotation{""};
        if (auto* n = std::get_if<Calc::FieldNotation>(&d.calculate)) {
            const qt::Response r = qt::TextEdit::multi_line(n->text)
                                       .id_salt("calc-notation")
                                       .label(i18n::t("Simplified field notation:"))
                                       .desired_rows(2)
                                       .desired_width(420)
                                       .show(tab)
                                       .response;
            qt::LabelFont font;
            font.size = tab.style().body_size;
            // The example is only painted inside the box, clipped to it; n->text stays empty until
            // the user types.
            if (n->text.empty()) {
                tab.ctx().labels().paint(tab.painter().with_clip(r.rect), {r.rect.min.x + 6, r.rect.min.y + 5},
                                         "Price * Quantity", font, tab.style().visuals.weak_text, 0);
            }
            widgets::wrapped_text(tab, i18n::t("Field names with + - * / and parentheses; put \\ before spaces in names."),
                                  font, tokens.text_muted.color(), false);
        }
    });
}

}  // namespace quorvant_ui::tools::prepare::tabs
