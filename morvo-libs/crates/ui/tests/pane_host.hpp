/*
 * Drives the library's pane host one frame at a time from plain fields that a test can set
 * beforehand and read afterwards. Each call of `Host::ui` draws from the state the previous call
 * left: the docked pane, its splitter, then the floating pane, with requests gathered in one list.
 * Focus is tracked after drawing, over the regions collected on the way, and may add a request of
 * its own. The list is applied and logged last, so a changed frame shows in the next call.
 */
#pragma once
// A small pane host for tests: a docked pane at the start side with a splitter beside it, and a
// floating pane in a frame with its title bar and eight handles, laid out the way the
// application's pane host does, with focus tracking and the requests applied.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "morvo_ui/docking/chrome.hpp"
#include "morvo_ui/layout/resize.hpp"
#include "morvo_ui/panes.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace pane_test {

namespace qt = quorvant_toolkit;
namespace panes = morvo_ui::panes;
namespace chrome = morvo_ui::docking::chrome;

enum class Pane { Inspector, Tools };

inline std::string pane_title(Pane p) { return p == Pane::Inspector ? "Inspector" : "Tools"; }

// Each body shows one button named after its pane.
class Content final : public panes::PaneContent<Pane> {
public:
    bool can_move = false;
    std::string suffix;  // added to every title
    std::string title(const Pane& p) override { return pane_title(p) + suffix; }
    // The label leaves out `suffix`, so a test can still find "Tools body" after changing the
    // titles.
    void body(const Pane& p, qt::Ui& ui) override { ui.button(pane_title(p) + " body"); }
    bool movable() const override { return can_move; }
    bool closable() const override { return true; }
};

inline chrome::TitleStyle title_style(const qt::Style& st, bool rtl = false) {
    chrome::TitleStyle s;
    s.font.size = 12;
    s.fill = st.visuals.faint_bg;
    s.text_color = st.visuals.text;
    s.weak_color = st.visuals.weak_text;
    s.focus_color = st.visuals.focus_ring;
    s.right_to_left = rtl;
    return s;
}

struct Host {
    panes::PaneHost<Pane> host{panes::PaneLabels::defaults(), {8, 8, 8, 8}};
    Content content;
    qt::Rect area{{0, 0}, {800, 600}};
    float dock_width = 200;
    bool docked_title = true;
    bool rtl = false;
    // The key must differ from the floating pane's: focus is reported by key, and `ui` tells the
    // two panes apart by comparing with this one.
    panes::Shown<Pane> docked{1001, std::nullopt, panes::Place::Start, Pane::Tools};
    bool floating_shown = true;
    panes::Shown<Pane> floating{2002, std::nullopt, std::nullopt, Pane::Inspector};
    qt::Rect frame{{400, 150}, {700, 450}};
    panes::FocusRecord focus;
    std::vector<panes::PaneRequest<Pane>> requests;  // of the last frame
    std::vector<panes::PaneRequest<Pane>> all;       // of every frame
    // Written only while the floating pane is drawn; with `floating_shown` off it keeps its last
    // value.
    chrome::FrameResponse frame_out;
    qt::Id float_layer_id = qt::Id::root().with("floating-pane");

    qt::LayerId host_layer() const { return {qt::Order::Background, qt::Id::root().value()}; }
    // The start side is the left edge, or the right edge in right to left. With the default area
    // and width the dock spans x 0 to 200, or 600 to 800.
    qt::Rect dock_rect() const {
        return rtl ? qt::Rect{{area.max.x - dock_width, area.min.y}, area.max}
                   : qt::Rect{area.min, {area.min.x + dock_width, area.max.y}};
    }
    // A strip 4 points wide, centred on the dock's inner edge: x 198 to 202 by default, or 598 to
    // 602 in right to left.
    qt::Rect splitter_rect() const {
        qt::Rect d = dock_rect();
        return rtl ? qt::Rect{{d.min.x - 2, d.min.y}, {d.min.x + 2, d.max.y}}
                   : qt::Rect{{d.max.x - 2, d.min.y}, {d.max.x + 2, d.max.y}};
    }

    void ui(qt::Ui& ui) {
        qt::Context& ctx = ui.ctx();
        // `requests` covers one frame only; `all` keeps the history.
        requests.clear();
        const chrome::TitleStyle style = title_style(ctx.style(), rtl);
        std::vector<panes::Region> regions;

        const qt::Rect dock = dock_rect();
        ui.put(dock, [&](qt::Ui& u) {
            host.docked(u, docked, content, style, docked_title, false, area, requests);
        });
        regions.push_back({dock, docked.key, std::nullopt});

        morvo_ui::layout::resize::ResizeHandle split;
        split.rect = splitter_rect();
        split.label = host.labels.resize_pane;
        split.range = morvo_ui::layout::resize::Range{dock_width, 100, 400};
        split.id = qt::Id::root().with("dock-splitter");
        split.hover_color = ctx.style().visuals.hovered.bg_fill;
        split.drag_color = ctx.style().visuals.active.bg_fill;
        split.focus_color = ctx.style().visuals.focus_ring;
        split.grab = 3;
        split.step = 8;
        split.invert = rtl;
        auto moved = split.show(ui);
        // Without movement the width is left alone, so a value set by a test is neither rounded
        // nor clamped.
        if (moved.delta != 0) {
            // In right to left the dock grows towards the left, so the sign flips: from 200, a
            // delta of +10 gives 190. The limits repeat those of `split.range`. The dock is
            // already drawn, so the new width shows in the next frame.
            float d = rtl ? -moved.delta : moved.delta;
            dock_width = std::round(std::clamp(dock_width + d, 100.0f, 400.0f));
        }

        if (floating_shown) {
            qt::AreaOptions o;
            o.id = float_layer_id;
            o.pos = frame.min;
            o.size = frame.size();
            // The area draws no frame of its own, as the background and border are painted below.
            o.frame = false;
            qt::Rect f = frame;
            qt::area(ctx, o, [&](qt::Ui& u) {
                const qt::Visuals& v = ctx.style().visuals;
                u.painter().rect(f, qt::CornerRadius::same(6), v.window_fill, v.window_stroke,
                                 qt::StrokeKind::Inside);
                // For the default frame the title bar spans y 154 to 178 and the body runs from
                // (408, 186) to (692, 442).
                qt::Rect title{{f.min.x, f.min.y + 4}, {f.max.x, f.min.y + 28}};
                host.chrome(u, title, floating, content, style, false, area, requests);
                qt::Rect body{{f.min.x + 8, title.max.y + 8}, {f.max.x - 8, f.max.y - 8}};
                u.put(body, [&](qt::Ui& b) { host.floating(b, body, content, floating); });
                chrome::FloatingFrame ff{{0, 160}, {1e6f, 1e6f}, host.labels.resize_pane,
                                         qt::Id::root().with("floating-frame")};
                frame_out = ff.handles(u, f, area, style);
                if (frame_out.rect) {
                    // The new rectangle is queued rather than written to `frame`, so it is logged
                    // and applied with the other requests. It travels as position and size and is
                    // turned back into corners below.
                    requests.push_back({panes::PaneRequest<Pane>::FloatRect{
                        floating.pane, {frame_out.rect->min, frame_out.rect->size()}}});
                }
            });
            // The layer is built from the same id as the area above, which ties the region to the
            // floating pane. `frame` still holds the rectangle that was drawn.
            regions.push_back({frame, floating.key, qt::LayerId{qt::Order::Middle, float_layer_id.value()}});
        }

        // Copied first because `track_focus` updates the record. `last_widget` is set only
        // afterwards, so the call still sees the previous frame's widget.
        auto before = focus.focused;
        panes::PaneHost<Pane>::track_focus(ctx, host_layer(), regions, focus);
        focus.last_widget = ctx.focused();
        // Reports a change to another pane only; losing focus altogether adds no request.
        if (focus.focused && focus.focused != before) {
            Pane p = *focus.focused == docked.key ? docked.pane : floating.pane;
            requests.push_back({panes::PaneRequest<Pane>::Focused{p}});
        }
        // Only `FloatRect` takes effect here, and the last one wins. Other requests are just
        // recorded, so a test has to act on them itself.
        for (const auto& r : requests) {
            if (const auto* fr = std::get_if<panes::PaneRequest<Pane>::FloatRect>(&r.what)) {
                frame = qt::Rect::from_min_size(fr->rect.pos, fr->rect.size);
            }
            all.push_back(r);
        }
    }
};

}  // namespace pane_test
