// Deleting a comment with everything on its page that belongs to it.

#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_cos/document/document.hpp"

#include <unordered_map>

namespace quorvant_annot::modify {
namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using RefSet = std::unordered_set<ObjRef>;

// Gives a result only for a value stored as a reference; a direct value has no identity to
// compare.
std::optional<ObjRef> ref_at(const Dict& dict, std::string_view key) {
    const Object* v = dict.get(key);
    return v ? v->as_ref() : std::nullopt;
}

} // namespace

// A referenced entry is judged by membership alone, because the caller has already gathered
// referenced replies and pop-ups into the set. A direct dictionary cannot be in the set, so it
// goes when it answers or belongs to a member.
bool goes_with(const Object& entry, const RefSet& set) {
    if (set.empty()) return false;
    if (const auto ref = entry.as_ref()) return set.contains(*ref);
    const Dict* dict = lookup::dict_of(entry);
    if (dict == nullptr) return false;
    for (const std::string_view key : {"IRT", "Parent"}) {
        if (const auto target = ref_at(*dict, key); target && set.contains(*target)) return true;
    }
    return false;
}

// Collects the target, its replies, their replies and all linked pop-ups, then writes the page's
// list without them. For entries 5, 6 (reply to 5), 7 (pop-up of 6) and 8, deleting position 0
// gathers 5, 6 and 7 and keeps 8. Only the list is rewritten here; the objects themselves are not
// removed.
quorvant_core::Result<void, AnnotError>
delete_annotation(quorvant_cos::document::Document& doc, std::uint64_t page,
                  std::uint64_t position) {
    auto pages = lookup::page_refs(doc);
    if (!pages) return std::unexpected(pages.error());
    if (page >= pages->size()) return std::unexpected(AnnotError::no_page(page));
    const ObjRef page_ref = (*pages)[static_cast<std::size_t>(page)];
    std::vector<Object> entries = lookup::annots(doc, page_ref);
    if (position >= entries.size()) return std::unexpected(AnnotError::no_comment(page, position));
    const auto at = static_cast<std::size_t>(position);
    const Object& target = entries[at];

    const auto target_ref = target.as_ref();
    // Tested before anything is written, so a refusal leaves the document unchanged.
    if (target_ref && (flags(doc, *target_ref) & kLocked) != 0)
        return std::unexpected(AnnotError::invalid("the comment is locked"));

    // A direct dictionary has no reference of its own: what belongs to it is found through its
    // pop-up.
    std::optional<ObjRef> root = target_ref;
    if (!root) {
        if (const Dict* d = lookup::dict_of(target)) root = ref_at(*d, "Popup");
    }

    // Who answers whom on this page: replies by /IRT, pop-ups by /Parent.
    std::unordered_map<ObjRef, std::vector<ObjRef>> children;
    for (const Object& entry : entries) {
        const auto resolved = doc.resolve(entry);
        const Dict* dict = lookup::dict_of(*resolved);
        if (dict == nullptr) continue;
        // A direct entry is represented by its pop-up's reference, so that a direct reply still
        // brings its pop-up into the removal.
        const auto key = entry.as_ref() ? entry.as_ref() : ref_at(*dict, "Popup");
        if (!key) continue;
        for (const std::string_view link : {"IRT", "Parent"}) {
            if (const auto parent = ref_at(*dict, link)) children[*parent].push_back(*key);
        }
    }

    RefSet removal;
    std::vector<ObjRef> stack;
    if (root) stack.push_back(*root);
    // Every reference enters the set once, so loops of replies end.
    while (!stack.empty()) {
        const ObjRef ref = stack.back();
        stack.pop_back();
        if (!removal.insert(ref).second) continue;
        if (const auto it = children.find(ref); it != children.end())
            stack.insert(stack.end(), it->second.begin(), it->second.end());
        const auto object = doc.get(ref.num);
        if (const Dict* d = lookup::dict_of(*object)) {
            // Follows the forward link as well, which catches a pop-up that does not name its
            // parent.
            if (const auto popup = ref_at(*d, "Popup")) stack.push_back(*popup);
        }
    }

    std::vector<Object> kept;
    kept.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The index test is needed for a direct target, which has no reference in the set.
        if (i == at || goes_with(entries[i], removal)) continue;
        // Entries are emptied as they move, so `target` must not be read from here on.
        kept.push_back(std::move(entries[i]));
    }
    return lookup::set_annots(doc, page_ref, std::move(kept));
}

} // namespace quorvant_annot::modify
