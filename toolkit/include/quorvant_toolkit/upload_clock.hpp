#pragma once
// What handing textures to the GPU costs the thread that draws: for measuring a frame with its
// uploads.

#include <cstdint>

namespace quorvant_toolkit {

// Processor time (CLOCK_THREAD_CPUTIME_ID) the calling thread has spent so far taking new
// texture pictures into the GPU, in nanoseconds; 0 on a thread that never drew.
std::uint64_t texture_upload_thread_ns();

}  // namespace quorvant_toolkit
