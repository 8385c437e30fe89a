#pragma once
// Thread names for the kernel, which keeps at most 15 bytes of one.

#include <string>
#include <string_view>

namespace quorvant_core::log {

// The name the kernel gets for a thread whose full name is `name`: a longer name is shortened
// in the middle, keeping a trailing "-<digits>" index. Log records carry the full name
// (`set_thread_name`).
std::string kernel_thread_name(std::string_view name);

}  // namespace quorvant_core::log
