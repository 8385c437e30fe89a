#pragma once
// A command identifier with optional JSON arguments, and the canonical text key that tells
// menu entries apart whatever the order in which argument members were written.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace morvo_keymap {

struct CommandRef {
    std::string id;      // "file.open"
    nlohmann::json args; // null when the command takes no arguments

    // `id` alone when `args` is null or an empty object; otherwise `id`, one space and the
    // canonical JSON text of `args`.
    std::string key() const;

    // Equal ids and equal arguments (JSON equality: objects compare as key/value maps). A null
    // argument and an empty object have the same key text but are not equal.
    friend bool operator==(const CommandRef& a, const CommandRef& b) {
        return a.id == b.id && a.args == b.args;
    }
};

namespace command {

// Appends `value` with no whitespace, object members in ascending byte order of their names,
// numbers in the JSON library's own text.
void write_canonical(const nlohmann::json& value, std::string& out);

// Appends a JSON string literal: \t \n \r \" \\ escaped, other characters below U+0020 as
// \u00xx in lower-case hexadecimal, everything else (U+007F and non-ASCII included) unchanged.
void write_string(std::string_view text, std::string& out);

} // namespace command
} // namespace morvo_keymap
