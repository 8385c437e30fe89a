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

// The library's error. A message is shown as is; the page kinds name what was typed.
struct PrintError {
    enum class Kind : std::uint8_t { Unavailable, Message, NotAPage, OutOfRange };
    Kind kind = Kind::Message;
    std::string text;          // the message, or the text that is not a page
    std::uint64_t number = 0;  // out of range: the page typed
    std::uint64_t count = 0;   // out of range: the document's page count

    static PrintError unavailable() { return {Kind::Unavailable, {}}; }
    static PrintError message_of(std::string text) { return {Kind::Message, std::move(text)}; }
    static PrintError not_a_page(std::string page) { return {Kind::NotAPage, std::move(page)}; }
    static PrintError out_of_range(std::uint64_t n, std::uint64_t page_count) {
        return {Kind::OutOfRange, {}, n, page_count};
    }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    // The English text.
    std::string message() const;
    // The text in the interface's language; English while the catalogue has no entries for
    // these texts.
    std::string said() const;
    friend bool operator==(const PrintError&, const PrintError&) = default;
};

}  // namespace quorvant_print
