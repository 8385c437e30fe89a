// The application's page clipboard: whole pages copied or cut from one document and pasted as
// one undoable insert into the same or another open document.

#include "editing_texts.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/editing/plans.hpp"
#include "texts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::app {

void QuorvantApp::copy_pages(bool cut) {
    if (!commit_form_typing()) return;
    if (!active || *active >= docs.size()) return;
    const auto* doc = tab_document(*active);
    if (!doc) return;
    const auto& view = docs[*active];
    std::vector<std::uint64_t> pages(view.selected_pages.begin(), view.selected_pages.end());
    if (pages.empty()) pages.push_back(view.page);
    if (cut && pages.size() >= doc->info.pages.size()) {
        notify_tr(texts::kNeedOnePage);
        return;
    }
    // The bytes are the document's encrypted serialization when it is protected: the password
    // that opens them travels with them, and so does the copy permission, which a paste into
    // another document must honour.
    page_clipboard = editing::PageClipboard{doc->name,
                                            pages,
                                            doc->bytes,
                                            doc->id,
                                            quorvant_engine::queries::allows_copying(*doc),
                                            doc->password};
    const std::size_t n = pages.size();
    if (cut && !apply_edit(quorvant_engine::edit::DeletePages{pages})) return;
    const std::string count = std::to_string(n);
    const std::string what = n == 1 ? i18n::words(texts::kOnePage)
                                    : i18n::fmt(i18n::t(texts::kPages), {{"n", count}});
    notify_fmt(cut ? texts::kCut : texts::kCopied, {{"what", what}});
}

void QuorvantApp::paste_pages() {
    if (!page_clipboard) {
        notify_tr(texts::kCopyFirst);
        return;
    }
    if (!active || *active >= docs.size()) return;
    const auto& clip = *page_clipboard;
    const DocId target = docs[*active].doc;
    // Pages of a document that forbids copying may be rearranged inside it, but never leave it.
    if (!editing::may_paste_into(clip, target)) {
        notify_tr(texts::kSecurityNoCopy);
        return;
    }
    const auto& view = docs[*active];
    const std::uint64_t at = editing::paste_position(view.selected_pages, view.page);
    auto insert = editing::paste_edit(clip, target, at);
    const std::size_t n = clip.pages.size();
    if (!apply_edit(std::move(insert))) return;
    if (!active || *active >= docs.size()) return;
    std::vector<canvas::PageIndex> pasted;
    pasted.reserve(n);
    for (std::size_t i = 0; i < n; ++i) pasted.push_back(at + i);
    docs[*active].select_pages(pasted);
}

}  // namespace quorvant_ui::app
