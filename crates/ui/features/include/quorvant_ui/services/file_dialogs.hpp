#pragma once
// The file and folder dialogs a screen asks for. A request shows at once or waits for the
// dialog on screen; its answer arrives on a later frame, through the services again.

#include <functional>
#include <string>

namespace quorvant_ui::platform::pickers {
struct Ask;
struct DocGuard;
}

namespace quorvant_ui::services {

struct Workbench;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // A continuation that wants one path: the first chosen, its bytes as the file system gave
    // them. A cancelled dialog calls nothing.
    using OnePath = std::function<void(Workbench&, const std::string& path)>;
    // Asks; the answer is used only while `guard` still holds.
    virtual void ask_one(platform::pickers::Ask ask, platform::pickers::DocGuard guard,
                         OnePath then) = 0;
    // Asks for files to open as documents.
    virtual void open_files() = 0;
};

}  // namespace quorvant_ui::services
