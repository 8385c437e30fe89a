#pragma once
// Recognised words and recognition settings.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_ocr {

// One recognised word placed on a page: its text and box in page user space.
struct PlacedWord {
    std::string text;
    std::array<double, 4> rect{};
    float confidence = 0.0f;
};

struct OcrSettings {
    std::string language = "en";
    std::uint32_t dpi = 300;
    bool deskew = false;
    bool keep_existing_text = true;
};

// The library's error; its text is shown as is.
struct OcrError {
    enum class Kind : std::uint8_t { Unavailable, Message };
    Kind kind = Kind::Message;
    std::string text;

    static OcrError unavailable() { return {Kind::Unavailable, {}}; }
    static OcrError message_of(std::string text) { return {Kind::Message, std::move(text)}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const OcrError&, const OcrError&) = default;
};

}  // namespace quorvant_ocr
