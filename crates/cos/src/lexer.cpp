// The object lexer (ISO 32000-1 §7.2, §7.3). Accepts the common deviations of damaged files and
// never reads outside its bytes; nesting and object count bound its work.

#include "quorvant_cos/parser.hpp"

#include "array_walk.hpp"
#include "utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace quorvant_cos::parser {

using object::Dict;
using object::PdfString;
using quorvant_core::Result;

namespace {

// The view shares the span's bytes, so it is good only while the lexer's data is.
std::string_view as_sv(std::span<const std::uint8_t> s) {
    return {reinterpret_cast<const char*>(s.data()), s.size()};
}

// The class of every byte, looked up once per byte where the lexer runs over long stretches:
// 1 white space, 2 delimiter, 0 regular.
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    // Filled at compile time from is_whitespace and is_delimiter, so the table agrees with
    // hex_string, which calls is_whitespace directly.
    std::array<std::uint8_t, 256> c{};
    for (unsigned b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        c[b] = is_whitespace(byte) ? 1 : is_delimiter(byte) ? 2 : 0;
    }
    return c;
}();

// Keyword tokens are a few bytes: compared in place rather than through a library call each.
bool is_word(std::string_view token, std::string_view word) {
    // Equal lengths keep token[i] in range below, and keep "nul" or "nullx" from passing for
    // "null".
    if (token.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (token[i] != word[i]) return false;
    }
    return true;
}

bool is_digit(std::uint8_t b) {
    return b >= '0' && b <= '9';
}

// Gives -1 for a byte that is no hex digit; name_body and hex_string test the sign before they use
// the value.
int hex_value(std::uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

// False for the control ranges, DEL included, which debug_quoted then writes as an escape.
bool printable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    // Invisible format characters would make a message misleading.
    if (c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
        (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF) {
        return false;
    }
    return true;
}

// The token as text in double quotes, escaped so that a message shows exactly what stood there.
std::string debug_quoted(std::string_view raw) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < raw.size()) {
        // The loop has no step of its own: it is utf8::next that moves i forward.
        char32_t c = utf8::next(raw, i);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case 0:
            out += "\\0";
            break;
        default:
            if (printable(c)) {
                utf8::append(out, c);
            } else {
                out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
            }
        }
    }
    out += '"';
    return out;
}

// Decimal text whose conversion overflowed or underflowed: infinity when the leading digit's
// decimal exponent is non-negative, zero otherwise.
double out_of_range(std::string_view t) {
    // Works out only the decimal exponent of the first non-zero digit, which is enough to tell
    // overflow from underflow. "1e400" has one integer digit, so lead is 0 + 400 and the result is
    // infinity; "0.001e-400" gives -3 - 400 and the result is zero.
    bool negative = !t.empty() && t[0] == '-';
    std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    std::int64_t lead = 0; // decimal exponent of the first non-zero digit
    bool seen_point = false, seen_digit = false;
    std::int64_t int_digits = 0, zeros_after_point = 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c == '.') {
            seen_point = true;
        } else if (c >= '0' && c <= '9') {
            // Leading zeros carry no magnitude before the point, but each one after it lowers the
            // exponent by one. Once a non-zero digit is seen, later zeros count as ordinary
            // digits: "100" has int_digits 3.
            if (!seen_digit && c == '0') {
                if (seen_point) ++zeros_after_point;
                continue;
            }
            seen_digit = true;
            if (!seen_point) ++int_digits;
        } else {
            break;
        }
    }
    // "123" gives 2, "0.5" gives -1 and "0.005", with two zeros after the point, gives -3.
    lead = int_digits > 0 ? int_digits - 1 : -(zeros_after_point + 1);
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::int64_t e = 0;
        std::string_view rest = t.substr(i + 1);
        bool eneg = !rest.empty() && rest[0] == '-';
        if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) rest.remove_prefix(1);
        for (char c : rest) {
            if (c < '0' || c > '9') break;
            // Capped at every digit, so an exponent of any length cannot overflow the 64-bit sum.
            e = std::min<std::int64_t>(e * 10 + (c - '0'), 1'000'000'000);
        }
        lead += eneg ? -e : e;
    }
    // The sign survives in both cases: "-1e400" is minus infinity, and a negative underflow is
    // -0.0.
    double v = lead >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -v : v;
}

// Whole-text conversion to double; nullopt when the text is not entirely a number.
std::optional<double> to_double(std::string_view t) {
    if (t.empty()) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Tested before the range error, so text with a tail is refused even when its numeric part
    // overflowed. It also catches text where no number begins, since p then stays at the start.
    if (p != t.data() + t.size()) return std::nullopt;
    // from_chars leaves v untouched here and does not say which way the range was missed, so the
    // text is looked at again.
    if (ec == std::errc::result_out_of_range) return out_of_range(t);
    if (ec != std::errc()) return std::nullopt;
    return v;
}

// A real from a token holding "." (never fails): see the cases in the lexer tests.
double read_real(std::string_view t) {
    // Repairs the signs, then converts the longest prefix that reads as a number and ignores the
    // rest. "--1.5-3" becomes "-1.5-3", the scan stops at the second "-", and the result is -1.5.
    while (!t.empty() && t[0] == '+')
        t.remove_prefix(1);
    std::string s(t);
    if (auto at = s.find("--"); at != std::string::npos) s.erase(at, 1);
    std::size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && is_digit(static_cast<std::uint8_t>(s[i])))
        ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && is_digit(static_cast<std::uint8_t>(s[i])))
            ++i, ++digits;
    }
    // Tokens such as "." or "-." hold no digit to convert and count as zero.
    if (digits == 0) return 0.0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t k = j;
        while (k < n && is_digit(static_cast<std::uint8_t>(s[k])))
            ++k;
        // The exponent joins the prefix only if it has a digit: "1.5e3" is 1500, while "1.5e" and
        // "1.5e+" stop before the "e" and give 1.5.
        if (k > j) i = k;
    }
    std::string_view prefix(s.data(), i);
    // from_chars takes no leading "+"; an exponent's "+" is fine.
    if (!prefix.empty() && prefix[0] == '+') prefix.remove_prefix(1);
    return to_double(prefix).value_or(0.0);
}

// The usual float syntax: optional sign, digits with optional point and exponent, or
// inf/infinity/nan in any case.
std::optional<double> parse_float_full(std::string_view t) {
    // from_chars refuses a leading "+", so one is taken off here. A second sign after it is
    // refused, or "+-5" would pass as -5.
    bool plus = !t.empty() && t[0] == '+';
    if (plus) {
        t.remove_prefix(1);
        if (!t.empty() && (t[0] == '-' || t[0] == '+')) return std::nullopt;
    }
    return to_double(t);
}

} // namespace

// Comments count as white space. The inner loop stops on the line end itself, which the outer loop
// then skips as white space; a comment without one runs to the end of the data.
void Lexer::skip_ws() {
    const std::size_t n = data.size();
    while (pos < n) {
        std::uint8_t b = data[pos];
        if (kByteClass[b] == 1) {
            ++pos;
        } else if (b == '%') {
            while (pos < n && data[pos] != '\n' && data[pos] != '\r')
                ++pos;
        } else {
            break;
        }
    }
}

// Takes the run of regular bytes at pos and leaves pos on the byte after it. The result is empty,
// and pos stays put, when a delimiter or white space comes first.
std::span<const std::uint8_t> Lexer::token() {
    // A pos beyond the end is pulled back to it, since subspan needs a start within the data.
    std::size_t start = std::min(pos, data.size());
    pos = start;
    const std::size_t n = data.size();
    while (pos < n && kByteClass[data[pos]] == 0)
        ++pos;
    return data.subspan(start, pos - start);
}

// On failure the white space stays skipped, though the keyword is not consumed; a caller that must
// not move saves pos first, as number does.
bool Lexer::eat_keyword(std::string_view keyword) {
    skip_ws();
    // The first test keeps the unsigned subtraction in the second from wrapping.
    if (pos > data.size() || data.size() - pos < keyword.size()) return false;
    if (as_sv(data.subspan(pos, keyword.size())) != keyword) return false;
    std::size_t after = pos + keyword.size();
    // The keyword must end at a delimiter, white space or the end of the data, so "R" does not
    // match the start of "Rg".
    if (after < data.size() && is_regular(data[after])) return false;
    pos = after;
    return true;
}

// Reads one object of any kind, choosing by its first byte. Arrays and dictionaries come back here
// with depth + 1 for what they hold, so depth bounds the recursion, while objects adds up over the
// whole life of the lexer.
Result<object::Object, CosError> Lexer::object_depth(unsigned depth) {
    // Refused before pos moves or the object is counted: array_items and dict_body recognise this
    // refusal by the unmoved pos.
    if (depth > kMaxDepth) return std::unexpected(CosError::syntax("nesting too deep", pos));
    // Stops at the largest value rather than wrapping to zero, which would open the limit again.
    if (objects < std::numeric_limits<std::size_t>::max()) ++objects;
    if (objects > kMaxObjects) return std::unexpected(CosError::syntax("object too large", pos));
    skip_ws();
    if (at_end()) return std::unexpected(CosError::syntax("unexpected end of data", data.size()));
    std::uint8_t b = data[pos];
    switch (b) {
    case '(': {
        ++pos;
        auto s = literal_string();
        if (!s) return std::unexpected(std::move(s).error());
        return object::Object(std::move(*s));
    }
    case '/': {
        ++pos;
        return object::Object(object::Name{name_body()});
    }
    case '<': {
        // One byte of lookahead tells a dictionary "<<" from a hex string "<".
        if (pos + 1 < data.size() && data[pos + 1] == '<') {
            pos += 2;
            auto d = dict_body(depth);
            if (!d) return std::unexpected(std::move(d).error());
            return object::Object(std::move(*d));
        }
        ++pos;
        auto s = hex_string();
        if (!s) return std::unexpected(std::move(s).error());
        return object::Object(std::move(*s));
    }
    case '[':
        ++pos;
        return array_body(depth);
    default:
        break;
    }
    // Nothing is consumed yet: number reads its token from this same byte, sign included.
    if (b == '+' || b == '-' || b == '.' || is_digit(b)) return number();
    std::size_t start = pos;
    auto tok = as_sv(token());
    if (tok.empty()) {
        // An empty token means a delimiter that starts no object, such as ")" or "]". Stepping
        // over it lets dict_body carry on behind it; array_items sees that pos moved and fails the
        // array.
        pos = start + 1;
        return std::unexpected(CosError::syntax(fmt::format("unexpected byte 0x{:02x}", b), start));
    }
    if (is_word(tok, "null")) return object::Object();
    if (is_word(tok, "true")) return object::Object::boolean(true);
    if (is_word(tok, "false")) return object::Object::boolean(false);
    return std::unexpected(
        CosError::syntax(fmt::format("unexpected keyword {}", debug_quoted(tok)), start));
}

// Tries the forms in order: a real if there is a point, then a 64-bit integer, then a float, and
// last a reference if the integer could be an object number. Expects pos on the token's first
// byte.
Result<object::Object, CosError> Lexer::number() {
    std::size_t start = pos;
    auto raw = as_sv(token());
    if (!utf8::valid(raw)) return std::unexpected(CosError::syntax("bad number", pos));
    if (raw.find('.') != std::string_view::npos) return object::Object::real(read_real(raw));

    std::string_view t = raw;
    while (!t.empty() && t[0] == '+')
        t.remove_prefix(1);
    // A doubled minus counts as one: "--5" reads as -5.
    if (t.starts_with("--")) t.remove_prefix(1);
    std::int64_t n = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || p != t.data() + t.size()) {
        // Reached when the integer overflows 64 bits or does not fill the token.
        // "9223372036854775808" and "1e5" become reals; "12abc" is an error.
        auto f = parse_float_full(t);
        if (!f) {
            return std::unexpected(
                CosError::syntax(fmt::format("bad number {}", debug_quoted(raw)), start));
        }
        return object::Object::real(*f);
    }
    // An object number must fit ObjRef's 32 bits, so other values cannot start a reference and
    // need no lookahead.
    if (n < 0 || n > std::int64_t{0xFFFFFFFF}) return object::Object::integer(n);

    // "n g R" (ISO 32000-1 §7.3.10): look ahead without committing.
    std::size_t after = pos;
    skip_ws();
    if (!at_end() && is_digit(data[pos])) {
        auto g = as_sv(token());
        // For "12 0 R", n is 12, g is "0" and the keyword matches, giving object 12, generation 0.
        if (std::ranges::all_of(g, [](char c) { return c >= '0' && c <= '9'; }) &&
            eat_keyword("R")) {
            std::uint32_t g32 = 0;
            auto [gp, gec] = std::from_chars(g.data(), g.data() + g.size(), g32);
            std::uint16_t gen = 0;
            if (gec == std::errc() && gp == g.data() + g.size()) {
                // Generations are capped at 16 bits: 70000 becomes 65535. One too large for 32
                // bits fails the conversion and leaves 0.
                gen = static_cast<std::uint16_t>(std::min<std::uint32_t>(g32, 0xFFFF));
            }
            return object::Object(ObjRef{static_cast<std::uint32_t>(n), gen});
        }
    }
    // Undoes the lookahead. In "[1 2 3]" the 2 was read as a possible generation, and without this
    // it would be lost from the array.
    pos = after;
    return object::Object::integer(n);
}

namespace {

// The items of an array, with lx.pos just after its "[", up to and past its "]". `one_item`
// reads the item at lx.pos; an item refused for nesting fails without moving, and the byte
// where it would have begun is skipped. Shared by the array reader and the array walk, so
// that both accept exactly the same bytes.
template <class OneItem>
Result<void, CosError> array_items(Lexer& lx, OneItem&& one_item) {
    while (true) {
        lx.skip_ws();
        if (lx.pos >= lx.data.size()) {
            return std::unexpected(CosError::syntax("unterminated array", lx.data.size()));
        }
        if (lx.data[lx.pos] == ']') {
            ++lx.pos;
            return {};
        }
        const std::size_t start = lx.pos;
        auto item = one_item();
        if (item) continue;
        // The object limit is tested by itself because that refusal leaves pos unmoved too, and
        // would otherwise be taken for a nesting refusal and skipped.
        if (lx.objects > kMaxObjects || lx.pos != start) {
            return std::unexpected(std::move(item).error());
        }
        // An array at kMaxDepth has its items refused byte by byte: in "[12]" the "1" and the "2"
        // are each passed over, then "]" closes it empty.
        lx.pos = start + 1;
    }
}

// Declared ahead because it and walk_known call each other, once per level of nested arrays.
Result<void, CosError> walk_array_items(Lexer& lx, unsigned depth, ArrayEvents& events);

// walk_object once white space is skipped; `array` when the next byte is "[".
Result<void, CosError> walk_known(Lexer& lx, unsigned depth, ArrayEvents& events, bool array) {
    // Anything but an array is read whole and handed over as one item, so arrays inside a
    // dictionary raise no open or close of their own.
    if (!array) {
        auto value = lx.object_depth(depth);
        if (!value) return std::unexpected(std::move(value).error());
        events.item(std::move(*value));
        return {};
    }
    // What object_depth does before it reads an array, in the same order.
    if (depth > kMaxDepth) return std::unexpected(CosError::syntax("nesting too deep", lx.pos));
    if (lx.objects < std::numeric_limits<std::size_t>::max()) ++lx.objects;
    if (lx.objects > kMaxObjects) return std::unexpected(CosError::syntax("object too large", lx.pos));
    // Steps over the "[", which the caller has already seen at pos.
    ++lx.pos;
    return walk_array_items(lx, depth, events);
}

Result<void, CosError> walk_array_items(Lexer& lx, unsigned depth, ArrayEvents& events) {
    // A walk that fails returns without close, so a receiver may be left with more opens than
    // closes.
    events.open();
    // array_items leaves pos on the item's first byte.
    auto done = array_items(
        lx, [&] { return walk_known(lx, depth + 1, events, lx.data[lx.pos] == '['); });
    if (!done) return done;
    events.close();
    return {};
}

} // namespace

// Items collected before an error are dropped with it; the caller gets the whole array or only the
// error.
Result<object::Object, CosError> Lexer::array_body(unsigned depth) {
    object::Array items;
    auto done = array_items(*this, [&]() -> Result<void, CosError> {
        auto item = object_depth(depth + 1);
        if (!item) return std::unexpected(std::move(item).error());
        items.push_back(std::move(*item));
        return {};
    });
    if (!done) return std::unexpected(std::move(done).error());
    return object::Object(std::move(items));
}

Result<void, CosError> walk_object(Lexer& lx, unsigned depth, ArrayEvents& events) {
    // The look past white space is made on a second lexer, so that lx.pos is unmoved when the
    // limits below are checked and errors carry the position object_depth would give.
    Lexer probe(lx.data, lx.pos);
    probe.skip_ws();
    if (probe.pos >= probe.data.size() || probe.data[probe.pos] != '[') {
        // Also taken at the end of the data, where object_depth reports the error.
        return walk_known(lx, depth, events, false);
    }
    // As walk_known, with the checks object_depth makes before it skips white space.
    if (depth > kMaxDepth) return std::unexpected(CosError::syntax("nesting too deep", lx.pos));
    if (lx.objects < std::numeric_limits<std::size_t>::max()) ++lx.objects;
    if (lx.objects > kMaxObjects) return std::unexpected(CosError::syntax("object too large", lx.pos));
    lx.pos = probe.pos + 1;
    return walk_array_items(lx, depth, events);
}

// Expects pos just after "<<" and returns with it just after ">>". Unlike an array, it fails as a
// whole when a value is nested too deep.
Result<Dict, CosError> Lexer::dict_body(unsigned depth) {
    Dict dict;
    while (true) {
        skip_ws();
        if (at_end()) {
            return std::unexpected(CosError::syntax("unterminated dictionary", data.size()));
        }
        std::uint8_t b = data[pos];
        if (b == '/') {
            ++pos;
            std::string key = name_body();
            skip_ws();
            // A key with no value before the end gets null, so "<</A>>" holds A as null. The ">>"
            // is left for the next round, which closes the dictionary.
            if (pos + 1 < data.size() && data[pos] == '>' && data[pos + 1] == '>') {
                dict.set(std::move(key), object::Object());
                continue;
            }
            auto value = object_depth(depth + 1);
            if (!value) return std::unexpected(std::move(value).error());
            dict.set(std::move(key), std::move(*value));
            continue;
        }
        if (b == '>' && pos + 1 < data.size() && data[pos + 1] == '>') {
            pos += 2;
            return dict;
        }
        // A stray object between entries is read and dropped.
        std::size_t start = pos;
        (void)object_depth(depth + 1);
        // The error above was discarded, so the object limit has to be checked here for the
        // reading to stop.
        if (objects > kMaxObjects)
            return std::unexpected(CosError::syntax("object too large", pos));
        // An object refused for nesting leaves pos where it was; without this step the loop would
        // never end.
        if (pos == start) ++pos;
    }
}

// Starts just after the "/" and may return an empty name. "A#20B" gives "A B": a decoded byte is
// kept even where it would end the name if written plainly.
std::string Lexer::name_body() {
    std::string out;
    const std::size_t n = data.size();
    while (pos < n) {
        std::uint8_t b = data[pos];
        if (!is_regular(b)) break;
        // Both digits must lie within the data. If either is missing or not hex, the "#" is kept
        // as an ordinary character.
        if (b == '#' && n - pos >= 3) {
            int hi = hex_value(data[pos + 1]);
            int lo = hex_value(data[pos + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                pos += 3;
                continue;
            }
        }
        out.push_back(static_cast<char>(b));
        ++pos;
    }
    return out;
}

Result<PdfString, CosError> Lexer::literal_string() {
    std::string out;
    const std::size_t n = data.size();
    // Counts the opening parenthesis the caller consumed. Balanced inner pairs stay in the text,
    // and only the one that brings the count to zero ends the string.
    int depth = 1;
    while (pos < n) {
        std::uint8_t b = data[pos++];
        switch (b) {
        case '(':
            ++depth;
            out.push_back('(');
            break;
        case ')':
            if (--depth == 0) return PdfString{std::move(out), false};
            out.push_back(')');
            break;
        case '\r':
            // CR LF and a lone CR both become a single LF.
            if (pos < n && data[pos] == '\n') ++pos;
            out.push_back('\n');
            break;
        case '\\': {
            if (pos >= n) break; // unterminated
            std::uint8_t e = data[pos++];
            switch (e) {
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case '\n':
                break;
            case '\r':
                // A backslash before a line end joins the lines: nothing is added, and CR LF is
                // skipped as one.
                if (pos < n && data[pos] == '\n') ++pos;
                break;
            default:
                if (e >= '0' && e <= '7') {
                    unsigned v = e - '0';
                    // Up to three octal digits in all, so "\0534" is byte 43 followed by the
                    // character "4".
                    for (int k = 0; k < 2 && pos < n && data[pos] >= '0' && data[pos] <= '7'; ++k) {
                        v = v * 8 + (data[pos++] - '0');
                    }
                    // Three digits can exceed a byte: "\777" is 511 and keeps its low eight bits,
                    // 255.
                    out.push_back(static_cast<char>(v & 0xFF));
                } else {
                    out.push_back(static_cast<char>(e)); // covers ( ) and backslash too
                }
            }
            break;
        }
        default:
            out.push_back(static_cast<char>(b));
        }
    }
    return std::unexpected(CosError::syntax("unterminated string", n));
}

Result<PdfString, CosError> Lexer::hex_string() {
    std::string out;
    const std::size_t n = data.size();
    // The first digit of a pair waits here; -1 means none is waiting, as 0 is a valid digit.
    int high = -1;
    while (pos < n) {
        std::uint8_t b = data[pos++];
        if (is_whitespace(b)) continue;
        if (b == '>') {
            // A digit left over is paired with 0: "<901FA>" gives 90, 1F and A0.
            if (high >= 0) out.push_back(static_cast<char>(high << 4));
            return PdfString{std::move(out), true};
        }
        int v = hex_value(b);
        if (v < 0) return std::unexpected(CosError::syntax("invalid hex digit", pos));
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>((high << 4) | v));
            high = -1;
        }
    }
    return std::unexpected(CosError::syntax("unterminated hex string", n));
}

} // namespace quorvant_cos::parser
