// The context menu of a page image with the "Edit text & images" tool: turns, flips and the
// removal of a crop become queued image edits, "Crop Image" starts crop mode, the actions on
// the picture itself are handed to the after-frame image actions.

#include <memory>

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/menu_rows.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/image_input.hpp"

namespace quorvant_ui::tools::edit_text_ui::image {

namespace ed = quorvant_engine::edit;

void image_menu(quorvant_toolkit::Ui& ui, std::uint64_t page, std::uint64_t index,
                std::span<const PageImage> images, canvas::DocView& view,
                std::optional<ImageMenuRequest>& request) {
    const PageImage* im = index < images.size() ? &images[index] : nullptr;
    std::optional<std::array<double, 4>> bounds;
    std::array<double, 4> placement{};
    if (im) {
        if (im->visible) bounds = std::array<double, 4>{im->visible->x0, im->visible->y0, im->visible->x1, im->visible->y1};
        placement = {im->bounds.x0, im->bounds.y0, im->bounds.x1, im->bounds.y1};
    }
    auto queue = [&](ed::Edit e) { view.pending_edit = std::make_shared<const ed::Edit>(std::move(e)); };
    for (const MenuEntry& e : menu_entries(bounds, placement, im && im->is_form)) {
        if (e.action == MenuAction::Separator) {
            canvas::menu_rows::separator(ui);
            continue;
        }
        // Entries that need the image stay without effect once it is gone.
        const bool enabled = e.enabled && (im || e.action == MenuAction::Request);
        if (!canvas::menu_rows::entry(ui, i18n::t(e.label), enabled)) continue;
        switch (e.action) {
        case MenuAction::RotateClockwise: queue(quarter_edit(page, index, 1)); break;
        case MenuAction::RotateCounterclockwise: queue(quarter_edit(page, index, 3)); break;
        case MenuAction::FlipHorizontal: queue(flip_edit(page, index, true)); break;
        case MenuAction::FlipVertical: queue(flip_edit(page, index, false)); break;
        case MenuAction::CropMode: {
            auto& sel = view.edit_text->image;
            if (im && sel) {
                sel->mode = ImageMode::Cropping;
                sel->gesture = ImageGesture::None;
                sel->crop_rect = bounds.value_or(placement);
            }
            break;
        }
        case MenuAction::RemoveCrop: queue(crop_edit(page, index, placement)); break;
        case MenuAction::Request:
            request = ImageMenuRequest{static_cast<canvas::ImageAction>(e.request), page, index};
            break;
        case MenuAction::Delete:
            view.edit_text->image.reset();
            queue(delete_edit(page, index));
            break;
        case MenuAction::Separator: break;
        }
        view.edit_text->image_menu_page.reset();
    }
}

}  // namespace quorvant_ui::tools::edit_text_ui::image
