/*
 * Maps release file names to the systems they run on, chooses the file to offer, and asks GitHub
 * whether a newer release exists. A name is split into identifier, version, platform text and
 * kind; pick_asset then compares those parts with the platform texts that accepted() lists in
 * order of preference. check_for_update works separately from that choice: it fetches the release
 * list and returns a release only if its version is newer than the running one. Nothing here keeps
 * state between calls.
 */
#include "morvo_update/platform.hpp"
#include "morvo_update/check.hpp"

#include <array>

namespace morvo_update::platform {

namespace {

// Pairs the ending of a file name with the kind of package it marks. The match is case-sensitive.
struct Suffix {
    std::string_view text;
    AssetKind kind;
};

// Tested in this order: "-portable.zip" before any other ending of a zip file.
constexpr std::array<Suffix, 9> kSuffixes{{
    {"-portable.zip", AssetKind::PortableZip},
    {".tar.gz", AssetKind::Tarball},
    {".msi", AssetKind::Msi},
    {".dmg", AssetKind::Dmg},
    {".AppImage", AssetKind::AppImage},
    {".deb", AssetKind::Deb},
    {".rpm", AssetKind::Rpm},
    {".pkg.tar.zst", AssetKind::ArchPackage},
    {".flatpak", AssetKind::Flatpak},
}};

// In this and the following lists the order is the preference: pick_asset tries the texts from
// left to right, so the x86 build is chosen on x64 only when no x64 build of that kind exists.
constexpr std::array<std::string_view, 2> kWindowsX64{"windows-x64", "windows-x86"};
constexpr std::array<std::string_view, 1> kWindowsX86{"windows-x86"};
constexpr std::array<std::string_view, 3> kWindowsArm{"windows-arm64", "windows-x64",
                                                      "windows-x86"};
constexpr std::array<std::string_view, 2> kMacX64{"macos-universal", "macos-x86_64"};
// The universal build comes first, then the two spellings of the native one, and the x86_64 build
// last.
constexpr std::array<std::string_view, 4> kMacArm{"macos-universal", "macos-aarch64",
                                                  "macos-arm64", "macos-x86_64"};
constexpr std::array<std::string_view, 1> kLinuxX64{"linux-x86_64"};
constexpr std::array<std::string_view, 1> kLinuxArm{"linux-aarch64"};
constexpr std::array<std::string_view, 1> kLinuxRiscv{"linux-riscv64"};
constexpr std::array<std::string_view, 1> kBsdX64{"freebsd-x86_64"};
constexpr std::array<std::string_view, 1> kBsdArm{"freebsd-aarch64"};

} // namespace

std::string_view label(AssetKind kind) {
    switch (kind) {
    case AssetKind::Msi: return "Installer (.msi)";
    case AssetKind::PortableZip: return "Portable (.zip)";
    case AssetKind::Dmg: return "Disk image (.dmg)";
    case AssetKind::AppImage: return "AppImage";
    case AssetKind::Deb: return "Debian package (.deb)";
    case AssetKind::Rpm: return "RPM package (.rpm)";
    case AssetKind::ArchPackage: return "Arch package (.pkg.tar.zst)";
    case AssetKind::Flatpak: return "Flatpak bundle";
    case AssetKind::Tarball: return "Tarball (.tar.gz)";
    }
    return "";
}

// The architecture is fixed when the program is compiled, so this tells what the build is for and
// does not examine the machine.
Platform running() {
#if defined(__aarch64__)
    constexpr Arch arch = Arch::Aarch64;
#elif defined(__riscv) && __riscv_xlen == 64
    constexpr Arch arch = Arch::Riscv64;
#elif defined(__i386__)
    constexpr Arch arch = Arch::X86;
#else
    constexpr Arch arch = Arch::X86_64;
#endif
    return {Os::Linux, arch};
}

// The spans point at constants with static lifetime, so callers may keep them. A pair that isn't
// listed, such as Linux on X86, gives an empty span, and pick_asset then finds nothing.
std::span<const std::string_view> accepted(Platform p) {
    switch (p.os) {
    case Os::Windows:
        if (p.arch == Arch::X86_64) return kWindowsX64;
        if (p.arch == Arch::X86) return kWindowsX86;
        if (p.arch == Arch::Aarch64) return kWindowsArm;
        return {};
    case Os::MacOs:
        if (p.arch == Arch::X86_64) return kMacX64;
        if (p.arch == Arch::Aarch64) return kMacArm;
        return {};
    case Os::Linux:
        if (p.arch == Arch::X86_64) return kLinuxX64;
        if (p.arch == Arch::Aarch64) return kLinuxArm;
        if (p.arch == Arch::Riscv64) return kLinuxRiscv;
        return {};
    case Os::FreeBsd:
        if (p.arch == Arch::X86_64) return kBsdX64;
        if (p.arch == Arch::Aarch64) return kBsdArm;
        return {};
    }
    return {};
}

std::string display_name(Platform p) {
    // No architecture is named for macOS, whichever one the platform holds.
    if (p.os == Os::MacOs) return "macOS";
    std::string out = p.os == Os::Windows ? "Windows" : p.os == Os::Linux ? "Linux" : "FreeBSD";
    switch (p.arch) {
    case Arch::X86_64: return out + " x64";
    case Arch::X86: return out + " x86";
    case Arch::Aarch64: return out + " ARM64";
    case Arch::Riscv64: return out + " RISC-V";
    }
    return out;
}

// Reads a name from both ends. With identifier "app", "app-1.2.0-linux-x86_64.tar.gz" loses its
// suffix and "app-", leaving "1.2.0-linux-x86_64". The last two dash-separated parts are the
// platform and whatever precedes them is the version, so a version may itself contain dashes.
std::optional<AssetName> parse_asset_name(std::string_view file_name,
                                          std::span<const std::string> identifiers) {
    const Suffix* suffix = nullptr;
    for (const auto& s : kSuffixes) {
        if (file_name.ends_with(s.text)) {
            suffix = &s;
            break;
        }
    }
    if (!suffix) return std::nullopt;
    const auto stem = file_name.substr(0, file_name.size() - suffix->text.size());
    for (const auto& id : identifiers) {
        // The dash after the identifier is required, so "app" does not claim
        // "app2-1.2.0-linux-x86_64.deb". The length test comes first and keeps the index within
        // the stem.
        if (stem.size() <= id.size() || !stem.starts_with(id) || stem[id.size()] != '-') continue;
        const auto rest = stem.substr(id.size() + 1);
        const auto last_dash = rest.rfind('-');
        if (last_dash == std::string_view::npos) return std::nullopt;
        // With the last dash at 0, last_dash - 1 would wrap to the largest value and the search
        // would find the same dash again.
        const auto second_dash = last_dash == 0 ? std::string_view::npos
                                                : rest.rfind('-', last_dash - 1);
        if (second_dash == std::string_view::npos) return std::nullopt;
        const auto version = rest.substr(0, second_dash);
        // One identifier may begin another. For "app-pro-1.2.0-linux-x86_64.deb", "app" yields the
        // version "pro-1.2.0", which doesn't start with a digit, so the loop goes on and "app-pro"
        // can match.
        if (version.empty() || version[0] < '0' || version[0] > '9' || !version::parse(version)) {
            continue;
        }
        return AssetName{id, std::string(version),
                         std::string(rest.substr(second_dash + 1)), suffix->kind};
    }
    return std::nullopt;
}

std::optional<std::pair<const release::Asset*, AssetKind>>
pick_asset(const release::Release& release, std::span<const std::string> identifiers,
           Platform platform, std::span<const AssetKind> kinds) {
    std::vector<std::pair<const release::Asset*, AssetName>> read;
    // Assets whose names don't parse, such as checksum files, are left out here. The pointers
    // refer into release.assets, so the result is valid only as long as the release lives and its
    // list is unchanged.
    for (const auto& asset : release.assets) {
        if (auto name = parse_asset_name(asset.name, identifiers)) read.emplace_back(&asset, *name);
    }
    if (read.empty() || kinds.empty()) return std::nullopt;
    const auto texts = accepted(platform);
    // Kind outranks platform. If kinds is Msi then PortableZip on Windows x64, a windows-x86 .msi
    // is taken before a windows-x64 portable zip. Among equal matches the first in the release's
    // list wins.
    for (const auto kind : kinds) {
        for (const auto text : texts) {
            for (const auto& [asset, name] : read) {
                if (name.kind == kind && name.platform == text) return std::pair{asset, kind};
            }
        }
    }
    return std::nullopt;
}

} // namespace morvo_update::platform

namespace morvo_update {

quorvant_core::Result<std::optional<release::Release>, release::Error>
check_for_update(const AppIdentity& identity, http::Http& client, std::string_view running_version,
                 const release::Service& service) {
    const auto address = service.api_base + "/repos/" + identity.repository + "/releases?per_page=30";
    const auto answer = QV_TRY(client.get_api(address));
    using Kind = http::ApiAnswer::Kind;
    // An empty result means there is nothing to offer. An unchanged list and a missing repository
    // both end that way, while a reached request limit is reported as an error.
    if (answer.kind == Kind::NotModified || answer.kind == Kind::NotFound) return std::nullopt;
    if (answer.kind == Kind::RateLimited) {
        return std::unexpected(release::Error("GitHub's request limit was reached"));
    }
    auto best = QV_TRY(release::parse_github_release_list(answer.text, service,
                                                          identity.repository, false));
    if (!best || !best->version) return std::nullopt;
    const auto running = version::parse(running_version);
    // If the running version can't be parsed there is nothing to compare with, so no update is
    // offered. An equal or older release is not offered either.
    if (!running || !version::newer(*best->version, *running)) return std::nullopt;
    return best;
}

} // namespace morvo_update
