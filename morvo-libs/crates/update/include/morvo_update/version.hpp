#pragma once
// Semantic versions as the updater reads them from tags, release file names and the running
// program: ordered by precedence (build metadata takes no part), compared whole where a file
// must carry exactly the release's version.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvo_update::version {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre; // dot-separated pre-release identifiers; empty: a release
    std::string build;            // build metadata without its "+"; empty when there is none

    // Every part equal, build metadata included.
    bool operator==(const Version&) const = default;
    // "1.2.0", "1.2.0-rc.1+build.7".
    std::string text() const;
};

// Precedence: major, minor, patch, then the pre-release part (none ranks above any). Versions
// that differ only in build metadata are equivalent.
std::strong_ordering precedence(const Version& a, const Version& b);
inline bool newer(const Version& a, const Version& b) {
    return precedence(a, b) == std::strong_ordering::greater;
}

// Reads a version: white space trimmed, one leading "v" or "V" dropped, at most 64 bytes left;
// "1.2.3~rc1-2" reads as 1.2.3-rc1; strict SemVer, else a two-part core ("1.2" as 1.2.0).
std::optional<Version> parse(std::string_view text);

} // namespace morvo_update::version
