// Pages, content areas, the stack of open frames, the item sink and the warnings of a layout run.
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/layout/layouter.hpp"

#include "../text.hpp"
#include "common.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace quorvant_xfa::layout {

namespace {

// A NaN or infinite `v` gives `fallback`, not the nearer bound. With the range 1 to 300 and
// fallback 10, a size of 0.2 becomes 1, 500 becomes 300 and infinity becomes 10.
double clamp_or(double v, double lo, double hi, double fallback) {
    if (!std::isfinite(v)) return fallback;
    return std::clamp(v, lo, hi);
}

} // namespace

// Starts from a copy of this context and overrides just what the node sets itself, so an unset
// field keeps the parent's value. `line_height` is copied as an optional and may still be unset
// afterwards.
Ctx Ctx::merged(const model::Font& font, const model::Para& own) const {
    Ctx c = *this;
    auto& p = c.para;
    if (own.line_height) p.line_height = own.line_height;
    if (own.margin_left) p.margin_left = *own.margin_left;
    if (own.margin_right) p.margin_right = *own.margin_right;
    if (own.space_above) p.space_above = *own.space_above;
    if (own.space_below) p.space_below = *own.space_below;
    if (own.text_indent) p.text_indent = *own.text_indent;
    if (own.v_align) p.v_align = *own.v_align;
    if (own.h_align) p.h_align = *own.h_align;
    if (font.typeface) c.typeface = *font.typeface;
    if (font.size) c.size = *font.size;
    if (font.color) c.color = {font.color->r, font.color->g, font.color->b};
    if (font.horizontal_scale) c.horizontal_scale = *font.horizontal_scale;
    if (font.bold) c.bold = *font.bold;
    if (font.italic) c.italic = *font.italic;
    if (font.underline) c.underline = *font.underline;
    return c;
}

Ctx Ctx::child(const model::Common& common) const { return merged(common.font, common.para); }
Ctx Ctx::child(const model::Node& node) const { return child(node.common()); }

// An unnamed node adds no step and keeps its parent's path. With `som` at "form[0]", a node named
// "row" at index 2 gets "form[0].row[2]".
Ctx Ctx::with_som(const model::Common& common, std::uint64_t index) const {
    Ctx c = child(common);
    c.container = nullptr;
    if (common.name) {
        if (!c.som.empty()) c.som.push_back('.');
        c.som += fmt::format("{}[{}]", *common.name, index);
    }
    return c;
}

Ctx Ctx::with_som(const model::Node& node, std::uint64_t index) const {
    Ctx c = with_som(node.common(), index);
    const auto* s = node.subform();
    // Set afresh, not inherited: a node that isn't a subform gets false, as does a positioned
    // subform. `container` below holds the address of the caller's `node`, which must outlive the
    // context.
    c.flows = s && s->layout != model::Layout::Position;
    if (s || node.area()) c.container = &node;
    return c;
}

text::TextStyle Ctx::style() const {
    text::TextStyle s;
    s.family = text::Family::of(typeface);
    s.size = clamp_or(size, 1, 300, 10);
    s.red = color.r;
    s.green = color.g;
    s.blue = color.b;
    s.horizontal_scale = clamp_or(horizontal_scale, 0.01, 10, 1);
    s.bold = bold;
    s.italic = italic;
    s.underline = underline;
    return s;
}

// Leaves out `som` and `container`, so nodes at different paths can compare equal. A style field
// added to `merged` has to be added here too, or contexts that differ in it would count as the
// same.
bool Ctx::same_style(const Ctx& o) const {
    const auto& a = para;
    const auto& b = o.para;
    return a.line_height == b.line_height && a.margin_left == b.margin_left &&
           a.margin_right == b.margin_right && a.space_above == b.space_above &&
           a.space_below == b.space_below && a.text_indent == b.text_indent &&
           a.v_align == b.v_align && a.h_align == b.h_align && typeface == o.typeface && size == o.size && color == o.color &&
           horizontal_scale == o.horizontal_scale && bold == o.bold && italic == o.italic &&
           underline == o.underline && flows == o.flows;
}

std::size_t
Layouter::KeyHash::operator()(const std::tuple<std::uintptr_t, std::uint64_t, std::uint64_t>& k)
    const noexcept {
    std::uint64_t h = std::get<0>(k) * 0x9E3779B97F4A7C15ull;
    h ^= std::get<1>(k) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= std::get<2>(k) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
}

Layouter::Layouter(const model::Template& form, const data::DataNode* data,
                   std::shared_ptr<const std::vector<model::PageArea>> page_areas,
                   std::map<std::string, std::string> values)
    : form_(form), data_(data), page_areas_(std::move(page_areas)), values_(std::move(values)) {
    // From here on `page_areas_` is neither null nor empty, which `choose_page_area` and
    // `next_area` rely on. `area_uses_` is sized after the fallback so that it has one count per
    // area in use.
    if (!page_areas_ || page_areas_->empty())
        page_areas_ = std::make_shared<const std::vector<model::PageArea>>(
            std::vector<model::PageArea>{default_page_area()});
    area_uses_.assign(page_areas_->size(), 0);
}

model::PageArea Layouter::default_page_area() {
    model::PageArea a;
    a.width = 612;
    a.height = 792;
    a.content_areas = {model::Rect{36, 36, 540, 720}};
    a.min = 0;
    a.max = std::nullopt;
    return a;
}

// True for the first `kMaxVisits` calls and false from then on. The counter stops at its largest
// value so that it can't wrap to zero and let visits through again; `push` reads it too and turns
// the overrun into an error.
bool Layouter::visit() {
    if (visits_ < UINT64_MAX) ++visits_;
    return visits_ <= kMaxVisits;
}

// Takes the first area in template order with uses left. With `max` 1 on area 0 and none on area
// 1, the first page uses area 0 and later ones area 1. When each area is used up, the last is
// reused past its `max`.
std::size_t Layouter::choose_page_area() const {
    const auto& areas = *page_areas_;
    for (std::size_t i = 0; i < areas.size(); ++i)
        if (!areas[i].max || area_uses_[i] < *areas[i].max) return i;
    return areas.empty() ? 0 : areas.size() - 1;
}

Result<void> Layouter::new_page_of(std::size_t index) {
    if (pages_.size() >= kMaxPages)
        return std::unexpected(
            XfaError::message_of(fmt::format("the form lays out to more than {} pages", kMaxPages)));
    if (index >= page_areas_->size())
        return std::unexpected(XfaError::template_error("the template has no page area"));
    // Hold the page areas while their nodes are drawn, whatever the caller does with its copy.
    const auto areas = page_areas_;
    const auto& pa = (*areas)[index];
    ++area_uses_[index];
    items::Page page;
    page.width = pa.width;
    page.height = pa.height;
    // The page has to exist before its nodes are drawn, because `push` appends to the last page.
    // The nodes thus come first in the page's items, beneath the content laid out later.
    pages_.push_back(std::move(page));
    AreaState a;
    a.page_area = index;
    a.content_area = 0;
    if (!pa.content_areas.empty()) {
        const auto& r = pa.content_areas.front();
        a.x = r.x;
        a.y = r.y;
        a.width = r.w;
        a.height = r.h;
    } else {
        a.width = std::max(pa.width, 0.0);
        a.height = std::max(pa.height, 0.0);
    }
    a.cursor = a.y;
    a.used = false;
    area_ = a;

    Ctx root;
    // The nodes of a page area take its step as scripts see it: its name, or its place.
    root.som = pa.name ? fmt::format("{}[0]", *pa.name) : fmt::format("#pageArea[{}]", index);
    const auto indices = model::SomIndices::of(pa.nodes);
    for (std::size_t i = 0; i < pa.nodes.size(); ++i) {
        const auto& node = pa.nodes[i];
        const auto& c = node.common();
        if (c.presence != model::Presence::Visible && c.presence != model::Presence::Invisible)
            continue;
        const double x = c.x.value_or(0), y = c.y.value_or(0);
        const auto size = size_of(std::max(pa.width - x, 1.0), node, root, 2);
        // The anchor is a fraction of the node's size. At x = 100, width 40 and `anchor.x` 0.5,
        // the box starts at 80.
        const items::Rect box{x - size.width * c.anchor.x, y - size.height * c.anchor.y,
                              size.width, std::max(size.height, 0.0)};
        QV_TRY(draw_node(node, box, root, 2, indices[i]));
    }
    return {};
}

Result<void> Layouter::next_area() {
    if (area_) {
        const auto& pa = (*page_areas_)[area_->page_area];
        // Stays on the page while its page area has another content area, so the second of two
        // columns follows the first with no new page. Otherwise, or before the first page, a new
        // page is started.
        if (area_->content_area + 1 < pa.content_areas.size()) {
            ++area_->content_area;
            const auto& r = pa.content_areas[area_->content_area];
            area_->x = r.x;
            area_->y = r.y;
            area_->width = r.w;
            area_->height = r.h;
            area_->cursor = r.y;
            area_->used = false;
            return {};
        }
    }
    return new_page_of(choose_page_area());
}

// Splits the open frames at an area boundary: records each frame's piece in the area being left,
// moves on, then restarts each frame at the new top. `reserve` is height that the repeated top
// insets must leave free.
Result<void> Layouter::break_frames(bool new_page, double reserve) {
    const double bottom = area_ ? area_->bottom() : 792;
    double y = area_ ? area_->cursor : 0;
    const std::size_t items_now = last_count();
    std::vector<std::pair<bool, bool>> facts;
    facts.reserve(frames_.size());
    for (const auto& f : frames_) {
        const bool here = area_ && f.start.pages == pages_.size() &&
                          f.start.page_area == area_->page_area &&
                          f.start.content_area == area_->content_area;
        facts.emplace_back(here, f.start.first_item < items_now);
    }
    // Runs from the innermost frame outwards, adding up bottom insets. With the cursor at 700, an
    // inner inset of 10 and an outer one of 5, the pieces end at 710 and 715, both held to the
    // area's bottom.
    for (std::size_t k = frames_.size(); k-- > 0;) {
        auto& f = frames_[k];
        y = std::isnan(bottom) ? y + f.insets.bottom : std::min(y + f.insets.bottom, bottom);
        if (!facts[k].first) {
            f.broken = true;
        } else if (facts[k].second && y - f.start.top >= 0.01 && !pages_.empty()) {
            // `pages_.size()` is a count, so the page index is one less. A frame with no items
            // since its start, or less than 0.01 high, leaves no piece.
            f.pieces.push_back(
                {pages_.size() - 1, f.start.first_item, f.x, f.start.top, f.width, y - f.start.top});
        }
    }
    if (new_page) {
        QV_TRY(new_page_of(choose_page_area()));
    } else {
        QV_TRY(next_area());
    }
    // Insets share the room that is left, outer frames first. With 20 of room and insets of 15 and
    // 10, the outer frame gets 15 and the inner one 5.
    double room = std::max((area_->y + area_->height - area_->cursor) - reserve, 0.0);
    for (auto& f : frames_) {
        // Taken before the inset is added, so the border's top edge lies above the inset. The item
        // count already includes what a new page drew for its page area, so the border goes over
        // those items.
        f.start = {pages_.size(), area_->page_area, area_->content_area, area_->cursor,
                   last_count()};
        const double g = std::min(std::max(f.insets.top, 0.0), room);
        area_->cursor += g;
        room = std::max(room - g, 0.0);
    }
    return {};
}

// Needs a current area, as `area_` is dereferenced. The frame stays on the stack until
// `close_frame` takes it off, last opened first.
void Layouter::open_frame(const model::Subform& subform, double x, double width) {
    Frame f;
    f.border = subform.common.border;
    f.x = x;
    f.width = width;
    f.insets = subform.common.margin;
    f.start = {pages_.size(), area_->page_area, area_->content_area, area_->cursor, last_count()};
    frames_.push_back(std::move(f));
    area_->cursor += std::max(subform.common.margin.top, 0.0);
}

namespace {

bool paints(const model::Border& b) {
    if (b.presence != model::Presence::Visible) return false;
    if (b.fill) return true;
    return std::any_of(b.edges.begin(), b.edges.end(), edge_visible);
}

} // namespace

Result<void> Layouter::close_frame() {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    if (!f.border || !paints(*f.border)) return {};
    if (!area_ || f.start.pages != pages_.size() || f.start.page_area != area_->page_area ||
        f.start.content_area != area_->content_area) {
        f.broken = true;
    } else {
        // The area's edge may cut off the bottom inset but not the content. With the bottom at 756
        // and an inset of 10, a cursor of 760 ends the border at 756, and a cursor of 770 ends it
        // at 760.
        const double end =
            std::max(std::min(area_->cursor, area_->bottom()), area_->cursor - f.insets.bottom);
        if (f.start.first_item < last_count() && end - f.start.top >= 0.01)
            f.pieces.push_back(
                {pages_.size() - 1, f.start.first_item, f.x, f.start.top, f.width, end - f.start.top});
    }
    // One broken area drops the whole border, including pieces already gathered on earlier pages.
    if (f.broken) {
        warn_once("a bordered section holding an item that doesn't fit on its page is drawn "
                  "without its border");
        return {};
    }
    // Goes backwards because an insertion shifts the items after it: if pieces on one page begin
    // at items 3 and 9, inserting at 9 first leaves 3 valid.
    for (std::size_t k = f.pieces.size(); k-- > 0;) {
        const auto& piece = f.pieces[k];
        // The border is drawn at the end of the last page, whatever page the piece is on. Items
        // added past `before` are then moved to the piece's first item, which puts the border
        // beneath the frame's content.
        const std::size_t before = last_count();
        QV_TRY(draw_border(*f.border, {piece.x, piece.top, piece.width, piece.height}));
        if (pages_.empty()) continue;
        auto& last = pages_.back().items;
        std::vector<items::Item> drawn(std::make_move_iterator(last.begin() + before),
                                       std::make_move_iterator(last.end()));
        last.erase(last.begin() + before, last.end());
        if (piece.page >= pages_.size()) continue;
        auto& target = pages_[piece.page].items;
        const std::size_t at = std::min(piece.first_item, target.size());
        target.insert(target.begin() + at, std::make_move_iterator(drawn.begin()),
                      std::make_move_iterator(drawn.end()));
    }
    return {};
}

Result<void> Layouter::push(items::Item item) {
    if (visits_ > kMaxVisits)
        return std::unexpected(XfaError::message_of("the form is nested too deeply to lay out"));
    // Counted before the test, so exactly `kMaxItems` are accepted. With no page yet, an item is
    // counted and dropped, and the call still succeeds.
    ++objects_;
    if (objects_ > kMaxItems)
        return std::unexpected(XfaError::message_of("the form has too many objects to lay out"));
    if (!pages_.empty()) pages_.back().items.push_back(std::move(item));
    return {};
}

Result<void> Layouter::push_block(std::vector<text::Span> spans) {
    for (auto& span : spans) {
        if (span.style.underline) {
            // Measured and pushed first, since the span is moved away below. At size 10 the line
            // lies 1 below `span.y` and is 0.6 thick; at size 4 the floor of 0.3 replaces 0.24. A
            // blank span keeps its underline but adds no text item.
            const double advance = text::measure(span.text, span.style);
            items::Item::Line line;
            line.x1 = span.x;
            line.y1 = line.y2 = span.y + 0.1 * span.style.size;
            line.x2 = span.x + advance;
            line.width = std::max(0.06 * span.style.size, 0.3);
            line.color = {span.style.red, span.style.green, span.style.blue};
            QV_TRY(push(items::Item{line}));
        }
        if (text::trim(span.text).empty()) continue;
        QV_TRY(push(items::Item{std::move(span)}));
    }
    return {};
}

void Layouter::warn_once(std::string text) {
    const bool fresh = warned_.insert(text).second;
    if (fresh && warnings_.size() < kMaxWarnings) warnings_.push_back(std::move(text));
}

void Layouter::warn_truncated(const model::Node& node, std::string_view som,
                              std::uint64_t laid_out) {
    const auto* s = node.subform();
    if (!s || !s->common.name || s->occur.max == std::optional<std::uint64_t>(1) || !data_)
        return;
    const auto path = data::path::data_path(form_, som);
    const auto count = data_->count(path, *s->common.name);
    if (count > laid_out)
        warn_once(fmt::format(
            "{}: the data holds {} rows; only the first {} are laid out (calculations see those)",
            *s->common.name, count, laid_out));
}

void Layouter::keep_whole(std::size_t first, double y, double height) {
    if (pages_.empty() || first >= last_count()) return;
    keeps_.push_back({first, last_count(), y, y + height});
}

// Passing the bottom by more than 0.01 breaks each open frame, as the overflowing item lies inside
// them all. `close_frame` then leaves out their borders.
void Layouter::mark_frames_broken_past(double y) {
    const double bottom = area_ ? area_->bottom() : 792;
    if (y > bottom + 0.01)
        for (auto& f : frames_)
            f.broken = true;
}

// Blank counts as absent: a value of spaces alone gives nullopt, and other values come back
// trimmed. `data_text` hands on what it finds without either step.
std::optional<std::string> Layouter::data_value(std::string_view som) const {
    if (!data_) return std::nullopt;
    const auto v = data_->value_at(data::path::data_path(form_, som));
    if (!v) return std::nullopt;
    const auto t = text::trim_unicode(*v);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

std::optional<std::string> Layouter::data_text(std::string_view som) const {
    if (!data_) return std::nullopt;
    return data_->text_at(data::path::data_path(form_, som));
}

} // namespace quorvant_xfa::layout
