#include "quorvant_forms/af/format.hpp"

#include "quorvant_forms/af/script.hpp"

#include "af/text.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace quorvant_forms::af::format {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 12> kMonthsLower = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<int, 12> kMonthOffsets = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
constexpr std::array<std::string_view, 4> kSpecialMasks = {"99999", "99999-9999", "(999) 999-9999",
                                                           "999-99-9999"};

bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}

std::string_view special_mask(std::uint8_t code) {
    return kSpecialMasks[code > 3 ? 3 : code];
}

bool is_leap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::uint32_t month_length(std::uint32_t month, std::int64_t year) {
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return is_leap(year) ? 29 : 28;
    default:
        return 31;
    }
}

std::string message_a(std::string_view name) {
    return fmt::format("The value entered does not match the format of the field [ {} ]", name);
}

// One component of a date pattern while a text is read. `letter` 0 marks a literal number.
struct Part {
    unsigned width = 0;
    char letter = 0;
    std::uint32_t value = 0;
    bool adjacent = false;
};

enum class Class : std::uint8_t { Date, Time, None };

std::vector<Part> pattern_parts(std::string_view pattern) {
    std::vector<Part> parts;
    std::size_t last_end = std::string_view::npos; // end of the last component's run
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        std::size_t j = i + 1;
        if (c >= '0' && c <= '9') {
            std::uint64_t v = 0;
            while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9')
                ++j;
            for (std::size_t k = i; k < j; ++k) {
                v = v * 10 + static_cast<std::uint64_t>(pattern[k] - '0');
                if (v > 4294967295u) v = 4294967295u;
            }
            if (!parts.empty() && last_end == i) parts.back().adjacent = true;
            parts.push_back(Part{0, 0, static_cast<std::uint32_t>(v), false});
            last_end = j;
            i = j;
            continue;
        }
        const bool letter =
            c == 'd' || c == 'm' || c == 'y' || c == 'H' || c == 'h' || c == 'M' || c == 's';
        if (!letter) {
            ++i;
            continue;
        }
        while (j < pattern.size() && pattern[j] == c)
            ++j;
        const std::size_t run = j - i;
        const char l = c == 'h' ? 'H' : c;
        unsigned width = 0;
        if (l == 'y')
            width = run == 2 || run == 4 ? static_cast<unsigned>(run) : 0;
        else
            width = run == 2 ? 2 : 0;
        if (!parts.empty() && parts.back().letter == l) {
            parts.back().width = width;
        } else {
            if (!parts.empty() && last_end == i) parts.back().adjacent = true;
            parts.push_back(Part{width, l, 0, false});
        }
        last_end = j;
        i = j;
    }
    return parts;
}

Class class_of(char letter, bool month_name) {
    switch (letter) {
    case 'd':
    case 'y':
        return Class::Date;
    case 'm':
        return month_name ? Class::None : Class::Date;
    case 'H':
    case 'M':
    case 's':
        return Class::Time;
    default:
        return Class::None;
    }
}

// A run of ASCII digits as an unsigned 32-bit number; none above 4294967295.
std::optional<std::uint32_t> number_of_digits(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (const char ch : digits) {
        v = v * 10 + static_cast<std::uint64_t>(ch - '0');
        if (v > 4294967295u) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

// The digit-token queue of a text being read, and the split chain between takes. Tokens are
// views into the lower-cased text, so splitting a long glued run costs nothing per take.
struct Reader {
    // The queue is tokens[head..]; a split puts its rest back in the slot just taken.
    std::vector<std::string_view> tokens;
    std::size_t head = 0;
    bool split = false;

    bool empty() const { return head >= tokens.size(); }
    std::size_t size() const { return tokens.size() - head; }
    std::string_view front() const { return tokens[head]; }
    void pop_front() { ++head; }

    std::optional<std::uint32_t> take(unsigned w, bool adjacent, std::size_t c, unsigned n) {
        if (empty()) return std::nullopt;
        const std::string_view token = front();
        pop_front();
        const bool chain = split;
        split = false;
        std::string_view used = token;
        if (w > 0 && adjacent && token.size() > w) {
            const std::size_t still = c > 0 ? c - 1 : 0;
            if (chain || (token.size() - w >= n && size() < still)) {
                used = token.substr(0, w);
                tokens[--head] = token.substr(w);
                split = true;
            }
        } else if (w > 0 && chain && token.size() != w) {
            return std::nullopt;
        }
        std::uint64_t v = 0;
        std::size_t k = 0;
        if (k < used.size() && used[k] == '+') ++k;
        if (k == used.size()) return std::nullopt;
        for (; k < used.size(); ++k) {
            if (used[k] < '0' || used[k] > '9') return std::nullopt;
            v = v * 10 + static_cast<std::uint64_t>(used[k] - '0');
            if (v > 4294967295u) return std::nullopt;
        }
        return static_cast<std::uint32_t>(v);
    }
};

} // namespace

std::optional<double> make_number(std::string_view input) {
    const std::string_view trimmed = text::trim(input);
    if (trimmed.empty()) return std::nullopt;
    std::string s;
    std::size_t pos = 0;
    while (pos < trimmed.size()) {
        const std::size_t start = pos;
        const char32_t c = text::next(trimmed, pos);
        if (text::is_white(c) || c == U'$' || c == U'%' || c == U'\'' || c == U'£' || c == U'¥' ||
            c == U'€')
            continue;
        s.append(trimmed.substr(start, pos - start));
    }
    if (s.empty()) return std::nullopt;
    const bool negative = s.front() == '(' && s.back() == ')';
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && s[a] == '(')
        ++a;
    while (b > a && s[b - 1] == ')')
        --b;
    s = s.substr(a, b - a);
    const std::size_t comma = s.rfind(',');
    const std::size_t dot = s.rfind('.');
    const auto remove_all = [&s](char c) { std::erase(s, c); };
    const auto commas_to_dots = [&s] {
        for (char& ch : s)
            if (ch == ',') ch = '.';
    };
    if (dot != std::string::npos) {
        if (comma == std::string::npos || dot > comma) {
            remove_all(',');
        } else {
            remove_all('.');
            commas_to_dots();
        }
    } else if (comma == std::string::npos || s.size() - comma - 1 == 3) {
        remove_all(',');
    } else {
        commas_to_dots();
    }
    auto v = script::read_decimal(s);
    if (!v) return std::nullopt;
    const double r = negative ? -*v : *v;
    if (!std::isfinite(r)) return std::nullopt;
    return r;
}

std::string number_text(std::uint8_t decimals, std::uint8_t separator, double value) {
    const double s = std::pow(10.0, static_cast<double>(decimals));
    const double x = std::fabs(value) * s;
    const double shown =
        std::isfinite(x) ? std::trunc(x + 0.49999999999999994) / s : std::fabs(value);
    std::array<char, 1024> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), shown,
                                 std::chars_format::fixed, static_cast<int>(decimals));
    const std::string_view plain(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
    const std::size_t point = plain.find('.');
    const std::string_view integer = plain.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : plain.substr(point + 1);
    std::string_view thousands;
    std::string_view decimal = ".";
    switch (separator) {
    case 1:
        break;
    case 2:
        thousands = ".", decimal = ",";
        break;
    case 3:
        decimal = ",";
        break;
    case 4:
        thousands = "'";
        break;
    default:
        thousands = ",";
        break;
    }
    std::string out;
    for (std::size_t i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0) out += thousands;
        out.push_back(integer[i]);
    }
    if (!fraction.empty()) {
        out += decimal;
        out += fraction;
    }
    return out;
}

std::optional<std::string> apply_mask(std::string_view mask, std::string_view input) {
    std::string out;
    std::size_t t = 0;
    std::size_t m = 0;
    while (m < mask.size()) {
        const std::size_t mstart = m;
        const char32_t mc = text::next(mask, m);
        if (mc != U'9' && mc != U'A' && mc != U'O' && mc != U'X') {
            out.append(mask.substr(mstart, m - mstart));
            continue;
        }
        for (;;) {
            if (t >= input.size()) return std::nullopt;
            const std::size_t start = t;
            const char32_t c = text::next(input, t);
            if (!text::is_alnum(c)) continue;
            const bool fits = mc == U'9'   ? is_ascii_digit(c)
                              : mc == U'A' ? text::is_alpha(c)
                                           : true;
            if (!fits) return std::nullopt;
            out.append(input.substr(start, t - start));
            break;
        }
    }
    while (t < input.size())
        if (text::is_alnum(text::next(input, t))) return std::nullopt;
    return out;
}

std::optional<DateTime> parse_date(std::string_view input, std::string_view pattern) {
    const std::string_view trimmed = text::trim(input);
    if (trimmed.empty()) return std::nullopt;
    const std::string low = text::lower(trimmed);

    // "pm" anywhere, or a final "p" right after a digit (white space between allowed).
    const auto flag = [&low](std::string_view word, char letter) {
        if (low.find(word) != std::string::npos) return true;
        if (low.empty() || low.back() != letter) return false;
        std::size_t end = low.size() - 1;
        while (end > 0) {
            const char32_t c = text::before(low, end);
            if (!text::is_white(c)) return is_ascii_digit(c);
            std::size_t back = end - 1;
            while (back > 0 && (static_cast<unsigned char>(low[back]) & 0xC0) == 0x80)
                --back;
            end = back;
        }
        return false;
    };
    const bool pm = flag("pm", 'p');
    const bool am = flag("am", 'a');

    Reader reader;
    std::optional<std::uint32_t> month_name;
    {
        std::size_t pos = 0;
        std::size_t start = 0;
        int kind = 0; // 0 none, 1 digits, 2 other alphanumerics
        const auto finish = [&](std::size_t end) {
            if (kind == 1) {
                reader.tokens.push_back(std::string_view(low).substr(start, end - start));
            } else if (kind == 2 && end - start >= 3) {
                const std::string_view token(low.data() + start, end - start);
                for (std::size_t i = 0; i < kMonthsLower.size(); ++i) {
                    if (kMonthsLower[i].starts_with(token)) {
                        month_name = static_cast<std::uint32_t>(i + 1);
                        break;
                    }
                }
            }
            kind = 0;
        };
        reader.tokens.reserve(8);
        while (pos < low.size()) {
            const std::size_t at = pos;
            const auto b = static_cast<unsigned char>(low[pos]);
            int k = 0;
            if (b < 0x80) {
                ++pos;
                k = b >= '0' && b <= '9' ? 1 : (b >= 'a' && b <= 'z') ? 2 : 0;
            } else {
                k = text::is_alnum(text::next(low, pos)) ? 2 : 0;
            }
            if (k != kind) {
                finish(at);
                kind = k;
                start = at;
            }
        }
        finish(low.size());
    }

    std::string prepared(pattern);
    for (const std::string_view run : {std::string_view("dddd"), std::string_view("ddd")}) {
        if (prepared.find(run) == std::string::npos) continue;
        std::string next;
        std::size_t i = 0;
        for (;;) {
            const std::size_t f = prepared.find(run, i);
            if (f == std::string::npos) break;
            next.append(prepared, i, f - i);
            next.push_back(' ');
            i = f + run.size();
        }
        next.append(prepared, i);
        prepared = std::move(next);
    }
    const std::vector<Part> parts = pattern_parts(prepared);

    std::size_t date_count = 0;
    std::size_t time_count = 0;
    for (const Part& p : parts) {
        const Class cl = class_of(p.letter, month_name.has_value());
        if (cl == Class::Date) ++date_count;
        if (cl == Class::Time) ++time_count;
    }

    DateTime dt;
    std::optional<std::uint32_t> month;
    std::string_view literal_token;
    std::optional<std::uint32_t> literal_value;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        const unsigned next_width = i + 1 < parts.size() ? parts[i + 1].width : 0;
        if (p.letter == 0) {
            if (!reader.empty()) {
                // The front token's number is read once however many literals look at it.
                const std::string_view front = reader.front();
                if (front.data() != literal_token.data() || front.size() != literal_token.size()) {
                    literal_token = front;
                    literal_value = number_of_digits(front);
                }
                if (literal_value && *literal_value == p.value) {
                    reader.pop_front();
                    reader.split = false;
                }
            }
            continue;
        }
        if (p.letter == 'm' && month_name) {
            month = month_name;
            continue;
        }
        const Class cl = class_of(p.letter, false);
        std::size_t& count = cl == Class::Date ? date_count : time_count;
        const std::size_t c = count;
        if (count > 0) --count;
        // An absent time component stays 0.
        if (cl == Class::Time && reader.empty()) continue;
        const auto v = reader.take(p.width, p.adjacent, c, next_width);
        if (!v) return std::nullopt;
        switch (p.letter) {
        case 'd':
            dt.day = *v;
            break;
        case 'm':
            month = *v;
            break;
        case 'y':
            if (*v >= 2147483648u) return std::nullopt;
            dt.year = static_cast<std::int32_t>(*v <= 49 ? *v + 2000 : *v <= 99 ? *v + 1900 : *v);
            break;
        case 'H':
            dt.hour = *v;
            break;
        case 'M':
            dt.minute = *v;
            break;
        case 's':
            dt.second = *v;
            break;
        default:
            break;
        }
    }
    if (!reader.empty()) return std::nullopt;
    if (month) dt.month = *month;
    if (pm && dt.hour < 12) dt.hour += 12;
    if (am && dt.hour == 12) dt.hour = 0;
    if (pattern.find_first_of("dmy") != std::string_view::npos) {
        if (dt.month < 1 || dt.month > 12) return std::nullopt;
        if (dt.day < 1 || dt.day > month_length(dt.month, dt.year)) return std::nullopt;
    }
    if (dt.hour > 23 || dt.minute > 59 || dt.second > 59) return std::nullopt;
    return dt;
}

namespace {

// The digits of `v`, at least `width` of them (zeros in front); a negative value keeps its sign
// before the zeros.
void number(std::string& out, std::int64_t v, int width) {
    std::array<char, 24> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v < 0 ? -v : v);
    const auto digits = static_cast<int>(r.ptr - buf.data());
    if (v < 0) out.push_back('-');
    if (digits < width) out.append(static_cast<std::size_t>(width - digits), '0');
    out.append(buf.data(), static_cast<std::size_t>(digits));
}

} // namespace

std::string format_date(const DateTime& d, std::string_view pattern) {
    const bool valid_month = d.month >= 1 && d.month <= 12;
    const auto weekday = [&d, valid_month] {
        std::int64_t y = d.year;
        if (d.month == 1 || d.month == 2) --y;
        const std::int64_t offset = valid_month ? kMonthOffsets[d.month - 1] : 0;
        std::int64_t w = (y + y / 4 - y / 100 + y / 400 + offset + d.day) % 7;
        if (w < 0) w += 7;
        return kWeekdays[static_cast<std::size_t>(w)];
    };
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        std::size_t j = i + 1;
        while (j < pattern.size() && pattern[j] == c)
            ++j;
        const std::size_t n = j - i;
        const std::uint32_t h12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
        switch (c) {
        case 'd':
            if (n == 1)
                number(out, d.day, 1);
            else if (n == 2)
                number(out, d.day, 2);
            else if (n == 3)
                out += weekday().substr(0, 3);
            else
                out += weekday();
            break;
        case 'm':
            if (n == 1)
                number(out, d.month, 1);
            else if (n == 2)
                number(out, d.month, 2);
            else if (!valid_month)
                number(out, d.month, 1);
            else if (n == 3)
                out += kMonths[d.month - 1].substr(0, 3);
            else
                out += kMonths[d.month - 1];
            break;
        case 'y':
            if (n < 4) {
                std::int64_t r = static_cast<std::int64_t>(d.year) % 100;
                if (r < 0) r += 100;
                number(out, r, 2);
            } else {
                number(out, d.year, 4);
            }
            break;
        case 'H':
            number(out, d.hour, n == 2 ? 2 : 1);
            break;
        case 'h':
            number(out, h12, n == 2 ? 2 : 1);
            break;
        case 'M':
            number(out, d.minute, n == 2 ? 2 : 1);
            break;
        case 's':
            number(out, d.second, n == 2 ? 2 : 1);
            break;
        case 't':
            if (n == 2)
                out += d.hour < 12 ? "am" : "pm";
            else
                out += d.hour < 12 ? "a" : "p";
            break;
        default:
            out.append(pattern.substr(i, n));
            break;
        }
        i = j;
    }
    return out;
}

std::string format_value(const Format& format, std::string_view value) {
    if (value.empty()) return {};
    if (const auto* n = std::get_if<Format::Number>(&format)) {
        const auto v = make_number(value);
        if (!v) return std::string(value);
        std::string t = number_text(n->decimals, n->separator, *v);
        if (!n->currency.empty()) t = n->currency_first ? n->currency + t : t + n->currency;
        if (*v < 0) return n->negative == 2 || n->negative == 3 ? "(" + t + ")" : "-" + t;
        return t;
    }
    if (const auto* p = std::get_if<Format::Percent>(&format)) {
        const auto v = make_number(value);
        if (!v) return std::string(value);
        std::string t = number_text(p->decimals, p->separator, *v * 100.0);
        return (*v < 0 ? "-" : "") + t + "%";
    }
    const auto dated = [value](std::string_view pattern) {
        if (const auto d = parse_date(value, pattern)) return format_date(*d, pattern);
        return std::string(value);
    };
    if (const auto* d = std::get_if<Format::Date>(&format)) return dated(d->pattern);
    if (const auto* t = std::get_if<Format::Time>(&format)) return dated(t->pattern);
    const auto masked = [value](std::string_view mask) {
        auto m = apply_mask(mask, value);
        return m ? std::move(*m) : std::string(value);
    };
    if (const auto* s = std::get_if<Format::Special>(&format)) return masked(special_mask(s->code));
    if (const auto* m = std::get_if<Format::Mask>(&format)) return masked(m->mask);
    return std::string(value);
}

std::expected<std::string, std::string> keystroke(const Format& format, std::string_view name,
                                                  std::string_view input) {
    if (std::holds_alternative<Format::None>(format)) return std::string(input);
    const std::string_view trimmed = text::trim(input);
    if (trimmed.empty()) return std::string();
    if (std::holds_alternative<Format::Number>(format) ||
        std::holds_alternative<Format::Percent>(format)) {
        const auto v = make_number(input);
        if (!v) return std::unexpected(message_a(name));
        return script::result_number(*v);
    }
    std::optional<std::string_view> mask;
    if (const auto* s = std::get_if<Format::Special>(&format)) mask = special_mask(s->code);
    if (const auto* m = std::get_if<Format::Mask>(&format)) mask = m->mask;
    if (mask) {
        if (!apply_mask(*mask, input)) return std::unexpected(message_a(name));
        return std::string(trimmed);
    }
    std::string_view pattern;
    if (const auto* d = std::get_if<Format::Date>(&format)) pattern = d->pattern;
    if (const auto* t = std::get_if<Format::Time>(&format)) pattern = t->pattern;
    if (!parse_date(input, pattern))
        return std::unexpected(fmt::format("Invalid date/time: please ensure that the date/time "
                                           "exists. Field [ {} ] should match format {}",
                                           name, pattern));
    return std::string(trimmed);
}

bool typing_fits(const Format& format, std::string_view input) {
    if (std::holds_alternative<Format::Number>(format) ||
        std::holds_alternative<Format::Percent>(format)) {
        constexpr std::u32string_view kMarks = U".,'+-()$%\u00a3\u00a5\u20ac";
        for (std::size_t pos = 0; pos < input.size();) {
            const char32_t c = text::next(input, pos);
            if (!is_ascii_digit(c) && !text::is_white(c) && c != U'e' && c != U'E' &&
                kMarks.find(c) == std::u32string_view::npos)
                return false;
        }
        return true;
    }
    if (!std::holds_alternative<Format::Date>(format) &&
        !std::holds_alternative<Format::Time>(format))
        return true;
    // Each run of letters must begin a word the date reader knows or the reader skips.
    const std::string low = text::lower(input);
    const auto word_fits = [](std::string_view word) {
        if (std::string_view("am").starts_with(word) || std::string_view("pm").starts_with(word))
            return true;
        for (std::string_view month : kMonthsLower)
            if (month.starts_with(word)) return true;
        for (std::string_view day : kWeekdays) {
            if (word.size() > day.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < word.size() && same; ++i)
                same = word[i] == static_cast<char>(day[i] | 0x20);
            if (same) return true;
        }
        return false;
    };
    std::size_t start = std::string::npos;
    for (std::size_t pos = 0; pos <= low.size();) {
        const std::size_t at = pos;
        const char32_t c = pos < low.size() ? text::next(low, pos) : U' ';
        if (pos == at) ++pos;
        const bool letter = !is_ascii_digit(c) && text::is_alnum(c);
        if (letter) {
            if (start == std::string::npos) start = at;
            continue;
        }
        if (start != std::string::npos) {
            if (!word_fits(std::string_view(low).substr(start, at - start))) return false;
            start = std::string::npos;
        }
    }
    return true;
}

std::optional<std::string> validate(const std::optional<Validate>& range, std::string_view value) {
    if (!range || text::is_blank(value)) return std::nullopt;
    const auto v = make_number(value);
    if (!v) return std::nullopt;
    using script::result_number;
    if (range->min && range->max) {
        if (*v < *range->min || *v > *range->max)
            return fmt::format("Invalid value: must be greater than or equal to {} and less than "
                               "or equal to {}.",
                               result_number(*range->min), result_number(*range->max));
        return std::nullopt;
    }
    if (range->min && *v < *range->min)
        return fmt::format("Invalid value: must be greater than or equal to {}.",
                           result_number(*range->min));
    if (range->max && *v > *range->max)
        return fmt::format("Invalid value: must be less than or equal to {}.",
                           result_number(*range->max));
    return std::nullopt;
}

} // namespace quorvant_forms::af::format
