#pragma once
// Runs a helper program from an argument vector (never a shell line), feeding it bytes and
// collecting its output under a time limit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_toolkit {

struct ChildResult {
    bool started = false;
    int exit_code = -1;  // -1 when killed or not started
    std::vector<std::uint8_t> out;
    // The start of what the child wrote to its standard error (at most 4 KiB).
    std::string err;
};

// `capture` false sends the child's output to /dev/null (for helpers that stay behind to serve
// a selection and would otherwise keep our pipe open).
ChildResult run_child(const std::vector<std::string>& argv, const std::vector<std::uint8_t>& input,
                      bool capture, double timeout_seconds);

// Whether `name` is an executable on PATH.
bool program_on_path(const std::string& name);

}  // namespace quorvant_toolkit
