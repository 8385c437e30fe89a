#pragma once
// Page pixel buffers passed round between the render workers and the view's texture upload.
// A page picture is megabytes, allocated on a worker thread and freed on the main thread once
// uploaded: left to malloc, each worker's arena keeps what the main thread frees, and a long
// scroll grows the process by gigabytes. Buffers given back here after their upload are handed
// to the next render that needs one of about the same size; the stock is bounded, and what
// does not fit is freed.
//
// A fresh buffer costs more than its allocation: each of its pages faults in as a worker first
// writes it, and memory the system took back from an idle process must be supplied again, which
// under a hypervisor costs tens of milliseconds for a page picture. So the stock outlives the
// renders of one scroll: it is kept while a render pool that fills it lives (trimmed to what
// that pool's next job takes when the pool goes idle), and freed when the last such pool goes,
// when the system runs short of memory, and after a long idle.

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
// stock would hold too much, and the buffer itself while nothing holds the stock (Holder). Any
// thread.
void give_back(std::vector<std::uint8_t>&& buffer);

struct Stats {
    std::size_t stock_buffers = 0;
    std::uint64_t stock_bytes = 0;
    std::uint64_t reused = 0;    // takes answered from the stock
    std::uint64_t allocated = 0; // takes of a pooled size that allocated
};
Stats stats();
// Frees the whole stock (tests, render workers long idle or short of memory, and a process
// letting its documents go).
void clear();
// Frees the oldest buffers until the stock holds at most `buffers`.
void trim(std::size_t buffers);

// Keeps the stock while it lives: a render pool holds one. When the last holder goes the whole
// stock is freed. Any thread.
class Holder {
  public:
    Holder();
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
};
// How many holders there are now. For tests.
std::size_t holders();

} // namespace quorvant_render::raster::pixel_buffers
