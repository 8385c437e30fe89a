#pragma once
// Starting other programs with an argument vector (never through a shell): pipes made
// close-on-exec, so that a program started by another thread never inherits them and keeps them
// open, and the child's signal mask and dispositions reset to those of a freshly started program.

#include "quorvant_core/result.hpp"

#include <sys/types.h>

#include <string>
#include <vector>

namespace quorvant_platform::child {

// What becomes of one of the child's standard streams.
enum class Stdio : unsigned char { Null, Pipe };

struct Spawn {
    std::vector<std::string> argv; // argv[0] is the program
    std::vector<std::string> env;  // the child's whole environment, "NAME=value" entries
    // Look a program name without "/" up on the search path; otherwise it is run as given.
    bool search_path = false;
    // A session of its own, so that a closing terminal does not hang the child up.
    bool new_session = false;
    // Close every descriptor above standard error in the child, whether or not it is marked
    // close-on-exec.
    bool close_other_fds = false;
    Stdio in = Stdio::Null;
    Stdio out = Stdio::Null;
    Stdio err = Stdio::Null;
};

struct Child {
    pid_t pid = -1;
    int in = -1;  // write end of the child's standard input, when piped
    int out = -1; // read end of its standard output, when piped
    int err = -1; // read end of its standard error, when piped
};

// The operating system's text for an error number.
std::string os_text(int errnum);

// Starts the program; on failure returns the system's text and leaves nothing open.
quorvant_core::Result<Child, std::string> spawn(const Spawn& spec);

// Closes `fd` when it is open and marks it closed.
void close_fd(int& fd);

// Waits for the child, retrying interrupted waits; the status, or the error number.
quorvant_core::Result<int, int> wait(pid_t pid);

// SIGKILL (a failure is ignored), then the wait.
void kill_and_wait(pid_t pid);

} // namespace quorvant_platform::child
