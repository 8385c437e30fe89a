#pragma once
// Starting and ending the printing system's commands: looked up on the search path and started
// with an argument vector through the shared child-process helper.

#include "morvo_print/process.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_platform/child.hpp"

#include <string>

namespace morvo_print::child {

using quorvant_platform::child::Child;
using quorvant_platform::child::close_fd;
using quorvant_platform::child::kill_and_wait;
using quorvant_platform::child::os_text;
using quorvant_platform::child::Stdio;
using quorvant_platform::child::wait;

// Starts `command`; on failure returns the system's text and leaves nothing open.
quorvant_core::Result<Child, std::string> spawn(const Command& command, Stdio in, Stdio out,
                                                Stdio err);

} // namespace morvo_print::child
