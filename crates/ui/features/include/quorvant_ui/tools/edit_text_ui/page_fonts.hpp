#pragma once
// The fonts the in-place editor's page offers the format panel, read once per document state
// and page, and the editor's side of loading a font file into the document.

#include <cstdint>
#include <memory>
#include <vector>

#include "quorvant_edit/text/editor.hpp"
#include "quorvant_engine/doc_state.hpp"

namespace quorvant_toolkit {
class Context;
}  // namespace quorvant_toolkit
namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_ui::services {
class Tabs;
}  // namespace quorvant_ui::services

namespace quorvant_ui::tools::edit_text_ui {

using EditorFonts = std::vector<quorvant_edit::text::editor::TextEditorFont>;

// The page's editable fonts (`text_editor_fonts`), empty when the listing fails. With a context
// the list is kept in its memory against the document, its change counter and the page, so
// that frames in between read no font program; without one it is read every call.
std::shared_ptr<const EditorFonts> page_fonts(quorvant_toolkit::Context* ctx,
                                              const quorvant_engine::document::Document& doc,
                                              const quorvant_engine::Services& services, std::uint64_t page);

// After "Load document font" put `font` into the active document for `page`: when the active
// tab's editor is open on that page, the editor takes the page font whose program is that file
// byte for byte (never a compiled-in one) and its text is applied in it; when no such font is
// listed, the page's fonts are installed again for the editor. `ctx` is the window's context,
// null without a window.
void source_font_loaded(services::Tabs& tabs, quorvant_toolkit::Context* ctx, std::uint64_t page,
                        const quorvant_engine::doc_state::Bytes& font);

}  // namespace quorvant_ui::tools::edit_text_ui
