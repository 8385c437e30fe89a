/*
 * Converts between day numbers and calendar dates, and formats and parses dates and times by
 * letter pictures. Day 1 is 1900-01-01; civil_from_days and days_from_civil map such numbers to
 * Gregorian dates and back in 400-year cycles. A locale goes through language_of to a row of
 * names, which format_date and parse_date take as an argument, while date_picture picks a picture
 * for a style. Times are milliseconds within one day, and format_time and parse_time both split
 * their picture with time_runs, so quoting and symbols agree. The parsers return nullopt when they
 * reject the input.
 */
#include <array>
#include <cmath>
#include <vector>

#include "quorvant_js/formcalc/dates.hpp"
#include "utf8.hpp"

namespace quorvant_js::formcalc::dates {

namespace dates_detail {
namespace {

// __extension__ keeps GCC and Clang from warning about the non-standard 128-bit type in pedantic
// builds.
__extension__ typedef __int128 i128;

constexpr std::int64_t kEraOffset = 693'595;  // days from 0001-01-01 (as 1) to 1900-01-01 (as 1)
constexpr std::int64_t kCycle = 146'097;      // days of 400 years

using quorvant_core::dates::DATE_LANGUAGES;

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares whole codes without regard to ASCII case, so "de" does not find a row coded "de-at".
// The result points into the shared table, or is null when no code matches.
const DateLanguage* row_of(std::string_view code) {
    for (const auto& row : DATE_LANGUAGES) {
        if (row.code.size() != code.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < code.size() && same; ++i)
            same = lower_ascii(row.code[i]) == lower_ascii(code[i]);
        if (same) return &row;
    }
    return nullptr;
}

// German as forms written for it expect it: the short month names are three letters without a
// point ("Mrz"), as the locale data of the form language has them.
const DateLanguage& german_forms() {
    // Built once, on first use, as a changed copy of the table's "de" row, which must exist
    // because the lookup is dereferenced unchecked. The object keeps one address for the whole
    // run, and date_picture relies on that to recognise German.
    static const DateLanguage german = [] {
        DateLanguage d = *row_of("de");
        d.short_months = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                          "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
        return d;
    }();
    return german;
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::uint32_t month_days(std::int64_t y, std::uint32_t m) {
    static constexpr std::array<std::uint32_t, 12> d = {31, 28, 31, 30, 31, 30,
                                                        31, 31, 30, 31, 30, 31};
    // A month outside 1 to 12 counts as 31 days, which keeps the table index in bounds.
    if (m < 1 || m > 12) return 31;
    return m == 2 && leap(y) ? 29 : d[m - 1];
}

// Days before `y`-01-01 within a cycle starting at year 0 (year 0 is a leap year).
std::int64_t days_before_year(std::int64_t y) {
    if (y <= 0) return 0;
    // The 366 is year 0; the rest is y - 1 further years with their leap days. For y = 5: 366 + 4
    // * 365 + 1 = 1827.
    return 366 + (y - 1) * 365 + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400;
}

// Rounds towards minus infinity where plain division truncates: -1 / 400 is 0, but the result here
// is -1. days_from_civil needs this so that year -1 becomes year 399 of cycle -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The width counts digits only, and the sign comes on top: -5 at width 4 gives "-0005". Longer
// numbers are not cut.
std::string pad(std::int64_t v, int width) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
    return v < 0 ? "-" + digits : digits;
}

// Only ASCII letters are folded; the bytes of other letters must match exactly, so "MÄRZ" does not
// match "März" in UTF-8. An empty word matches any text, so callers must rule it out where that
// matters.
bool prefix_ci(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (upper(text[i]) != upper(word[i])) return false;
    }
    return true;
}

}  // namespace
}  // namespace dates_detail

using dates_detail::days_before_year;
using dates_detail::floor_div;
using dates_detail::i128;
using dates_detail::kCycle;
using dates_detail::kEraOffset;
using dates_detail::german_forms;
using dates_detail::lower_ascii;
using dates_detail::row_of;
using dates_detail::month_days;
using dates_detail::pad;
using dates_detail::prefix_ci;

// For day 1, d = 693,596 gives 4 cycles and r = 109,208, so rem = 109,573. That is exactly the
// number of days before year 300 of the cycle, so the year is 300 + 4 * 400 = 1900 and the 0 days
// left give January 1.
Civil civil_from_days(std::int64_t day) {
    // d = day + offset, in 128 bits so that no day number overflows.
    const i128 d = static_cast<i128>(day) + kEraOffset;
    i128 cycles = d / kCycle;
    i128 r = d % kCycle;
    // Division truncates towards zero, so a negative d can leave a negative r. Borrowing one cycle
    // brings r into 0 to 146,096, the range the year search expects.
    if (r < 0) {
        r += kCycle;
        --cycles;
    }
    // r = 0 is 0000-12-31 of the cycle's previous year; r = 1 is 0001-01-01... shift so that
    // r' = r + 365 counts days from 0000-01-01 (year 0 has 366 days: 0000-12-31 is its day 365).
    std::int64_t rem = static_cast<std::int64_t>(r) + 365;
    // rem can reach 146,461, past the 146,097 days of years 0 to 399, so y may come out as 400,
    // which is then added to the cycle's years like any other.
    std::int64_t y = rem / 366;  // an underestimate of the year
    while (days_before_year(y + 1) <= rem) ++y;
    while (days_before_year(y) > rem) --y;
    rem -= days_before_year(y);
    std::uint32_t m = 1;
    // rem is now smaller than the length of year y, so this stops in December at the latest and
    // leaves a zero-based day of the month.
    while (rem >= month_days(y, m)) {
        rem -= month_days(y, m);
        ++m;
    }
    const i128 year = static_cast<i128>(y) + cycles * 400;
    Civil c;
    c.year = year > INT64_MAX ? INT64_MAX : year < INT64_MIN ? INT64_MIN : static_cast<std::int64_t>(year);
    c.month = m;
    c.day = static_cast<std::uint32_t>(rem) + 1;
    return c;
}

// Inverse of civil_from_days for valid dates; month and day are not checked here. For 1900-01-01:
// 4 cycles, y = 300, days = 109,573 + 1, and 584,388 + 109,574 - 366 - 693,595 = 1.
std::int64_t days_from_civil(const Civil& date) {
    const std::int64_t cycles = floor_div(date.year, 400);
    const std::int64_t y = date.year - cycles * 400;
    std::int64_t days = days_before_year(y);
    for (std::uint32_t m = 1; m < date.month; ++m) days += month_days(y, m);
    days += date.day;
    // Days from 0000-01-01 as 1 to days from 0001-01-01 as 1.
    return cycles * kCycle + days - 366 - kEraOffset;
}

const DateLanguage& english() { return quorvant_core::dates::DATE_LANGUAGES[0]; }

// Accepts "_" or "-" as separator and either case, so "de_AT" and "DE-at" both become "de-at".
// Every input yields a row, with English as the fallback.
const DateLanguage& language_of(std::string_view locale) {
    std::string code;
    for (char c : utf8::trim(locale)) code += c == '_' ? '-' : lower_ascii(c);
    // Overlong codes go straight to English, without any lookup.
    if (code.size() > 32) return english();
    const std::string_view lang = std::string_view(code).substr(0, code.find('-'));
    // This must return the german_forms object and not the table row, or date_picture would
    // compare addresses in vain and give German the English pictures.
    if (lang == "de") return german_forms();
    if (lang == "zh") {
        // Script or region decides the row: "zh_Hant_SG" and "zh-TW" are traditional, while plain
        // "zh" and "zh-CN" are simplified.
        const bool traditional = code.find("hant") != std::string::npos || code == "zh-tw" ||
                                 code == "zh-hk" || code == "zh-mo";
        return *row_of(traditional ? "zh-hant" : "zh-hans");
    }
    // Tested before the full code is looked up, so every "pt" locale, "pt-PT" included, gets the
    // "pt-br" row.
    if (lang == "pt") return *row_of("pt-br");
    if (lang == "no" || lang == "nn") return *row_of("nb");
    // The full code goes first so that a regional row wins over the one for the bare language.
    if (const DateLanguage* row = row_of(code)) return *row;
    if (const DateLanguage* row = row_of(lang)) return *row;
    return english();
}

std::string_view date_picture(int style, std::string_view locale) {
    // Any style outside 1 to 4 falls back to 2, which also keeps the array index valid.
    const int s = style >= 1 && style <= 4 ? style : 2;
    // Compares addresses, not contents. Every language other than German gets the English
    // pictures.
    if (&language_of(locale) == &german_forms()) {
        static constexpr std::array<std::string_view, 4> german = {
            "DD.MM.YY", "DD.MM.YYYY", "D. MMMM YYYY", "EEEE, D. MMMM YYYY"};
        return german[static_cast<std::size_t>(s - 1)];
    }
    static constexpr std::array<std::string_view, 4> english_pictures = {
        "M/D/YY", "MMM D, YYYY", "MMMM D, YYYY", "EEEE, MMMM D, YYYY"};
    return english_pictures[static_cast<std::size_t>(s - 1)];
}

// A run of equal letters is one symbol whose length picks the form. D, M and Y work in either
// case, E only as a capital, and all other characters are copied. With English names, 2024-03-05
// and "MMM D, YY" give the short name of March, then " 5, 24".
std::string format_date(std::int64_t year, std::uint32_t month, std::uint32_t day,
                        std::string_view picture, const DateLanguage& language) {
    std::string out;
    std::size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        const char u = dates_detail::upper(c);
        if (u == 'D' || u == 'M' || u == 'Y' || c == 'E') {
            std::size_t j = i;
            if (c == 'E') {
                while (j < picture.size() && picture[j] == 'E') ++j;
            } else {
                while (j < picture.size() && dates_detail::upper(picture[j]) == u) ++j;
            }
            const std::size_t run = j - i;
            i = j;
            if (c == 'E') {
                const std::int64_t n = days_from_civil({year, month, day});
                // Day 1 was a Monday, so w = 0 is Sunday and the name arrays are indexed from
                // Sunday. The second modulo keeps days before 1900 in range: n = -1 gives 6,
                // Saturday.
                const auto w = static_cast<std::size_t>(((n % 7) + 7) % 7);
                if (run <= 2) {
                    out += std::to_string(w + 1);
                } else if (run == 3) {
                    out += language.short_days[w];
                } else {
                    out += language.days[w];
                }
            } else if (u == 'D') {
                out += run == 1 ? std::to_string(day) : pad(day, 2);
            } else if (u == 'M') {
                if (run == 1) {
                    out += std::to_string(month);
                } else if (run == 2) {
                    // Numbers are printed as given, but a name is looked up only for months 1 to
                    // 12; otherwise nothing is added.
                    out += pad(month, 2);
                } else if (month >= 1 && month <= 12) {
                    out += run == 3 ? language.short_months[month - 1] : language.months[month - 1];
                }
            } else {
                // Adding 100 keeps the two digits positive for negative years: -1 gives 99. Runs
                // of three or more print at least four digits.
                out += run <= 2 ? pad(((year % 100) + 100) % 100, 2) : pad(year, 4);
            }
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Walks picture and text together, with pos moving only past text already matched, so it never
// exceeds the text's length. The year is required; a picture without month or day leaves them at
// 1, so "2024" under "YYYY" is 2024-01-01.
std::optional<Civil> parse_date(std::string_view text, std::string_view picture,
                                const DateLanguage& language) {
    text = utf8::trim(text);
    std::size_t pos = 0;
    std::optional<std::int64_t> year;
    std::int64_t month = 1;
    std::int64_t day = 1;
    std::size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        const char u = dates_detail::upper(c);
        if (u == 'D' || u == 'M' || u == 'Y') {
            std::size_t j = i;
            while (j < picture.size() && dates_detail::upper(picture[j]) == u) ++j;
            const std::size_t run = j - i;
            i = j;
            if (u == 'M' && run >= 3) {
                bool found = false;
                for (std::size_t m = 0; m < 12 && !found; ++m) {
                    const std::string_view rest = text.substr(pos);
                    // The full name first: a short name may begin it.
                    for (const std::string_view name :
                         {language.months[m], language.genitive_months[m], language.short_months[m]}) {
                        // Languages may leave a name empty, and an empty name would match
                        // everywhere and pick the wrong month.
                        if (!name.empty() && prefix_ci(rest, name)) {
                            pos += name.size();
                            found = true;
                            break;
                        }
                    }
                    if (found) month = static_cast<std::int64_t>(m) + 1;
                }
                if (!found) return std::nullopt;
                continue;
            }
            // A single letter takes one or two digits, so "D" reads both "5" and "15". Longer runs
            // take at most their own length, which lets "YYYYMMDD" split "20240305" without
            // separators.
            const std::size_t limit = run == 1 ? 2 : run;
            std::int64_t v = 0;
            std::size_t digits = 0;
            while (digits < limit && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                // Once v reaches this bound, further digits are consumed but not added, so a long
                // run cannot overflow; the range checks below then reject the value.
                if (v < 1'000'000'000'000'000LL) v = v * 10 + (text[pos] - '0');
                ++pos;
                ++digits;
            }
            if (digits == 0) return std::nullopt;
            if (u == 'D') {
                day = v;
            } else if (u == 'M') {
                month = v;
            } else {
                // Two-digit years pivot at 50: "49" becomes 2049 and "50" becomes 1950.
                year = run <= 2 ? (v < 50 ? v + 2000 : v + 1900) : v;
            }
            continue;
        }
        if (pos >= text.size() || text[pos] != c) return std::nullopt;
        ++pos;
        ++i;
    }
    if (!year || *year < -200'000 || *year > 200'000) return std::nullopt;
    if (month < 1 || month > 12) return std::nullopt;
    // The month must have passed its check first, as it selects the length here. 2023-02-29 fails,
    // 2024-02-29 passes.
    if (day < 1 || day > month_days(*year, static_cast<std::uint32_t>(month))) return std::nullopt;
    return Civil{*year, static_cast<std::uint32_t>(month), static_cast<std::uint32_t>(day)};
}

namespace dates_detail {
namespace {

// The run of `picture[i]` starting at `i`, a quoted literal ('...', '' for a quote) or one
// character otherwise.
struct Run {
    char symbol = 0;  // 0 for literal text
    std::size_t length = 0;
    std::string literal;
};

bool time_symbol(char c) {
    return c == 'H' || c == 'h' || c == 'K' || c == 'k' || c == 'M' || c == 'S' || c == 'F' ||
           c == 'A' || c == 'Z' || c == 'z';
}

// Splits a time picture into symbol runs and literals, in order. "h 'o''clock'" gives a run of one
// h, the literal " " and the literal "o'clock". A quote that is never closed makes the rest of the
// picture literal.
std::vector<Run> time_runs(std::string_view picture) {
    std::vector<Run> out;
    std::size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == '\'') {
            Run r;
            ++i;
            while (i < picture.size()) {
                if (picture[i] == '\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                        r.literal += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                r.literal += picture[i++];
            }
            if (r.literal.empty() && !out.empty() && out.back().symbol == 0) continue;
            out.push_back(std::move(r));
            continue;
        }
        if (time_symbol(c)) {
            std::size_t j = i;
            while (j < picture.size() && picture[j] == c) ++j;
            out.push_back(Run{c, j - i, {}});
            i = j;
            continue;
        }
        Run r;
        r.literal = std::string(1, c);
        out.push_back(std::move(r));
        ++i;
    }
    return out;
}

}  // namespace
}  // namespace dates_detail

// Values of a day or more wrap round. At midnight H gives 0, K 24, h 12 and k 0; at 13:00 they
// give 13, 13, 1 and 1.
std::string format_time(std::uint32_t ms, std::string_view picture) {
    ms %= 86'400'000;
    const std::uint32_t hour = ms / 3'600'000;
    const std::uint32_t minute = ms / 60'000 % 60;
    const std::uint32_t second = ms / 1000 % 60;
    const std::uint32_t fraction = ms % 1000;
    std::string out;
    for (const auto& r : dates_detail::time_runs(picture)) {
        const int width = r.length >= 2 ? 2 : 1;
        switch (r.symbol) {
        case 0: out += r.literal; break;
        case 'H': out += pad(hour, width); break;
        case 'K': out += pad(hour == 0 ? 24 : hour, width); break;
        case 'h': out += pad(hour % 12 == 0 ? 12 : hour % 12, width); break;
        case 'k': out += pad(hour % 12, width); break;
        case 'M': out += pad(minute, width); break;
        case 'S': out += pad(second, width); break;
        // Padding to three digits before cutting keeps leading zeros, and the cut does not round:
        // 45 ms gives "04" for FF, and 987 ms gives "98".
        case 'F': out += pad(fraction, 3).substr(0, std::min<std::size_t>(r.length, 3)); break;
        case 'A': out += hour < 12 ? "AM" : "PM"; break;
        case 'Z': out += "GMT"; break;
        case 'z': out += "Z"; break;
        default: break;
        }
    }
    return out;
}

// Reads the text run by run and returns milliseconds after midnight with any zone offset removed.
// AM or PM is only noted in the loop and applied afterwards, so it may stand before or after the
// hour.
std::optional<std::uint32_t> parse_time(std::string_view text, std::string_view picture) {
    text = utf8::trim(text);
    std::size_t pos = 0;
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
    std::int64_t fraction = 0;
    std::int64_t offset_minutes = 0;
    std::optional<bool> pm;
    bool twelve = false;
    // Reads up to `most` digits and fails on fewer than `least`, so "HH" refuses "9:30" while "H"
    // accepts it.
    auto digits = [&](std::size_t least, std::size_t most) -> std::optional<std::int64_t> {
        std::int64_t v = 0;
        std::size_t n = 0;
        while (n < most && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            v = v * 10 + (text[pos] - '0');
            ++pos;
            ++n;
        }
        if (n < least) return std::nullopt;
        return v;
    };
    for (const auto& r : dates_detail::time_runs(picture)) {
        const std::size_t least = r.length >= 2 ? 2 : 1;
        switch (r.symbol) {
        case 0:
            if (text.substr(pos, r.literal.size()) != r.literal) return std::nullopt;
            pos += r.literal.size();
            break;
        case 'H':
        case 'K':
        case 'h':
        case 'k': {
            const auto v = digits(least, 2);
            if (!v) return std::nullopt;
            const std::int64_t top = r.symbol == 'H' ? 23 : r.symbol == 'K' ? 24 : r.symbol == 'h' ? 12 : 11;
            const std::int64_t bottom = r.symbol == 'h' || r.symbol == 'K' ? 1 : 0;
            if (*v < bottom || *v > top) return std::nullopt;
            // 24 under K and 12 under h both mean hour 0, so "12 PM" becomes 0 + 12 = 12 and "12
            // AM" stays 0.
            hour = r.symbol == 'K' && *v == 24 ? 0 : r.symbol == 'h' && *v == 12 ? 0 : *v;
            twelve = r.symbol == 'h' || r.symbol == 'k';
            break;
        }
        case 'M':
        case 'S': {
            const auto v = digits(least, 2);
            if (!v || *v > 59) return std::nullopt;
            (r.symbol == 'M' ? minute : second) = *v;
            break;
        }
        case 'F': {
            const std::size_t start = pos;
            // The digits are a decimal fraction, so their count matters: "5" scales up to 500 ms,
            // and "1234" under FFFF is cut to 123.
            const auto v = digits(1, std::min<std::size_t>(r.length, 9));
            if (!v) return std::nullopt;
            std::int64_t f = *v;
            std::size_t n = pos - start;
            while (n < 3) f *= 10, ++n;
            while (n > 3) f /= 10, --n;
            fraction = f;
            break;
        }
        case 'A':
            if (prefix_ci(text.substr(pos), "AM")) {
                pm = false;
            } else if (prefix_ci(text.substr(pos), "PM")) {
                pm = true;
            } else {
                return std::nullopt;
            }
            pos += 2;
            break;
        case 'Z':
        case 'z': {
            // "Z", "GMT" or "UTC", each optionally followed by an offset, or a bare offset.
            if (prefix_ci(text.substr(pos), "GMT") || prefix_ci(text.substr(pos), "UTC")) {
                pos += 3;
            } else if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
                ++pos;
                break;
            }
            // A sign starts the offset, with or without a colon: "+0530" and "+5:30" both give 330
            // minutes. With no sign the offset stays 0.
            if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
                const bool minus = text[pos] == '-';
                ++pos;
                const auto hh = digits(1, 2);
                if (!hh || *hh > 23) return std::nullopt;
                std::int64_t mm = 0;
                if (pos < text.size() && text[pos] == ':') ++pos;
                if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    const auto m = digits(2, 2);
                    if (!m || *m > 59) return std::nullopt;
                    mm = *m;
                }
                offset_minutes = (minus ? -1 : 1) * (*hh * 60 + mm);
            }
            break;
        }
        default: break;
        }
    }
    // The text must be used up completely; anything left after the last run rejects it.
    if (pos != text.size()) return std::nullopt;
    if (pm) {
        if (!twelve) {
            // A 24-hour reading with a meridiem: 1 PM is 13:00, 12 AM is midnight.
            hour %= 12;
        }
        if (*pm) hour += 12;
    }
    // The offset is subtracted to reach UTC: 10:00+02:00 is 08:00.
    std::int64_t ms = ((hour * 60 + minute - offset_minutes) * 60 + second) * 1000 + fraction;
    ms %= 86'400'000;
    // The remainder keeps the sign of a negative value, so 01:00+02:00, at -3,600,000, wraps to
    // 82,800,000, which is 23:00. The date change is not reported.
    if (ms < 0) ms += 86'400'000;
    return static_cast<std::uint32_t>(ms);
}

}  // namespace quorvant_js::formcalc::dates
