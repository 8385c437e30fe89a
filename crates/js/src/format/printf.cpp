// "util.printf": C-like formatting of numbers and texts with separator styles, under hard
// limits on widths, precisions and the output.

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/chars.hpp"
#include "format/natives.hpp"
#include "quorvant_js/format.hpp"
#include "script.hpp"

namespace quorvant_js::format {

namespace {

// Builds one output string from a format and the script's arguments, under fixed limits. The main
// loop copies literal characters and hands each "%" to the parser, which fills a record of flags,
// width and precision and moves the shared cursor past the directive. The record then picks a
// decimal, hexadecimal or text conversion, and padding is added last. Width and precision are
// limited before a conversion runs, because the number buffer is sized by that limit, and room in
// the output is checked before each append.
struct Directive {
    unsigned style = 1;
    bool space = false;
    bool plus = false;
    bool zero = false;
    std::uint64_t width = 0;
    std::uint64_t precision = 0;
    bool has_precision = false;
    std::string_view conversion;  // one character, or empty when the format ended before it
};

// How the integer digits are grouped and what the point is, by separator style.
struct Separators {
    char group;  // 0: no grouping
    char point;
};

// With one decimal, 1234.5 reads 1,234.5 in style 0, 1234.5 in style 1, 1.234,5 in style 2 and
// 1234,5 in style 3. Digits above 3 behave as style 1.
Separators separators(unsigned style) {
    switch (style) {
    case 0: return {',', '.'};
    case 2: return {'.', ','};
    case 3: return {0, ','};
    default: return {0, '.'};
    }
}

// Gives 0 and leaves `i` alone when no digit stands there, so a missing number and a written 0
// look the same to the caller.
std::uint64_t digits_value(std::string_view f, std::size_t& i) {
    std::uint64_t v = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        auto d = static_cast<std::uint64_t>(f[i] - '0');
        // The test comes before the multiplication so the value sticks at UINT64_MAX instead of
        // wrapping to a small one that would pass the width limit.
        v = v > (UINT64_MAX - d) / 10 ? UINT64_MAX : v * 10 + d;
        ++i;
    }
    return v;
}

// Reads the parts after "%" from `i`, which it leaves after the directive.
Directive parse(std::string_view f, std::size_t& i) {
    Directive d;
    if (i < f.size() && f[i] == ',') {
        ++i;
        d.style = 0;
        if (i == f.size()) return d;
        if (f[i] >= '0' && f[i] <= '9') d.style = static_cast<unsigned>(f[i] - '0');
        // The character after the comma is consumed even when it is not a digit, and then the
        // style stays 0.
        std::size_t len = 0;
        (void)chars::at(f, i, len);
        i += len;
    }
    // Flags may come in any order and repeat. Leading zeros are taken here, so "005" sets the zero
    // flag and leaves 5 as the width.
    for (; i < f.size(); ++i) {
        char c = f[i];
        if (c == ' ') d.space = true;
        else if (c == '+') d.plus = true;
        else if (c == '0') d.zero = true;
        else if (c != '#') break;
    }
    d.width = digits_value(f, i);
    if (i < f.size() && f[i] == '.') {
        ++i;
        // Set even when no digits follow, so "%.f" means precision 0 and not the default of 6.
        d.has_precision = true;
        d.precision = digits_value(f, i);
    }
    if (i < f.size()) {
        std::size_t len = 0;
        (void)chars::at(f, i, len);
        // A view into the format text, which must outlive the directive.
        d.conversion = f.substr(i, len);
        i += len;
    }
    return d;
}

// The number's magnitude in fixed notation, grouped and pointed by `style`, with its sign.
std::string number_text(double v, std::uint64_t precision, const Directive& d) {
    std::string digits;
    if (std::isnan(v)) {
        digits = "NaN";
    } else if (std::isinf(v)) {
        digits = "inf";
    } else {
        // The longest text: 309 integer digits, the point and kMaxWidth decimals.
        std::array<char, 320 + kMaxWidth> buf;
        // The sign is dropped here and added below. The cast to int relies on the caller having
        // limited the precision to kMaxWidth.
        auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v),
                               std::chars_format::fixed, static_cast<int>(precision));
        digits.assign(buf.data(), r.ptr);
    }
    Separators sep = separators(d.style);
    std::size_t point = digits.find('.');
    // "NaN" and "inf" have no point and count as three integer digits, so the grouping loop adds
    // nothing to them.
    std::size_t int_len = point == std::string::npos ? digits.size() : point;

    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    // Negative zero is not below 0, so "%d" of -0.5, truncated to -0, prints "0" without a minus.
    // Plus wins over space.
    if (v < 0) out += '-';
    else if (d.plus) out += '+';
    else if (d.space) out += ' ';
    for (std::size_t k = 0; k < int_len; ++k) {
        // With 1234567 the separator goes before k = 1 and k = 4, where 6 and 3 digits remain:
        // 1,234,567.
        if (sep.group != 0 && k > 0 && (int_len - k) % 3 == 0) out += sep.group;
        out += digits[k];
    }
    if (point != std::string::npos) {
        out += sep.point;
        out.append(digits, point + 1);
    }
    return out;
}

// Negative numbers show their 64-bit two's complement, so -1 gives sixteen F digits, the most the
// buffer must hold; 255.9 gives FF.
std::string hex_text(double v) {
    std::int64_t n = 0;
    if (std::isnan(v)) n = 0;
    else if (v >= 9223372036854775808.0) n = INT64_MAX;
    else if (v < -9223372036854775808.0) n = INT64_MIN;
    else n = static_cast<std::int64_t>(std::trunc(v));
    std::array<char, 16> buf;
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<std::uint64_t>(n), 16);
    std::string out(buf.data(), r.ptr);
    for (char& c : out) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

[[noreturn]] void too_long(duk_context* ctx) {
    host::error(ctx, "util.printf output exceeds " + std::to_string(kMaxOutput) + " bytes");
}

// The subtraction cannot wrap as long as `out` never exceeds kMaxOutput, so each append must be
// preceded by this check.
void check_room(duk_context* ctx, const std::string& out, std::size_t more) {
    if (more > kMaxOutput - out.size()) too_long(ctx);
}

double number_of(duk_context* ctx, duk_idx_t arg, duk_idx_t nargs) {
    if (arg >= nargs) return NAN;
    // duk_to_number converts in place, so it works on a copy and the argument itself stays as
    // passed.
    duk_dup(ctx, arg);
    double v = duk_to_number(ctx, -1);
    duk_pop(ctx);
    return v;
}

}  // namespace

duk_ret_t printf(duk_context* ctx) {
    duk_idx_t nargs = duk_get_top(ctx);
    std::string f = nargs > 0 ? host::text(ctx, 0) : std::string();
    std::string out;
    duk_idx_t next = 1;
    std::size_t i = 0;
    while (i < f.size()) {
        if (f[i] != '%') {
            std::size_t len = 0;
            (void)chars::at(f, i, len);
            check_room(ctx, out, len);
            out.append(f, i, len);
            i += len;
            continue;
        }
        ++i;
        if (i < f.size() && f[i] == '%') {
            check_room(ctx, out, 1);
            out += '%';
            ++i;
            continue;
        }
        Directive d = parse(f, i);
        if (d.width > kMaxWidth || (d.has_precision && d.precision > kMaxWidth)) {
            host::error(ctx, "util.printf width or precision exceeds " + std::to_string(kMaxWidth));
        }
        duk_idx_t arg = next;
        // Each directive uses up one argument, whatever its conversion; "%%" uses none.
        if (next < nargs) ++next;
        else next = nargs + 1;  // every later argument is missing as well

        std::string body;
        bool numeric = d.conversion == "d" || d.conversion == "f";
        // Truncated first because fixed notation with precision 0 would round 2.7 up to 3. A
        // written precision has no effect here.
        if (d.conversion == "d") {
            body = number_text(std::trunc(number_of(ctx, arg, nargs)), 0, d);
        } else if (d.conversion == "f") {
            body = number_text(number_of(ctx, arg, nargs), d.has_precision ? d.precision : 6, d);
        } else if (d.conversion == "x") {
            body = hex_text(number_of(ctx, arg, nargs));
        } else {
            // An unknown or absent conversion also lands here and is treated as text; a missing
            // argument gives an empty one.
            if (arg < nargs) body = host::text(ctx, arg);
            if (d.has_precision) body.resize(chars::prefix(body, d.precision));
        }

        // Width is measured in characters, while the output limit below counts bytes.
        std::size_t length = chars::count(body);
        std::size_t pad = d.width > length ? static_cast<std::size_t>(d.width) - length : 0;
        check_room(ctx, out, pad);
        check_room(ctx, out, pad + body.size());
        // Zeros go between sign and digits: "%+06d" of 42 has body "+42" and pad 3, giving
        // "+00042". Hexadecimal and text are padded with spaces regardless.
        if (d.zero && numeric) {
            std::size_t sign = !body.empty() && (body[0] == ' ' || body[0] == '+' || body[0] == '-');
            out.append(body, 0, sign);
            out.append(pad, '0');
            out.append(body, sign);
        } else {
            out.append(pad, ' ');
            out += body;
        }
    }
    host::push_text(ctx, out);
    return 1;
}

}  // namespace quorvant_js::format
