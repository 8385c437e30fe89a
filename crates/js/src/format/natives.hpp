#pragma once
// The four natives of the "util" object.

#include "duktape.h"

namespace quorvant_js::format {

duk_ret_t printf(duk_context* ctx);  // (format, values...)
duk_ret_t printx(duk_context* ctx);  // (mask, source)
duk_ret_t printd(duk_context* ctx);  // (format, date)
duk_ret_t scand(duk_context* ctx);   // (format, date text)

}  // namespace quorvant_js::format
