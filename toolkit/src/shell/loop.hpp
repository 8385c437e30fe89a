#pragma once
// The pass loop, apart from SDL so that its waiting can be tested with a fake clock: a pass
// runs only on input, a due repaint request or animation; otherwise the loop waits with no
// deadline.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/context.hpp"

namespace quorvant_toolkit {

class LoopIo {
public:
    virtual ~LoopIo() = default;
    // Blocks until the window system has something or the clock reaches `deadline` (seconds on
    // the loop clock); none waits for input only.
    virtual void wait(std::optional<double> deadline) = 0;
    virtual bool has_pending() = 0;
    // Moves what arrived into `raw` (events, size, scale, focus); true when anything did.
    virtual bool collect(RawInput& raw) = 0;
    // Called before the app's hooks, to set the window facts of the pass.
    virtual void before_pass(Context& ctx) { (void)ctx; }
    // Draws and carries out the pass's output.
    virtual void present(Context& ctx, FullOutput& out) = 0;
    virtual bool should_quit() = 0;
    // The window's own record (position and size), written to the store before each save.
    virtual std::optional<std::string> window_record() { return std::nullopt; }
};

// Whether a pass's output may go unpresented: nothing was presented yet, the pass drew nothing,
// asked for nothing to be shown or read back and wants the next pass at once. Such a pass only
// prepares (an application installing its fonts); swapping its bare background would hold
// back the first frame that shows something. Its textures are still uploaded.
bool blank_first_pass(bool presented_before, const FullOutput& out);

class Loop {
public:
    Loop(Context& ctx, App& app, LoopIo& io, Store* store, std::function<double()> clock);
    // One round: wait as needed, then run a pass when there is a reason to. Returns false once
    // the window should close.
    bool iterate();
    // Runs the first pass unconditionally (the window's first picture).
    void first_pass();
    std::uint64_t passes() const { return passes_; }
    // Writes the store: the app's save hook, the window record, persisted memory; with
    // `in_background` the file is written on the store's worker and this returns at once.
    void save(bool in_background = false);

private:
    void pass(RawInput raw);

    Context& ctx_;
    App& app_;
    LoopIo& io_;
    Store* store_;
    std::function<double()> clock_;
    std::uint64_t passes_ = 0;
    double last_save_ = 0;
    // Input that came after a second Tab in one frame, for the next pass.
    std::vector<Event> held_;
};

}  // namespace quorvant_toolkit
