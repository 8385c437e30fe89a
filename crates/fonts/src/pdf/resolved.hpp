#pragma once
// A font dictionary's entry held either in place or through its resolved reference, so readers
// can treat both alike; a Null reads as absent (ISO 32000-1 §7.3.9).

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_fonts::detail {

class Resolved {
  public:
    Resolved() = default;
    Resolved(const quorvant_cos::document::Document& doc, const quorvant_cos::object::Object* value) {
        if (!value) return;
        if (value->kind() == quorvant_cos::object::Object::Kind::Reference) {
            hold_ = doc.resolve(*value);
            ptr_ = hold_.get();
        } else {
            ptr_ = value;
        }
        if (ptr_ && ptr_->is_null()) ptr_ = nullptr;
    }
    const quorvant_cos::object::Object* get() const { return ptr_; }
    const quorvant_cos::object::Object* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

  private:
    quorvant_cos::document::ObjectPtr hold_;
    const quorvant_cos::object::Object* ptr_ = nullptr;
};

} // namespace quorvant_fonts::detail
