/*
 * Draws one card of the combine grid, standing for a whole file or for one page of it, and returns
 * the action the user asked for on it. The file's state is first turned into a page size and,
 * where no image can be shown, a status; otherwise the thumbnail cache is asked for an image, and
 * a missing one is queued in its wants instead of being rendered here. The final status then
 * shapes the menu entries, warning badge, tooltip and accessible text, so it must be settled
 * before they are built. The toolbar and the context menu share one entry list, and the caller
 * applies the returned action.
 */
#include "quorvant_ui/workflows/combine_grid/card.hpp"

#include "quorvant_crypt/secret.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/drag_drop.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/combine_grid/grid.hpp"
#include "quorvant_ui/workflows/combine_grid/page_lists.hpp"
#include "quorvant_ui/workflows/combine_grid/thumbs.hpp"
#include "quorvant_ui/workflows/combine_ui/table.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace quorvant_ui::workflows::combine_grid::card {

namespace qt = quorvant_toolkit;

namespace {

constexpr qt::Color kGrey{0x5E, 0x5E, 0x66, 255};
constexpr qt::Color kRed{215, 55, 63, 255};
constexpr qt::Color kOrange{230, 134, 25, 255};
constexpr qt::Vec2 kLetter{612, 792};
// Upper limit in pixels for the longer side of a requested thumbnail, applied to the scale before
// side() rounds up.
constexpr float kThumbSide = 1536;

// Comparisons with NaN are false and infinity is caught by isfinite, so a size that passes can be
// used as a divisor.
bool usable(float w, float h) {
    return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0;
}

// Rounds up to a multiple of 16, so nearby zoom levels share one image size: anything above 96 and
// up to 112 gives 112. NaN, negative and infinite input all end as 16, and the upper limit is the
// largest multiple of 16 that fits in 32 bits.
std::uint32_t side(double v) {
    const double whole = std::ceil(std::max(1.0, v));
    const double up = std::ceil(whole / 16.0) * 16.0;
    if (!std::isfinite(up)) return 16;
    return static_cast<std::uint32_t>(std::min(up, 4294967280.0));
}

// The file's password for a render pool, wiped when the last request lets go of it.
std::shared_ptr<const std::string> password_of(const files::CombineFile& f) {
    if (!f.password) return nullptr;
    // The string is created non-const, so the deleter may cast const away to overwrite it. The
    // wipe has to come before the delete, while the buffer still exists.
    return std::shared_ptr<const std::string>(
        new std::string(f.password->text()), [](const std::string* s) {
            quorvant_crypt::wipe(const_cast<char*>(s->data()), s->size());
            delete s;
        });
}

// The address of the bytes serves as an identity here and is not followed. finish_thumbs()
// describes files to the cache by the same address and auth, so the two places must keep forming
// them alike.
thumbs::ThumbSpec spec_of(const files::CombineFile& f, std::size_t page,
                          std::pair<std::uint32_t, std::uint32_t> px) {
    return thumbs::ThumbSpec{reinterpret_cast<std::uintptr_t>(f.bytes.get()), f.auth, page,
                             px.first, px.second};
}

// One line centred on (x, y).
void centred(qt::Ui& ui, qt::Vec2 at, std::string_view text, const qt::LabelFont& font,
             qt::Color colour) {
    const float w = widgets::text_width(ui.ctx(), text, font);
    widgets::paint_left(ui, at.x - w / 2, at.y, text, font, colour, w + 1);
}

// Shortens by measured width, not by character count: fit_name() tries candidates and this
// predicate measures each one in the font it will be painted with.
std::string fitted_name(qt::Context& ctx, std::string_view name, const qt::LabelFont& font,
                        float room) {
    return fit_name(name,
                    [&](std::string_view s) { return widgets::text_width(ctx, s, font) <= room; });
}

bool menu_entry(qt::Ui& menu, std::string_view label, std::string_view icon, qt::Color hover) {
    const qt::LabelFont font{13, {}, false};
    // The icon takes 6 to 21 and the text starts at 27, which leaves 6 free on the right of the
    // longest label. Short labels are widened to 140.
    const float w = 15 + 6 + widgets::text_width(menu.ctx(), label, font) + 12;
    const qt::Response r = menu.allocate({std::max(w, 140.0f), 24}, qt::Sense::clicks());
    if (r.hovered) menu.painter().rect_filled(r.rect, qt::CornerRadius::same(4), hover);
    const qt::Color colour = menu.style().visuals.text;
    widgets::icons::paint(
        menu, qt::Rect::from_min_size({r.rect.min.x + 6, r.rect.center().y - 7.5f}, {15, 15}), icon,
        colour, 15);
    widgets::paint_left(menu, r.rect.min.x + 27, r.rect.center().y, label, font, colour,
                        r.rect.width() - 27);
    // The row is painted by hand, so its role and label have to be given to accessibility tools
    // explicitly.
    menu.access_node(r, qt::Role::MenuItem, label);
    return r.clicked();
}

} // namespace

// Built from the file's id, not its index, so focus stays with a card when files are reordered.
// Page cards add the position among the taken pages, not the page number. grid() calls this again
// to find the focused card and must pass the id of the same Ui that show() draws in.
qt::Id card_id(qt::Id grid, const Card& card, std::uint64_t file_id) {
    return card.page_card ? grid.with(file_id).with(static_cast<std::uint64_t>(card.pos))
                          : grid.with("combine-card").with(file_id);
}

// Zero-based page whose image the card shows. A file card uses the page that came with its checked
// range, and has none if the range did not check.
std::optional<std::size_t> shown_page(const Card& card) {
    if (card.page_card) return card.page;
    if (!card.checked) return std::nullopt;
    return static_cast<std::size_t>(card.checked->second);
}

// Falls back to the full page count when the range is invalid, so callers that need a valid range
// must test card.checked themselves, as menu() does.
std::uint64_t taken_count(const Card& card, const files::CombineFile& file) {
    return card.checked ? card.checked->first : file.page_count;
}

std::pair<qt::Vec2, bool> page_size(const files::CombineFile& file, std::optional<std::size_t> page,
                                    qt::Vec2 box) {
    if (page && file.page_sizes && *page < file.page_sizes->size()) {
        const auto [w, h] = (*file.page_sizes)[*page];
        // A positive size can still be so small that the box divided by it overflows to infinity;
        // such a page counts as having no known size.
        if (usable(w, h) && std::isfinite(std::min(box.x / w, box.y / h))) return {{w, h}, true};
    }
    return {kLetter, false};
}

// The smaller of the two ratios keeps the proportions and makes the page touch the box on one
// axis. A 612 by 792 page in a 100 by 100 box is scaled by about 0.126 to roughly 77 by 100.
qt::Vec2 fitted(qt::Vec2 page, qt::Vec2 box) {
    const float s = std::min(box.x / page.x, box.y / page.y);
    if (!std::isfinite(s)) return box;
    return page * s;
}

// Each side is rounded up on its own, so the proportions may shift a little: 612 by 792 at scale
// 0.5 is 306 by 396 and becomes 320 by 400.
std::pair<std::uint32_t, std::uint32_t> pixel_size(qt::Vec2 page, float scale) {
    const double k = static_cast<double>(scale);
    return {side(static_cast<double>(page.x) * k), side(static_cast<double>(page.y) * k)};
}

// The first match wins, so a lock hides a problem, and a problem hides a bad range. An empty
// result promises a page inside the file with a usable size, which show() relies on when it
// divides by that size.
std::optional<Status> status_before_image(const Card& card, const files::CombineFile& file) {
    if (file.lock == files::Lock::Locked)
        return Status{"lock", kGrey, std::string(i18n::t("Password-protected"))};
    if (file.lock == files::Lock::Restricted)
        return Status{"lock", kGrey,
                      std::string(i18n::t("Its security settings don't allow copying pages"))};
    if (file.problem) return Status{"circle-x", kRed, *file.problem};
    // A page card names its page directly, so an invalid range does not take its image away; a
    // file card has no page to show without a valid range.
    if (!card.page_card && !card.checked) return Status{"circle-x", kRed, card.checked.error()};
    const auto page = shown_page(card);
    if (!page || *page >= file.page_count || !page_size(file, page, card.thumb_box).second)
        return Status{"eye-off", kGrey, std::string(i18n::t("No preview"))};
    return std::nullopt;
}

// The order here is the toolbar's order from left to right; the context menu walks the same list
// backwards.
std::vector<Entry> menu(const Card& card, const files::CombineFile& file, bool has_status) {
    std::vector<Entry> out;
    if (card.page_card) {
        out.push_back(
            {std::string(i18n::t("Collapse")), "minimize-2", files::row::Expand{false, file.id}});
        out.push_back({std::string(i18n::t("Remove page")), "trash-2",
                       files::row::RemovePages{true, file.id, card.pos}});
        if (!has_status)
            out.push_back({std::string(i18n::t("Preview")), "search",
                           files::row::PreviewPage{file.id, card.pos}});
        return out;
    }
    const std::uint64_t taken = taken_count(card, file);
    // card.checked is tested as well because taken_count() returns the full page count for an
    // invalid range, which could otherwise pass the limits.
    if (taken >= 2 && taken <= kMaxExpandedPages && file.lock == files::Lock::Ready &&
        !file.problem && card.checked)
        out.push_back(
            {std::string(i18n::t("Expand")), "maximize-2", files::row::Expand{true, file.id}});
    out.push_back({i18n::fmt(i18n::t("Remove {name}"), {{"name", file.name}}), "trash-2",
                   files::row::Remove{file.id}});
    if (!has_status)
        out.push_back(
            {std::string(i18n::t("Preview")), "search", files::row::PreviewFile{file.id}});
    return out;
}

// Restricted to file cards. A status with another icon already signals trouble in the middle of
// the sheet, while "eye-off" merely says there is no preview, so the badge may join it. The name
// must match the one set in status_before_image().
bool warning_badge(const Card& card, const files::CombineFile& file,
                   const std::optional<Status>& status) {
    return !card.page_card && (!file.warnings.empty() || card.duplicate) &&
           (!status || status->icon == "eye-off");
}

// Pages are stored from zero and shown from one, so page 0 of 12 reads "Page 1 of 12". A file card
// gives the file's whole page count here, not the number taken.
std::string pages_text(const Card& card, const files::CombineFile& file) {
    if (card.page_card)
        return i18n::fmt(i18n::t("Page {p} of {n}"), {{"p", std::to_string(card.page + 1)},
                                                      {"n", std::to_string(file.page_count)}});
    return i18n::trn(file.page_count, "{n} page", "{n} pages");
}

// Returns at most one action; if several inputs fire in one frame, the one handled last replaces
// the others.
std::optional<files::RowAction> Card::show(const Card& card, qt::Ui& ui, const theme::Tokens& t,
                                           const files::CombineFile& file, thumbs::Thumbs& cache) {
    qt::Context& ctx = ui.ctx();
    const qt::Id id = card_id(ui.id(), card, file.id);
    const qt::Rect cell = card.rect;
    const qt::Rect hit =
        qt::Rect{{cell.min.x + 4, cell.min.y + 4}, {cell.max.x - 4, cell.max.y - 4}};
    const qt::Rect seen = hit.intersect(ui.clip_rect());
    const std::optional<qt::Vec2> pointer = ctx.input().pointer.pos;
    // Hover is worked out by hand because the toolbar depends on it and is built before the card's
    // own interaction exists. A popup or other layer above the card at the pointer must not count
    // as hovering the card.
    const auto top_layer = pointer ? ctx.layer_at(*pointer) : std::nullopt;
    const bool over =
        pointer && seen.contains(*pointer) && (!top_layer || *top_layer == ui.layer());
    const bool modal = ctx.modal_was_on_top();
    const qt::Painter p = ui.painter();
    std::optional<files::RowAction> result;

    // Background.
    const qt::Rect back{{cell.min.x + 6, cell.min.y + 6}, {cell.max.x - 6, cell.max.y - 6}};
    if (card.selected) {
        p.rect_filled(back, qt::CornerRadius::same(8), t.accent_wash.color());
        p.rect_stroke(back, qt::CornerRadius::same(8), {1.5f, t.accent.color()},
                      qt::StrokeKind::Inside);
    } else if (over && !modal &&
               !qt::has_drag_payload(ctx)) { // nothing else is hovered during a drag
        p.rect_filled(back, qt::CornerRadius::same(8), t.hover.color());
    }

    // The page on its sheet, standing on the bottom of the box.
    const std::optional<std::size_t> page = shown_page(card);
    const auto [size, size_ok] = page_size(file, page, card.thumb_box);
    const qt::Vec2 thumb = fitted(size, card.thumb_box);
    const float box_top = cell.min.y + 32;
    const float box_bottom = box_top + card.thumb_box.y;
    // The sheets behind a file's page stick out 6 to the right, so moving the front sheet 3 to the
    // left centres the whole pile. Page cards get the same shift and line up with file cards.
    const float cx = cell.center().x - 3;
    const qt::Rect pr{{cx - thumb.x / 2, box_bottom - thumb.y}, {cx + thumb.x / 2, box_bottom}};
    const std::uint64_t taken = taken_count(card, file);
    if (!card.page_card && taken >= 2) {
        // The farthest sheet is painted first so that the nearer one, and then the page itself,
        // cover it.
        for (const qt::Vec2 d : {qt::Vec2{6, -6}, qt::Vec2{3, -3}}) {
            p.rect(pr.translate(d), {}, qt::Color::white(), {1, t.border.color()},
                   qt::StrokeKind::Inside);
        }
    }
    p.rect_filled(pr.translate({0, 1.5f}), qt::CornerRadius::same(1), t.shadow.color());
    p.rect_filled(pr, {}, qt::Color::white());

    std::optional<Status> status = status_before_image(card, file);
    if (!status && page) {
        // Pixels per page unit, limited so the longer side stays near kThumbSide. A 612 by 792
        // page shown 390 high at 2 pixels per point gets a scale of about 0.985, and pixel_size()
        // asks for 608 by 784.
        const float scale = std::min({thumb.x * card.pixels_per_point / size.x,
                                      thumb.y * card.pixels_per_point / size.y,
                                      kThumbSide / std::max(size.x, size.y)});
        const auto px = pixel_size(size, scale);
        const thumbs::ThumbKey key{file.source, *page};
        const thumbs::ThumbSpec spec = spec_of(file, *page, px);
        const thumbs::ThumbLook look = cache.look(key, spec);
        if (look.kind == thumbs::ThumbLook::Kind::Failed) {
            // Setting the status this late still reaches the icon, badge, menu, description and
            // tooltip below, so a failed render also removes the Preview entry.
            status = Status{"triangle-alert", kOrange,
                            i18n::fmt(i18n::t("Preview unavailable: {e}"), {{"e", look.error}})};
        } else {
            // A texture is drawn even if the look is Missing, so whatever image the cache hands
            // back stays visible while the exact size is queued.
            if (look.texture) p.image(look.texture.id(), pr);
            if (look.kind == thumbs::ThumbLook::Kind::Missing && std::isfinite(scale) &&
                scale > 0) {
                // The want holds the file's bytes and its own copy of the password. The last value
                // tells whether the card is really in view, since grid() also draws a spare row
                // above and below.
                cache.wants.push_back(thumbs::Want{file.bytes, key, spec, password_of(file), scale,
                                                   cell.intersects(ui.clip_rect())});
            }
        }
    }
    if (status) {
        widgets::icons::paint(ui, qt::Rect::from_min_size(pr.center() - qt::Vec2{14, 14}, {28, 28}),
                              status->icon, status->colour, 28);
    }
    p.rect_stroke(pr, {}, {1, t.border.color()}, qt::StrokeKind::Inside);
    if (warning_badge(card, file, status)) {
        const qt::Vec2 at{pr.max.x - 2, pr.min.y + 2};
        p.circle_filled(at, 10, t.surface.color());
        widgets::icons::paint(ui, qt::Rect::from_min_size(at - qt::Vec2{7.5f, 7.5f}, {15, 15}),
                              "triangle-alert", kOrange, 15);
    }

    // The two lines under the page; only the name is shortened.
    const float line1 = cell.min.y + 32 + card.thumb_box.y + 16;
    const float room = cell.width() - 20;
    const std::string page_label =
        i18n::fmt(i18n::t("Page {label}"), {{"label", std::to_string(card.page + 1)}});
    if (card.page_card) {
        centred(ui, {cell.center().x, line1}, page_label, {12.5f, "semibold", false},
                t.text.color());
        const qt::LabelFont font{11.5f, {}, false};
        centred(ui, {cell.center().x, line1 + 17}, fitted_name(ctx, file.name, font, room), font,
                t.text_muted.color());
    } else {
        const qt::LabelFont font{12.5f, "medium", false};
        centred(ui, {cell.center().x, line1}, fitted_name(ctx, file.name, font, room), font,
                t.text.color());
        // A blank range gets no second line; the count of taken pages appears only when the user
        // has typed something.
        const auto blank = file.range.find_first_not_of(" \t\r\n") == std::string::npos;
        if (!blank) {
            const qt::LabelFont small{11.5f, {}, false};
            if (card.checked) {
                centred(ui, {cell.center().x, line1 + 17},
                        i18n::fmt(
                            i18n::t("Pages: {k} of {n}"),
                            {{"k", std::to_string(taken)}, {"n", std::to_string(file.page_count)}}),
                        small, t.text_muted.color());
            } else {
                centred(ui, {cell.center().x, line1 + 17}, i18n::t("Check the pages"), small, kRed);
            }
        }
    }

    // The hover toolbar, before the card takes the pointer, so its buttons get their presses.
    const std::vector<Entry> entries = menu(card, file, status.has_value());
    std::optional<qt::Rect> bar;
    if (!modal && over && !qt::has_drag_payload(ctx)) {
        const float n = static_cast<float>(entries.size());
        // Three entries need 3 * 26 + 2 * 2 = 82, and the frame adds 4 on each side for 90. The
        // bar's height of 34 is one 26 button with the same margins.
        const float w = 26 * n + 2 * std::max(0.0f, n - 1);
        const float mid = pr.center().x;
        bar = qt::Rect{{mid - (w + 8) / 2, pr.min.y - 25.5f}, {mid + (w + 8) / 2, pr.min.y + 8.5f}};
        p.rect(*bar, qt::CornerRadius::same(8), t.surface.color(), {1, t.border.color()},
               qt::StrokeKind::Inside);
        qt::Ui row = ui.child_ui(bar->expand(-4), qt::Flow::LeftToRight, id.with("bar"));
        row.set_spacing({2, 0});
        for (const Entry& e : entries) {
            if (widgets::icons::button(row, e.icon, false, e.label, 26).clicked())
                result = e.action;
        }
    }

    const qt::Response r = ui.interact(hit, id, qt::Sense::click_and_drag());
    std::string label = card.page_card ? page_label + " \u00b7 " + file.name : file.name;
    qt::AccessNode& node = ui.access_node(r, qt::Role::ListItem, label);
    node.selected = card.selected;
    node.description = pages_text(card, file);
    if (status) node.description += ". " + status->message;

    // The card's tooltip is held back over the toolbar, where it would compete with the buttons'
    // own labels.
    if (!modal && !(bar && pointer && bar->contains(*pointer))) {
        std::string tip = file.name + "\n";
        if (card.page_card) {
            tip += page_label;
        } else {
            tip += pages_text(card, file) + " \u00b7 " +
                   combine_ui::table::size_text(file.bytes ? file.bytes->size() : 0);
        }
        if (status) tip += "\n" + status->message;
        for (const std::string& w : file.warnings)
            tip += "\n" + w;
        if (card.duplicate) tip += "\n" + std::string(i18n::t("Added more than once"));
        if (!card.page_card && !card.checked)
            tip += "\n" + std::string(i18n::t("Switch to List view to change the pages it takes."));
        qt::tooltip(ui, r, tip);
    }

    if (r.clicked()) {
        if (card.page_card) {
            result = files::row::ClickPage{ctx.input().modifiers, file.id, card.pos};
        } else {
            // A file click carries the index in the current list, while page clicks and drags
            // carry the file's id. The index is therefore only good until the list changes.
            result = files::row::Click{ctx.input().modifiers, card.file};
        }
    }
    if (r.drag_started()) {
        GridDrag drag;
        if (card.page_card) {
            drag.kind = DraggedPage{file.id, card.pos};
        } else {
            drag.kind = DraggedFile{file.id};
        }
        // The revision from the start of the drag travels with the payload, and grid() puts it in
        // the drop action unchanged.
        drag.revision = card.revision;
        qt::set_drag_payload(ctx, drag);
    }

    qt::context_menu(ui, r, [&](qt::Ui& m) {
        // Reversed, so a file's Expand, Remove, Preview on the toolbar reads Preview, Remove,
        // Expand here.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (menu_entry(m, it->label, it->icon, t.hover.color())) {
                result = it->action;
                ctx.close_all_popups();
            }
        }
        // Offered for restricted files as well as locked ones, and only in this menu. The position
        // passed along is the card's lower left corner.
        if (file.lock != files::Lock::Ready &&
            menu_entry(m, i18n::t("Unlock…"), "lock-open", t.hover.color())) {
            result = files::row::Unlock{{cell.min.x, cell.max.y}, true, card.file};
            ctx.close_all_popups();
        }
    });
    return result;
}

} // namespace quorvant_ui::workflows::combine_grid::card
