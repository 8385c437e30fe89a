#pragma once
// Buffers for whole file images that are written again and again (a document's bytes after
// each edit, and what its pages show). A fresh buffer of tens of megabytes costs a page fault
// for each of its pages on first touch, several times what copying into it costs; so a large
// buffer let go of is kept a while and handed to the next write that fits it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorvant_cos/bytes.hpp"

namespace quorvant_cos::bytes {

// From this size on a buffer is of the large kind.
inline constexpr std::size_t kLargeBuffer = std::size_t{16} << 20;

// An empty vector with room for `capacity` bytes. For a large one: a kept buffer when one
// fits, else a new one that asks the kernel for large pages.
std::vector<std::uint8_t> large_buffer(std::size_t capacity);

// Shares `data`. A large buffer goes back to the kept ones when its last holder lets go (a few
// at most, the oldest freed first); any other is freed as usual.
SharedBuf share_large(std::vector<std::uint8_t> data);

// Makes, on a thread of its own, a buffer that fits a write of `capacity` bytes and keeps it,
// unless a kept buffer fits already or one is being made. An edit writes its document's next
// image while the last is still held, so without a spare the first edit after a large write
// pays for every page of a new buffer. Small writes need none.
void keep_spare_for(std::size_t capacity);

// Frees every kept buffer.
void free_kept_buffers();

// How many kept buffers there are, how many bytes of room they hold, and whether a spare is
// being made.
struct KeptBuffers {
    std::size_t count = 0;
    std::size_t bytes = 0;
    bool spare_coming = false;
};
KeptBuffers kept_buffers();

}  // namespace quorvant_cos::bytes
