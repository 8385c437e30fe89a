// What the frame draws over the window's contents, and the work that closes a frame.

#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "widgets.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace quorvant_ui::app::widgets {
namespace {

namespace qt = quorvant_toolkit;

constexpr const char* kToastTarget = "quorvant_ui::app::toast";
constexpr double kToastSeconds = 3.5;
constexpr int kToastRows = 3;
constexpr std::string_view kEllipsis = "\u2026";

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t'; }

// The start of the UTF-8 sequence holding byte `i`.
std::size_t char_start(std::string_view s, std::size_t i) {
    while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

}  // namespace

std::string fit_rows(qt::LabelPainter& labels, std::string_view text, const qt::LabelFont& font,
                     float width, int rows) {
    const float row = labels.measure("Ag", font, 0).y;
    const float limit = row * static_cast<float>(rows) + row * 0.5f;
    auto fits = [&](std::string_view t) { return labels.measure(t, font, width).y <= limit; };
    if (fits(text)) return std::string(text);
    auto cut = [&](std::size_t end) {
        std::string_view head = text.substr(0, end);
        while (!head.empty() && (is_space(head.back()) || head.back() == ',' || head.back() == ';'))
            head.remove_suffix(1);
        return std::string(head) + std::string(kEllipsis);
    };
    // The ends of the words, in order; the longest run of whole words that fits with the
    // ellipsis is shown.
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (is_space(text[i]) && !is_space(text[i - 1])) ends.push_back(i);
    }
    std::size_t lo = 0, hi = ends.size();  // ends[0, lo) fit
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (fits(cut(ends[mid - 1]))) lo = mid;
        else hi = mid - 1;
    }
    if (lo > 0) return cut(ends[lo - 1]);
    // A first word longer than every row (a path, an address): cut inside it.
    std::size_t a = 0, b = ends.empty() ? text.size() : ends.front();
    while (a < b) {
        const std::size_t mid = char_start(text, (a + b + 1) / 2);
        if (mid <= a) break;
        if (fits(cut(mid))) a = mid;
        else b = mid - 1;
    }
    return cut(char_start(text, a));
}

void toast(qt::Ui& ui, QuorvantApp& app) {
    if (!app.toast) return;
    qt::Context& c = ui.ctx();
    const double now = c.input().time;
    // 0 means "not shown yet", so the stamp is never 0 itself.
    if (app.toast_age == 0) {
        app.toast_age = std::max(now, 1e-9);
        // The whole text, whatever the toast has room for.
        QV_LOG_INFO(kToastTarget, "{}", *app.toast);
    }
    if (now - app.toast_age >= kToastSeconds) {
        app.toast.reset();
        app.toast_age = 0;
        return;
    }
    c.request_repaint_after(std::chrono::milliseconds(100));
    const qt::Rect screen = ui.max_rect();
    const float width = std::min(560.0f, std::max(screen.width() - 40, 80.0f));
    const float margin = ui.style().spacing.menu_margin;
    qt::LabelFont font;
    font.size = ui.style().body_size;
    // At most three rows, wrapped at word boundaries; what does not fit ends in an ellipsis
    // after a whole word. The tree and the log keep the whole text.
    const std::string& text = *app.toast;
    const float text_width = width - 2 * margin;
    const std::string shown = fit_rows(c.labels(), text, font, text_width, kToastRows);
    const qt::Vec2 text_size = c.labels().measure(shown, font, text_width);
    const float height = std::max(40.0f, text_size.y + 2 * margin + 8);
    qt::AreaOptions o;
    o.id = qt::Id::root().with("toast");
    o.order = qt::Order::Tooltip;
    o.pos = {screen.center().x - width / 2, screen.max.y - 32 - height};
    o.size = qt::Vec2{width, height};
    o.interactable = false;
    const qt::Color color = ui.style().visuals.text;
    qt::area(c, o, [&](qt::Ui& inner) {
        inner.add_space(std::max((inner.max_rect().height() - text_size.y) / 2, 0.0f));
        const qt::Response r = inner.allocate({text_width, text_size.y}, qt::Sense::hover());
        c.labels().paint(inner.painter(), r.rect.min, shown, font, color, text_width);
        inner.access_node(r, qt::Role::Label, text);
    });
}

void overlays(qt::Ui& ui, QuorvantApp& app) {
    // 17. Dialogs and prompts.
    app.services().commands.dialog_host(ui, app);
    // 18. The progress overlay comes with the background jobs that report progress.
    // 19.
    toast(ui, app);
    // 20.
    app.finish_render_frame(ui.ctx());
    // 21. The control channel has no frame to end yet.
}

}  // namespace quorvant_ui::app::widgets
