#pragma once
// What every native function of a run uses: the run's `Host`, the host's errors, field lookup
// and the conversions of script values to texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_js/host.hpp"
#include "quorvant_js/model.hpp"

#include "duktape.h"

namespace quorvant_js::host {

// The longest array a native function converts element by element.
inline constexpr std::size_t kMaxArrayLength = 1'048'576;

// The longest value a script may give a field, all its entries together: about what a field's
// appearance still lays out at once.
inline constexpr std::size_t kMaxValueBytes = 1'048'576;

// TypeError "the value is too long for a form field ({k} KiB; the limit is 1024 KiB)" when a
// value of `bytes` bytes is longer than `kMaxValueBytes`.
void check_value_length(duk_context* ctx, std::size_t bytes);

// The run's `Host`, borrowed; throws the TypeError "the script host is not set up" when the
// context carries none. Take it only after the arguments are converted.
Borrowed host(duk_context* ctx);
// Throws a script error of kind TypeError with `message`; every error the host raises is one.
[[noreturn]] void error(duk_context* ctx, std::string_view message);

// Charges `steps` of a native function's own work against the run's instruction budget, as the
// interpreter charges its built-ins' loops; RangeError "execution timeout" once it is spent. Work
// that grows with the form (name comparisons, record copies) is charged so that a script that
// repeats it over a huge form still ends.
void charge(duk_context* ctx, std::uint64_t steps);
// The charge for copying a record: one step per text and one per 16 bytes of text.
std::uint64_t copy_cost(const model::FieldState& f);

// The index of the first field whose full name equals the text of the value at `idx` byte for
// byte; TypeError "no field named {name}" when there is none. Charges one step per record passed
// and one per 16 bytes of every name compared byte for byte.
std::size_t field_index(duk_context* ctx, duk_idx_t idx);
// The same for a name already converted to UTF-8.
std::size_t field_index(duk_context* ctx, std::string_view name);
// A copy of that field's record, charged by `copy_cost`.
model::FieldState read(duk_context* ctx, duk_idx_t idx);

// Null and undefined give the empty text; anything else its ToString (whose errors are thrown)
// as UTF-8.
std::string text(duk_context* ctx, duk_idx_t idx);
// As `text`, for messages and console lines: cut first to 8,194 UTF-16 code units, then clipped
// to 4,096 characters.
std::string text_line(duk_context* ctx, duk_idx_t idx);
// An array: the text of each element; null and undefined: none; anything else: its text.
std::vector<std::string> strings(duk_context* ctx, duk_idx_t idx);
// Pushes a colour list as a script array (none: ["T"]).
void push_colour(duk_context* ctx, const std::optional<std::vector<std::string>>& colour);
// A colour component text read as a number; none when it does not read.
std::optional<double> read_number(std::string_view s);

// A field value read as a number: the text trimmed of Unicode White_Space, then an optional
// "-", digits with an optional point and fraction (not both empty) and an optional exponent,
// finite; no leading "+" and no leading zero before a digit ("0", "0." and "0.5" read, "007"
// does not). None for any other text.
std::optional<double> numeric_text(std::string_view utf8);
// A number as an index: NaN and numbers below 0 give 0, numbers of 2^64 and above the largest
// index, others their integer part.
std::uint64_t to_index(double d);

// Pushes UTF-8 text as a script string (non-BMP characters as surrogate pairs).
void push_text(duk_context* ctx, std::string_view utf8);

}  // namespace quorvant_js::host
