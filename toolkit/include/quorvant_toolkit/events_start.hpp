#pragma once
// Work held back until the window shell has started SDL's events subsystem. That start may fork a
// helper (the session bus's autolaunch), and a child forked while other threads allocate can be
// left waiting forever on an allocator lock that one of them held (the address sanitizer's
// allocator is not safe across fork): threads that a program starts to overlap the window's
// start begin from here instead of before it. They then run beside the video start, the window
// and its context.

#include <functional>

namespace quorvant_toolkit {

// Runs `start` on the calling thread once the shell's events subsystem has started in this
// process: at once when it already has, else inside the next run() right after the start,
// before the shell starts threads of its own.
// Each function runs once; an empty one withdraws those still waiting.
void after_events_start(std::function<void()> start);

}  // namespace quorvant_toolkit
