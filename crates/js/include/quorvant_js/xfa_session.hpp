#pragma once
// The XFA script session: one long-lived worker thread ("quorvant-xfa-session", 1 GiB stack)
// that runs a batch's FormCalc and JavaScript scripts one after another, while the caller waits
// for each under two time limits. A script that overruns is abandoned: the caller gets an
// outcome marked so, the worker is left to finish on its own, and the session refuses every
// later script with the same message.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_js/xfa/model.hpp"

namespace quorvant_js::xfa_session {

inline constexpr const char* kThreadName = "quorvant-xfa-session";
inline constexpr std::size_t kMaxFormCalcBytes = 262'144;

// One script to run: it travels to the worker whole.
struct Script {
    xfa::model::XfaNode root;
    std::string source;
    xfa::model::XfaEvent event;
    std::vector<xfa::model::ScriptObject> objects;  // the form's, in the script's language
    std::chrono::nanoseconds limit{std::chrono::seconds(1)};  // once it started
    std::uint64_t loop_limit = 100'000;
    std::uint64_t recursion_limit = 64;
    bool formcalc = false;
};

// A message from the worker.
struct Reply {
    enum class Kind : std::uint8_t { Ready = 0, Started = 1, Done = 2 };
    Kind kind = Kind::Ready;
    std::unique_ptr<xfa::model::XfaOutcome> outcome;  // Done only
};

// "the script engine took longer than {} s to start", whole seconds.
std::string start_text(std::chrono::nanoseconds start_limit);
// "the script ran longer than {} s and was abandoned", one decimal.
std::string overrun_text(std::chrono::nanoseconds limit);

namespace detail {
struct Channels;
struct InFlight;
}  // namespace detail

namespace native {

class XfaSession {
public:
    // `start_limit` is the time the worker may take to start and to take up a script.
    XfaSession(std::string title, std::uint32_t page, std::uint32_t page_count,
               std::chrono::nanoseconds start_limit = std::chrono::seconds(10));
    ~XfaSession();
    XfaSession(const XfaSession&) = delete;
    XfaSession& operator=(const XfaSession&) = delete;

    // Runs one script and gives its outcome; blocks until it arrives or a limit passes. Never
    // fails otherwise: every failure is the outcome's error.
    xfa::model::XfaOutcome run(Script script);

    // The overrun message once a script was abandoned.
    const std::optional<std::string>& dead() const { return dead_; }
    bool started() const { return channels_ != nullptr; }

private:
    std::unique_ptr<detail::Channels> channels_;
    std::shared_ptr<detail::InFlight> in_flight_;
    std::string title_;
    std::uint32_t page_;
    std::uint32_t page_count_;
    std::optional<std::string> dead_;
    std::chrono::nanoseconds start_limit_;
};

}  // namespace native

using native::XfaSession;

}  // namespace quorvant_js::xfa_session
