#include "quorvant_forms/af/script.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_forms/af/calc.hpp"

#include "af/text.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quorvant_forms::af::script {

namespace {

bool is_parser_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

// Argument conversions of the standard calls.
double number_of(const Arg& a) {
    switch (a.kind) {
    case Arg::Kind::Num:
        return a.number;
    case Arg::Kind::Str:
        return read_decimal(text::trim(a.text)).value_or(0.0);
    case Arg::Kind::Bool:
        return a.flag ? 1.0 : 0.0;
    case Arg::Kind::List:
        return 0.0;
    }
    return 0.0;
}

std::uint8_t small_number_of(const Arg& a) {
    const double v = number_of(a);
    if (std::isnan(v) || v <= 0.0) return 0;
    if (v >= 255.0) return 255;
    return static_cast<std::uint8_t>(v);
}

bool truth_of(const Arg& a) {
    switch (a.kind) {
    case Arg::Kind::Num:
        return a.number != 0.0;
    case Arg::Kind::Bool:
        return a.flag;
    case Arg::Kind::Str:
        return !a.text.empty();
    case Arg::Kind::List:
        return !a.list.empty();
    }
    return false;
}

const Arg* arg_at(const std::vector<Arg>& args, std::size_t i) {
    return i < args.size() ? &args[i] : nullptr;
}

std::uint8_t small_at(const std::vector<Arg>& args, std::size_t i) {
    const Arg* a = arg_at(args, i);
    return a ? small_number_of(*a) : 0;
}

constexpr std::array<std::string_view, 14> kDatePatterns = {
    "m/d",         "m/d/yy",       "mm/dd/yy",       "mm/yy",        "d-mmm",
    "d-mmm-yy",    "dd-mmm-yy",    "yy-mm-dd",       "mmm-yy",       "mmmm-yy",
    "mmm d, yyyy", "mmmm d, yyyy", "m/d/yy h:MM tt", "m/d/yy HH:MM",
};
constexpr std::array<std::string_view, 4> kTimePatterns = {"HH:MM", "h:MM tt", "HH:MM:ss",
                                                           "h:MM:ss tt"};
constexpr std::array<std::string_view, 5> kOps = {"SUM", "PRD", "AVG", "MIN", "MAX"};

// Built in place: moving a finished variant into the optional trips g++ 12's
// maybe-uninitialized warning over the inactive alternatives.
template <class T> std::optional<Format> some_format(T value) {
    return std::optional<Format>(std::in_place, std::move(value));
}

std::optional<Format> pattern_text(const std::vector<Arg>& args, bool date) {
    if (args.empty()) return std::nullopt;
    auto t = args[0].string();
    if (!t) return std::nullopt;
    if (date) return some_format(Format::Date{std::move(*t)});
    return some_format(Format::Time{std::move(*t)});
}

std::string bool_text(bool b) {
    return b ? "true" : "false";
}

} // namespace

std::optional<double> read_decimal(std::string_view s) {
    bool negative = false;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::string_view body = s.substr(i);
    if (iequals(body, "inf") || iequals(body, "infinity")) {
        const double inf = std::numeric_limits<double>::infinity();
        return negative ? -inf : inf;
    }
    if (iequals(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    // digits [. digits] [e [sign] digits], at least one mantissa digit.
    std::size_t p = 0;
    std::size_t mantissa_digits = 0;
    long lead = 0; // decimal exponent of the first significant digit, roughly
    bool seen_nonzero = false;
    bool in_fraction = false;
    long int_digits = 0;
    long zero_fraction = 0;
    while (p < body.size() && (is_digit(body[p]) || (body[p] == '.' && !in_fraction))) {
        if (body[p] == '.') {
            in_fraction = true;
        } else {
            ++mantissa_digits;
            if (body[p] != '0') seen_nonzero = true;
            if (!in_fraction) {
                if (seen_nonzero) ++int_digits;
            } else if (!seen_nonzero) {
                ++zero_fraction;
            }
        }
        ++p;
    }
    if (mantissa_digits == 0) return std::nullopt;
    long exponent = 0;
    if (p < body.size() && (body[p] == 'e' || body[p] == 'E')) {
        std::size_t q = p + 1;
        bool exp_negative = false;
        if (q < body.size() && (body[q] == '+' || body[q] == '-')) {
            exp_negative = body[q] == '-';
            ++q;
        }
        const std::size_t digits_start = q;
        while (q < body.size() && is_digit(body[q])) {
            if (exponent < 100000000) exponent = exponent * 10 + (body[q] - '0');
            ++q;
        }
        if (q == digits_start) return std::nullopt;
        if (exp_negative) exponent = -exponent;
        p = q;
    }
    if (p != body.size()) return std::nullopt;
    double value = 0.0;
    const std::string_view digits = body;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        lead = (int_digits > 0 ? int_digits : -zero_fraction) + exponent;
        value = seen_nonzero && lead > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string plain_number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0.0) return std::signbit(value) ? "-0" : "0";
    std::array<char, 64> buf{};
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
    std::string out;
    std::size_t i = 0;
    if (sci[0] == '-') {
        out.push_back('-');
        i = 1;
    }
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (std::size_t k = i; k < e_pos; ++k)
        if (sci[k] != '.') digits.push_back(sci[k]);
    int exponent = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    const int n = static_cast<int>(digits.size());
    if (exponent >= n - 1) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent - (n - 1)), '0');
    } else if (exponent >= 0) {
        out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(exponent + 1));
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

std::string result_number(double value) {
    return value == 0.0 ? "0" : plain_number(value);
}

std::optional<double> Arg::num() const {
    switch (kind) {
    case Kind::Num:
        return number;
    case Kind::Str:
        return read_decimal(text::trim(text));
    case Kind::Bool:
        return flag ? 1.0 : 0.0;
    case Kind::List:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> Arg::string() const {
    switch (kind) {
    case Kind::Str:
        return text;
    case Kind::Num:
        return plain_number(number);
    case Kind::Bool:
    case Kind::List:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::vector<Arg>> Parser::list(char closing) {
    std::vector<Arg> out;
    const auto skip_white = [this] {
        while (position < text.size() && is_parser_white(text[position]))
            ++position;
    };
    for (;;) {
        skip_white();
        if (position >= text.size()) return std::nullopt;
        if (text[position] == closing) {
            ++position;
            return out;
        }
        const char c = text[position];
        if (c == '"' || c == '\'') {
            auto s = string();
            if (!s) return std::nullopt;
            out.push_back(Arg::of_str(std::move(*s)));
        } else if (c == '[' || text.substr(position).starts_with("new Array")) {
            char inner_close = ']';
            if (c == '[') {
                ++position;
            } else {
                position += 9;
                skip_white();
                if (position >= text.size() || text[position] != '(') return std::nullopt;
                ++position;
                inner_close = ')';
            }
            if (depth >= 64) return std::nullopt;
            ++depth;
            auto inner = list(inner_close);
            --depth;
            if (!inner) return std::nullopt;
            out.push_back(Arg::of_list(std::move(*inner)));
        } else if (text.substr(position).starts_with("true")) {
            position += 4;
            out.push_back(Arg::of_bool(true));
        } else if (text.substr(position).starts_with("false")) {
            position += 5;
            out.push_back(Arg::of_bool(false));
        } else {
            const std::size_t start = position;
            while (position < text.size() &&
                   (is_digit(text[position]) || text[position] == '+' || text[position] == '-' ||
                    text[position] == '.' || text[position] == 'e' || text[position] == 'E'))
                ++position;
            const std::string_view run = text.substr(start, position - start);
            // The run holds no letters but e, so the words inf and nan cannot appear.
            auto v = run.empty() ? std::nullopt : read_decimal(run);
            if (!v) return std::nullopt;
            out.push_back(Arg::of_num(*v));
        }
        if (position >= text.size()) return std::nullopt;
        skip_white();
        if (position >= text.size()) return std::nullopt;
        if (text[position] == ',') {
            ++position;
            continue;
        }
        if (text[position] == closing) {
            ++position;
            return out;
        }
        return std::nullopt;
    }
}

std::optional<std::string> Parser::string() {
    if (position >= text.size()) return std::nullopt;
    const char quote = text[position];
    ++position;
    std::string bytes;
    const auto append = [&bytes](char32_t c) { quorvant_core::utf8::append(bytes, c); };
    const auto read_hex4 = [this](std::size_t at) -> std::optional<std::uint16_t> {
        if (at + 4 > text.size()) return std::nullopt;
        return hex4(text.substr(at, 4));
    };
    while (position < text.size()) {
        const char c = text[position];
        if (c == quote) {
            ++position;
            return quorvant_core::utf8::lossy(bytes);
        }
        if (c != '\\' || position + 1 >= text.size()) {
            bytes.push_back(c);
            ++position;
            continue;
        }
        const char e = text[position + 1];
        position += 2;
        switch (e) {
        case '0':
            bytes.push_back('\0');
            break;
        case 'b':
            bytes.push_back('\b');
            break;
        case 'f':
            bytes.push_back('\f');
            break;
        case 'n':
            bytes.push_back('\n');
            break;
        case 'r':
            bytes.push_back('\r');
            break;
        case 't':
            bytes.push_back('\t');
            break;
        case 'v':
            bytes.push_back('\v');
            break;
        case 'x': {
            if (position + 2 > text.size()) return std::nullopt;
            const int hi = hex_value(text[position]);
            const int lo = hex_value(text[position + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            append(static_cast<char32_t>(hi * 16 + lo));
            position += 2;
            break;
        }
        case 'u': {
            const auto code = read_hex4(position);
            if (!code) return std::nullopt;
            position += 4;
            if (*code >= 0xD800 && *code <= 0xDBFF) {
                if (position + 6 > text.size()) return std::nullopt;
                if (text[position] == '\\' && text[position + 1] == 'u') {
                    const auto low = read_hex4(position + 2);
                    if (!low) return std::nullopt;
                    if (*low >= 0xDC00 && *low <= 0xDFFF) {
                        append(0x10000 + (static_cast<char32_t>(*code) - 0xD800) * 0x400 +
                               (static_cast<char32_t>(*low) - 0xDC00));
                        position += 6;
                        break;
                    }
                }
                append(U'\uFFFD');
            } else if (*code >= 0xDC00 && *code <= 0xDFFF) {
                append(U'\uFFFD');
            } else {
                append(*code);
            }
            break;
        }
        default:
            bytes.push_back(e);
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::uint16_t> hex4(std::string_view four) {
    if (four.size() != 4) return std::nullopt;
    std::uint16_t v = 0;
    for (const char c : four) {
        const int h = hex_value(c);
        if (h < 0) return std::nullopt;
        v = static_cast<std::uint16_t>(v * 16 + h);
    }
    return v;
}

std::optional<std::vector<Arg>> call(std::string_view script, std::string_view name) {
    std::string needle(name);
    needle.push_back('(');
    const std::size_t at = script.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    if (at > 0) {
        const char32_t c = text::before(script, at);
        if (c == '_' || text::is_alnum(c)) return std::nullopt;
    }
    Parser p{script, at + needle.size(), 0};
    return p.list(')');
}

std::optional<Format> parse_format(std::string_view script) {
    struct Name {
        std::string_view name;
        std::optional<Format> (*make)(const std::vector<Arg>&);
    };
    static constexpr std::array<Name, 8> kNames = {{
        {"AFNumber_Format",
         [](const std::vector<Arg>& a) -> std::optional<Format> {
             Format::Number n;
             n.decimals = small_at(a, 0);
             n.separator = small_at(a, 1);
             n.negative = small_at(a, 2);
             if (a.size() >= 5) n.currency = a[4].string().value_or("");
             n.currency_first = a.size() >= 6 ? truth_of(a[5]) : true;
             return some_format(std::move(n));
         }},
        {"AFPercent_Format",
         [](const std::vector<Arg>& a) -> std::optional<Format> {
             return some_format(Format::Percent{small_at(a, 0), small_at(a, 1)});
         }},
        {"AFDate_FormatEx", [](const std::vector<Arg>& a) { return pattern_text(a, true); }},
        {"AFDate_Format",
         [](const std::vector<Arg>& a) -> std::optional<Format> {
             const std::uint8_t i = small_at(a, 0);
             if (i >= kDatePatterns.size()) return std::nullopt;
             return some_format(Format::Date{std::string(kDatePatterns[i])});
         }},
        {"AFTime_FormatEx", [](const std::vector<Arg>& a) { return pattern_text(a, false); }},
        {"AFTime_Format",
         [](const std::vector<Arg>& a) -> std::optional<Format> {
             const std::uint8_t i = small_at(a, 0);
             if (i >= kTimePatterns.size()) return std::nullopt;
             return some_format(Format::Time{std::string(kTimePatterns[i])});
         }},
        {"AFSpecial_Format",
         [](const std::vector<Arg>& a) -> std::optional<Format> {
             const std::uint8_t c = small_at(a, 0);
             return some_format(Format::Special{c > 3 ? std::uint8_t{3} : c});
         }},
        {"AFSpecial_KeystrokeEx",
         [](const std::vector<Arg>& a) -> std::optional<Format> {
             if (a.empty()) return std::nullopt;
             auto t = a[0].string();
             if (!t) return std::nullopt;
             return some_format(Format::Mask{std::move(*t)});
         }},
    }};
    for (const auto& n : kNames) {
        auto args = call(script, n.name);
        if (args) return n.make(*args);
    }
    return std::nullopt;
}

std::optional<Validate> parse_validate(std::string_view script) {
    auto args = call(script, "AFRange_Validate");
    if (!args) return std::nullopt;
    Validate v;
    if (args->size() >= 2 && truth_of((*args)[0])) v.min = (*args)[1].num();
    if (args->size() >= 4 && truth_of((*args)[2])) v.max = (*args)[3].num();
    return v;
}

std::optional<Calculate> parse_calculate(std::string_view script) {
    if (script.find("BVCALC") != std::string_view::npos) {
        const auto tokens = calc::js_tokens(script);
        if (auto r = calc::notation_range(script, tokens.comments)) {
            const auto inside = script.substr(r->start, r->end - r->start);
            return Calculate{Calculate::FieldNotation{std::string(text::trim(inside))}};
        }
    }
    auto args = call(script, "AFSimple_Calculate");
    if (!args || args->empty()) return std::nullopt;
    const auto op_text = (*args)[0].string();
    if (!op_text) return std::nullopt;
    std::optional<std::uint8_t> op;
    for (std::size_t i = 0; i < kOps.size(); ++i)
        if (*op_text == kOps[i]) op = static_cast<std::uint8_t>(i);
    if (!op || args->size() < 2) return std::nullopt;
    const Arg& list = (*args)[1];
    Calculate::Simple simple{*op, {}};
    if (list.kind == Arg::Kind::Str) {
        std::size_t start = 0;
        const std::string_view all = list.text;
        for (;;) {
            const std::size_t comma = all.find(',', start);
            const auto piece = text::trim(all.substr(
                start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (!piece.empty()) simple.names.emplace_back(piece);
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    } else if (list.kind == Arg::Kind::List) {
        for (const Arg& e : list.list)
            if (auto t = e.string()) simple.names.push_back(std::move(*t));
    } else {
        return std::nullopt;
    }
    return Calculate{std::move(simple)};
}

Actions read_actions(std::optional<std::string_view> format,
                     std::optional<std::string_view> keystroke,
                     std::optional<std::string_view> validate,
                     std::optional<std::string_view> calculate) {
    Actions out;
    const auto keep = [&out](std::optional<std::string_view> s, const char* event,
                             std::optional<std::string>& slot) {
        if (!s || text::is_blank(*s)) return;
        out.custom.emplace_back(event);
        slot = std::string(*s);
    };
    if (format) {
        if (auto f = parse_format(*format))
            out.format = std::move(*f);
        else
            keep(format, "format", out.format_script);
    }
    if (keystroke) {
        if (std::holds_alternative<Format::None>(out.format)) {
            auto k = parse_format(*keystroke);
            if (k && std::holds_alternative<Format::Mask>(*k))
                out.format = std::move(*k);
            else if (!k)
                keep(keystroke, "keystroke", out.keystroke_script);
        }
        // Beside a standard format the keystroke script is its companion and is dropped.
    }
    if (validate) {
        if (auto v = parse_validate(*validate))
            out.validate = *v;
        else
            keep(validate, "validate", out.validate_script);
    }
    if (calculate) {
        if (auto c = parse_calculate(*calculate))
            out.calculate = std::move(*c);
        else
            keep(calculate, "calculate", out.calculate_script);
    }
    return out;
}

std::string js_str(std::string_view s) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < s.size()) {
        const char32_t c = text::next(s, pos);
        switch (c) {
        case '\t':
            out += "\\t";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        default:
            break;
        }
        if (c >= 32 && c <= 126) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            out += fmt::format("\\u{:04X}\\u{:04X}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
        } else {
            out += fmt::format("\\u{:04X}", static_cast<std::uint32_t>(c));
        }
    }
    out.push_back('"');
    return out;
}

std::optional<std::pair<std::string, std::string>> format_js(const Format& format) {
    using Pair = std::pair<std::string, std::string>;
    if (const auto* n = std::get_if<Format::Number>(&format)) {
        const std::string a =
            fmt::format("{}, {}, {}, 0, {}, {}", n->decimals, n->separator, n->negative,
                        js_str(n->currency), bool_text(n->currency_first));
        return Pair{fmt::format("AFNumber_Format({});", a),
                    fmt::format("AFNumber_Keystroke({});", a)};
    }
    if (const auto* p = std::get_if<Format::Percent>(&format))
        return Pair{fmt::format("AFPercent_Format({}, {});", p->decimals, p->separator),
                    fmt::format("AFPercent_Keystroke({}, {});", p->decimals, p->separator)};
    if (const auto* d = std::get_if<Format::Date>(&format))
        return Pair{fmt::format("AFDate_FormatEx({});", js_str(d->pattern)),
                    fmt::format("AFDate_KeystrokeEx({});", js_str(d->pattern))};
    if (const auto* t = std::get_if<Format::Time>(&format))
        return Pair{fmt::format("AFTime_FormatEx({});", js_str(t->pattern)),
                    fmt::format("AFTime_KeystrokeEx({});", js_str(t->pattern))};
    if (const auto* s = std::get_if<Format::Special>(&format))
        return Pair{fmt::format("AFSpecial_Format({});", s->code),
                    fmt::format("AFSpecial_Keystroke({});", s->code)};
    if (const auto* m = std::get_if<Format::Mask>(&format))
        return Pair{std::string(), fmt::format("AFSpecial_KeystrokeEx({});", js_str(m->mask))};
    return std::nullopt;
}

std::optional<std::string> validate_js(const std::optional<Validate>& validate) {
    if (!validate) return std::nullopt;
    return fmt::format("AFRange_Validate({}, {}, {}, {});", bool_text(validate->min.has_value()),
                       validate->min ? plain_number(*validate->min) : "0",
                       bool_text(validate->max.has_value()),
                       validate->max ? plain_number(*validate->max) : "0");
}

std::optional<std::string> calculate_js(const Calculate& calculate) {
    if (const auto* s = std::get_if<Calculate::Simple>(&calculate)) {
        std::string names;
        for (const auto& n : s->names) {
            if (!names.empty()) names += ", ";
            names += js_str(n);
        }
        // An operation code no reader gives has no script of its own.
        if (s->op >= kOps.size()) return std::nullopt;
        return fmt::format("AFSimple_Calculate({}, new Array({}));", js_str(kOps[s->op]), names);
    }
    if (const auto* f = std::get_if<Calculate::FieldNotation>(&calculate))
        return fmt::format("/** BVCALC {} EVCALC **/ event.value = {};", f->text,
                           calc::notation_js(f->text));
    return std::nullopt;
}

} // namespace quorvant_forms::af::script
