#pragma once
// Output growth of the decoders under a limit.

#include "quorvant_filters/filters.hpp"

#include <algorithm>

namespace quorvant_filters {

// Makes room for `extra` more bytes, the caller having checked that size + extra stays within
// `limit`. Grows by doubling, but never to a capacity beyond the limit: the vector's own
// doubling could allocate up to twice what the caller allows.
inline void make_room(ByteVec& out, std::size_t extra, std::size_t limit) {
    const std::size_t need = out.size() + extra;
    if (need <= out.capacity()) return;
    const std::size_t doubled = out.capacity() > limit / 2 ? limit : 2 * out.capacity();
    out.reserve(std::max(need, std::min(limit, doubled)));
}

} // namespace quorvant_filters
