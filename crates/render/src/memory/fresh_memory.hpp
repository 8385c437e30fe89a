#pragma once
// Fresh memory is costly to touch for the first time: every 4 KiB page faults on its own, and
// under a hypervisor a fault costs tens of microseconds. A page picture is megabytes, a large
// file's cross-reference table too, and a render pool with several workers makes one of each
// per worker before its first page shows.

#include <cstddef>
#include <string_view>

namespace quorvant_render::memory {

// Blocks this large or larger are worth the system calls below.
inline constexpr std::size_t kLargeBlock = std::size_t{2} << 20;

// Asks for the whole 2 MiB stretches of the fresh block [data, data + size) to be backed by huge
// pages, where the system offers them on request, so that they fault once each instead of 512
// times. Only advice: the block's contents and use are unchanged, and a system without huge
// pages ignores it. Does nothing to a block smaller than kLargeBlock.
void advise_large(void* data, std::size_t size) noexcept;

// Gives back to the system the pages malloc holds free. Each render worker allocates from an
// arena of its own, which keeps what its renders freed (page pictures, transparency groups, the
// rasteriser's objects) for the next render: after a scroll the workers' arenas held a few
// hundred megabytes free. A trim walks every arena under its lock, so it runs at most once per
// `interval_ms` since the last one in the whole process (false when skipped): idle workers ask
// with the short interval, busy ones with a long one.
inline constexpr long kTrimIntervalMs = 250;
bool release_free_memory(long interval_ms = kTrimIntervalMs) noexcept;

// Whether the system runs short of memory: what it can still give without swapping
// (MemAvailable) is under a sixteenth of all it has, or under 256 MiB. Memory kept only to be
// faster is let go then. False when the figures cannot be read.
bool short_of_memory() noexcept;
// The same judgement on the text of /proc/meminfo.
bool short_of_memory(std::string_view meminfo) noexcept;

} // namespace quorvant_render::memory
