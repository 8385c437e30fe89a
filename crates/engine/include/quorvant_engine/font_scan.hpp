#pragma once
// The font files installed for the user that text editing may embed, found within fixed limits.

#include <filesystem>
#include <string>
#include <vector>

namespace quorvant_engine::text_fonts {

struct FontFile {
    std::filesystem::path path;
    std::string family;
    std::string postscript_name;
};

// /usr/share/fonts and /usr/local/share/fonts, then, when HOME is set, $XDG_DATA_HOME/fonts
// (else ~/.local/share/fonts) and ~/.fonts. The user's folders come last because the scan
// takes the last folder first, so its path budget reaches them before the system's.
std::vector<std::filesystem::path> installed_directories();

// The embeddable TrueType/OpenType files in and under `folders` (at most 4 levels down, 4,096
// paths, 16 MiB a file, 64 MiB in all; links never followed), sorted by PostScript name, then
// path. Never fails: whatever cannot be read is left out.
std::vector<FontFile> discover(const std::vector<std::filesystem::path>& folders);

}  // namespace quorvant_engine::text_fonts
