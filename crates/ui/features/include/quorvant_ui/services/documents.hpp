#pragma once
// The documents a screen may open and the list of recent files it shows. Opening goes through
// the application's own road, so a file already open is brought forward rather than opened
// twice.

#include <string>
#include <vector>

namespace quorvant_ui::state {
struct RecentFile;
}

namespace quorvant_ui::services {

class Documents {
public:
    virtual ~Documents() = default;
    // Opens the file at `path`, or brings its tab forward when it is open already.
    virtual void open_recent(const std::string& path) = 0;
    // The recent files, newest first; a screen may remove entries from it.
    virtual std::vector<state::RecentFile>& recent() = 0;
};

}  // namespace quorvant_ui::services
