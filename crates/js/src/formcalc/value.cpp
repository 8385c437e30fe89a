/*
 * Compares formula values and converts between doubles and text. Both text readers, parse_num and
 * is_numeric_text, trim and scan the input themselves, then hand a rebuilt literal without a
 * leading plus to decimal_to_double, which does the conversion. In the other direction num_text
 * gives the shortest plain form, while fixed rounds first and keeps its trailing zeros; both get
 * their digits from fixed_digits. The functions keep no state between calls, and a list's items
 * are const once built.
 */
#include "quorvant_js/formcalc/value.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "utf8.hpp"

namespace quorvant_js::formcalc::value {

// An empty list holds a null pointer rather than an empty vector, so items() and size() have to
// test the pointer before using it. Copies of a non-empty list can share one vector because it is
// const.
List::List(std::vector<Val> items)
    : items_(items.empty() ? nullptr : std::make_shared<const std::vector<Val>>(std::move(items))) {}

std::span<const Val> List::items() const {
    return items_ ? std::span<const Val>(*items_) : std::span<const Val>();
}

std::size_t List::size() const { return items_ ? items_->size() : 0; }

bool operator==(const List& a, const List& b) {
    const auto x = a.items();
    const auto y = b.items();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!(x[i] == y[i])) return false;
    }
    return true;
}

bool operator==(const Val& a, const Val& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
    // Plain double comparison: NaN is unequal to itself, so a list holding NaN is also unequal to
    // itself, and 0 equals -0.
    case Val::Kind::Num: return a.num_ == b.num_;
    case Val::Kind::Str: return a.text_ == b.text_;
    case Val::Kind::Node: return a.index_ == b.index_;
    // Nested lists recurse through the List comparison, item by item.
    case Val::Kind::List: return a.list_ == b.list_;
    case Val::Kind::InstanceManager: return a.index_ == b.index_ && a.text_ == b.text_;
    default: return true;
    }
}

namespace value_detail {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Writes `x` (finite) in fixed notation with `decimals` digits: exact digits of the double,
// ties to even.
std::string fixed_digits(double x, unsigned decimals) {
    // Digits beyond 1,074 after the point are all zero for any double.
    const unsigned exact = std::min(decimals, 1'100u);
    // The largest double has 309 digits before the point; 330 leaves room for those, a sign and
    // the point, so the conversion cannot run out of space.
    std::string out(330 + exact, '\0');
    auto r = std::to_chars(out.data(), out.data() + out.size(), x, std::chars_format::fixed,
                           static_cast<int>(exact));
    out.resize(static_cast<std::size_t>(r.ptr - out.data()));
    out.append(decimals - exact, '0');
    return out;
}

// The power of ten of the first significant digit of a literal whose conversion was out of range:
// positive means an overflow, otherwise an underflow.
bool overflows(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    std::int64_t lead = 0;  // digits before the point
    std::int64_t first_nonzero = std::numeric_limits<std::int64_t>::min();
    bool point = false;
    std::int64_t frac = 0;
    for (; i < s.size() && (digit(s[i]) || s[i] == '.'); ++i) {
        if (s[i] == '.') {
            point = true;
            continue;
        }
        if (!point) {
            ++lead;
            if (s[i] != '0' && first_nonzero == std::numeric_limits<std::int64_t>::min())
                first_nonzero = lead;
        } else {
            ++frac;
            if (s[i] != '0' && first_nonzero == std::numeric_limits<std::int64_t>::min())
                first_nonzero = -frac + 1;
        }
    }
    std::int64_t magnitude = 0;
    if (first_nonzero != std::numeric_limits<std::int64_t>::min()) {
        // The position of the first significant digit among those before the point, as a power.
        magnitude = first_nonzero > 0 ? lead - first_nonzero : first_nonzero - 1;
    }
    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        for (; i < s.size() && digit(s[i]); ++i) {
            // Digits past this bound are read but no longer counted, so a very long exponent
            // cannot overflow the integer; its sign still decides the result.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // "120e400" has magnitude 2 and exponent 400, so the sum 402 means overflow. "0.001e-400"
    // gives -3 - 400 = -403, an underflow.
    return magnitude + exponent > 0;
}

}  // namespace
}  // namespace value_detail

std::optional<double> decimal_to_double(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // The conversion also reads "inf", "nan" and hexadecimal forms; none of them is a literal.
    for (char c : text) {
        if (!value_detail::digit(c) && c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-')
            return std::nullopt;
    }
    double v = 0;
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, v);
    // A partial read is a failure here: "1e" stops before the "e", and "+5" is not read at all
    // because from_chars takes no leading plus.
    if (r.ptr != end) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        const bool negative = text.front() == '-';
        // from_chars leaves v unchanged when out of range, so the result is chosen here: "1e400"
        // becomes infinity and "-1e-400" becomes -0.0.
        const double mag =
            value_detail::overflows(text) ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -mag : mag;
    }
    if (r.ec != std::errc()) return std::nullopt;
    return v;
}

std::string num_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    // Whole numbers below 1e15 fit the integer type exactly, and the cast also turns -0.0 into
    // "0".
    if (x == std::trunc(x) && std::fabs(x) < 1e15) {
        std::array<char, 24> buf{};
        auto r = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<std::int64_t>(x));
        return std::string(buf.data(), r.ptr);
    }
    // 0.5 becomes "0.500000000000" and is cut back to "0.5". The zeros of a whole number are kept,
    // as the first loop stops at the point.
    std::string s = value_detail::fixed_digits(x, 12);
    while (!s.empty() && s.back() == '0') s.pop_back();
    while (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative such as -1e-13 has only zeros in its twelve decimals and would otherwise
    // show a bare minus sign.
    if (s == "-0") return "0";
    return s;
}

std::optional<double> parse_num(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    if (t.empty()) return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        ++i;
        if (i == t.size()) return std::nullopt;
    }
    const std::size_t body = i;
    bool seen_digit = false;
    bool seen_point = false;
    bool seen_exp = false;
    // End of the last digit read. The literal is cut here, so an unfinished tail is dropped:
    // "12abc" gives 12, and "3e+" gives 3.
    std::size_t after_digit = body;
    while (i < t.size()) {
        const char c = t[i];
        if (value_detail::digit(c)) {
            seen_digit = true;
            after_digit = ++i;
        } else if (c == '.' && !seen_point && !seen_exp) {
            seen_point = true;
            ++i;
        } else if ((c == 'e' || c == 'E') && !seen_exp) {
            if (!seen_digit) return std::nullopt;
            seen_exp = true;
            ++i;
            if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        } else {
            break;
        }
    }
    if (!seen_digit) return std::nullopt;
    std::string literal;
    if (negative) literal += '-';
    literal.append(t.substr(body, after_digit - body));
    auto v = decimal_to_double(literal);
    // "1e400" converts to infinity and counts as no number, while an underflow is accepted as
    // zero.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// Stricter than parse_num: the whole trimmed text must be a number, so "12abc" and "3e+" are
// refused here although parse_num reads a prefix of them.
bool is_numeric_text(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t body = i;
    bool seen_digit = false;
    bool seen_point = false;
    for (; i < t.size(); ++i) {
        if (value_detail::digit(t[i])) {
            seen_digit = true;
        } else if (t[i] == '.' && !seen_point) {
            seen_point = true;
        } else {
            break;
        }
    }
    if (!seen_digit) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t digits = i;
        while (i < t.size() && value_detail::digit(t[i])) ++i;
        if (i == digits) return false;
    }
    if (i != t.size()) return false;
    std::string literal;
    if (t[0] == '-') literal += '-';
    literal.append(t.substr(body));
    auto v = decimal_to_double(literal);
    return v && std::isfinite(*v);
}

std::string fixed(double x, unsigned decimals) {
    static constexpr std::array<double, 21> kPowers = {
        1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
        1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
    // Rounding stops at 20 places, which keeps the index inside the table; fixed_digits still
    // writes as many decimals as were asked for.
    const double p = kPowers[std::min(decimals, 20u)];
    const double y = x * p;
    // Rounds halves away from zero: 1.25 with one decimal gives y = 12.5, then 13, then 1.3. The
    // constant is the largest double below 0.5; adding 0.5 itself would lift 0.49999999999999994
    // to 1.
    double r = std::trunc(y + std::copysign(0.49999999999999994, y)) / p;
    // Clears the sign of a negative zero, so -0.001 with two decimals is written "0.00".
    if (r == 0) r = 0.0;
    // Scaling can overflow, as 1e300 with 20 decimals does; the unrounded x is used then.
    if (!std::isfinite(r)) r = x;
    if (std::isnan(r)) return "NaN";
    if (std::isinf(r)) return r > 0 ? "inf" : "-inf";
    return value_detail::fixed_digits(r, decimals);
}

}  // namespace quorvant_js::formcalc::value
