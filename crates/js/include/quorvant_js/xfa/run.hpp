#pragma once
// One XFA JavaScript script run on the calling thread (always a script session's worker): a
// fresh context with the XFA object model rebuilt from the run's records, the script evaluated
// with the current node as `this`, and what it did given back as one outcome.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_js/xfa/host.hpp"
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

// The form's JavaScript script objects as a FormCalc run reaches them: one context, made at
// first use over the run's own host (so that what a function does shows in the run), kept for
// the run, and bounded by the run's loop and recursion limits and the instruction budget of
// every XFA context. Values cross as FormCalc holds them: a number, a text or null.
class ObjectBridge {
public:
    struct Value {
        enum class Kind : std::uint8_t { Null, Number, Text };
        Kind kind = Kind::Null;
        double number = 0;
        std::string text;
        static Value of(double n) { return {Kind::Number, n, {}}; }
        static Value of(std::string t) { return {Kind::Text, 0, std::move(t)}; }
    };
    template <class T>
    using Result = quorvant_core::Result<T, std::string>;

    // `host` outlives the bridge.
    ObjectBridge(host::XHost& host, model::XfaEvent event, std::vector<model::ScriptObject> objects,
                 std::uint64_t loop_limit, std::uint64_t recursion_limit);
    ~ObjectBridge();
    ObjectBridge(const ObjectBridge&) = delete;
    ObjectBridge& operator=(const ObjectBridge&) = delete;

    // Whether `name` is one of the objects.
    bool has(std::string_view name) const;
    // `object.function(args…)`; fails with the script's error, or when the member is no function.
    Result<Value> call(std::string_view object, std::string_view function,
                       const std::vector<Value>& args);
    // `object.member`; a member the object does not have, or a function, is null.
    Result<Value> read(std::string_view object, std::string_view member);

private:
    struct State;
    Result<State*> state();
    host::XHost& host_;
    model::XfaEvent event_;
    std::vector<model::ScriptObject> objects_;
    std::uint64_t loop_limit_;
    std::uint64_t recursion_limit_;
    std::unique_ptr<State> state_;
    std::string failed_;  // why the context could not be made
};

// Builds and drops one context, once per process, so that the interpreter's own first-use work
// is not charged to a script's time.
void warm_up();

}  // namespace quorvant_js::xfa::run
