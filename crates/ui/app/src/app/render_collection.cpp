// The end-of-frame collection of renders, the text-copy handover and the session's documents
// as the collection sees them.

#include <quorvant_core/log.hpp>
#include <quorvant_engine/session.hpp>
#include <quorvant_render/render_pool.hpp>
#include <quorvant_toolkit/context.hpp>
#include <quorvant_ui/app/render_collection.hpp>
#include <quorvant_ui/canvas/render_queue.hpp>

#include "texts.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quorvant_ui::app {

namespace cache = canvas::cache;

// ---- the session's documents ----

struct SessionDocuments::Port {
    std::shared_ptr<quorvant_render::raster::pool::RenderPool> pool;
    cache::PoolPort port;
    explicit Port(std::shared_ptr<quorvant_render::raster::pool::RenderPool> p)
        : pool(p), port(std::move(p)) {}
};

SessionDocuments::SessionDocuments(quorvant_engine::session::Session& session)
    : session_(&session) {}
SessionDocuments::~SessionDocuments() = default;

void SessionDocuments::combine_thumbs_frame() {
    if (combine_frame) combine_frame();
}

std::optional<RenderDocuments::Doc> SessionDocuments::find(DocId id) {
    auto found = session_->find(id);
    if (!found) {
        ports_.erase(id.value);
        return std::nullopt;
    }
    auto& d = **found;
    auto& slot = ports_[id.value];
    // A reloaded document comes with a new pool: the port follows it.
    if (!slot || slot->pool != d.pool) slot = std::make_unique<Port>(d.pool);
    return Doc{&slot->port, d.info.pages};
}

// ---- the toolkit's output ----

bool ContextOutput::copies_or_opens() const {
    using K = quorvant_toolkit::WindowCommand::Kind;
    return ctx_->command_sent(K::CopyText) || ctx_->command_sent(K::CopyImage) ||
           ctx_->command_sent(K::OpenUrl);
}

void ContextOutput::copy_text(std::string text) {
    ctx_->copy_text(std::move(text));
}

void ContextOutput::repaint() {
    ctx_->request_repaint();
}

void ContextOutput::repaint_after(std::chrono::nanoseconds delay) {
    ctx_->request_repaint_after(delay);
}

namespace {
const quorvant_toolkit::Id kQueuePollKey = quorvant_toolkit::Id::root().with("render queue poll");
}

void ContextOutput::poll_after(std::chrono::nanoseconds delay) {
    ctx_->request_repaint_after(kQueuePollKey, delay);
}

void ContextOutput::cancel_poll() { ctx_->cancel_repaint(kQueuePollKey); }

// ---- the text handover ----

struct TextHandover::Shared {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<std::string> slot;
    bool sender_closed = false;
    bool receiver_gone = false;
    bool taken = false;
    std::atomic<bool> cancel{false};
};

std::pair<std::unique_ptr<TextHandover>, TextHandover::Sender> TextHandover::make(DocId doc) {
    auto s = std::make_shared<Shared>();
    return {std::unique_ptr<TextHandover>(new TextHandover(doc, s)), Sender(s)};
}

TextHandover::Sender& TextHandover::Sender::operator=(Sender&& o) noexcept {
    if (this != &o) {
        Sender gone(std::move(*this));
        s_ = std::move(o.s_);
    }
    return *this;
}

TextHandover::Sender::~Sender() {
    if (!s_) return;
    std::lock_guard lock(s_->mutex);
    s_->sender_closed = true;
    s_->cv.notify_all();
}

bool TextHandover::Sender::send(std::string text) {
    std::unique_lock lock(s_->mutex);
    if (s_->receiver_gone || s_->sender_closed) return false;
    s_->slot = std::move(text);
    s_->cv.wait(lock, [&] { return s_->taken || s_->receiver_gone; });
    // A receiver dropped while the text waited never had it: the text is not delivered.
    s_->slot.reset();
    s_->sender_closed = true; // one handover only
    return s_->taken;
}

bool TextHandover::Sender::cancelled() const {
    return s_->cancel.load();
}

TextHandover::~TextHandover() {
    cancel();
}

TextCopyJob::Poll TextHandover::try_take(std::string& text) {
    std::lock_guard lock(s_->mutex);
    if (s_->slot) {
        text = std::move(*s_->slot);
        s_->slot.reset();
        s_->taken = true;
        s_->cv.notify_all();
        return Poll::Text;
    }
    return s_->sender_closed ? Poll::Closed : Poll::Pending;
}

void TextHandover::cancel() {
    s_->cancel.store(true);
    std::lock_guard lock(s_->mutex);
    s_->receiver_gone = true;
    s_->slot.reset();
    s_->cv.notify_all();
}

// ---- the collection ----

namespace {

bool same_queue(std::span<const cache::RenderRequest> a, std::span<const cache::RenderRequest> b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return cache::same_request(x, y);
           });
}

void deliver_copy(RenderFrame& f, FrameOutput& out) {
    if (!f.document_copy || !*f.document_copy) return;
    auto& job = *f.document_copy;
    const DocId doc = job->doc();
    const bool shown = std::any_of(f.docs.begin(), f.docs.end(),
                                   [&](const canvas::DocView& v) { return v.doc == doc; });
    if (out.copies_or_opens() || !shown) {
        job->cancel();
        job.reset();
        return;
    }
    std::string text;
    switch (job->try_take(text)) {
    case TextCopyJob::Poll::Text:
        job->cancel();
        job.reset();
        if (!text.empty()) out.copy_text(std::move(text));
        break;
    case TextCopyJob::Poll::Closed:
        job->cancel();
        job.reset();
        if (f.copy_failed) f.copy_failed(texts::kCopyTextFailed);
        break;
    case TextCopyJob::Poll::Pending:
        out.repaint_after(kCopyPollDelay);
        break;
    }
}

// The distinct pages of a find's matches, ascending (the matches are sorted by page).
std::vector<std::uint32_t> find_match_pages(const canvas::find::Find& f) {
    std::vector<std::uint32_t> pages;
    for (const auto& m : f.matches) {
        const auto p = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(m.page, std::numeric_limits<std::uint32_t>::max()));
        if (pages.empty() || pages.back() != p) pages.push_back(p);
    }
    return pages;
}

void sync_render_state(canvas::DocView& v) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    v.render.doc = v.doc.value;
    v.render.page = static_cast<std::uint32_t>(std::min<std::uint64_t>(v.page, kMax));
    v.render.page_count = static_cast<std::uint32_t>(std::min<std::uint64_t>(v.page_count, kMax));
}

// The window's texture sink, noting whether a result that came in asked for the next frame.
class NotingSink final : public cache::TextureSink {
  public:
    explicit NotingSink(cache::TextureSink& inner) : inner_(inner) {}
    bool asked() const { return asked_; }
    std::uint32_t max_texture_side() const override { return inner_.max_texture_side(); }
    cache::TextureId upload(const std::string& name, std::uint32_t w, std::uint32_t h,
                            std::vector<std::uint8_t>&& rgba) override {
        return inner_.upload(name, w, h, std::move(rgba));
    }
    void free(cache::TextureId id) override { inner_.free(id); }
    void request_repaint() override {
        asked_ = true;
        inner_.request_repaint();
    }
    void keep_only(std::span<const cache::TextureId> referenced) override {
        inner_.keep_only(referenced);
    }

  private:
    cache::TextureSink& inner_;
    bool asked_ = false;
};

std::chrono::nanoseconds steady_now() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

} // namespace

std::vector<std::size_t> shown_tabs(const RenderFrame& f) {
    std::vector<std::size_t> shown;
    if (!f.active) return shown;
    const std::size_t a = *f.active;
    shown.push_back(a);
    if (!f.compare || !f.compare->side_by_side || a >= f.docs.size() ||
        f.docs[a].doc != f.compare->base)
        return shown;
    for (std::size_t i = 0; i < f.docs.size(); ++i) {
        if (f.docs[i].doc == f.compare->other) {
            if (i != a) shown.push_back(i);
            break;
        }
    }
    return shown;
}

void release_view(canvas::DocView& view, cache::RenderPort* pool, cache::TextureSink& textures) {
    view.layout_dirty = false;
    view.text_background.reset(textures);
    view.text_background.identity.reset();
    view.move_background.reset(textures);
    cache::release_textures(view.render, pool, textures);
}

namespace {

// Takes what the view's pool has made into its cache, with what each result ends.
void receive_results(canvas::DocView& v, cache::RenderPort& pool, NotingSink& sink,
                     const std::function<std::chrono::nanoseconds()>& now) {
    auto& c = v.render;
    // Every text result refreshes an open find's matches of its page.
    c.on_text_result = [&v](std::uint32_t p) {
        if (v.find) v.refresh_find_page(p);
    };
    // A page's new picture shows the comments drawn on it: their previews end, and a current
    // one ends the editor's text kept over it after its edit.
    c.on_image_result = [&v, &c, &sink](std::uint32_t p) {
        v.comments.page_rendered(p);
        if (!c.page_out_of_date(p)) {
            v.text_background.page_received(p, sink);
            v.move_background.page_received(p, sink);
            // The picture now shows the fields' new values: their stand-ins end.
            std::erase_if(v.changed_widgets, [p](const auto& e) { return e.second == p; });
        }
    };
    c.receive(sink, pool, now);
    c.on_text_result = nullptr;
    c.on_image_result = nullptr;
}

}  // namespace

void take_in_first_pictures(RenderFrame& f, RenderDocuments& docs, cache::TextureSink& textures,
                            std::chrono::nanoseconds wait) {
    const auto& now = f.now ? f.now : std::function<std::chrono::nanoseconds()>(steady_now);
    const auto until = std::chrono::steady_clock::now() + wait;
    for (std::size_t i : shown_tabs(f)) {
        if (i >= f.docs.size()) continue;
        auto& v = f.docs[i];
        auto& c = v.render;
        // A view whose layout changed drops its queue at the frame's end; one that has asked
        // for nothing yet would find only unwanted results (the opening page asked for ahead
        // of the first drawn pass is the view's queue already, so its picture is taken here).
        // A view not laid out yet is laid out in this frame with every setting made before it,
        // which is what the page asked for ahead was planned with: its plan stands.
        if ((v.layout_dirty && v.laid_out) || c.render_queue.empty() || !c.pages.empty() ||
            !c.tiles.empty())
            continue;
        auto d = docs.find(v.doc);
        if (!d || !d->pool) continue;
        if (wait.count() > 0 && !c.shown_any && !c.first_waited) {
            c.first_waited = true;
            const auto left = until - std::chrono::steady_clock::now();
            if (left.count() > 0) (void)d->pool->wait_for_result(c.render_queue.front(), left);
        }
        NotingSink sink(textures);
        receive_results(v, *d->pool, sink, now);
    }
}

void finish_render_frame(RenderFrame& f, RenderDocuments& docs, cache::TextureSink& textures,
                         FrameOutput& out) {
    deliver_copy(f, out);
    docs.combine_thumbs_frame();

    const std::vector<std::size_t> shown = shown_tabs(f);
    for (std::size_t i = 0; i < f.docs.size(); ++i) {
        if (std::find(shown.begin(), shown.end(), i) != shown.end()) continue;
        auto d = docs.find(f.docs[i].doc);
        if (!d) continue; // a tab whose document is gone is left alone
        release_view(f.docs[i], d->pool, textures);
    }

    const auto& now = f.now ? f.now : std::function<std::chrono::nanoseconds()>(steady_now);
    bool poll = false;
    for (std::size_t i : shown) {
        if (i >= f.docs.size()) continue;
        auto d = docs.find(f.docs[i].doc);
        if (!d || !d->pool) continue;
        auto& v = f.docs[i];
        auto& c = v.render;
        sync_render_state(v);
        if (v.layout_dirty) {
            // The plan was made for the old page list: drop it and stop the pool.
            v.layout_dirty = false;
            c.want_thumbs.clear();
            c.planned.clear();
            c.visible_pages.clear();
            c.render_queue.clear();
            c.first_request.reset();
            d->pool->set_queue({});
            out.repaint();
            continue;
        }
        cache::QueueInput in;
        in.pages = d->pages;
        in.pixels_per_point = f.pixels_per_point;
        if (v.selection)
            in.selection_page = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(v.selection->page(), std::numeric_limits<std::uint32_t>::max()));
        std::vector<std::uint32_t> match_pages;
        if (v.find) {
            in.find_query = v.find->query;
            match_pages = find_match_pages(*v.find);
            in.find_match_pages = match_pages;
        }
        auto queue = cache::prepare_render_queue(c, std::exchange(c.planned, {}), in, textures);
        // The opening page's picture asked for while the file opened is kept asked for (the
        // pool would drop it) until the page has a picture: one of another scale is shown,
        // scaled, until the sharp one comes.
        if (c.first_request) {
            const auto& first = *c.first_request;
            if (c.pages.contains(first.page_index) || c.errors.contains(first.page_index) ||
                first.page_index >= c.page_count)
                c.first_request.reset();
            else if (std::none_of(queue.begin(), queue.end(), [&](const auto& q) {
                         return cache::same_request(q, first);
                     }))
                queue.push_back(first);
        }
        if (!same_queue(queue, c.render_queue)) {
            if (c.render_queue.empty() && !queue.empty() && c.pages.empty())
                QV_LOG_DEBUG("quorvant_ui::app::frame", "first renders asked for: page {} at scale {}",
                             std::uint64_t{queue.front().page_index} + 1, queue.front().scale);
            d->pool->set_queue(queue);
            c.render_queue = std::move(queue);
        }
        NotingSink sink(textures);
        receive_results(v, *d->pool, sink, now);
        // A result that came in asked for the next frame, which builds the queue again and polls
        // only if something is still missing: a poll asked now as well would wake a view that
        // has everything by then.
        if (!c.render_queue.empty() && !sink.asked()) poll = true;
        // A search running on a worker is looked at again shortly, its matches joining then.
        if (v.take_in_search()) poll = true;
    }
    if (poll) out.poll_after(kQueuePollDelay);
    else out.cancel_poll();

    // Textures of caches and previews dropped whole (closed tabs, replaced views) or emptied by an edit.
    std::vector<cache::TextureId> held;
    for (const auto& v : f.docs) {
        v.render.collect_texture_ids(held);
        v.text_background.collect_texture_ids(held);
        v.move_background.collect_texture_ids(held);
    }
    textures.keep_only(held);
}

} // namespace quorvant_ui::app
