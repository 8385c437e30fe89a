#include "quorvant_platform/dirs.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace quorvant_platform::dirs {

std::optional<std::filesystem::path> app_data_dir(std::string_view app_name) {
    namespace fs = std::filesystem;
    // A relative XDG_DATA_HOME is to be ignored, as the base-directory rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return fs::path(xdg) / app_name;
    }
    const char* home = std::getenv("HOME");
    if (!home || *home == '\0') return std::nullopt;
    return fs::path(home) / ".local" / "share" / app_name;
}

std::optional<std::filesystem::path> clipboard_dir(const std::filesystem::path* portable_data) {
    namespace fs = std::filesystem;
    if (portable_data) return *portable_data / "Clipboard";
    // The copies are thrown away on every copy, so they belong with the caches. A relative
    // value would name a folder that moves with the working folder: ignored.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "Quorvant" / "Clipboard";
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return std::nullopt;
    return fs::path(home) / ".cache" / "Quorvant" / "Clipboard";
}

std::optional<std::filesystem::path> lexical_absolute(const std::filesystem::path& path,
                                                      const std::filesystem::path* base) {
    namespace fs = std::filesystem;
    if (path.empty()) return std::nullopt;
    fs::path joined;
    if (path.is_absolute()) {
        joined = path;
    } else {
        fs::path cwd;
        if (base) {
            cwd = *base;
        } else {
            std::error_code ec;
            cwd = fs::current_path(ec);
            if (ec) return std::nullopt;
        }
        if (!cwd.is_absolute()) return std::nullopt;
        joined = cwd / path;
    }
    fs::path out = "/";
    for (const auto& part : joined.relative_path()) {
        const auto& text = part.native();
        if (text.empty() || text == ".") continue;
        out /= part;
    }
    return out;
}

}  // namespace quorvant_platform::dirs
