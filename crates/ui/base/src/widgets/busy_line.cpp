#include "quorvant_ui/widgets/busy_line.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace quorvant_ui::widgets {

namespace qt = quorvant_toolkit;

void busy_line(qt::Ui& ui, std::string_view english) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    ui.horizontal([&](qt::Ui& r) {
        r.set_spacing({8, 0});
        const qt::Rect box = r.allocate_space({16, 16});
        const float phase = static_cast<float>(std::fmod(r.ctx().input().time * 1.5, 1.0)) * 2 * std::numbers::pi_v<float>;
        std::array<qt::Vec2, 10> arc{};
        for (std::size_t i = 0; i < arc.size(); ++i) {
            const float a = phase + static_cast<float>(i) * 0.5f;
            arc[i] = {box.center().x + 6 * std::cos(a), box.center().y + 6 * std::sin(a)};
        }
        r.painter().path(arc, false, qt::Color::transparent(), qt::Stroke{2, t.accent.color()});
        r.label_sized(i18n::t(english), r.style().body_size, t.text_muted.color());
    });
    ui.add_space(4);
    ui.ctx().request_repaint();
}

}  // namespace quorvant_ui::widgets
