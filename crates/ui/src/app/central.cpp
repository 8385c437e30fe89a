// The central area's contents while the screens they belong to are being built: the page area
// of a tab and the home screen.

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "texts.hpp"
#include "widgets.hpp"

namespace quorvant_ui::app::widgets {
namespace {

namespace qt = quorvant_toolkit;

void centred_label(qt::Ui& ui, std::string_view text, float size, qt::Color color) {
    const qt::Rect area = ui.max_rect();
    const qt::Rect line = qt::Rect::from_min_size(
        {area.min.x + 20, area.center().y - size}, {std::max(area.width() - 40, 1.0f), size * 2});
    ui.put(line, [&](qt::Ui& inner) { inner.label_sized(text, size, color); });
}

}  // namespace

// The document area of the view replaces this placeholder: the tab's name in the middle.
void document_area(qt::Ui& ui, QuorvantApp& app, std::size_t tab) {
    auto label = tab_label(app, tab);
    centred_label(ui, label ? *label : std::string_view{}, 16, ui.style().visuals.weak_text);
}

void home_screen(qt::Ui& ui, QuorvantApp& app) {
    centred_label(ui, texts::kAppName, 22, ui.style().visuals.weak_text);
    if (app.notice) {
        const auto& style = ui.style();
        const qt::Rect area = ui.max_rect();
        const float height = style.spacing.interact_height + 12;
        const qt::Rect strip = qt::Rect::from_min_size({area.min.x, area.max.y - height},
                                                       {area.width(), height});
        ui.painter().rect_filled(strip, {}, style.visuals.faint_bg);
        ui.put(strip.expand(-6), [&](qt::Ui& inner) { inner.label(*app.notice); });
    }
}

void tab_strip(qt::Ui& ui, QuorvantApp& app, qt::Rect rect) {
    ui.painter().rect_filled(rect, {}, ui.style().visuals.window_fill);
    // Margins left 8, right 10; the tab strip's own contents come with the window chrome.
    const qt::Rect inner{{rect.min.x + 8, rect.min.y}, {rect.max.x - 10, rect.max.y}};
    ui.put(inner, [&](qt::Ui& row) {
        row.horizontal([&](qt::Ui& h) {
            for (std::size_t i = 0; i < app.docs.size(); ++i) {
                auto label = tab_label(app, i);
                if (!label) continue;
                h.push_id(std::to_string(app.docs[i].doc.value), [&](qt::Ui& t) {
                    auto r = t.button(*label, app.active == i ? qt::ButtonClass::Primary
                                                              : qt::ButtonClass::Normal);
                    if (r.clicked()) app.active = i;
                });
            }
        });
    });
}

void mode_bar(qt::Ui& ui, QuorvantApp&, qt::Rect rect) {
    const auto& v = ui.style().visuals;
    ui.painter().rect_filled(rect, {}, v.window_fill);
    ui.painter().line({rect.min.x, rect.max.y - 0.5f}, {rect.max.x, rect.max.y - 0.5f},
                      v.window_stroke);
}

}  // namespace quorvant_ui::app::widgets
