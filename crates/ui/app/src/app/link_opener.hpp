#pragma once
// Web and mail addresses handed to the desktop's opener (xdg-open) on a thread of their own, so
// the frame never waits for it, and what the window hears back: an opener that ran but did not
// open the address is reported instead of passing for success.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvant_ui::platform::open_worker {
class RepaintLink;
}

namespace quorvant_ui::app {
class QuorvantApp;
// Reports, on the frame, each opener that did not open an address this window handed it.
void report_link_failures(QuorvantApp& app);
}  // namespace quorvant_ui::app

namespace quorvant_ui::app::link_opener {

// Runs `program` (looked up on the search path) with the address as its only argument, never
// through a shell, with no input and its output discarded, and waits for it. Its exit status:
// 0 when it opened the address, 127 when it could not be run, 128 + N when signal N ended it.
int run_opener(const char* program, const std::string& address);

// Hands `address` to the opener; when it does not open it, its status is kept for the window
// whose repaint link this is, and a frame is asked for.
void open(const std::shared_ptr<platform::open_worker::RepaintLink>& link, std::string address);

// The statuses kept for that window since the last call, oldest first.
std::vector<int> take(const platform::open_worker::RepaintLink* link);

// How an address reaches the opener: by default on a new thread, through run_opener with
// "xdg-open"; `finished` gets the status, on whatever thread. Tests put a stand-in in place.
using Start = std::function<void(std::string address, std::function<void(int status)> finished)>;
Start exchange_start(Start start);

}  // namespace quorvant_ui::app::link_opener
