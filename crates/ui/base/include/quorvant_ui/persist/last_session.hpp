#pragma once
// The paths the last session and the remembered views are recorded under.

#include <string>
#include <string_view>

namespace quorvant_ui::persist::last_session {

// `path` made absolute against the working folder by text alone (links and ".." stay); an
// empty path stays empty, and a path that can't be made absolute stays as given.
std::string absolute(std::string_view path);

// Whether a path may be recorded in the settings: their text is JSON, which holds only UTF-8,
// and a name with its other bytes replaced would name another file at the next start.
bool recordable(std::string_view path);

}  // namespace quorvant_ui::persist::last_session
