#pragma once
// The four natives of the "util" object.

#include <cstddef>

#include "glue.hpp"

#include "duktape.h"

namespace quorvant_js::format {

// A result longer than the run's whole heap could never become a script string: it fails as the
// interpreter's own allocation would, before the host's memory holds it.
inline void check_size(duk_context* ctx, std::size_t bytes) {
    if (bytes > duk::kMemoryCap) (void)duk_generic_error(ctx, "alloc failed");
}

duk_ret_t printf(duk_context* ctx);  // (format, values...)
duk_ret_t printx(duk_context* ctx);  // (mask, source)
duk_ret_t printd(duk_context* ctx);  // (format, date)
duk_ret_t scand(duk_context* ctx);   // (format, date text)

}  // namespace quorvant_js::format
