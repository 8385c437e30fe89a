#pragma once
// Writing a new file under a name nothing holds, without ever replacing what does: for results
// written into a folder the user shares with other programs.

#include "quorvant_core/result.hpp"
#include "quorvant_platform/atomic_write.hpp"

#include <cstdint>
#include <filesystem>
#include <span>

namespace quorvant_platform::staging {

// Writes `bytes` to a temporary sibling of `target` (as write_atomically names it), flushes it
// and moves it to `target` only when nothing is there: not a file, a folder or a symbolic link,
// whatever it points to. The move is a rename that refuses an existing name; where the file
// system refuses that kind of rename, a hard link to the new name and the removal of the
// temporary one. The new file gets 0666 less the process's mask; the folder is flushed after.
//
// A name found taken fails with the system's EEXIST text (kind AlreadyExists), so a caller
// that picks names can try its next one; every other failure is the system's error. On any
// failure the temporary file is removed and nothing else in the folder changes.
quorvant_core::Result<void, WriteError> write_new(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes);

} // namespace quorvant_platform::staging
