#pragma once
// The print library's one error: bad page ranges, impossible layouts, imposition, spooler and
// PDF failures. Display texts are lower-case English sentences; `said` gives the user-facing
// form through the program's translation lookup.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "quorvant_cos/error.hpp"

namespace quorvant_print::error {

// The program's lookup of a user-visible English text: its translation, living for the run (or
// the text itself).
using Translate = std::string_view (*)(std::string_view english);

struct PrintError {
    enum class Kind : std::uint8_t {
        NoPages,
        OutOfRange,
        NotAPage,
        Impose,
        Spool,
        Pdf,
    };
    Kind kind = Kind::NoPages;
    std::string text;         // NotAPage: the token; Impose and Spool: the message
    std::uint64_t n = 0;      // OutOfRange: the 1-based page number
    std::uint64_t count = 0;  // OutOfRange: the page count
    quorvant_cos::CosError cos;  // Pdf

    static PrintError no_pages() { return {}; }
    static PrintError out_of_range(std::uint64_t n, std::uint64_t count) {
        return {Kind::OutOfRange, {}, n, count, {}};
    }
    static PrintError not_a_page(std::string token) {
        return {Kind::NotAPage, std::move(token), 0, 0, {}};
    }
    static PrintError impose(std::string message) {
        return {Kind::Impose, std::move(message), 0, 0, {}};
    }
    static PrintError spool(std::string message) {
        return {Kind::Spool, std::move(message), 0, 0, {}};
    }
    static PrintError pdf(quorvant_cos::CosError e) { return {Kind::Pdf, {}, 0, 0, std::move(e)}; }
    PrintError(const quorvant_cos::CosError& e) : kind(Kind::Pdf), cos(e) {}  // NOLINT: a conversion
    PrintError() = default;
    PrintError(Kind k, std::string t, std::uint64_t n_, std::uint64_t c, quorvant_cos::CosError e)
        : kind(k), text(std::move(t)), n(n_), count(c), cos(std::move(e)) {}

    // The English display text.
    std::string message() const;
    // The user-facing sentence: the page kinds through `translate` (the program's lookup of an
    // English text), with their placeholders filled; every other kind its display text.
    std::string said(Translate translate) const;

    friend bool operator==(const PrintError&, const PrintError&) = default;
};

// One placeholder, braces included ("{n}"), and the text it stands for.
using Pair = std::pair<std::string_view, std::string_view>;

// `tmpl` with every "{…}" that names one of `pairs` replaced by its value (the first pair with
// that name wins); any other placeholder and an unclosed "{" are kept as written.
std::string say(std::string_view tmpl, std::span<const Pair> pairs);

// A token as a quoted string literal: quotes, backslashes and the common controls escaped by
// name, combining marks and characters that do not print as "\u{hex}".
std::string quoted(std::string_view token);

}  // namespace quorvant_print::error

namespace quorvant_print {
using error::PrintError;
}  // namespace quorvant_print
