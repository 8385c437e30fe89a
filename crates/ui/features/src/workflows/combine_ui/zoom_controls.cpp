// The grid's page-size controls at the right end of the Combine toolbar.

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/combine_grid/grid.hpp"
#include "quorvant_ui/workflows/combine_ui/view.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace quorvant_ui::workflows::combine_ui::view {

namespace qt = quorvant_toolkit;
namespace cg = combine_grid;

namespace {

// A frameless button that shows the factor as a percentage.
qt::Response percent_button(qt::Ui& ui, float z, const theme::Tokens& t) {
    // The factor is rounded to whole percent, so a z of 1.25 reads "125%". The same string is
    // drawn and given as the accessible name.
    const std::string text = fmt::format("{:.0f}%", static_cast<double>(z) * 100.0);
    // The size is fixed instead of following the text, so the neighbouring controls do not shift
    // when "90%" becomes "100%".
    const qt::Response r = ui.allocate({44, 30}, qt::Sense::clicks());
    const qt::LabelFont font{12, "medium", false};
    if (r.hovered) ui.painter().rect_filled(r.rect, qt::CornerRadius::same(6), t.hover.color());
    const float w = widgets::text_width(ui.ctx(), text, font);
    widgets::paint_left(ui, r.rect.center().x - w / 2, r.rect.center().y, text, font,
                        t.text_muted.color(), w + 1);
    qt::AccessNode& n = ui.access_node(r, qt::Role::Button, text);
    n.description = std::string(i18n::t("Reset page size"));
    qt::tooltip(ui, r, i18n::t("Reset page size"));
    return r;
}

} // namespace

// The zoom is not changed here. A control that is used writes the wanted factor to zoom_to, which
// otherwise keeps what it held, and a later control overwrites an earlier one. zoom_slider
// receives the slider's id on each call.
void zoom_controls(qt::Ui& ui, float z, std::optional<float>& zoom_to, std::uint64_t& zoom_slider,
                   const theme::Tokens& t) {
    ui.add_enabled_ui(z < cg::kMaxZoom, [&](qt::Ui& u) {
        if (widgets::icons::button(u, "zoom-in", false, i18n::t("Larger pages"), 30).clicked())
            zoom_to = cg::zoom_step(true, z);
    });
    if (percent_button(ui, z, t).clicked()) zoom_to = 1.0f;

    // The slider edits this copy, so v may already hold a new value while the percentage button
    // above still shows z.
    double v = z;
    qt::SliderOptions o;
    o.min = cg::kMinZoom;
    o.max = cg::kMaxZoom;
    o.width = 96;
    o.show_value = false;
    const qt::Response slider = qt::slider(ui, i18n::t("Page size"), v, o);
    zoom_slider = slider.id.value();
    if (qt::AccessNode* n = ui.ctx().access().get_mut(slider.id)) {
        // The percentage, as the page shows it.
        const double percent = std::round(v * 100.0);
        // Replaces the node's value with the percentage: a v of 0.756 is reported as 76.
        n->value = percent;
        n->value_text = fmt::format("{:.0f}%", percent);
    }
    qt::tooltip(ui, slider, i18n::t("Page size"));
    // Without this test an idle slider would write its value on each draw and override a click on
    // the controls above.
    if (slider.changed()) zoom_to = static_cast<float>(v);

    ui.add_enabled_ui(z > cg::kMinZoom, [&](qt::Ui& u) {
        if (widgets::icons::button(u, "zoom-out", false, i18n::t("Smaller pages"), 30).clicked())
            zoom_to = cg::zoom_step(false, z);
    });
}

} // namespace quorvant_ui::workflows::combine_ui::view
