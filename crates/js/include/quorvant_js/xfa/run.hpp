#pragma once
// One XFA JavaScript script run on the calling thread (always a script session's worker): a
// fresh context with the XFA object model rebuilt from the run's records, the script evaluated
// with the current node as `this`, and what it did given back as one outcome.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "quorvant_js/xfa/model.hpp"

namespace quorvant_js::xfa::run {

// Lets another thread end a run at its next instruction: the session stops a script it gave up,
// so that its worker does not stay busy with it.
struct Stop {
    std::mutex lock;
    void* heap = nullptr;  // the run's interpreter heap while it lives
    bool stopped = false;
    // Stops the run now, or at its start when it has not started yet.
    void request();
};

// Runs `source` against `root`, with the form's script objects `objects` defined first. `started` is called once the context and its objects are
// built, just before the script itself is evaluated. Never fails: every failure is the
// outcome's error.
model::XfaOutcome run_here(std::string_view source, const model::XfaEvent& event,
                           const model::HostInfo& info, model::XfaNode root,
                           std::uint64_t loop_limit, std::uint64_t recursion_limit,
                           const std::function<void()>& started,
                           const std::shared_ptr<Stop>& stop = nullptr,
                           const std::vector<model::ScriptObject>& objects = {});

// Builds and drops one context, once per process, so that the interpreter's own first-use work
// is not charged to a script's time.
void warm_up();

}  // namespace quorvant_js::xfa::run
