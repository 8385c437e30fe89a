// The tool panel's rows for a selected added image: turning, flipping, replacing, and cropping
// by the per cent trimmed from each side.

#include "quorvant_ui/tools/content_ui/page.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/widgets/icons.hpp"

namespace quorvant_ui::tools::content_ui {

namespace tk = quorvant_toolkit;
namespace ed = quorvant_engine::edit;

namespace {

constexpr float kIcon = 28;
constexpr float kKeep = 95;  // at least 5 % of the image stays in each direction

ed::Edit update(ImageContent image, std::uint64_t page, std::uint64_t index) {
    return ed::Edit{ed::UpdateAddedContent{quorvant_edit::added::Content(std::move(image)), page, index}};
}

float per_cent(double fraction) {
    return static_cast<float>(fraction * 100.0);
}

}  // namespace

ImageContent turned(ImageContent image, bool clockwise) {
    image.quarter_turns = static_cast<std::uint8_t>((image.quarter_turns + (clockwise ? 3 : 1)) % 4);
    auto& r = image.rect;
    const double cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
    const double hw = std::fabs(r[2] - r[0]) / 2, hh = std::fabs(r[3] - r[1]) / 2;
    r = {cx - hh, cy - hw, cx + hh, cy + hw};
    return image;
}

ImageContent flipped(ImageContent image, bool horizontal) {
    if (horizontal) image.flip_h = !image.flip_h;
    else image.flip_v = !image.flip_v;
    return image;
}

ImageContent cropped(ImageContent image, const std::array<float, 4>& values) {
    // A side whose field still shows the stored value keeps that value exactly.
    for (std::size_t i = 0; i < 4; ++i)
        if (values[i] != per_cent(image.crop[i])) image.crop[i] = static_cast<double>(values[i]) / 100.0;
    return image;
}

float crop_limit(float opposite) {
    return std::max(kKeep - opposite, 0.0f);
}

ImagePanelOut image_panel(tk::Ui& ui, ContentView& view, std::uint64_t page, std::uint64_t index,
                          const ImageContent& image) {
    ImagePanelOut out;
    ui.label(i18n::t("Edit image"));
    ui.horizontal([&](tk::Ui& row) {
        namespace icons = widgets::icons;
        if (icons::button(row, "rotate-ccw", false, i18n::t("Rotate counterclockwise"), kIcon).clicked())
            out.edit = update(turned(image, false), page, index);
        if (icons::button(row, "rotate-cw", false, i18n::t("Rotate clockwise"), kIcon).clicked())
            out.edit = update(turned(image, true), page, index);
        // The icons name the axis the picture turns over, so the left-right flip shows the
        // vertical one.
        if (icons::button(row, "flip-vertical-2", false, i18n::t("Flip horizontal"), kIcon).clicked())
            out.edit = update(flipped(image, true), page, index);
        if (icons::button(row, "flip-horizontal-2", false, i18n::t("Flip vertical"), kIcon).clicked())
            out.edit = update(flipped(image, false), page, index);
        if (icons::button(row, "replace", false, i18n::t("Replace image"), kIcon).clicked()) out.replace = true;
    });

    ui.label(i18n::t("Crop (% trimmed from each side)"));
    const auto item = std::pair(page, index);
    if (!view.crop_fields || view.crop_fields->item != item) {
        view.crop_fields = ContentView::CropFields{
            item, {per_cent(image.crop[0]), per_cent(image.crop[1]), per_cent(image.crop[2]), per_cent(image.crop[3])}};
    }
    auto& values = view.crop_fields->values;
    static constexpr std::string_view kSides[] = {"L", "B", "R", "T"};
    bool take = false;
    // Two sides a row: four fields side by side do not fit a side pane.
    for (std::size_t first : {std::size_t{0}, std::size_t{2}}) {
        ui.horizontal([&](tk::Ui& row) {
            for (std::size_t i = first; i < first + 2; ++i) {
                row.label(kSides[i]);
                double v = values[i];
                const tk::Response r = row.drag_value(v, 0.5, 0, crop_limit(values[(i + 2) % 4]), 1, "%");
                values[i] = static_cast<float>(v);
                take = take || r.drag_stopped() || r.lost_focus();
            }
        });
    }
    if (take) {
        const ImageContent next = cropped(image, values);
        if (next.crop != image.crop) out.edit = update(next, page, index);
        view.crop_fields.reset();  // read again from the item
    }
    return out;
}

}  // namespace quorvant_ui::tools::content_ui
