// The find operations of a view: searching the held page texts, taking in pages as their text
// arrives, stepping through the matches and bringing the current one into view.

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "canvas/find_texts.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/find.hpp"

namespace quorvant_ui::canvas {

namespace {

using find::Match;

constexpr float kFlashAbove = 60;  // page points between the viewport top and the match

bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

std::uint32_t page_u32(PageIndex p) {
    return static_cast<std::uint32_t>(std::min<PageIndex>(p, std::numeric_limits<std::uint32_t>::max()));
}

bool by_place(const Match& a, const Match& b) {
    return a.page != b.page ? a.page < b.page : a.start < b.start;
}

// Appends the matches of page p for the find's searched text and options.
void search_page(cache::RenderCache& render, const find::Find& f, std::uint32_t p,
                 std::vector<Match>& out) {
    const auto seq = render.search_text(p);
    if (!seq) return;
    for (const auto& r : seq->find(f.searched, f.case_sensitive, f.whole_words,
                                   quorvant_render::text::kNoLimit))
        out.push_back(Match{p, r.start, r.end});
}

// The index of the first match on or after page `from`, else 0; none without matches.
std::optional<std::size_t> first_from(const std::vector<Match>& matches, PageIndex from) {
    if (matches.empty()) return std::nullopt;
    const auto it = std::find_if(matches.begin(), matches.end(),
                                 [&](const Match& m) { return m.page >= from; });
    return it == matches.end() ? 0 : static_cast<std::size_t>(it - matches.begin());
}

// The start stays anchored while the user has not moved the view since the match last shown.
bool anchored(const find::Find& f, PageIndex page) {
    return !f.moved && f.start_page && f.shown_page && page == *f.shown_page;
}

}  // namespace

void DocView::rerun_find() {
    if (!find) return;
    find::Find& f = *find;
    f.searched = f.query;
    f.matches.clear();
    f.current.reset();
    if (!anchored(f, page)) f.start_page = page;
    f.shown_page = page;
    f.moved = false;
    if (blank(f.query)) return;

    // Every page whose text is held, in ascending order: a layer or a kept sequence.
    std::vector<std::uint32_t> held;
    held.reserve(render.text_layers.size() + render.search_texts.size());
    for (const auto& [p, t] : render.text_layers) held.push_back(p);
    for (const auto& [p, t] : render.search_texts) held.push_back(p);
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    for (std::uint32_t p : held) search_page(render, f, p, f.matches);
    std::stable_sort(f.matches.begin(), f.matches.end(), by_place);

    f.current = first_from(f.matches, *f.start_page);
    if (f.current) {
        f.shown_page = f.matches[*f.current].page;
        flash_match(*f.shown_page);
    }
}

void DocView::refresh_find_page(PageIndex p) {
    if (!find) return;
    find::Find& f = *find;
    const std::uint32_t p32 = page_u32(p);
    const bool has_layer = render.text_layers.contains(p32);
    if (has_layer && blank(f.searched)) return;

    std::optional<Match> remembered;
    if (f.current && *f.current < f.matches.size()) remembered = f.matches[*f.current];
    std::optional<PageIndex> anchor;
    if (anchored(f, page))
        anchor = f.start_page;
    else if (!f.moved && (f.start_page || f.shown_page))
        f.release_start();

    std::erase_if(f.matches, [&](const Match& m) { return m.page == p; });
    // A failed page has nothing to search, unless the find kept the page's text from before.
    if (!blank(f.searched)) search_page(render, f, p32, f.matches);
    std::stable_sort(f.matches.begin(), f.matches.end(), by_place);

    if (anchor) {
        f.current = first_from(f.matches, *anchor);
        if (!f.current || (remembered && f.matches[*f.current] == *remembered)) return;
        f.shown_page = f.matches[*f.current].page;
        flash_match(*f.shown_page);
        return;
    }
    if (remembered) {
        const auto it = std::find(f.matches.begin(), f.matches.end(), *remembered);
        if (it != f.matches.end()) {
            f.current = static_cast<std::size_t>(it - f.matches.begin());
            return;
        }
    }
    f.current = first_from(f.matches, page);
}

void DocView::find_step(bool next) {
    if (!find || find->matches.empty()) return;
    const std::size_t n = find->matches.size();
    const std::size_t i = find->current.value_or(0) % n;
    go_to_match(next ? (i + 1) % n : (i + n - 1) % n);
}

void DocView::go_to_match(std::size_t i) {
    if (!find || i >= find->matches.size()) return;
    find->current = i;
    const PageIndex target = find->matches[i].page;
    go_to_page(target);  // lets go of the start, records history, clamps to the last page
    dest_anchor.reset();
    flash_match(target);
}

void DocView::flash_match(PageIndex p) {
    if (!find || !find->current || *find->current >= find->matches.size()) return;
    const Match& m = find->matches[*find->current];
    float f = 0;
    const auto layer = render.text_layers.find(page_u32(m.page));
    if (layer != render.text_layers.end() && layer->second && m.start < layer->second->size() &&
        m.page < page_heights.size() && page_heights[m.page] > 0) {
        const float top = layer->second->glyphs()[m.start].box.y0;
        f = std::clamp((top - kFlashAbove) / page_heights[m.page], 0.0f, 1.0f);
        if (!(f >= 0)) f = 0;  // NaN from a damaged glyph box
    }
    // The match flashes once its page is painted.
    if (layer != render.text_layers.end() && layer->second && m.start < m.end &&
        m.end <= layer->second->size()) {
        const auto& glyphs = layer->second->glyphs();
        std::array<float, 4> box{glyphs[m.start].box.x0, glyphs[m.start].box.y0,
                                 glyphs[m.start].box.x1, glyphs[m.start].box.y1};
        for (std::size_t i = m.start + 1; i < m.end; ++i) {
            box[0] = std::min(box[0], glyphs[i].box.x0);
            box[1] = std::min(box[1], glyphs[i].box.y0);
            box[2] = std::max(box[2], glyphs[i].box.x1);
            box[3] = std::max(box[3], glyphs[i].box.y1);
        }
        find_flash = FindFlash{true, m.page, box, 0, true};
    }
    scroll_to = ScrollTo{p, f};
    page = p;
    wheel_pager.total = 0;
    wheel_accel[0] = {};
    wheel_accel[1] = {};
}

namespace find {

std::string status_text(const Find& find, std::uint64_t searched, std::uint64_t total) {
    if (blank(find.query)) return {};
    const std::size_t n = find.matches.size();
    if (n > 0) {
        const std::size_t c = find.current ? *find.current + 1 : 0;
        return fmt::format(fmt::runtime(texts::kCount), fmt::arg("c", c), fmt::arg("n", n),
                           fmt::arg("more", searched < total ? "+" : ""));
    }
    if (searched < total)
        return fmt::format(fmt::runtime(texts::kSearching), fmt::arg("s", searched),
                           fmt::arg("p", total));
    return std::string(texts::kNoMatches);
}

}  // namespace find

}  // namespace quorvant_ui::canvas
