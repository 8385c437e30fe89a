// Reading the files a user hands to the window, and the names they show (platform/files.hpp).
#include "quorvant_ui/platform/files.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_platform/read_file.hpp"

#include <cstring>
#include <utility>

namespace quorvant_ui::app::files {

// Turns the reader's error kinds into text for the user; a system error uses the message for its
// errno value.
quorvant_core::Result<std::vector<std::uint8_t>, std::string> read_regular_file(
    const std::string& path, std::uint64_t limit) {
    auto data = quorvant_platform::read_regular_file(path, limit);
    if (data) return std::move(*data);
    switch (data.error().kind) {
        case quorvant_platform::ReadFileError::Kind::System:
            return std::unexpected(std::string(std::strerror(data.error().code)));
        case quorvant_platform::ReadFileError::Kind::NotRegularFile:
            return std::unexpected(std::string("not a regular file"));
        case quorvant_platform::ReadFileError::Kind::TooLarge:
            return std::unexpected(std::string("the file is too large"));
    }
    // Reaching this is undefined behaviour, so a new error kind needs its own case above.
    std::unreachable();
}

std::string display_name(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // The last part is the name: "/docs/a.pdf/" has lost its final slash by now and gives "a.pdf".
    // A path without a slash is kept whole.
    auto slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    // Meant for showing: the result may differ from the bytes on disk, so files are opened by
    // their path.
    return quorvant_core::utf8::lossy(path);
}

}  // namespace quorvant_ui::app::files
