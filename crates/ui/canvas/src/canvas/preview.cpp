// The editor and move previews. Errors end a preview silently: page painting then shows the
// page as usual.

#include <quorvant_ui/canvas/preview.hpp>

#include <algorithm>
#include <cmath>

namespace quorvant_ui::canvas::preview {

namespace {

// Frees the texture before forgetting its id; an empty slot is left alone, so dropping twice does
// no harm.
void drop(TextureSink& sink, std::optional<Texture>& t) {
    if (t) sink.free(t->id);
    t.reset();
}

// The variant holds either a pool or an error text. The text becomes a null pool, which the frame
// functions take as no preview. The parameter is by value so that the pool can be moved out.
std::shared_ptr<RenderPort> pool_of(PreviewPool p) {
    if (auto* pool = std::get_if<std::unique_ptr<RenderPort>>(&p)) return std::move(*pool);
    return nullptr;
}

// A result at the requested key becomes the texture; anything else is let go of.
bool take(cache::RenderedPage& r, std::uint64_t key, const char* name, TextureSink& sink,
          std::optional<Texture>& slot) {
    // After a change of scale a result for the earlier one can still arrive; its key gives it away
    // and the slot keeps what it has.
    if (r.request.scale_key != key) return false;
    const std::uint32_t w = r.width, h = r.height, max = sink.max_texture_side();
    // The pixel buffer must match the stated size exactly, and neither side may pass the sink's
    // limit, before anything is uploaded.
    if (w == 0 || h == 0 || w > max || h > max || r.pixels.size() != cache::texture_bytes(w, h))
        return false;
    // The old texture goes only once the new result has passed the checks, so a refused result
    // leaves the earlier picture up.
    drop(sink, slot);
    slot = Texture{sink.upload(name, w, h, std::move(r.pixels)), w, h};
    return true;
}

} // namespace

// Like its three siblings, answers the text alternative of PreviewPool, which pool_of turns into
// null, so nothing is queued.
PreviewPool UnavailablePreviews::text_edit_preview(std::uint32_t, std::uint64_t) {
    return std::string(kPreviewsUnavailable);
}
PreviewPool UnavailablePreviews::added_text_preview(std::uint32_t, std::uint64_t) {
    return std::string(kPreviewsUnavailable);
}
PreviewPool UnavailablePreviews::added_content_preview(std::uint32_t, std::uint64_t) {
    return std::string(kPreviewsUnavailable);
}
PreviewPool UnavailablePreviews::added_content_alone(std::uint32_t, std::uint64_t) {
    return std::string(kPreviewsUnavailable);
}

std::uint64_t preview_key(float scale) {
    // The key counts thousandths of the scale, cut off rather than rounded: 1.5 gives 1500.
    const float k = scale * 1000.0f;
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(k > 0.0f)) return 0;
    // The bound is two to the 64th. Converting a float that large to the integer would be
    // undefined, so the key stops at the largest value.
    if (k >= 18446744073709551616.0f) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(k);
}

// Caps the scale so that the page's longer side fits the smaller limit. With a limit of 2048 and a
// side of 800 the cap is 2.56: a render scale of 2 stays, 3 comes down to 2.56. Sides under 1
// count as 1, which also avoids dividing by zero.
float preview_scale(float longer, std::uint32_t side_limit, std::uint32_t max_texture_side,
                    float render_scale) {
    const auto limit = static_cast<float>(std::min(side_limit, max_texture_side));
    // fmin answers the other value when one is NaN: a NaN quotient leaves the render scale.
    return std::fmin(limit / std::fmax(longer, 1.0f), render_scale);
}

cache::RenderRequest preview_request(std::uint32_t page, float scale) {
    cache::RenderRequest q;
    q.page_index = page;
    q.scale = scale;
    q.scale_key = preview_key(scale);
    return q;
}

// Leaves identity alone: editor_preview_frame sets a new one right after, and page_received clears
// it itself.
void TextBackground::reset(TextureSink& sink) {
    pool.reset();
    drop(sink, texture);
    requested_key.reset();
    shown_key.reset();
    laid_out.reset();
    held.reset();
    after_edit.reset();
}

// Succeeds only when the held text, the texture and the identity all belong to this paragraph;
// otherwise it changes nothing. Once after_edit is set, editor_preview_frame returns early until
// page_received lets go of it.
bool TextBackground::keep_after_edit(std::uint32_t page, std::uint64_t paragraph) {
    if (!held || held->page != page || held->item != paragraph || !texture || !identity ||
        identity->kind != EditorKind::EditText || identity->page != page ||
        identity->item != paragraph)
        return false;
    pool.reset();
    requested_key.reset();
    after_edit = std::move(held);
    // A moved-from optional still counts as engaged, so held has to be emptied explicitly.
    held.reset();
    return true;
}

void TextBackground::page_received(std::uint32_t page, TextureSink& sink) {
    if (after_edit && after_edit->page == page) {
        reset(sink);
        // Without an identity the next frame asks for a new preview, even when the same paragraph
        // is still being edited.
        identity.reset();
    }
}

void TextBackground::collect_texture_ids(std::vector<cache::TextureId>& out) const {
    if (texture) out.push_back(texture->id);
}

// Asking also records: a true answer stores the text and style, so the same pair answers false
// next time. The caller must do the layout when told to.
bool TextBackground::needs_layout(const std::string& text, const std::string& style) {
    if (laid_out && laid_out->first == text && laid_out->second == style) return false;
    laid_out = std::pair(text, style);
    return true;
}

void editor_preview_frame(TextBackground& bg, PreviewSource& src, const EditorFrame& in,
                          TextureSink& sink,
                          const std::function<void(std::chrono::nanoseconds)>& repaint_after) {
    EditorIdentity id = in.identity;
    if (id.kind == EditorKind::None) id = EditorIdentity{}; // nothing to tell apart
    // The text of an applied edit stands in for its paragraph until the page's own render
    // arrives; the background under it stays as it is until then.
    if (bg.after_edit) return;
    if (!bg.identity || *bg.identity != id) {
        // Frees the old editor's texture before the new identity is stored, so its picture cannot
        // show under another editor.
        bg.reset(sink);
        bg.identity = id;
        if (id.kind == EditorKind::EditText)
            bg.pool = pool_of(src.text_edit_preview(id.page, id.item));
        else if (id.kind == EditorKind::AddedText)
            bg.pool = pool_of(src.added_text_preview(id.page, id.item));
    }
    if (!bg.pool || id.kind == EditorKind::None || id.page >= in.page_count) return;
    const float s = preview_scale(in.page_longer_side, kEditorSideLimit, sink.max_texture_side(),
                                  in.render_scale);
    const std::uint64_t key = preview_key(s);
    // The queue is set once for each key, not each frame. An empty requested_key differs from any
    // key, so the first frame asks.
    if (bg.requested_key != key) {
        const cache::RenderRequest q = preview_request(id.page, s);
        bg.pool->set_queue({&q, 1});
        bg.requested_key = key;
    }
    if (auto r = bg.pool->try_recv()) {
        if (r->error) {
            // The identity stays while the pool goes, so the same editor stops at the null pool
            // check and does not ask again each frame.
            bg.pool.reset();
            drop(sink, bg.texture);
            bg.shown_key.reset();
            return;
        }
        if (take(*r, *bg.requested_key, "text-editor-background", sink, bg.texture))
            bg.shown_key = bg.requested_key;
    }
    // The keys agree only after take accepts a result, so polling goes on through refused results
    // and through a change of scale, while the old texture stays.
    if (bg.shown_key != bg.requested_key) repaint_after(kPreviewPollDelay);
}

void MoveBackground::reset(TextureSink& sink) {
    active = false;
    identity.reset();
    requested_key.reset();
    background_pool.reset();
    item_pool.reset();
    drop(sink, background);
    drop(sink, item);
    placed = false;
    is_image = false;
    in_use = false;
    target = {};
    source = {};
}

bool MoveBackground::keep_after_edit(std::uint64_t revision, std::uint32_t page, std::uint64_t index,
                                     const std::array<double, 4>& to) {
    // Both pictures must have arrived, as the item is shown over its background at the new place;
    // otherwise the caller gets false and nothing changes.
    if (!identity || identity->page != page || identity->item != index || !background || !item)
        return false;
    identity->revision = revision;
    // Keeps move_preview_frame from resetting the pictures when the drag ends; page_received then
    // lets them go.
    in_use = true;
    target = to;
    return true;
}

void MoveBackground::page_received(std::uint32_t page, TextureSink& sink) {
    // A drag still under way has in_use false, so a page arriving in the middle of it leaves its
    // pictures alone.
    if (identity && in_use && identity->page == page) reset(sink);
}

void MoveBackground::collect_texture_ids(std::vector<cache::TextureId>& out) const {
    if (background) out.push_back(background->id);
    if (item) out.push_back(item->id);
}

void settle_selection(ItemSelection& s,
                      const std::function<std::uint64_t(std::uint32_t)>& items_on_page) {
    // The request is consumed whether or not it is valid. Indices count from 0, so on a page with
    // 3 items index 3 is refused and the earlier selection stays.
    if (auto want = std::exchange(s.select_request, std::nullopt))
        if (want->second < items_on_page(want->first)) s.selected = want;
    // Checked every call, since items may have gone from the page since the selection was made.
    if (s.selected && s.selected->second >= items_on_page(s.selected->first)) s.selected.reset();
}

void move_preview_frame(MoveBackground& mv, PreviewSource& src, const MoveFrame& in,
                        TextureSink& sink,
                        const std::function<void(std::chrono::nanoseconds)>& repaint_after) {
    // Kind 2 is previewed for every item, other kinds only for images.
    const bool wanted = in.drag_kind && (*in.drag_kind == 2 || in.is_image);
    if (!wanted) {
        // Pictures standing in for an applied edit stay until the page's fresh render.
        if (mv.active && !mv.in_use) mv.reset(sink);
        return;
    }
    // A new drag takes the pictures over, so they are dropped when it ends unless keep_after_edit
    // claims them again.
    mv.in_use = false;
    if (!mv.identity || *mv.identity != in.identity) {
        mv.reset(sink);
        mv.identity = in.identity;
        mv.background_pool =
            pool_of(src.added_content_preview(in.identity.page, in.identity.item));
        mv.item_pool = pool_of(src.added_content_alone(in.identity.page, in.identity.item));
        mv.placed = in.placed;
        mv.is_image = in.is_image;
    }
    mv.active = true;
    // Also the resting state after a failure: the identity still matches, so the pools are not
    // asked for again during this drag.
    if (!mv.background_pool || !mv.item_pool) return;
    const float s = preview_scale(in.page_longer_side, kMoveSideLimit, sink.max_texture_side(),
                                  in.render_scale);
    const std::uint64_t key = preview_key(s);
    if (mv.requested_key != key) {
        const cache::RenderRequest q = preview_request(in.identity.page, s);
        // Both pools get the same request, so the item and its background come at one scale and
        // key.
        mv.background_pool->set_queue({&q, 1});
        mv.item_pool->set_queue({&q, 1});
        mv.requested_key = key;
    }
    // An error in either pool ends both, because one picture is no use without the other.
    auto failed = [&] {
        mv.background_pool.reset();
        mv.item_pool.reset();
        drop(sink, mv.background);
        drop(sink, mv.item);
    };
    auto bg = mv.background_pool->try_recv();
    if (bg) {
        if (bg->error) return failed();
        take(*bg, *mv.requested_key, "added-content-move-background", sink, mv.background);
    }
    if (auto it = mv.item_pool->try_recv()) {
        if (it->error) return failed();
        take(*it, *mv.requested_key, "added-content-move-item", sink, mv.item);
    }
    if (!mv.background || !mv.item) repaint_after(kPreviewPollDelay);
}

} // namespace quorvant_ui::canvas::preview
