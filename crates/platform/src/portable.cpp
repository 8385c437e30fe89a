/*
 * Derives space-free names from an application's name and looks in a folder for a marker file,
 * either portable.txt or the compact name plus .portable.
 */
#include "quorvant_platform/portable.hpp"

#include <sys/stat.h>

namespace quorvant_platform::portable {

std::string compact_name(std::string_view app_name) {
    std::string out;
    for (char c : app_name) {
        if (c != ' ') out += c;
    }
    return out;
}

std::string data_folder_name(std::string_view app_name) {
    return compact_name(app_name) + "Data";
}

std::optional<std::filesystem::path> find_marker(const std::filesystem::path& folder,
                                                 std::string_view app_name) {
    const std::string names[] = {"portable.txt", compact_name(app_name) + ".portable"};
    for (const std::string& name : names) {
        const std::filesystem::path p = folder / name;
        struct stat st {};
        // stat follows symbolic links, so a link to a regular file counts, while a folder of that
        // name does not.
        if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return p;
    }
    return std::nullopt;
}

} // namespace quorvant_platform::portable
