/*
 * Answers read-only questions about one document for the engine's callers: page boxes, editable
 * objects, text blocks, the initial view and measurements. Each query first tests that the
 * document has an editor, then passes the editor's document to the service concerned. Queries that
 * return a plain value answer a missing editor with an empty or default one, while those that
 * return a Result give an error text.
 */
#include "quorvant_engine/page_queries.hpp"

#include "quorvant_engine/document.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_measure/service.hpp"
#include "quorvant_organize/service.hpp"

namespace quorvant_engine::queries {

namespace {

constexpr const char* kUnreadable = "the document can't be read";

template <class T>
quorvant_core::Result<T, std::string> as_text(quorvant_measure::Result<T> r) {
    // Takes the result by value so that the answer can be moved out rather than copied.
    if (!r) return std::unexpected(r.error().message());
    return std::move(*r);
}

}  // namespace

std::vector<quorvant_organize::boxes::PageBoxes> page_boxes(const Services& services,
                                                            const document::Document& doc) {
    if (!doc.editor) return {};
    auto boxes = services.organize->page_boxes(doc.editor->doc);
    // A failure in the service looks the same to the caller as a document without pages.
    if (!boxes) return {};
    return std::move(*boxes);
}

std::vector<quorvant_organize::boxes::Rect> page_boxes(const Services& services,
                                                       const document::Document& doc,
                                                       std::uint64_t page) {
    // Reads the boxes of the whole document to answer for one page, so a caller that needs many
    // pages does better with the other overload.
    const auto all = page_boxes(services, doc);
    if (page >= all.size()) return {};
    const auto& b = all[page];
    // The order is fixed and callers depend on it: media, crop, bleed, trim, art. An empty vector
    // means the page is out of range or the boxes can't be read.
    return {b.media, b.crop, b.bleed, b.trim, b.art};
}

quorvant_core::Result<std::vector<quorvant_edit::objects::EditableObject>, std::string>
editable_objects(const Services& services, const document::Document& doc, std::uint64_t page) {
    if (!doc.editor) return std::unexpected(std::string(kUnreadable));
    auto objects = services.edit->editable_objects(doc.editor->doc, page);
    if (!objects) return std::unexpected(objects.error().message());
    return std::move(*objects);
}

quorvant_core::Result<quorvant_measure::Geometry, std::string> measurement_paths(
    const Services& services, const document::Document& doc, std::uint64_t page) {
    if (!doc.editor) return std::unexpected(std::string(kUnreadable));
    return as_text(services.measure->geometry(doc.editor->doc, page));
}

std::vector<quorvant_edit::TextBlock> text_blocks(const Services& services,
                                                  document::Document& doc,
                                                  std::uint64_t page) {
    if (!doc.editor) return {};
    auto blocks = doc.editor->text_cache.get(doc.editor->doc, page, *services.edit);
    // Two things can be missing: the lookup may fail, or it may succeed and hold no list.
    if (!blocks || !*blocks) return {};
    // Copies the blocks, so the caller can change its list without touching the one the cache
    // handed out.
    return **blocks;
}

quorvant_organize::InitialView initial_view(const Services& services,
                                            const document::Document& doc) {
    // Without an editor the caller gets a default InitialView, not an error.
    if (!doc.editor) return {};
    return services.organize->initial_view(doc.editor->doc);
}

quorvant_core::Result<quorvant_measure::Point, std::string> measurement_to_user(
    const Services& services, const document::Document& doc, std::uint64_t page,
    quorvant_measure::Point point) {
    if (!doc.editor) return std::unexpected(std::string(kUnreadable));
    return as_text(services.measure->view_to_user(doc.editor->doc, page, point));
}

quorvant_core::Result<quorvant_measure::Point, std::string> measurement_to_view(
    const Services& services, const document::Document& doc, std::uint64_t page,
    quorvant_measure::Point point) {
    if (!doc.editor) return std::unexpected(std::string(kUnreadable));
    return as_text(services.measure->user_to_view(doc.editor->doc, page, point));
}

quorvant_core::Result<quorvant_measure::Scale, std::string> measurement_scale_or(
    const Services& services, const document::Document& doc, std::uint64_t page,
    quorvant_measure::Point point, const std::string& ratio, double factor) {
    if (!doc.editor) return std::unexpected(std::string(kUnreadable));
    return as_text(services.measure->scale_at_or(doc.editor->doc, page, point, ratio, factor));
}

}  // namespace quorvant_engine::queries
