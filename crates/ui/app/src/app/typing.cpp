// Committing what the user typed into a tab (a form field, added text, the paragraph editor,
// Fill & Sign text) before anything reads the document. A commit that fails leaves the typing
// where it was and stops the caller.

#include "editing_texts.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "texts.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace quorvant_ui::app {
namespace {

// Returns a view into the caller's characters, so it is valid only while they are; " Ann " gives
// "Ann", and text of nothing but spaces gives an empty view.
std::string_view trimmed(std::string_view s) {
    // The cast matters because std::isspace is undefined for negative values, which bytes of UTF-8
    // text can be where char is signed.
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

// True means the caller may go on, also when there was no active tab or nothing to commit; false
// means an edit was refused. It works on the active tab only, so commit_typing_in activates its
// tab first.
bool QuorvantApp::commit_form_typing() {
    if (!active || *active >= docs.size()) return true;
    const std::size_t tab = *active;
    if (!apply_queued_edit(tab)) return false;
    // The index is checked again because applying the queued edit may have changed the list of
    // tabs.
    if (tab >= docs.size() || !docs[tab].forms.focus) return true;
    const auto* doc = tab_document(tab);
    if (!doc) return true;
    // A document whose fields were not read yet is asked with an empty list: the form
    // library, not this step, decides whether the typing implies an edit.
    static const editing::Fields kNone;
    auto edit = services_.editing.form_draft_edit(*docs[tab].forms.focus,
                                                  doc->fields ? *doc->fields : kNone);
    if (!edit) return true;
    // The field's focus is taken out before the edit is applied and put back only on failure, with
    // wants_focus set so that the user returns to the unfinished field.
    auto focus = std::exchange(docs[tab].forms.focus, std::nullopt);
    if (apply_edit(std::move(*edit))) return true;
    focus->wants_focus = true;
    if (tab < docs.size()) docs[tab].forms.focus = std::move(focus);
    return false;
}

// Works in stages: undrawable text, form typing, Fill & Sign text, then added text and the open
// paragraph. The tab is found by document id, and an id with no tab counts as success.
bool QuorvantApp::commit_typing_in(DocId id) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < docs.size() && !found; ++i) {
        if (docs[i].doc == id) found = i;
    }
    if (!found) return true;
    const std::size_t tab = *found;
    const auto& seams = services_.editing;

    // Text the fonts cannot draw is never committed silently: the user is taken to it.
    if (auto& draft = docs[tab].content.draft) {
        // Checked before anything is applied, so this refusal leaves the document and the draft's
        // text unchanged.
        if (auto c = seams.undrawable(docs[tab].content)) {
            draft->focus = true;
            docs[tab].go_to_page(draft->page);
            active = tab;
            const std::string ch = editing::utf8(*c), code = editing::code_point(*c);
            notify_fmt(texts::kDraftUndrawable, {{"c", ch}, {"code", code}});
            return false;
        }
    }

    {
        const auto& v = docs[tab];
        const auto& editor = v.edit_text->open;
        const bool typing = v.pending_edit || v.forms.focus || v.content.draft ||
                            (editor && editor->changes_with(editor->text)) ||
                            (v.fill_text && !trimmed(v.fill_text->text).empty());
        if (!(active && *active == tab)) {
            // A background tab with no typing returns here, so the user is not switched to it for
            // nothing.
            if (!typing) return true;
            active = tab;
        }
    }
    if (!commit_form_typing()) return false;

    if (tab < docs.size() && docs[tab].fill_text) {
        // A copy, because applying the edit may change the tab; text is a view into this copy and
        // must not outlive it.
        const auto fill = *docs[tab].fill_text;
        const std::string_view text = trimmed(fill.text);
        if (text.empty()) {
            docs[tab].fill_text.reset();
        } else {
            // Stays 0 when the document is not available or the page index lies past its page
            // list.
            int rotation = 0;
            if (const auto* doc = tab_document(tab); doc && fill.page < doc->info.pages.size()) {
                rotation = doc->info.pages[fill.page].rotation;
            }
            if (auto edit = seams.fill_sign_typed(fill, text, rotation, comment_prefs.author)) {
                if (!apply_edit(std::move(*edit))) return false;
                // Cleared only after the edit went in, so a failure keeps the typed text in the
                // tab.
                if (tab < docs.size()) docs[tab].fill_text.reset();
            }
        }
    }

    // The earlier edits may have moved or closed tabs, so the index must still belong to the same
    // document; otherwise nothing further is committed.
    if (tab >= docs.size() || docs[tab].doc != id) return true;
    const auto* doc = tab_document(tab);
    if (!doc) return true;

    auto& view = docs[tab];
    // This copy and the paragraph's are taken before the edits are built, since building the
    // paragraph edit empties the editor; they are what a failure restores.
    const auto draft_copy = view.content.draft;
    auto& open = view.edit_text->open;
    const auto paragraph_copy = open;
    std::optional<quorvant_engine::edit::Edit> text_edit, paragraph_edit;
    // Both edits are built before either is applied, while view and doc still refer to the state
    // they were read from.
    if (view.content.draft) text_edit = seams.finish_text(view.content, *doc, session.services());
    if (open && open->changes_with(open->text)) {
        auto editor = std::exchange(open, std::nullopt);
        paragraph_edit = tools::edit_text_ui::finished_edit(std::move(*editor));
    }
    // One failure does not stop the other edit: if the added text is refused and the paragraph
    // succeeds, the draft comes back, the paragraph stays committed and the result is false.
    bool all = true;
    if (text_edit && !apply_edit(std::move(*text_edit))) {
        all = false;
        if (tab < docs.size()) docs[tab].content.draft = draft_copy;
    }
    if (paragraph_edit && !apply_edit(std::move(*paragraph_edit))) {
        all = false;
        if (tab < docs.size()) docs[tab].edit_text->open = paragraph_copy;
    }
    return all;
}

}  // namespace quorvant_ui::app
