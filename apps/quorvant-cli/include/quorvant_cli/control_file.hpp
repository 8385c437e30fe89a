#pragma once
// The client's side of the control file: reading it safely, and making sure that the port it
// names is still held by the program that wrote it before the token is sent there.

#include "quorvant_core/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace quorvant_cli {

struct ControlFile {
    pid_t pid = 0;
    std::uint16_t port = 0;
    std::string token;  // 32 lowercase hex digits; never shown
};

// Opens `path` without following a final symbolic link and checks the open file: a regular
// file of this user with no group or other permission bits, at most 4096 bytes, holding
// exactly {"pid", "port" 1–65535, "token" of 32 lowercase hex digits}. The error names the file
// and what is wrong, and never quotes its contents.
quorvant_core::Result<ControlFile, std::string> read_control_file(std::string_view path);

// The file's port must be a listening 127.0.0.1 socket of this user that the file's process
// holds open: the process is alive and this user's, and one of its descriptors is that
// socket. Any local user may bind the port once the program has gone, so nothing is sent
// until this holds. `proc` is the process file system's mount point.
quorvant_core::Result<void, std::string> check_port_owner(const ControlFile& file,
                                                          std::string_view path,
                                                          std::string_view proc = "/proc");

}  // namespace quorvant_cli
