#pragma once
// How long a document's history grows.

#include <cstddef>

namespace quorvant_engine::history {

// The most undo entries a document keeps after an applied edit; applying past it drops the
// oldest.
inline constexpr std::size_t kUndoLimit = 100;

}  // namespace quorvant_engine::history
