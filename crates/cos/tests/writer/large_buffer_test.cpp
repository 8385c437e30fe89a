// The large buffers that file images are written into: one let go of serves the next write
// that fits it, one still held never does, and only a few are kept.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "quorvant_cos/large_buffer.hpp"

namespace large_buffer_test {

namespace {

using namespace quorvant_cos::bytes;

TEST(LargeBuffer, ALetGoBufferServesTheNextWriteThatFitsIt) {
    free_kept_buffers();
    const std::size_t size = 3 * kLargeBuffer;
    auto first = large_buffer(size);
    ASSERT_GE(first.capacity(), size);
    first.assign(size, 0xAB);
    const std::uint8_t* where = first.data();
    auto shared = share_large(std::move(first));
    EXPECT_EQ(kept_buffers().count, 0u);
    shared.reset();
    EXPECT_EQ(kept_buffers().count, 1u);

    struct Case {
        const char* what;
        std::size_t size;
        bool reused;
    };
    // Too small a write would hold on to far more than it needs; a much larger one does not
    // fit. The next edit's image, a little longer than the last, still fits the last's buffer.
    const Case cases[] = {{"much smaller", size / 2, false},
                          {"much larger", size + size / 8, false},
                          {"a little larger", size + 4096, true},
                          {"a little smaller", size - 4096, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto next = large_buffer(c.size);
        EXPECT_TRUE(next.empty());
        EXPECT_GE(next.capacity(), c.size);
        EXPECT_EQ(next.data() == where, c.reused);
        if (c.reused) {
            EXPECT_EQ(kept_buffers().count, 0u);
            // Shared and let go again, it is kept for the next case.
            (void)share_large(std::move(next));
            EXPECT_EQ(kept_buffers().count, 1u);
        }
        // A buffer not shared is freed as any vector is, never kept.
    }
    auto last = large_buffer(size);
    EXPECT_EQ(last.data(), where);
    EXPECT_EQ(kept_buffers().count, 0u);
}

TEST(LargeBuffer, HeldBuffersAreNeverHandedOutAndFewAreKept) {
    free_kept_buffers();
    const std::size_t size = kLargeBuffer;
    std::vector<SharedBuf> held;
    std::vector<const std::uint8_t*> places;
    for (int i = 0; i < 6; ++i) {
        auto buffer = large_buffer(size);
        buffer.assign(size, static_cast<std::uint8_t>(i));
        places.push_back(buffer.data());
        held.push_back(share_large(std::move(buffer)));
    }
    // Every one is still held: a new write gets a buffer of its own.
    auto fresh = large_buffer(size);
    for (const auto* p : places) EXPECT_NE(fresh.data(), p);
    // A copy of a share holds the buffer as well.
    const SharedBuf copy = held[0];
    held.clear();
    EXPECT_EQ((*copy)[size - 1], 0);
    const auto kept = kept_buffers();
    EXPECT_GE(kept.count, 1u);
    EXPECT_LE(kept.count, 3u);
    EXPECT_GE(kept.bytes, kept.count * size);
    auto again = large_buffer(size);
    EXPECT_NE(again.data(), copy->data());
    // Small buffers are shared as any other.
    auto small = share_large(std::vector<std::uint8_t>(100, 1));
    small.reset();
    EXPECT_LE(kept_buffers().count, 3u);
    free_kept_buffers();
    EXPECT_EQ(kept_buffers().count, 0u);
    EXPECT_EQ(kept_buffers().bytes, 0u);
}

// Waits (a long while at most) until `count` buffers are kept.
bool kept_count_becomes(std::size_t count) {
    for (int i = 0; i < 2000 && kept_buffers().count != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return kept_buffers().count == count;
}

TEST(LargeBuffer, ASpareIsMadeOnceForTheNextWrite) {
    free_kept_buffers();
    const std::size_t size = 2 * kLargeBuffer;
    keep_spare_for(size);
    ASSERT_TRUE(kept_count_becomes(1));
    // One that fits is kept: no second is made, and small writes want none.
    keep_spare_for(size + 4096);
    keep_spare_for(kLargeBuffer / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(kept_buffers().count, 1u);
    // The next write a little longer takes the spare, empty.
    auto next = large_buffer(size + 4096);
    EXPECT_TRUE(next.empty());
    EXPECT_GE(next.capacity(), size + 4096);
    EXPECT_EQ(kept_buffers().count, 0u);
    free_kept_buffers();
}

// Waits (a long while at most) until no spare is being made.
bool no_spare_coming() {
    for (int i = 0; i < 2000 && kept_buffers().spare_coming; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !kept_buffers().spare_coming;
}

TEST(LargeBuffer, ASpareBegunBeforeEveryBufferIsFreedIsNotKept) {
    free_kept_buffers();
    ASSERT_TRUE(no_spare_coming());
    // Large enough that it is still being filled when the buffers are freed, as a tab closed
    // just after an edit frees them.
    keep_spare_for(12 * kLargeBuffer);
    EXPECT_TRUE(kept_buffers().spare_coming);
    free_kept_buffers();
    ASSERT_TRUE(no_spare_coming());
    EXPECT_EQ(kept_buffers().count, 0u);
    EXPECT_EQ(kept_buffers().bytes, 0u);
}

}  // namespace

}  // namespace large_buffer_test
