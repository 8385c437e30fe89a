#pragma once
// The payloads of redaction edits. Plain data: included wherever an edit is built.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_redact {

namespace sanitize {
// A hidden-information category that the remove-hidden-information edit names.
enum class Hidden : std::uint8_t {
    Metadata, Attachments, Comments, HiddenText, HiddenLayers, LinksActionsScripts,
    PrivateData, FormFields, OverlappingObjects,
};
}  // namespace sanitize
using sanitize::Hidden;

// A redaction mark: its page and rectangles in page user space.
struct Mark {
    std::uint64_t page = 0;
    std::vector<std::array<double, 4>> rects;
};

// One entry of the report of an applied redaction, checked by the session afterwards.
struct ReportItem {
    std::uint64_t page = 0;
    std::array<double, 4> rect{};
    std::uint64_t removed = 0;  // text, image and path pieces taken out under the mark
};

// The library's error; its text is shown as is.
struct RedactError {
    enum class Kind : std::uint8_t { Unavailable, Message, NothingToRemove };
    Kind kind = Kind::Message;
    std::string text;

    static RedactError unavailable() { return {Kind::Unavailable, {}}; }
    static RedactError message_of(std::string text) { return {Kind::Message, std::move(text)}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const RedactError&, const RedactError&) = default;
};

}  // namespace quorvant_redact
