/*
 * Checks that events queued from outside wait until somebody drains them, and that a drain takes
 * them out. connect() is given the wake-up and returns the drain; queue() calls the wake-up while
 * connected, and a quit first ends the modal panel. Signals to end the process take the same path,
 * by way of a listening thread.
 */
#include "quorvant/apple_events.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace apple_events_test {

namespace {

using namespace quorvant::apple_events;

TEST(AppleEvents, EventsWaitForConnectAndDrainOnce) {
    AppleEvents events;
    // Before connect (the launch's own events): queued without a wake-up.
    events.queue(OpenDocuments{{"/a.pdf", "/b.pdf"}});
    int wakes = 0;
    auto drain = events.connect([&] { ++wakes; });
    EXPECT_EQ(wakes, 0);
    events.queue(Quit{});
    EXPECT_EQ(wakes, 1);
    auto got = drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], Event(OpenDocuments{{"/a.pdf", "/b.pdf"}}));
    EXPECT_EQ(got[1], Event(Quit{}));
    EXPECT_TRUE(drain().empty());
    // After disconnect the window is gone: events wait, nobody is woken.
    events.disconnect();
    events.queue(Quit{});
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(drain().size(), 1u);
}

TEST(AppleEvents, QuitEndsTheModalPanelFirst) {
    AppleEvents events;
    std::vector<std::string> order;
    events.set_end_modal([&] { order.push_back("end modal"); });
    auto drain = events.connect([&] { order.push_back("wake"); });
    events.queue(OpenDocuments{{"/x.pdf"}});
    events.queue(Quit{});
    // The documents wake the window and leave the panel alone; the quit ends it before its own
    // wake-up.
    EXPECT_EQ(order, (std::vector<std::string>{"wake", "end modal", "wake"}));
    EXPECT_EQ(drain().size(), 2u);
}

TEST(AppleEvents, QuitSignalsBecomeQuitEvents) {
    // Has to come before the listening thread: threads inherit the signal mask, and an unblocked
    // SIGTERM would end the test process.
    block_quit_signals();
    AppleEvents events;
    std::atomic<int> wakes{0};
    auto drain = events.connect([&] { ++wakes; });
    events.listen_for_signals();
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        // Each signal is waited for on its own, up to 3000 times 10 ms or 30 seconds, before the
        // next is sent.
        int before = wakes.load();
        ASSERT_EQ(::kill(::getpid(), sig), 0);
        // Generous: the signal thread may be slow to run on a loaded machine.
        for (int i = 0; i < 3000 && wakes.load() == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(wakes.load(), before + 1) << sig;
    }
    auto got = drain();
    ASSERT_EQ(got.size(), 3u);
    for (const auto& e : got) EXPECT_TRUE(std::holds_alternative<Quit>(e));
}

}  // namespace

}  // namespace apple_events_test
