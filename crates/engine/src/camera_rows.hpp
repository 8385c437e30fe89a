#pragma once
// Splitting a per-row image pass over threads. Each chunk of rows is written by one thread only
// and every row's arithmetic is the same whichever thread runs it, so the output is byte for
// byte that of a single thread.

#include "quorvant_core/processors.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvant_engine::camera_rows {

// Runs band(first, last) over the rows [0, rows) in contiguous chunks that the threads take in
// turn, so that a thread the system holds up leaves its share to the others. `row_cost` is the
// work of one row in pixels; a pass under about a million pixels stays on the calling thread,
// where starting threads would cost more than they save. `band` must not throw.
template <class Band>
void for_rows(std::size_t rows, std::size_t row_cost, const Band& band) {
    constexpr std::size_t kPixelsPerThread = 1u << 20;
    constexpr std::size_t kMaxThreads = 16;
    constexpr std::size_t kChunksPerThread = 8;
    const std::size_t work = rows * std::max<std::size_t>(row_cost, 1);
    const std::size_t threads = std::min<std::size_t>(
        {quorvant_core::usable_processors(), kMaxThreads, rows,
         std::max<std::size_t>(work / kPixelsPerThread, 1)});
    if (threads <= 1) {
        band(std::size_t{0}, rows);
        return;
    }
    const std::size_t chunk = std::max<std::size_t>(rows / (threads * kChunksPerThread), 1);
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (;;) {
            const std::size_t first = next.fetch_add(chunk, std::memory_order_relaxed);
            if (first >= rows) return;
            band(first, std::min(first + chunk, rows));
        }
    };
    std::vector<std::thread> started;
    started.reserve(threads - 1);
    try {
        for (std::size_t t = 1; t < threads; ++t)
            started.emplace_back(run);
    } catch (const std::system_error&) {
        // No more threads to be had: those started and this one share the rows.
    }
    run();
    for (std::thread& t : started)
        t.join();
}

}  // namespace quorvant_engine::camera_rows
