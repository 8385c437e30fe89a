#pragma once
// Standard calculations evaluated natively (AFSimple_Calculate and the simplified field
// notation), a small script tokenizer, the places where a calculation script names fields,
// and carrying a field rename into a calculation script. Pure functions of their texts.

#include "quorvant_forms/af.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_forms {
struct Field;
} // namespace quorvant_forms

namespace quorvant_forms::af::calc {

// Bytes [start, end) of a text.
struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// One token of a notation. A name holds its decoded text (escapes removed); a number is the
// text of its range; an operator is one of + - * / ( ).
struct Notation {
    enum class Kind : std::uint8_t { Name, Number, Op };
    Kind kind = Kind::Name;
    std::string name;
    char op = 0;
    friend bool operator==(const Notation&, const Notation&) = default;
};

// Field name to the value texts behind it: one text for every field the name covers, the empty
// text for a field without a value.
using Lookup = std::function<std::vector<std::string>(std::string_view)>;

// The new value of a calculated field, or none (the field keeps its value).
std::optional<std::string> calculate(const Calculate& calculate, const Lookup& lookup);

std::vector<std::pair<ByteRange, Notation>> notation_tokens(std::string_view notation);
// The notation with every name replaced by the script that reads that field as a number.
std::string notation_js(std::string_view notation);
// The untrimmed range between "BVCALC" and "EVCALC" in the first comment that holds both.
std::optional<ByteRange> notation_range(std::string_view script,
                                        std::span<const ByteRange> comments);

namespace eval_notation {

struct Token {
    bool is_op = false;
    double number = 0.0;
    char op = 0;
};

// Evaluate from `pos` (advanced past what was used); a factor deeper than 64 is refused.
std::optional<double> expr(std::span<const Token> tokens, std::size_t& pos, unsigned depth);
std::optional<double> factor(std::span<const Token> tokens, std::size_t& pos, unsigned depth);

} // namespace eval_notation

// One token of a script. A word's and a punctuation's text is their range; a string holds its
// decoded value (its range includes the quotes); Other is a number, template or regular
// expression.
struct Js {
    enum class Kind : std::uint8_t { Word, Str, Punct, Other };
    Kind kind = Kind::Punct;
    std::string value; // Str only
    friend bool operator==(const Js&, const Js&) = default;
};

struct JsTokens {
    std::vector<std::pair<ByteRange, Js>> tokens;
    std::vector<ByteRange> comments; // insides of comments, without their markers
};

// One forward pass; an unterminated string, template or block comment ends the token list.
JsTokens js_tokens(std::string_view script);

// A place where a calculation script writes field names.
struct Site {
    enum class Kind : std::uint8_t { Field, List, Notation };
    Kind kind = Kind::Field;
    std::string text;
    // A list's text split at ",", pieces trimmed, empty ones dropped; else the one name. The
    // views point into `text`.
    std::vector<std::string_view> names() const;
    friend bool operator==(const Site&, const Site&) = default;
};

// Sorted by range start, stably.
std::vector<std::pair<ByteRange, Site>> calculation_sites(std::string_view script);
// Every name the script reads, each once, at its first place.
std::vector<std::string> calculation_reads(std::string_view script);
// The script with `old_name` renamed, or none when it does not read the name or the new name
// cannot be held by the places that name it.
std::optional<std::string> rename_in_calculation(std::string_view script, std::string_view old_name,
                                                 std::string_view new_name);
// Later repeats removed.
std::vector<std::string> unique(std::span<const std::string> names);

// The names of the fields of `after`, in order, whose standard calculation or custom calculate
// script differs from that of the field of `before` with the same object reference (a script
// present on one side only counts as a difference). Fields new in `after` are not listed.
std::vector<std::string> changed_calculations(std::span<const Field> before,
                                              std::span<const Field> after);

} // namespace quorvant_forms::af::calc
