#pragma once
// Print settings and errors.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_print {

// Everything that shapes a print PDF.
struct Settings {
    std::vector<std::uint64_t> pages;  // 0-based, in print order
    std::optional<bool> image;         // present: print as image, with the grayscale flag
    double resolution = 300.0;         // dots per inch of the image option
    std::uint8_t content = 0;          // 0 document, 1 document and markups, 2 form fields only
    std::uint32_t copies = 1;
    std::uint8_t layout = 0;           // 0 one per sheet; others: multiple pages, booklet, poster
    double scale = 1.0;
    bool auto_rotate = true;
};

// The library's error; its text is shown as is.
struct PrintError {
    enum class Kind : std::uint8_t { Unavailable, Message };
    Kind kind = Kind::Message;
    std::string text;

    static PrintError unavailable() { return {Kind::Unavailable, {}}; }
    static PrintError message_of(std::string text) { return {Kind::Message, std::move(text)}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const PrintError&, const PrintError&) = default;
};

}  // namespace quorvant_print
