#pragma once
// Copying a tab's selected text: what a whole-document copy hands its worker, and the worker
// that extracts the pages the view does not hold and joins the text.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/doc_state.hpp"
#include "quorvant_ui/app/render_collection.hpp"

namespace quorvant_render::text {
class PageText;
}
namespace quorvant_engine::document {
struct Document;
}
namespace quorvant_ui::canvas {
struct DocView;
}

namespace quorvant_ui::state {

// One page of a whole-document copy, from what the tab's view holds.
struct CopyPage {
    enum class Kind : std::uint8_t {
        Text,     // the view's text layer
        Failed,   // the view asked for the page's text and the extraction failed
        Missing,  // the worker extracts it
    };
    Kind kind = Kind::Missing;
    std::uint32_t page = 0;
    std::shared_ptr<const quorvant_render::text::PageText> text;  // Text only
};

// What the worker is handed: the pages in order and the document's current bytes (shared,
// not copied: the text of the document as edited) with the password they open with.
struct DocumentCopyJob {
    std::vector<CopyPage> pages;
    quorvant_engine::doc_state::Bytes bytes;
    std::shared_ptr<const std::string> password;
};

}  // namespace quorvant_ui::state

namespace quorvant_ui::app {

inline constexpr std::string_view kCopyThreadName = "copy-document-text";

// The job for a tab's whole document.
state::DocumentCopyJob document_copy_job(const canvas::DocView& view,
                                         const quorvant_engine::document::Document& doc);

// The text of a finished job's pages: each page's text (`PageText::text_of`) where it is not
// empty, joined by single line feeds. Extracts Missing pages with one renderer made on first
// need; a page that fails contributes nothing. Stops with none when `cancelled` turns true
// (checked before every page).
std::optional<std::string> document_text(const state::DocumentCopyJob& job,
                                         const std::function<bool()>& cancelled);

// Starts the worker for `job` on a thread named "copy-document-text" that hands the text over
// through `sender` and then asks for a repaint. Throws std::system_error when the thread cannot
// start; the sender then goes with the failed start, so the receiving end sees the job closed.
using DocumentCopyStart = std::function<void(state::DocumentCopyJob job,
                                             TextHandover::Sender sender,
                                             std::function<void()> repaint)>;
void start_document_copy(state::DocumentCopyJob job, TextHandover::Sender sender,
                         std::function<void()> repaint);

}  // namespace quorvant_ui::app
