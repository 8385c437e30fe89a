#pragma once
// Running one document script: the refusal scan, the run thread and its limits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_js/model.hpp"

namespace quorvant_js {

// The two limits a run is given. The engine passes 1,000,000 loop iterations (all loops of the
// run together) and a recursion depth of 256.
struct Limits {
    std::uint64_t loop_limit = 1'000'000;
    std::size_t recursion_limit = 256;
};

// The bytecode instructions a run may execute before it is stopped; it bounds the run's time
// where the two limits do not (recursion that fans out runs no loop and stays shallow).
inline constexpr std::uint64_t kInstructionBudget = 100'000'000;

// The refusal scan: none when the script may be compiled, else why not. One pass over the
// bytes, before anything is parsed.
std::optional<std::string> refuse(std::string_view script);

// Runs `script` after `doc_scripts` on a fresh interpreter on its own thread ("quorvant-js",
// 1 GiB stack) and waits for it. The caller's field list is never written: `run` copies
// `fields`; `run_shared` copies the shared list only when the script first writes a field.
model::Outcome run(std::string_view script, const model::Event& event, const model::DocInfo& doc,
                   std::span<const model::FieldState> fields,
                   const std::vector<std::string>& doc_scripts, Limits limits,
                   std::uint64_t instruction_budget = kInstructionBudget);
model::Outcome run_shared(std::string_view script, const model::Event& event,
                          const model::DocInfo& doc, model::SharedFields fields,
                          const std::vector<std::string>& doc_scripts, Limits limits,
                          std::uint64_t instruction_budget = kInstructionBudget);

}  // namespace quorvant_js
