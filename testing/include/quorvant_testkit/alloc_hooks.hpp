#pragma once
// Watching the process's heap from a test: a hook on every allocation and free, and the bytes
// handed out and not yet freed. Under the address sanitizer these come from its allocator; in the
// other builds the library quorvant_testkit_alloc puts its own malloc in front of the C library's,
// so memory tests measure the same thing in every build that links it.

#include <cstddef>

namespace quorvant_testkit {

using MallocHook = void (*)(const volatile void* block, std::size_t size);
using FreeHook = void (*)(const volatile void* block);

// Installs the hooks for every thread of the process, from now on; a hook must not allocate.
// False where the build has no way to watch the heap (the thread sanitizer's, whose allocator
// must stay its own).
bool install_alloc_hooks(MallocHook on_malloc, FreeHook on_free);

// Bytes of the heap in use: allocated and not yet freed.
std::size_t allocated_bytes();

}  // namespace quorvant_testkit
