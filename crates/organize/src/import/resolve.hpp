#pragma once
// Reading values of a document without copying them: a reference is looked up and the object
// held; any other value is borrowed as it is.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_organize::import::detail {

// A value seen through one reference; `value` lives as long as `held` and the value it was
// read from.
struct Resolved {
    quorvant_cos::document::ObjectPtr held;
    const quorvant_cos::Object* value = nullptr;

    const quorvant_cos::Object& operator*() const { return *value; }
    const quorvant_cos::Object* operator->() const { return value; }
};

inline Resolved resolve(const quorvant_cos::document::Document& doc,
                        const quorvant_cos::Object& v) {
    if (const auto r = v.as_ref()) {
        quorvant_cos::document::ObjectPtr p = doc.get(r->num);
        const quorvant_cos::Object* raw = p.get();
        return {std::move(p), raw};
    }
    return {nullptr, &v};
}

// Scalars: values that hold no other value.
inline bool is_scalar(const quorvant_cos::Object& o) {
    using K = quorvant_cos::object::ObjectKind;
    switch (o.kind()) {
    case K::Null:
    case K::Boolean:
    case K::Integer:
    case K::Real:
    case K::String:
    case K::Name: return true;
    case K::Array:
    case K::Dictionary:
    case K::Stream:
    case K::Reference: return false;
    }
    return false;
}

}  // namespace quorvant_organize::import::detail
