// Where an object reads from, for readers that keep what they made of it.

#include "quorvant_cos/document/origin.hpp"

namespace quorvant_cos::document {

ObjectOrigin ObjectOrigin::of(const Document& doc, std::uint32_t num) {
    ObjectOrigin origin;
    if (doc.is_edited(num)) {
        origin.edited_ = doc.get(num);
    } else {
        origin.file_ = doc.file();
    }
    return origin;
}

bool ObjectOrigin::holds(const Document& doc, std::uint32_t num) const {
    // Looked up in the edits, not fetched: telling whether an object stands reads nothing.
    if (const auto it = doc.edits().find(num); it != doc.edits().end()) {
        const auto* set = std::get_if<Slot::Set>(&it->second.value);
        return edited_ != nullptr && set != nullptr && set->object == edited_;
    }
    if (edited_ != nullptr) return false;
    const auto file = file_.lock();
    return file != nullptr && file == doc.file();
}

}  // namespace quorvant_cos::document
