// What the clipboard holds as a page source, the PNG made of clipboard pixels, and the names of
// new PDFs.

#include "quorvant_core/utf8.hpp"
#include "quorvant_engine/codec.hpp"
#include "quorvant_filters/flate.hpp"
#include "quorvant_toolkit/clipboard.hpp"
#include "quorvant_ui/workflows/create_ui.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace quorvant_ui::workflows::create_ui {
namespace {

constexpr std::string_view kTooLarge = "number too large to fit in target type";
constexpr std::string_view kMalformed = "the clipboard image is empty or malformed";

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// CRC-32 of PNG chunks (ISO/IEC 15948 annex D).
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0xffffffffu) {
    static const std::array<std::uint32_t, 256> kTable = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    for (std::uint8_t b : bytes) crc = kTable[(crc ^ b) & 0xff] ^ (crc >> 8);
    return crc;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void chunk(std::vector<std::uint8_t>& out, std::string_view type,
           std::span<const std::uint8_t> data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(std::span<const std::uint8_t>(out).subspan(start)) ^ 0xffffffffu);
}

}  // namespace

std::optional<double> ImageImport::resolution() const {
    switch (choice) {
    case 1: return 72.0;
    case 2: return custom_resolution;
    default: return std::nullopt;
    }
}

std::optional<ClipboardContent> read_clipboard(quorvant_toolkit::Clipboard* clipboard) {
    if (!clipboard) return std::nullopt;
    // Any failure (no display, no tool, nothing of the kind) means "not there". Asked for a
    // type it does not hold, the X11 tool may hand out what it holds instead (the text): only
    // bytes that are a PNG count as an image.
    if (auto png = clipboard->png();
        png && quorvant_engine::codec::recognise(*png) == quorvant_engine::codec::Format::Png) {
        return ClipboardContent{ClipboardPng{std::move(*png)}};
    }
    if (auto text = clipboard->text(); text && !blank(*text)) {
        return ClipboardContent{std::move(*text)};
    }
    return std::nullopt;
}

quorvant_core::Result<Clip, std::string> decode_clip(ClipboardContent content) {
    if (auto* text = std::get_if<std::string>(&content)) return Clip{std::move(*text)};
    const auto& png = std::get<ClipboardPng>(content).bytes;
    auto rgba = quorvant_engine::codec::decode(png, quorvant_engine::codec::kCopyLimit);
    if (!rgba) return std::unexpected(std::move(rgba).error());
    return Clip{ClipImage{rgba->width, rgba->height, std::move(rgba->pixels)}};
}

quorvant_core::Result<std::vector<std::uint8_t>, std::string> png_from_rgba(
    std::uint64_t width, std::uint64_t height, std::span<const std::uint8_t> rgba) {
    constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
    if (width > kMax32 || height > kMax32) return std::unexpected(std::string(kTooLarge));
    // The count is checked with overflow in mind: sides just under 2^32 make width × height × 4
    // wrap around 64 bits, and a wrapped product could match a short buffer.
    std::uint64_t expected = 0;
    if (width == 0 || height == 0 || __builtin_mul_overflow(width, height, &expected) ||
        __builtin_mul_overflow(expected, std::uint64_t{4}, &expected) || expected != rgba.size()) {
        return std::unexpected(std::string(kMalformed));
    }
    // Each row is preceded by filter type 0 (none).
    const std::uint64_t row = width * 4;
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(rgba.size() + height));
    for (std::uint64_t y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto line = rgba.subspan(static_cast<std::size_t>(y * row), static_cast<std::size_t>(row));
        raw.insert(raw.end(), line.begin(), line.end());
    }
    const std::vector<std::uint8_t> idat = quorvant_filters::flate::encode(raw);
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.reserve(out.size() + idat.size() + 64);
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, static_cast<std::uint32_t>(width));
    put32(ihdr, static_cast<std::uint32_t>(height));
    // 8 bits a channel, colour type 6 (RGBA), deflate, adaptive filtering, not interlaced.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    // A chunk holds at most 2^31 - 1 bytes; the pixel data may span several.
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    const std::span<const std::uint8_t> data(idat);
    for (std::size_t at = 0; at < data.size(); at += kChunk) {
        chunk(out, "IDAT", data.subspan(at, std::min(kChunk, data.size() - at)));
    }
    chunk(out, "IEND", {});
    return out;
}

std::string pdf_name_for(std::string_view file_name) {
    if (auto dot = file_name.rfind('.'); dot != std::string_view::npos) {
        file_name = file_name.substr(0, dot);
    }
    return quorvant_core::utf8::lossy(file_name) + ".pdf";
}

std::string images_pdf_name(const std::vector<std::pair<std::string, Bytes>>& files) {
    if (files.size() == 1) return pdf_name_for(files.front().first);
    return std::string(kImagesName);
}

}  // namespace quorvant_ui::workflows::create_ui
