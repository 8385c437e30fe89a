#pragma once
// The application an updater serves, described once by the application and shared by every
// updater routine.

#include <string>
#include <vector>

namespace morvo_update {

struct AppIdentity {
    // Lower-case identifier; names environment variables, mount folders and release files.
    std::string id;
    // Display name; names the per-user folders and the portable folder, and appears in messages.
    std::string name;
    // One-line description.
    std::string description;
    // "owner/name" of the project's repository on the release service.
    std::string repository;
    // Identifiers the application had before: release files that start with one are still its.
    std::vector<std::string> former_ids;
    // Display names the application had before.
    std::vector<std::string> former_names;
};

} // namespace morvo_update
