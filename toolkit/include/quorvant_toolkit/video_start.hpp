#pragma once
// Work held back until the window shell has started its video subsystem. That start may fork a
// helper (the session bus's autolaunch), and a child forked while other threads allocate can be
// left waiting forever on an allocator lock that one of them held (the address sanitizer's
// allocator is not safe across fork): threads that a program starts to overlap the window's
// start begin from here instead of before it.

#include <functional>

namespace quorvant_toolkit {

// Runs `start` on the calling thread once the shell's video subsystem has started in this
// process: at once when it already has, else inside the next run() right after the start.
// Each function runs once; an empty one withdraws those still waiting.
void after_video_start(std::function<void()> start);

}  // namespace quorvant_toolkit
