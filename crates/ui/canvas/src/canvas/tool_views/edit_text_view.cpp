// The edit-text slot's copies and end, through what the tool handed it with the state.

#include "quorvant_ui/canvas/tool_views/edit_text_view.hpp"

#include <utility>

namespace quorvant_ui::tools::edit_text_ui {

ViewSlot::~ViewSlot() {
    if (state_) kind_->end(state_);
}

// An empty slot has both pointers null, and kind_ is followed only when state_ is set. Each slot
// owns its state and ends it through kind_.
ViewSlot::ViewSlot(const ViewSlot& other)
    : state_(other.state_ ? other.kind_->copy(*other.state_) : nullptr),
      kind_(other.state_ ? other.kind_ : nullptr) {}

ViewSlot& ViewSlot::operator=(const ViewSlot& other) {
    if (this == &other) return *this;
    // The copy is made before the old state is ended, so if copying throws, this slot still holds
    // what it had.
    EditTextView* made = other.state_ ? other.kind_->copy(*other.state_) : nullptr;
    if (state_) kind_->end(state_);
    state_ = made;
    kind_ = made ? other.kind_ : nullptr;
    return *this;
}

ViewSlot::ViewSlot(ViewSlot&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), kind_(std::exchange(other.kind_, nullptr)) {}

ViewSlot& ViewSlot::operator=(ViewSlot&& other) noexcept {
    // Without this test a self-move would end the state and then take back the dangling pointer.
    if (this == &other) return *this;
    if (state_) kind_->end(state_);
    state_ = std::exchange(other.state_, nullptr);
    kind_ = std::exchange(other.kind_, nullptr);
    return *this;
}

}  // namespace quorvant_ui::tools::edit_text_ui
