// The second pass of every frame: the window drawn in a fixed order, with the title kept in
// step; the raw-input and save hooks; full-screen mode.

#include "quorvant_core/log.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/store.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "first_page_plan.hpp"
#include "quorvant_ui/app/frame.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/render_collection.hpp"
#include "quorvant_ui/canvas/cache.hpp"
#include "quorvant_ui/canvas/page_tiles.hpp"
#include "quorvant_ui/canvas/toolkit_textures.hpp"
#include "quorvant_ui/app/chrome_host.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/app/side_panels_host.hpp"
#include "quorvant_ui/platform/window_controls.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "texts.hpp"
#include "widgets.hpp"

#include <cmath>
#include <thread>

namespace quorvant_ui::app {
namespace {

namespace qt = quorvant_toolkit;

// One trace line per drawn frame: an idle window is checked by counting them.
constexpr const char* kFrameTarget = "quorvant_ui::app::frame";
constexpr float kTabStripHeight = 38, kTabStripInTitleBarHeight = 28, kModeBarHeight = 48;
// The rail of panel buttons at the window's right edge, beside an open document.
constexpr float kRailWidth = 48;

}  // namespace

namespace first_page {

qt::Rect page_column(const Chrome& chrome, qt::Rect whole) {
    qt::Rect area = whole;
    if (chrome.full_screen) return area;
    area.min.y += (chrome.tab_strip_in_title_bar ? kTabStripInTitleBarHeight : kTabStripHeight) +
                  kModeBarHeight;
    area.max.x -= kRailWidth;
    if (!(chrome.mode == state::Mode::AllTools && chrome.all_tools_expanded)) {
        if (chrome.mode != state::Mode::Read && chrome.left_panel_open) {
            if (chrome.tools_side == panels::side_panels::ToolsSide::Right)
                area.max.x -= chrome.tools_width;
            else
                area.min.x += chrome.tools_width;
        }
        if (chrome.right_panel_open) area.max.x -= chrome.side_width;
    }
    return area;
}

std::optional<quorvant_render::raster::RenderRequest> opening_request(
    canvas::DocView& v, std::span<const quorvant_render::inspect::PageInfo> pages, qt::Rect area,
    float pixels_per_point, int max_texture_side) {
    if (!(area.width() > 64 && area.height() > 64) || v.page >= pages.size()) return std::nullopt;
    canvas::fit_zoom(v, pages, {area.width(), area.height()});
    const float scale = canvas::cache::render_scale(v.zoom, pixels_per_point);
    const auto& info = pages[v.page];
    const bool turned = v.rotation == 90 || v.rotation == 270;
    const auto vw = static_cast<float>(turned ? info.size.second : info.size.first);
    const auto vh = static_cast<float>(turned ? info.size.first : info.size.second);
    if (canvas::tiles::is_tiled(scale, vw, vh,
                                static_cast<std::uint32_t>(std::max(64, max_texture_side))))
        return std::nullopt;
    quorvant_render::raster::RenderRequest q;
    q.page_index = static_cast<std::uint32_t>(v.page);
    q.scale = scale;
    q.scale_key = canvas::cache::scale_key(static_cast<double>(scale));
    return q;
}

}  // namespace first_page

namespace {

// The picture the open asked for ahead of the window, when it shows the page this view opens
// on: the view keeps it in its queue until the page has a picture, so that a guess that came
// out otherwise than the view's own plan is still shown, scaled, until the sharp one arrives.
void adopt_first_request(QuorvantApp& app) {
    if (!app.active || *app.active >= app.docs.size()) return;
    canvas::DocView& v = app.docs[*app.active];
    if (v.laid_out || v.render.first_request || !v.render.pages.empty()) return;
    auto found = app.session.find(v.doc);
    if (!found) return;
    const auto& doc = **found;
    if (!doc.first_request || !doc.pool) return;
    std::optional<quorvant_render::raster::RenderRequest> asked;
    {
        // A guess not made yet is given up: the pool now takes the window's queue alone.
        std::lock_guard lock(doc.first_request->m);
        doc.first_request->told = true;
        asked = doc.first_request->request;
    }
    if (!asked || asked->page_index != v.page) return;
    v.render.first_request = asked;
    QV_LOG_DEBUG(kFrameTarget, "page {} was asked for while the file opened, at scale {}",
                 std::uint64_t{asked->page_index} + 1, asked->scale);
}

// The pass that waits for the fonts draws nothing, and the first drawn pass lays out the whole
// window before its page column asks for a picture: a long document's heavy first page would
// start rendering only then. So the page the view opens on is asked for here already, at the
// scale the page column will ask for, from the same window geometry the drawn pass gives the
// document area (tab strip, mode bar, rail and panes at their stored widths). The drawn pass
// asks again for the same request, which the pool keeps working on; a layout that came out
// otherwise asks for another scale, and the pool drops this one unseen unless the open asked
// for it ahead (it is then kept beside the new one).
void plan_first_page(QuorvantApp& app, float pixels_per_point, qt::Rect whole,
                     int max_texture_side) {
    adopt_first_request(app);
    if (!app.active || *app.active >= app.docs.size()) return;
    canvas::DocView& v = app.docs[*app.active];
    // A view not laid out yet has a queue only from here: asked again, the same request stays
    // and another one (the interface scale changed in between) takes its place.
    if (v.laid_out || v.organize || v.layout != canvas::PageLayout::Single || v.saved_view ||
        v.render.render_queue.size() > 2 || !v.render.pages.empty() || v.page >= v.page_count)
        return;
    auto found = app.session.find(v.doc);
    if (!found) return;
    const auto& doc = **found;
    if (!doc.pool || doc.pool->renders_inline() || v.page >= doc.info.pages.size()) return;
    const first_page::Chrome chrome{.full_screen = app.full_screen,
                                    .tab_strip_in_title_bar = app.tab_strip_in_title_bar,
                                    .mode = app.mode,
                                    .all_tools_expanded = app.all_tools_expanded,
                                    .left_panel_open = app.left_panel_open,
                                    .right_panel_open = app.right_panel.has_value(),
                                    .tools_side = app.side_panels.tools_side,
                                    .tools_width = app.side_panels.tools_width,
                                    .side_width = app.side_panels.side_width};
    auto q = first_page::opening_request(v, doc.info.pages, first_page::page_column(chrome, whole),
                                         pixels_per_point, max_texture_side);
    if (!q) return;
    std::vector<quorvant_render::raster::RenderRequest> queue{*q};
    if (v.render.first_request && !canvas::cache::same_request(*v.render.first_request, *q))
        queue.push_back(*v.render.first_request);
    if (v.render.render_queue == queue) return;
    QV_LOG_DEBUG(kFrameTarget, "page {} asked for ahead of the first drawn frame at scale {}",
                 std::uint64_t{q->page_index} + 1, q->scale);
    doc.pool->set_queue(queue);
    // The view holds the request as its queue, so that the first drawn pass takes in the
    // picture the pool made by then and draws the page in that very frame, not one frame later.
    v.render.render_queue = std::move(queue);
}

}  // namespace

std::string QuorvantApp::title() const {
    if (active) {
        if (auto label = tab_label(*this, *active)) return *label + std::string(texts::kTitleSuffix);
    }
    if (!active && combine_tab.open && combine_tab.active) {
        return std::string(i18n::t(texts::kCombineFiles)) + std::string(texts::kTitleSuffix);
    }
    return std::string(texts::kAppName);
}

void QuorvantApp::ui(qt::Ui& ui) {
    qt::Context& c = ui.ctx();
    // 1, 2. The language of the frame, and the layout direction that goes with it.
    resolve_language();
    theme::sync_direction(c);
    // 3. Nothing is drawn until the fonts are in.
    if (!fonts_ready) {
        plan_first_page(*this, c.pixels_per_point(), ui.max_rect(), c.textures().max_side());
        c.request_repaint();
        return;
    }
    QV_LOG_TRACE(kFrameTarget, "frame {}", c.pass_number());
    // A view still waiting for its first picture draws those already made in this frame.
    const auto take_first_pictures = [&](std::chrono::nanoseconds wait) {
        if (!render_docs_) render_docs_ = std::make_unique<SessionDocuments>(session);
        RenderFrame f;
        f.docs = docs;
        f.active = active;
        if (comparison && comparison->side_by_side)
            f.compare = CompareShown{comparison->new_doc, comparison->old_doc, true};
        f.pixels_per_point = c.pixels_per_point();
        take_in_first_pictures(f, *render_docs_, textures(c), wait);
    };
    take_first_pictures({});
    // 4. Motion. 5. No panel state was ever stored under an older id on Linux.
    (void)motion.step(c, animation_effects);
    // 6. Each view's per-frame render bookkeeping starts empty; page painting fills it.
    for (auto& v : docs) {
        v.render.planned.clear();
        v.render.visible_pages.clear();
        v.render.want_thumbs.clear();
    }
    // 7. Title.
    std::string t = title();
    if (t != window_title) {
        c.send_command(qt::WindowCommand::title(t));
        window_title = t;
    }
    if (auto* root = c.access().get_mut(qt::Id::root())) root->label = t;

    // The system's title bar while the preference asks for it, or while the window manager
    // cannot take our drags and resizes; otherwise the tab strip stands in for it. A change of
    // the preference takes effect in the same frame.
    const bool own_title_bar = !system_title_bar && platform::window_controls::hands_over_moves(c);
    platform::window_controls::set_decorations(c, !own_title_bar);

    const qt::Rect whole = ui.max_rect();
    // 8. Full screen with an active tab: the page area and the overlays only.
    if (full_screen && active && *active < docs.size()) {
        ui.put(whole, [&](qt::Ui& inner) { show_document_or_comparison(inner); });
        widgets::overlays(ui, *this);
        control_finish_frame(c);
        platform::window_controls::send_hit_areas(c);
        return;
    }
    // 9. The resize zones come first, so that they take presses at the window's edges.
    if (own_title_bar) platform::window_controls::resize_edges(c);
    // 10. Tab strip.
    const float tab_h = tab_strip_in_title_bar ? kTabStripInTitleBarHeight : kTabStripHeight;
    qt::Rect tabs = qt::Rect::from_min_size(whole.min, {whole.width(), tab_h});
    // Under a dialog or prompt the chrome takes no input and no keyboard focus: Tab and the
    // arrows belong to the prompt.
    const bool chrome_enabled = !is_modal();
    ui.add_enabled_ui(chrome_enabled, [&](qt::Ui& inner) { chrome::tab_strip(inner, *this, tabs); });
    // 11. Mode bar.
    qt::Rect mode_bar =
        qt::Rect::from_min_size({whole.min.x, tabs.max.y}, {whole.width(), kModeBarHeight});
    ui.add_enabled_ui(chrome_enabled, [&](qt::Ui& inner) {
        chrome::mode_bar(inner, *this, mode_bar, theme::Tokens::get(c).divider.color());
    });
    // 12. All tools collapses when what it was opened over changed.
    if (all_tools_expanded) {
        AllToolsAnchor now{active.has_value(),
                           active && *active < docs.size() ? docs[*active].doc : DocId{},
                           !active && combine_tab.active};
        if (!(now == all_tools_anchor)) all_tools_expanded = false;
    }
    // 13. The rail and the side panels; the central area gets what they leave.
    qt::Rect central{{whole.min.x, mode_bar.max.y}, whole.max};
    ui.add_enabled_ui(chrome_enabled, [&](qt::Ui& inner) {
        central = panels::side_panels::show(inner, *this, central);
    });
    // 14. Central area. The first frame that lays out the whole window takes long enough for the
    // opening page's picture to come in meanwhile: it is taken once more, so that this frame
    // draws it rather than the next, after a wait of about a frame for a render under way (at
    // start-up the window shows nothing before this frame, which would show it without the page).
    take_first_pictures(kFirstPictureWait);
    ui.put(central, [&](qt::Ui& inner) { show_central(inner); });
    // 15.
    (void)process_pending_edits();
    // 16.
    if (palette_open) show_palette(ui);
    // 17–21.
    widgets::overlays(ui, *this);
    control_finish_frame(c);
    platform::window_controls::send_hit_areas(c);
}

// ---- full screen ----

void QuorvantApp::set_full_screen(qt::Context& c, bool on) {
    apply_full_screen(on);
    c.send_command(qt::WindowCommand::fullscreen(on));
}

void QuorvantApp::apply_full_screen(bool on) {
    if (on) {
        if (!full_screen) {
            tool_before_full_screen = tool;
            tool = state::ActiveTool{};
        }
        full_screen = true;
        for (auto& v : docs) {
            if (v.saved_view) continue;
            v.saved_view = canvas::SavedView{v.zoom, v.fit, v.layout, v.continuous, v.cover};
            v.continuous = false;
            v.fit = canvas::Fit::Page;
            v.selection.reset();
            v.scroll_to = canvas::ScrollTo{v.page, 0.0f};
        }
        return;
    }
    if (tool_before_full_screen) {
        tool = *tool_before_full_screen;
        tool_before_full_screen.reset();
    }
    full_screen = false;
    for (auto& v : docs) {
        if (!v.saved_view) continue;
        v.zoom = v.saved_view->zoom;
        v.fit = v.saved_view->fit;
        v.layout = v.saved_view->layout;
        v.continuous = v.saved_view->continuous;
        v.cover = v.saved_view->cover;
        v.saved_view.reset();
    }
}

// ---- raw input ----

void QuorvantApp::raw_input_hook(qt::Context& c, qt::RawInput& input) {
    // The first pass's logic installs the fonts and starts the document's jobs: the page the
    // view opens on is asked for before that, from the window this pass is given.
    if (!fonts_installed && input.screen_rect) {
        const float zoom = c.zoom_factor();
        const float native = input.pixels_per_point.value_or(c.pixels_per_point() / zoom);
        plan_first_page(*this, native * zoom,
                        qt::Rect{input.screen_rect->min / zoom, input.screen_rect->max / zoom},
                        c.textures().max_side());
    }
    // The control channel compares its queued input with the state this pass starts from.
    control_prepare_raw_input();
    // 1. A drag or resize the window manager took swallowed its button release.
    platform::window_controls::release_after_desktop_grab(c, input);
    // 2. Wheel speed; Command-wheel lines are scaled so zooming feels the same at every speed.
    canvas::scroll_speed::set_line_speed(scroll_speed, c);
    const float factor = 40.0f / canvas::scroll_speed::line_points(scroll_speed);
    for (auto& e : input.events) {
        if (auto* w = std::get_if<qt::event::Wheel>(&e)) {
            if (w->unit == qt::WheelUnit::Line && w->modifiers.command) {
                w->delta.x *= factor;
                w->delta.y *= factor;
            }
        }
    }
    // 3. The window system reports a drop only as it happens. Each drop is held for one frame
    // as files hovering at the pointer, then delivered, so targets that record themselves
    // while files hover see it.
    std::vector<qt::DroppedFile> fresh = std::move(input.dropped_files);
    input.dropped_files = std::move(held_drops_);
    held_drops_ = std::move(fresh);
    for (const auto& f : held_drops_) input.hovered_files.push_back(f);
    if (input.hovered_files.empty() && input.dropped_files.empty()) return;
    // The drop targets that follow the pointer while files hover (the Pages pane's list, the
    // organizer grid) read the pointer position; the window shell reports none for a drop yet,
    // so the pointer stays where it was last seen.
    c.request_repaint();
}

// ---- save ----

void QuorvantApp::save(qt::Store& store) {
    if (ctx && ctx->window().mode == qt::WindowMode::Minimized) {
        // A minimised window's geometry is never kept.
        if (window_state) {
            store.set("window", *window_state);
        } else {
            store.remove("window");
        }
    } else {
        window_state = store.get("window");
    }
    // The former id's "ferrovista" entry is never written.
    store.set("quorvant", persist());
}

}  // namespace quorvant_ui::app
