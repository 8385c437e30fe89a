/*
 * Converts dates between the year-month-day form and patterns built from runs of d, m and y.
 * date_letters reduces a picture clause to such a pattern, and date_tokens splits a pattern into
 * the pieces that both iso_to_pattern and pattern_to_iso walk in order. The two directions fail
 * differently: formatting hands back its input unchanged, while parsing returns nothing. weekday
 * supplies the day name when formatting and checks it when parsing.
 */
#include "quorvant_xfa/data/dates.hpp"

#include "../text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace quorvant_xfa::data::dates {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_date_letter(char c) {
    const char l = lower(c);
    return l == 'd' || l == 'm' || l == 'y';
}

bool is_separator(char c) {
    return c == ' ' || c == ',' || c == '-' || c == '.' || c == '/' || c == ':';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The whole text has to be one number: empty input, a trailing character or a value above
// 4294967295 gives nothing.
std::optional<std::uint32_t> u32(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// 0 is Sunday.
std::int64_t weekday(std::int64_t year, std::int64_t month, std::int64_t day) {
    static constexpr std::int64_t kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // Callers may pass a month they have not checked yet. Offset 0 keeps the table access in
    // bounds, and the result still lies in 0..6.
    const std::int64_t offset = (month >= 1 && month <= 12) ? kOffsets[month - 1] : 0;
    // January and February count with the year before, so that a leap day falls at the end of the
    // counted year. For 2024-02-29, y is 2023 and the sum 2023 + 505 - 20 + 5 + 3 + 29 = 2545
    // leaves 4, a Thursday.
    const std::int64_t y = month < 3 ? year - 1 : year;
    const std::int64_t w = (y + y / 4 - y / 100 + y / 400 + offset + day) % 7;
    // The remainder takes the sign of the sum, which is negative for year 0, month 1, day 0.
    return w < 0 ? w + 7 : w;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

} // namespace

// "MM/dd/yyyy" gives "mm", "/", "dd", "/", "yyyy". A run ignores case, and any other character is
// a token of its own, so a token starting with a date letter holds nothing but that letter.
std::vector<std::string> date_tokens(std::string_view pattern) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (is_date_letter(c)) {
            std::size_t j = i + 1;
            while (j < pattern.size() && lower(pattern[j]) == lower(c))
                ++j;
            tokens.emplace_back(j - i, lower(c));
            i = j;
        } else {
            tokens.emplace_back(1, c);
            ++i;
        }
    }
    return tokens;
}

// Takes the text between the first "{" and the next "}", or the whole picture when there is no
// such pair: "date{EEE, D.M.YYYY}" becomes "ddd, d.m.yyyy". Only capital picture letters and the
// listed separators are accepted; anything else, or an empty body, gives nothing.
std::optional<std::string> date_letters(std::string_view picture) {
    std::string_view body = picture;
    if (const auto open = picture.find('{'); open != std::string_view::npos) {
        if (const auto close = picture.find('}', open + 1); close != std::string_view::npos)
            body = picture.substr(open + 1, close - open - 1);
    }
    body = text::trim(body);
    if (body.empty()) return std::nullopt;
    std::string out;
    out.reserve(body.size());
    for (const char c : body) {
        // E becomes d, so a run of three or four turns into the "ddd" or "dddd" token that stands
        // for a day name.
        if (c == 'D' || c == 'J' || c == 'M' || c == 'Y' || c == 'E')
            out.push_back(c == 'E' ? 'd' : lower(c));
        else if (is_separator(c))
            out.push_back(c);
        else
            return std::nullopt;
    }
    return out;
}

// Accepts the field's picture only if year, month and day all appear as numbers. "mmm" does not
// count as a month here, and "yyyy-mm" fails for want of a day.
std::optional<std::string> data_date_letters(const model::Field& field) {
    if (!field.data_picture) return std::nullopt;
    auto pattern = date_letters(*field.data_picture);
    if (!pattern) return std::nullopt;
    bool year = false, month = false, day = false;
    for (const auto& t : date_tokens(*pattern)) {
        year = year || t == "yy" || t == "yyyy";
        month = month || t == "m" || t == "mm";
        day = day || t == "d" || t == "dd";
    }
    if (!(year && month && day)) return std::nullopt;
    return pattern;
}

// "2024-03-07" with "d.m.yy" gives "7.3.24". The numbers are not checked against the calendar,
// apart from the month when its name is needed.
std::string iso_to_pattern(std::string_view iso, std::string_view pattern) {
    // Kept before trimming, so that a failure returns the caller's text with its outer spaces.
    const std::string unchanged(iso);
    const auto trimmed = text::trim(iso);
    std::uint32_t parts[3] = {0, 0, 0};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const auto dash = trimmed.find('-', start);
        // At most three pieces: the last one keeps any further dash and so fails to read.
        const bool last = count == 2 || dash == std::string_view::npos;
        auto piece = last ? trimmed.substr(start) : trimmed.substr(start, dash - start);
        if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
        if (piece.empty() || !std::all_of(piece.begin(), piece.end(), is_digit)) return unchanged;
        const auto v = u32(piece);
        if (!v) return unchanged;
        // count can't pass 3, because the piece read with count at 2 is treated as the last.
        parts[count++] = *v;
        if (last) break;
        start = dash + 1;
    }
    if (count != 3) return unchanged;
    const auto [year, month, day] = parts;
    std::string out;
    for (const auto& t : date_tokens(pattern)) {
        if (t == "d")
            out += fmt::format("{}", day);
        else if (t == "dd")
            out += fmt::format("{:02}", day);
        else if (t == "ddd" || t == "dddd") {
            // weekday counts from Sunday, so DAY_NAMES has to start there and hold seven names.
            const auto name = DAY_NAMES[static_cast<std::size_t>(weekday(year, month, day))];
            out.append(t == "ddd" ? name.substr(0, 3) : name);
        } else if (t == "m")
            out += fmt::format("{}", month);
        else if (t == "mm")
            out += fmt::format("{:02}", month);
        else if (t == "mmm" || t == "mmmm") {
            // Checked before the subtraction, since month 0 would wrap to a huge index.
            if (month < 1 || month > 12) return unchanged;
            const auto name = MONTH_NAMES[month - 1];
            out.append(t == "mmm" ? name.substr(0, 3) : name);
        } else if (t == "yy")
            out += fmt::format("{:02}", year % 100);
        else if (t == "yyyy")
            out += fmt::format("{:04}", year);
        else if (is_date_letter(t.front()))
            return unchanged;
        else
            out.append(t);
    }
    return out;
}

// Matches a name at the start of text and returns its index with the number of bytes to consume.
// The abbreviated form compares and consumes three bytes, whatever follows; the full form needs
// the entire name.
std::optional<std::pair<std::size_t, std::size_t>>
name_at(std::string_view text, std::span<const std::string_view> names, bool abbreviated) {
    if (abbreviated) {
        if (text.size() < 3) return std::nullopt;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i].size() >= 3 &&
                equal_ignoring_ascii_case(text.substr(0, 3), names[i].substr(0, 3)))
                return std::pair{i, std::size_t{3}};
        return std::nullopt;
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        if (text.size() >= names[i].size() &&
            equal_ignoring_ascii_case(text.substr(0, names[i].size()), names[i]))
            return std::pair{i, names[i].size()};
    return std::nullopt;
}

// Each token consumes the front of rest, and success needs rest to be used up with year, month and
// day all set. With "m/d/yy", "3/7/24" gives "2024-03-07".
std::optional<std::string> pattern_to_iso(std::string_view input, std::string_view pattern) {
    std::string_view rest = text::trim(input);
    const auto tokens = date_tokens(pattern);
    if (tokens.empty()) return std::nullopt;
    std::optional<std::uint32_t> year, month, day;
    std::optional<std::size_t> wday;
    const auto take_digits = [&](std::size_t want) -> std::optional<std::uint32_t> {
        if (rest.empty()) return std::nullopt;
        // At the end of the input a piece may be shorter than want: "2024-03-7" fits "yyyy-mm-dd".
        // Elsewhere a short number pulls in the separator and fails the digit test.
        const auto piece = rest.substr(0, std::min(want, rest.size()));
        if (!std::all_of(piece.begin(), piece.end(), is_digit)) return std::nullopt;
        rest.remove_prefix(piece.size());
        return u32(piece);
    };
    for (const auto& t : tokens) {
        if (t == "d" || t == "m") {
            std::size_t n = 0;
            while (n < rest.size() && is_digit(rest[n]))
                ++n;
            if (n == 0) return std::nullopt;
            // Takes two digits at most, so "d" on "123" reads 12 and leaves "3" for the next
            // token.
            const auto v = u32(rest.substr(0, std::min<std::size_t>(n, 2)));
            rest.remove_prefix(std::min<std::size_t>(n, 2));
            (t == "d" ? day : month) = v;
        } else if (t == "dd" || t == "mm" || t == "yy" || t == "yyyy") {
            const auto v = take_digits(t == "yyyy" ? 4 : 2);
            if (!v) return std::nullopt;
            // A two-digit year below 50 belongs to the 2000s: 49 is 2049 and 50 is 1950.
            if (t == "dd")
                day = v;
            else if (t == "mm")
                month = v;
            else if (t == "yyyy")
                year = v;
            else
                year = *v < 50 ? 2000 + *v : 1900 + *v;
        } else if (t == "mmm" || t == "mmmm") {
            const auto found = name_at(rest, MONTH_NAMES, t == "mmm");
            if (!found) return std::nullopt;
            month = static_cast<std::uint32_t>(found->first + 1);
            rest.remove_prefix(found->second);
        } else if (t == "ddd" || t == "dddd") {
            const auto found = name_at(rest, DAY_NAMES, t == "ddd");
            if (!found) return std::nullopt;
            wday = found->first;
            rest.remove_prefix(found->second);
        } else if (is_date_letter(t.front())) {
            return std::nullopt;
        } else {
            if (!rest.starts_with(t)) return std::nullopt;
            rest.remove_prefix(t.size());
        }
    }
    if (!rest.empty() || !year || !month || !day) return std::nullopt;
    // A day name in the input has to agree with the date, otherwise the whole text is refused.
    if (wday && static_cast<std::int64_t>(*wday) != weekday(*year, *month, *day))
        return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    return fmt::format("{:04}-{:02}-{:02}", *year, *month, *day);
}

} // namespace quorvant_xfa::data::dates
