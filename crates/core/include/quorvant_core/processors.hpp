#pragma once
// How many processors this process may run its threads on.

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

}  // namespace quorvant_core
