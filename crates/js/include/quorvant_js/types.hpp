#pragma once
// Script output and the scripting error.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_js/model.hpp"

namespace quorvant_js {

// What a document's scripts left for the window, in order: alert texts, console lines, host
// requests, error texts (failed scripts, and once-only notes about failing document-level
// scripts), and the once-only notes already reported.
struct JsOutput {
    std::vector<std::string> messages;
    std::vector<std::string> console;
    std::vector<model::Request> requests;
    std::vector<std::string> errors;
    std::vector<std::string> reported;

    // Moves `other`'s messages, console lines and requests to the end of these. Each of its
    // errors that its `reported` list holds (an entry matching once) is a once-only note: kept,
    // and remembered in `reported`, only when this output has not reported it yet; every other
    // error is appended. `other` is left empty.
    void append(JsOutput&& other);
    bool empty() const {
        return messages.empty() && console.empty() && requests.empty() && errors.empty() &&
               reported.empty();
    }
    friend bool operator==(const JsOutput&, const JsOutput&) = default;
};

// What running a script reports: an optional output text and the field changes it made.
struct ScriptReport {
    std::optional<std::string> output;
    JsOutput js_output;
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
