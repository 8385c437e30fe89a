#pragma once
// The real program's window run in this process on a private Xvfb display, with a script on a
// second thread that drives it as a user would (xdotool), reads what it shows through the
// accessibility tree, takes screenshots and, for facts the tree does not carry, asks the
// application on the main thread.

#include "quorvant/command_line.hpp"
#include "quorvant/shell_app.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/window.hpp"

#include "env_var.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_ui::app {
class QuorvantApp;
}

namespace quorvant_test {

struct DriverShared;

// What the script runs against. Every call is safe from the script's thread.
class Driver {
public:
    explicit Driver(std::shared_ptr<DriverShared> shared) : s_(std::move(shared)) {}

    const std::string& display() const;
    // The script asks for a frame every 40 ms unless told not to: a test of what the window
    // draws by itself (with no input and nothing asked of it) turns that off.
    void keep_frames_coming(bool on);
    // The frames drawn so far.
    std::uint64_t passes() const;
    // The window's X id (found once, by its title).
    const std::string& window();

    // The last published accessibility tree (nodes in pass order).
    std::vector<quorvant_toolkit::AccessNode> tree() const;
    // Waits until `pred` holds for a published tree; the node it returns (from the next tree
    // where that one still holds it: a new popup's rows settle there), or none on time-out.
    using Pick = std::function<const quorvant_toolkit::AccessNode*(
        const std::vector<quorvant_toolkit::AccessNode>&)>;
    std::optional<quorvant_toolkit::AccessNode> wait_node(const Pick& pick,
                                                          std::chrono::seconds limit);
    // Waits for a node of `role` whose label satisfies `match`.
    std::optional<quorvant_toolkit::AccessNode> wait_label(
        quorvant_toolkit::Role role, const std::function<bool(const std::string&)>& match,
        std::chrono::seconds limit);
    // Whether a label satisfying `match` was published in any pass since the start (toasts
    // stay up for a few seconds only).
    bool wait_label_ever(const std::function<bool(const std::string&)>& match,
                         std::chrono::seconds limit);

    // Every label and value published so far, for failure messages.
    std::string labels_seen() const;

    // Runs `fn` on the main thread before the application's next frame logic; false when the
    // window did not get to it within `limit`.
    bool on_main(const std::function<void(quorvant_ui::app::QuorvantApp&)>& fn,
                 std::chrono::seconds limit = std::chrono::seconds(60));
    // Polls `pred` on the main thread until it holds.
    bool wait_main(const std::function<bool(quorvant_ui::app::QuorvantApp&)>& pred,
                   std::chrono::seconds limit);
    // Waits until `pred` holds (polled on this thread).
    static bool wait(const std::function<bool()>& pred, std::chrono::seconds limit);
    // Lets a few frames pass (input reaches the application on the next frame).
    void settle(int frames = 4);
    // Waits until the active view shows `page` (from 0) with its text layer, then gives the
    // window the keyboard focus; false when the page never showed or there is no window.
    bool page_with_text_focused(std::uint64_t page, std::chrono::seconds limit);

    // xdotool with these arguments on this display; its exit status.
    int xdotool(const std::vector<std::string>& args);
    // A tool run with DISPLAY set to this display; standard output, or none when it failed.
    std::optional<std::string> tool_out(const std::vector<std::string>& args);
    // The window's pixels (straight RGBA), also written as a PNG file; none when none arrived.
    std::optional<quorvant_toolkit::Screenshot> screenshot(const std::string& png_path);

private:
    std::shared_ptr<DriverShared> s_;
    std::string window_;
};

// Where a point of a page (PDF points from the page's top-left corner, as the text layer and
// pdftotext's boxes give them) is in the window, through the active view's last frame; none
// when the page was not drawn. Main thread.
std::optional<quorvant_toolkit::Vec2> page_to_window(quorvant_ui::app::QuorvantApp& app,
                                                     std::uint64_t page, double x, double y);

// A word with its box on a page, as pdftotext -bbox-layout reads it, grouped in blocks.
struct BoxWord {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
std::vector<std::vector<BoxWord>> pdftotext_blocks(const std::string& file, int page);

// Words for comparing copied text: lower-case runs of letters and digits.
std::vector<std::string> words_of(std::string_view text);
// The word-bag F1 and the order similarity (2·LCS / total) of two word lists.
double word_f1(const std::vector<std::string>& a, const std::vector<std::string>& b);
double word_order(const std::vector<std::string>& a, const std::vector<std::string>& b);

struct RunOutcome {
    bool started = false;
    std::string error;  // the window run's error, or empty
};

// Runs the program's window for `launch` until `script` returns (then the window exits).
// `settings`: the folder of the program's store. `prepare`, when given, sees the application
// as soon as it is made, before any file opens (to put stand-in libraries into its session).
RunOutcome run_program(const std::string& display, const quorvant::Launch& launch,
                       const std::string& settings,
                       const std::function<void(Driver&)>& script,
                       const std::function<void(quorvant_ui::app::QuorvantApp&)>& prepare = {});

// Where a test writes its screenshots: QV_SCREENSHOT_DIR/<name> when set (to look at them),
// else `fallback`.
std::string screenshot_dir(const std::string& fallback, const std::string& name);

// Keeps the GL libraries loaded for the life of the test process (the leak checker cannot
// attribute what Mesa leaves behind when they are unloaded).
void pin_gl_libraries();

// A window test's own home and data folders, so the program never reads or writes the settings
// of the user running the tests; the GL libraries are pinned as above.
struct WindowHome {
    WindowHome() { pin_gl_libraries(); }
    quorvant_testkit::TempDir dir;
    EnvVar home{"HOME", dir.path().c_str()};
    EnvVar data{"XDG_DATA_HOME", dir.file("data").c_str()};
};

}  // namespace quorvant_test
