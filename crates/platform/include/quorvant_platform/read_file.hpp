#pragma once
// Reading a whole file named by outside input (a drop, the command line, a link) without ever
// blocking on something that is not a file and without reading past a limit.

#include "quorvant_core/result.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvant_platform {

struct ReadFileError {
    enum class Kind {
        System,         // `code` holds the system error number
        NotRegularFile, // a named pipe, a device, a socket or a folder
        TooLarge,       // more than the caller's limit
    };
    Kind kind = Kind::System;
    int code = 0;
};

// Reads the regular file at `path` whole, at most `limit` bytes. The path is opened without
// blocking and looked at through the descriptor, so a named pipe or a device put in its place is
// refused at once instead of holding the thread or filling memory; a file that grows while it is
// read is still cut off one byte past the limit.
quorvant_core::Result<std::vector<std::uint8_t>, ReadFileError>
read_regular_file(const std::string& path, std::uint64_t limit);

} // namespace quorvant_platform
