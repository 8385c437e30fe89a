#pragma once
// The script-visible object model of a run: the document members on the global object, field
// objects, and the "app", "console", "color" and "display" objects.

#include <optional>
#include <string_view>

#include "quorvant_js/model.hpp"

#include "duktape.h"

namespace quorvant_js {

namespace document {

// Defines the document members (functions 1-9, accessors 10-11, values 12-14 of the globals'
// order) on the global object at `global`.
void install(duk_context* ctx, duk_idx_t global);
// Pushes a new field object for the field with this full name; the name is looked up only when
// a member is used.
void push_field_object(duk_context* ctx, std::string_view full_name);
// The native that does nothing.
duk_ret_t noop(duk_context* ctx);

}  // namespace document

namespace globals {

void push_app(duk_context* ctx);
// The request an "execMenuItem" name stands for, compared byte for byte; none for others.
std::optional<model::Request> menu_item(std::string_view name);
void push_console(duk_context* ctx);
void push_color_object(duk_context* ctx);
void push_display(duk_context* ctx);

}  // namespace globals

// Property definition with the attributes the object model uses.
namespace def {

// Writable, not enumerable, configurable: the object model's functions.
void function(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function fn, duk_idx_t length);
// Not writable, not enumerable, configurable: the object model's fixed values. Takes the value
// on the stack top.
void fixed(duk_context* ctx, duk_idx_t obj, const char* name);
// Not writable, not enumerable, not configurable. Takes the value on the stack top.
void constant(duk_context* ctx, duk_idx_t obj, const char* name);
// Writable, enumerable, configurable. Takes the value on the stack top.
void open(duk_context* ctx, duk_idx_t obj, const char* name);

}  // namespace def

}  // namespace quorvant_js
