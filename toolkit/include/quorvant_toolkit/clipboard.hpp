#pragma once
// The system clipboard: text, PNG images and file lists.

#include <cstdint>
#include <memory>
#include <string>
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
};

// X11 through the `xclip` tool (argument vectors, no shell). Needs DISPLAY.
std::shared_ptr<Clipboard> make_xclip_clipboard();
// In-memory, for tests.
std::shared_ptr<Clipboard> make_fake_clipboard();

}  // namespace quorvant_toolkit
