#pragma once
// Commands of the printing system, started as a program with an argument vector (never through a
// shell), with environment additions on top of the inherited environment.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"

namespace morvo_print {

struct Command {
    std::string program;  // looked up on the inherited search path
    std::vector<std::string> args;
    // Set on top of the inherited environment, in order; a later entry wins over an earlier one
    // and over an inherited variable of the same name.
    std::vector<std::pair<std::string, std::string>> env;

    Command& arg(std::string a) {
        args.push_back(std::move(a));
        return *this;
    }
};

// Runs `command` with standard input empty, standard output read through a pipe and standard
// error discarded, and returns at most the first 4 MiB of its standard output; the exit status is
// not part of the result. A child still running at `limit` is killed (SIGKILL) and waited for.
// The output is read by a thread named "command output" that is not waited for: it ends by itself
// when the output reaches its end. Errors are one lower-case sentence: the start error, the exit
// check's error, "the command did not answer within {limit}", the read error or "the command's
// output was lost". May run on any thread.
quorvant_core::Result<std::string, std::string> output_within(const Command& command,
                                                              std::chrono::milliseconds limit);

// `limit` written as a duration: "10s", "200ms", "1.5s".
std::string duration_text(std::chrono::milliseconds limit);

// The most standard output `output_within` keeps.
inline constexpr std::size_t kOutputLimit = 4u << 20;

}  // namespace morvo_print
