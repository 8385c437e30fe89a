#pragma once
// Splitting a per-row image pass over threads. Each band of rows is written by one thread only
// and every row's arithmetic is the same whichever thread runs it, so the output is byte for
// byte that of a single thread.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvant_engine::camera_rows {

// Runs band(first, last) over the rows [0, rows) in contiguous bands. `row_cost` is the work of
// one row in pixels; a pass under about a million pixels stays on the calling thread, where
// starting threads would cost more than they save. `band` must not throw.
template <class Band>
void for_rows(std::size_t rows, std::size_t row_cost, const Band& band) {
    constexpr std::size_t kPixelsPerThread = 1u << 20;
    constexpr std::size_t kMaxThreads = 16;
    const std::size_t work = rows * std::max<std::size_t>(row_cost, 1);
    std::size_t threads = std::min<std::size_t>(
        {std::max(1u, std::thread::hardware_concurrency()), kMaxThreads, rows,
         std::max<std::size_t>(work / kPixelsPerThread, 1)});
    if (threads <= 1) {
        band(std::size_t{0}, rows);
        return;
    }
    std::vector<std::thread> started;
    started.reserve(threads - 1);
    const std::size_t per = (rows + threads - 1) / threads;
    std::size_t first = per;  // the calling thread takes the first band
    try {
        for (; first < rows; first += per) {
            const std::size_t last = std::min(first + per, rows);
            started.emplace_back([&band, first, last] { band(first, last); });
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the rest runs here.
    }
    band(std::size_t{0}, std::min(per, rows));
    if (first < rows) band(first, rows);
    for (std::thread& t : started)
        t.join();
}

}  // namespace quorvant_engine::camera_rows
