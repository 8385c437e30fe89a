#pragma once
// On macOS a downloaded file can carry its own choice of opener in its extended attributes,
// which the system forgets unless the program registers it again after opening or writing the
// file. Linux desktops keep no such per-file choice: the default application for a type is the
// user's own desktop-wide setting, which the program never changes on its own.

#include <string>

namespace quorvant_ui::platform::macos_association {

// Called with the file's path after a document was opened from a file and after every save or
// signing that wrote one. Never blocks and never fails; on Linux it does nothing and touches
// no file.
void repair(const std::string& path);

}  // namespace quorvant_ui::platform::macos_association
