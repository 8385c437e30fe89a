#pragma once
// Script output and the scripting error.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_js {

// A document's collected script output.
struct JsOutput {
    std::vector<std::string> console;
    std::vector<std::string> messages;
    std::vector<std::string> requests;
    std::vector<std::string> notes;
    std::vector<std::string> warnings;

    // Moves `other`'s entries to the end of these, list by list.
    void append(JsOutput&& other);
    bool empty() const {
        return console.empty() && messages.empty() && requests.empty() && notes.empty() &&
               warnings.empty();
    }
};

// What running a script reports: an optional output text and the field changes it made.
struct ScriptReport {
    std::optional<std::string> output;
    JsOutput js_output;
};

// The state of one XFA event run: the data state carried on and whether a script was abandoned
// for running too long.
struct RunState {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> data_state;
    bool abandoned = false;
    std::uint32_t time_factor = 1;  // limit: this × 3000 ms
    std::uint64_t page_count = 0;
};

// Adds each new text not yet in `list` while it holds fewer than 50.
void note_warnings(std::vector<std::string>& list, const std::vector<std::string>& texts);

// The library's error; its text is shown as is.
struct JsError {
    enum class Kind : std::uint8_t { Unavailable, Message };
    Kind kind = Kind::Message;
    std::string text;

    static JsError unavailable() { return {Kind::Unavailable, {}}; }
    static JsError message_of(std::string text) { return {Kind::Message, std::move(text)}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const JsError&, const JsError&) = default;
};

}  // namespace quorvant_js
