#pragma once
// Release file names (identifier, version, platform words, kind) and the choice of the file that
// fits a platform and an installation kind.

#include "morvo_update/release.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvo_update::platform {

enum class AssetKind : unsigned char {
    Msi,
    PortableZip,
    Dmg,
    AppImage,
    Deb,
    Rpm,
    ArchPackage,
    Flatpak,
    Tarball,
};

// "Installer (.msi)", …, "Tarball (.tar.gz)".
std::string_view label(AssetKind kind);

enum class Os : unsigned char { Windows, MacOs, Linux, FreeBsd };
enum class Arch : unsigned char { X86_64, X86, Aarch64, Riscv64 };

struct Platform {
    Os os = Os::Linux;
    Arch arch = Arch::X86_64;
    bool operator==(const Platform&) const = default;
};

// The platform this program was built for.
Platform running();

// The platform texts a pair accepts, most preferred first; empty for a pair without files.
std::span<const std::string_view> accepted(Platform platform);

// As messages name it: "macOS", else the system and the architecture ("Linux x64").
std::string display_name(Platform platform);

struct AssetName {
    std::string app;
    std::string version;  // as written in the name
    std::string platform; // "linux-x86_64"
    AssetKind kind = AssetKind::Tarball;
    bool operator==(const AssetName&) const = default;
};

std::optional<AssetName> parse_asset_name(std::string_view file_name,
                                          std::span<const std::string> identifiers);

// The first kind, then the first accepted platform text, then the first listed asset.
std::optional<std::pair<const release::Asset*, AssetKind>>
pick_asset(const release::Release& release, std::span<const std::string> identifiers,
           Platform platform, std::span<const AssetKind> kinds);

} // namespace morvo_update::platform
