#pragma once
// Small helpers of the form readers: a value seen through one indirect reference without
// copying direct values, and a dictionary or a stream's dictionary.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_forms::read_detail {

// `value` itself, or the object its reference names (null when missing). The pointer lives as
// long as `value` and this holder.
class Resolved {
  public:
    Resolved(const quorvant_cos::document::Document& doc, const quorvant_cos::Object& value) {
        if (const auto ref = value.as_ref()) {
            held_ = doc.get(ref->num);
            object_ = held_.get();
        } else {
            object_ = &value;
        }
    }
    const quorvant_cos::Object& operator*() const { return *object_; }
    const quorvant_cos::Object* operator->() const { return object_; }
    quorvant_cos::document::ObjectPtr holder() const { return held_; }

  private:
    quorvant_cos::document::ObjectPtr held_;
    const quorvant_cos::Object* object_ = nullptr;
};

inline const quorvant_cos::Dict* dict_of(const quorvant_cos::Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

} // namespace quorvant_forms::read_detail
