// The signature badges of a page: a signed signature whose widget shows on the page gets a frame
// in its verdict's colour and, when the widget is big enough to hold one, the verdict's icon
// with a hover label.

#include "quorvant_ui/tools/sign_ui/badges.hpp"

#include <algorithm>
#include <cmath>

#include "quorvant_engine/document.hpp"
#include "quorvant_sign/types.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::tools::sign_ui::badges {
namespace {

namespace tk = quorvant_toolkit;
using quorvant_sign::SignatureStatus;
using canvas::overlays::Place;
using canvas::Rgba;

struct State {
    Rgba colour;
    std::string_view icon;
    std::string_view label;
};

State state_of(SignatureStatus s) {
    switch (s) {
    case SignatureStatus::Valid: return {{45, 157, 120, 255}, "circle-check", "Signature is valid"};
    case SignatureStatus::Invalid: return {{215, 55, 63, 255}, "circle-x", "Signature is invalid"};
    case SignatureStatus::Unknown: break;
    }
    return {{230, 134, 25, 255}, "triangle-alert", "Signature validity is unknown"};
}

bool finite_badge_rect(const std::array<double, 4>& r) {
    return std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

void paint(canvas::overlays::OverlayPainter& painter, canvas::PaintCx& cx, const canvas::xform::PageXform& xf) {
    const auto* doc = cx.frame.document;
    if (!doc || !doc->signatures || !cx.frame.info) return;
    const auto& pages = cx.frame.info->pages;
    if (xf.page_index >= pages.size()) return;
    for (const quorvant_sign::SignatureInfo& s : *doc->signatures) {
        if (!s.is_signed || !s.visible || !s.page || *s.page != xf.page_index || !s.rect || !finite_badge_rect(*s.rect)) {
            continue;
        }
        const auto& u = *s.rect;
        const tk::Rect r = xf.user_rect(pages, xf.page_index,
                                        {static_cast<float>(u[0]), static_cast<float>(u[1]),
                                         static_cast<float>(u[2]), static_cast<float>(u[3])});
        if (!std::isfinite(r.min.x) || !std::isfinite(r.min.y) || !std::isfinite(r.max.x) ||
            !std::isfinite(r.max.y)) {
            continue;
        }
        const State st = state_of(s.status);
        // 1. The frame, outside the widget.
        painter.rect(r, 2, Rgba{0, 0, 0, 0}, 1.5f, st.colour, Place::Outside);
        // 2. The icon and its label, only on a widget at least 4 × 4.
        const float w = r.width(), h = r.height();
        if (!(w >= 4 && h >= 4)) continue;
        const float side = std::clamp(std::min(w, h) * 0.8f, 24.0f, 192.0f);
        const tk::Vec2 c = r.center();
        painter.icon(c, st.icon, side * 0.64f, st.colour);
        if (cx.pointer_pos) {
            const float half = side / 2 + 2;
            const tk::Vec2 p = *cx.pointer_pos;
            if (p.x >= c.x - half && p.x <= c.x + half && p.y >= c.y - half && p.y <= c.y + half) {
                cx.page_hover_label = canvas::HoverLabel{p, std::string(i18n::t(st.label))};
            }
        }
    }
}

}  // namespace quorvant_ui::tools::sign_ui::badges
