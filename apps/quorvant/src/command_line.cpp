/*
 * Turns the command line into a Launch, or into text to print before exiting, and tidies the file
 * names it collected. File URLs are decoded while the arguments are read; the other helpers then
 * work on the list in place. Rejoining split names belongs before making them absolute, since a
 * folder put in front of each piece would spoil the joined name.
 */
#include "quorvant/command_line.hpp"

#include "quorvant/logging.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_platform/dirs.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>

namespace quorvant {
namespace {

constexpr std::string_view kUsage =
    "Usage: quorvant [options] [files\u2026]\n"
    "\n"
    "Opens the files in Kestrelon PDF, an open-source PDF workbench.\n"
    "\n"
    "Options:\n"
    "  --new-window                open a window of its own instead of passing the files to a "
    "running Quorvant\n"
    "  --create-images [images\u2026]   put the images in one PDF and ask for the page DPI\n"
    "  --control <file>            enable the UI control channel (quorvant-cli ui --control "
    "<file> \u2026)\n"
    "  --page N, --zoom 150, --layout continuous, --theme dark, \u2026\n"
    "                              any setting of quorvant-cli ui set, applied once the files "
    "are open\n"
    "  -h, --help                  print this and exit\n"
    "  --version                   print the version and exit\n"
    "\n"
    "To drive a running Quorvant window from a script, use quorvant-cli ui (quorvant-cli ui "
    "--help).";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// stat follows symbolic links, so a link to a regular file counts, while folders and missing paths
// do not.
bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string_view usage_text() { return kUsage; }

std::optional<std::string> file_url_path(std::string_view arg) {
    constexpr std::string_view kScheme = "file://";
    if (!arg.starts_with(kScheme)) return std::nullopt;
    std::string_view rest = arg.substr(kScheme.size());
    if (rest.size() >= 9 && rest.starts_with("localhost")) rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    std::string out;
    out.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // A percent sign without two hex digits after it is kept as it stands, so "100%" and "%zz"
        // pass through unchanged.
        if (rest[i] == '%' && i + 2 < rest.size()) {
            int hi = hex_value(rest[i + 1]), lo = hex_value(rest[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(rest[i]);
    }
    // The check comes after decoding because escapes can produce any byte; a lone %FF, for
    // example, is refused here.
    if (!quorvant_core::utf8::is_valid(out)) return std::nullopt;
    return out;
}

// The span must leave out the program name, which would otherwise be taken for a file. Help and
// version return at once and drop whatever was read before them.
std::variant<Launch, PrintAndExit> read_arguments(std::span<const std::string> args) {
    Launch launch;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") return PrintAndExit{std::string(kUsage)};
        if (a == "--version") return PrintAndExit{fmt::format("quorvant {}", logging::version())};
        if (a == "--control") {
            if (i + 1 < args.size()) {
                launch.control_file = args[++i];
            } else {
                // A trailing --control with no path also cancels one given earlier.
                launch.control_file.reset();
            }
        } else if (a == "--new-window") {
            launch.new_window = true;
        } else if (a == "--create-images") {
            launch.create_images = true;
        } else if (a.starts_with("--")) {
            std::string_view name = a;
            while (name.starts_with("--")) name.remove_prefix(2);
            // Any other option takes the next argument as its value, even one that begins with
            // dashes: "--page 3" gives the pair page and 3. As the last argument it gets an empty
            // value.
            std::string value = i + 1 < args.size() ? args[++i] : std::string();
            launch.view_options.emplace_back(std::string(name), std::move(value));
        } else if (a.starts_with("file://")) {
            auto path = file_url_path(a);
            // A URL that cannot be turned into a path is kept as typed, so the file is still
            // listed instead of silently vanishing.
            launch.files.push_back(path ? *path : a);
        } else {
            launch.files.push_back(a);
        }
    }
    return launch;
}

// Repairs names that were split at spaces. If "/a/My big file.pdf" exists, the entries "/a/My",
// "big" and "file.pdf" become that one entry. An entry that is already a regular file is left
// alone, and so is one for which no join matches.
void rejoin_split_names(std::vector<std::string>& files) {
    std::size_t i = 0;
    while (i < files.size()) {
        if (is_regular_file(files[i])) {
            ++i;
            continue;
        }
        std::size_t remaining = files.size() - i;
        if (remaining >= 2) {
            // The longest join is tried first, so a shorter name that also exists does not win.
            // The limit of 32 pieces bounds the number of file checks per entry.
            for (std::size_t k = std::min<std::size_t>(32, remaining); k >= 2; --k) {
                std::string joined = files[i];
                for (std::size_t j = 1; j < k; ++j) joined += " " + files[i + j];
                if (is_regular_file(joined)) {
                    files[i] = std::move(joined);
                    files.erase(files.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                files.begin() + static_cast<std::ptrdiff_t>(i + k));
                    break;
                }
            }
        }
        ++i;  // past the joined entry (now standing alone at i) or the unchanged one
    }
}

void make_absolute(std::vector<std::string>& files) {
    for (auto& f : files) {
        // An entry for which no absolute form is found stays as it was.
        if (auto abs = quorvant_platform::dirs::lexical_absolute(f)) f = abs->native();
    }
}

// Ignores surrounding white space and ASCII case, so " OpenGL\n" selects OpenGl. Null, empty and
// unknown values all give Default. The named constants are compared with lowered text and
// therefore match only if they are lower case themselves.
RendererChoice renderer_choice(const char* value) {
    if (!value) return RendererChoice::Default;
    std::string_view v = value;
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!v.empty() && space(v.front())) v.remove_prefix(1);
    while (!v.empty() && space(v.back())) v.remove_suffix(1);
    std::string lower(v);
    for (auto& c : lower) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    if (lower == "gl" || lower == "opengl" || lower == kOpenGlName) return RendererChoice::OpenGl;
    if (lower == kGpuName) return RendererChoice::Gpu;
    return RendererChoice::Default;
}

}  // namespace quorvant
