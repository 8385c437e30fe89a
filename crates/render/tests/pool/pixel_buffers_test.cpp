// The stock of page pixel buffers shared by the render workers and the view's upload.

#include "quorvant_render/pixel_buffers.hpp"

#include <gtest/gtest.h>

#include "memory/fresh_memory.hpp"

#include <algorithm>
#include <thread>

namespace pixel_buffers_test {

namespace {

namespace pb = quorvant_render::raster::pixel_buffers;

constexpr std::size_t kPage = 816 * 1056 * 4; // a letter page at 100 %

bool all_are(const std::vector<std::uint8_t>& v, std::uint8_t b) {
    return std::all_of(v.begin(), v.end(), [&](std::uint8_t x) { return x == b; });
}

// As while a render pool lives: the stock keeps what is given back.
struct PixelBuffers : ::testing::Test {
    void SetUp() override { pb::clear(); }
    void TearDown() override { pb::clear(); }
    pb::Holder holder;
};

TEST_F(PixelBuffers, AGivenBackBufferServesTheNextPageOfAboutItsSizeFilledAfresh) {
    auto a = pb::take(kPage, 0);
    const auto* memory = a.data();
    std::fill(a.begin(), a.end(), std::uint8_t{9});
    pb::give_back(std::move(a));
    EXPECT_EQ(pb::stats().stock_buffers, 1u);

    const auto before = pb::stats();
    // A little smaller still fits; the old drawing never shows through.
    auto b = pb::take(kPage - 4096, 255);
    EXPECT_EQ(b.data(), memory);
    EXPECT_EQ(b.size(), kPage - 4096);
    EXPECT_TRUE(all_are(b, 255));
    EXPECT_EQ(pb::stats().reused, before.reused + 1);
    EXPECT_EQ(pb::stats().stock_buffers, 0u);
}

TEST_F(PixelBuffers, BuffersOfAnotherSizeOrTooSmallToPoolAreNotTaken) {
    pb::give_back(pb::take(kPage, 0));
    const auto before = pb::stats();
    // Larger than the buffer, or so much smaller that most of it would lie idle.
    EXPECT_EQ(pb::take(kPage + 4, 0).size(), kPage + 4);
    EXPECT_EQ(pb::take(kPage / 2, 0).size(), kPage / 2);
    EXPECT_EQ(pb::stats().reused, before.reused);
    EXPECT_EQ(pb::stats().stock_buffers, 1u);
    // A thumbnail-sized buffer is malloc's to keep.
    pb::give_back(std::vector<std::uint8_t>(pb::kMinPooledBytes - 1));
    EXPECT_EQ(pb::stats().stock_buffers, 1u);
}

TEST_F(PixelBuffers, TheStockStaysWithinItsBoundsLettingTheOldestGo) {
    for (int i = 0; i < 40; ++i) pb::give_back(std::vector<std::uint8_t>(kPage));
    auto s = pb::stats();
    EXPECT_LE(s.stock_buffers, pb::kMaxStockBuffers);
    EXPECT_LE(s.stock_bytes, pb::kMaxStockBytes);
    EXPECT_GT(s.stock_buffers, 0u);
    // A buffer larger than the whole stock is freed at once.
    pb::give_back(std::vector<std::uint8_t>(pb::kMaxStockBytes + 1));
    EXPECT_LE(pb::stats().stock_bytes, pb::kMaxStockBytes);
}

TEST_F(PixelBuffers, WorkersTakeWhileTheMainThreadGivesBack) {
    const auto before = pb::stats();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                auto b = pb::take(kPage / 4 + static_cast<std::size_t>(i % 3) * 4096, 255);
                ASSERT_TRUE(all_are(b, 255));
                pb::give_back(std::move(b));
            }
        });
    }
    for (auto& t : threads) t.join();
    const auto s = pb::stats();
    EXPECT_LE(s.stock_buffers, pb::kMaxStockBuffers);
    // Four threads at a time never need more than a handful of buffers.
    EXPECT_LE(s.allocated - before.allocated, 12u);
    EXPECT_GE(s.reused - before.reused, 188u);
}

// The stock lasts while anything holds it: the last holder to go frees it, and a buffer given
// back while nothing holds the stock (the last document closed) is freed, not kept.
TEST(PixelBufferStock, LastsAsLongAsItsLastHolder) {
    pb::clear();
    ASSERT_EQ(pb::holders(), 0u);
    pb::give_back(pb::take(kPage, 0));
    EXPECT_EQ(pb::stats().stock_buffers, 0u);
    {
        pb::Holder first;
        {
            pb::Holder second;
            EXPECT_EQ(pb::holders(), 2u);
            auto a = pb::take(kPage, 0);
            auto b = pb::take(kPage, 0);
            pb::give_back(std::move(a));
            pb::give_back(std::move(b));
        }
        EXPECT_EQ(pb::stats().stock_buffers, 2u);
    }
    EXPECT_EQ(pb::holders(), 0u);
    EXPECT_EQ(pb::stats().stock_buffers, 0u);
    EXPECT_EQ(pb::stats().stock_bytes, 0u);
}

TEST_F(PixelBuffers, TrimmingKeepsTheNewestBuffers) {
    // Sizes far enough apart that each take finds only its own.
    const std::size_t sizes[] = {kPage, kPage * 2, kPage * 3, kPage * 4};
    std::vector<const std::uint8_t*> memory;
    for (std::size_t size : sizes) {
        auto b = pb::take(size, 0);
        memory.push_back(b.data());
        pb::give_back(std::move(b));
    }
    ASSERT_EQ(pb::stats().stock_buffers, 4u);
    pb::trim(8);
    EXPECT_EQ(pb::stats().stock_buffers, 4u);
    pb::trim(2);
    const auto s = pb::stats();
    EXPECT_EQ(s.stock_buffers, 2u);
    EXPECT_EQ(s.stock_bytes, kPage * 3 + kPage * 4);
    EXPECT_EQ(pb::take(kPage * 4, 0).data(), memory[3]);
    EXPECT_EQ(pb::take(kPage * 3, 0).data(), memory[2]);
    EXPECT_EQ(pb::stats().reused, s.reused + 2);
    pb::give_back(pb::take(kPage, 0));
    pb::trim(0);
    EXPECT_EQ(pb::stats().stock_buffers, 0u);
    EXPECT_EQ(pb::stats().stock_bytes, 0u);
}

// Memory kept only to be faster goes when what the system can still give falls under a
// sixteenth of it, or under 256 MiB on a small system; unreadable figures change nothing.
TEST(FreshMemory, ShortOfMemoryFromTheSystemsFigures) {
    namespace memory = quorvant_render::memory;
    const struct {
        const char* meminfo;
        bool short_of;
    } rows[] = {
        {"MemTotal:       24678064 kB\nMemFree:        17829924 kB\n"
         "MemAvailable:   22951352 kB\nBuffers:           39076 kB\n",
         false},
        {"MemTotal:       24678064 kB\nMemFree:  100000 kB\nMemAvailable:    1500000 kB\n", true},
        {"MemTotal:       24678064 kB\nMemAvailable:    1600000 kB\n", false},
        {"MemTotal:        2000000 kB\nMemAvailable:     250000 kB\n", true},
        {"MemTotal:        2000000 kB\nMemAvailable:     300000 kB\n", false},
        // An older system without MemAvailable, and figures that are not numbers.
        {"MemTotal:        2000000 kB\nMemFree:            100 kB\n", false},
        {"MemTotal:        2000000 kB\nMemAvailable:        ? kB\n", false},
        {"MemAvailableX:       1 kB\nMemTotal:        2000000 kB\n", false},
        {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(memory::short_of_memory(row.meminfo), row.short_of) << row.meminfo;
    }
}

// Asking for huge pages is advice only: whatever a block held, before or after, stays, however
// the block lies against the 2 MiB boundaries; small and empty blocks are left alone.
TEST(FreshMemory, AdviceKeepsWhatABlockHolds) {
    namespace memory = quorvant_render::memory;
    constexpr std::size_t kBlock = std::size_t{9} << 20;
    std::vector<std::uint8_t> block(kBlock);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (const auto& [offset, size] :
         {std::pair<std::size_t, std::size_t>{0, kBlock}, {4095, kBlock - 4095},
          {12345, memory::kLargeBlock}, {1, memory::kLargeBlock - 2}, {77, 64}}) {
        memory::advise_large(block.data() + offset, size);
    }
    memory::advise_large(nullptr, kBlock);
    for (std::size_t i = 0; i < block.size(); ++i) {
        ASSERT_EQ(block[i], static_cast<std::uint8_t>(i * 7 + 1)) << i;
    }
}

// A fresh buffer taken after the advice is still filled everywhere.
TEST_F(PixelBuffers, AFreshLargeBufferIsFilledEverywhere) {
    const std::size_t size = (std::size_t{5} << 20) + 12;
    auto a = pb::take(size, 255);
    EXPECT_EQ(a.size(), size);
    EXPECT_TRUE(all_are(a, 255));
}

} // namespace

}  // namespace pixel_buffers_test
