#pragma once
// The process's allocator settings, made before any thread starts.

namespace quorvant_core::allocator {

// Blocks this large or larger are mapped on their own and given back to the system when freed.
inline constexpr int kMappedBlock = 1 << 20;

// Fixes the size past which malloc maps a block on its own at kMappedBlock. Left to itself,
// malloc raises that size to the largest block freed so far: once a page picture or a
// rasteriser pixmap of a few megabytes had been freed, every later one came from the arenas of
// the render workers and the window, which kept the freed ones as resident free memory (a few
// hundred megabytes over a scroll through a long document). Call first thing in main.
void settle() noexcept;

}  // namespace quorvant_core::allocator
