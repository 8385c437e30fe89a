#pragma once
// How many processors this process may run its threads on, and which threads give way.

namespace quorvant_core {

// The processors in the calling thread's affinity set (what `taskset`, a CPU set of a container
// or `sched_setaffinity` leave it), at least 1. The online count of the machine
// (`std::thread::hardware_concurrency`) stands in where the set cannot be read. Worker counts
// are sized by this, so that a process confined to two processors does not start one worker
// per processor of the machine.
//
// The answer is kept per thread after its first call: a thread's affinity comes from the thread
// that started it, and a process is seldom moved while it runs. Any thread may call it.
unsigned usable_processors();

// The nice value a thread doing work nothing on screen waits for runs at.
inline constexpr int kBackgroundNice = 10;

// Lets the calling thread give way to the others when processors are short: its nice value
// becomes at least kBackgroundNice (a thread's own on Linux; threads it starts from here on
// inherit it). For work started at an open that the first page does not wait for (a long
// document's inspection, its comment list): on a machine of two processors it would otherwise
// take half of them from the first page's render. The thread still runs whenever a processor
// is free. A refusal leaves the thread as it was.
void give_way();

// Sets the process's allocator for a process whose many threads allocate as they start (the
// open's jobs, the render workers): the main heap grows in steps of 4 MiB, each new per-thread
// heap starts with 4 MiB to spare, and a heap gives its top back only past 8 MiB unused. Each
// growth of a heap changes the address space's protection, which stops every other thread's page
// faults while it does (a per-thread heap past its first room still grows a few pages at a time:
// see `reserve_thread_heap`). Blocks under 32 MiB (a page picture's buffer among them) come from
// the heaps as the allocator's own adaptive rule would give them once it has adapted; what a heap
// keeps unused at its top is bounded by a few megabytes, and `malloc_trim` still hands all of it
// back. Called once, first thing in `main`, before any thread starts.
void set_allocator_for_threads();

// Gives the calling thread's heap its room at once, for a thread about to parse or build much
// (an open's walks over every page and annotation). The allocator's per-thread heaps otherwise
// grow a few pages at a time past their first megabytes, each growth a protection change that
// stops every other thread's page faults while it runs: an opening 3,000-page file made some
// 20,000 of them. What it takes is address space, not memory: the block is never touched and
// goes back at once, and only its protection stays. Does nothing before
// `set_allocator_for_threads` (the block would be mapped on its own instead) and under a
// sanitizer, whose allocator has no such heaps.
void reserve_thread_heap();

}  // namespace quorvant_core
