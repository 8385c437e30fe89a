#pragma once
// The system clipboard: text, PNG images and file lists.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"

namespace quorvant_toolkit {

struct ClipboardError {
    enum class Kind : std::uint8_t { NoDisplay, ToolMissing, Failed, Empty };
    Kind kind = Kind::Failed;
    std::string detail;
    std::string message() const;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual quorvant_core::Result<std::string, ClipboardError> text() = 0;
    virtual quorvant_core::Result<void, ClipboardError> set_text(const std::string& text) = 0;
    virtual quorvant_core::Result<std::vector<std::uint8_t>, ClipboardError> png() = 0;
    virtual quorvant_core::Result<void, ClipboardError> set_png(std::vector<std::uint8_t> png) = 0;
    // `text/uri-list` of file paths (each written as a file:// URI).
    virtual quorvant_core::Result<void, ClipboardError> set_files(
        const std::vector<std::string>& paths) = 0;
    // The local files a `text/uri-list` on the clipboard names, in its order (other URIs and
    // comment lines are left out). Empty when it holds no such list.
    virtual quorvant_core::Result<std::vector<std::string>, ClipboardError> files() {
        return std::unexpected(ClipboardError{ClipboardError::Kind::Empty, {}});
    }
};

// The local paths of a `text/uri-list` (RFC 2483): file URIs with no host or "localhost",
// percent-decoded; other URIs, comments and a path with a NUL in it are left out.
std::vector<std::string> paths_of_uri_list(std::string_view list);

// X11 through the `xclip` tool (argument vectors, no shell). Needs DISPLAY.
std::shared_ptr<Clipboard> make_xclip_clipboard();
// In-memory, for tests.
std::shared_ptr<Clipboard> make_fake_clipboard();

}  // namespace quorvant_toolkit
