// The keys of an image picked with the select tool: Escape drops the pick, the copy command
// copies the image as a file while it is still where it was picked.

#include <algorithm>
#include <variant>

#include "quorvant_engine/page_images.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/event.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_ui/app/image_copy.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"

namespace quorvant_ui::app {

namespace {

namespace qt = quorvant_toolkit;

constexpr std::string_view kPickPageChanged = "The page has changed; select the image again";

}  // namespace

void image_pick_keys(QuorvantApp& app, qt::Context& frame, bool text_focused) {
    if (text_focused || !app.active || *app.active >= app.docs.size()) return;
    canvas::DocView& v = app.docs[*app.active];
    std::optional<canvas::PickedImage>& picked = v.picked_image;
    if (!picked) return;
    if (frame.input().consume_key({}, qt::Key::Escape) > 0) {
        picked.reset();
        return;
    }
    const auto& events = frame.input().events();
    const bool copy = std::any_of(events.begin(), events.end(), [](const qt::Event& e) {
        return std::holds_alternative<qt::event::Copy>(e);
    });
    if (!copy || v.selected_text()) return;
    const canvas::PickedImage pick = *picked;
    // The image must still be where it was picked: an edit may have moved or removed it.
    std::optional<std::array<double, 4>> now;
    if (const auto* doc = app.tab_document(*app.active)) {
        const auto images =
            quorvant_engine::document::page_images(*doc, app.session.services(), pick.page);
        if (pick.image < images.size()) {
            const auto& b = images[pick.image].bounds;
            now = std::array<double, 4>{b.x0, b.y0, b.x1, b.y1};
        }
    }
    if (now && *now == pick.rect) {
        copy_page_image_file(app, pick.page, pick.image);
        return;
    }
    picked.reset();
    app.notify_tr(kPickPageChanged);
}

}  // namespace quorvant_ui::app
