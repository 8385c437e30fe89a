#pragma once
// Whether a file's copy restriction lets text and images be copied, as the rasteriser's own
// parse reports it: for documents the store cannot open but the rasteriser can.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_render::inspect::core {

// True for an unencrypted file, and for an encrypted one whose password in force permits
// copying (the owner password always does); false when the parser cannot tell.
bool copy_allowed(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes,
                  const std::optional<std::string>& password);

}  // namespace quorvant_render::inspect::core
