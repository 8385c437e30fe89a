/*
 * Runs the quit path inside single harness frames and compares the window commands those frames
 * sent. A close request is set as a window fact before the step, the frame reacts to it, and
 * kinds() then reads the result from the harness output. The expected lists also fix the order of
 * the commands.
 */
#include "morvo_quit/close.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace close_test {

namespace {

using quorvant_toolkit::Context;
using quorvant_toolkit::Harness;
using quorvant_toolkit::Ui;
using quorvant_toolkit::WindowCommand;
using Kind = WindowCommand::Kind;

std::vector<Kind> kinds(const Harness& h) {
    std::vector<Kind> out;
    for (const auto& c : h.output().platform.commands) out.push_back(c.kind);
    return out;
}

// A frame that runs the application's check, then the quit path, as the application's logic
// does.
struct Frame {
    bool unsaved = false;
    bool handled = false;
    void run(Context& ctx) {
        // This check has to come before on_close_request, which looks for a CancelClose already
        // sent in this frame. The other way round, Exit would be sent before the application could
        // object.
        if (ctx.window().close_requested && unsaved) {
            ctx.send_command(WindowCommand::cancel_close());  // and open the save prompt
        }
        handled = morvo_quit::close::on_close_request(ctx);
    }
};

void set_close_requested(Harness& h, bool on) {
    // The facts are copied, changed and written back whole, so the others keep their values; the
    // next step sees the change.
    auto facts = h.ctx().window();
    facts.close_requested = on;
    h.ctx().set_window_facts(facts);
}

TEST(Quit, CloseRequestBecomesTheEndOfTheRunAfterTheFrame) {
    Frame frame;
    Harness h([&](Ui& ui) { frame.run(ui.ctx()); });
    h.step();
    EXPECT_FALSE(frame.handled);
    EXPECT_TRUE(kinds(h).empty());

    set_close_requested(h, true);
    h.step();
    EXPECT_TRUE(frame.handled);
    // The window's own close is cancelled; the run ends once the frame has returned.
    EXPECT_EQ(kinds(h), (std::vector<Kind>{Kind::Exit, Kind::CancelClose}));
}

TEST(Quit, UnsavedWorkKeepsTheWindow) {
    Frame frame;
    frame.unsaved = true;
    Harness h([&](Ui& ui) { frame.run(ui.ctx()); });
    set_close_requested(h, true);
    h.step();
    EXPECT_FALSE(frame.handled);
    // A single CancelClose, the application's own: the quit path adds neither a second one nor an
    // Exit.
    EXPECT_EQ(kinds(h), std::vector<Kind>{Kind::CancelClose});
}

TEST(Quit, MenuEventsOtherThanQuitSendNothing) {
    struct Row {
        const char* id;
        bool handled;
    };
    // The id must match exactly; a trailing space is enough to miss.
    const Row rows[] = {{"morvo-quit.quit", true},
                        {"morvo-menu.hide", false},
                        {"morvo-quit.quit ", false},
                        {"", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        bool handled = false;
        Harness h([&](Ui& ui) { handled = morvo_quit::close::on_menu_event(ui.ctx(), r.id); });
        h.step();
        EXPECT_EQ(handled, r.handled);
        EXPECT_EQ(kinds(h), r.handled ? std::vector<Kind>{Kind::Close} : std::vector<Kind>{});
    }
}

}  // namespace

}  // namespace close_test
