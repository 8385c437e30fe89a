// The laid-out items' own readers.
#include "quorvant_xfa/layout/items.hpp"

namespace quorvant_xfa::layout::items {

// Null when the item holds another kind; otherwise the pointer reaches into the item and must not
// outlive it.
const RoundRect* Item::round_rect() const {
    const auto* b = std::get_if<model::Boxed<RoundRect>>(&v);
    return b ? &**b : nullptr;
}

const Widget* Item::widget() const {
    const auto* b = std::get_if<model::Boxed<Widget>>(&v);
    return b ? &**b : nullptr;
}

} // namespace quorvant_xfa::layout::items
