#include "morvo_ui/panes.hpp"

#include <algorithm>
#include <cmath>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/focus_places.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace morvo_ui::panes {

namespace qt = quorvant_toolkit;
using docking::chrome::TitleBar;
using docking::chrome::TitleStyle;

namespace {

constexpr float kTitleHeight = 24;
constexpr qt::Vec2 kDefaultSize{270, 480};

std::string replace_title(std::string_view pattern, std::string_view title) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = pattern.find("{title}", at)) != std::string_view::npos;
         at = hit + 7) {
        out.append(pattern.substr(at, hit - at));
        out.append(title);
    }
    out.append(pattern.substr(at));
    return out;
}

bool finite_positive(qt::Rect r) {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) &&
           std::isfinite(r.max.y) && r.width() > 0 && r.height() > 0;
}

}  // namespace

qt::Id title_id(std::uint64_t key) { return qt::Id::from_value(key).with("morvo_ui::pane-title"); }
qt::Id body_id(std::uint64_t key) { return qt::Id::from_value(key).with("body"); }

FloatPlacement float_placement(qt::Rect area, const std::optional<FloatPlacement>& remembered) {
    if (!finite_positive(area)) area = qt::Rect{{0, 0}, kDefaultSize};
    const qt::Vec2 room = area.size();
    qt::Vec2 size = kDefaultSize;
    if (remembered && std::isfinite(remembered->size.x)) size.x = std::max(remembered->size.x, 1.0f);
    if (remembered && std::isfinite(remembered->size.y)) size.y = std::max(remembered->size.y, 160.0f);
    size = {std::min(size.x, room.x), std::min(size.y, room.y)};
    qt::Vec2 pos{area.min.x + std::round(std::max(room.x - size.x, 0.0f) * 0.75f),
                 area.min.y + std::round(std::max(room.y - size.y, 0.0f) * 0.30f)};
    if (remembered && std::isfinite(remembered->pos.x)) pos.x = remembered->pos.x;
    if (remembered && std::isfinite(remembered->pos.y)) pos.y = remembered->pos.y;
    pos.x = std::clamp(pos.x, area.min.x, std::max(area.min.x, area.max.x - size.x));
    pos.y = std::clamp(pos.y, area.min.y, std::max(area.min.y, area.max.y - size.y));
    return {pos, size};
}

namespace detail {

ChromeOutcome chrome(qt::Ui& ui, const ChromeInput& in, const PaneLabels& labels,
                     const TitleStyle& style) {
    qt::Context& ctx = ui.ctx();
    const std::string drag_label = replace_title(labels.move_pane, in.title);
    TitleBar bar;
    bar.title = in.title;
    bar.id = title_id(in.key);
    bar.drag_label = drag_label;
    bar.menu_label = labels.pane_options;
    bar.close_label = labels.close;
    auto shown = bar.show(ui, in.title_rect, style);

    ChromeOutcome out;
    out.drag = shown.drag;
    if (in.request_focus) ctx.request_focus(bar.id);
    if (shown.close && shown.close->clicked()) out.close = true;

    const qt::Response& button = *shown.menu;
    const qt::Id popup = button.id.with("popup");
    if (button.clicked()) ctx.toggle_popup(popup);
    qt::popup_below(ui, popup, button, qt::PopupCloseBehavior::CloseOnClick, [&](qt::Ui& menu) {
        qt::AccessNode n;
        n.id = popup;
        n.parent = button.id;
        n.role = qt::Role::Menu;
        n.label = labels.pane_options;
        ctx.access().add(std::move(n));
        menu.set_parent_access(popup);
        if (in.movable) {
            struct Entry {
                const std::string* text;
                std::optional<Place> place;
            };
            const Entry entries[] = {{&labels.move_to_start, Place::Start},
                                     {&labels.move_to_end, Place::End},
                                     {&labels.float_pane, std::nullopt}};
            for (const Entry& e : entries) {
                qt::Response item = qt::menu_item(menu, *e.text);
                const bool current = e.place == in.place;
                if (qt::AccessNode* node = ctx.access().get_mut(item.id)) node->selected = current;
                if (item.clicked() && !current) {
                    out.move = e.place;
                    if (!e.place) out.float_rect = float_placement(in.area, in.remembered);
                }
            }
        }
        if (in.closable && qt::menu_item(menu, labels.close).clicked()) out.close = true;
    });
    if (qt::AccessNode* node = ctx.access().get_mut(button.id)) {
        node->has_popup = true;
        node->expanded = ctx.is_popup_open(popup);
    }
    return out;
}

qt::Response docked(qt::Ui& ui, std::uint64_t key, std::string_view title, bool show_title,
                    bool request_focus, Margin margin, const TitleStyle& style,
                    const std::function<qt::Response(qt::Ui&, qt::Rect)>& chrome_fn,
                    const std::function<void(qt::Ui&)>& body) {
    qt::Context& ctx = ui.ctx();
    const qt::Rect area = ui.max_rect();
    qt::Response head;
    float top = area.min.y;
    const qt::Id node_id = body_id(key);
    if (show_title) {
        head = chrome_fn(ui, qt::Rect{area.min, {area.max.x, area.min.y + kTitleHeight}});
        top += kTitleHeight;
    } else {
        // No title bar: the whole area is one node that only takes keyboard focus, so the pane
        // can still be reached and named.
        head = ui.interact(area, node_id, qt::Sense{false, false, true});
        ui.access_node(head, qt::Role::Pane, title);
        if (request_focus) ctx.request_focus(node_id);
    }
    qt::Rect inner{{area.min.x + margin.left, top + margin.top},
                   {area.max.x - margin.right, area.max.y - margin.bottom}};
    qt::Ui child = ui.child_ui(inner, qt::Flow::TopDown, qt::Id::from_value(key).with("content"));
    if (!show_title) child.set_parent_access(node_id);
    body(child);
    if (!show_title && ctx.has_focus(node_id)) {
        ui.painter().rect_stroke(area.expand(-1), {}, {1, style.focus_color},
                                 qt::StrokeKind::Middle);
    }
    ui.advance(area);
    return head;
}

void floating(qt::Ui& ui, qt::Rect body_rect, const std::function<void(qt::Ui&)>& body) {
    ui.set_clip_rect(ui.clip_rect().intersect(body_rect));
    body(ui);
}

}  // namespace detail

void track_focus(qt::Context& ctx, qt::LayerId host_layer, std::span<const Region> regions,
                 FocusRecord& record) {
    auto apply = [&](std::optional<qt::LayerId> layer, qt::Vec2 pos) {
        if (layer) {
            for (const Region& r : regions) {
                if (r.layer && *r.layer == *layer) {
                    record.focused = r.key;
                    return;
                }
            }
        }
        if (!layer || *layer == host_layer) {
            record.focused.reset();
            for (const Region& r : regions) {
                if (!r.layer && r.rect.contains(pos)) {
                    record.focused = r.key;
                    break;
                }
            }
        }
        // Another layer (a popup, a tooltip, another window of the host's order): unchanged.
    };
    const qt::PointerState& p = ctx.input().pointer;
    if (p.pressed(qt::PointerButton::Primary) && p.pos) apply(ctx.layer_at(*p.pos), *p.pos);
    if (auto w = ctx.focused(); w && w != record.last_widget) {
        if (auto place = qt::last_focusable_place(ctx, *w)) apply(place->layer, place->rect.center());
    }
}

}  // namespace morvo_ui::panes
