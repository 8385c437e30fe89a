#pragma once
// The editing library as the engine calls it: paragraphs and lines, added content, page marks,
// page images and objects, flattening.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_edit/objects.hpp"
#include "quorvant_edit/text/editor.hpp"
#include "quorvant_edit/text/session_layout.hpp"
#include "quorvant_edit/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_edit {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
// Asked by a long page reading with the share of the page read so far; false stops it.
using ReadGoing = std::function<bool(double read)>;

class Service {
public:
    virtual ~Service() = default;

    // Text.
    virtual Result<std::vector<TextBlock>> text_blocks(const Doc& doc, std::uint64_t page) = 0;
    virtual Result<void> clear_block(Doc& doc, std::uint64_t page, std::uint64_t paragraph) = 0;
    virtual Result<void> register_text_font(Doc& doc, std::uint64_t page,
                                            const SharedBytes& font) = 0;
    // The font programs the in-place editor may draw the page's text in.
    virtual Result<std::vector<text::editor::TextEditorFont>> text_editor_fonts(
        const Doc& doc, std::uint64_t page) {
        (void)doc;
        (void)page;
        return std::unexpected(EditError::unavailable());
    }
    // The page's paragraphs in reading order for export, form XObjects' text included.
    virtual Result<text::blocks::ReadingBlocks> reading_blocks_checked(const Doc& doc,
                                                                       std::uint64_t page) {
        (void)doc;
        (void)page;
        return std::unexpected(EditError::unavailable());
    }
    // The same, asking `going` now and then with the share of the page read so far (0 to 1); an
    // answer of false stops the reading, which then fails.
    virtual Result<text::blocks::ReadingBlocks> reading_blocks_within(const Doc& doc,
                                                                      std::uint64_t page,
                                                                      const ReadGoing& going) {
        (void)going;
        return reading_blocks_checked(doc, page);
    }
    virtual Result<void> replace_line(Doc& doc, std::uint64_t page, std::uint64_t line,
                                      const std::string& text) = 0;
    virtual Result<void> rewrite_block(Doc& doc, std::uint64_t page, std::uint64_t block,
                                       const std::string& text, const BlockStyle& style) = 0;

    // Added content and page marks.
    virtual Result<std::uint64_t> add_content(Doc& doc, std::uint64_t page,
                                              const added::Content& content) = 0;
    virtual Result<void> update_content(Doc& doc, std::uint64_t page, std::uint64_t item,
                                        const added::Content& content) = 0;
    virtual Result<void> delete_content(Doc& doc, std::uint64_t page, std::uint64_t item) = 0;
    virtual Result<void> isolate_content(Doc& doc, std::uint64_t page, std::uint64_t item) = 0;
    // Where the paragraph will lie rewritten with the new text and style, worked out on a copy
    // of its own; the document is not changed. Unavailable until the library lands.
    virtual Result<text::session::SessionLayout> layout_block(const Doc& doc, std::uint64_t page,
                                            std::uint64_t paragraph, const std::string& text,
                                            const BlockStyle& style) {
        (void)doc;
        (void)page;
        (void)paragraph;
        (void)text;
        (void)style;
        return std::unexpected(EditError::unavailable());
    }
    virtual Result<void> add_header_footer(Doc& doc, const Pages& pages,
                                           const marks::HeaderFooter& spec, bool update,
                                           Day today) = 0;
    // The picture of a watermark or background is an object of the document already.
    virtual Result<void> add_watermark(Doc& doc, const Pages& pages, const marks::Watermark& spec,
                                       bool update) = 0;
    virtual Result<void> add_background(Doc& doc, const Pages& pages,
                                        const marks::Background& spec, bool update) = 0;
    // `kind`: 0 header and footer, 1 watermark, 2 background; how many marks went.
    virtual Result<std::uint64_t> remove_marks(Doc& doc, const Pages& pages,
                                               std::uint8_t kind) = 0;
    // The page's plain background colour: the colour of its first paint when that is an opaque
    // fill of rectangles covering the visible page; none otherwise.
    virtual Result<std::optional<Rgb>> page_background(const Doc& doc, std::uint64_t page) {
        (void)doc;
        (void)page;
        return std::unexpected(EditError::unavailable());
    }
    virtual Result<void> place_stamp(Doc& doc, std::uint64_t page, const std::string& name,
                                     const std::vector<std::uint8_t>& content) = 0;

    // The page marks and added items of the document; an empty scan until the library lands.
    virtual added::MarkerScan scan_markers(const Doc& doc) {
        (void)doc;
        return {};
    }
    // Every added item of the document, page by page in content order.
    virtual Result<std::vector<added::Added>> list_added(const Doc& doc) {
        (void)doc;
        return std::unexpected(EditError::unavailable());
    }

    // Page objects and images.
    virtual Result<std::vector<PageImage>> page_images(const Doc& doc, std::uint64_t page) {
        (void)doc;
        (void)page;
        return std::unexpected(EditError::unavailable());
    }
    // The objects of the page the object tool may select, in target order; the whole listing
    // fails when one object cannot be told apart or placed.
    virtual Result<std::vector<objects::EditableObject>> editable_objects(const Doc& doc,
                                                                          std::uint64_t page) {
        (void)doc;
        (void)page;
        return std::unexpected(EditError::unavailable());
    }
    // Changes drawing `image` of the page's listing: the operators around its Do are rewritten,
    // the rest of the content stays.
    virtual Result<void> change_image(Doc& doc, std::uint64_t page, std::uint64_t image,
                                      const images::ImageChange& change) = 0;
    // Every image the page shows in drawing order, those inside forms included, for exports that
    // place a page's pictures.
    virtual Result<std::vector<PageImage>> reading_images(const Doc& doc, std::uint64_t page) {
        (void)doc;
        (void)page;
        return std::unexpected(EditError::unavailable());
    }
    // The same, asking `going` at every Do with the share of the page listed so far; an answer
    // of false stops the listing, which then fails.
    virtual Result<std::vector<PageImage>> reading_images_within(const Doc& doc, std::uint64_t page,
                                                                 const ReadGoing& going) {
        (void)going;
        return reading_images(doc, page);
    }
    virtual Result<void> move_objects(Doc& doc, std::uint64_t page,
                                      const std::vector<ObjectTarget>& targets,
                                      std::pair<double, double> offset) = 0;
    // Draws the chosen annotations of the pages into their content and removes them: comments
    // or fill-and-sign marks as `which` says, and form-field widgets with `fields`. Gives the
    // number of appearances drawn; on failure `doc` is unchanged.
    virtual Result<std::uint64_t> flatten_which(Doc& doc, const Pages& pages,
                                                flatten::FlattenWhich which, bool fields) = 0;
};

// The stand-in that answers every operation with "editing isn't available yet".
std::shared_ptr<Service> default_service();
// The library's own service: stamps are placed on pages; the operations not built yet answer as
// the stand-in does.
std::shared_ptr<Service> library_service();

}  // namespace quorvant_edit
