// The heap watch of quorvant_testkit/alloc_hooks.hpp. Outside the sanitizers this file replaces
// malloc and its family for the whole program: the C library supports a program defining them,
// and its own entry points (__libc_malloc and the like) still do the allocating. The count of
// bytes in use is kept in the usable sizes of the blocks, which free can read back.

#include "quorvant_testkit/alloc_hooks.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)

extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t), void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

namespace quorvant_testkit {

bool install_alloc_hooks(MallocHook on_malloc, FreeHook on_free) {
    return __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
}

std::size_t allocated_bytes() { return __sanitizer_get_current_allocated_bytes(); }

}  // namespace quorvant_testkit

#elif defined(__SANITIZE_THREAD__)

namespace quorvant_testkit {

bool install_alloc_hooks(MallocHook, FreeHook) { return false; }
std::size_t allocated_bytes() { return 0; }

}  // namespace quorvant_testkit

#else

#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<quorvant_testkit::MallocHook> g_on_malloc{nullptr};
std::atomic<quorvant_testkit::FreeHook> g_on_free{nullptr};
std::atomic<std::size_t> g_in_use{0};

void* allocated(void* block, std::size_t size) {
    if (block == nullptr) return nullptr;
    g_in_use.fetch_add(::malloc_usable_size(block), std::memory_order_relaxed);
    if (auto hook = g_on_malloc.load(std::memory_order_acquire)) hook(block, size);
    return block;
}

void freeing(void* block) {
    if (block == nullptr) return;
    if (auto hook = g_on_free.load(std::memory_order_acquire)) hook(block);
    g_in_use.fetch_sub(::malloc_usable_size(block), std::memory_order_relaxed);
}

}  // namespace

namespace quorvant_testkit {

bool install_alloc_hooks(MallocHook on_malloc, FreeHook on_free) {
    g_on_free.store(on_free, std::memory_order_release);
    g_on_malloc.store(on_malloc, std::memory_order_release);
    return true;
}

std::size_t allocated_bytes() { return g_in_use.load(std::memory_order_relaxed); }

}  // namespace quorvant_testkit

extern "C" {

void* malloc(std::size_t size) { return allocated(__libc_malloc(size), size); }

void* calloc(std::size_t count, std::size_t size) {
    return allocated(__libc_calloc(count, size), count * size);
}

void* realloc(void* block, std::size_t size) {
    if (block == nullptr) return malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    const std::size_t old = ::malloc_usable_size(block);
    void* moved = __libc_realloc(block, size);
    // A failed realloc keeps the old block, which stays counted.
    if (moved == nullptr) return nullptr;
    if (auto hook = g_on_free.load(std::memory_order_acquire)) hook(block);
    g_in_use.fetch_sub(old, std::memory_order_relaxed);
    return allocated(moved, size);
}

void free(void* block) {
    freeing(block);
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) {
    return allocated(__libc_memalign(alignment, size), size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

void* valloc(std::size_t size) { return allocated(__libc_valloc(size), size); }

void* pvalloc(std::size_t size) { return allocated(__libc_pvalloc(size), size); }

}  // extern "C"

#endif
