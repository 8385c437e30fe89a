#pragma once
// The one libjpeg layer of the program: the facts of a JPEG header, a decode within limits
// (to grey or RGB, or to the components as stored), and a baseline JFIF encoder. Every libjpeg
// error and corrupt-data warning ends the call with a failure; nothing aborts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"

namespace quorvant_create::jpeg_codec {

// The colour space libjpeg reads from the file's markers.
enum class Stored : std::uint8_t { Gray, Rgb, YCbCr, Cmyk, Ycck, Other };

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;  // in the frame
    Stored space = Stored::Other;
    bool adobe = false;   // an APP14 "Adobe" marker was seen
    int transform = -1;   // its colour transform (0, 1 or 2); -1 without the marker
};

// The header facts; none when the header cannot be read.
std::optional<Header> header(std::span<const std::uint8_t> bytes);

struct Limits {
    std::uint32_t max_side = 65500;
    std::uint64_t max_pixels = 100'000'000;
    long max_memory = 1L << 30;  // the decoder's buffers and the pixels
};

// Converted: grey stays grey, every other space becomes RGB (CMYK by the complement rule).
// Stored: the components as the file stores them (CMYK and YCCK untouched, 4 bytes a pixel).
// Inks: as Stored, but YCCK turned back into the CMYK it encodes.
enum class Output : std::uint8_t { Converted, Stored, Inks };

struct Decoded {
    enum class Outcome : std::uint8_t { Ok, TooLarge, Failed };
    Outcome outcome = Outcome::Failed;
    std::string error;  // the decoder's text when it failed
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;  // 1 or 3 converted; as stored otherwise
    Stored space = Stored::Other;
    bool adobe = false;
    int orientation = 1;  // the EXIF tag, still to apply
    std::vector<std::uint8_t> pixels;
};

// The header's size is checked against `limits` before any pixel is decoded.
Decoded decode(std::span<const std::uint8_t> bytes, const Limits& limits, Output output = Output::Converted);

// Baseline JPEG of `rows` (grey with 1 component, RGB with 3, or CMYK with 4, rows packed top to
// bottom) at `quality` 1–100 (clamped); the encoder's message on failure. Grey and RGB are JFIF;
// CMYK is stored as given (0 is no ink), with an Adobe marker of transform 0 and no JFIF marker,
// which readers take for plain CMYK.
quorvant_core::Result<std::vector<std::uint8_t>, std::string> encode(std::span<const std::uint8_t> rows,
                                                                      std::uint32_t width, std::uint32_t height,
                                                                      int components, int quality);

}  // namespace quorvant_create::jpeg_codec
