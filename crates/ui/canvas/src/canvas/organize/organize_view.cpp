/*
 * Draws the page-organizing view of a tab, a toolbar above a scrolling grid of page thumbnails,
 * and turns keys, clicks, drags and dropped files into requests. Document changes are handed to
 * the host as pending edits, while saving, clipboard work and file insertion go into the DocView's
 * page_action. A frame runs in a fixed order: keys, toolbar, pan, grid, then the size change. What
 * one step cannot apply at once, such as a scroll position or a new thumbnail size, is left in the
 * DocView and taken by a later step or the next frame.
 */
#include "quorvant_ui/canvas/organize/organize_view.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_ui/canvas/organize/organize_texts.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/autoscroll.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/document_area.hpp"
#include "quorvant_ui/canvas/organize/gap_button.hpp"
#include "quorvant_ui/canvas/organize/grid_model.hpp"
#include "quorvant_ui/canvas/organize/labels.hpp"
#include "quorvant_ui/canvas/tab_work.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/motion.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::canvas::organize {

namespace qt = quorvant_toolkit;
namespace ed = quorvant_engine::edit;
namespace pa = page_action;

namespace {

constexpr float kToolbarPadX = 16.0f;
constexpr float kToolbarPadY = 8.0f;
constexpr float kToolbarRow = 30.0f;
// With a row of 30 and a padding of 8 above and below, the strip is 46 high.
constexpr float kToolbarHeight = kToolbarRow + 2 * kToolbarPadY;

// An index too large for 32 bits saturates at 0xFFFFFFFF instead of wrapping round to a low page
// number.
std::uint32_t page_u32(PageIndex p) {
    return static_cast<std::uint32_t>(std::min<PageIndex>(p, 0xFFFFFFFFu));
}

// The edit is built mutable, then returned as a pointer to const, so whoever shares it afterwards
// cannot change it through that pointer.
std::shared_ptr<const ed::Edit> edit_of(ed::Variant value) {
    auto e = std::make_shared<ed::Edit>();
    e->value = std::move(value);
    return e;
}

ed::Pages pages_of(std::span<const PageIndex> pages) { return ed::Pages(pages.begin(), pages.end()); }

// There is one action slot, so a second call in the same frame replaces the first. The arguments
// are rebuilt whole, which keeps a flag or position from an earlier action out of this one.
void set_action(DocView& v, std::uint8_t action, bool flag = false, std::uint64_t at = 0) {
    v.page_action = action;
    v.page_action_args = PageActionArgs{flag, at, {}};
}

// Pages without a label of their own, and indices past the end of the page list, show their number
// counted from 1: index 0 becomes "1".
std::string label_of(const DocInfo& info, PageIndex p) {
    if (p < info.pages.size() && !info.pages[p].label.empty()) return info.pages[p].label;
    return std::to_string(p + 1);
}

// Centred one-line text cut to `width`, clipped to its band.
void caption(qt::Ui& ui, std::string_view text, const qt::LabelFont& font, qt::Color colour,
             float cx, float cy, float width) {
    qt::Context& ctx = ui.ctx();
    const std::string shown = fit_caption(
        text, width, [&](std::string_view s) { return widgets::text_width(ctx, s, font); });
    if (shown.empty()) return;
    // The width is measured again on the shortened text, since centring on the width of the full
    // text would push a cut caption to the left.
    const float w = widgets::text_width(ctx, shown, font);
    widgets::paint_left(ui, cx - w / 2, cy, shown, font, colour, w + 1);
}

// The organize keys: only with page changes allowed, input for the area and no text focus.
void organize_keys(AreaHost& host, std::size_t tab, DocView& v, qt::Context& ctx) {
    // Matching events are taken out of the input as they are read, so widgets handled later in the
    // frame do not react to the same key. Comparing the result with 0 makes several presses in one
    // pass count as one.
    auto& in = ctx.input();
    KeyInput k;
    k.delete_key = in.consume_if([](const qt::Event& e) {
                       const auto* kc = std::get_if<qt::event::KeyChanged>(&e);
                       return kc && kc->pressed &&
                              (kc->key == qt::Key::Delete || kc->key == qt::Key::Backspace);
                   }) > 0;
    k.escape = in.consume_if([](const qt::Event& e) {
                   const auto* kc = std::get_if<qt::event::KeyChanged>(&e);
                   return kc && kc->pressed && kc->key == qt::Key::Escape;
               }) > 0;
    k.copy = in.consume_if([](const qt::Event& e) {
                 return std::holds_alternative<qt::event::Copy>(e);
             }) > 0;
    k.cut = in.consume_if([](const qt::Event& e) {
                return std::holds_alternative<qt::event::Cut>(e);
            }) > 0;
    k.paste = in.consume_if([](const qt::Event& e) {
                  return std::holds_alternative<qt::event::Paste>(e);
              }) > 0;
    // The decision is made by the overload that takes plain values. This function gathers the
    // input for it and applies the outcome.
    const KeyOutcome out = organize_keys(k, v.selected_pages, v.page, v.page_count);
    // All pages to delete travel in one edit, so their indices refer to the same state of the
    // document. Separate edits would shift the indices of the pages after the first one removed.
    if (out.delete_pages) host.set_pending_edit(tab, edit_of(ed::DeletePages{pages_of(*out.delete_pages)}));
    if (out.clear_selection) v.selected_pages.clear();
    switch (out.clip) {
    // Copy and cut share one action, and the flag tells them apart: true means cut.
    case KeyOutcome::Clip::Copy: set_action(v, pa::kCopyPages, false); break;
    case KeyOutcome::Clip::Cut: set_action(v, pa::kCopyPages, true); break;
    case KeyOutcome::Clip::Paste: set_action(v, pa::kPastePages); break;
    case KeyOutcome::Clip::None: break;
    }
}

// The modifiers of this pass's primary release (what a click or a drop was made with), with
// those held at the start of the pass.
qt::Modifiers release_modifiers(const qt::InputState& in) {
    // The walk goes backwards to the latest primary release and stops there. Its modifiers are
    // added to those of the pass, so a key that shows up in either place counts. When the button
    // was not released in this pass, the result is just in.modifiers, which is what a drag still
    // in progress gets.
    qt::Modifiers m = in.modifiers;
    const auto& ch = in.pointer.changes;
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) {
        if (it->button != qt::PointerButton::Primary || it->pressed) continue;
        m.alt = m.alt || it->modifiers.alt;
        m.ctrl = m.ctrl || it->modifiers.ctrl;
        m.shift = m.shift || it->modifiers.shift;
        m.mac_cmd = m.mac_cmd || it->modifiers.mac_cmd;
        m.command = m.command || it->modifiers.command;
        break;
    }
    return m;
}

// can_organize enables the move buttons, and modified enables Save and picks its tooltip.
struct ToolbarFacts {
    bool can_organize = false;
    bool modified = false;
};

void toolbar(qt::Ui& ui, AreaHost& host, std::size_t tab, DocView& v, const ToolbarFacts& f,
             const theme::Tokens& t) {
    const qt::Rect strip = qt::Rect::from_min_size(ui.cursor(), {ui.available_size().x, kToolbarHeight});
    ui.painter().rect_filled(strip, qt::CornerRadius{}, t.panel.color());
    // Taking the strip's space moves the cursor below it. organize_view reads that cursor right
    // after this call to find where the grid area starts.
    ui.advance(strip);
    const qt::Rect row{{strip.min.x + kToolbarPadX, strip.min.y + kToolbarPadY},
                       {strip.max.x - kToolbarPadX, strip.max.y - kToolbarPadY}};
    const std::vector<PageIndex> chosen = effective_selection(v.selected_pages, v.page, v.page_count);

    // Left: the status label and the move group.
    const std::string status = status_label(v.selected_pages.size(), v.page, v.page_count);
    ui.put(qt::Rect::from_min_size(row.min, {150, kToolbarRow}), [&](qt::Ui& u) {
        const qt::Response r = u.allocate({150, kToolbarRow}, qt::Sense::hover());
        widgets::paint_left(u, r.rect.min.x, r.rect.center().y, status,
                            widgets::kit::font("medium", 13), t.text_secondary.color(), 150);
        u.access_node(r, qt::Role::Label, status);
    });
    // A direction with no target leaves its button disabled. The target goes into the edit as it
    // is, next to the full list of chosen pages.
    const MoveTargets mt = move_targets(chosen, v.page_count);
    float x = row.min.x + 150 + 8;
    auto move_button = [&](std::string_view icon, std::string_view tip,
                           std::optional<std::uint64_t> target) {
        ui.put(qt::Rect::from_min_size({x, row.min.y}, {kToolbarRow, kToolbarRow}), [&](qt::Ui& u) {
            u.add_enabled_ui(f.can_organize && target.has_value(), [&](qt::Ui& e) {
                // The target is tested again here because the next line dereferences it, whatever
                // the enabled state did to the click.
                if (widgets::icons::button(e, icon, false, i18n::t(tip), kToolbarRow).clicked() && target)
                    host.set_pending_edit(tab, edit_of(ed::MovePages{pages_of(chosen), *target}));
            });
        });
        // Runs outside the ui.put callback, so the next button starts 34 further right even when
        // this one is disabled.
        x += kToolbarRow + 4;
    };
    move_button("chevron-left", texts::kMoveEarlier, mt.earlier);
    move_button("chevron-right", texts::kMoveLater, mt.later);

    // Right, from the right edge: Close, Save pages, a gap, then the size controls.
    qt::Context& ctx = ui.ctx();
    const std::string close = std::string(i18n::t(texts::kClose));
    const std::string save = std::string(i18n::t(texts::kSavePages));
    const qt::LabelFont body = widgets::kit::font("", 13);
    // Holds the left edge of what has been placed so far, and is lowered before each control is
    // put. With row.max.x at 1000 and texts 40 and 60 wide, Close starts at 916 and Save at 816,
    // the larger button covers 774 to 804, the percentage 726 to 770 and the smaller button 692 to
    // 722.
    float right = row.max.x;
    const float close_w = widgets::text_width(ctx, close, body) + 44;
    right -= close_w;
    ui.put(qt::Rect::from_min_size({right, row.min.y}, {close_w, kToolbarRow}), [&](qt::Ui& u) {
        const qt::Response r = widgets::ghost_button_sized(u, "x", close, kToolbarRow);
        qt::tooltip(u, r, i18n::t(texts::kBackToDocument));
        // The rest of the frame is still drawn as the grid, because this sets a flag and does not
        // leave organize_view.
        if (r.clicked()) v.organize = false;
    });
    const float save_w = widgets::text_width(ctx, save, body) + 36;
    right -= save_w + 4;
    ui.put(qt::Rect::from_min_size({right, row.min.y + 1}, {save_w, 28}), [&](qt::Ui& u) {
        u.add_enabled_ui(f.modified, [&](qt::Ui& e) {
            const qt::Response r = widgets::pill_button_marked(e, save, true, false);
            // The tooltip is attached in the disabled state too, where it explains that there is
            // nothing to save.
            qt::tooltip(e, r, i18n::t(f.modified ? texts::kSaveTip : texts::kNoChanges));
            if (r.clicked()) set_action(v, pa::kSave);
        });
    });
    right -= 8 + 4;
    // The size is read here and not written. The controls leave a wish in organize_zoom_request,
    // which organize_view takes after the grid is drawn, so the toolbar and the grid of one frame
    // agree on the size.
    const float s = v.organize_zoom;
    auto size_button = [&](std::string_view icon, std::string_view tip, bool enabled, float to) {
        right -= kToolbarRow;
        ui.put(qt::Rect::from_min_size({right, row.min.y}, {kToolbarRow, kToolbarRow}), [&](qt::Ui& u) {
            u.add_enabled_ui(enabled, [&](qt::Ui& e) {
                if (widgets::icons::button(e, icon, false, i18n::t(tip), kToolbarRow).clicked())
                    v.organize_zoom_request = to;
            });
        });
        right -= 4;
    };
    // One step up multiplies by 1.25 and one step down divides by it, so the two cancel out: 1.0
    // goes to 1.25 and back to 1.0. The button turns off once the size has reached the limit.
    size_button("zoom-in", texts::kLarger, s < kMaxThumbScale, s * 1.25f);
    right -= 44;
    ui.put(qt::Rect::from_min_size({right, row.min.y}, {44, kToolbarRow}), [&](qt::Ui& u) {
        const qt::Response r = u.allocate({44, kToolbarRow}, qt::Sense::clicks());
        const std::string pct = size_percent(s);
        const qt::LabelFont small = widgets::kit::font("medium", 12);
        const float w = widgets::text_width(u.ctx(), pct, small);
        if (r.hovered) u.painter().rect_filled(r.rect, qt::CornerRadius::same(6), t.hover.color());
        widgets::paint_left(u, r.rect.center().x - w / 2, r.rect.center().y, pct, small,
                            t.text_secondary.color(), w + 1);
        const std::string tip(i18n::t(texts::kResetSize));
        // Assistive tools get the size as a whole percentage, so 1.25 is reported as 125.
        u.access_node(r, qt::Role::Button, tip).value = std::round(s * 100);
        qt::tooltip(u, r, tip);
        if (r.clicked()) v.organize_zoom_request = 1.0f;
    });
    right -= 4;
    size_button("zoom-out", texts::kSmaller, s > kMinThumbScale, s / 1.25f);
}

// The best picture held of page p for a thumbnail `want_px` pixels wide: a grid picture of
// at least 0.9 × that, else a whole-page picture between 0.9 and 1.6 × (sharp enough), else
// whatever exists, largest first. `sharp` tells whether it is good enough to stop asking.
struct Held {
    // Zero means that no picture is held, and grid then draws blank paper.
    cache::TextureId id = 0;
    bool sharp = false;
};
Held held_picture(const cache::RenderCache& c, std::uint32_t p, float want_px) {
    Held best;
    std::uint32_t best_w = 0;
    // The map is ordered by page first, so the pictures of page p are neighbours: the search
    // starts at its lowest key and stops at the first key of another page.
    auto it = c.grid_thumbs.lower_bound({p, 0});
    for (; it != c.grid_thumbs.end() && it->first.first == p; ++it) {
        const float w = static_cast<float>(it->second.width);
        // Among pictures that are wide enough the narrowest wins, and among those that are too
        // small the widest. For a wanted width of 200 the limit is 180: of widths 150, 190 and
        // 400, visited in that order, 150 is held for a moment, 190 replaces it as sharp, and 400
        // is passed over. The first sharp picture replaces an unsharp one whatever its width.
        if (w >= 0.9f * want_px && (!best.sharp || it->second.width < best_w)) {
            best = {it->second.id, true};
            best_w = it->second.width;
        } else if (!best.sharp && it->second.width > best_w) {
            best = {it->second.id, false};
            best_w = it->second.width;
        }
    }
    if (best.sharp) return best;
    // An entry with the stale key is skipped, so its picture is not shown for the page.
    if (auto pg = c.pages.find(p); pg != c.pages.end() && pg->second.key != cache::kStaleKey) {
        const float w = static_cast<float>(pg->second.tex.width);
        // For a wanted width of 200, a page picture from 180 to 320 wide counts as sharp. One 1000
        // wide does not: it may still be drawn when it is wider than the best grid picture, but
        // grid goes on asking for a picture of the right size.
        if (w >= 0.9f * want_px && w <= 1.6f * want_px) return {pg->second.tex.id, true};
        if (pg->second.tex.width > best_w) {
            best = {pg->second.tex.id, false};
            best_w = pg->second.tex.width;
        }
    }
    // The small thumbnail is the last resort, used when neither a grid picture nor a current page
    // picture was found. It is not marked sharp, so a better one is still asked for.
    if (best.id == 0) {
        if (auto th = c.thumbs.find(p); th != c.thumbs.end()) best = {th->second.tex.id, false};
    }
    return best;
}

// Asks for a grid picture of page p `want_px` wide, once per frame.
void plan_grid_picture(cache::RenderCache& c, std::uint32_t p, float page_width, float want_px) {
    // A page already asked for (this frame, or earlier while nobody took the plan) is not
    // asked for again.
    for (const auto& r : c.planned)
        if (r.page_index == p && (r.scale_key & cache::kGridBit) != 0) return;
    // A width that is not finite, or is below 1, becomes 1, which keeps the division below away
    // from zero and NaN. The clamp then bounds the result: 300 pixels for a page 600 wide gives a
    // scale of 0.5, and no request goes below 0.01 or above 8.
    const float pw = std::isfinite(page_width) ? std::max(page_width, 1.0f) : 1.0f;
    quorvant_render::raster::RenderRequest q;
    q.page_index = p;
    q.kind = quorvant_render::raster::RequestKind::Page;
    q.scale = std::clamp(want_px / pw, 0.01f, 8.0f);
    // The grid bit is what the loop above looks for when it decides whether a page has already
    // been asked for. The mask drops the six highest bits of the plain scale key before the two
    // are joined.
    q.scale_key = cache::kGridBit | (cache::scale_key(q.scale) & ((std::uint64_t{1} << 58) - 1));
    q.image_option = true;
    c.planned.push_back(q);
}

// Drops the grid pictures of pages not laid out this frame, and those of laid-out pages other
// than the one drawn.
void trim_grid_pictures(cache::RenderCache& c, cache::TextureSink* sink,
                        const std::vector<std::pair<std::uint32_t, cache::TextureId>>& drawn,
                        std::uint64_t first, std::uint64_t end) {
    // Without a sink the textures cannot be freed, so the entries stay. Erasing them here would
    // lose the ids needed to free them later.
    if (!sink) return;
    for (auto it = c.grid_thumbs.begin(); it != c.grid_thumbs.end();) {
        const std::uint32_t p = it->first.first;
        bool keep = p >= first && p < end;
        if (keep) {
            // A laid-out page for which nothing was drawn has no entry in the list and keeps all
            // its grid pictures. The drawn id may also belong to a whole-page picture or a
            // thumbnail; then just the last grid picture in key order remains.
            const auto d = std::find_if(drawn.begin(), drawn.end(),
                                        [&](const auto& e) { return e.first == p; });
            // Keep the drawn one and any newer, larger one still on its way in.
            keep = d == drawn.end() || d->second == it->second.id ||
                   it == std::prev(c.grid_thumbs.upper_bound({p, 0xFFFFFFFFu}));
        }
        if (keep) {
            ++it;
        } else {
            // The texture is freed before the erase, because the entry holds its id. The erase
            // returns the next valid iterator, which is why the loop header does not advance.
            sink->free(it->second.id);
            it = c.grid_thumbs.erase(it);
        }
    }
}

// The insertion button's height on a cell's edge: the middle of the thumbnail box.
float gap_y(const qt::Rect& cell) { return cell.min.y + 16 + (cell.height() - 88) / 2; }

// What organize_view works out once per frame and hands to grid. The two pointers are borrowed and
// are dereferenced without a test, so both must be set and must outlive the call.
struct GridFrame {
    bool can_organize = false;
    bool autoscroll = false;  // a middle-button pan of this grid or the tab is in progress
    qt::Vec2 pan;             // this frame's pan: the content follows the pointer by it
    const DocInfo* info = nullptr;
    const theme::Tokens* tokens = nullptr;
};

void page_menu(qt::Ui& ui, DocView& v, PageIndex i, bool can) {
    // The actions below carry no page of their own and go by the selection, so a page outside it
    // first becomes the whole selection. With pages 2 and 3 selected, a menu on page 7 leaves just
    // 7 selected, while a menu on page 3 keeps both.
    if (!v.selected_pages.contains(i)) {
        v.selected_pages = {i};
        v.go_to_page(i);
    }
    auto item = [&](std::string_view text, bool enabled, std::uint8_t action, bool flag) {
        ui.add_enabled_ui(enabled, [&](qt::Ui& e) {
            if (qt::menu_item(e, i18n::t(text)).clicked()) set_action(v, action, flag);
        });
    };
    // Extracting, splitting and copying stay available when page changes are not allowed, while
    // the items that would alter the document follow `can`.
    item(texts::kExtract, true, pa::kExtract, false);
    item(texts::kSplit, true, pa::kSplitByPages, false);
    item(texts::kReplace, can, pa::kReplacePages, false);
    ui.separator();
    item(texts::kCut, can, pa::kCopyPages, true);
    item(texts::kCopy, true, pa::kCopyPages, false);
    item(texts::kPasteAfter, can, pa::kPastePages, false);
}

// The grid inside the scroll area's content ui.
void grid(qt::Ui& ui, AreaHost& host, std::size_t tab, DocView& v, const GridFrame& f,
          float viewport_height) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens& t = *f.tokens;
    const DocInfo& info = *f.info;
    const std::uint64_t n = info.pages.size();
    // The content's origin moves up as the grid is scrolled, while the clip stays with the visible
    // window. Their difference is the scroll position: an origin at -500 and a clip starting at
    // 100 give a top of 600. layout_grid receives this range along with the page count, the width
    // and the size.
    const qt::Vec2 origin = ui.max_rect().min;
    const qt::Rect clip = ui.clip_rect();
    const float width = ui.max_rect().width();
    const float top = clip.min.y - origin.y;
    const float bottom = clip.max.y - origin.y;
    const GridLayout g = layout_grid(n, width, v.organize_zoom, top, bottom);
    // The whole grid's height is taken, so the scroll bar reads the document's length.
    ui.advance(qt::Rect::from_min_size(origin, {width, std::max(g.content_height, 1.0f)}));

    // Scroll requests, applied by the scroll area after this frame's drawing. The pan moves the
    // content with the pointer: the view's top goes the other way.
    if ((f.pan.x != 0 || f.pan.y != 0) && std::isfinite(f.pan.y)) {
        // With the top at 600 and a pan of +20, the requested top is 580, so the pages move down
        // with the pointer.
        ui.scroll_to_rect(qt::Rect::from_min_size({origin.x, origin.y + top - f.pan.y},
                                                  {1, viewport_height}),
                          qt::Align::Min);
        ctx.request_repaint();
    }
    // The exchange clears the request whether or not it can be met, so an index beyond the last
    // page is dropped instead of waiting for a later frame.
    if (auto to = std::exchange(v.grid_scroll_to, std::nullopt); to && *to < n) {
        const float y = scroll_to_centre(g, *to, viewport_height);
        ui.scroll_to_rect(qt::Rect::from_min_size({origin.x, origin.y + y}, {1, viewport_height}),
                          qt::Align::Min);
        ctx.request_repaint();
    }
    // The pair holds a page and the distance its cell should keep from the top of the view. A cell
    // that now starts at 900 with a distance of 120 scrolls the view to 780. The cell is looked up
    // in this frame's layout, so after a size change it is found at its new place.
    if (auto rv = std::exchange(v.grid_reveal, std::nullopt); rv && rv->first < n) {
        const qt::Rect cell = g.cell_rect(origin, rv->first);
        ui.scroll_to_rect(qt::Rect::from_min_size({cell.min.x, cell.min.y - rv->second},
                                                  {1, viewport_height}),
                          qt::Align::Min);
        ctx.request_repaint();
    }

    // The cache may be null. The grid then shows blank sheets and still handles selection,
    // dragging and insertion.
    cache::RenderCache* cache = host.render_cache(tab);
    const float ppp = ctx.pixels_per_point();
    const qt::LabelFont cap_font = widgets::kit::font("medium", 12);
    const auto& pointer = ctx.input().pointer;
    const bool primary_released = pointer.released(qt::PointerButton::Primary);
    // A release is noticed in two ways: here from the pointer, and in the loop from the cell where
    // the drag began. The pointer test is needed when that cell has been scrolled out of the
    // layout, because it is then not visited and cannot report the end of the drag.
    bool drop_released = v.dragging_pages.has_value() && primary_released;
    // Filled by the loop below, then read by the insertion buttons, the drop line and drop_gap,
    // and finally moved into the DocView.
    std::vector<std::pair<std::uint64_t, qt::Rect>> cells;
    std::vector<std::pair<std::uint32_t, cache::TextureId>> drawn;
    std::optional<PageIndex> open_page;
    // The range is half open: `first` is laid out and `end` is not.
    const std::uint64_t first = g.first_page(), end = g.end_page(n);
    const qt::Painter painter = ui.painter();

    for (PageIndex i = first; i < end; ++i) {
        const qt::Rect cell = g.cell_rect(origin, i);
        const std::uint32_t p32 = page_u32(i);
        const bool on_screen = cell.intersects(clip);
        if (cache) cache->need_thumbnail(p32, on_screen);
        const std::string label = label_of(info, i);
        // The id is built from the page index and not from the place on screen, so a cell keeps
        // its interaction state while it scrolls.
        const qt::Id id = ui.id().with("org-cell").with(i);
        // Cutting the cell to the clip keeps the part hidden under the toolbar from taking clicks.
        // Dragging is sensed only when pages may be moved, so otherwise a press can end only as a
        // click.
        const qt::Response r = ui.interact(cell.intersect(clip), id,
                                           f.can_organize ? qt::Sense::click_and_drag()
                                                          : qt::Sense::clicks());
        cells.emplace_back(i, cell);
        ui.access_node(r, qt::Role::ListItem, cell_name(label)).selected =
            v.selected_pages.contains(i);

        // Dragging a page outside the selection selects it alone, and dragging a selected page
        // takes the whole selection along. The dragged list is a copy made at the start, in
        // ascending order because the selection is an ordered set.
        if (r.drag_started() && f.can_organize) {
            if (!v.selected_pages.contains(i)) {
                v.selected_pages = {i};
                v.selection_anchor = i;
            }
            v.dragging_pages = std::vector<PageIndex>(v.selected_pages.begin(), v.selected_pages.end());
        }
        if (r.drag_stopped() && v.dragging_pages) drop_released = true;
        // The checkbox sits on the cell: a click there is the checkbox's alone.
        const qt::Rect box{{cell.min.x + 8, cell.min.y + 8}, {cell.min.x + 28, cell.min.y + 28}};
        // The cell and the checkbox overlap, and the click may be reported by the cell. The
        // pointer's place then decides whom it belongs to.
        const bool in_box = r.clicked() && pointer.pos && box.contains(*pointer.pos);
        // A click on the cell selects its page unless it lands on one of the page's buttons
        // (decided once they are drawn, below).
        const bool cell_click = r.clicked() && !in_box;
        bool on_button = false;
        // Noted here and carried out after the loop, when all cells have been drawn and their
        // state has been stored.
        if (r.double_clicked()) open_page = i;
        qt::context_menu(ui, r, [&](qt::Ui& menu) { page_menu(menu, v, i, f.can_organize); });

        // Read after the drag and the menu, since both can change the selection, so the cell is
        // painted in its new state. With nothing selected, the current page gets the background
        // wash but neither the outline nor the tick.
        const bool in_selection = v.selected_pages.contains(i);
        const bool shown_selected = in_selection || (v.selected_pages.empty() && i == v.page);
        const qt::Rect back{{cell.min.x + 6, cell.min.y + 6}, {cell.max.x - 6, cell.max.y - 6}};
        if (shown_selected) {
            painter.rect_filled(back, qt::CornerRadius::same(8), t.accent_wash.color());
        } else if (r.hovered) {
            painter.rect_filled(back, qt::CornerRadius::same(8), t.hover.color());
        }
        if (in_selection)
            painter.rect_stroke(back, qt::CornerRadius::same(8), {1.5f, t.accent.color()},
                                qt::StrokeKind::Inside);

        // The sheet: shadow, white paper, the picture, border.
        const auto [pw, ph] = i < info.pages.size() ? info.pages[i].size : std::pair{1.0f, 1.0f};
        const qt::Rect sheet = thumb_rect(cell, pw, ph);
        painter.rect_filled(sheet.translate({0, 1.5f}), qt::CornerRadius::same(1), t.shadow.color());
        painter.rect_filled(sheet, qt::CornerRadius{}, qt::Color::white());
        if (cache) {
            // Converts the width to physical pixels and rounds up: a sheet 150.4 wide at 2 pixels
            // per point wants 301.
            const float want_px = std::ceil(sheet.width() * ppp);
            const Held h = held_picture(*cache, p32, want_px);
            if (h.id != 0) {
                painter.image(qt::TextureId{h.id}, sheet);
                // trim_grid_pictures uses this list to tell which picture of a page is in use.
                drawn.emplace_back(p32, h.id);
            }
            // Only cells wholly on screen ask for a sharp picture.
            const bool whole = clip.contains(cell.min) && clip.contains(cell.max);
            if (!h.sharp && whole) plan_grid_picture(*cache, p32, pw, want_px);
        }
        painter.rect_stroke(sheet, qt::CornerRadius{}, {1, t.border.color()}, qt::StrokeKind::Outside);

        // The caption.
        const float cx = cell.center().x;
        caption(ui, label, cap_font, t.text_secondary.color(), cx, cell.max.y - 48,
                std::max(cell.width() - 12, 0.0f));

        // The checkbox: always a toggle, whatever keys are held.
        const qt::Response cb = ui.interact(box.intersect(clip), ui.id().with("org-check").with(i),
                                            qt::Sense::clicks());
        painter.rect(box, qt::CornerRadius::same(3),
                     in_selection ? t.accent.color() : t.input_bg.color(),
                     {1, in_selection ? t.accent.color()
                                      : (cb.hovered ? t.text_secondary.color() : t.border.color())},
                     qt::StrokeKind::Inside);
        if (in_selection) {
            const qt::Vec2 tick[3] = {{box.min.x + 4, box.center().y},
                                      {box.min.x + 8.5f, box.max.y - 5},
                                      {box.max.x - 4, box.min.y + 4.5f}};
            painter.path(tick, false, qt::Color::transparent(), {2, qt::Color::white()});
        }
        const std::string check_text = checkbox_label(label);
        ui.access_node(cb, qt::Role::CheckBox, check_text).toggled = in_selection;
        qt::tooltip(ui, cb, check_text);
        // One call serves both routes, so a click reported by the checkbox and by the cell
        // together toggles the page once. Two calls would undo each other. The arguments are those
        // of a command click without shift.
        if (cb.clicked() || in_box) {
            v.click_page(i, false, true, false);
            v.go_to_page(i);
        }

        // The page's buttons: while selected, hovered or focused.
        if (shown_selected || r.contains_pointer || r.has_focus) {
            // The strip is 84 wide and 26 high: three buttons of 26 with two gaps of 3 between
            // them.
            const qt::Rect strip{{cx - 42, cell.max.y - 37}, {cx + 42, cell.max.y - 11}};
            ui.put(strip, [&](qt::Ui& u) {
                u.add_enabled_ui(f.can_organize, [&](qt::Ui& e) {
                    // The page number goes into the id scope, because the same three buttons
                    // appear on several cells and their ids would clash otherwise.
                    e.push_id(std::to_string(i), [&](qt::Ui& b) {
                        b.horizontal([&](qt::Ui& h) {
                            h.set_spacing({3, 0});
                            const PageIndex one[] = {i};
                            // The cell under the buttons takes the press first, so a pointer
                            // click on a button reaches it as the cell's click at its place.
                            const auto pressed = [&](const qt::Response& button) {
                                // The button's rectangle is compared with the pointer to find the
                                // click that the cell received in its place. on_button is set for
                                // a disabled button as well, so clicking one does not select the
                                // page, and the returned value stays false so that nothing runs.
                                const bool under = cell_click && pointer.pos &&
                                                   button.rect.contains(*pointer.pos);
                                on_button = on_button || under;
                                return button.clicked() || (under && button.enabled);
                            };
                            if (pressed(widgets::icons::button(h, "rotate-ccw", false,
                                                               i18n::fmt(i18n::t(texts::kRotateLeft), {{"label", label}}), 26)))
                                host.set_pending_edit(tab, edit_of(ed::RotatePages{pages_of(one), -90}));
                            if (pressed(widgets::icons::button(h, "rotate-cw", false,
                                                               i18n::fmt(i18n::t(texts::kRotateRight), {{"label", label}}), 26)))
                                host.set_pending_edit(tab, edit_of(ed::RotatePages{pages_of(one), 90}));
                            // The last remaining page cannot be deleted with this button, so a
                            // document does not end up empty this way.
                            const bool may_delete = n > 1;
                            h.add_enabled_ui(may_delete, [&](qt::Ui& d) {
                                if (pressed(widgets::icons::button(d, "trash-2", false,
                                                                   i18n::fmt(i18n::t(texts::kDeletePage), {{"label", label}}), 26)))
                                    host.set_pending_edit(tab, edit_of(ed::DeletePages{pages_of(one)}));
                            });
                        });
                    });
                });
            });
        }
        // This has to come after the buttons, which may have claimed the click. Shift and command
        // are taken from the moment of release, so letting go of the key in the same pass as the
        // button still counts.
        if (cell_click && !on_button) {
            const qt::Modifiers m = release_modifiers(ctx.input());
            v.click_page(i, m.shift, m.command, false);
            v.go_to_page(i);
        }
    }

    // Insertion buttons on the boundary before each laid-out cell and after the last page.
    if (f.can_organize && !v.dragging_pages && !f.autoscroll) {
        // The value handed on is the index of the page to insert before. The height passed is that
        // of the thumbnail box: a cell starting at 100 and 288 high gives a box of 200, with its
        // middle at 216.
        for (const auto& [i, cell] : cells) {
            const std::string tip = insert_before_label(label_of(info, i));
            if (gap_button(ui, i, tip, t, cell.min.x, gap_y(cell), cell.height() - 88))
                set_action(v, pa::kInsertFilesAt, false, i);
        }
        // The end button appears only when the last page is laid out. Its position n stands for
        // the place after page n - 1.
        if (!cells.empty() && cells.back().first + 1 == n) {
            const qt::Rect& last = cells.back().second;
            if (gap_button(ui, n, insert_at_end_label(), t, last.max.x, gap_y(last),
                           last.height() - 88))
                set_action(v, pa::kInsertFilesAt, false, n);
        }
    }

    // Where a pointer would drop: the pages being dragged, files dragged in from outside.
    std::optional<qt::Vec2> at = pointer.pos;
    // The last position over the grid is kept in the DocView, for later passes in which the
    // pointer has no position.
    if (at && clip.contains(*at)) v.grid_pointer = *at;
    const bool files_hovered = !ctx.input().hovered_files.empty() || !ctx.input().dropped_files.empty();
    // Cleared in each frame before it is worked out again, so no gap is left behind once the files
    // have moved away.
    v.file_drop_gap.reset();
    // Gap g lies before page g. When that page is laid out, the line runs along its left edge,
    // otherwise along the right edge of the last cell: with pages 8 to 15 laid out, gap 16 is
    // marked to the right of page 15. With no cells nothing is drawn.
    auto gap_line = [&](std::uint64_t gap) {
        const auto before = std::find_if(cells.begin(), cells.end(),
                                         [&](const auto& c) { return c.first == gap; });
        qt::Rect ref;
        float x = 0;
        if (before != cells.end()) {
            ref = before->second;
            x = ref.min.x + 3;
        } else if (!cells.empty()) {
            ref = cells.back().second;
            x = ref.max.x - 3;
        } else {
            return;
        }
        painter.line({x, ref.min.y + 10}, {x, ref.max.y - 10}, {3, t.accent.color()});
    };
    auto plus_badge = [&](qt::Vec2 c, bool outline) {
        painter.circle_filled(c, 9, t.accent.color());
        if (outline) painter.circle_stroke(c, 9, {1, t.accent.color()});
        painter.line({c.x - 4, c.y}, {c.x + 4, c.y}, {1.5f, qt::Color::white()});
        painter.line({c.x, c.y - 4}, {c.x, c.y + 4}, {1.5f, qt::Color::white()});
    };
    if (f.can_organize && files_hovered) {
        // SDL on X11 reports a drop without a position: the last one over the grid stands in.
        const std::optional<qt::Vec2> where = at && clip.contains(*at) ? at : v.grid_pointer;
        // Stored in the DocView because this function does not insert the files itself.
        if (where) v.file_drop_gap = drop_gap(cells, *where);
        if (v.file_drop_gap) gap_line(*v.file_drop_gap);
        painter.rect_stroke(clip.expand(-2), qt::CornerRadius::same(6), {2, t.accent.color()},
                            qt::StrokeKind::Inside);
        if (where) plus_badge(*where + qt::Vec2{16, 16}, false);
    }
    // Page changes may stop being allowed while a drag is under way. The drag is then dropped
    // here, before it could lead to an edit.
    if (v.dragging_pages && !f.can_organize) v.dragging_pages.reset();
    if (v.dragging_pages) {
        // Unlike the file case, a position outside the visible grid is accepted here as long as
        // the pointer has one.
        const std::optional<qt::Vec2> where = at ? at : v.grid_pointer;
        const std::optional<std::uint64_t> gap = where ? drop_gap(cells, *where) : std::nullopt;
        if (gap) gap_line(*gap);
        // While the button is down these are the modifiers of the pass, and on the drop those of
        // the release are added. The badge and the drop itself thus use the same choice between
        // moving and copying.
        const qt::Modifiers held = release_modifiers(ctx.input());
        const bool copying = copy_modifier(held.alt, held.ctrl, false);
        if (where) {
            if (copying) plus_badge(*where + qt::Vec2{12, 12}, true);
            const std::string text = drag_label(v.dragging_pages->size());
            const float w = widgets::text_width(ctx, text, cap_font);
            // The badge is centred 12 to the right of the pointer with a radius of 9, so it ends
            // at 21. Starting the text at 32 clears it, and without a badge 14 is enough.
            const qt::Vec2 corner = *where + qt::Vec2{copying ? 32.0f : 14.0f, 14};
            widgets::paint_left(ui, corner.x, corner.y + 8, text, cap_font, t.accent.color(), w + 1);
        }
        if (drop_released) {
            // Moving the list out leaves the optional engaged with an emptied vector, so the reset
            // on the next line is what really ends the drag.
            const std::vector<PageIndex> dragged = std::move(*v.dragging_pages);
            v.dragging_pages.reset();
            if (gap) {
                // A drop without a gap, or one for which plan_drop returns nothing, ends the drag
                // and leaves the selection and the document alone.
                if (auto plan = plan_drop(dragged, *gap, copying)) {
                    v.selected_pages = std::set<PageIndex>(plan->select.begin(), plan->select.end());
                    if (plan->kind == DropPlan::Kind::Move) {
                        host.set_pending_edit(tab, edit_of(ed::MovePages{pages_of(plan->pages), plan->to}));
                    } else {
                        // The argument order differs from MovePages: here the target comes first
                        // and the pages second.
                        host.set_pending_edit(
                            tab, edit_of(ed::DuplicatePages{plan->to, pages_of(plan->pages)}));
                    }
                }
            }
        } else {
            // Keeps frames coming while the drag lasts, so the line and the label keep up with it.
            ctx.request_repaint();
        }
    }

    // Trimming waits until the loop has finished, because the list of drawn pictures is complete
    // only then. Earlier, a picture of a page not yet visited would look unused.
    if (cache) trim_grid_pictures(*cache, host.texture_sink(), drawn, first, end);
    // The move empties the local list, so it has to come after the last use of it above.
    // organize_view reads the stored cells when the size changes.
    v.grid_cells = std::move(cells);
    if (open_page) {
        v.go_to_page(*open_page);
        v.organize = false;
    }
}

// The grid's middle-button pan between frames. A frame it missed (another tab or a modal
// shown meanwhile) leaves it inactive with no anchor, so a stale anchor never jumps the grid.
struct GridPan {
    autoscroll::AutoScroll pan;
    std::uint64_t pass = 0;  // the pass it was last updated in
};

// This frame's pan of the grid in `area`; `pan` is the grid's state after it.
qt::Vec2 update_pan(qt::Ui& ui, qt::Id id, qt::Rect area, bool takes_input, GridPan& pan) {
    qt::Context& ctx = ui.ctx();
    // This is a copy of the stored state. It has to be written back below, or the next frame would
    // start from the old one.
    pan = ctx.memory().get_temp_or(id, GridPan{});
    // The state survives only from one pass to the very next: if it was last updated in pass 41,
    // it carries on in 42 but is reset in 43.
    if (!takes_input || pan.pass + 1 != ctx.pass_number()) pan.pan.reset();
    const qt::Vec2 d = takes_input ? pan.pan.update(ui, area) : qt::Vec2{};
    // The pass is recorded even when input is withheld, but the pan was reset above, so input that
    // returns in the next pass finds no old anchor.
    pan.pass = ctx.pass_number();
    ctx.memory().insert_temp(id, pan);
    return d;
}

}  // namespace

// Runs one frame of the view for a tab. Without takes_input the keys, the pan and the zoom gesture
// are ignored, while the toolbar and the grid are still drawn.
void organize_view(AreaHost& host, std::size_t tab, DocView& v, qt::Ui& ui,
                   const quorvant_engine::document::Document& doc, bool takes_input) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    const bool can = quorvant_engine::queries::allows_assembly(doc);
    // The host's preference is read at the start and written back at the end, so a size changed
    // elsewhere in between is picked up by this view. The second clamp also covers the case where
    // the host holds no preference.
    if (auto z = host.organize_zoom_pref()) v.organize_zoom = clamp_thumb_scale(*z, v.organize_zoom);
    v.organize_zoom = clamp_thumb_scale(v.organize_zoom, 1.0f);
    // Stale indices from before an edit name no page.
    std::erase_if(v.selected_pages, [&](PageIndex p) { return p >= v.page_count; });

    // Keys come after the removal of stale indices, so they act on pages that exist, and before
    // the toolbar, which then shows the changed selection in the same frame.
    if (can && takes_input && !ctx.wants_keyboard_input()) organize_keys(host, tab, v, ctx);

    toolbar(ui, host, tab, v, {can, doc.modified}, t);

    const qt::Rect area{ui.cursor(), ui.max_rect().max};
    qt::ScrollOptions so;
    // The document's value is part of the id, so the scroll position and the pan state stored
    // under it are kept apart per document.
    so.id = ui.id().with("organize-grid").with(v.doc.value);
    GridPan pan;
    // Updated before the grid is drawn, so this frame's movement and the pan state that disables
    // the cells are both ready for it.
    const qt::Vec2 pan_delta = update_pan(ui, so.id.with("pan"), area, takes_input, pan);

    GridFrame f;
    f.can_organize = can;
    f.autoscroll = host.autoscroll_active(tab) || pan.pan.active;
    f.pan = pan_delta;
    f.info = &doc.info;
    f.tokens = &t;
    // Both fields are set before the grid runs, so code that reads them during the frame sees the
    // current area.
    v.grid_area = area;
    v.viewport = area;
    ui.put(area, [&](qt::Ui& inner) {
        qt::scroll_area(inner, so, [&](qt::Ui& content) {
            // While the middle button pans, the cells take no clicks, drags or hovers (the
            // toolkit draws them faded); a page drag already begun still drops.
            content.set_enabled(!pan.pan.engaged);
            grid(content, host, tab, v, f, area.height());
        });
    });
    // Painted after the grid, so the pan's marks lie above the pages.
    pan.pan.paint(ui, area);

    // The size after the grid: a zoom gesture or a request, keeping the cell under the pointer
    // (else the first one below the top) where it was.
    const float gesture = takes_input && area.contains(ctx.input().pointer.pos.value_or(qt::Vec2{-1e9f, -1e9f}))
                              ? platform::motion::zoom_delta(ctx)
                              : 1.0f;
    // Taken out and cleared in one step, so a request is used once. A missing pointer was replaced
    // above by a point far outside the area, which leaves the gesture at 1, meaning no change.
    const std::optional<float> pending = std::exchange(v.organize_zoom_request, std::nullopt);
    const float settled = settle_thumb_scale(v.organize_zoom, gesture, f.autoscroll, pending);
    if (settled != v.organize_zoom) {
        // The anchor is measured on the cells just drawn, before the new size is stored. The next
        // frame lays the grid out at that size and uses the anchor to scroll the same page back to
        // its old height in the view.
        v.grid_reveal = reveal_anchor(v.grid_cells, ctx.input().pointer.pos, area);
        v.organize_zoom = settled;
        ctx.request_repaint();
    }
    host.set_organize_zoom_pref(v.organize_zoom);
}

}  // namespace quorvant_ui::canvas::organize
