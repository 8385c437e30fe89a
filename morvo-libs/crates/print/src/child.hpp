#pragma once
// Starting and ending the printing system's commands: posix_spawnp with an argument vector, pipes
// made close-on-exec (so that a command started by another thread never inherits them and keeps
// them open), and the child's signal mask and dispositions reset.

#include <sys/types.h>

#include <string>

#include "morvo_print/process.hpp"
#include "quorvant_core/result.hpp"

namespace morvo_print::child {

// What becomes of one of the child's standard streams.
enum class Stdio : unsigned char { Null, Pipe };

struct Child {
    pid_t pid = -1;
    int in = -1;   // write end of the child's standard input, when piped
    int out = -1;  // read end of its standard output, when piped
    int err = -1;  // read end of its standard error, when piped
};

// The operating system's text for an error number.
std::string os_text(int errnum);

// Starts `command`; on failure returns the system's text and leaves nothing open.
quorvant_core::Result<Child, std::string> spawn(const Command& command, Stdio in, Stdio out,
                                                Stdio err);

// Closes `fd` when it is open and marks it closed.
void close_fd(int& fd);

// Waits for the child, retrying interrupted waits; the status, or the error number.
quorvant_core::Result<int, int> wait(pid_t pid);

// SIGKILL (a failure is ignored), then the wait.
void kill_and_wait(pid_t pid);

}  // namespace morvo_print::child
