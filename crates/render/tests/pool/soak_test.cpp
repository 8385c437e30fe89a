// Random queue replacements against a 200-page document, as a view scrolling and zooming
// does. Short by default; QV_POOL_SOAK_ROUNDS=N runs N rounds (bounded to a minute), meant for
// the ThreadSanitizer and AddressSanitizer builds.

#include "quorvant_render/render_pool.hpp"
#include "quorvant_render/work_queue.hpp"

#include "pool/fake_renderer.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <random>
#include <unordered_set>

namespace soak_test {

namespace {

using namespace qv_pool_test;
using quorvant_render::raster::work_queue::Key;
using quorvant_render::raster::work_queue::KeyHash;

// Pages count from zero, so 0 to 199 exist. random_request also asks for 200, 201 and 202 to get
// the answer for a missing page.
constexpr std::uint32_t kPages = 200;
constexpr std::uint32_t kCrashingPage = 17;
constexpr std::uint32_t kFailingPage = 33;

// Reads a positive number from the environment. Unset, unreadable, overflowing, zero and negative
// values all give the fallback. Parsing stops at the first character that is not a digit, so "50x"
// counts as 50.
long env_number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (!v) return fallback;
    long n = 0;
    auto [end, ec] = std::from_chars(v, v + std::strlen(v), n);
    return ec == std::errc() && n > 0 ? n : fallback;
}

RenderRequest random_request(std::mt19937& rng, std::uint32_t window) {
    RenderRequest r;
    // The cap lets the window run past the end of the document: window 195 plus 11 is 206, which
    // becomes 202.
    r.page_index = std::min(kPages + 2, window + static_cast<std::uint32_t>(rng() % 12));
    r.kind = rng() % 10 == 0 ? RequestKind::Text : RequestKind::Page;
    static constexpr float kScales[] = {1.0f, 1.5f, 2.0f};
    r.scale = kScales[rng() % 3];
    // The key compares scale_key as well as the scale, so it is derived from the scale's bits. Two
    // requests for the same scale then agree in both fields and count as duplicates.
    r.scale_key = std::bit_cast<std::uint32_t>(r.scale);
    if (rng() % 5 == 0) r.tile = Tile{256 * static_cast<std::uint32_t>(rng() % 3), 0, 256, 256};
    return r;
}

// Checks one delivered result against what the fake renderer makes of its request.
void check_result(const RenderedPage& r) {
    // An ASSERT here leaves only this function, so the caller has to ask HasFatalFailure to stop
    // the test.
    const auto p = r.request.page_index;
    if (p == kCrashingPage) {
        ASSERT_TRUE(r.error);
        // The first render of this page throws and later ones are skipped, so either message may
        // arrive. Both count pages from one: index 17 reads as page 18.
        EXPECT_TRUE(*r.error == "renderer crashed on page 18: boom" ||
                    *r.error ==
                        "page 18 was skipped earlier because rendering failed or took too long")
            << *r.error;
        return;
    }
    if (p >= kPages) {
        EXPECT_EQ(r.error, fmt::format("page {} does not exist", p + 1));
        return;
    }
    if (p == kFailingPage) {
        EXPECT_EQ(r.error, "drawing failed");
        return;
    }
    ASSERT_FALSE(r.error) << *r.error;
    if (r.request.kind == RequestKind::Text) {
        EXPECT_TRUE(r.text);
    } else {
        ASSERT_EQ(r.pixels.size(), 4u);
        EXPECT_EQ(r.pixels[0], p & 0xff);
    }
}

TEST(RenderPoolSoak, RandomReplacementsDeliverEveryStillWantedRequest) {
    const long rounds = env_number("QV_POOL_SOAK_ROUNDS", 300);
    const auto seed = static_cast<std::uint32_t>(env_number("QV_POOL_SOAK_SEED", 20261216));
    // A failure prints the seed, and QV_POOL_SOAK_SEED repeats the same random requests. Thread
    // timing still differs between runs.
    SCOPED_TRACE(fmt::format("seed {}", seed));
    std::mt19937 rng(seed);
    // Wall-clock bound on the run only; nothing asserts on time.
    const auto stop_at = std::chrono::steady_clock::now() + std::chrono::minutes(1);

    quorvant_core::log::Capture log;
    auto renderer = std::make_shared<FakeRenderer>(kPages);
    renderer->set_page(kCrashingPage, Act::Throw);
    renderer->set_page(kFailingPage, Act::Error);
    renderer->set_jitter_us(300);
    auto pool = rpool::RenderPool::with_mode(renderer, 4, false);

    std::uint32_t window = 0;
    long delivered = 0;
    long done_rounds = 0;
    for (; done_rounds < rounds && std::chrono::steady_clock::now() < stop_at; ++done_rounds) {
        // Scroll by a few pages now and then, jump sometimes.
        auto move = rng() % 10;
        // Moves 0 to 2 go forward by up to three pages, 3 goes back, 4 jumps, and 5 to 9 stay. The
        // cap is 190, so a forward move after a jump to 195 pulls the window back.
        if (move < 3)
            window = std::min(kPages - 10, window + static_cast<std::uint32_t>(rng() % 4));
        if (move == 3) window = window > 3 ? window - 3 : 0;
        if (move == 4) window = static_cast<std::uint32_t>(rng() % kPages);

        // Holds 0 to 39 requests. An empty list is a valid draw and means that nothing is wanted
        // any more.
        std::vector<RenderRequest> list(rng() % 40);
        for (auto& r : list)
            r = random_request(rng, window);
        pool.set_queue(list);
        // Built from the list just handed to the pool. A result that belongs only to an earlier
        // list must not come out once set_queue has returned, and the check below relies on that.
        std::unordered_set<Key, KeyHash> wanted;
        for (const auto& r : list)
            wanted.insert(Key::of(r));

        for (auto polls = rng() % 8; polls > 0; --polls) {
            auto r = pool.try_recv();
            if (!r) {
                if (rng() % 2) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 500));
                continue;
            }
            ++delivered;
            ASSERT_TRUE(wanted.contains(Key::of(r->request))) << "delivered an unwanted request";
            check_result(*r);
            if (HasFatalFailure()) return;
        }
    }

    // The view settles: everything it still wants must arrive, each once.
    std::vector<RenderRequest> final_list(30);
    for (auto& r : final_list)
        r = random_request(rng, window);
    // Duplicates in the final list collapse into one key, so each distinct request is expected
    // exactly once.
    std::unordered_set<Key, KeyHash> missing;
    for (const auto& r : final_list)
        missing.insert(Key::of(r));
    const auto settle_by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!missing.empty() && std::chrono::steady_clock::now() < settle_by) {
        // Requests already delivered leave the list before it is set again. Otherwise the pool
        // would be asked for them anew, and a second delivery would find its key gone from the
        // missing set.
        std::erase_if(final_list,
                      [&](const RenderRequest& r) { return !missing.contains(Key::of(r)); });
        pool.set_queue(final_list);
        auto r = pool.try_recv();
        if (!r) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        ASSERT_EQ(missing.erase(Key::of(r->request)), 1u) << "delivered twice or unwanted";
        check_result(*r);
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " still-wanted requests never arrived";
    RecordProperty("rounds", static_cast<int>(done_rounds));
    RecordProperty("delivered", static_cast<int>(delivered));
    std::fprintf(stderr,
                 "soak: %ld rounds, %ld results delivered during replacements, %d renders\n",
                 done_rounds, delivered, renderer->renders());
    EXPECT_EQ(retire_and_wait(std::move(pool)), 0u);
}

} // namespace

}  // namespace soak_test
