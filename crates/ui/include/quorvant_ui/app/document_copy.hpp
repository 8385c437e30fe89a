#pragma once
// Copying the text of a whole document on a short-lived thread of its own: pages whose text
// the view already holds are taken as they are; the others are rendered once, at scale 1, with
// one renderer for the whole copy. A newer copy cancels the running one.

#include "quorvant_engine/doc_state.hpp"
#include "quorvant_ui/app/render_collection.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvant_render::text {
class PageText;
}  // namespace quorvant_render::text

namespace quorvant_ui::platform::open_worker {
class RepaintLink;
}  // namespace quorvant_ui::platform::open_worker

namespace quorvant_ui::state {

// One page of the document, in page order, as the view holds it.
struct CopyPage {
    struct Render {
        std::uint32_t page = 0;
    };
    struct Skip {};
    std::variant<std::shared_ptr<const quorvant_render::text::PageText>, Render, Skip> value;
};

// The app's record of a running copy: the receiving end and the cancel switch.
using DocumentCopyJob = app::TextCopyJob;

}  // namespace quorvant_ui::state

namespace quorvant_ui::app::document_copy {

// The text of one page rendered now; null when the page could not be rendered.
using PageTextRenderer =
    std::function<std::shared_ptr<const quorvant_render::text::PageText>(std::uint32_t page)>;
// Makes the renderer, on the first page that needs one.
using RendererFactory = std::function<PageTextRenderer()>;

// A renderer over the document's bytes with its password (one parse for the whole copy).
RendererFactory page_renderer_factory(quorvant_engine::doc_state::Bytes bytes,
                                      std::shared_ptr<const std::string> password);

// The non-empty page texts joined by single line feeds; none when `cancelled` turned true
// before some page.
std::optional<std::string> collect(const std::vector<state::CopyPage>& pages,
                                   const std::function<bool()>& cancelled,
                                   const RendererFactory& make_renderer);

// Starts the copy's thread ("copy-document-text"); the job hands the text over once, then the
// window is asked for a frame. `make_renderer` defaults to page_renderer_factory.
std::unique_ptr<state::DocumentCopyJob> start(
    quorvant_engine::doc_state::DocId doc, std::vector<state::CopyPage> pages,
    quorvant_engine::doc_state::Bytes bytes, std::shared_ptr<const std::string> password,
    std::shared_ptr<platform::open_worker::RepaintLink> repaint,
    RendererFactory make_renderer = {});

}  // namespace quorvant_ui::app::document_copy
