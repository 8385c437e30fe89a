// The central area: the all-tools overview, a comparison, the active document, the combine
// view or the home screen, in that order of precedence; and the optimize progress notice.

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/frame.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "texts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quorvant_ui::app {
namespace {

namespace qt = quorvant_toolkit;

// The tab showing a document, if any.
std::optional<std::size_t> tab_showing(const QuorvantApp& app, std::uint64_t doc) {
    for (std::size_t i = 0; i < app.docs.size(); ++i) {
        if (app.docs[i].doc.value == doc) return i;
    }
    return std::nullopt;
}

}  // namespace

void QuorvantApp::show_document_or_comparison(qt::Ui& ui) {
    frame::document_or_comparison(ui, *this);
}

void QuorvantApp::show_central(qt::Ui& ui) { frame::central_area(ui, *this); }

namespace frame {

void document_or_comparison(qt::Ui& ui, QuorvantApp& app) {
    const std::size_t tab = *app.active;
    auto& s = app.services().commands;
    const auto& c = app.comparison;
    if (c && c->view_on && app.docs[tab].doc.value == c->right) {
        if (auto left = tab_showing(app, c->left); left && *left != tab) {
            s.compare_area(ui, app, *left, tab);
            return;
        }
    }
    s.document_area(ui, app, tab);
}

void central_area(qt::Ui& ui, QuorvantApp& app) {
    auto& s = app.services().commands;
    ui.painter().rect_filled(ui.max_rect(), {}, ui.style().visuals.panel_fill);
    if (app.mode == state::Mode::AllTools && app.all_tools_expanded) {
        const bool escape = ui.ctx().input().key_pressed(qt::Key::Escape);
        if (!app.is_modal() && !app.palette_open && escape) {
            app.all_tools_expanded = false;
            return;
        }
        std::optional<std::string_view> picked;
        const qt::Rect r = ui.max_rect();
        ui.painter().rect_filled(r, {}, ui.style().visuals.window_fill);
        ui.put(r, [&](qt::Ui& inner) { picked = s.all_tools(inner, app); });
        if (picked) {
            app.all_tools_expanded = false;
            app.left_panel = state::LeftPanel::of_tool(*picked);
            app.left_panel_open = true;
            if (app.active && *app.active < app.docs.size()) {
                if (*picked == "organize") {
                    app.docs[*app.active].open_organize();
                } else {
                    app.docs[*app.active].organize = false;
                }
            }
        }
        return;
    }
    if (app.active && *app.active < app.docs.size()) {
        document_or_comparison(ui, app);
        return;
    }
    if (app.combine_open) {
        s.combine_view(ui, app);
        return;
    }
    qt::ScrollOptions o;
    o.id = qt::Id::root().with("home-scroll");
    qt::scroll_area(ui, o, [&](qt::Ui& inner) { s.home_screen(inner, app); });
}

namespace {

constexpr float kWidth = 360, kMarginX = 16, kMarginY = 12, kBarHeight = 6, kGap = 8;
constexpr float kBottom = 28, kRadius = 10;
constexpr double kAnimate = 0.3;

// An opaque colour a share `t` of the way from `a` to `b`.
qt::Color mix(qt::Color a, qt::Color b, float t) {
    auto c = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
    };
    return qt::Color::rgb(c(a.r, b.r), c(a.g, b.g), c(a.b, b.b));
}

qt::Id notice_id() { return qt::Id::root().with("optimize-progress"); }

// The bar's animation: where it started, where it goes, and when it set off.
struct BarMotion {
    float from = 0, to = 0;
    double since = 0;
};

float shown_fraction(qt::Context& ctx, float target) {
    const double now = ctx.input().time;
    const qt::Id id = notice_id().with("motion");
    auto* m = ctx.memory().get_temp<BarMotion>(id);
    if (!m || ctx.style().animation_time <= 0) {
        ctx.memory().insert_temp(id, BarMotion{target, target, now});
        return target;
    }
    auto at = [&](const BarMotion& b) {
        const double t = std::clamp((now - b.since) / kAnimate, 0.0, 1.0);
        const double eased = 1 - (1 - t) * (1 - t) * (1 - t);
        return b.from + (b.to - b.from) * static_cast<float>(eased);
    };
    if (m->to != target) *m = BarMotion{at(*m), target, now};
    return at(*m);
}

}  // namespace

float progress_height(qt::Context& ctx) {
    return ctx.memory().get_temp_or<float>(notice_id().with("height"), 0.0f);
}

float progress_shown(qt::Context& ctx) {
    return ctx.memory().get_temp_or<float>(notice_id().with("shown"), 0.0f);
}

void show_progress(qt::Context& ctx, QuorvantApp& app) {
    if (!app.optimize_progress) return;
    const double raw = app.optimize_progress->fraction;
    const float target = std::isnan(raw) ? 0.0f : static_cast<float>(std::clamp(raw, 0.0, 1.0));
    const float fraction = shown_fraction(ctx, target);
    const bool dark = ctx.style().visuals.theme == qt::Theme::Dark;
    const qt::Color fill = dark ? qt::Color::rgb(236, 236, 239) : qt::Color::rgb(42, 42, 47);
    const qt::Color ink = dark ? qt::Color::rgb(34, 34, 38) : qt::Color::white();
    const float row = ctx.style().spacing.interact_height;
    const float height = kMarginY + row + kGap + kBarHeight + kMarginY;
    const qt::Rect screen = ctx.input().screen_rect;
    const float width = std::min(kWidth, std::max(screen.width() - 16, 120.0f));
    qt::AreaOptions o;
    o.id = notice_id();
    o.order = qt::Order::Foreground;
    o.pos = {screen.center().x - width / 2, screen.max.y - kBottom - height};
    o.size = qt::Vec2{width, height};
    o.frame = false;
    bool cancel = false;
    const std::string text = app.optimize_progress->text;
    qt::area(ctx, o, [&](qt::Ui& ui) {
        const qt::Rect r = qt::Rect::from_min_size(o.pos, {width, height});
        ui.painter().rect_filled(r, qt::CornerRadius::same(kRadius), fill);
        const qt::Rect line = qt::Rect::from_min_size({r.min.x + kMarginX, r.min.y + kMarginY},
                                                      {width - 2 * kMarginX, row});
        ui.put(line, [&](qt::Ui& inner) {
            inner.horizontal([&](qt::Ui& h) {
                h.label_sized(text, 13, ink);
                h.horizontal_rtl([&](qt::Ui& right) {
                    cancel = right.button(i18n::words("Cancel")).clicked();
                });
            });
        });
        const qt::Rect track = qt::Rect::from_min_size(
            {r.min.x + kMarginX, line.max.y + kGap}, {width - 2 * kMarginX, kBarHeight});
        ui.painter().rect_filled(track, qt::CornerRadius::same(kBarHeight / 2), mix(fill, ink, 0.25f));
        if (fraction > 0) {
            qt::Rect done = track;
            done.max.x = track.min.x + track.width() * fraction;
            ui.painter().rect_filled(done, qt::CornerRadius::same(kBarHeight / 2), ink);
        }
    });
    ctx.memory().insert_temp(notice_id().with("height"), height);
    ctx.memory().insert_temp(notice_id().with("shown"), fraction);
    ctx.request_repaint_after(std::chrono::milliseconds(33));
    if (cancel) app.services().commands.cancel_optimize(app);
}

}  // namespace frame
}  // namespace quorvant_ui::app
