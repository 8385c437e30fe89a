#pragma once
// What the command line asks of the new window, and how its arguments are read.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant {

struct Launch {
    // File arguments in command-line order, after file-URL conversion, rejoining of split
    // names and conversion to absolute paths. Bytes as the system gave them: Linux file names
    // need not be UTF-8, and a replaced name could not be opened.
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> view_options;  // (name, value)
    std::optional<std::string> control_file;
    bool create_images = false;
    // --new-window: neither hand the files to a running copy nor take later launches' files.
    bool new_window = false;
    // Whether the window content runs under a see-through title bar; no Linux window manager
    // offers one, so the window keeps its own title bar.
    bool content_under_title_bar = false;
};

// What `-h`, `--help` and `--version` ask for: print this text and a line feed, then exit 0.
struct PrintAndExit {
    std::string text;
};

// The 715-byte usage text, without a final line feed.
std::string_view usage_text();

// Reads the arguments after the program's own name.
std::variant<Launch, PrintAndExit> read_arguments(std::span<const std::string> args);

// A "file://" argument as a path: "localhost" dropped, percent escapes decoded. None when the
// argument stays as it was (no absolute path, or decoded bytes that are not UTF-8).
std::optional<std::string> file_url_path(std::string_view arg);

// Joins arguments that a caller split at spaces back into the existing regular file they name,
// trying the longest join (at most 32 arguments) first.
void rejoin_split_names(std::vector<std::string>& files);

// Makes every file argument absolute without touching the file system ("." dropped, ".." and
// links kept); an argument that cannot be made absolute stays as it was.
void make_absolute(std::vector<std::string>& files);

enum class RendererChoice { Default, Gpu, OpenGl };
// The reading of QUORVANT_RENDERER (nullptr when unset): trimmed and lower-cased, "gl",
// "opengl" or "gl2" give OpenGl, "gl3" gives Gpu, anything else Default.
RendererChoice renderer_choice(const char* value);

inline constexpr std::string_view kGpuName = "gl3";
inline constexpr std::string_view kOpenGlName = "gl2";

}  // namespace quorvant
