/*
 * Builds stand-alone PDF bytes that show a page with one paragraph, added item or stamp taken out,
 * or with one item left alone. Most builders share one path: clone the editor's store, apply one
 * change to the clone through a service, write the clone out and return the bytes with a render
 * configuration. The working store keeps its content, because edits go to the copy. Rendering is a
 * separate step, in which a pool is made from the bytes. Service errors come back as plain text,
 * and a document without an editor has no store to clone.
 */
#include "quorvant_engine/previews.hpp"

#include <algorithm>
#include <functional>

#include "quorvant_annot/service.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_render/page_rasteriser.hpp"
#include "quorvant_render/render_pool.hpp"

namespace quorvant_engine {

namespace {

namespace rpool = quorvant_render::raster::pool;
using StoreDoc = quorvant_cos::document::Document;

constexpr const char* kUnreadable = "the document can't be read";
constexpr const char* kNotText = "the selected added item is not text";

// Makes a new rasteriser and pool on every call, so a caller that draws repeatedly should keep the
// pointer it gets.
std::shared_ptr<rpool::RenderPool> one_worker(const doc_state::Bytes& bytes,
                                              const quorvant_render::raster::RenderConfig& config) {
    return std::make_shared<rpool::RenderPool>(rpool::RenderPool::with_mode(
        quorvant_render::raster::make_page_rasteriser(bytes, config), 1, false));
}

// Written as the display bytes are: appended to the file image, without a date.
quorvant_core::Result<doc_state::Bytes, std::string> preview_bytes(const StoreDoc& copy) {
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;
    options.skip_unlinked = false;
    auto written = quorvant_cos::writer::write_incremental(copy, options);
    if (!written) return std::unexpected(written.error().message());
    // The buffer is shared and constant, so copying a preview doesn't copy the file image.
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*written));
}

using Change = std::function<quorvant_edit::Result<void>(quorvant_edit::Service&, StoreDoc&)>;

// The common path of the page previews: clone, change, write, then pair the bytes with the page
// index. If the change fails, its message is returned and nothing is written. The page index isn't
// checked here; it is only carried along for the renderer.
text_preview::Preview page_preview(const document::Document& doc, const Services& services,
                                   std::uint64_t page, bool alone, const Change& change) {
    if (!doc.editor) return std::unexpected(std::string(kUnreadable));
    StoreDoc copy = doc.editor->doc.clone();
    auto changed = change(*services.edit, copy);
    if (!changed) return std::unexpected(changed.error().message());
    auto bytes = preview_bytes(copy);
    if (!bytes) return std::unexpected(bytes.error());
    text_preview::TextEditPreview preview{page, *bytes, doc.render_config};
    // This alters the preview's own configuration, not the document's, so pages drawn elsewhere
    // keep their background.
    if (alone) preview.config.transparent = true;
    return preview;
}

}  // namespace

namespace text_preview {

std::shared_ptr<rpool::RenderPool> TextEditPreview::renderer() const {
    return one_worker(bytes, config);
}

// Unlike the previews, this passes the working store itself to the edit service and writes no
// bytes. The result is the layout of the given text in the given style.
quorvant_core::Result<quorvant_edit::text::session::SessionLayout, std::string> text_edit_layout(
    const document::Document& doc, const Services& services, std::uint64_t page,
    std::uint64_t paragraph, const std::string& text, const quorvant_edit::BlockStyle& style) {
    if (!doc.editor) return std::unexpected(std::string(kUnreadable));
    auto laid = services.edit->layout_block(doc.editor->doc, page, paragraph, text, style);
    if (!laid) return std::unexpected(laid.error().message());
    return std::move(*laid);
}

Preview text_edit_preview(const document::Document& doc, const Services& services,
                          std::uint64_t page, std::uint64_t paragraph) {
    // The lambda captures by reference, which holds because page_preview runs it before returning.
    return page_preview(doc, services, page, false, [&](auto& edit, StoreDoc& copy) {
        return edit.clear_block(copy, page, paragraph);
    });
}

// For a caller that already owns a copy of the store: the copy is taken by value and changed in
// place, so no document or further clone is needed. The pool is made at once and returned with the
// preview.
quorvant_core::Result<std::pair<TextEditPreview, std::shared_ptr<rpool::RenderPool>>, std::string>
text_edit_preview_of(StoreDoc copy, quorvant_edit::Service& edit,
                     const quorvant_render::raster::RenderConfig& config, std::uint64_t page,
                     std::uint64_t paragraph) {
    auto changed = edit.clear_block(copy, page, paragraph);
    if (!changed) return std::unexpected(changed.error().message());
    auto bytes = preview_bytes(copy);
    if (!bytes) return std::unexpected(bytes.error());
    TextEditPreview preview{page, *bytes, config};
    auto pool = preview.renderer();
    return std::pair(std::move(preview), std::move(pool));
}

Preview added_text_preview(const document::Document& doc, const Services& services,
                           std::uint64_t page, std::uint64_t item) {
    // The marker scan is empty without an editor, so this answers first.
    const auto scan = doc.markers(services);
    // Counts only the added items on this page, since the item number is a position within the
    // page. With items on pages 0, 2 and 2, page 2 and item 1 select the third entry.
    std::uint64_t seen = 0;
    // Points into the scan's list, so it must not be used after the scan is released.
    const quorvant_edit::added::Added* found = nullptr;
    for (const auto& it : scan->items) {
        if (it.page != page) continue;
        if (seen++ == item) {
            found = &it;
            break;
        }
    }
    // An item number past the last one on the page leaves the pointer null and gives the same
    // message as an item of another kind.
    if (!found || !found->content.is_text())
        return std::unexpected(std::string(kNotText));
    return added_content_preview(doc, services, page, item);
}

// Takes the item out whatever its kind; the text check is made only in added_text_preview.
Preview added_content_preview(const document::Document& doc, const Services& services,
                              std::uint64_t page, std::uint64_t item) {
    return page_preview(doc, services, page, false, [&](auto& edit, StoreDoc& copy) {
        return edit.delete_content(copy, page, item);
    });
}

// The counterpart of added_content_preview: the item stays and the background is transparent, so
// the two pictures can be laid over each other.
Preview added_content_alone(const document::Document& doc, const Services& services,
                            std::uint64_t page, std::uint64_t item) {
    return page_preview(doc, services, page, true, [&](auto& edit, StoreDoc& copy) {
        return edit.isolate_content(copy, page, item);
    });
}

}  // namespace text_preview

namespace stamp_preview {

// Draws the isolated stamp with transparency switched on in a local copy of the configuration,
// leaving the one used for the background unchanged.
std::shared_ptr<rpool::RenderPool> StampPreview::stamp_renderer() const {
    auto transparent = config;
    transparent.transparent = true;
    return one_worker(stamp, transparent);
}

std::shared_ptr<rpool::RenderPool> StampPreview::background_renderer() const {
    return one_worker(background, config);
}

// Has three outcomes: an error text, an empty optional when there is no such stamp to show, or a
// preview with both halves.
quorvant_core::Result<std::optional<StampPreview>, std::string> stamp_preview(
    const document::Document& doc, const Services& services, std::uint64_t page,
    std::uint64_t index) {
    if (!doc.editor) return std::unexpected(std::string(kUnreadable));
    const bool is_stamp = std::any_of(doc.info.annotations.begin(), doc.info.annotations.end(),
                                      [&](const auto& a) {
                                          return a.page == page && a.index == index &&
                                                 a.subtype == "Stamp";
                                      });
    if (!is_stamp) return std::optional<StampPreview>{};
    auto& annot = *services.annot;
    // Two clones are needed because the halves are opposite edits: one keeps the annotation, the
    // other deletes it.
    StoreDoc isolated = doc.editor->doc.clone();
    auto alone = annot.isolate_annotation(isolated, page, index);
    if (!alone) return std::unexpected(alone.error().message());
    // The call succeeded but reported nothing isolated, which counts as no preview and not as an
    // error.
    if (!*alone) return std::optional<StampPreview>{};
    StoreDoc background = doc.editor->doc.clone();
    auto removed = annot.delete_annotation(background, page, index);
    if (!removed) return std::unexpected(removed.error().message());
    // Runs after the deletion, so the removed stamp is no longer among the annotations handled
    // here.
    auto drawn = annot.with_missing_appearances(background);
    if (!drawn) return std::unexpected(drawn.error().message());
    auto background_bytes = preview_bytes(background);
    if (!background_bytes) return std::unexpected(background_bytes.error());
    auto stamp_bytes = preview_bytes(isolated);
    if (!stamp_bytes) return std::unexpected(stamp_bytes.error());
    return std::optional<StampPreview>{
        StampPreview{page, *background_bytes, *stamp_bytes, doc.render_config}};
}

}  // namespace stamp_preview

}  // namespace quorvant_engine
