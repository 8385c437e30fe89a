#pragma once
// New PDFs made in memory: the pending image import and its screen, what the clipboard holds,
// the PNG made of clipboard pixels, and the names the new tabs get. The application's steps
// that make the documents and open them as tabs live in app/create.cpp.

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_toolkit {
class Clipboard;
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::workflows::create_ui {

using Bytes = quorvant_engine::doc_state::Bytes;

inline constexpr std::string_view kBlankName = "Untitled.pdf";
inline constexpr std::string_view kClipboardName = "Clipboard.pdf";
inline constexpr std::string_view kImagesName = "Images.pdf";
inline constexpr double kMinResolution = 1;
inline constexpr double kMaxResolution = 1200;

// The picked images waiting on the image-import screen.
struct ImageImport {
    // (file name, bytes) in the order picked.
    std::vector<std::pair<std::string, Bytes>> files;
    // The path of the first image picked.
    std::optional<std::string> made_from;
    double custom_resolution = 300;
    // 0 each image's own resolution, 1 72 DPI, 2 the custom resolution.
    std::uint8_t choice = 0;

    // The resolution the choice passes on: none for choice 0 (each image's own, 72 without).
    std::optional<double> resolution() const;
};

// Clipboard pixels: 8-bit RGBA rows, 4 bytes a pixel.
struct ClipImage {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<std::uint8_t> rgba;
};
// What the clipboard gave, ready to become a page: an image or a text.
using Clip = std::variant<ClipImage, std::string>;

// What the clipboard hands out before any decoding: PNG file bytes or a text.
struct ClipboardPng {
    std::vector<std::uint8_t> bytes;
};
using ClipboardContent = std::variant<ClipboardPng, std::string>;

// The clipboard's image, else its text when it is not blank (kept untrimmed); none when it
// holds neither, has no display or its tool is missing. An image wins over text.
std::optional<ClipboardContent> read_clipboard(quorvant_toolkit::Clipboard* clipboard);

// The content as a Clip: a PNG is decoded to RGBA within the picture codec's allocation limit
// (its error text otherwise). Any thread.
quorvant_core::Result<Clip, std::string> decode_clip(ClipboardContent content);

// PNG file bytes of RGBA pixels: the image header (RGBA, 8 bits, not interlaced), the pixel
// data and the end, nothing else. Fails with "number too large to fit in target type" for a
// side past 32 bits and with "the clipboard image is empty or malformed" for a zero side or a
// byte count other than width × height × 4.
quorvant_core::Result<std::vector<std::uint8_t>, std::string> png_from_rgba(
    std::uint64_t width, std::uint64_t height, std::span<const std::uint8_t> rgba);

// The name of a PDF made from one file: its name up to the last "." (whole without one) and
// ".pdf".
std::string pdf_name_for(std::string_view file_name);
// The tab name of the images' PDF: one image's own, "Images.pdf" for several.
std::string images_pdf_name(const std::vector<std::pair<std::string, Bytes>>& files);

// What the image-import screen asked for in one frame.
struct ImportRequest {
    bool create = false;
    bool close = false;
};
// The CreateImages screen's body: edits the import in place.
ImportRequest image_import_body(quorvant_toolkit::Ui& ui, ImageImport& import);

}  // namespace quorvant_ui::workflows::create_ui
