#pragma once
// The context's drag-and-drop slot: one typed payload at a time. A newer payload replaces the
// one before, and one of another type reads as none. A drop takes it; a pass in which a pointer
// button is released ends with the slot empty (a drag released over no target ends), and so
// does Context::reset_pointer(), so a gesture cancelled from outside drops its payload too.
// Main thread (the context's).

#include <memory>
#include <typeinfo>
#include <utility>

namespace quorvant_toolkit {

class Context;

namespace drag_drop {
void set_any(Context& ctx, const std::type_info& type, std::shared_ptr<const void> value);
std::shared_ptr<const void> get_any(const Context& ctx, const std::type_info& type);
std::shared_ptr<const void> take_any(Context& ctx, const std::type_info& type);
}  // namespace drag_drop

template <class T>
void set_drag_payload(Context& ctx, T value) {
    drag_drop::set_any(ctx, typeid(T), std::make_shared<const T>(std::move(value)));
}
// The payload when it is a T; null otherwise.
template <class T>
std::shared_ptr<const T> drag_payload(const Context& ctx) {
    return std::static_pointer_cast<const T>(drag_drop::get_any(ctx, typeid(T)));
}
// The payload when it is a T, taken out of the slot; null (and the slot kept) otherwise.
template <class T>
std::shared_ptr<const T> take_drag_payload(Context& ctx) {
    return std::static_pointer_cast<const T>(drag_drop::take_any(ctx, typeid(T)));
}
bool has_drag_payload(const Context& ctx);  // of any type
void clear_drag_payload(Context& ctx);

}  // namespace quorvant_toolkit
