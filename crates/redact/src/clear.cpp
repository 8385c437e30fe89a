// Removing pending marks without applying them, with their pop-ups and replies.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/redact.hpp"

namespace quorvant_redact {

using quorvant_cos::document::Document;

namespace {

const Dict* annot_dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

}  // namespace

quorvant_core::Result<std::uint64_t, RedactError> clear_marks(
    Document& doc, const std::optional<std::vector<std::uint64_t>>& pages) {
    std::unordered_set<ObjRef> doomed;
    for (const auto& mark : marks_checked(doc).marks) {
        if (pages && std::find(pages->begin(), pages->end(), mark.page) == pages->end()) continue;
        doomed.insert(mark.annot);
    }
    if (doomed.empty()) return std::unexpected(RedactError::no_marks());

    const auto all = quorvant_model::pages(doc);
    // Who points at whom: replies under the annotation they reply to, children under their
    // parent. A direct dictionary is known by its pop-up, the only object of it to remove.
    std::unordered_map<ObjRef, std::vector<ObjRef>> linked;
    for (const auto& page : all) {
        for (const auto& entry : annots_of(doc, page.dict)) {
            const auto resolved = doc.resolve(entry);
            const Dict* annot = resolved ? annot_dict_of(*resolved) : nullptr;
            if (!annot) continue;
            std::optional<ObjRef> own = entry.as_ref();
            if (!own) own = annot->reference("Popup");
            if (!own) continue;
            if (const auto irt = annot->reference("IRT")) linked[*irt].push_back(*own);
            if (const auto parent = annot->reference("Parent")) linked[*parent].push_back(*own);
        }
    }

    std::unordered_set<ObjRef> removed;
    std::vector<ObjRef> stack(doomed.begin(), doomed.end());
    while (!stack.empty()) {
        const ObjRef ref = stack.back();
        stack.pop_back();
        if (!removed.insert(ref).second) continue;
        if (const auto it = linked.find(ref); it != linked.end())
            stack.insert(stack.end(), it->second.begin(), it->second.end());
        const auto object = doc.get(ref.num);
        const Dict* annot = object ? annot_dict_of(*object) : nullptr;
        if (annot) {
            if (const auto popup = annot->reference("Popup")) stack.push_back(*popup);
        }
    }

    for (const auto& page : all) {
        auto entries = annots_of(doc, page.dict);
        const auto before = entries.size();
        std::erase_if(entries, [&](const Object& entry) {
            return quorvant_annot::modify::goes_with(entry, removed);
        });
        if (entries.size() == before) continue;
        auto stored = quorvant_annot::lookup::set_annots(doc, page.id, std::move(entries));
        if (!stored) {
            // The store's failure travels inside the annotation library's error.
            if (stored.error().kind == quorvant_annot::AnnotError::Kind::Cos)
                return std::unexpected(RedactError(stored.error().cos));
            return std::unexpected(RedactError::message_of(stored.error().message()));
        }
    }
    return doomed.size();
}

}  // namespace quorvant_redact
