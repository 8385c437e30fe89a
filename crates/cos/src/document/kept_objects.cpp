// Objects kept between a reader's walks while they read as they did.

#include "quorvant_cos/document/kept_objects.hpp"
#include "quorvant_cos/document/read_trace.hpp"

#include <utility>

namespace quorvant_cos::document {

ObjectPtr KeptObjects::get(const Document& doc, std::uint32_t num) {
    // What is handed back depends on the object even when it is not fetched again.
    ReadTrace::note(num);
    if (const auto it = kept_.find(num); it != kept_.end()) {
        if (it->second.origin.holds(doc, num)) {
            it->second.walk = walk_;
            ++reused_;
            return it->second.object;
        }
        kept_.erase(it);
    }
    ++fetched_;
    auto got = doc.try_get(num);
    if (!got) return std::make_shared<const object::Object>();
    kept_.insert_or_assign(num, Kept{ObjectOrigin::of(doc, num), *got, walk_});
    return std::move(*got);
}

ObjectPtr KeptObjects::resolve(const Document& doc, const object::Object& value) {
    if (const auto ref = value.as_ref()) {
        if (ref->generation != doc.generation(ref->num))
            return std::make_shared<const object::Object>();
        return get(doc, ref->num);
    }
    return std::make_shared<const object::Object>(value);
}

void KeptObjects::end_walk() {
    const std::uint64_t walk = walk_++;
    std::erase_if(kept_, [walk](const auto& entry) { return entry.second.walk != walk; });
    last_reused_ = std::exchange(reused_, 0);
    last_fetched_ = std::exchange(fetched_, 0);
}

void KeptObjects::clear() {
    kept_.clear();
    reused_ = 0;
    fetched_ = 0;
    last_reused_ = 0;
    last_fetched_ = 0;
}

}  // namespace quorvant_cos::document
