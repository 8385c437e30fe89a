/*
 * Moves values between the interpreter's stack and the native form-field model. Script arguments
 * are turned into UTF-8 text first, a field name is then looked up in the host's list, and the
 * work is charged as native steps once the host handle has gone out of scope. Failures leave
 * through one function that raises a script TypeError and does not return, so callers carry on
 * without checking. The number readers touch no interpreter state and report unreadable text as an
 * empty optional. Results go back as strings or arrays pushed on the stack.
 */
#include "script.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <unicode/uchar.h>

#include "glue.hpp"
#include "text.hpp"

#include "quorvant_js/xfa/model.hpp"

namespace quorvant_js::host {

// The host is fetched from the heap that owns the context. The dereference below relies on error
// not returning when no host is set.
Borrowed host(duk_context* ctx) {
    auto* h = static_cast<Host*>(duk::Heap::of(ctx).host(duk::HostKind::document));
    if (h == nullptr) error(ctx, "the script host is not set up");
    return Borrowed(*h);
}

// Copied because a string_view need not end in a zero byte, which "%s" requires. The message is
// passed as an argument, so a percent sign in it is not read as a format.
void error(duk_context* ctx, std::string_view message) {
    std::string m(message);
    (void)duk_type_error(ctx, "%s", m.c_str());
    throw std::logic_error("the interpreter returned from an error");  // not reached
}

// A value of exactly kMaxValueBytes passes. The sizes in the message are rounded down to whole
// KiB, so 1,535 bytes would show as 1.
void check_value_length(duk_context* ctx, std::size_t bytes) {
    if (bytes <= kMaxValueBytes) return;
    error(ctx, "the value is too long for a form field (" + std::to_string(bytes / 1024) +
                   " KiB; the limit is " + std::to_string(kMaxValueBytes / 1024) + " KiB)");
}

namespace {

// The interpreter bytes of ToString of the value at `idx`, cut to `max_units` code units.
std::string to_string_bytes(duk_context* ctx, duk_idx_t idx, std::size_t max_units) {
    // ToString converts a stack slot in place, so it works on a duplicate and the caller's value
    // keeps its type.
    duk_dup(ctx, idx);
    duk_size_t len = 0;
    const char* s = duk_to_lstring(ctx, -1, &len);
    std::string_view v(s, len);
    // A max_units of 0 means no cut. The cut falls at a byte offset computed from code units, as
    // the view counts bytes.
    if (max_units != 0) v = v.substr(0, text::prefix_of_units(v, max_units));
    // The bytes belong to the string on the stack, so they are copied before the pop can free it.
    std::string out(v);
    duk_pop(ctx);
    return out;
}

}  // namespace

// Null and undefined give empty text instead of the words "null" and "undefined" that ToString
// would produce.
std::string text(duk_context* ctx, duk_idx_t idx) {
    if (duk_is_null_or_undefined(ctx, idx)) return {};
    idx = duk_normalize_index(ctx, idx);
    return text::from_internal(to_string_bytes(ctx, idx, 0));
}

std::string text_line(duk_context* ctx, duk_idx_t idx) {
    if (duk_is_null_or_undefined(ctx, idx)) return {};
    idx = duk_normalize_index(ctx, idx);
    // A string of 8,195 or more code units is cut to its first 8,194 before it is written out.
    std::string bytes = to_string_bytes(ctx, idx, 0);
    // The result is a byte offset, and a short string is left as it is. Cutting before the
    // conversion bounds the work that from_internal and clip do on a huge string.
    std::size_t cut = text::prefix_of_units(bytes, 8194);
    if (cut < bytes.size()) bytes.resize(cut);
    return xfa::model::clip(text::from_internal(bytes));
}

// Null or undefined gives an empty list, and a value that is not an array gives a list of one.
// Null elements and holes become empty texts, so ["a", null, "b"] yields three entries with the
// middle one empty.
std::vector<std::string> strings(duk_context* ctx, duk_idx_t idx) {
    if (duk_is_null_or_undefined(ctx, idx)) return {};
    // An absolute index keeps naming the same slot while elements are pushed above it.
    idx = duk_normalize_index(ctx, idx);
    if (!duk_is_array(ctx, idx)) return {text(ctx, idx)};
    duk_size_t n = duk_get_length(ctx, idx);
    // A script can set a huge length on a nearly empty array, so the limit is tested before
    // reserve allocates for it.
    if (n > kMaxArrayLength) error(ctx, "array length exceeds " + std::to_string(kMaxArrayLength));
    std::vector<std::string> out;
    out.reserve(n);
    for (duk_size_t i = 0; i < n; ++i) {
        (void)duk_get_prop_index(ctx, idx, static_cast<duk_uarridx_t>(i));
        out.push_back(text(ctx, -1));
        duk_pop(ctx);
    }
    return out;
}

// ToString on an object can run script code, so the name is complete before the other overload
// takes hold of the host.
std::size_t field_index(duk_context* ctx, duk_idx_t idx) {
    std::string name = text(ctx, idx);
    return field_index(ctx, name);
}

void charge(duk_context* ctx, std::uint64_t steps) {
    duk::Heap::of(ctx).count_native_step(ctx, steps);
}

// Counts one step, one per text, and one per 16 bytes over all texts together. A field with a
// 16-byte name and one 16-byte value, and nothing else, costs 2 + 32 / 16 = 4.
std::uint64_t copy_cost(const model::FieldState& f) {
    std::uint64_t texts = 1;
    std::uint64_t bytes = f.name.size();
    auto add = [&](const std::vector<std::string>& list) {
        texts += list.size();
        for (const auto& t : list) bytes += t.size();
    };
    add(f.value);
    add(f.default_value);
    // Each option is a pair of texts, hence the factor of two.
    texts += 2 * f.options.size();
    for (const auto& [e, d] : f.options) bytes += e.size() + d.size();
    if (f.text_color) add(*f.text_color);
    if (f.fill_color) add(*f.fill_color);
    return texts + bytes / 16;
}

// The first field with the name wins. Comparing a 32-byte name costs 1 step against a name of
// another length and 1 + 2 = 3 against one of the same length.
std::size_t field_index(duk_context* ctx, std::string_view name) {
    std::optional<std::size_t> found;
    std::uint64_t steps = 0;
    {
        auto h = host(ctx);
        const auto& list = h->field_list();
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Names of another length differ at once; others may be compared to their end.
            steps += 1 + (list[i].name.size() == name.size() ? name.size() / 16 : 0);
            if (list[i].name == name) {
                found = i;
                break;
            }
        }
    }
    // Charged before the result is tested, so a failed search also pays for the whole list it
    // walked.
    charge(ctx, steps);
    if (!found) error(ctx, "no field named " + std::string(name));
    return *found;
}

// Returns a copy, which stays usable after the host handle is gone. The caller's changes to it do
// not reach the host's field.
model::FieldState read(duk_context* ctx, duk_idx_t idx) {
    std::size_t i = field_index(ctx, idx);
    model::FieldState f;
    {
        auto h = host(ctx);
        f = h->field_list()[i];
    }
    charge(ctx, copy_cost(f));
    return f;
}

// Accepts one optional sign, then "inf", "infinity" or "nan" in any letter case, or a decimal
// number. The whole text must match: surrounding spaces, "1.2.3" and "1e" all give nullopt.
std::optional<double> read_number(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::string_view rest = s.substr(i);
    // The word must be given in lower case, since only the input is folded.
    auto lower_is = [&](std::string_view word) {
        if (rest.size() != word.size()) return false;
        for (std::size_t k = 0; k < word.size(); ++k) {
            char c = rest[k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != word[k]) return false;
        }
        return true;
    };
    if (lower_is("inf") || lower_is("infinity")) {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (lower_is("nan")) return std::numeric_limits<double>::quiet_NaN();
    // Digits with at most one point, then an optional exponent with digits.
    std::size_t k = 0;
    std::size_t digits = 0;
    bool point = false;
    for (; k < rest.size(); ++k) {
        char c = rest[k];
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.' && !point) point = true;
        else break;
    }
    // Rejects the empty text and a lone point, and also a second sign, because "--5" stops the
    // loop at once with no digits.
    if (digits == 0) return std::nullopt;
    if (k < rest.size() && (rest[k] == 'e' || rest[k] == 'E')) {
        ++k;
        if (k < rest.size() && (rest[k] == '+' || rest[k] == '-')) ++k;
        std::size_t exp_digits = 0;
        while (k < rest.size() && rest[k] >= '0' && rest[k] <= '9') {
            ++k;
            ++exp_digits;
        }
        if (exp_digits == 0) return std::nullopt;
    }
    if (k != rest.size()) return std::nullopt;
    // from_chars takes no leading "+" and no lone trailing point; it reads what is left here.
    double v = 0;
    auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // Past the double range: the nearest value, as a decimal reader rounds.
        bool tiny = rest.find_first_of("eE") != std::string_view::npos &&
                    rest.find('-', rest.find_first_of("eE")) != std::string_view::npos;
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || p != rest.data() + rest.size()) {
        return std::nullopt;
    }
    // The sign was taken off before parsing and is put back here, so "-0" gives negative zero.
    return negative ? -v : v;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text with Unicode White_Space code points taken off both ends; malformed bytes stay.
std::string_view trim_white_space(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        char32_t cp = 0;
        std::size_t len = 0;
        // A malformed sequence ends the trimming and is kept.
        if (!text::decode(s, start, cp, len) || !u_isUWhiteSpace(static_cast<UChar32>(cp))) break;
        start += len;
    }
    std::size_t end = s.size();
    while (end > start) {
        // The sequence that ends at `end` starts at most three bytes before its last byte.
        std::size_t k = end - 1;
        while (k > start && end - k < 4 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
        char32_t cp = 0;
        std::size_t len = 0;
        // The decoded sequence must end exactly at the current end. For a space followed by a
        // stray 0x80 byte, the step back lands on the space, whose length 1 falls short of the
        // end, so both bytes stay.
        if (!text::decode(s, k, cp, len) || k + len != end ||
            !u_isUWhiteSpace(static_cast<UChar32>(cp))) {
            break;
        }
        end = k;
    }
    return s.substr(start, end - start);
}

}  // namespace

// Stricter than read_number: white space around the number is dropped, but a leading plus, "inf",
// "nan" and values too large for a double give nullopt.
std::optional<double> numeric_text(std::string_view utf8) {
    std::string_view s = trim_white_space(utf8);
    if (s.empty() || s[0] == '+') return std::nullopt;
    // A leading zero may stand alone or before a point: "0" and "0.5" pass this test, "007" and
    // "0e5" do not.
    if (s[0] == '0' && s.size() > 1 && s[1] != '.') return std::nullopt;
    // The accepted form, checked before parsing: from_chars also reads words such as "inf"
    // and "nan", and hexadecimal under other formats.
    std::size_t i = 0;
    if (s[i] == '-') ++i;
    std::size_t int_start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    std::size_t int_digits = i - int_start;
    std::size_t frac_digits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t frac_start = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        frac_digits = i - frac_start;
    }
    // Digits may be missing on one side of the point but not on both, so "5." and ".5" go on while
    // "-" and "." are refused.
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_start = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        if (i == exp_start) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Tested ahead of the range error because from_chars reports the end of the matched text in
    // that case too.
    if (p != s.data() + s.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves `v` alone then. Below the smallest double the text reads as zero, a
        // finite number; above the largest it reads as infinity, which is not.
        double zero = s[0] == '-' ? -0.0 : 0.0;
        std::size_t first_nonzero = s.find_first_of("123456789");
        std::size_t point = s.find('.');
        std::size_t exp_at = s.find_first_of("eE");
        std::size_t mantissa_end = exp_at == std::string_view::npos ? s.size() : exp_at;
        // Without a point in the mantissa, the point is taken to stand right after its last digit.
        if (point == std::string_view::npos || point > mantissa_end) point = mantissa_end;
        // The decimal exponent of the leading digit: below 0 the value is small.
        long long lead = first_nonzero < point ? static_cast<long long>(point - first_nonzero) - 1
                                               : -static_cast<long long>(first_nonzero - point);
        long long exp = 0;
        if (exp_at != std::string_view::npos) {
            std::size_t k = exp_at + 1;
            bool minus = k < s.size() && s[k] == '-';
            if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
            for (; k < s.size(); ++k) {
                // Growth stops once the exponent passes 10^12, so a long run of digits cannot
                // overflow it, and its sign still decides the outcome.
                exp = exp > 1'000'000'000'000LL ? exp : exp * 10 + (s[k] - '0');
            }
            if (minus) exp = -exp;
        }
        // For "0.001e-400" the lead is -3 and the sum -403, so the result is zero. For "12e400"
        // the sum is 1 + 400 = 401, which is too large and gives nullopt.
        if (lead + exp < 0) return zero;
        return std::nullopt;
    }
    if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Converting a double outside the target's range is undefined in C++, so NaN, negatives and values
// from 2^64 up are handled before the cast. Fractions are dropped: 2.9 gives 2.
std::uint64_t to_index(double d) {
    if (std::isnan(d) || d < 0) return 0;
    if (d >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(d);
}

// Leaves one new array on the stack. No colour becomes ["T"]; otherwise the first text stays a
// string and the others become numbers, with 0 for unreadable ones: "RGB", "1", "0.5", "x" gives
// ["RGB", 1, 0.5, 0].
void push_colour(duk_context* ctx, const std::optional<std::vector<std::string>>& colour) {
    duk_idx_t arr = duk_push_array(ctx);
    if (!colour) {
        push_text(ctx, "T");
        duk_put_prop_index(ctx, arr, 0);
        return;
    }
    for (std::size_t i = 0; i < colour->size(); ++i) {
        const std::string& t = (*colour)[i];
        if (i == 0) push_text(ctx, t);
        else duk_push_number(ctx, read_number(t).value_or(0.0));
        duk_put_prop_index(ctx, arr, static_cast<duk_uarridx_t>(i));
    }
}

void push_text(duk_context* ctx, std::string_view utf8) {
    std::string s = text::to_internal(utf8);
    // The interpreter makes its own copy, so the local string may end here. Passing the length
    // keeps zero bytes inside the text.
    duk_push_lstring(ctx, s.data(), s.size());
}

}  // namespace quorvant_js::host
