/*
 * Checks the queue between a view that lists wanted pages and the workers that render them. A
 * request goes from pending to in flight when popped, and its result then waits until it is taken;
 * replacing the list can drop it at any of these stages. The tests play both sides, mostly on one
 * thread, and start a second thread where a call has to block. A request must be popped before its
 * result is sent, so most tests begin with a replace followed by pops. Small helpers build
 * requests and results, and drain the pending list.
 */
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_render/work_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace work_queue_test {

namespace {

using namespace quorvant_render::raster;
using namespace quorvant_render::raster::work_queue;

// The other fields keep their defaults, so two calls with the same page and scale give equal keys.
// Tests use this to name a request again without keeping the popped one.
RenderRequest req(std::uint32_t page, float scale = 1.0f) {
    RenderRequest r;
    r.page_index = page;
    r.scale = scale;
    return r;
}

RenderedPage result(const RenderRequest& r, std::size_t pixel_bytes = 4) {
    RenderedPage p;
    p.request = r;
    // The cost counts allocated bytes: a large result need not touch its memory.
    p.pixels.reserve(pixel_bytes);
    // Assigning four bytes keeps the larger reserved capacity, which is what the cost is taken
    // from.
    p.pixels.assign(4, 7);
    p.width = 1;
    p.height = 1;
    return p;
}

// Each request popped here stays in flight afterwards. The loop also ends when the queue is closed
// or holds back new work, so an empty answer alone does not prove that nothing is pending.
std::vector<std::uint32_t> pop_all(WorkQueue& q) {
    std::vector<std::uint32_t> pages;
    while (auto r = q.pop())
        pages.push_back(r->page_index);
    return pages;
}

TEST(WorkQueueKey, EqualExactlyWhenSameWork) {
    RenderRequest base = req(3);
    base.tile = Tile{0, 256, 256, 256};
    base.scale_key = 42;
    struct Row {
        const char* name;
        RenderRequest other;
        bool same;
    };
    // Each row changes its own copy of the base, so it differs from the base in one field only.
    auto with = [&](auto change) {
        RenderRequest r = base;
        change(r);
        return r;
    };
    const Row rows[] = {
        {"identical", base, true},
        {"next float up", with([](auto& r) { r.scale = std::nextafter(1.0f, 2.0f); }), false},
        {"other page", with([](auto& r) { r.page_index = 4; }), false},
        {"text kind", with([](auto& r) { r.kind = RequestKind::Text; }), false},
        {"no tile", with([](auto& r) { r.tile.reset(); }), false},
        {"other tile", with([](auto& r) { r.tile->x = 256; }), false},
        {"scale key", with([](auto& r) { r.scale_key = 43; }), false},
        {"image option", with([](auto& r) { r.image_option = true; }), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Key::of(base) == Key::of(row.other), row.same);
        // Only equal keys must hash alike. Different keys may collide, so nothing is asked of
        // their hashes.
        if (row.same) {
            EXPECT_EQ(KeyHash{}(Key::of(base)), KeyHash{}(Key::of(row.other)));
        }
    }
    // The scale is compared by its bits, not as a float. Float comparison would call 0 and -0
    // equal, and would make a NaN differ from itself, so such a request could never be found
    // again.
    EXPECT_NE(Key::of(req(0, 0.0f)), Key::of(req(0, -0.0f)));
    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Key::of(req(0, nan)), Key::of(req(0, nan)));
}

TEST(WorkQueue, ReplaceKeepsFirstOfDuplicatesAndPopsMostWantedFirst) {
    WorkQueue q;
    std::vector<RenderRequest> list = {req(5), req(2), req(5), req(9), req(2)};
    // replace returns the keys of in-flight requests that the new list no longer wants. Nothing
    // has been popped yet, so there are none.
    EXPECT_TRUE(q.replace(list).empty());
    EXPECT_EQ(pop_all(q), (std::vector<std::uint32_t>{5, 2, 9}));
}

// The two scales are neighbouring floats, so a key that rounded the scale would merge them into
// one request.
TEST(WorkQueue, ScaleBitsMakeDifferentWork) {
    WorkQueue q;
    std::vector<RenderRequest> list = {req(0, 1.0f), req(0, std::nextafter(1.0f, 2.0f))};
    (void)q.replace(list);
    EXPECT_EQ(pop_all(q).size(), 2u);
}

// Puts one request in each stage before the list is emptied: page 0 in flight, page 1 finished and
// waiting, page 2 pending.
TEST(WorkQueue, EmptyListDropsEverythingAndMakesInFlightObsolete) {
    WorkQueue q;
    std::vector<RenderRequest> list = {req(0), req(1), req(2)};
    (void)q.replace(list);
    auto taken = q.pop();
    ASSERT_TRUE(taken);
    auto second = q.pop();
    ASSERT_TRUE(second);
    EXPECT_FALSE(q.send_valid_with_tokens(result(*second), {}));
    EXPECT_EQ(q.completed_len(), 1u);

    auto stale = q.replace({});
    // Only page 0 is reported, because only its worker has something to stop. The waiting result
    // and the pending request simply go.
    ASSERT_EQ(stale.size(), 1u);
    EXPECT_EQ(stale[0], Key::of(*taken));
    EXPECT_EQ(q.pending_len(), 0u);
    EXPECT_EQ(q.completed_len(), 0u);
    EXPECT_EQ(q.completed_bytes(), 0u);
    // A true answer tells the worker to stop, and also ends the in-flight record, as the next
    // check shows.
    EXPECT_TRUE(q.cancel_obsolete(Key::of(*taken)));
    EXPECT_FALSE(q.is_in_flight(Key::of(*taken)));
}

TEST(WorkQueue, InFlightStillWantedIsNotQueuedAgainAndIsDelivered) {
    WorkQueue q;
    std::vector<RenderRequest> list = {req(0), req(1)};
    (void)q.replace(list);
    auto taken = q.pop();
    ASSERT_EQ(taken->page_index, 0u);
    // Page 0 is listed again while a worker has it. It is neither reported as obsolete nor queued
    // a second time, so only page 1 is left to pop.
    EXPECT_TRUE(q.replace(list).empty());
    EXPECT_EQ(pop_all(q), (std::vector<std::uint32_t>{1}));
    EXPECT_FALSE(q.cancel_obsolete(Key::of(*taken)));
    // A fresh token holds true, so the result is kept and can be taken.
    EXPECT_FALSE(q.send_valid_with_tokens(result(*taken), {make_token()}));
    auto got = q.take_next();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->request.page_index, 0u);
}

TEST(WorkQueue, ReplaceDropsResultsNoLongerListedAndDoesNotRequeueWaitingOnes) {
    WorkQueue q;
    std::vector<RenderRequest> list = {req(0), req(1)};
    (void)q.replace(list);
    for (auto r = q.pop(); r; r = q.pop())
        (void)q.send_valid_with_tokens(result(*r), {});
    EXPECT_EQ(q.completed_len(), 2u);
    std::vector<RenderRequest> next = {req(1), req(2)};
    (void)q.replace(next);
    EXPECT_EQ(q.completed_len(), 1u);
    // The byte count has to fall together with the dropped result. Otherwise bytes of results long
    // gone would keep counting towards the limit that holds back new work.
    EXPECT_EQ(q.completed_bytes(), cost_of(result(req(1))));
    EXPECT_EQ(pop_all(q), (std::vector<std::uint32_t>{2})); // page 1 waits already
}

TEST(WorkQueue, UnwantedAndClosedSends) {
    WorkQueue q;
    std::vector<RenderRequest> list = {req(0), req(1)};
    (void)q.replace(list);
    auto r0 = q.pop();
    auto r1 = q.pop();
    std::vector<RenderRequest> only1 = {req(1)};
    (void)q.replace(only1);
    // False does not mean that the result was kept, only that the queue is still open. The worker
    // may go on to its next request.
    EXPECT_FALSE(q.send_valid_with_tokens(result(*r0), {})); // dropped: not wanted
    EXPECT_EQ(q.completed_len(), 0u);
    EXPECT_FALSE(q.is_in_flight(Key::of(*r0)));

    q.close();
    // True is the sign that the queue has closed, even though page 1 was still wanted.
    EXPECT_TRUE(q.send_valid_with_tokens(result(*r1), {}));
    EXPECT_FALSE(q.pop());
    EXPECT_TRUE(q.replace(list).empty());
    EXPECT_FALSE(q.pop());
    // After closing, a request counts as obsolete even if it was on the last list, so its worker
    // stops too.
    EXPECT_TRUE(q.cancel_obsolete(Key::of(*r1)));
}

TEST(WorkQueue, FalseTokenPutsTheRequestBackAtItsPriorityPlace) {
    WorkQueue q;
    std::vector<RenderRequest> list = {req(0), req(1), req(2), req(3)};
    (void)q.replace(list);
    auto r0 = q.pop();
    auto r1 = q.pop();
    ASSERT_EQ(r1->page_index, 1u);
    // One false token among several is enough to turn the result away.
    auto dead = make_token();
    dead->store(false);
    // Sent with a false token: back between nothing wanted more and page 2.
    EXPECT_FALSE(q.send_valid_with_tokens(result(*r1), {make_token(), dead}));
    EXPECT_EQ(q.completed_len(), 0u);
    // A result whose token turns false while it waits is put back when taken.
    auto t0 = make_token();
    EXPECT_FALSE(q.send_valid_with_tokens(result(*r0), {t0}));
    t0->store(false);
    // The only waiting result has lost its token, so there is nothing to hand out. Page 0 returns
    // to pending ahead of page 1, which gives 0, 1, 2, 3 below.
    EXPECT_FALSE(q.take_next());
    EXPECT_EQ(pop_all(q), (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

TEST(WorkQueue, RetryIsDroppedWhenUnwantedOrAlreadyPending) {
    WorkQueue q;
    std::vector<RenderRequest> list = {req(0), req(1)};
    (void)q.replace(list);
    auto r0 = q.pop();
    // The first retry puts page 0 back ahead of page 1. The second finds it pending already and
    // adds nothing.
    q.retry(*r0);
    q.retry(*r0);
    EXPECT_EQ(pop_all(q), (std::vector<std::uint32_t>{0, 1}));
    q.retry(req(7)); // never wanted
    EXPECT_EQ(q.pending_len(), 0u);
}

TEST(WorkQueue, TakeNextAnswersMostWantedFirst) {
    WorkQueue q;
    std::vector<RenderRequest> list = {req(0), req(1), req(2)};
    (void)q.replace(list);
    std::vector<RenderRequest> taken;
    for (auto r = q.pop(); r; r = q.pop())
        taken.push_back(*r);
    // Results are sent in the order 2, 1, 0 and must still come out as 0, 1, 2: the place in the
    // list decides, not the time of arrival.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        (void)q.send_valid_with_tokens(result(*it), {});
    }
    std::vector<std::uint32_t> order;
    while (auto p = q.take_next())
        order.push_back(p->request.page_index);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(WorkQueue, ThirtyTwoWaitingResultsHoldBackNewWork) {
    WorkQueue q;
    EXPECT_FALSE(q.has_work()); // nothing pending
    std::vector<RenderRequest> list;
    for (std::uint32_t i = 0; i < 40; ++i)
        list.push_back(req(i));
    (void)q.replace(list);
    EXPECT_TRUE(q.has_work());
    for (int i = 0; i < 32; ++i) {
        auto r = q.pop();
        ASSERT_TRUE(r);
        (void)q.send_valid_with_tokens(result(*r), {});
    }
    // Eight requests are pending, yet has_work says no and pop gives nothing, because 32 results
    // wait to be taken. Taking one brings the count to 31 and opens the queue again.
    EXPECT_FALSE(q.has_work());
    EXPECT_FALSE(q.pop());
    EXPECT_EQ(q.pending_len(), 8u);
    ASSERT_TRUE(q.take_next());
    EXPECT_TRUE(q.has_work());
    EXPECT_TRUE(q.pop());
    q.close();
    // Requests are still pending here, but a closed queue offers no work.
    EXPECT_FALSE(q.has_work());
}

// The first result is over the byte limit by itself. It is accepted because nothing else is
// waiting; if it were refused, it could never be delivered at all.
TEST(WorkQueue, OversizedResultIsAcceptedAloneAndTheNextWaits) {
    constexpr std::size_t k40MiB = 40u << 20;
    WorkQueue q;
    std::vector<RenderRequest> list = {req(0), req(1)};
    (void)q.replace(list);
    auto r0 = q.pop();
    // Both requests are popped before the large result is sent, since pop gives nothing once the
    // limit is passed.
    auto r1 = q.pop();
    EXPECT_FALSE(q.send_valid_with_tokens(result(*r0, k40MiB), {}));
    EXPECT_EQ(q.completed_len(), 1u);
    EXPECT_FALSE(q.pop()); // over the byte limit: no new work

    std::atomic<bool> sent{false};
    std::thread sender([&] {
        (void)q.send_valid_with_tokens(result(*r1), {});
        sent = true;
    });
    // Gives the sender time to reach its wait. If the thread starts late, the checks below still
    // hold, as nothing has been sent by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(sent.load());
    EXPECT_EQ(q.completed_len(), 1u);
    // The take has to come before the join: the sender is waiting for this room and would not
    // return without it.
    auto first = q.take_next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->request.page_index, 0u);
    sender.join();
    EXPECT_TRUE(sent.load());
    auto second = q.take_next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->request.page_index, 1u);
}

TEST(WorkQueue, SenderWaitingForRoomGivesUpWhenItsRequestIsDropped) {
    WorkQueue q;
    std::vector<RenderRequest> list = {req(0), req(1)};
    (void)q.replace(list);
    auto r0 = q.pop();
    auto r1 = q.pop();
    (void)q.send_valid_with_tokens(result(*r0, 40u << 20), {});
    // The thread may send before or after the list changes. Either way page 1 is dropped: a
    // waiting sender is woken and gives up, and a late one finds its request unwanted.
    std::thread sender([&] { EXPECT_FALSE(q.send_valid_with_tokens(result(*r1), {})); });
    std::vector<RenderRequest> only0 = {req(0)};
    (void)q.replace(only0);
    sender.join();
    // The one result left is the large one for page 0, which is still wanted.
    EXPECT_EQ(q.completed_len(), 1u);
    EXPECT_FALSE(q.is_in_flight(Key::of(*r1)));
}

TEST(WorkQueue, PushFailureGoesFirstAndMakesRoom) {
    WorkQueue q;
    std::vector<RenderRequest> list;
    for (std::uint32_t i = 0; i < 34; ++i)
        list.push_back(req(i));
    (void)q.replace(list);
    // Of 34 requests, page 0 stays in flight, pages 1 to 32 are sent and fill the queue, and page
    // 33 stays pending.
    auto stuck = q.pop(); // page 0 runs out of time
    for (int i = 0; i < 32; ++i)
        (void)q.send_valid_with_tokens(result(*q.pop()), {});
    ASSERT_EQ(q.completed_len(), 32u);

    RenderedPage failure;
    failure.request = *stuck;
    failure.error = "took too long";
    q.push_failure(failure);
    // The count stays at 32 because the failure takes the place of the least wanted result.
    EXPECT_EQ(q.completed_len(), 32u);
    EXPECT_FALSE(q.is_in_flight(Key::of(*stuck)));
    // The last waiting result (page 32) went back to pending, ahead of page 33.
    auto first = q.take_next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->error, "took too long");
    // Two pops succeed with 31 results waiting, since the count limit covers waiting results and
    // not requests in flight.
    EXPECT_EQ(pop_all(q), (std::vector<std::uint32_t>{32, 33}));

    // A failure for a request nobody wants any more is dropped.
    q.push_failure(result(req(99)));
    // 32 results less the failure taken above make 31, so the unwanted one added nothing.
    EXPECT_EQ(q.completed_len(), 31u);
}

// The frame that waits for an opening page: it waits only while a worker is on that request,
// and at most as long as it said. The "never waits" cases give a bound far longer than they may
// take, so that a wait would show however loaded the machine.
TEST(WorkQueue, WaitForResultWaitsOnlyWhileItsRequestIsInFlight) {
    using std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;
    constexpr auto kLong = std::chrono::seconds(30);
    constexpr auto kPrompt = std::chrono::seconds(10);
    struct Row {
        const char* what;
        bool popped, sent, wanted;
        bool expect;
    };
    const Row rows[] = {
        {"never asked for", false, false, false, false},
        {"pending, no worker on it", false, false, true, false},
        {"made already", true, true, true, true},
        {"in flight, then dropped from the queue", true, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WorkQueue q;
        std::vector<RenderRequest> list = {req(0)};
        // A request has to be listed before it can be popped, so the row that ends up unwanted is
        // listed here too and dropped later by the empty list.
        if (row.wanted || row.popped) (void)q.replace(list);
        if (row.popped) (void)q.pop();
        if (row.sent) (void)q.send_valid_with_tokens(result(req(0)), {});
        if (row.popped && !row.wanted) (void)q.replace({});
        const auto start = Clock::now();
        EXPECT_EQ(q.wait_for_result(Key::of(req(0)), kLong), row.expect);
        EXPECT_LT(Clock::now() - start, kPrompt) << "it waited";
    }
    // In flight and never finished: it gives up at its bound, not before.
    {
        WorkQueue q;
        std::vector<RenderRequest> list = {req(0)};
        (void)q.replace(list);
        (void)q.pop();
        const auto start = Clock::now();
        EXPECT_FALSE(q.wait_for_result(Key::of(req(0)), milliseconds(50)));
        const auto waited = Clock::now() - start;
        // The lower bound shows that the call really waited, and did not return false at once as
        // it does for a request without a worker.
        EXPECT_GE(waited, milliseconds(50));
        EXPECT_LT(waited, kPrompt);
        // Giving up the wait leaves the request in flight, so its worker can still deliver.
        EXPECT_TRUE(q.is_in_flight(Key::of(req(0))));
    }
}

TEST(WorkQueue, WaitForResultEndsWhenItsWorkerFinishesOrGivesUp) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kLong = std::chrono::seconds(30);
    constexpr auto kPrompt = std::chrono::seconds(10);
    enum class End { Sent, Failed, Cancelled, Closed };
    struct Row {
        const char* what;
        End end;
        bool expect;
    };
    const Row rows[] = {
        {"its result came", End::Sent, true},
        {"its failure came", End::Failed, true},
        {"dropped from the queue, its worker stopped", End::Cancelled, false},
        {"the queue closed", End::Closed, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WorkQueue q;
        // The page waited for is not the most wanted: another result waiting says nothing.
        std::vector<RenderRequest> list = {req(1), req(0)};
        (void)q.replace(list);
        (void)q.pop();
        (void)q.pop();
        (void)q.send_valid_with_tokens(result(req(1)), {});
        std::thread worker([&] {
            // Makes it likely that the main thread is already waiting when the end comes, so that
            // the wake-up is what gets tested.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            switch (row.end) {
            case End::Sent: (void)q.send_valid_with_tokens(result(req(0)), {}); break;
            // A failure is an answer as well, so the waiter is told that there is something to
            // take.
            case End::Failed: {
                RenderedPage failure;
                failure.request = req(0);
                failure.error = "took too long";
                q.push_failure(failure);
                break;
            }
            case End::Cancelled: {
                // The list has to change first, because cancel_obsolete says yes only for a
                // request that is no longer wanted, or once the queue has closed.
                std::vector<RenderRequest> only1 = {req(1)};
                (void)q.replace(only1);
                EXPECT_TRUE(q.cancel_obsolete(Key::of(req(0))));
                break;
            }
            case End::Closed: q.close(); break;
            }
        });
        const auto start = Clock::now();
        EXPECT_EQ(q.wait_for_result(Key::of(req(0)), kLong), row.expect);
        // Two rows expect false, which is also the answer on a timeout. Finishing well before the
        // 30-second bound shows that the event ended the wait.
        EXPECT_LT(Clock::now() - start, kPrompt);
        // The thread uses the queue and the row by reference, so it must finish before this round
        // of the loop ends.
        worker.join();
    }
}

TEST(WorkQueue, CostCountsPixelsErrorsAndText) {
    RenderedPage empty;
    EXPECT_EQ(cost_of(empty), sizeof(RenderedPage));
    EXPECT_EQ(cost_of(result(req(0), 400)), sizeof(RenderedPage) + 400);

    using quorvant_render::text::PageText;
    using quorvant_render::text::TextGlyph;
    std::vector<TextGlyph> glyphs(3);
    glyphs[0].text = std::string(100, 'x');
    std::vector<std::uint32_t> lines(3, 0);
    std::vector<bool> spaces(3, false);
    RenderedPage t;
    t.text = std::make_shared<const PageText>(glyphs, lines, spaces);
    const auto& pt = *t.text;
    // The expected cost is built from capacities, not sizes, because spare room in a vector takes
    // memory too.
    std::uint64_t expect = sizeof(RenderedPage) + sizeof(PageText) +
                           pt.glyphs().capacity() * sizeof(TextGlyph) +
                           pt.line_numbers().capacity() * 4 + pt.space_before().capacity();
    // Each glyph's text adds its own capacity, and even an empty string may report some.
    for (const auto& g : pt.glyphs())
        expect += g.text.capacity();
    EXPECT_EQ(cost_of(t), expect);
    // A lower bound that does not depend on how the library grows its buffers: the 100 characters
    // and the three glyphs must at least be counted.
    EXPECT_GE(cost_of(t), sizeof(RenderedPage) + 100 + 3 * sizeof(TextGlyph));
}

} // namespace

}  // namespace work_queue_test
