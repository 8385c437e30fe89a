#pragma once
// The record an export job shares with the window: how many of its items are written and, at
// the end, the sentence that replaces the count. Either side holds the lock only to copy it.

#include "quorvant_core/guarded.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvant_ui::workflows::export_ui {

struct ExportProgress {
    std::uint64_t done = 0, total = 0;
    std::optional<std::string> final_message;
};
using ProgressRecord = quorvant_core::Guarded<std::optional<ExportProgress>>;

}  // namespace quorvant_ui::workflows::export_ui
