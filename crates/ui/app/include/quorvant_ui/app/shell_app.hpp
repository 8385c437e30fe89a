#pragma once
// What start-up needs of the application object, and the system's events it hands over.
// QuorvantApp implements it; start-up (the executable) holds only this interface.

#include "quorvant_toolkit/app.hpp"
#include "quorvant_ui/control/control.hpp"
#include "quorvant_ui/persist/recovery.hpp"

#include "morvo_print/print.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_ui::app {

namespace system_events {

// Files the system, or a later launch, asks the running program to open, and the view options
// that launch was given (name and value, applied after the files as at start-up).
struct OpenDocuments {
    std::vector<std::string> paths;
    std::vector<std::pair<std::string, std::string>> options;
    bool operator==(const OpenDocuments&) const = default;
};
// The system asks the program to quit (a quit signal on Linux).
struct Quit {
    bool operator==(const Quit&) const = default;
};
using Event = std::variant<OpenDocuments, Quit>;

// Returns every queued event, oldest first, and leaves the queue empty. Main thread.
using Drain = std::function<std::vector<Event>()>;

}  // namespace system_events

class ShellApp : public quorvant_toolkit::App {
public:
    // The default of the preference that reopens the last session (a stored one overrides it).
    virtual void set_reopen_last_session(bool on) = 0;
    // Applies the stored preferences and session state (JSON text).
    virtual void restore(std::string_view stored) = 0;
    // The store's "window" text, kept for the application's own use.
    virtual void set_stored_window(std::optional<std::string> text) = 0;
    virtual void set_content_under_title_bar(bool on) = 0;
    // The open-documents and quit events, drained once per frame in logic().
    virtual void set_event_drain(system_events::Drain drain) = 0;
    // The current notice, the message shown to the user.
    virtual void set_notice(std::string text) = 0;
    // How the application lists the printing system's destinations (it lists none without).
    // The printing system's destinations; nothing when it could not be asked.
    using PrinterListing = std::function<std::optional<std::vector<morvo_print::Printer>>()>;
    virtual void set_printer_listing(PrinterListing) {}
    // The application has decided to close its window (nothing can stop it any more).
    virtual bool is_quitting() const { return false; }
    // Turns crash recovery on for the run over the folder's store (offers what it holds).
    virtual void enable_recovery(quorvant_ui::persist::recovery::RecoveryStore) {}
    // Reopens the previous session's documents when the preference asks for it.
    virtual void reopen_last_files(const std::vector<std::string>& files) = 0;
    // Opens a file given on the command line (bytes as the system gave them).
    virtual void open_path(const std::string& path) = 0;
    // Starts putting the images in one PDF; a text to show when that cannot start.
    virtual std::optional<std::string> begin_image_import_paths(
        const std::vector<std::string>& images) = 0;
    // Applies a view option from the command line; the reason when it does not apply.
    virtual std::optional<std::string> set_option(std::string_view name,
                                                  std::string_view value) = 0;
    // What ends the file dialog on screen when the program is asked to quit; safe to call
    // from any thread, also after the application has gone. None: nothing to end.
    virtual std::function<void()> dialog_ender() { return {}; }
    // Attaches the UI control channel to the window of `ctx`: the application keeps the frame
    // half and answers, from its frames, the requests of the client half it returns. By
    // default nobody answers, and every request hears "the app has closed".
    virtual control::ControlClient attach_control(quorvant_toolkit::Context& ctx) {
        return control::attach(ctx).client;
    }
};

}  // namespace quorvant_ui::app
