#pragma once
// Optimizer options, progress stages and errors.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_optimize {

struct OptimizeOptions {
    std::uint8_t target_version = 0;  // 0 keep, 1–5 for 1.4, 1.5, 1.6, 1.7, 2.0
    bool object_streams = true;
    bool downsample_images = true;
    std::uint32_t image_dpi = 150;
    std::uint8_t jpeg_quality = 75;
    bool remove_unused = true;
    bool merge_duplicates = true;
    bool subset_fonts = false;
};

// A progress report of the optimizer.
struct Stage {
    enum class Kind : std::uint8_t { Images, MergingFragments, CleaningUp };
    Kind kind = Kind::Images;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

struct OptimizeReport {
    std::uint64_t images_changed = 0;
    std::uint64_t objects_removed = 0;
    std::uint64_t objects_merged = 0;
};

// The library's error; its text is shown as is.
struct OptimizeError {
    enum class Kind : std::uint8_t { Unavailable, Message, Cancelled };
    Kind kind = Kind::Message;
    std::string text;

    static OptimizeError unavailable() { return {Kind::Unavailable, {}}; }
    static OptimizeError message_of(std::string text) { return {Kind::Message, std::move(text)}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const OptimizeError&, const OptimizeError&) = default;
};

}  // namespace quorvant_optimize
