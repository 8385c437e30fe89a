#pragma once
// Recognized words placed on a page, and the library's error.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace quorvant_ocr {

// One recognized word placed on a page, in the page's user space: the bottom-left corner of its
// box as the reader sees it, the vector along its bottom edge to the bottom-right corner, and the
// vector up its left edge to the top-left corner. On a turned page the vectors turn with it.
struct PlacedWord {
    std::string text;
    std::array<double, 2> origin{};
    std::array<double, 2> along{};
    std::array<double, 2> up{};
    friend bool operator==(const PlacedWord&, const PlacedWord&) = default;
};

// The library's error; its text is shown as is.
struct OcrError {
    enum class Kind : std::uint8_t { ModelsMissing, Loading, Recognition, EmptyImage };
    Kind kind = Kind::Recognition;
    std::string what;   // Loading: the thing that failed to load
    std::string error;  // Loading: the runtime's message; Recognition: the pipeline's message

    static OcrError models_missing() { return {Kind::ModelsMissing, {}, {}}; }
    static OcrError loading(std::string what, std::string error) {
        return {Kind::Loading, std::move(what), std::move(error)};
    }
    static OcrError recognition(std::string message) { return {Kind::Recognition, {}, std::move(message)}; }
    static OcrError empty_image() { return {Kind::EmptyImage, {}, {}}; }
    std::string message() const;
    friend bool operator==(const OcrError&, const OcrError&) = default;
};

}  // namespace quorvant_ocr
