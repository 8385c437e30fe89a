// What a decoder allocates for input that expands far beyond the limit: never its full size,
// and never more than the limit plus one byte in one block. Measured through the heap watch's
// allocation hook.

#include "quorvant_filters/filters.hpp"
#include "quorvant_filters/flate.hpp"

#include "test_util.hpp"

#include <zlib.h>

#include <gtest/gtest.h>

#include "quorvant_testkit/alloc_hooks.hpp"

#include <atomic>

namespace memory_test {


namespace {

using namespace quorvant_filters;

std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};
std::atomic<std::size_t> g_large_blocks{0};

// A deflate stream's window, chains and hash heads are blocks of 64 KiB at the default level.
constexpr std::size_t kLargeBlock = 32u << 10;

void on_malloc(const volatile void*, std::size_t size) {
    if (!g_watching.load(std::memory_order_relaxed)) return;
    if (size >= kLargeBlock) g_large_blocks.fetch_add(1, std::memory_order_relaxed);
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}
void on_free(const volatile void*) {}

// The largest single allocation made while `fn` runs.
template <class Fn> std::size_t largest_allocation(Fn&& fn) {
    g_largest = 0;
    g_watching = true;
    fn();
    g_watching = false;
    return g_largest;
}

// 256 MiB of zeros as raw DEFLATE, made a megabyte at a time.
ByteVec zero_bomb() {
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const ByteVec zeros(1u << 20, 0);
    ByteVec out(2u << 20);
    std::size_t used = 0;
    for (int i = 0; i < 256; ++i) {
        z.next_in = const_cast<Bytef*>(zeros.data()); // NOLINT: zlib does not write input
        z.avail_in = static_cast<uInt>(zeros.size());
        do {
            z.next_out = out.data() + used;
            z.avail_out = static_cast<uInt>(out.size() - used);
            deflate(&z, i == 255 ? Z_FINISH : Z_NO_FLUSH);
            used = out.size() - z.avail_out;
        } while (z.avail_in > 0 || (i == 255 && z.avail_out == 0));
    }
    deflateEnd(&z);
    out.resize(used);
    return out;
}

bool watching_heap() {
    static const bool installed = quorvant_testkit::install_alloc_hooks(on_malloc, on_free);
    return installed;
}

TEST(DecoderMemory, ExpandingInputStaysUnderTheLimit) {
    if (!watching_heap()) GTEST_SKIP() << "this build can't watch the heap";
    constexpr std::size_t kLimit = 3'000'000;
    const ByteVec bomb = zero_bomb();
    ASSERT_LT(bomb.size(), 2'000'000u);

    // Inputs that grow 64 to 1,000 times: repeat runs, "z" groups, and an LZW code chain.
    ByteVec runs;
    for (int i = 0; i < 100'000; ++i)
        runs.insert(runs.end(), {0x81, 0x00});
    ByteVec zs(4'000'000, 'z');
    const auto lzw = encode(Filter::LZWDecode, {}, ByteVec(12'000'000, 'a'));
    ASSERT_TRUE(lzw);
    ByteVec hex(8'000'000, '0');

    struct Row {
        const char* name;
        Chain chain;
        const ByteVec* input;
    };
    const Row rows[] = {
        {"deflate", {{Filter::FlateDecode, {}}}, &bomb},
        {"deflate with predictor",
         {{Filter::FlateDecode, {.predictor = 12, .columns = 100}}},
         &bomb},
        {"runlength", {{Filter::RunLengthDecode, {}}}, &runs},
        {"ascii85 z", {{Filter::ASCII85Decode, {}}}, &zs},
        {"lzw", {{Filter::LZWDecode, {}}}, &*lzw},
        {"hex", {{Filter::ASCIIHexDecode, {}}}, &hex},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (bool counted : {false, true}) {
            RunResult r;
            const std::size_t largest = largest_allocation([&] {
                r = run(row.chain, *row.input, kLimit, {.strict = false, .counted = counted});
            });
            ASSERT_FALSE(r.value);
            EXPECT_EQ(r.value.error(), FilterError::over_limit(kLimit));
            EXPECT_LE(largest, kLimit + 1);
        }
    }
}

// Thousands of small streams (a form's field appearances) each set up a deflate stream: after
// the first on a thread, the stream's large blocks come from the thread's own, and compressing
// a small stream allocates none, at any level. A large stream still gets its output buffer.
TEST(DecoderMemory, SmallStreamsAfterTheFirstAllocateNoStreamState) {
    if (!watching_heap()) GTEST_SKIP() << "this build can't watch the heap";
    const ByteVec small = qv_filters_test::text("/Tx BMC q BT /Helv 10 Tf 0 g 2 4.5 Td (v12345) Tj ET Q EMC");
    const ByteVec large(200'000, 'x');
    const auto large_blocks = [](auto&& fn) {
        g_large_blocks = 0;
        g_watching = true;
        fn();
        g_watching = false;
        return g_large_blocks.load();
    };
    for (int level : {6, 9, 1}) {
        SCOPED_TRACE(level);
        (void)flate::encode(small, level);
        EXPECT_EQ(large_blocks([&] {
                      for (int i = 0; i < 100; ++i) (void)flate::encode(small, level);
                  }),
                  0u);
        EXPECT_EQ(flate::decode(flate::encode(small, level), 1000), small);
        // The large stream's output buffer alone.
        EXPECT_LE(large_blocks([&] { (void)flate::encode(large, level); }), 2u);
    }
}

} // namespace

}  // namespace memory_test
