#pragma once
// The script object "util": number, text and date formatting for form scripts. Its functions
// are plain natives that use the interpreter context and nothing else (no run record, no
// document), so that every script host installs the same object.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

struct duk_hthread;

namespace quorvant_js::format {

// The largest width or precision a "printf" directive may give.
inline constexpr std::size_t kMaxWidth = 4096;
// The most bytes of UTF-8 one "printf" call may return.
inline constexpr std::size_t kMaxOutput = 1'048'576;

// Pushes a new "util" object with "printf" (length 1), "printx", "printd" and "scand" (length 2
// each), each writable, not enumerable and configurable. Call it before any script runs: "scand"
// keeps the interpreter's own Date constructor and setters of that moment, so that a script that
// replaces them later changes nothing of what it reads.
void push_util(duk_hthread* ctx);

// The index of the first of `names` that `text` names, both lower-cased with the full Unicode
// mappings: a text of three bytes names a name that begins with those three bytes, any other
// text only the whole name. None when no name matches.
std::optional<std::size_t> named(std::span<const std::string_view> names, std::string_view text);

}  // namespace quorvant_js::format
