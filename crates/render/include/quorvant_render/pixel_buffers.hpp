#pragma once
// Page pixel buffers passed round between the render workers and the view's texture upload.
// A page picture is megabytes, allocated on a worker thread and freed on the main thread once
// uploaded: left to malloc, each worker's arena keeps what the main thread frees, and a long
// scroll grows the process by gigabytes. Buffers given back here after their upload are handed
// to the next render that needs one of about the same size; the stock is bounded, and what
// does not fit is freed.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvant_render::raster::pixel_buffers {

// Smaller buffers are left to malloc, which keeps them in its own bins.
inline constexpr std::size_t kMinPooledBytes = 256 * 1024;
// The most bytes and buffers the stock holds.
inline constexpr std::uint64_t kMaxStockBytes = 64ull * 1024 * 1024;
inline constexpr std::size_t kMaxStockBuffers = 16;

// A buffer of `size` bytes, each set to `fill`: one from the stock whose capacity is at least
// `size` and at most a quarter more, else a new one.
std::vector<std::uint8_t> take(std::size_t size, std::uint8_t fill);
// Puts a buffer back in the stock for a later `take`; the oldest buffers are freed when the
// stock would hold too much. Any thread.
void give_back(std::vector<std::uint8_t>&& buffer);

struct Stats {
    std::size_t stock_buffers = 0;
    std::uint64_t stock_bytes = 0;
    std::uint64_t reused = 0;    // takes answered from the stock
    std::uint64_t allocated = 0; // takes of a pooled size that allocated
};
Stats stats();
// Frees the whole stock (tests, render workers with nothing left to do, and a process letting
// its documents go).
void clear();

} // namespace quorvant_render::raster::pixel_buffers
