/*
 * Drives a render pool through a fake renderer and a clock that moves only when a test advances
 * it, so time limits run out without real waiting. A test hands the pool a list of wanted
 * requests, collects the answers, and then checks them against the fake's own counts of parses,
 * renders entered and renders returned. Tests that hold a render or a parse wait until the fake
 * reports it entered before they move the clock or change the queue; otherwise the outcome would
 * depend on thread timing. Held work is released before a test waits for its pool's threads to
 * end, since a held thread cannot finish. The remaining tests check the worker count, thread
 * names, the inline fallback and how idle workers sleep.
 */
#include "quorvant_core/log.hpp"
#include "quorvant_render/render_pool.hpp"

#include "pool/fake_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace render_pool_test {

namespace {

using namespace qv_pool_test;
using rpool::PoolOptions;
using rpool::RenderPool;
using namespace std::chrono_literals;

// Compared in full by the tests below, so a change to the pool's wording has to be made here too.
constexpr std::string_view kAllWorkers =
    "all render workers exceeded their time limits; close and reopen the document to try again";

// The renderer and the clock are shared pointers, so the test keeps its hold on both while the
// pool's threads use them. Pools made from one Rig share the fake's counters: a second pool's
// first entry into page 0 counts as entry 2.
struct Rig {
    std::shared_ptr<FakeRenderer> renderer;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

    // Page indices start at 0, so the default Rig has pages 0 to 9, while error texts count from
    // 1: a request for index 30 is answered with "page 31 does not exist".
    explicit Rig(std::uint32_t pages = 10) : renderer(std::make_shared<FakeRenderer>(pages)) {}

    PoolOptions options() const {
        PoolOptions o;
        // Only the clock is replaced. The time limit keeps its default, which the tests see as 20
        // s, so an advance of 21 s is just over it.
        o.now = clock_fn(clock);
        return o;
    }
    RenderPool pool(std::size_t workers, bool inline_mode = false) const {
        return RenderPool::with_mode(renderer, workers, inline_mode, options());
    }
};

// The render worker threads of this process (ids), by their kernel names.
std::set<std::string> render_threads() {
    std::set<std::string> ids;
    // Linux lists a directory here for each thread of the process, named by its thread id.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // The prefix matches one-digit worker indices only: index 12 becomes "quorvant-ren-12",
        // which lacks the "d". A test that counts threads this way must stay at ten workers or
        // fewer. A thread that ends before its file is read leaves the name empty and is passed
        // over.
        if (name.starts_with("quorvant-rend")) ids.insert(e.path().filename().string());
    }
    return ids;
}

// How often the given threads went to sleep by themselves (each wake-up ends in one).
long sleeps(const std::set<std::string>& ids) {
    long total = 0;
    for (const auto& id : ids) {
        std::ifstream status("/proc/self/task/" + id + "/status");
        std::string line;
        while (std::getline(status, line)) {
            // The label is 24 characters long, so substr(24) starts at the blank before the
            // number, which stol skips. The "nonvoluntary" line does not start with this label and
            // stays out of the sum. A thread that has ended adds nothing.
            if (line.starts_with("voluntary_ctxt_switches:")) total += std::stol(line.substr(24));
        }
    }
    return total;
}

// Keeps the order given, which matters where a test expects the queue to be served from the front.
std::vector<RenderRequest> pages(std::initializer_list<std::uint32_t> list) {
    std::vector<RenderRequest> out;
    for (auto p : list)
        out.push_back(page(p));
    return out;
}

TEST(RenderPoolSetup, WorkerCountFromProcessors) {
    struct Row {
        std::optional<long> online;
        std::size_t workers;
    };
    // One processor is left free and the result is held between 1 and 7: 3 gives 2, 8 gives 7, and
    // 64 still gives 7, while 1 and 2 both give 1. An unknown, zero or negative count falls back
    // to 3.
    const Row rows[] = {
        {std::nullopt, 3}, {0, 3}, {-1, 3}, {1, 1}, {2, 1}, {3, 2}, {8, 7}, {9, 7}, {64, 7}};
    for (const auto& row : rows) {
        // An unknown count is traced as -100 to tell it from the row that really holds -1.
        SCOPED_TRACE(row.online ? *row.online : -100);
        EXPECT_EQ(rpool::worker_count_for(row.online), row.workers);
    }
    auto n = rpool::default_worker_count();
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 7u);
}

TEST(RenderPoolSetup, KernelThreadNameKeepsTheIndex) {
    struct Row {
        std::string_view full;
        std::string_view kernel;
    };
    // Linux allows 15 characters in a thread name. A numeric ending is kept and the front is cut
    // to fit: "-12" takes 3, leaving the 12 of "quorvant-ren". A name without an index is simply
    // cut at 15, and so is one whose index part alone, 16 characters here, would not fit.
    const Row rows[] = {
        {"quorvant-render-0", "quorvant-rend-0"},
        {"quorvant-render-12", "quorvant-ren-12"},
        {"quorvant-js", "quorvant-js"},
        {"quorvant-control", "quorvant-contro"},
        {"quorvant-render-123456789012345", "quorvant-render"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.full);
        EXPECT_EQ(rpool::kernel_thread_name(row.full), row.kernel);
        EXPECT_LE(rpool::kernel_thread_name(row.full).size(), 15u);
    }
}

TEST(RenderPool, ZeroWorkersStartsOneNamedThread) {
    Rig rig;
    // Zero workers without inline mode still means one thread. Inline rendering has to be asked
    // for or be forced by threads that cannot start.
    auto pool = rig.pool(0);
    EXPECT_EQ(pool.threads(), 1u);
    EXPECT_FALSE(pool.renders_inline());
    std::vector<RenderRequest> want = {page(2)};
    pool.set_queue(want);
    auto got = recv(pool);
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->error) << *got->error;
    // The fake writes the page index into the first pixel byte and the serial number of the parse
    // it drew from into the second, counting from 1. Later tests tell by these which page and
    // which parse a result came from.
    EXPECT_EQ(got->pixels[0], 2);
    EXPECT_EQ(got->width, 1u);
    EXPECT_EQ(got->request, page(2));
    EXPECT_EQ(got->warnings,
              (std::vector<RenderWarning>{RenderWarning::ColorFallback, RenderWarning::Truncated}));
    // The fake records the full name and the kernel's shortened name, joined by a bar.
    EXPECT_EQ(rig.renderer->thread_names(),
              (std::vector<std::string>{"quorvant-render-0|quorvant-rend-0"}));
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

TEST(RenderPool, WorkersShareOneParseAndDeliverEveryRequest) {
    Rig rig(40);
    auto pool = rig.pool(4);
    std::vector<RenderRequest> want;
    // Indices 0, 5, 10 up to 35 ask for text, which makes 8 text requests among 32 pages.
    for (std::uint32_t i = 0; i < 40; ++i)
        want.push_back(i % 5 == 0 ? text_request(i) : page(i));
    std::set<std::uint32_t> got;
    std::set<std::string> names;
    while (got.size() < want.size()) {
        // The queue is set again in every round without the requests already answered, as they are
        // erased from the list below. Workers finish in any order, so results are gathered in a
        // set, and a failed insert shows a second delivery.
        pool.set_queue(want);
        auto r = recv(pool);
        ASSERT_TRUE(r);
        ASSERT_FALSE(r->error) << *r->error;
        EXPECT_TRUE(got.insert(r->request.page_index).second) << "delivered twice";
        if (r->request.kind == RequestKind::Text) {
            EXPECT_TRUE(r->text);
            EXPECT_TRUE(r->pixels.empty());
        } else {
            EXPECT_EQ(r->pixels[0], r->request.page_index);
            EXPECT_EQ(r->pixels[1], 1) << "rendered from a parse other than the shared one";
        }
        std::erase_if(want, [&](const RenderRequest& q) { return q == r->request; });
    }
    EXPECT_EQ(rig.renderer->parses(), 1);
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

TEST(RenderPool, AParseAheadIsTheSharedParseTheRequestsThenRenderFrom) {
    // However the parse goes, the requests get what they would have got without the parse
    // ahead, and no second parse is made for them.
    struct Case {
        const char* what;
        ParseAct act;
    };
    for (const Case& c : {Case{"parsed", ParseAct::Ok}, Case{"refused", ParseAct::Fail},
                          Case{"thrown", ParseAct::Throw}}) {
        SCOPED_TRACE(c.what);
        // Runs the same three requests with or without the early parse and returns pixels and
        // error by page. The map is ordered by page, so the two runs compare equal whatever order
        // the workers finished in.
        auto results = [&](bool ahead) {
            Rig rig;
            rig.renderer->set_parse(c.act);
            auto pool = rig.pool(3);
            if (ahead) {
                pool.parse_ahead();
                // The parse has to be under way before the second parse_ahead() below, or that
                // call would not test the case of a parse already made.
                EXPECT_TRUE(rig.renderer->wait_parses(1));
                EXPECT_EQ(rig.renderer->renders(), 0) << "nothing drawn before it is asked for";
                pool.parse_ahead();  // a parse is made: nothing more
            }
            std::map<std::uint32_t, std::pair<std::vector<std::uint8_t>, std::string>> got;
            auto want = pages({0, 1, 2});
            while (got.size() < 3) {
                pool.set_queue(want);
                auto r = recv(pool);
                // A fatal assertion cannot be used in a lambda that returns a value. A missing
                // result ends the loop instead, and the short map then fails the size check or the
                // comparison below.
                if (!r) break;
                got[r->request.page_index] = {r->pixels, r->error.value_or("")};
                std::erase_if(want, [&](const RenderRequest& q) { return q == r->request; });
            }
            // Holds for the refused and the thrown parse as well: a failed parse answers all three
            // requests and is not tried again.
            EXPECT_EQ(rig.renderer->parses(), 1);
            EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
            return got;
        };
        const auto plain = results(false);
        EXPECT_EQ(plain.size(), 3u);
        EXPECT_EQ(results(true), plain);
    }
    // An inline pool has its own parse on the calling thread: nothing more is made.
    Rig rig;
    auto pool = rig.pool(0, true);
    const int before = rig.renderer->parses();
    pool.parse_ahead();
    EXPECT_EQ(rig.renderer->parses(), before);
}

TEST(RenderPool, AParseAheadThatStallsIsGivenUpByTheRequestsWaitingForIt) {
    quorvant_core::log::Capture log;
    Rig rig;
    rig.renderer->set_parse(ParseAct::Block);
    auto pool = rig.pool(2);
    pool.parse_ahead();
    ASSERT_TRUE(rig.renderer->wait_parses(1));
    // Only parses begun after this succeed; the one already entered stays held until release().
    // This is why the start of the first parse is awaited above.
    rig.renderer->set_parse(ParseAct::Ok);
    auto want = pages({0});
    pool.set_queue(want);
    // The stalled parse holds no slot: the request waiting for it runs over its time limit.
    // The clock moves only until that is seen, so no later stage is timed out.
    std::optional<RenderedPage> r;
    // The request's time runs from when a worker takes it, and the test cannot see that moment.
    // Each pass therefore moves the clock 21 s, past the 20 s limit, until the log shows the
    // time-out. The cap on passes keeps a failure from looping without end.
    for (int i = 0; i < 10'000 && !r && !log.contains("ran over its time limit"); ++i) {
        rig.clock->advance(21s);
        pool.set_queue(want);
        r = pool.try_recv();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(log.contains("ran over its time limit"));
    // The answer may already have arrived in the last pass of the loop, so it is waited for only
    // if it has not.
    if (!r) {
        pool.set_queue(want);
        r = recv(pool);
    }
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->error) << *r->error;
    ASSERT_EQ(r->pixels.size(), 4u);
    EXPECT_EQ(r->pixels[0], 0);
    // Serial 1 belongs to the stalled parse, so anything from 2 up was parsed later.
    EXPECT_GE(r->pixels[1], 2) << "drawn from a parse of its own";
    rig.renderer->release();
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

TEST(RenderPool, InlineModeRendersOnTheCallingThreadOnePerCall) {
    Rig rig;
    auto pool = rig.pool(0, true);
    EXPECT_EQ(pool.threads(), 0u);
    EXPECT_TRUE(pool.renders_inline());
    EXPECT_EQ(rig.renderer->parses(), 1); // parsed once, when built
    auto want = pages({4, 1, 7});
    pool.set_queue(want);
    std::vector<std::uint32_t> order;
    for (int i = 0; i < 3; ++i) {
        auto r = pool.try_recv();
        ASSERT_TRUE(r);
        order.push_back(r->request.page_index);
        // The count rises by exactly one with each call, so a single call never draws the whole
        // queue on the calling thread.
        EXPECT_EQ(rig.renderer->renders(), i + 1);
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{4, 1, 7}));
    EXPECT_FALSE(pool.try_recv());
    EXPECT_EQ(rig.renderer->parses(), 1);
    // The recorded names must begin with this thread's own name, which shows that no worker thread
    // did the drawing.
    auto name = std::string(quorvant_core::log::thread_name());
    for (const auto& n : rig.renderer->thread_names())
        EXPECT_TRUE(n.starts_with(name + "|"));
}

// A document's pool starts one worker and the others as the queue holds more requests than
// there are workers, up to its count; a stuck worker's request still finds another.
TEST(RenderPool, OnDemandPoolStartsWorkersAsTheQueueWants) {
    {
        Rig rig;
        rig.renderer->set_page(0, Act::Block);
        rig.renderer->set_page(1, Act::Block);
        auto options = rig.options();
        options.start_on_demand = true;
        auto pool = RenderPool::with_mode(rig.renderer, 3, false, options);
        EXPECT_EQ(pool.threads(), 1u);
        EXPECT_FALSE(pool.renders_inline());
        auto one = pages({0});
        pool.set_queue(one);
        // The only worker is now held inside page 0, so page 1 cannot be drawn unless a second
        // worker starts.
        ASSERT_TRUE(rig.renderer->wait_entered(0, 1));
        EXPECT_EQ(pool.threads(), 1u);
        auto two = pages({0, 1});
        pool.set_queue(two);
        EXPECT_EQ(pool.threads(), 2u);
        // The second worker draws while the first is held.
        ASSERT_TRUE(rig.renderer->wait_entered(1, 1));
        auto five = pages({0, 1, 2, 3, 4});
        pool.set_queue(five);
        // Five requests want more workers than there are, but the count stops at the 3 the pool
        // was built for.
        EXPECT_EQ(pool.threads(), 3u);
        rig.renderer->release();
        std::set<std::uint32_t> seen;
        while (seen.size() < 5) {
            auto r = recv(pool);
            ASSERT_TRUE(r);
            EXPECT_FALSE(r->error) << *r->error;
            seen.insert(r->request.page_index);
        }
        EXPECT_EQ(pool.threads(), 3u);
        EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
    }
    quorvant_core::log::Capture log;
    Rig rig;
    rig.renderer->set_page(0, Act::Block);
    auto options = rig.options();
    options.start_on_demand = true;
    // Without replacements the pool can never have more than its 2 workers, so the retry has to go
    // to the one that had not started yet.
    auto pool = RenderPool::with_mode(rig.renderer, 2, false, options).without_replacements();
    auto want = pages({0});
    pool.set_queue(want);
    ASSERT_TRUE(rig.renderer->wait_entered(0, 1));
    rig.clock->advance(21s);
    EXPECT_FALSE(pool.try_recv()) << "retried on the worker not started yet";
    ASSERT_TRUE(rig.renderer->wait_entered(0, 2));
    // The stuck worker still counts as a thread: one held in the first render, one in the retry.
    EXPECT_EQ(pool.threads(), 2u);
    rig.clock->advance(21s);
    // The second time-out of the same request fails it, and the answer names the page rather than
    // saying that all workers are gone.
    auto failed = pool.try_recv();
    ASSERT_TRUE(failed);
    ASSERT_TRUE(failed->error);
    EXPECT_TRUE(failed->error->starts_with("page 1 took longer than 20 s")) << *failed->error;
    rig.renderer->release();
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

TEST(RenderPool, PoolThatCannotStartThreadsRendersInline) {
    Rig rig;
    quorvant_core::log::Capture log;
    auto options = rig.options();
    // Called with the worker's index: a text refuses the thread with that reason, while nullopt
    // lets it start. Here worker 0 is refused and worker 1 runs, which is enough for the pool to
    // stay threaded.
    options.spawn_fault = [](std::size_t i) -> std::optional<std::string> {
        if (i == 1) return std::nullopt;
        return std::string("Resource temporarily unavailable");
    };
    {
        auto pool = RenderPool::with_mode(rig.renderer, 2, false, options);
        EXPECT_EQ(pool.threads(), 1u); // worker 0 refused, worker 1 started
        EXPECT_TRUE(
            log.contains("could not spawn render worker 0: Resource temporarily unavailable"));
        auto want = pages({3});
        pool.set_queue(want);
        auto r = recv(pool);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->error);
        EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
    }
    // With every thread refused the pool renders on the caller's thread, as if inline mode had
    // been asked for.
    options.spawn_fault = [](std::size_t) { return std::optional<std::string>("no threads"); };
    auto pool = RenderPool::with_mode(rig.renderer, 3, false, options);
    EXPECT_EQ(pool.threads(), 0u);
    auto want = pages({5, 6});
    pool.set_queue(want);
    auto r = pool.try_recv(); // inline: answers at once
    ASSERT_TRUE(r);
    EXPECT_EQ(r->request.page_index, 5u);
}

TEST(RenderPool, FailuresArriveAsResults) {
    struct Row {
        const char* name;
        bool inline_mode;
        std::optional<ParseAct> parse;
        std::optional<Act> act;
        std::uint32_t page;
        std::string error;
    };
    const Row rows[] = {
        {"unparsable", false, ParseAct::Fail, std::nullopt, 1, "the document could not be parsed"},
        {"parser throws", false, ParseAct::Throw, std::nullopt, 1,
         "the document could not be parsed"},
        {"unparsable inline", true, ParseAct::Fail, std::nullopt, 1,
         "the document could not be parsed"},
        {"page error", false, std::nullopt, Act::Error, 2, "drawing failed"},
        {"missing page", false, std::nullopt, std::nullopt, 30, "page 31 does not exist"},
        {"crash", false, std::nullopt, Act::Throw, 2, "renderer crashed on page 3: boom"},
        {"crash without text", false, std::nullopt, Act::ThrowNonStd, 2,
         "renderer crashed on page 3: unknown panic"},
        {"crash inline", true, std::nullopt, Act::Throw, 2, "renderer crashed on page 3: boom"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        quorvant_core::log::Capture log; // keeps the expected error lines off the console
        Rig rig;
        // The faults must be set before the pool is built, because an inline pool parses while it
        // is being built.
        if (row.parse) rig.renderer->set_parse(*row.parse);
        if (row.act) rig.renderer->set_page(row.page, *row.act);
        auto pool = rig.pool(2, row.inline_mode);
        std::vector<RenderRequest> want = {page(row.page)};
        pool.set_queue(want);
        auto r = recv(pool);
        ASSERT_TRUE(r);
        // Compares the optional itself, so a result without an error fails the check instead of
        // being dereferenced.
        EXPECT_EQ(r->error, row.error);
        EXPECT_TRUE(r->pixels.empty());
        EXPECT_EQ(r->width, 0u);
        EXPECT_EQ(r->request, page(row.page));
        EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
    }
}

TEST(RenderPool, CrashedPageIsSkippedLaterAndOthersRenderOnAFreshParse) {
    quorvant_core::log::Capture log;
    Rig rig;
    rig.renderer->set_page(2, Act::Throw);
    auto pool = rig.pool(1);
    auto want = pages({2});
    pool.set_queue(want);
    auto crash = recv(pool);
    ASSERT_TRUE(crash);
    EXPECT_EQ(crash->error, "renderer crashed on page 3: boom");
    EXPECT_TRUE(log.contains("renderer crashed on page 3: boom"));

    // The same request again: the pool remembers the failure by request and answers from that
    // memory.
    pool.set_queue(want);
    auto skipped = recv(pool);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->error,
              "page 3 was skipped earlier because rendering failed or took too long");
    EXPECT_EQ(rig.renderer->entered(2), 1); // answered without rendering again
    EXPECT_EQ(skipped->elapsed_ms, 0u);

    // The text of the page is another request kind: it is not skipped.
    rig.renderer->set_page(2, Act::Ok);
    std::vector<RenderRequest> other = {text_request(2), page(5)};
    std::set<std::uint32_t> seen;
    while (seen.size() < 2) {
        pool.set_queue(other);
        auto r = recv(pool);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->error) << *r->error;
        if (r->request.kind == RequestKind::Page) {
            // The crash gives up parse 1, so what follows must be drawn from parse 2. The total of
            // 2 below shows that the text and the page shared it.
            EXPECT_EQ(r->pixels[1], 2) << "parse serial";
        }
        seen.insert(r->request.page_index);
        std::erase_if(other, [&](const RenderRequest& q) { return q == r->request; });
    }
    EXPECT_EQ(rig.renderer->parses(), 2);
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

TEST(RenderPool, StuckRenderIsRetriedOnAnOwnParseThenFailed) {
    quorvant_core::log::Capture log;
    Rig rig;
    rig.renderer->set_page(0, Act::Block);
    auto pool = rig.pool(2);
    EXPECT_EQ(pool.threads(), 2u);
    auto want = pages({0});
    pool.set_queue(want);
    // The render must have begun before the clock moves. A request taken after the advance would
    // start its time at 21 s and not be late.
    ASSERT_TRUE(rig.renderer->wait_entered(0, 1));

    rig.clock->advance(21s);
    EXPECT_FALSE(pool.try_recv()); // retried, not failed
    ASSERT_TRUE(rig.renderer->wait_entered(0, 2));
    EXPECT_EQ(rig.renderer->parses(), 2); // the retry parsed for itself
    // The stuck worker is still counted, so 2 workers and 1 replacement make 3.
    EXPECT_EQ(pool.threads(), 3u);        // one replacement

    // The retry began with the clock at 21 s. At 41 s it has used exactly its 20 s and may go on;
    // one millisecond later it is over.
    rig.clock->advance(20s);
    EXPECT_FALSE(pool.try_recv()) << "exactly the limit is not over it";
    rig.clock->advance(1ms);
    auto failed = pool.try_recv();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error,
              "page 1 took longer than 20 s and was skipped; the page may be damaged or "
              "extremely complex");
    EXPECT_EQ(pool.threads(), 4u); // the second and last replacement

    pool.set_queue(want);
    auto skipped = recv(pool);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->error,
              "page 1 was skipped earlier because rendering failed or took too long");
    // Still only the first render and its retry: the skipped answer did not enter the renderer
    // again.
    EXPECT_EQ(rig.renderer->entered(0), 2);

    // The stuck renders finish late; their results are dropped and their workers end.
    rig.renderer->release();
    // Both stuck renders must have come back before the check that nothing is delivered, or it
    // could pass merely because they were still held.
    ASSERT_TRUE(rig.renderer->wait_returned(2));
    std::vector<RenderRequest> none;
    pool.set_queue(none);
    EXPECT_FALSE(pool.try_recv());
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

TEST(RenderPool, TimedOutTextExtractionNamesItsKind) {
    quorvant_core::log::Capture log;
    Rig rig;
    rig.renderer->set_page(4, Act::Block);
    auto options = rig.options();
    options.time_limit = 1500ms; // reported as at least 1 s
    auto pool = RenderPool::with_mode(rig.renderer, 1, false, options);
    std::vector<RenderRequest> want = {text_request(4)};
    pool.set_queue(want);
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(rig.renderer->wait_entered(4, round));
        rig.clock->advance(2s);
        // The first time-out only sends the request to be tried again. The second one produces the
        // answer, so it is collected after the loop, where it can be examined.
        if (round == 1) {
            EXPECT_FALSE(pool.try_recv());
        }
    }
    auto failed = pool.try_recv();
    ASSERT_TRUE(failed);
    // The limit of 1.5 s appears as whole seconds, cut to 1, and page index 4 appears as page 5.
    EXPECT_EQ(failed->error,
              "text extraction for page 5 took longer than 1 s and was skipped; the page may be "
              "damaged or extremely complex");
    rig.renderer->release();
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

TEST(RenderPool, AllWorkersTimedOutAnswersEveryPendingRequest) {
    quorvant_core::log::Capture log;
    Rig rig;
    for (std::uint32_t p = 0; p < 4; ++p)
        rig.renderer->set_page(p, Act::Block);
    auto pool = rig.pool(2);
    auto want = pages({0, 1, 2, 3});
    pool.set_queue(want);
    ASSERT_TRUE(rig.renderer->wait_entered(0, 1));
    ASSERT_TRUE(rig.renderer->wait_entered(1, 1));
    rig.clock->advance(21s);
    EXPECT_FALSE(pool.try_recv()); // both retried, two replacements
    // Both retries must be inside the renderer before the next advance, so that both run out of
    // time together.
    ASSERT_TRUE(rig.renderer->wait_entered(0, 2));
    ASSERT_TRUE(rig.renderer->wait_entered(1, 2));
    rig.clock->advance(21s);

    std::vector<std::string> errors;
    // One call gives one answer. Pages 0 and 1 each timed out twice and get their own message,
    // with the first 20 characters enough to tell it. Pages 2 and 3 were never taken up; with 2
    // workers and 2 replacements all stuck, they get the common answer.
    for (int i = 0; i < 4; ++i) {
        auto r = pool.try_recv();
        ASSERT_TRUE(r);
        errors.push_back(fmt::format("{}: {}", r->request.page_index, r->error.value_or("")));
    }
    EXPECT_EQ(errors[0].substr(0, 20), "0: page 1 took longe");
    EXPECT_EQ(errors[1].substr(0, 20), "1: page 2 took longe");
    EXPECT_EQ(errors[2], fmt::format("2: {}", kAllWorkers));
    EXPECT_EQ(errors[3], fmt::format("3: {}", kAllWorkers));
    EXPECT_FALSE(pool.try_recv());
    EXPECT_EQ(pool.threads(), 4u); // all four stuck
    rig.renderer->release();
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

TEST(RenderPool, WithoutReplacementsATimedOutWorkerIsNotReplaced) {
    quorvant_core::log::Capture log;
    Rig rig;
    rig.renderer->set_page(0, Act::Block);
    auto pool = rig.pool(1).without_replacements();
    auto want = pages({0});
    pool.set_queue(want);
    ASSERT_TRUE(rig.renderer->wait_entered(0, 1));
    rig.clock->advance(21s);
    auto r = pool.try_recv(); // retried, nobody left: the all-workers answer
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, kAllWorkers);
    // The stuck worker is not replaced but still counts until it ends.
    EXPECT_EQ(pool.threads(), 1u);
    rig.renderer->release();
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

TEST(RenderPool, HangingSharedParseRetiresAndWorkersParseForThemselves) {
    quorvant_core::log::Capture log;
    Rig rig;
    rig.renderer->set_parse(ParseAct::Block);
    auto pool = rig.pool(2);
    auto want = pages({0, 1});
    pool.set_queue(want);
    ASSERT_TRUE(rig.renderer->wait_parses(1));
    // Only the shared parse stalls; a worker's own parse goes through.
    rig.renderer->set_parse(ParseAct::Ok);
    // The parse runs on a worker that has taken a request, so this one advance puts it over the
    // limit.
    rig.clock->advance(21s);
    std::set<std::uint32_t> seen;
    while (seen.size() < 2) {
        pool.set_queue(want);
        auto r = recv(pool);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->error) << *r->error;
        ASSERT_EQ(r->pixels.size(), 4u);
        EXPECT_EQ(r->pixels[0], r->request.page_index);
        // Drawn from a parse made after the stalled one.
        EXPECT_GE(r->pixels[1], 2);
        seen.insert(r->request.page_index);
    }
    EXPECT_TRUE(log.contains("ran over its time limit"));
    // The parsing worker was replaced; the waiting one too when it had taken its request
    // before the clock moved.
    EXPECT_GE(pool.threads(), 3u);
    rig.renderer->release();
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

TEST(RenderPool, HangingPrivateParseFailsThePage) {
    quorvant_core::log::Capture log;
    Rig rig;
    // The throw also makes the pool give up the first parse, so the request for page 1 needs a
    // second one, which is the parse that is held.
    rig.renderer->set_page(0, Act::Throw); // retires the shared parse
    auto pool = rig.pool(1);
    auto want = pages({0});
    pool.set_queue(want);
    ASSERT_TRUE(recv(pool));
    rig.renderer->set_parse(ParseAct::Block);
    want = pages({1});
    pool.set_queue(want);
    ASSERT_TRUE(rig.renderer->wait_parses(2));
    rig.clock->advance(21s);
    auto r = pool.try_recv();
    // One time-out is enough here. A stuck render gets a second try, and so do requests behind a
    // stalled shared parse, but a stalled parse made after the crash fails its page at once.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, "page 2 took longer than 20 s and was skipped; the page may be damaged or "
                        "extremely complex");
    rig.renderer->release();
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

TEST(RenderPool, RenderNoLongerWantedIsCancelledAndNeverDelivered) {
    Rig rig;
    rig.renderer->set_page(0, Act::BlockCancellable);
    auto pool = rig.pool(1);
    auto want = pages({0});
    pool.set_queue(want);
    ASSERT_TRUE(rig.renderer->wait_entered(0, 1));
    want = pages({1});
    pool.set_queue(want);
    // Nothing calls release() in this test, so the render can only have returned because leaving
    // the queue cancelled it.
    ASSERT_TRUE(rig.renderer->wait_returned(1));
    EXPECT_EQ(rig.renderer->cancels_seen(), 1);
    auto r = recv(pool);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->request.page_index, 1u);
    // The worker sent page 1's render only after page 0's, which was dropped.
    EXPECT_FALSE(pool.try_recv());
    EXPECT_EQ(rig.renderer->entered(0), 1);
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

// The frame's wait for an opening page ends when the worker's result comes, and an inline pool
// (which renders in try_recv itself) never waits.
TEST(RenderPool, WaitForResultEndsWithTheWorkersResultAndNeverWaitsInline) {
    Rig rig;
    rig.renderer->set_page(0, Act::Block);
    auto pool = rig.pool(1);
    auto want = pages({0});
    pool.set_queue(want);
    ASSERT_TRUE(rig.renderer->wait_entered(0, 1));
    EXPECT_FALSE(pool.wait_for_result(page(0), 20ms)) << "the render is still held";
    EXPECT_FALSE(pool.wait_for_result(page(1), 30s)) << "a request no worker is on";
    // The wait blocks this thread, so the held render has to be let go from another one.
    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
        rig.renderer->release();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pool.wait_for_result(page(0), 30s));
    // Well below the 30 s allowed, so the wait ended because of the result and not because its
    // time was up. It does not take the result, which try_recv() still returns below.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    releaser.join();
    auto r = pool.try_recv();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->request.page_index, 0u);
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);

    auto inline_pool = rig.pool(1, true);
    inline_pool.set_queue(want);
    const auto inline_start = std::chrono::steady_clock::now();
    EXPECT_FALSE(inline_pool.wait_for_result(page(0), 30s));
    EXPECT_LT(std::chrono::steady_clock::now() - inline_start, 10s);
    // This draws page 0 on the test's own thread. The page was set to block, so the call relies on
    // the release() given earlier and would hang without it.
    EXPECT_TRUE(inline_pool.try_recv());
}

TEST(RenderPool, RequestDroppedWhileWaitingForTheParseNeverRenders) {
    Rig rig;
    rig.renderer->set_parse(ParseAct::Block);
    auto pool = rig.pool(2);
    auto want = pages({0, 1});
    pool.set_queue(want);
    ASSERT_TRUE(rig.renderer->wait_parses(1));
    want = pages({0});
    pool.set_queue(want); // the other worker, if it took page 2, gives it back
    rig.renderer->release();
    auto r = recv(pool);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->request.page_index, 0u);
    EXPECT_FALSE(r->error);
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
    // Checked only after the pool's threads have ended, so a late render of the dropped page could
    // not slip past the count.
    EXPECT_EQ(rig.renderer->entered(1), 0);
    EXPECT_EQ(rig.renderer->parses(), 1);
}

TEST(RenderPool, WorkersPauseWhileThirtyTwoResultsWait) {
    Rig rig(100);
    auto pool = rig.pool(3);
    std::vector<RenderRequest> want;
    for (std::uint32_t i = 0; i < 100; ++i)
        want.push_back(page(i));
    pool.set_queue(want);
    // At least 32 renders have finished. The short sleep after it gives workers that fail to pause
    // time to go beyond the bound.
    ASSERT_TRUE(rig.renderer->wait_returned(32));
    std::this_thread::sleep_for(5ms);
    // 32 waiting, plus at most one finished render per worker held back in its send.
    EXPECT_LE(rig.renderer->renders(), 32 + 3);
    std::set<std::uint32_t> got;
    while (got.size() < 100) {
        pool.set_queue(want);
        auto r = recv(pool);
        ASSERT_TRUE(r);
        got.insert(r->request.page_index);
        std::erase_if(want, [&](const RenderRequest& q) { return q == r->request; });
    }
    // Exactly 100 shows that the renders held back were delivered and not drawn again; the set
    // above would hide a repeat.
    EXPECT_EQ(rig.renderer->renders(), 100);
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

TEST(RenderPool, DroppingAPoolDoesNotWaitForAStuckWorker) {
    Rig rig;
    rig.renderer->set_page(0, Act::Block);
    // Declared outside the block because it has to outlive the pool: it counts the threads still
    // running after the pool has been retired.
    std::optional<rpool::Retiring> retiring;
    {
        auto pool = rig.pool(2);
        auto want = pages({0});
        pool.set_queue(want);
        ASSERT_TRUE(rig.renderer->wait_entered(0, 1));
        retiring = std::move(pool).retire();
    }
    // The idle worker ends as soon as it wakes; the stuck one only when the rasteriser returns.
    auto until = std::chrono::steady_clock::now() + 10s;
    while (retiring->running() > 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(retiring->running(), 1u);
    {
        auto pool = rig.pool(1);
        auto want = pages({0});
        pool.set_queue(want);
        // The fake's count runs across both pools, so the second pool's first entry into page 0 is
        // number 2.
        ASSERT_TRUE(rig.renderer->wait_entered(0, 2));
    } // dropped with the worker still inside the rasteriser: detached
    rig.renderer->release();
    ASSERT_TRUE(rig.renderer->wait_returned(2));
    until = std::chrono::steady_clock::now() + 10s;
    // A render that has returned does not mean its thread has ended, so the count is polled again,
    // for at most 10 s of real time.
    while (retiring->running() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(retiring->running(), 0u);
}

TEST(RenderPool, PollingWithNothingToHandOutLeavesIdleWorkersAsleep) {
    // Threads detached by earlier tests may still be running under the same names. They are noted
    // first and subtracted, so only this pool's three are measured.
    const auto others = render_threads();
    Rig rig;
    auto pool = rig.pool(3);
    // Each worker names itself once it runs.
    std::set<std::string> ours;
    for (auto until = std::chrono::steady_clock::now() + 10s;
         ours.size() < 3 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(1ms);
        ours.clear();
        std::ranges::set_difference(render_threads(), others, std::inserter(ours, ours.end()));
    }
    ASSERT_EQ(ours.size(), 3u);
    auto want = pages({0});
    pool.set_queue(want);
    ASSERT_TRUE(recv(pool));
    // An empty queue leaves nothing to hand out, so any later wake-up comes from the polling
    // itself.
    pool.set_queue({});
    // Let the workers woken by the render settle asleep.
    std::this_thread::sleep_for(20ms);

    const long before = sleeps(ours);
    for (int i = 0; i < 300; ++i) {
        EXPECT_FALSE(pool.try_recv());
        pool.set_queue({});
    }
    // Three workers woken by each of 600 calls would go back to sleep hundreds of times.
    EXPECT_LE(sleeps(ours) - before, 10);

    // Work is still handed out and answered.
    pool.set_queue(want);
    auto r = recv(pool);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->error);
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

TEST(RenderPool, IdleWorkersLetGoOfARetiredSharedParse) {
    quorvant_core::log::Capture log;
    Rig rig;
    rig.renderer->set_page(0, Act::Block);
    auto pool = rig.pool(2);
    // Both workers take up the shared parse: one is held inside page 0 while the other renders 1.
    auto want = pages({0, 1});
    pool.set_queue(want);
    ASSERT_TRUE(rig.renderer->wait_entered(0, 1));
    // The first worker is held in page 0, so page 1 can only have been entered by the other. Both
    // have therefore used the shared parse before it is given up.
    ASSERT_TRUE(rig.renderer->wait_entered(1, 1));
    rig.renderer->release();
    for (int n = 0; n < 2; ++n)
        ASSERT_TRUE(recv(pool));
    EXPECT_EQ(rig.renderer->parses(), 1);

    // A crash gives the shared parse up; the worker that stayed idle must drop its share too.
    rig.renderer->set_page(2, Act::Throw);
    want = pages({2});
    pool.set_queue(want);
    auto crash = recv(pool);
    ASSERT_TRUE(crash);
    EXPECT_EQ(crash->error, "renderer crashed on page 3: boom");
    auto until = std::chrono::steady_clock::now() + 10s;
    // Only one worker meets the crash. If the idle one kept its share, the parsed document would
    // stay in memory and this count would never reach 0.
    while (rig.renderer->live_parses() > 0 && std::chrono::steady_clock::now() < until) {
        pool.try_recv();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(rig.renderer->live_parses(), 0);
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

} // namespace

}  // namespace render_pool_test
