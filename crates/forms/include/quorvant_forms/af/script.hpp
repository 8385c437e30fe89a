#pragma once
// Reading the standard AF calls out of field scripts, and writing them back. Everything here is
// a pure function of its texts; a script that is not a standard call gives none, and the caller
// keeps it as a custom script.

#include "quorvant_forms/af.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_forms::af::script {

// One argument of a call.
struct Arg {
    enum class Kind : std::uint8_t { Num, Str, Bool, List };
    Kind kind = Kind::Num;
    double number = 0.0;
    std::string text;
    bool flag = false;
    std::vector<Arg> list;

    static Arg of_num(double v) { return Arg{Kind::Num, v, {}, false, {}}; }
    static Arg of_str(std::string s) { return Arg{Kind::Str, 0.0, std::move(s), false, {}}; }
    static Arg of_bool(bool b) { return Arg{Kind::Bool, 0.0, {}, b, {}}; }
    static Arg of_list(std::vector<Arg> l) { return Arg{Kind::List, 0.0, {}, false, std::move(l)}; }

    // A Num; a Str trimmed of white space and read as a decimal number; a Bool as 1 or 0.
    std::optional<double> num() const;
    // A Str; a Num as its shortest plain decimal text (negative zero "-0").
    std::optional<std::string> string() const;

    friend bool operator==(const Arg&, const Arg&) = default;
};

// A cursor over one script. `depth` counts the lists open around the current one; the
// outermost argument list does not count. Lists nest at most 64 deep.
struct Parser {
    std::string_view text;
    std::size_t position = 0;
    std::size_t depth = 0;

    // The elements from `position` up to and including `closing`; none when they do not read.
    std::optional<std::vector<Arg>> list(char closing);
    // The quoted string literal at `position` with its escapes decoded; `position` ends just
    // after the closing quote. None when it does not read.
    std::optional<std::string> string();
};

// The arguments of the first call of `name` in the script, or none: the first occurrence of
// the name followed directly by "(" decides, and a name glued to a preceding letter, digit,
// "_" or Unicode alphabetic or numeric character is no call.
std::optional<std::vector<Arg>> call(std::string_view script, std::string_view name);

std::optional<Format> parse_format(std::string_view script);
std::optional<Validate> parse_validate(std::string_view script);
std::optional<Calculate> parse_calculate(std::string_view script);

// A field's AA scripts (F, K, V, C; absent ones none) as the standard values they hold. The K
// script counts only while F gave no format, and then only as a mask; any other script that
// gives nothing and is not blank is kept as custom text under its event's name.
Actions read_actions(std::optional<std::string_view> format,
                     std::optional<std::string_view> keystroke,
                     std::optional<std::string_view> validate,
                     std::optional<std::string_view> calculate);

// The (F, K) scripts of a format; none for no format. An empty F script means no F entry.
std::optional<std::pair<std::string, std::string>> format_js(const Format& format);
std::optional<std::string> validate_js(const std::optional<Validate>& validate);
std::optional<std::string> calculate_js(const Calculate& calculate);

// The text as a double-quoted script string literal; characters outside printable ASCII are
// escaped per UTF-16 code unit.
std::string js_str(std::string_view text);

// The 16-bit code unit that four hexadecimal digits spell, or none.
std::optional<std::uint16_t> hex4(std::string_view four);

// The shortest decimal text that reads back as the number, in positional notation ("0.5",
// "1000000000000000000000", "-0"); "NaN", "inf" and "-inf" for the non-finite.
std::string plain_number(double value);
// As plain_number, but negative zero is written "0": the form for computed results.
std::string result_number(double value);

// A decimal floating-point number: optional sign, digits with an optional point, optional
// exponent, or the words inf, infinity and nan in any case; the whole text must read. A value
// too large for a double reads as an infinity.
std::optional<double> read_decimal(std::string_view text);

} // namespace quorvant_forms::af::script
