#pragma once
// Asking the system whether it keeps windows when an application quits.

#include <string>

namespace quorvant {

inline constexpr const char* kDefaultsProgram = "/usr/bin/defaults";

// Runs `program read -g NSQuitAlwaysKeepsWindows` with empty input and its error output
// discarded, waits at most 500 ms (looking every 5 ms; a program still running then is killed
// and reaped) and answers yes when its first 256 bytes of output, trimmed, are exactly "1",
// "true", "yes" or "YES". A program that cannot start, fails or prints anything else is no.
bool system_keeps_windows(const std::string& program = kDefaultsProgram);

}  // namespace quorvant
