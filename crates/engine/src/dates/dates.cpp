/*
 * Reads date patterns such as dd.mm.yyyy, checks them and writes a day with them in a chosen
 * language. Checking and formatting both split the pattern with runs, so they agree on what is a
 * code and what is escaped text. Patterns are handled as decoded characters, not bytes. A separate
 * helper finds the characters of a finished text that the WinAnsi encoding can't hold.
 */
#include "quorvant_engine/dates.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "quorvant_fonts/std14.hpp"
#include "utf8.hpp"

namespace quorvant_engine::dates {

namespace {

// Folds A to Z only and compares other bytes as they are, so the result doesn't depend on the
// locale. Equal sizes are checked first, which keeps b[i] in range.
bool ascii_equal_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// An escaped letter is never a code, so a backslash before d prints a plain d.
bool is_code(const DateRun& r, char32_t c) { return !r.escaped && r.ch == c; }

}  // namespace

// Blanks around the code and letter case don't matter. The result is null when no row matches, and
// callers must check for it.
const DateLanguage* find_language(std::string_view code) {
    const std::string_view trimmed = utf8::trim(code);
    for (const auto& row : DATE_LANGUAGES)
        if (ascii_equal_ci(row.code, trimmed)) return &row;
    return nullptr;
}

// Relies on English being the first row of the table, so reordering the table would change the
// fallback language.
const DateLanguage& english() { return DATE_LANGUAGES[0]; }

// Splits "dd.mm.yyyy" into d twice, a dot, m twice, a dot and y four times. An escaped character
// gets a run of its own with count 1.
std::vector<DateRun> runs(std::string_view pattern) {
    const std::u32string chars = utf8::decode(pattern);
    std::vector<DateRun> out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == U'\\') {
            // Moves past the escaped character so that it isn't read again as a code. A backslash
            // at the very end stands for itself.
            const char32_t literal = i + 1 < chars.size() ? chars[++i] : U'\\';
            out.push_back({1, literal, true});
            continue;
        }
        // An escaped run is not extended: a backslash followed by dd gives a literal d and then a
        // separate one-letter day code.
        if (!out.empty() && !out.back().escaped && out.back().ch == c) {
            ++out.back().count;
        } else {
            out.push_back({1, c, false});
        }
    }
    return out;
}

// Returns the pattern without its outer blanks, or a message for the user. The length limit counts
// characters after trimming, backslashes included.
quorvant_core::Result<std::string, std::string> check_date_format(std::string_view text) {
    const std::string_view trimmed = utf8::trim(text);
    if (trimmed.empty()) return std::unexpected("the date format is empty");
    const std::u32string chars = utf8::decode(trimmed);
    if (chars.size() > 64) return std::unexpected("the date format is longer than 64 characters");

    std::u32string unescaped;
    // Leaves out each backslash along with the character after it, so escaped time letters pass
    // and escaped date letters don't count as a date part.
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == U'\\') {
            ++i;
            continue;
        }
        unescaped.push_back(chars[i]);
    }
    for (char32_t c : unescaped) {
        if (c == U'H' || c == U'h' || c == U'M' || c == U's' || c == U't')
            return std::unexpected(fmt::format(
                "`{}` is a time letter (H h M s t); put \\ before it to show it as is",
                static_cast<char>(c)));
    }
    if (unescaped.find_first_of(U"dmy") == std::u32string::npos)
        return std::unexpected("the date format shows no year (y), month (m) or day (d)");

    // Counts are checked per run: "yy" and "yyyy" pass, while "y", "yyy" and "mmmmm" are refused.
    for (const DateRun& r : runs(trimmed)) {
        if (r.escaped) continue;
        const char* allowed = nullptr;
        if (r.ch == U'y' && r.count != 2 && r.count != 4) allowed = "yy or yyyy";
        if (r.ch == U'm' && r.count > 4) allowed = "m, mm, mmm or mmmm";
        if (r.ch == U'd' && r.count > 4) allowed = "d, dd, ddd or dddd";
        if (allowed)
            return std::unexpected(fmt::format("`{}` is not a date code; use {}",
                                               std::string(r.count, static_cast<char>(r.ch)),
                                               allowed));
    }
    return std::string(trimmed);
}

// Gives 0 for Sunday up to 6 for Saturday. For 1 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 1
// = 2518, and the remainder by 7 is 5, a Friday. The month must be 1 to 12, since it indexes the
// table; format_day checks this before calling.
int weekday(std::int64_t year, std::uint32_t month, std::uint32_t day) {
    static constexpr int kT[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so that a leap day affects only the dates
    // after it.
    const std::int64_t y = month < 3 ? year - 1 : year;
    return static_cast<int>((y + y / 4 - y / 100 + y / 400 + kT[month - 1] + day) % 7);
}

std::string format_day(std::string_view pattern, const Day& date, const DateLanguage& language) {
    const std::vector<DateRun> tokens = runs(pattern);
    const bool weekday_known = date.year >= 1 && date.year <= 9999 && date.month >= 1 &&
                               date.month <= 12 && date.day >= 1 && date.day <= 31;
    // The 0 is a mere placeholder: with an unknown weekday, the longer day codes print the day
    // number instead of a name.
    const int wd = weekday_known ? weekday(date.year, date.month, date.day) : 0;
    const bool month_known = date.month >= 1 && date.month <= 12;
    // Some languages use another form of the month name next to a day number. "d mmmm" asks for
    // that form, "mmmm yyyy" and "dddd mmmm" don't.
    const bool day_as_number = std::any_of(tokens.begin(), tokens.end(), [](const DateRun& r) {
        return is_code(r, U'd') && r.count <= 2;
    });

    std::string out;
    for (const DateRun& r : tokens) {
        if (is_code(r, U'd')) {
            if (r.count == 1 || (r.count >= 3 && !weekday_known))
                out += std::to_string(date.day);
            else if (r.count == 2)
                out += fmt::format("{:02}", date.day);
            else if (r.count == 3)
                out += language.short_days[static_cast<std::size_t>(wd)];
            else
                out += language.days[static_cast<std::size_t>(wd)];
        } else if (is_code(r, U'm')) {
            // Month 0 would wrap around when 1 is taken from it, so the index falls back to 0; the
            // name branches aren't reached in that case.
            const std::size_t m = month_known ? date.month - 1 : 0;
            if (r.count == 1 || (r.count >= 3 && !month_known))
                out += std::to_string(date.month);
            else if (r.count == 2)
                out += fmt::format("{:02}", date.month);
            else if (r.count == 3)
                out += language.short_months[m];
            else if (language.has_genitive() && day_as_number)
                out += language.genitive_months[m];
            else
                out += language.months[m];
        } else if (is_code(r, U'y')) {
            // Adding 100 and taking the remainder again keeps negative years in two digits: -5
            // gives 95, and 2024 gives 24.
            if (r.count < 4)
                out += fmt::format("{:02}", ((date.year % 100) + 100) % 100);
            else
                out += fmt::format("{:04}", std::clamp<std::int64_t>(date.year, 0, 9999));
        } else {
            const std::string ch = utf8::encode(r.ch);
            // An escaped character is written once; other text repeats as often as it stood in the
            // pattern.
            for (std::uint32_t i = 0; i < (r.escaped ? 1u : r.count); ++i) out += ch;
        }
    }
    return out;
}

// Lists each character once, in order of first appearance. A real question mark is skipped,
// because the encoder's "?" for an unknown character would look just the same.
std::string unwritable(std::string_view text) {
    std::u32string seen;
    std::string out;
    for (char32_t c : utf8::decode(text)) {
        if (c == U'?' || seen.find(c) != std::u32string::npos) continue;
        const std::string one = utf8::encode(c);
        if (quorvant_fonts::win_ansi(one) == "?") {
            seen.push_back(c);
            out += one;
        }
    }
    return out;
}

}  // namespace quorvant_engine::dates
