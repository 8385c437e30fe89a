#pragma once
// PNG encoding for large pictures that leave the window thread: the fastest compression, and a
// stop flag read between rows so that a superseded encoding ends early.

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_toolkit/image.hpp"

namespace quorvant_toolkit {

struct PngEncoding {
    // zlib's fastest level and one fixed row filter: several times quicker than the defaults
    // for a photograph, for about a tenth more bytes. False: libpng's and zlib's defaults.
    bool fast = true;
    // Read before every row; when it turns true the encoding stops with an error.
    const std::atomic<bool>* stop = nullptr;
};

// PNG bytes from straight RGBA (any thread).
quorvant_core::Result<std::vector<std::uint8_t>, ImageError> encode_png(
    int width, int height, std::span<const std::uint8_t> straight_rgba, const PngEncoding& how);

}  // namespace quorvant_toolkit
