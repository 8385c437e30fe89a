// What an applied or failed edit does to the paragraph editor and its background.

#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

#include <utility>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/tools/edit_text_ui/layout.hpp"

namespace quorvant_ui::tools::edit_text_ui {

namespace ed = quorvant_engine::edit;

namespace {

// Lets go of the background; its texture is freed with the frame's unreferenced ones.
void drop_background(canvas::preview::TextBackground& bg) {
    bg.pool.reset();
    bg.texture.reset();
    bg.requested_key.reset();
    bg.shown_key.reset();
    bg.laid_out.reset();
    bg.held.reset();
    bg.after_edit.reset();
    bg.identity.reset();
}

}  // namespace

// Reloads the editor's paragraph from the edited page, so that text and base text both equal what
// the document now holds. If the read fails or the index is past the last block, the editor keeps
// its old contents, but its fonts are still installed when there is a context.
void refresh_from_page(LineEditor& e, const quorvant_engine::document::Document& doc,
                       const quorvant_engine::Services& services, quorvant_toolkit::Context* ctx) {
    if (!doc.editor || !services.edit) return;
    auto read = services.edit->text_blocks(doc.editor->doc, e.page);
    if (read && e.index < read->size()) {
        const TextBlock& b = (*read)[e.index];
        std::vector<TextLine> lines;
        // A failed line read isn't fatal: the block is then stored with an empty list.
        if (auto l = quorvant_edit::text::lines::text_lines(doc.editor->doc, e.page)) lines = std::move(*l);
        e.pdf_box = {static_cast<float>(b.bounds[0]), static_cast<float>(b.bounds[1]),
                     static_cast<float>(b.bounds[2]), static_cast<float>(b.bounds[3])};
        e.multi_row = b.rows.size() > 1;
        e.text = b.line_text;
        e.base_text = b.line_text;
        e.block = std::pair(b, std::move(lines));
    }
    if (ctx) e.source_fonts = layout::install_source_fonts(*ctx, &doc, &services, e.page);
}

// Settles the editor once its edit has finished. A failure brings the parked editor back if page
// and index match the rewrite; a success reopens it refreshed, unless it was to close or another
// paragraph was requested. Needs view.edit_text to be set.
void edit_done(canvas::DocView& view, const ed::Edit& edit, bool applied,
               const quorvant_engine::document::Document* doc,
               const quorvant_engine::Services* services, quorvant_toolkit::Context* ctx) {
    EditTextView& st = *view.edit_text;
    const auto* rewrite = std::get_if<ed::RewriteParagraph>(&edit.value);
    if (!applied) {
        st.close_parked = false;
        // The editor was closed when its edit was queued: its changes come back to it.
        if (rewrite && st.parked && st.parked->page == rewrite->block.first &&
            st.parked->index == rewrite->block.second) {
            st.open = std::move(st.parked);
            // Moving from an optional leaves it engaged, so it is emptied explicitly.
            st.parked.reset();
            st.open->focus_pending = true;
            // The restored editor takes precedence over a paragraph clicked in the meantime.
            st.open_request.reset();
        }
        return;
    }
    st.engine_box.reset();
    // Any other kind of edit may have changed the page under the background, so it is dropped
    // without asking.
    if (!rewrite) {
        drop_background(view.text_background);
        return;
    }
    // Reading the flag also clears it, so it counts for this edit only.
    const bool closed = std::exchange(st.close_parked, false);
    // Taken out whatever follows: a parked editor that isn't reopened below is discarded here.
    if (auto parked = std::exchange(st.parked, std::nullopt)) {
        // A click on another paragraph committed this one: that paragraph opens instead.
        if (!closed && !st.open_request && parked->page == rewrite->block.first &&
            parked->index == rewrite->block.second) {
            parked->applied();
            if (doc && services) refresh_from_page(*parked, *doc, *services, ctx);
            st.open = std::move(parked);
        }
    }
    auto& bg = view.text_background;
    if (!bg.keep_after_edit(static_cast<std::uint32_t>(rewrite->block.first), rewrite->block.second))
        drop_background(bg);
}

// Commits the editor's text and style as one paragraph rewrite, then leaves that editor open in
// the tab's view. Returns false for a tab index out of range, and otherwise whether the edit was
// applied.
bool apply_line_format(app::QuorvantApp& app, std::size_t tab, LineEditor editor,
                       quorvant_toolkit::Context* ctx) {
    if (tab >= app.docs.size()) return false;
    const canvas::DocId id = app.docs[tab].doc;
    // Text and style are read from the editor here, which is still needed whole for the reopening
    // below.
    ed::Edit edit{ed::RewriteParagraph{editor.style(), editor.text, {editor.page, editor.index}}};
    bool ok;
    if (app.active && *app.active == tab) {
        ok = app.apply_edit(std::move(edit));
    } else {
        ok = app.apply_edit_to(id, std::move(edit)).has_value();
    }
    if (ok) {
        editor.applied();
        if (const auto* doc = app.tab_document(tab))
            refresh_from_page(editor, *doc, app.session.services(), ctx);
    }
    // Runs after a failure too, so the typed text stays in the open editor. The view is found by
    // document id, not by the tab index.
    for (auto& view : app.docs) {
        if (view.doc == id) view.edit_text->open = std::move(editor);
    }
    return ok;
}

}  // namespace quorvant_ui::tools::edit_text_ui
