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
    // Files beside the program that it opens while it runs (its modules): an update of a
    // standalone copy replaces each the release archive holds, together with the program.
    std::vector<std::string> companions;
};

} // namespace morvo_update
