#pragma once
// The quorvant-cli program: its command line, one command per control method, and the exit
// statuses scripts rely on.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace quorvant_cli {

enum Exit : int {
    kDone = 0,
    kRefused = 1,       // the window answered with an error of its own (-32000)
    kUsage = 2,         // unknown command, missing or malformed argument, bad JSON
    kNoConnection = 3,  // control file missing, unsafe or stale; refused or closed
    kNoAnswer = 4,      // nothing came in time
};

// Runs the program with `args` (without the program's name); standard input is read only by
// "type --stdin". Returns the exit status.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err);

}  // namespace quorvant_cli
