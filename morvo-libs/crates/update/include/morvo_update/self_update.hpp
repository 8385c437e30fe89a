#pragma once
// What kind of installation is running, which version it is, and one update: the release file
// that fits the installation is chosen, tied to the release, verified against its published
// SHA-256, downloaded, installed in place, and the new copy is started once this process ends.
// A copy owned by a system package is never touched: it cannot update itself, and no package
// tool, sudo or pkexec is ever started.

#include "morvo_update/http.hpp"
#include "morvo_update/identity.hpp"
#include "morvo_update/paths.hpp"
#include "morvo_update/platform.hpp"
#include "morvo_update/protocol.hpp"
#include "morvo_update/release.hpp"
#include "morvo_update/version.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvo_update::self_update {

using Error = std::string;

struct AppBundle {
    std::filesystem::path path;
    bool operator==(const AppBundle&) const = default;
};
struct WindowsInstaller {
    std::filesystem::path path;
    bool operator==(const WindowsInstaller&) const = default;
};
struct PortableZip {
    std::filesystem::path path;
    bool operator==(const PortableZip&) const = default;
};
struct AppImage {
    std::filesystem::path path;
    bool operator==(const AppImage&) const = default;
};
struct SystemPackage {
    std::string package;
    platform::AssetKind kind = platform::AssetKind::Deb;
    bool operator==(const SystemPackage&) const = default;
};
struct Flatpak {
    bool operator==(const Flatpak&) const = default;
};
struct Standalone {
    std::filesystem::path path;
    bool operator==(const Standalone&) const = default;
};

using Install = std::variant<AppBundle, WindowsInstaller, PortableZip, AppImage, SystemPackage,
                             Flatpak, Standalone>;

// The release file kind an installation takes.
platform::AssetKind kind_of(const Install& install);

// The record of the last self-update in the data folder.
inline constexpr std::string_view kRecordName = "self-update.txt";
// Where the package manager lists the files each installed package owns.
inline constexpr std::string_view kDpkgInfo = "/var/lib/dpkg/info";

// The running installation (/proc/self/exe); none for a development build (a CMakeCache.txt in
// a folder above the executable, unless MORVO_UPDATE_DEV is set) or when the executable can't
// be located.
std::optional<Install> current(const AppIdentity& app);
// The same for the executable at `exe`, with the package manager's lists in `dpkg_info`.
std::optional<Install> classify(const AppIdentity& app, const std::filesystem::path& exe,
                                const std::filesystem::path& dpkg_info);

// The running version: {ID}_PRETEND_VERSION, else DUNEMILL_LAUNCHER_PRETEND_VERSION (the first
// present), when it reads as a version; else the compiled text's version.
std::optional<version::Version> current_version(const AppIdentity& app,
                                                std::string_view compiled);

struct UpdateArgs {
    const AppIdentity& app;
    const Install& install;
    const release::Release& release;
    platform::Platform platform;
    http::Http& client;
    const paths::Paths& paths;
    const http::Control& control;
    std::function<void(const protocol::JobPhase&)> on_phase;
    std::function<quorvant_core::Result<void, Error>()> before_install;
    std::optional<std::string> running_version;
};

// One update; every failure is one sentence, and the running copy is left as it was.
quorvant_core::Result<void, Error> update(const UpdateArgs& args);

// Extracts the archive's entry for the executable `exe` beside it and renames it over `exe`.
quorvant_core::Result<void, Error> replace_standalone(const AppIdentity& app,
                                                      const std::filesystem::path& exe,
                                                      const std::filesystem::path& archive);

// Runs `command` once process `pid` has ended (or after about 60 s), from a detached /bin/sh.
quorvant_core::Result<void, Error> relaunch_after_exit(std::uint32_t pid,
                                                       const std::vector<std::string>& command);

// The waiting shell's script: its first argument is the process id, the rest the command.
inline constexpr std::string_view kRelaunchScript =
    "pid=$1; shift; i=0; while kill -0 \"$pid\" 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; "
    "i=$((i+1)); done; exec \"$@\"";

} // namespace morvo_update::self_update
