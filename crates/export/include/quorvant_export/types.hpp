#pragma once
// Exported files and the export error.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_export {

// An image written as a file: its kind ("jpg" or "png"), bytes and pixel size; from a listing,
// also the page (0-based) it was first met on and its image object.
struct ImageFile {
    std::string kind;
    std::vector<std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t page = 0;
    std::uint32_t num = 0;
    std::uint16_t generation = 0;
};

// An image a listing met but could not export, and why.
struct ImageFailure {
    std::uint64_t page = 0;
    std::uint32_t num = 0;
    std::uint16_t generation = 0;
    std::string message;
    friend bool operator==(const ImageFailure&, const ImageFailure&) = default;
};

// The images of a listing, in the order met, and those that could not be exported.
struct ImageExport {
    std::vector<ImageFile> images;
    std::vector<ImageFailure> failures;
};

// The library's error; its text is shown as is.
struct ExportError {
    enum class Kind : std::uint8_t { Unavailable, Message };
    Kind kind = Kind::Message;
    std::string text;

    static ExportError unavailable() { return {Kind::Unavailable, {}}; }
    static ExportError message_of(std::string text) { return {Kind::Message, std::move(text)}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const ExportError&, const ExportError&) = default;
};

}  // namespace quorvant_export
