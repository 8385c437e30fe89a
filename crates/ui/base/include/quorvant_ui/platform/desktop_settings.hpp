#pragma once
// What the desktop says about its appearance and motion, read through the desktop's settings
// portal on a thread of its own and kept: the frame reads the kept answers and never waits.
// A desktop without the portal (or without a session bus) leaves both unknown.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvant_ui::platform::desktop_settings {

struct Answers {
    std::optional<bool> dark;           // the colour scheme: dark, light, or no preference
    std::optional<bool> reduce_motion;  // animations switched off in the desktop
    friend bool operator==(const Answers&, const Answers&) = default;
};

class Reader {
public:
    // `bus`: the address of the bus to ask; none: the session bus the environment names
    // (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus). Starts nothing yet.
    explicit Reader(std::optional<std::string> bus = std::nullopt);
    ~Reader();  // ends the worker (a reading in progress takes at most a second)
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Asks for a fresh reading and returns at once; the first call starts the worker
    // ("quorvant-settings"). Any thread.
    void refresh();
    // The answers of the last finished reading. Any thread.
    Answers answers() const;
    // Called on the worker whenever a reading changed the answers (the window asks for a frame).
    void set_on_change(std::function<void()> on_change);
    // The number of finished readings (tests wait for it).
    std::uint64_t readings() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// The reader of this process, made on first use.
Reader& process_reader();

}  // namespace quorvant_ui::platform::desktop_settings
