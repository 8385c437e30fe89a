#pragma once
// Straightening a photographed sheet: the part of a photo inside four corners resampled into an
// upright rectangle. A pure function of its inputs that may run on any thread.

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_geom/perspective.hpp"

namespace quorvant_engine::camera {

// An allocator whose vectors leave new bytes unset rather than zeroed: the warp writes every
// byte of its output, and zeroing up to 120 MB first, on one thread, would cost about as much
// as the resampling itself.
template <class T>
struct UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using Pixels = std::vector<std::uint8_t, UninitAllocator<std::uint8_t>>;

// RGB pixels, three bytes each, rows top to bottom.
struct WarpedImage {
    Pixels pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The sheet inside `corners` (photo pixel coordinates, the centre of pixel (i, j) at
// (i + 0.5, j + 0.5), in any order) as an upright image composited over white. Each side keeps
// the longer of its two photographed edges in pixels, scaled down uniformly to at most
// 40,000,000 pixels. Parts that map outside the photo are white. `rgba` holds width x height
// pixels of four bytes, colour premultiplied by alpha.
//
// Errors, checked in this order: "the page could not be read as a picture" (a zero side or a
// byte count other than width x height x 4), "the four corners must enclose an area (a convex
// quadrilateral)", "the corners are out of range", "the four corners must not be in a line".
quorvant_core::Result<WarpedImage, std::string> warp(std::span<const std::uint8_t> rgba,
                                                     std::uint32_t width, std::uint32_t height,
                                                     const quorvant_geom::perspective::Quad& corners);

}  // namespace quorvant_engine::camera
