#pragma once
// Freeing what a long document held (its object pools, page caches and bytes) takes longer
// than the window's frame may spare; what is handed here is dropped on a thread of its own.

#include <memory>

namespace quorvant_engine::free_later {

// Drops `held` soon on the freeing thread, which starts with the first call; on the calling
// thread when that thread cannot start. The process's end waits for what is queued.
void drop(std::shared_ptr<void> held);

}  // namespace quorvant_engine::free_later
