#pragma once
// What the release service says about a release, and the rules every name and link taken from
// it passes before the rest of the updater uses it.

#include "morvo_update/version.hpp"
#include "quorvant_core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvo_update::release {

// Errors are ready-to-show English sentences.
using Error = std::string;

// The release service's two base addresses, each without a trailing slash.
struct Service {
    std::string api_base;
    std::string web_base;
    // The releases page: web base, "/", repository, "/releases".
    std::string releases_page(std::string_view repository) const;
    // Where release files live: web base, "/", repository, "/releases/download/".
    std::string download_prefix(std::string_view repository) const;
};

// The addresses this build was configured with.
Service default_service();
// The project's repository ("owner/name") this build was configured with.
std::string default_repository();

struct Asset {
    std::string name;                 // passes valid_file_name
    std::string browser_download_url; // passes download_url_under the download prefix
    std::optional<std::string> digest; // SHA-256, 64 lower-case hexadecimal digits
    std::uint64_t size = 0;            // 0 when the feed gives none
    bool operator==(const Asset&) const = default;
};

struct Release {
    std::string tag_name; // 1 to 64 bytes, as the feed gives it
    std::optional<version::Version> version;
    std::string name;     // at most 120 bytes and "…", else the tag
    std::string html_url; // an accepted release page, else the releases page
    std::string body;     // at most 65,536 bytes and "…"
    std::vector<Asset> assets;
    std::optional<std::int64_t> published_at; // seconds since 1970-01-01 00:00:00 UTC
    bool prerelease = false;
    bool operator==(const Release&) const = default;
    // The version's text, else the tag.
    std::string label() const;
};

// One line of a checksum file.
struct Checksum {
    std::string hash; // 64 lower-case hexadecimal digits
    std::string file_name;
    bool operator==(const Checksum&) const = default;
};

// The newest eligible release of the service's list answer; none when no element qualifies.
// Fails with "unreadable answer from GitHub ({e})" or "unexpected answer from GitHub".
quorvant_core::Result<std::optional<Release>, Error>
parse_github_release_list(std::string_view text, const Service& service,
                          std::string_view repository, bool allow_prerelease);

// One element of the list; none when it is refused (a draft, an error object, a bad tag).
std::optional<Release> release_from_value(std::string_view element_json, const Service& service,
                                          std::string_view repository);

bool valid_file_name(std::string_view name);
bool download_url_under(std::string_view address, std::string_view prefix);
bool safe_web_link(std::string_view address);
std::optional<std::string> safe_release_html_url(const Service& service,
                                                 std::string_view repository,
                                                 std::string_view address);
// The qualifying lines, in order, duplicates kept; never fails.
std::vector<Checksum> parse_sha256sums(std::string_view text);

} // namespace morvo_update::release
