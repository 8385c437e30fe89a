// The Properties dialog's drafts: made from the active document while the dialog is open, and
// the edits they would make. Texts are compared trimmed and written as typed.

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ui/dialogs/properties.hpp"

#include <algorithm>

namespace quorvant_ui::dialogs {
namespace {

namespace e = quorvant_engine::edit;
using quorvant_engine::document::Document;

// Cuts ASCII white space from both ends and returns a view into the caller's text, so that text
// must outlive the result. Text made of nothing but spaces comes back empty.
std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Turns a failed lookup into null, which both callers below test before they touch the document.
const Document* find(quorvant_engine::session::Session& session, state::DocId id) {
    auto found = session.find(id);
    return found ? *found : nullptr;
}

// The order must match state::kInfoKeys, because draft_changes pairs the two by index. A missing
// entry and an empty one both read as "".
std::array<std::string, 4> info_values(const Document& doc) {
    const auto& i = doc.info;
    return {i.title.value_or(""), i.author.value_or(""), i.subject.value_or(""),
            i.keywords.value_or("")};
}

}  // namespace

void prepare_properties_drafts(PropertiesDrafts& drafts, state::DocId id,
                               quorvant_engine::session::Session& session) {
    // An info draft for this document stands for the whole set of drafts, so calling again keeps
    // what the user has typed.
    if (drafts.info_draft && drafts.info_draft->doc == id) return;
    const Document* doc = find(session, id);
    if (!doc) return;
    drafts.info_draft = state::InfoDraft{id, info_values(*doc)};
    const quorvant_organize::InitialView view =
        quorvant_engine::queries::initial_view(session.services(), *doc);
    // The view is stored twice: the tabs edit the first copy, and draft_changes compares it with
    // the second.
    drafts.view_draft = state::ViewDraft{id, view, view};
    std::vector<std::pair<std::string, std::string>> custom;
    if (doc->editor) custom = session.services().organize->custom_info(doc->editor->doc);
    drafts.custom_draft = state::CustomDraftFor{id, state::CustomDraft{custom, {}, {}}, custom};
}

// Null means there is no info draft or its document is gone; an empty list means that nothing was
// changed.
std::optional<std::vector<e::Edit>> draft_changes(const PropertiesDrafts& drafts,
                                                  quorvant_engine::session::Session& session) {
    if (!drafts.info_draft) return std::nullopt;
    const state::DocId id = drafts.info_draft->doc;
    const Document* doc = find(session, id);
    if (!doc) return std::nullopt;
    std::vector<e::Edit> edits;
    const std::array<std::string, 4> current = info_values(*doc);
    for (std::size_t i = 0; i < state::kInfoKeys.size(); ++i) {
        const std::string& typed = drafts.info_draft->values[i];
        if (trim(typed) != trim(current[i])) {
            edits.emplace_back(e::SetInfoEntry{std::string(state::kInfoKeys[i]), typed});
        }
    }
    if (drafts.view_draft && drafts.view_draft->doc == id && !(drafts.view_draft->view == drafts.view_draft->base)) {
        edits.emplace_back(e::SetInitialView{drafts.view_draft->view});
    }
    if (drafts.custom_draft && drafts.custom_draft->doc == id) {
        const auto& drafted = drafts.custom_draft->draft.entries;
        const auto& held = drafts.custom_draft->base;
        // Removals come first, written as an entry with empty text. With A=1 and B=2 held and A=3
        // and C=4 drafted, the edits are B="", A=3, C=4.
        for (const auto& [key, value] : held) {
            const bool kept = std::any_of(drafted.begin(), drafted.end(),
                                          [&](const auto& d) { return d.first == key; });
            if (!kept) edits.emplace_back(e::SetInfoEntry{key, ""});
        }
        for (const auto& entry : drafted) {
            // Whole pairs are compared, so a known key with a new value yields an edit too.
            const bool same = std::find(held.begin(), held.end(), entry) != held.end();
            if (!same) edits.emplace_back(e::SetInfoEntry{entry.first, entry.second});
        }
    }
    return edits;
}

}  // namespace quorvant_ui::dialogs
