#pragma once
// Running one document script: the refusal scan, the run thread and its limits.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_js/model.hpp"

namespace quorvant_js {

// The wall-clock time a field event's run may take, and a console or button script's.
inline constexpr std::uint64_t kFieldEventMs = 1'000;
inline constexpr std::uint64_t kConsoleMs = 5'000;

// The limits a run is given. The engine passes 1,000,000 loop iterations (all loops of the
// run together) and a recursion depth of 256, and the time of its kind of run. A run past its
// time is stopped wherever it is, like one past its instruction budget.
struct Limits {
    std::uint64_t loop_limit = 1'000'000;
    std::size_t recursion_limit = 256;
    std::uint64_t time_ms = kFieldEventMs;
    // Set by another thread (the user's "Stop scripts"): the run stops as one past its time.
    // Must outlive the run.
    const std::atomic<bool>* stop = nullptr;
};

// The bytecode instructions a run may execute before it is stopped; it bounds the run's time
// where the two limits do not (recursion that fans out runs no loop and stays shallow).
inline constexpr std::uint64_t kInstructionBudget = 100'000'000;

namespace detail {
struct Compiled;
}  // namespace detail

// The document-level scripts run before each script of a series of runs (one edit's, one
// console run's). The first run that meets a text scans and compiles it and keeps what it
// learned here: the refusal, the syntax error, or the bytecode. Later runs load that bytecode
// into their own fresh interpreter instead of compiling the text again, and still run it there.
// Bytecode is only ever what this process's interpreter made from these texts: nothing read
// from outside is loaded as bytecode. Copies share what was compiled; runs on other threads may
// fill it.
class DocScripts {
public:
    DocScripts();
    // A plain list of texts serves wherever document scripts are asked for.
    DocScripts(std::vector<std::string> texts);  // NOLINT(google-explicit-constructor)
    // A moved-from list is empty and keeps a cache of its own.
    DocScripts(const DocScripts&) = default;
    DocScripts(DocScripts&& other) noexcept
        : texts_(std::move(other.texts_)), compiled_(other.compiled_) {}
    DocScripts& operator=(const DocScripts&) = default;
    DocScripts& operator=(DocScripts&& other) noexcept {
        texts_ = std::move(other.texts_);
        compiled_ = other.compiled_;
        return *this;
    }
    ~DocScripts() = default;

    const std::vector<std::string>& texts() const { return texts_; }
    bool empty() const { return texts_.empty(); }
    std::size_t size() const { return texts_.size(); }
    // How many texts have bytecode kept.
    std::size_t compiled_count() const;
    detail::Compiled& compiled() const { return *compiled_; }

private:
    std::vector<std::string> texts_;
    std::shared_ptr<detail::Compiled> compiled_;
};

// The refusal scan: none when the script may be compiled, else why not. One pass over the
// bytes, before anything is parsed.
std::optional<std::string> refuse(std::string_view script);

// Runs `script` after `doc_scripts` on a fresh interpreter on its own thread ("quorvant-js",
// 1 GiB stack) and waits for it. The caller's field list is never written: `run` copies
// `fields`; `run_shared` copies the shared list only when the script first writes a field.
model::Outcome run(std::string_view script, const model::Event& event, const model::DocInfo& doc,
                   std::span<const model::FieldState> fields,
                   const DocScripts& doc_scripts, Limits limits,
                   std::uint64_t instruction_budget = kInstructionBudget);
model::Outcome run_shared(std::string_view script, const model::Event& event,
                          const model::DocInfo& doc, model::SharedFields fields,
                          const DocScripts& doc_scripts, Limits limits,
                          std::uint64_t instruction_budget = kInstructionBudget);

}  // namespace quorvant_js
