/*
 * Keeps rendered pages as textures and runs the renders behind them on a limited number of
 * threads. During a frame callers look up entries and queue wants; finish() then closes the frame,
 * dropping what is no longer shown, turning results into entries, starting new jobs, trimming
 * memory and asking for a repaint. A pool goes from a job to the idle list, where a want for the
 * same document can take it again, or to the retiring list, where its running threads still count
 * towards the cap. finish() should run once a frame, after the lookups, since it advances the
 * frame number that marks entries as in use.
 */
#include "quorvant_ui/workflows/combine_grid/thumbs.hpp"

#include "quorvant_render/page_rasteriser.hpp"
#include "quorvant_toolkit/context.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <tuple>
#include <utility>

namespace quorvant_ui::workflows::combine_grid::thumbs {

namespace raster = quorvant_render::raster;
namespace tk = quorvant_toolkit;

namespace {

// Subtracting b from the maximum keeps the test itself from overflowing. A sum that wrapped would
// look small and slip under the thread cap or the memory budget.
std::size_t add_saturating(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max()
                                                          : a + b;
}

// A plain cast would turn -1 into 4294967295 and so lift a size limit; here a negative side
// becomes 0.
std::uint32_t side_of(int n) { return n < 0 ? 0u : static_cast<std::uint32_t>(n); }

// The cache's own pools render with the file's password and nothing else: no reading colours,
// layers or other view settings, so a thumbnail shows the page as the file has it.
Thumbs::RenderPool page_pool(const Want& want) {
    raster::RenderConfig config;
    config.password = want.password;
    return Thumbs::RenderPool::with_mode(raster::make_page_rasteriser(want.bytes, config), 1,
                                         false);
}

void escape_into(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for values
        // below 0x20.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7f) {
            out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // U+0080…U+009F, the second block of control characters.
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
            // The second byte is already part of the escape and must not be copied as well.
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
}

}  // namespace

std::string ThumbState::text() const {
    switch (kind) {
    case Kind::None: return "None";
    case Kind::Pending: return "Pending";
    case Kind::Ready:
        return fmt::format("Ready {{ page: {}, width: {}, height: {} }}", page, width, height);
    case Kind::Failed: {
        std::string out = "Failed(\"";
        escape_into(out, error);
        out += "\")";
        return out;
    }
    }
    std::unreachable();
}

Thumbs::Thumbs() : make_pool_(page_pool) {}
// A caller's PoolMaker decides only how a pool is built; finish() still calls
// without_replacements() on whatever it returns.
Thumbs::Thumbs(PoolMaker make_pool) : make_pool_(std::move(make_pool)) {}
Thumbs::Thumbs(Thumbs&&) noexcept = default;
Thumbs& Thumbs::operator=(Thumbs&&) noexcept = default;
Thumbs::~Thumbs() = default;

// Starts no render: the caller queues a Want when the answer isn't good enough. An entry for
// another document or page counts as no entry. One of another size still gives its texture, but
// not as Fresh: asked for 200 by 280 while holding 100 by 140, the caller can draw the small one
// meanwhile.
ThumbLook Thumbs::look(const ThumbKey& key, const ThumbSpec& spec) {
    ThumbLook answer;
    auto it = entries_.find(key);
    if (it == entries_.end()) return answer;
    Entry& e = it->second;
    if (e.spec.bytes_addr != spec.bytes_addr || e.spec.auth != spec.auth ||
        e.spec.page != spec.page)
        return answer;
    // The trim in finish() passes over entries stamped with the current frame, so what was just
    // handed out to be drawn isn't dropped.
    e.last_used = frame_;
    const bool same_size = e.spec.width == spec.width && e.spec.height == spec.height;
    if (e.texture) {
        answer.texture = e.texture;
        if (same_size) answer.kind = ThumbLook::Kind::Fresh;
    } else if (e.error) {
        // A failure is not tried again at another size.
        answer.kind = ThumbLook::Kind::Failed;
        answer.error = *e.error;
    }
    return answer;
}

// An entry wins over a running job, so a thumbnail being redrawn at a new size reports Ready with
// the old texture's size. Unlike look(), this doesn't mark the entry as used.
ThumbState Thumbs::state(const ThumbKey& key) const {
    ThumbState s;
    if (auto it = entries_.find(key); it != entries_.end()) {
        if (it->second.texture) {
            s.kind = ThumbState::Kind::Ready;
            s.page = it->second.spec.page;
            s.width = side_of(it->second.texture.width());
            s.height = side_of(it->second.texture.height());
            return s;
        }
        if (it->second.error) {
            s.kind = ThumbState::Kind::Failed;
            s.error = *it->second.error;
            return s;
        }
    }
    const bool running =
        std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.key == key; });
    s.kind = running ? ThumbState::Kind::Pending : ThumbState::Kind::None;
    return s;
}

// The handle is kept so that threads still at work after the pool is given up can be counted.
void Thumbs::retire(RenderPool&& pool) { retiring_.push_back(std::move(pool).retire()); }

// Each request gets a new ticket, sent along as its scale_key. finish() compares it with the job's
// ticket, so a late answer to a reused pool's earlier request isn't taken for this one. The caller
// has to store ticket_ in the Job before the next send().
void Thumbs::send(RenderPool& pool, const Want& want) {
    ++ticket_;
    raster::RenderRequest request;
    // Clamped, because a plain cast would wrap to a different page: 4294967297 would become 1.
    request.page_index = static_cast<std::uint32_t>(
        std::min<std::size_t>(want.spec.page, std::numeric_limits<std::uint32_t>::max()));
    request.kind = raster::RequestKind::Page;
    request.scale = want.scale;
    request.scale_key = ticket_;
    request.image_option = false;
    pool.set_queue(std::span<const raster::RenderRequest>(&request, 1));
}

Repaint Thumbs::finish(tk::Context& ctx, const ShownPages& shown,
                       const std::optional<PreviewTarget>& preview) {
    // The size plays no part here, so an image of an outdated size stays until its replacement
    // arrives. The binary search needs each source's pages in ascending order.
    const auto still_shown = [&](const ThumbKey& key, const ThumbSpec& spec) {
        if (key == kPreviewKey)
            return preview && preview->bytes_addr == spec.bytes_addr &&
                   preview->auth == spec.auth && preview->page == spec.page;
        auto s = shown.find(key.source);
        return s != shown.end() &&
               std::binary_search(s->second.pages.begin(), s->second.pages.end(), key.page) &&
               spec.bytes_addr == s->second.bytes_addr && spec.auth == s->second.auth &&
               spec.page == key.page;
    };

    // 1–4: what is no longer shown goes, and so do idle pools kept too long.
    const double now = ctx.input().time;
    std::erase_if(entries_, [&](const auto& kv) { return !still_shown(kv.first, kv.second.spec); });
    // Done before any results are read, so a render for a hidden page is never uploaded. After an
    // erase the next job sits at i, which is why i stays put.
    for (std::size_t i = 0; i < jobs_.size();) {
        if (still_shown(jobs_[i].key, jobs_[i].spec)) {
            ++i;
            continue;
        }
        retire(std::move(jobs_[i].pool));
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (std::size_t i = 0; i < opens_.size();) {
        // A time that is not a number fails the comparison and counts as too old.
        if (now - opens_[i].idle_since < kIdleSeconds) {
            ++i;
            continue;
        }
        retire(std::move(opens_[i].pool));
        opens_.erase(opens_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const std::uint32_t max_side = side_of(ctx.textures().max_side());

    // 6: finished renders become entries.
    std::size_t taken = 0;
    std::size_t uploaded = 0;
    bool inline_polled = false;
    // Both limits are tested before a job is taken, so the last upload may go past the budget.
    // Jobs not reached stay in the list for the next frame.
    for (std::size_t i = 0; i < jobs_.size() && taken < kResultsPerFrame && uploaded < kUploadBudget;) {
        const bool is_inline = jobs_[i].pool.renders_inline();
        if (is_inline) {
            // An inline pool does its work on this thread, so only one is polled in a frame.
            if (inline_polled) {
                ++i;
                continue;
            }
            inline_polled = true;
        }
        auto result = jobs_[i].pool.try_recv();
        if (result && result->request.scale_key != jobs_[i].ticket) result.reset();
        // A threaded pool without an answer is still busy and gets polled again. An inline one has
        // had its turn, so its job ends here as a failure.
        if (!result && !is_inline) {
            ++i;
            continue;
        }
        Job job = std::move(jobs_[i]);
        // The last job fills the gap, so i must not advance or that job would be skipped. The test
        // avoids moving an element onto itself.
        if (i + 1 != jobs_.size()) jobs_[i] = std::move(jobs_.back());
        jobs_.pop_back();

        Entry entry;
        bool failed = false;
        if (!result) {
            entry.error = "the page wasn't drawn";
            failed = true;
        } else if (result->error) {
            entry.error = std::move(*result->error);
            failed = true;
        } else {
            const std::uint32_t limit =
                std::min(job.key == kPreviewKey ? kPreviewSideLimit : kThumbSideLimit, max_side);
            const std::uint32_t w = result->width;
            const std::uint32_t h = result->height;
            // An image of the wrong size is an error for this entry but leaves failed false: the
            // pool did answer, so it can still go to the idle list.
            if (w == 0 || h == 0 || w > limit || h > limit) {
                entry.error = fmt::format("the thumbnail came back {}×{} pixels", w, h);
            } else if (result->pixels.size() != std::size_t{w} * h * 4) {
                // Four bytes a pixel, so 100 by 140 has to come with exactly 56000 bytes before
                // the image is built.
                entry.error = "the thumbnail came back incomplete";
            } else {
                auto image = tk::ImageData::from_premultiplied(static_cast<int>(w),
                                                               static_cast<int>(h),
                                                               std::move(result->pixels));
                entry.texture =
                    ctx.textures().load(fmt::format("combine-thumb-{}-{}", job.key.source,
                                                    job.key.page),
                                        std::move(image), tk::TextureFilter::Linear);
                entry.byte_count = std::size_t{w} * h * 4;
                uploaded = add_saturating(uploaded, entry.byte_count);
            }
        }
        // Errors are stored as well, or the same want would be rendered again on every frame. The
        // new entry replaces the old one, so a failed redraw also drops the earlier texture.
        entry.spec = job.spec;
        entry.last_used = frame_;
        entries_.insert_or_assign(job.key, std::move(entry));

        // A pool is kept for reuse only if its render didn't fail, it has no more than one thread
        // and the idle list has room.
        if (failed || job.pool.threads() > 1 || opens_.size() >= kIdlePools) {
            retire(std::move(job.pool));
        } else {
            opens_.push_back(Open{std::move(job.pool), job.spec.bytes_addr, job.spec.auth, now});
        }
        ++taken;
    }

    // 7: the preview first, then visible cells, each in the order queued.
    std::vector<Want> queued = std::move(wants);
    // A moved-from vector is valid but its contents are unspecified, so it is emptied explicitly.
    wants.clear();
    // False sorts before true, hence the negations: the preview gives (false, …), a visible cell
    // (true, false) and a hidden one (true, true).
    std::stable_sort(queued.begin(), queued.end(), [](const Want& a, const Want& b) {
        return std::make_tuple(!(a.key == kPreviewKey), !a.visible) <
               std::make_tuple(!(b.key == kPreviewKey), !b.visible);
    });

    // 8: threads in use. A pool rendering inline works on this thread, so it fills the cap.
    const auto any_job_inline = [&] {
        return std::any_of(jobs_.begin(), jobs_.end(),
                           [](const Job& j) { return j.pool.renders_inline(); });
    };
    std::size_t in_use = kThreadCap;
    if (!inline_polled && !any_job_inline()) {
        // Retired pools leave the count only when none of their threads runs any more. Until then
        // they take up room, so quick scrolling can't pile up threads beyond the cap.
        std::erase_if(retiring_, [](Retiring& r) { return r.running() == 0; });
        in_use = 0;
        for (auto& r : retiring_) in_use = add_saturating(in_use, r.running());
        for (const auto& j : jobs_) in_use = add_saturating(in_use, j.pool.threads());
        for (const auto& o : opens_) in_use = add_saturating(in_use, o.pool.threads());
    }

    // 9: serve the wants.
    bool stopped = false;
    for (const Want& want : queued) {
        if (!still_shown(want.key, want.spec)) continue;
        if (std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.key == want.key; }))
            continue;
        // The spec includes the size, so a page already held at another size gets past this check
        // and is drawn again.
        if (auto e = entries_.find(want.key); e != entries_.end() && e->second.spec == want.spec)
            continue;
        const bool jobs_inline = any_job_inline();
        auto idle = std::find_if(opens_.begin(), opens_.end(), [&](const Open& o) {
            return o.bytes_addr == want.spec.bytes_addr && o.auth == want.spec.auth &&
                   (!o.pool.renders_inline() || !jobs_inline);
        });
        // Reusing an idle pool leaves in_use alone, since its threads were already counted through
        // opens_. An inline pool sets it to the cap, so no new pool is made after it in this
        // frame.
        if (idle != opens_.end()) {
            RenderPool pool = std::move(idle->pool);
            if (idle + 1 != opens_.end()) *idle = std::move(opens_.back());
            opens_.pop_back();
            send(pool, want);
            const bool renders_inline = pool.renders_inline();
            jobs_.push_back(Job{std::move(pool), want.key, want.spec, ticket_});
            if (renders_inline) in_use = kThreadCap;
        } else if (in_use < kThreadCap) {
            // Without replacements a page that hangs the rasteriser stalls only its own
            // thumbnails; the pool's stage time limit still ends the stuck render.
            RenderPool pool = make_pool_(want).without_replacements();
            send(pool, want);
            const bool renders_inline = pool.renders_inline();
            jobs_.push_back(Job{std::move(pool), want.key, want.spec, ticket_});
            // Counted as one thread for the rest of this loop; the next frame asks the pool
            // itself.
            in_use = renders_inline ? kThreadCap : add_saturating(in_use, 1);
        } else {
            // At the cap, the pool idle longest is given up to make room for another document. Its
            // threads may still be running, so the loop stops instead of starting a pool at once.
            // The wants left over are not kept; callers queue them again on the next frame.
            if (!opens_.empty()) {
                auto oldest = std::min_element(
                    opens_.begin(), opens_.end(),
                    [](const Open& a, const Open& b) { return a.idle_since < b.idle_since; });
                retire(std::move(oldest->pool));
                opens_.erase(oldest);
            }
            stopped = true;
            break;
        }
    }

    // 10: the memory budget; nothing looked at or made this frame, and never the preview.
    std::size_t held = 0;
    for (const auto& [key, e] : entries_)
        if (!(key == kPreviewKey)) held = add_saturating(held, e.byte_count);
    if (held > kCacheBudget) {
        std::vector<std::tuple<std::uint64_t, ThumbKey, std::size_t>> old;
        // Entries holding an error have no bytes, so dropping them would free nothing.
        for (const auto& [key, e] : entries_)
            if (!(key == kPreviewKey) && e.last_used != frame_ && e.byte_count > 0)
                old.emplace_back(e.last_used, key, e.byte_count);
        // Least recently used first; the key settles ties, so the order doesn't depend on how the
        // map is walked.
        std::sort(old.begin(), old.end());
        // With a budget of 100, 120 held and old entries of 10, 15 and 30, the first two go (110,
        // then 95) and the third stays. The total can remain above the budget when the rest was
        // used in this frame.
        for (const auto& [used, key, bytes] : old) {
            if (held <= kCacheBudget) break;
            entries_.erase(key);
            held = held > bytes ? held - bytes : 0;
        }
    }

    // 11: the next frame.
    Repaint repaint = Repaint::Nothing;
    // The most urgent need wins. New entries have to be drawn and inline jobs need another poll at
    // once; threaded jobs are polled every 16 ms; a stop at the cap waits for threads to end; idle
    // pools only need a frame now and then so that their age gets checked.
    if (taken > 0 || any_job_inline()) {
        repaint = Repaint::Now;
        ctx.request_repaint();
    } else if (!jobs_.empty()) {
        repaint = Repaint::After16ms;
        ctx.request_repaint_after(std::chrono::milliseconds(16));
    } else if (stopped) {
        repaint = Repaint::After100ms;
        ctx.request_repaint_after(std::chrono::milliseconds(100));
    } else if (!opens_.empty()) {
        repaint = Repaint::After2s;
        ctx.request_repaint_after(std::chrono::seconds(2));
    }
    // Comes last, because the entries made above and the trim both rely on the number that look()
    // used during this frame.
    ++frame_;
    return repaint;
}

// Pools are retired, not just dropped, so their threads go on counting in threads_alive() and
// towards the cap. The ticket and frame numbers carry on, so an old ticket isn't given out again.
void Thumbs::clear() {
    entries_.clear();
    wants.clear();
    for (auto& j : jobs_) retire(std::move(j.pool));
    for (auto& o : opens_) retire(std::move(o.pool));
    jobs_.clear();
    opens_.clear();
}

// Forgets retired pools that have come to rest, then adds up running, idle and retiring ones.
// Unlike the count in finish(), an inline pool isn't taken as filling the cap.
std::size_t Thumbs::threads_alive() {
    std::erase_if(retiring_, [](Retiring& r) { return r.running() == 0; });
    std::size_t n = 0;
    for (auto& r : retiring_) n = add_saturating(n, r.running());
    for (const auto& j : jobs_) n = add_saturating(n, j.pool.threads());
    for (const auto& o : opens_) n = add_saturating(n, o.pool.threads());
    return n;
}

}  // namespace quorvant_ui::workflows::combine_grid::thumbs
