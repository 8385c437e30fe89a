#pragma once
// The printed area of each page for the Label mode: the pages are drawn once at a modest
// resolution and the box of their ink is kept, with whether their text runs upwards. Drawing
// fifty pages takes far longer than a frame, so the work runs from a snapshot of the document
// that owns everything it reads and may go to any thread.

#include "quorvant_core/result.hpp"
#include "quorvant_print/settings.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_ui::workflows::print_ui::labels {

using Areas = std::vector<std::optional<quorvant_print::settings::LabelArea>>;

// At most this many pages are measured: the lowest-numbered printed ones.
inline constexpr std::size_t kMaxMeasured = 50;

// What one measurement reads, copied on the window's thread.
struct Snapshot {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes; // the document as displayed
    std::optional<std::string> password;                    // never shown or logged
    std::vector<std::pair<double, double>> sizes;           // display size of every page, points
    std::vector<std::uint64_t> pages;                       // sorted, distinct, at most 50
    // Set when the answer is no longer wanted: the measuring stops, the pages left unmeasured.
    std::shared_ptr<const std::atomic<bool>> stop;
};

// The pages whose areas a print with `settings` needs: its page list sorted, without repeats,
// cut to the first 50; none when the settings failed.
std::vector<std::uint64_t> measured_pages(
    const quorvant_core::Result<quorvant_print::Settings, std::string>& settings);

// Pixels per point a page of `width` × `height` points is measured at: its longer side at 1000
// pixels, kept within 0.1 … 4.
double measure_scale(double width, double height);

// The box of the ink of an RGBA image of `w` × `h` pixels showing a page of `width` × `height`
// points, in the page's display space (y up), grown by 1.5 points on every side; none without
// ink or with fewer pixels than the image claims. A pixel is ink when its alpha is at least 17
// and one of its colours is below 240.
std::optional<quorvant_print::settings::LabelArea> ink_area(std::span<const std::uint8_t> rgba,
                                                            std::uint32_t w, std::uint32_t h,
                                                            double width, double height);

// One area per page of the snapshot's document: present for the listed pages that have a
// positive size, draw and show ink. Runs on any thread; bad bytes give no areas. Once `stop` is
// set the pages not yet drawn get none.
Areas measure(const Snapshot& snapshot);

} // namespace quorvant_ui::workflows::print_ui::labels
