// The find operations of a view: searching the held page texts, taking in pages as their text
// arrives, stepping through the matches and bringing the current one into view.

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "canvas/find_texts.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/find.hpp"

namespace quorvant_ui::canvas {

namespace find {

// What the worker of a search reads and writes. The inputs are read-only page texts shared
// with the cache; what it found waits under the lock until the frame takes it.
struct SearchRun {
    struct Input {
        std::uint32_t page = 0;
        std::shared_ptr<const quorvant_render::text::SearchText> seq;  // kept already, or
        std::shared_ptr<const quorvant_render::text::PageText> layer;  // built from this
    };
    std::string query;
    bool case_sensitive = false;
    bool whole_words = false;
    std::vector<Input> inputs;
    std::atomic<bool> cancelled{false};

    std::mutex mutex;
    std::vector<Match> found;
    // Pages searched since the frame last looked, with the sequence built for a layer.
    std::vector<Input> searched;
    bool finished = false;
};

// The frame's side of a running search.
struct SearchHandle {
    std::shared_ptr<SearchRun> run;
    std::set<std::uint32_t> pending;  // pages the worker has not searched yet
    std::set<std::uint32_t> own;      // pages whose text the frame searched again itself
    ~SearchHandle() {
        if (run) run->cancelled.store(true);
    }
};

std::uint64_t pages_pending(const Find& find) {
    return find.running ? find.running->pending.size() : 0;
}

}  // namespace find

namespace {

// Up to this many held pages are searched at once on the frame: a few milliseconds.
constexpr std::size_t kInlinePages = 48;

void search_run(const std::shared_ptr<find::SearchRun>& run) {
    for (auto& in : run->inputs) {
        if (run->cancelled.load()) break;
        auto seq = in.seq ? in.seq
                          : std::make_shared<const quorvant_render::text::SearchText>(*in.layer);
        const auto ranges = seq->find(run->query, run->case_sensitive, run->whole_words,
                                      quorvant_render::text::kNoLimit);
        std::lock_guard lock(run->mutex);
        for (const auto& r : ranges)
            run->found.push_back(find::Match{in.page, r.start, r.end});
        run->searched.push_back({in.page, seq, in.seq ? nullptr : in.layer});
    }
    // The inputs are let go of here, not when the frame drops the run.
    std::vector<find::SearchRun::Input> inputs = std::move(run->inputs);
    inputs.clear();
    std::lock_guard lock(run->mutex);
    run->finished = true;
}

using find::Match;

constexpr float kFlashAbove = 60;  // page points between the viewport top and the match

bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

std::uint32_t hit_page_u32(PageIndex p) {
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
    f.running.reset();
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

void DocView::search_in_background() {
    if (!find) return;
    find::Find& f = *find;
    f.running.reset();
    std::set<std::uint32_t> held;
    for (const auto& [p, t] : render.text_layers) held.insert(p);
    for (const auto& [p, t] : render.search_texts) held.insert(p);
    if (held.size() <= kInlinePages || blank(f.query)) {
        rerun_find();
        return;
    }
    f.searched = f.query;
    f.matches.clear();
    f.current.reset();
    if (!anchored(f, page)) f.start_page = page;
    f.shown_page = page;
    f.moved = false;

    auto run = std::make_shared<find::SearchRun>();
    run->query = f.searched;
    run->case_sensitive = f.case_sensitive;
    run->whole_words = f.whole_words;
    run->inputs.reserve(held.size());
    const std::uint32_t from = hit_page_u32(*f.start_page);
    // From the start page to the end, then the pages before it: the first match found on or
    // after the start is the one shown, as soon as it comes.
    auto add = [&](std::uint32_t p) {
        find::SearchRun::Input in{p, nullptr, nullptr};
        if (auto it = render.search_texts.find(p); it != render.search_texts.end() && it->second)
            in.seq = it->second;
        else if (auto l = render.text_layers.find(p); l != render.text_layers.end() && l->second)
            in.layer = l->second;
        else
            return;
        run->inputs.push_back(std::move(in));
    };
    for (auto it = held.lower_bound(from); it != held.end(); ++it) add(*it);
    for (auto it = held.begin(); it != held.end() && *it < from; ++it) add(*it);
    auto handle = std::make_shared<find::SearchHandle>();
    handle->run = run;
    for (const auto& in : run->inputs) handle->pending.insert(in.page);
    f.running = handle;
    try {
        std::thread([run] { search_run(run); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the search is made here, as a small one would be.
        rerun_find();
    }
}

bool DocView::take_in_search() {
    if (!find || !find->running) return false;
    find::Find& f = *find;
    find::SearchHandle& h = *f.running;
    std::vector<Match> found;
    std::vector<find::SearchRun::Input> searched;
    bool finished = false;
    {
        std::lock_guard lock(h.run->mutex);
        found.swap(h.run->found);
        searched.swap(h.run->searched);
        finished = h.run->finished;
    }
    for (auto& in : searched) {
        h.pending.erase(in.page);
        // The sequence built from a layer is kept as a search of the frame would keep it,
        // while that layer is still the page's.
        if (!in.layer) continue;
        const auto layer = render.text_layers.find(in.page);
        if (layer != render.text_layers.end() && layer->second == in.layer &&
            !render.search_texts.contains(in.page))
            render.search_texts[in.page] = std::move(in.seq);
    }
    // A page whose text came again meanwhile was searched by the frame already.
    std::erase_if(found, [&](const Match& m) { return h.own.contains(hit_page_u32(m.page)); });
    if (!found.empty()) {
        std::optional<Match> remembered;
        if (f.current && *f.current < f.matches.size()) remembered = f.matches[*f.current];
        f.matches.insert(f.matches.end(), found.begin(), found.end());
        std::stable_sort(f.matches.begin(), f.matches.end(), by_place);
        if (remembered) {
            const auto it = std::find(f.matches.begin(), f.matches.end(), *remembered);
            f.current = it == f.matches.end() ? std::optional<std::size_t>{}
                                              : static_cast<std::size_t>(it - f.matches.begin());
        }
    }
    // The first match on or after the start page shows once it is found; one before it only
    // when the search ends without any after.
    if (!f.current && !f.matches.empty()) {
        const PageIndex from = f.start_page.value_or(page);
        const bool after = f.matches.back().page >= from;
        if (after || finished) {
            f.current = first_from(f.matches, from);
            if (f.current && !f.moved) {
                f.shown_page = f.matches[*f.current].page;
                flash_match(*f.shown_page);
            }
        }
    }
    if (finished) f.running.reset();
    return !finished;
}

void DocView::refresh_find_page(PageIndex p) {
    if (!find) return;
    find::Find& f = *find;
    const std::uint32_t p32 = hit_page_u32(p);
    const bool has_layer = render.text_layers.contains(p32);
    if (has_layer && blank(f.searched)) return;

    std::optional<Match> remembered;
    if (f.current && *f.current < f.matches.size()) remembered = f.matches[*f.current];
    std::optional<PageIndex> anchor;
    if (anchored(f, page))
        anchor = f.start_page;
    else if (!f.moved && (f.start_page || f.shown_page))
        f.release_start();

    if (f.running) {
        f.running->pending.erase(p32);
        f.running->own.insert(p32);
    }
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
    const auto layer = render.text_layers.find(hit_page_u32(m.page));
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
