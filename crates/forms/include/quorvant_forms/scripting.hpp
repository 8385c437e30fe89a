#pragma once
// The interface through which the form library runs custom field scripts, and the do-nothing
// runner its own internal writes use. Plain data besides the interface.

#include "quorvant_forms/types.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_forms::scripting {

// Event codes handed to `Scripts::run`.
inline constexpr std::uint8_t kKeystroke = 0;
inline constexpr std::uint8_t kValidate = 1;
inline constexpr std::uint8_t kCalculate = 2;
inline constexpr std::uint8_t kFormat = 3;

// One field's state after a script run, as far as it differs from before; none means
// unchanged.
struct FieldChange {
    std::string name;  // full name
    // In the form of `Field::value`: one text for a text field, radio group or combo box, the
    // chosen items of a list box; an empty list is off for a check box or radio group.
    std::optional<std::vector<std::string>> value;
    // The widgets' display: 0 visible, 1 hidden, 2 visible but not printed, 3 printed but not
    // visible.
    std::optional<std::uint32_t> display;
    std::optional<bool> read_only;
    std::optional<bool> required;
    friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

// The outcome of one run.
struct ScriptResult {
    // The value to commit (Keystroke, Validate), the calculated value (Calculate) or the text
    // to display (Format).
    std::string value;
    // False when the script refused the event or declined to calculate.
    bool accepted = true;
    std::vector<FieldChange> changes;
    std::optional<std::string> message;  // the script's own refusal text; only when refused
    friend bool operator==(const ScriptResult&, const ScriptResult&) = default;
};

// Runs one custom field script. `run` is called synchronously and never fails: whatever goes
// wrong is expressed in the result. An implementation may run the script on a thread of its
// own but returns only when the run is over, and never calls back into the form library's
// writing operations. `fields` is a fresh snapshot of every field of the document, so that
// the script sees the other fields' current values.
class Scripts {
public:
    virtual ~Scripts() = default;
    virtual ScriptResult run(std::uint8_t event, std::string_view script, const Field& field,
                             std::string_view value, std::span<const Field> fields) = 0;
};

// Runs no script: the value comes back unchanged and accepted, with no changes and no message.
// Internal writes that must not trigger scripts use it, so no script runs inside another.
class NoScripts final : public Scripts {
public:
    ScriptResult run(std::uint8_t, std::string_view, const Field&, std::string_view value,
                     std::span<const Field>) override {
        return ScriptResult{std::string(value), true, {}, std::nullopt};
    }
};

}  // namespace quorvant_forms::scripting
