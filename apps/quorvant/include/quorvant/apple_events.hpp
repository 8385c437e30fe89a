#pragma once
// The system's requests to open documents and to quit, queued for the window's frame.
//
// On Linux the quit request is a signal: SIGTERM, SIGHUP and SIGINT are blocked in every thread
// and taken by one thread with sigwait, which queues Quit and wakes the window. Files reach a
// running window from later launches (hand_off.hpp), through `offer_documents`.

#include "quorvant_ui/app/shell_app.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace quorvant::apple_events {

// The events are the application's own system events.
using quorvant_ui::app::system_events::Drain;
using quorvant_ui::app::system_events::Event;
using quorvant_ui::app::system_events::OpenDocuments;
using quorvant_ui::app::system_events::Quit;

// Blocks the quit signals in the calling thread; called first thing on the main thread, so
// every thread started later inherits the mask.
void block_quit_signals();

class AppleEvents {
public:
    AppleEvents();
    ~AppleEvents();  // stops the signal thread
    AppleEvents(const AppleEvents&) = delete;
    AppleEvents& operator=(const AppleEvents&) = delete;

    // Starts the thread that turns quit signals into Quit. The signals must already be
    // blocked (block_quit_signals).
    void listen_for_signals();

    // Sets the wake callback (asks the toolkit to repaint the window, so that an idle window
    // runs a frame that drains the queue) and returns the drain function.
    Drain connect(std::function<void()> wake);
    // Drops the wake callback when its window has gone; events wait for the next connect.
    void disconnect();

    // Ends whatever modal panel is showing (the file dialog's process) before Quit is queued.
    void set_end_modal(std::function<void()> end_modal);

    // Queues an event and wakes the window. Any thread.
    void queue(Event event);

    // Queues a later launch's files and wakes the window; false, with nothing queued, once the
    // window has begun to quit, so that launch opens a window of its own. Any thread.
    bool offer_documents(OpenDocuments documents);
    // The window has begun to quit: later launches are refused from now on, and the callback
    // set below runs (once). Any thread.
    void stop_taking_documents();
    void set_on_stop_taking(std::function<void()> fn);

private:
    struct Pending;
    std::shared_ptr<Pending> pending_;
    std::thread signal_thread_;
};

}  // namespace quorvant::apple_events
