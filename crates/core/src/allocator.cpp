#include "quorvant_core/allocator.hpp"

#include <malloc.h>

namespace quorvant_core::allocator {

void settle() noexcept {
    // Fixing the size also keeps malloc from raising its trim threshold with it: an arena's
    // free top is then given back past the default 128 KiB.
    (void)::mallopt(M_MMAP_THRESHOLD, kMappedBlock);
}

}  // namespace quorvant_core::allocator
