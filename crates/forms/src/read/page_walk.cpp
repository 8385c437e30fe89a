/*
 * Walks a page tree depth first and hands out one page reference for each call to next(). The path
 * to the current node is a stack of levels, each holding the object that owns its kids array and
 * the position reached, so a call resumes where the last one stopped. The second constructor only
 * makes fetch() read through a KeptObjects, which must outlive the walk, as must the document.
 */
#include "quorvant_forms/read.hpp"
#include "quorvant_cos/document/kept_objects.hpp"

#include <memory>

namespace quorvant_forms::read {

PageWalk::PageWalk(const Doc& doc, quorvant_cos::Array first) : doc_(&doc) {
    auto holder = std::make_shared<const quorvant_cos::Object>(std::move(first));
    // Taken before the move below; the shared object stays where it is, so the pointer remains
    // valid inside the level.
    const auto* kids = holder->as_array();
    levels_.push_back(Level{std::move(holder), kids, 0});
}

PageWalk::PageWalk(const Doc& doc, quorvant_cos::Array first,
                   quorvant_cos::document::KeptObjects& kept)
    : PageWalk(doc, std::move(first)) {
    kept_ = &kept;
}

quorvant_cos::document::ObjectPtr PageWalk::fetch(std::uint32_t num) const {
    return kept_ != nullptr ? kept_->get(*doc_, num) : doc_->get(num);
}

std::optional<quorvant_cos::ObjRef> PageWalk::next() {
    while (!ended_ && !levels_.empty()) {
        Level& top = levels_.back();
        const auto* kids = top.kids;
        if (kids == nullptr || top.at >= kids->size()) {
            levels_.pop_back();
            continue;
        }
        const auto ref = (*kids)[top.at++].as_ref();
        if (!ref) continue;
        if (visited_.size() > kMaxVisited) {
            ended_ = true;
            visited_ = {};
            break;
        }
        // A reference met before is skipped, so kids that point back up cannot loop.
        if (!visited_.insert(*ref).second) continue;
        const auto object = fetch(ref->num);
        const quorvant_cos::Dict* node = object->as_dict();
        if (node == nullptr) {
            if (const auto* s = object->as_stream()) node = &s->dict;
        }
        if (node == nullptr) continue;
        const quorvant_cos::Object* node_kids = node->get("Kids");
        if (node_kids == nullptr || node_kids->is_null() || node->name("Type") == "Page")
            return *ref;
        // `top` may dangle after the push; it is not used again.
        if (const auto kids_ref = node_kids->as_ref()) {
            auto held = fetch(kids_ref->num);
            const auto* array = held->as_array();
            levels_.push_back(Level{std::move(held), array, 0});
        } else {
            levels_.push_back(Level{object, node_kids->as_array(), 0});
        }
    }
    levels_.clear();
    return std::nullopt;
}

} // namespace quorvant_forms::read
