// What an applied or failed edit does to the paragraph editor and its background.

#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

#include <algorithm>
#include <utility>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/tools/edit_text_ui/image_input.hpp"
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

// Brings the editor in line with the page as it now stands, from a read made earlier or, without
// one, by reading the page here. When the blocks can't be read or the index is past their end, the
// editor keeps its text and block, but its fonts are still renewed.
void refresh_from_page(LineEditor& e, const quorvant_engine::document::Document& doc,
                       const quorvant_engine::Services& services, quorvant_toolkit::Context* ctx,
                       const PageRead* read) {
    if (!doc.editor || !services.edit) return;
    // A read of another page would put a foreign paragraph into the editor, so it is dropped and
    // the page is read afresh.
    if (read && read->page != e.page) read = nullptr;
    std::vector<TextBlock> own;
    if (!read) {
        if (auto r = services.edit->text_blocks(doc.editor->doc, e.page)) own = std::move(*r);
    }
    const std::vector<TextBlock>& blocks = read ? read->blocks : own;
    if (e.index < blocks.size()) {
        const TextBlock& b = blocks[e.index];
        std::vector<TextLine> lines;
        if (read) {
            lines = read->lines;
        } else if (auto l = quorvant_edit::text::lines::text_lines(doc.editor->doc, e.page)) {
            lines = std::move(*l);
        }
        e.pdf_box = {static_cast<float>(b.bounds[0]), static_cast<float>(b.bounds[1]),
                     static_cast<float>(b.bounds[2]), static_cast<float>(b.bounds[3])};
        e.multi_row = b.rows.size() > 1;
        // Both texts are set to the same value, so the editor starts again with no difference from
        // the page.
        e.text = b.line_text;
        e.base_text = b.line_text;
        e.block = std::pair(b, std::move(lines));
    }
    // Fonts can only be installed into a toolkit context; without one the editor keeps the
    // source_fonts it had.
    if (!ctx) return;
    e.source_fonts = read && read->fonts ? layout::install_listed_fonts(*ctx, *read->fonts)
                                         : layout::install_source_fonts(*ctx, &doc, &services, e.page);
}

// Collects, after a paragraph rewrite, what edit_done puts into the view's caches and hands to the
// reopened editor. It must run once the edit is in the document, or it would collect the old
// state. A part that fails to read stays at its default and the rest is still returned; other
// kinds of edit give nothing.
std::optional<PageRead> read_after(const ed::Edit& edit, const quorvant_engine::document::Document& doc,
                                   const quorvant_engine::Services& services,
                                   std::span<const std::uint64_t> others) {
    const auto* rewrite = std::get_if<ed::RewriteParagraph>(&edit.value);
    if (!rewrite || !doc.editor || !services.edit) return std::nullopt;
    PageRead read;
    read.page = rewrite->block.first;
    if (auto b = services.edit->text_blocks(doc.editor->doc, read.page)) read.blocks = std::move(*b);
    if (auto l = quorvant_edit::text::lines::text_lines(doc.editor->doc, read.page)) read.lines = std::move(*l);
    if (auto f = services.edit->text_editor_fonts(doc.editor->doc, read.page)) read.fonts = std::move(*f);
    auto images = std::make_shared<image::PageImageList>();
    images->images = quorvant_engine::document::page_images(doc, services, read.page);
    read.images = std::move(images);
    const std::size_t pages = doc.info.pages.size();
    for (const std::uint64_t page : others) {
        // The rewritten page has been read above, and a page number past the end has nothing to
        // read.
        if (page == read.page || page >= pages) continue;
        PageRead::Other other;
        other.page = page;
        if (auto b = services.edit->text_blocks(doc.editor->doc, page)) other.blocks = std::move(*b);
        // The list's change count is not set here; edit_done stamps it when the list enters the
        // view's cache.
        auto list = std::make_shared<image::PageImageList>();
        list->images = quorvant_engine::document::page_images(doc, services, page);
        other.images = std::move(list);
        read.others.push_back(std::move(other));
    }
    return read;
}

// Gives at most six pages, nearest first and without the given page itself, counting only reads
// whose change count equals the one passed in.
std::vector<std::uint64_t> pages_read_near(const EditTextView& st, std::uint64_t changes, std::uint64_t page) {
    // The page input may commit while the frame is still placing the pages on screen, so the
    // pages read for this state stand for them; as many as a screen shows around one page.
    constexpr std::size_t kMost = 6;
    std::vector<std::uint64_t> out;
    for (const auto& [p, kept] : st.blocks)
        if (p != page && kept.changes == changes) out.push_back(p);
    for (const auto& [p, kept] : st.image_lists)
        if (p != page && kept && kept->changes == changes && std::find(out.begin(), out.end(), p) == out.end())
            out.push_back(p);
    // Page numbers are unsigned, so the smaller is taken from the larger; a plain difference would
    // wrap round. Around page 5, the pages 9, 6 and 4 sort to 4, 6, 9, the lower number winning a
    // tie.
    const auto distance = [page](std::uint64_t p) { return p > page ? p - page : page - p; };
    std::sort(out.begin(), out.end(), [&](std::uint64_t a, std::uint64_t b) {
        return distance(a) != distance(b) ? distance(a) < distance(b) : a < b;
    });
    // Cut only after sorting, so that the farthest pages are the ones left out.
    if (out.size() > kMost) out.resize(kMost);
    return out;
}

// Keeps the text the editor last drew over the page while the edit is on its way. The result can
// be ignored because edit_done asks again when nothing was kept for this paragraph.
void edit_queued(canvas::DocView& view, const ed::Edit& edit) {
    const auto* rewrite = std::get_if<ed::RewriteParagraph>(&edit.value);
    if (!rewrite) return;
    (void)view.text_background.keep_after_edit(static_cast<std::uint32_t>(rewrite->block.first),
                                               rewrite->block.second);
}

// Follows each outcome of an edit. A failed rewrite gives the parked editor back with its changes;
// an applied one refreshes the caches, may reopen the parked editor on the new state, and keeps
// the drawn text over the page.
void edit_done(canvas::DocView& view, const ed::Edit& edit, bool applied,
               const quorvant_engine::document::Document* doc,
               const quorvant_engine::Services* services, quorvant_toolkit::Context* ctx) {
    EditTextView& st = *view.edit_text;
    const auto* rewrite = std::get_if<ed::RewriteParagraph>(&edit.value);
    // Taken out before the outcome is looked at, so that a read left by a failed edit can't be
    // used for a later one.
    std::optional<PageRead> read = std::exchange(st.read_after_edit, std::nullopt);
    auto& bg = view.text_background;
    if (!applied) {
        st.close_parked = false;
        // Kept over the page while the edit was on its way: the editor that comes back draws it.
        if (bg.after_edit && !bg.held) bg.held = std::exchange(bg.after_edit, std::nullopt);
        // The editor was closed when its edit was queued: its changes come back to it.
        if (rewrite && st.parked && st.parked->page == rewrite->block.first &&
            st.parked->index == rewrite->block.second) {
            st.open = std::move(st.parked);
            // A moved-from optional still holds a value, so without the reset st.parked would look
            // occupied.
            st.parked.reset();
            st.open->focus_pending = true;
            // The editor with the unapplied changes goes first; a request left standing could open
            // another paragraph in its place.
            st.open_request.reset();
        }
        return;
    }
    st.forget_engine_box();
    if (rewrite && read && doc) {
        // The blocks are copied, since refresh_from_page may still need this read further down;
        // those of the other pages are moved, as nothing uses them afterwards. The current change
        // count marks the entries as up to date.
        st.blocks.insert_or_assign(read->page, PageBlocks{doc->changes, read->blocks});
        if (read->images) {
            auto list = std::make_shared<image::PageImageList>();
            list->changes = doc->changes;
            list->images = read->images->images;
            st.image_lists.insert_or_assign(read->page, std::move(list));
        }
        for (PageRead::Other& other : read->others) {
            st.blocks.insert_or_assign(other.page, PageBlocks{doc->changes, std::move(other.blocks)});
            auto list = other.images ? std::move(other.images) : std::make_shared<image::PageImageList>();
            list->changes = doc->changes;
            st.image_lists.insert_or_assign(other.page, std::move(list));
        }
    }
    // Other edits leave no paragraph text to keep over the page, and everything below relies on
    // rewrite being set.
    if (!rewrite) {
        drop_background(view.text_background);
        return;
    }
    // The flag and the parked editor are both taken here, so neither outlives this edit: an editor
    // that isn't reopened below is discarded.
    const bool closed = std::exchange(st.close_parked, false);
    if (auto parked = std::exchange(st.parked, std::nullopt)) {
        // A click on another paragraph committed this one: that paragraph opens instead.
        if (!closed && !st.open_request && parked->page == rewrite->block.first &&
            parked->index == rewrite->block.second) {
            parked->applied();
            // Passing the read along spares reading the same page a second time.
            if (doc && services) refresh_from_page(*parked, *doc, *services, ctx, read ? &*read : nullptr);
            st.open = std::move(parked);
        }
    }
    const auto page = static_cast<std::uint32_t>(rewrite->block.first);
    // Kept already when the edit went to a worker.
    const bool kept = bg.after_edit && bg.after_edit->page == page && bg.after_edit->item == rewrite->block.second;
    // Text kept for another paragraph doesn't count. If this paragraph's text can't be kept
    // either, the background goes, so no outdated render stays in use.
    if (!kept && !bg.keep_after_edit(page, rewrite->block.second)) drop_background(bg);
}

// Applies the editor's text and style as a paragraph rewrite and leaves the editor open in the
// view. Returns false without touching any view when the tab doesn't exist.
bool apply_line_format(services::Tabs& tabs, std::size_t tab, LineEditor editor,
                       quorvant_toolkit::Context* ctx) {
    std::vector<canvas::DocView>& views = tabs.views();
    if (tab >= views.size()) return false;
    // Taken before the edit, because the view is looked up again by document afterwards instead of
    // by its position.
    const canvas::DocId id = views[tab].doc;
    // Built from copies of the text and position, as the editor itself is still needed after the
    // edit has been moved away.
    ed::Edit edit{ed::RewriteParagraph{editor.style(), editor.text, {editor.page, editor.index}}};
    bool ok;
    if (const auto active = tabs.active(); active && *active == tab) {
        ok = tabs.apply_edit(std::move(edit));
    } else {
        ok = tabs.apply_edit_to(id, std::move(edit));
    }
    if (ok) {
        // Only after success: on failure the editor keeps its text as unapplied changes.
        editor.applied();
        if (const auto* doc = tabs.document(tab))
            refresh_from_page(editor, *doc, tabs.session().services(), ctx);
    }
    // The editor was handed over by value, so it has to be put back whether or not the edit went
    // through.
    for (auto& view : tabs.views()) {
        if (view.doc == id) view.edit_text->open = std::move(editor);
    }
    return ok;
}

}  // namespace quorvant_ui::tools::edit_text_ui
