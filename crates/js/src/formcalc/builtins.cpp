// Calls that reach past the script's own functions: the 65 built-in functions and the methods of
// form nodes and host objects. Each built-in evaluates exactly the arguments it reads, in order,
// after its argument count has been checked against what it takes.

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "formcalc/lookup.hpp"
#include "quorvant_js/formcalc/dates.hpp"
#include "quorvant_js/formcalc/interp.hpp"
#include "quorvant_js/formcalc/parser.hpp"
#include "quorvant_js/formcalc/words.hpp"
#include "quorvant_js/xfa/model.hpp"
#include "utf8.hpp"

namespace quorvant_js::formcalc {

using value::Null;
namespace effect = xfa::model::effect;

namespace builtins_detail {
namespace {

// `__extension__` lets GCC and Clang accept the 128-bit type under pedantic warnings. Products of
// two 64-bit values fit in it, which `Replace` relies on for its size check.
__extension__ typedef unsigned __int128 u128;

// Folds ASCII letters only. Bytes of 0x80 and above pass through, so multi-byte UTF-8 characters
// stay intact and the result does not depend on a locale. Scripts' own `Lower` goes through
// `case_map` instead.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The ASCII counterpart of `lower`, used on a copy of a picture to look for its date letters in
// either case while the picture itself stays as written.
std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// `T` has to be given at the call, since it appears only in the return type and cannot be deduced
// from the text.
template <class T>
Result<T> fail_with(std::string_view text) {
    return std::unexpected(std::string(text));
}

// A count or position from a number: NaN and values below `low` give `low`, fractions are cut,
// values past the 64-bit range saturate.
std::uint64_t count_of(double v, std::uint64_t low) {
    // NaN needs its own test because every ordered comparison with it is false, so `v < low` alone
    // would let it through to the cast.
    if (std::isnan(v) || v < static_cast<double>(low)) return low;
    // The constant is 2^64. Casting a double that large to a 64-bit integer is undefined, so this
    // test has to come before the cast.
    if (v >= 1.8446744073709552e19) return UINT64_MAX;
    return static_cast<std::uint64_t>(v);
}

// Compares `b` with the room left above `a`, so the sum is formed only when it fits. With `a` = 5
// and `b` = UINT64_MAX the result is UINT64_MAX instead of wrapping to 4.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// The byte offsets of each character start of `s`, plus its end.
std::vector<std::size_t> char_starts(std::string_view s) {
    // For "aé" the result is 0, 1, 3: two starts and the end. The number of characters is
    // therefore always the size minus one.
    std::vector<std::size_t> out;
    std::size_t i = 0;
    while (i < s.size()) {
        out.push_back(i);
        (void)utf8::next(s, i);
    }
    // The closing entry lets callers use index `len` as an end offset, and gives an empty text the
    // single entry 0, so `size() - 1` cannot wrap.
    out.push_back(s.size());
    return out;
}

// Steps through the text as `char_starts` does but stores nothing, for callers that need only the
// length.
std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        (void)utf8::next(s, i);
        ++n;
    }
    return n;
}

// Characters [from, from + count) of `s`, clamped to its length.
std::string chars(std::string_view s, std::uint64_t from, std::uint64_t count) {
    // Works on character indexes and turns them into byte offsets at the end, so a cut cannot fall
    // inside a character. For "héllo", from 1, count 3: the offsets are 0, 1, 3, 4, 5, 6, `a` is
    // 1, `b` is 4, and the four bytes from offset 1 give "éll".
    const auto starts = char_starts(s);
    const std::uint64_t len = starts.size() - 1;
    const std::uint64_t a = std::min(from, len);
    // `count` may be UINT64_MAX, which `count_of` gives for huge numbers, so a plain sum could
    // wrap to a position before `a`.
    const std::uint64_t b = std::min(add_sat(a, count), len);
    return std::string(s.substr(starts[a], starts[b] - starts[a]));
}

// Adds the largest double below one half, with the sign of `x`, and cuts the fraction. 2.5 gives 3
// and -2.5 gives -3. Adding exactly 0.5 would turn 0.49999999999999994 into 1, because that sum
// rounds up to 1.0 before it is cut.
double round_half_away(double x) { return std::trunc(x + std::copysign(0.49999999999999994, x)); }

// Converts UTF-8 to UTF-16, lets ICU map the case, and converts back. The empty locale name
// selects ICU's root rules, so the result does not vary with the machine's settings. If any of the
// three steps fails, the text is returned unchanged.
std::string case_map(std::string_view s, bool to_upper) {
    std::u16string src;
    // A UTF-8 text has at least as many bytes as its UTF-16 form has units, so the byte count is
    // always enough. The extra unit leaves room for a terminator and keeps the buffer non-empty
    // for an empty text.
    src.resize(s.size() + 1);
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    // Malformed input is replaced by U+FFFD instead of failing the whole conversion.
    u_strFromUTF8WithSub(src.data(), static_cast<int32_t>(src.size()), &len, s.data(),
                         static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return std::string(s);
    // Case mapping can lengthen text: "ß" becomes "SS", and a few characters become three. Three
    // times the length plus some slack covers the worst case.
    std::u16string dst(static_cast<std::size_t>(len) * 3 + 8, u'\0');
    // ICU calls do nothing when they are handed an error code that already holds a failure, so the
    // code is reset before each step.
    err = U_ZERO_ERROR;
    const int32_t n = to_upper ? u_strToUpper(dst.data(), static_cast<int32_t>(dst.size()),
                                              src.data(), len, "", &err)
                               : u_strToLower(dst.data(), static_cast<int32_t>(dst.size()),
                                              src.data(), len, "", &err);
    if (U_FAILURE(err)) return std::string(s);
    // One UTF-16 unit needs at most three bytes of UTF-8; a surrogate pair needs four for its two
    // units.
    std::string out(static_cast<std::size_t>(n) * 3 + 4, '\0');
    int32_t outlen = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outlen, dst.data(), n, &err);
    if (U_FAILURE(err)) return std::string(s);
    out.resize(static_cast<std::size_t>(outlen));
    return out;
}

std::string ltrim(std::string_view s) {
    // `j` runs ahead over one character and `i` follows only if that character is white, so the
    // cut lands on the start of the first character that is not.
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i;
        if (!utf8::is_white(utf8::next(s, j))) break;
        i = j;
    }
    return std::string(s.substr(i));
}

std::string rtrim(std::string_view s) {
    // UTF-8 is read forwards here, so a single pass remembers the offset just past the last
    // non-white character. A text of white space alone leaves `end` at 0 and gives an empty
    // result.
    std::size_t end = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        if (!utf8::is_white(utf8::next(s, i))) end = i;
    }
    return std::string(s.substr(0, end));
}

// `from` must not be empty: an empty search text matches at every position without moving `i`, and
// the loop would not end. `Replace` returns before calling this in that case. Inserted text is not
// searched again, so "a" to "aa" in "aba" gives "aabaa".
std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t i = 0;
    while (true) {
        const std::size_t at = s.find(from, i);
        if (at == std::string::npos) break;
        out.append(s, i, at - i);
        out += to;
        i = at + from.size();
    }
    // Copies what follows the last match, which is the whole text when there was none.
    out.append(s, i, std::string::npos);
    return out;
}

// Gives the value 0 to 15 of a digit in either case, and -1 for any other character, which callers
// use as the test for a digit.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character of an entity name (without "&" and ";"): the five of XML, and with `html` the
// named characters of HTML's Latin-1 and general punctuation sets; 0 for none.
char32_t entity_char(std::string_view name, bool html) {
    // Names are matched with their case, because case tells some of them apart: "dagger" is U+2020
    // and "Dagger" is U+2021.
    if (name == "amp") return '&';
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "quot") return '"';
    if (name == "apos") return '\'';
    if (!html) return 0;
    // The keys view string literals, which last for the whole program, so holding `string_view`
    // keys in a static table leaves nothing dangling. The table is built on the first HTML lookup.
    static const std::unordered_map<std::string_view, char32_t> table = {
        {"nbsp", 0xA0},
        {"iexcl", 0xA1},
        {"cent", 0xA2},
        {"pound", 0xA3},
        {"curren", 0xA4},
        {"yen", 0xA5},
        {"brvbar", 0xA6},
        {"sect", 0xA7},
        {"uml", 0xA8},
        {"copy", 0xA9},
        {"ordf", 0xAA},
        {"laquo", 0xAB},
        {"not", 0xAC},
        {"shy", 0xAD},
        {"reg", 0xAE},
        {"macr", 0xAF},
        {"deg", 0xB0},
        {"plusmn", 0xB1},
        {"sup2", 0xB2},
        {"sup3", 0xB3},
        {"acute", 0xB4},
        {"micro", 0xB5},
        {"para", 0xB6},
        {"middot", 0xB7},
        {"cedil", 0xB8},
        {"sup1", 0xB9},
        {"ordm", 0xBA},
        {"raquo", 0xBB},
        {"frac14", 0xBC},
        {"frac12", 0xBD},
        {"frac34", 0xBE},
        {"iquest", 0xBF},
        {"Agrave", 0xC0},
        {"Aacute", 0xC1},
        {"Acirc", 0xC2},
        {"Atilde", 0xC3},
        {"Auml", 0xC4},
        {"Aring", 0xC5},
        {"AElig", 0xC6},
        {"Ccedil", 0xC7},
        {"Egrave", 0xC8},
        {"Eacute", 0xC9},
        {"Ecirc", 0xCA},
        {"Euml", 0xCB},
        {"Igrave", 0xCC},
        {"Iacute", 0xCD},
        {"Icirc", 0xCE},
        {"Iuml", 0xCF},
        {"ETH", 0xD0},
        {"Ntilde", 0xD1},
        {"Ograve", 0xD2},
        {"Oacute", 0xD3},
        {"Ocirc", 0xD4},
        {"Otilde", 0xD5},
        {"Ouml", 0xD6},
        {"times", 0xD7},
        {"Oslash", 0xD8},
        {"Ugrave", 0xD9},
        {"Uacute", 0xDA},
        {"Ucirc", 0xDB},
        {"Uuml", 0xDC},
        {"Yacute", 0xDD},
        {"THORN", 0xDE},
        {"szlig", 0xDF},
        {"agrave", 0xE0},
        {"aacute", 0xE1},
        {"acirc", 0xE2},
        {"atilde", 0xE3},
        {"auml", 0xE4},
        {"aring", 0xE5},
        {"aelig", 0xE6},
        {"ccedil", 0xE7},
        {"egrave", 0xE8},
        {"eacute", 0xE9},
        {"ecirc", 0xEA},
        {"euml", 0xEB},
        {"igrave", 0xEC},
        {"iacute", 0xED},
        {"icirc", 0xEE},
        {"iuml", 0xEF},
        {"eth", 0xF0},
        {"ntilde", 0xF1},
        {"ograve", 0xF2},
        {"oacute", 0xF3},
        {"ocirc", 0xF4},
        {"otilde", 0xF5},
        {"ouml", 0xF6},
        {"divide", 0xF7},
        {"oslash", 0xF8},
        {"ugrave", 0xF9},
        {"uacute", 0xFA},
        {"ucirc", 0xFB},
        {"uuml", 0xFC},
        {"yacute", 0xFD},
        {"thorn", 0xFE},
        {"yuml", 0xFF},
        {"OElig", 0x152},
        {"oelig", 0x153},
        {"Scaron", 0x160},
        {"scaron", 0x161},
        {"Yuml", 0x178},
        {"fnof", 0x192},
        {"circ", 0x2C6},
        {"tilde", 0x2DC},
        {"ndash", 0x2013},
        {"mdash", 0x2014},
        {"lsquo", 0x2018},
        {"rsquo", 0x2019},
        {"sbquo", 0x201A},
        {"ldquo", 0x201C},
        {"rdquo", 0x201D},
        {"bdquo", 0x201E},
        {"dagger", 0x2020},
        {"Dagger", 0x2021},
        {"bull", 0x2022},
        {"hellip", 0x2026},
        {"permil", 0x2030},
        {"lsaquo", 0x2039},
        {"rsaquo", 0x203A},
        {"euro", 0x20AC},
        {"trade", 0x2122},
    };
    const auto found = table.find(name);
    return found == table.end() ? 0 : found->second;
}

// Text with its character references ("&#65;", "&#x41;") and entities replaced; a reference
// that names no character is kept as written.
std::string decode_references(std::string_view s, bool html) {
    // Makes one pass from left to right and does not read its own output again, so "&amp;lt;"
    // becomes "&lt;" and not "<".
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        const std::size_t semi = s.find(';', i + 1);
        // A reference needs its semicolon within 40 bytes of the ampersand; otherwise the
        // ampersand is ordinary text.
        if (semi == std::string_view::npos || semi - i > 40) {
            out += s[i++];
            continue;
        }
        const std::string_view body = s.substr(i + 1, semi - i - 1);
        char32_t c = 0;
        // Needing more than one character makes `body[1]` readable. A lone "#" goes to the name
        // lookup, which finds nothing.
        if (body.size() > 1 && body[0] == '#') {
            const bool is_hex = body[1] == 'x' || body[1] == 'X';
            const std::string_view digits = body.substr(is_hex ? 2 : 1);
            std::uint32_t v = 0;
            // No digits, as in "&#x;", is a failure, so the reference is kept as written.
            bool ok = !digits.empty();
            for (char d : digits) {
                const int k = is_hex ? hex(d) : (d >= '0' && d <= '9' ? d - '0' : -1);
                // Testing `v` before it is multiplied keeps it within 32 bits however many digits
                // follow: at most 0x10FFFF * 16 + 15.
                if (k < 0 || v > 0x10FFFF) {
                    ok = false;
                    break;
                }
                // For "&#x41;" `v` becomes 4 and then 4 * 16 + 1 = 65, the letter A.
                v = v * (is_hex ? 16u : 10u) + static_cast<std::uint32_t>(k);
            }
            // Zero, the surrogates 0xD800 to 0xDFFF and values past 0x10FFFF are not characters
            // that can be written as text. `c` then stays 0, the mark for "keep as written".
            if (ok && v != 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF))
                c = static_cast<char32_t>(v);
        } else {
            c = entity_char(body, html);
        }
        if (c == 0) {
            // Copies only the ampersand and goes on right after it, so a real reference inside the
            // rejected stretch is still found: "& &lt;" gives "& <".
            out += s[i++];
            continue;
        }
        utf8::append(out, c);
        i = semi + 1;
    }
    return out;
}

// Text with the characters markup gives meaning to written as entities, and every character
// outside ASCII as a hexadecimal character reference.
std::string encode_references(std::string_view s) {
    // The counterpart of `decode_references`. Numeric references are used for everything outside
    // ASCII, so both the XML and the HTML form of decoding can read the result back.
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t c = utf8::next(s, i);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                static const char* digits = "0123456789abcdef";
                std::string h;
                // Digits come out lowest first, so each is put in front of the others. U+00E9
                // yields "9" and then "e9", written as "&#xe9;".
                for (char32_t v = c; v != 0; v >>= 4) h.insert(h.begin(), digits[v & 15]);
                out += "&#x" + h + ";";
            }
        }
    }
    return out;
}

// Bytes read as UTF-8 with each malformed byte as U+FFFD.
std::string valid_utf8(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) utf8::append(out, utf8::next(bytes, i));
    return out;
}

// Adding a built-in takes four steps: an enumerator here, its lower-case name in `function_of`,
// its argument range in `arity_of` and a branch in `Interp::builtin_inner`. `none` stands for a
// name that is no built-in.
enum class Fn : std::uint8_t {
    none,
    abs,
    apr,
    at,
    avg,
    ceil,
    choose,
    concat,
    count,
    cterm,
    date,
    date2num,
    datefmt,
    decode,
    encode,
    eval,
    exists,
    floor,
    format,
    fv,
    get,
    hasvalue,
    ipmt,
    isodate2num,
    isotime2num,
    left,
    len,
    localdatefmt,
    localtimefmt,
    lower,
    ltrim,
    max,
    min,
    mod,
    npv,
    num2date,
    num2gmtime,
    num2time,
    oneof,
    parse,
    pmt,
    post,
    ppmt,
    put,
    pv,
    rate,
    ref,
    replace,
    right,
    round,
    rtrim,
    space,
    str,
    stuff,
    substr,
    sum,
    term,
    time,
    time2num,
    timefmt,
    unittype,
    unitvalue,
    upper,
    uuid,
    within,
    wordnum,
};

// The built-in of a name, its ASCII letters folded; `none` for every other name.
Fn function_of(std::string_view name) {
    // Keys must be written in lower case, since the name is folded before the lookup.
    static const std::unordered_map<std::string, Fn> table = {
        {"abs", Fn::abs},
        {"apr", Fn::apr},
        {"at", Fn::at},
        {"avg", Fn::avg},
        {"ceil", Fn::ceil},
        {"choose", Fn::choose},
        {"concat", Fn::concat},
        {"count", Fn::count},
        {"cterm", Fn::cterm},
        {"date", Fn::date},
        {"date2num", Fn::date2num},
        {"datefmt", Fn::datefmt},
        {"decode", Fn::decode},
        {"encode", Fn::encode},
        {"eval", Fn::eval},
        {"exists", Fn::exists},
        {"floor", Fn::floor},
        {"format", Fn::format},
        {"fv", Fn::fv},
        {"get", Fn::get},
        {"hasvalue", Fn::hasvalue},
        {"ipmt", Fn::ipmt},
        {"isodate2num", Fn::isodate2num},
        {"isotime2num", Fn::isotime2num},
        {"left", Fn::left},
        {"len", Fn::len},
        {"localdatefmt", Fn::localdatefmt},
        {"localtimefmt", Fn::localtimefmt},
        {"lower", Fn::lower},
        {"ltrim", Fn::ltrim},
        {"max", Fn::max},
        {"min", Fn::min},
        {"mod", Fn::mod},
        {"npv", Fn::npv},
        {"num2date", Fn::num2date},
        {"num2gmtime", Fn::num2gmtime},
        {"num2time", Fn::num2time},
        {"oneof", Fn::oneof},
        {"parse", Fn::parse},
        {"pmt", Fn::pmt},
        {"post", Fn::post},
        {"ppmt", Fn::ppmt},
        {"put", Fn::put},
        {"pv", Fn::pv},
        {"rate", Fn::rate},
        {"ref", Fn::ref},
        {"replace", Fn::replace},
        {"right", Fn::right},
        {"round", Fn::round},
        {"rtrim", Fn::rtrim},
        {"space", Fn::space},
        {"str", Fn::str},
        {"stuff", Fn::stuff},
        {"substr", Fn::substr},
        {"sum", Fn::sum},
        {"term", Fn::term},
        {"time", Fn::time},
        {"time2num", Fn::time2num},
        {"timefmt", Fn::timefmt},
        {"unittype", Fn::unittype},
        {"unitvalue", Fn::unitvalue},
        {"upper", Fn::upper},
        {"uuid", Fn::uuid},
        {"within", Fn::within},
        {"wordnum", Fn::wordnum},
    };
    // The longest names, "localdatefmt" and "localtimefmt", have 12 letters, so a longer name is
    // turned away without being copied and folded. This limit has to grow with any longer name
    // added to the table.
    if (name.size() > 12) return Fn::none;
    const auto found = table.find(lower(name));
    return found == table.end() ? Fn::none : found->second;
}

// Used by `Date2Num` and `Num2Date` when no picture is given, and returned by `DateFmt` without
// arguments, so the three agree on the default.
const char* kDefaultDate = "MMM D, YYYY";

// Marks an open upper bound. As the largest `size_t` it is never exceeded by an argument count,
// and the error text tests for it to say "at least".
constexpr std::size_t kAny = SIZE_MAX;

// Both bounds are inclusive.
struct Arity {
    std::size_t low;
    std::size_t high;
};

// How many arguments each built-in takes.
Arity arity_of(Fn f) {
    switch (f) {
    case Fn::date:
    case Fn::time: return {0, 0};
    case Fn::uuid: return {0, 1};
    case Fn::datefmt:
    case Fn::localdatefmt:
    case Fn::timefmt:
    case Fn::localtimefmt: return {0, 2};
    case Fn::abs:
    case Fn::ceil:
    case Fn::floor:
    case Fn::eval:
    case Fn::exists:
    case Fn::hasvalue:
    case Fn::isodate2num:
    case Fn::isotime2num:
    case Fn::len:
    case Fn::ltrim:
    case Fn::rtrim:
    case Fn::ref:
    case Fn::space:
    case Fn::unittype:
    case Fn::get: return {1, 1};
    case Fn::round:
    case Fn::decode:
    case Fn::encode:
    case Fn::lower:
    case Fn::upper:
    case Fn::unitvalue: return {1, 2};
    case Fn::date2num:
    case Fn::num2date:
    case Fn::num2gmtime:
    case Fn::num2time:
    case Fn::time2num:
    case Fn::str:
    case Fn::wordnum: return {1, 3};
    case Fn::avg:
    case Fn::count:
    case Fn::max:
    case Fn::min:
    case Fn::sum:
    case Fn::concat: return {1, kAny};
    case Fn::at:
    case Fn::left:
    case Fn::right:
    case Fn::mod:
    case Fn::parse: return {2, 2};
    case Fn::replace:
    case Fn::put: return {2, 3};
    case Fn::post: return {2, 5};
    case Fn::choose:
    case Fn::oneof:
    case Fn::npv:
    case Fn::format: return {2, kAny};
    case Fn::apr:
    case Fn::cterm:
    case Fn::fv:
    case Fn::pmt:
    case Fn::pv:
    case Fn::rate:
    case Fn::term:
    case Fn::substr:
    case Fn::within: return {3, 3};
    case Fn::stuff: return {3, 4};
    case Fn::ipmt:
    case Fn::ppmt: return {5, 5};
    // `builtin_inner` turns `none` away before it asks for a range, so the open range below is
    // only a fallback for a value without a case.
    case Fn::none: break;
    }
    return {0, kAny};
}

// The most periods a financial function accepts: more is no loan or saving anyone keeps.
constexpr double kMaxPeriods = 2147483647.0;

// Returns how many of the unit make one inch and stores the unit's short name in `type`. An
// unknown or empty name counts as inches, so the optional always holds a value, and `UnitValue`
// dereferences it on that ground.
std::optional<double> unit_factor(std::string_view name, std::string& type) {
    const std::string u = lower(utf8::trim(name));
    // The comma operator sets `type` first and then yields the factor as the value returned.
    if (u == "mm" || u == "millimeter" || u == "millimeters") return type = "mm", 25.4;
    if (u == "cm" || u == "centimeter" || u == "centimeters") return type = "cm", 2.54;
    if (u == "pt" || u == "point" || u == "points") return type = "pt", 72.0;
    if (u == "pc" || u == "pica" || u == "picas") return type = "pc", 6.0;
    if (u == "mp" || u == "millipoint" || u == "millipoints") return type = "mp", 72000.0;
    type = "in";
    return 1.0;
}

// Drops the leading signs, digits and points and keeps the rest: "12.5 mm" gives "mm", and a bare
// number gives an empty unit, which `unit_factor` reads as inches.
std::string_view unit_part(std::string_view s) {
    s = utf8::trim(s);
    std::size_t i = 0;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '+' || s[i] == '-' ||
                            s[i] == '.'))
        ++i;
    return utf8::trim(s.substr(i));
}

// Fills 32 places from the right, four bits at a time, so small values keep their leading zeros
// and the length is fixed.
std::string hex128(u128 v) {
    std::string out(32, '0');
    for (int i = 31; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = "0123456789abcdef"[static_cast<unsigned>(v & 15)];
        v >>= 4;
    }
    return out;
}

// Pads with a zero to at least two digits, for clock parts: 7 gives "07", while 12 stays as it is.
std::string two(std::uint64_t v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// The bounds are 2^63 and its negative; a cast beyond them is undefined. NaN passes both tests, so
// a caller has to rule it out first, as `Num2Date` does.
std::int64_t trunc_sat(double v) {
    if (v >= 9.2233720368547758e18) return INT64_MAX;
    if (v <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<std::int64_t>(v);
}

}  // namespace
}  // namespace builtins_detail

using builtins_detail::add_sat;
using builtins_detail::arity_of;
using builtins_detail::kAny;
using builtins_detail::kMaxPeriods;
using builtins_detail::case_map;
using builtins_detail::char_count;
using builtins_detail::char_starts;
using builtins_detail::chars;
using builtins_detail::count_of;
using builtins_detail::fail_with;
using builtins_detail::Fn;
using builtins_detail::function_of;
using builtins_detail::decode_references;
using builtins_detail::encode_references;
using builtins_detail::hex;
using builtins_detail::hex128;
using builtins_detail::kDefaultDate;
using builtins_detail::lower;
using builtins_detail::ltrim;
using builtins_detail::replace_all;
using builtins_detail::round_half_away;
using builtins_detail::rtrim;
using builtins_detail::trunc_sat;
using builtins_detail::two;
using builtins_detail::u128;
using builtins_detail::unit_factor;
using builtins_detail::unit_part;
using builtins_detail::upper_ascii;
using builtins_detail::valid_utf8;

// The arguments arrive as unevaluated expressions. The name is resolved, the argument count is
// checked, and the branch for the function then evaluates what it reads through `arg`, `arg_num`
// or `arg_str`. `QV_TRY` leaves the function with the error of the first one that fails, so the
// order of these calls in a branch is the order in which side effects and errors happen.
Result<Val> Interp::builtin_inner(std::string_view name, std::span<const ast::Expr> args) {
    const Fn f = function_of(name);
    if (f == Fn::none) return std::unexpected("unknown function " + std::string(name));
    const std::size_t n_args = args.size();
    // This comes before the count check and before any argument is evaluated, so a network call
    // gives the same message whatever it is passed and has no side effects.
    if (f == Fn::get || f == Fn::post || f == Fn::put)
        return std::unexpected(std::string(name) +
                               ": network access is not available to form scripts");
    // Checking the count up front is what lets the branches below read their required arguments
    // without testing for them.
    if (const auto a = arity_of(f); n_args < a.low || n_args > a.high) {
        std::string want = std::to_string(a.low);
        if (a.high == kAny) {
            want = "at least " + want;
        } else if (a.high != a.low) {
            want += " to " + std::to_string(a.high);
        }
        // The singular is used only when the lower bound is 1 and the upper is 1 or open: "takes 1
        // argument", "takes at least 1 argument", but "takes 1 to 2 arguments".
        return std::unexpected(std::string(name) + " takes " + want + " argument" +
                               (a.low == 1 && (a.high == 1 || a.high == kAny) ? "" : "s") + ", not " +
                               std::to_string(n_args));
    }
    // Arithmetic.
    if (f == Fn::abs) return Val(std::fabs(QV_TRY(arg_num(args, 0))));
    if (f == Fn::ceil) return Val(std::ceil(QV_TRY(arg_num(args, 0))));
    if (f == Fn::floor) return Val(std::floor(QV_TRY(arg_num(args, 0))));
    if (f == Fn::mod) {
        const double a = QV_TRY(arg_num(args, 0));
        const double b = QV_TRY(arg_num(args, 1));
        if (b == 0) return fail_with<Val>("division by zero");
        // The quotient is cut towards zero, so the result has the sign of the dividend: for -7 and
        // 3 it is -7 - (-2 * 3) = -1.
        return Val(a - std::trunc(a / b) * b);
    }
    if (f == Fn::round) {
        const double x = QV_TRY(arg_num(args, 0));
        double places = n_args > 1 ? QV_TRY(arg_num(args, 1)) : 0;
        // Clamping leaves NaN as NaN, so it is turned into 0 places first.
        if (std::isnan(places)) places = 0;
        places = std::trunc(std::clamp(places, 0.0, 12.0));
        const double scale = std::pow(10.0, places);
        const double p = x * scale;
        // Scaling can overflow for very large numbers, and infinities and NaN cannot be rounded.
        // In these cases the number itself is returned.
        if (!std::isfinite(p)) return Val(x);
        // Rounds the scaled value and scales it back: 1.25 to one place is 12.5, then 13, then
        // 1.3. Halves go away from zero.
        return Val(round_half_away(p) / scale);
    }
    // Aggregates.
    if (f == Fn::sum || f == Fn::avg || f == Fn::max || f == Fn::min) {
        const std::vector<Val> items = QV_TRY(arg_values_keeping(args, 0, false));
        if (f == Fn::sum || f == Fn::avg) {
            // Negative zero is the true neutral element of floating-point addition. Starting from
            // +0.0 would turn a sum of negative zeros into a positive one.
            double total = -0.0;
            for (const Val& v : items) total += to_num(v);
            if (f == Fn::sum) return Val(total);
            // With no values the average is null; the division below would be 0 by 0.
            if (items.empty()) return Val(Null{});
            return Val(total / static_cast<double>(items.size()));
        }
        std::optional<double> best;
        for (const Val& v : items) {
            const double x = to_num(v);
            // The first value is taken as it is. A NaN is replaced by whatever comes next and
            // cannot win a comparison, so the result is NaN only when all the values are.
            if (!best || std::isnan(*best) || (f == Fn::max ? x > *best : x < *best)) best = x;
        }
        if (!best) return Val(Null{});
        return Val(*best);
    }
    if (f == Fn::count) {
        // `Count` alone passes true here, and so has to deal with nodes and empty lists in what it
        // gets back.
        const std::vector<Val> items = QV_TRY(arg_values_keeping(args, 0, true));
        double n = 0;
        for (const Val& v : items) {
            if (v.is(Val::Kind::Node)) {
                // A node index must pass `live` before it is used on `host_.nodes`.
                if (!live(v.node())) continue;
                const auto& node = host_.nodes[v.node()];
                const auto kind = static_cast<xfa::model::NodeKind>(node.kind);
                // Fields and exclusion groups count only when they hold a value; nodes of other
                // kinds count as soon as they are live.
                if ((kind == xfa::model::NodeKind::field ||
                     kind == xfa::model::NodeKind::excl_group) &&
                    node.value.empty())
                    continue;
            } else if (v.is(Val::Kind::List) && v.items().empty()) {
                continue;
            }
            n += 1;
        }
        return Val(n);
    }
    // Logical.
    if (f == Fn::choose) {
        const double n = QV_TRY(arg_num(args, 0));
        if (!std::isfinite(n) || n < 1) return Val(Null{});
        // The selector counts from 1 and is itself `args[0]`, so it indexes `args` directly. A
        // selector of 2.9 is cut to 2 and picks the second choice.
        const std::uint64_t i = count_of(n, 1);
        if (i >= n_args) return Val(Null{});
        // Only the chosen expression is evaluated, so the others cause no side effects and no
        // errors.
        return arg(args, static_cast<std::size_t>(i));
    }
    if (f == Fn::exists) {
        if (n_args == 0) return Val(0.0);
        auto found = all_of(args[0]);
        if (!found) {
            // A lookup that fails means "does not exist" and gives 0, but an error from a resource
            // limit must be passed on, or a script could carry on past its limit.
            if (is_limit(found.error())) return std::unexpected(std::move(found).error());
            return Val(0.0);
        }
        return Val(found->empty() ? 0.0 : 1.0);
    }
    if (f == Fn::hasvalue) {
        const Val v = QV_TRY(arg(args, 0));
        if (is_null(v)) return Val(0.0);
        // Text of white space alone counts as no value. Anything that is neither null nor text
        // counts as a value, the number 0 included.
        if (v.is(Val::Kind::Str)) return Val(utf8::trim(v.text().view()).empty() ? 0.0 : 1.0);
        return Val(1.0);
    }
    if (f == Fn::oneof) {
        const Val v = QV_TRY(arg(args, 0));
        const std::vector<Val> candidates = QV_TRY(arg_values_keeping(args, 1, false));
        // The cost of the value is the same for every comparison, so it is worked out once before
        // the loop.
        const std::uint64_t vc = cost(v);
        for (const Val& c : candidates) {
            // Each comparison is charged by the size of both operands plus one, so that many
            // candidates or long texts use up the script's allowance in step with the work done.
            QV_TRY(charge(add_sat(add_sat(vc, cost(c)), 1)));
            // Equality is that of the script's own operator. A comparison that fails is taken as
            // no match, and the search goes on.
            auto r = binary(ast::BinOp::Eq, v, c);
            if (r && truthy(*r)) return Val(1.0);
        }
        return Val(0.0);
    }
    if (f == Fn::within) {
        const Val v = QV_TRY(arg(args, 0));
        const Val low = QV_TRY(arg(args, 1));
        const Val high = QV_TRY(arg(args, 2));
        // All three arguments have been evaluated by now, even if the lower bound already rules
        // the value out. Both bounds are inclusive, and a comparison that fails gives 0.
        auto ge = binary(ast::BinOp::Ge, v, low);
        if (!ge || !truthy(*ge)) return Val(0.0);
        auto le = binary(ast::BinOp::Le, v, high);
        return Val(le && truthy(*le) ? 1.0 : 0.0);
    }
    // Evaluation and identifiers.
    if (f == Fn::eval) {
        const std::string text = QV_TRY(arg_str(args, 0));
        // Parsing is paid for before it starts, one unit for every full 16 bytes of text.
        QV_TRY(charge(text.size() / 16));
        auto tree = parser::parse(text);
        // A syntax error in the text becomes the error of this call.
        if (!tree) return std::unexpected(std::move(tree).error());
        // The statements run in the caller's scope; the tree lives as long as the call.
        Ran r = QV_TRY(block(*tree));
        return std::move(r.last);
    }
    if (f == Fn::ref) {
        if (n_args == 0) return Val(Null{});
        // Hands back what the expression evaluates to, with no conversion to text or number.
        return eval(args[0]);
    }
    if (f == Fn::uuid) {
        // The identifier is `steps_` times a fixed odd number, cut to 128 bits. Multiplying by an
        // odd number modulo 2^128 maps different inputs to different results, so two step counts
        // cannot give the same identifier; equal step counts give the same one.
        const u128 k =
            (static_cast<u128>(0x9E3779B97F4A7C15ULL) << 64) | 0xF39CC0605CEDC835ULL;
        return Val::str(hex128(static_cast<u128>(steps_) * k));
    }
    if (f == Fn::get || f == Fn::post || f == Fn::put)
        return std::unexpected(std::string(name) +
                               ": network access is not available to form scripts");
    // Strings.
    if (f == Fn::len) {
        const std::string s = QV_TRY(arg_str(args, 0));
        // The length is in characters, not bytes: "é" counts as 1.
        return Val(static_cast<double>(char_count(s)));
    }
    if (f == Fn::at) {
        const std::string s = QV_TRY(arg_str(args, 0));
        const std::string t = QV_TRY(arg_str(args, 1));
        // An empty search text would match at offset 0 and be reported as position 1, so it is
        // answered with 0 first.
        if (t.empty()) return Val(0.0);
        const std::size_t at = s.find(t);
        if (at == std::string::npos) return Val(0.0);
        // The match is a byte offset, and counting the characters before it gives the position
        // from 1. For "l" in "héllo" the offset is 3, two characters precede it, and the result is
        // 3.
        return Val(static_cast<double>(char_count(std::string_view(s).substr(0, at)) + 1));
    }
    if (f == Fn::left || f == Fn::right) {
        const std::string s = QV_TRY(arg_str(args, 0));
        const std::uint64_t n = count_of(QV_TRY(arg_num(args, 1)), 0);
        if (f == Fn::left) return Val::str(chars(s, 0, n));
        const std::uint64_t len = char_count(s);
        // The comparison keeps `len - n` from wrapping when more characters are asked for than
        // there are; the whole text is returned then.
        return Val::str(chars(s, n >= len ? 0 : len - n, n));
    }
    if (f == Fn::substr || f == Fn::stuff) {
        // A null text, start or count gives null: there is nothing to cut.
        const Val text = QV_TRY(arg(args, 0));
        const Val start_v = QV_TRY(arg(args, 1));
        const Val count_v = QV_TRY(arg(args, 2));
        if (is_null(text) || is_null(start_v) || is_null(count_v)) {
            // The text to insert is evaluated although its value is dropped, so its side effects
            // and errors do not depend on the other arguments being null.
            if (f == Fn::stuff && n_args > 3) (void)QV_TRY(arg(args, 3));
            return Val(Null{});
        }
        const std::string s = to_str(text);
        // Positions count from 1, and anything below becomes 1, which is why `start - 1` cannot
        // wrap in the lines that follow.
        const std::uint64_t start = count_of(to_num(start_v), 1);
        const std::uint64_t count = count_of(to_num(count_v), 0);
        // For "ABCDEFG", start 3 and count 4, characters 2 to 5 counted from 0 are taken: "CDEF".
        if (f == Fn::substr) return Val::str(chars(s, start - 1, count));
        const std::uint64_t del = count;
        const std::string ins = n_args > 3 ? QV_TRY(arg_str(args, 3)) : std::string();
        const auto starts = char_starts(s);
        const std::uint64_t len = starts.size() - 1;
        // `k` and `e` enclose the characters to remove. For "ABCDE", start 3, count 2 and insert
        // "xy", they are 2 and 4, which gives "AB" + "xy" + "E". A start past the end makes both
        // equal to `len`, so the text is appended.
        const std::uint64_t k = std::min(start - 1, len);
        const std::uint64_t e = std::min(add_sat(k, del), len);
        // The size of the result is worked out from its three parts before any of them is joined.
        if (starts[k] + ins.size() + (s.size() - starts[e]) > kMaxTextBytes)
            return fail_with<Val>(kStringTooLong);
        return Val::str(s.substr(0, starts[k]) + ins + s.substr(starts[e]));
    }
    if (f == Fn::concat) {
        std::string out;
        for (std::size_t i = 0; i < n_args; ++i) {
            out += QV_TRY(arg_str(args, i));
            // Tested after each piece, so the text exceeds the limit by no more than one argument,
            // and the arguments after that are not evaluated.
            if (out.size() > kMaxTextBytes) return fail_with<Val>(kStringTooLong);
        }
        return Val::str(std::move(out));
    }
    if (f == Fn::replace) {
        const std::string s = QV_TRY(arg_str(args, 0));
        const std::string find = QV_TRY(arg_str(args, 1));
        const std::string with = n_args > 2 ? QV_TRY(arg_str(args, 2)) : std::string();
        // Besides leaving the text unchanged, this keeps the counting loop below and `replace_all`
        // from running on an empty match without end.
        if (find.empty()) return Val::str(s);
        // Counts the matches without overlap, just as `replace_all` will find them, so the size
        // can be judged before the result is built.
        std::uint64_t count = 0;
        for (std::size_t at = s.find(find); at != std::string::npos;
             at = s.find(find, at + find.size()))
            ++count;
        // An upper bound: it adds all inserted text and does not subtract what is removed. The
        // 128-bit product cannot overflow.
        const u128 size =
            static_cast<u128>(count) * with.size() + s.size();
        if (size > kMaxTextBytes) return fail_with<Val>(kStringTooLong);
        return Val::str(replace_all(s, find, with));
    }
    if (f == Fn::space) {
        const double n = QV_TRY(arg_num(args, 0));
        // NaN and negative numbers give no spaces. A count above the text limit is cut to the
        // limit instead of being an error.
        const auto k = static_cast<std::size_t>(
            std::isnan(n) ? 0.0 : std::trunc(std::clamp(n, 0.0, static_cast<double>(kMaxTextBytes))));
        return Val::str(std::string(k, ' '));
    }
    if (f == Fn::lower || f == Fn::upper) {
        const std::string s = QV_TRY(arg_str(args, 0));
        // Maps letters outside ASCII as well, and can change the length of the text.
        return Val::str(case_map(s, f == Fn::upper));
    }
    if (f == Fn::ltrim) return Val::str(ltrim(QV_TRY(arg_str(args, 0))));
    if (f == Fn::rtrim) return Val::str(rtrim(QV_TRY(arg_str(args, 0))));
    if (f == Fn::str) {
        const Val number = QV_TRY(arg(args, 0));
        // Null is passed on, not formatted as the number 0.
        if (is_null(number)) return Val(Null{});
        const double x = to_num(number);
        double width = 10;
        double decimals = 0;
        if (n_args > 1) {
            width = QV_TRY(arg_num(args, 1));
            // A width that is given but is NaN becomes 0, not the default of 10. The clamp bounds
            // the text built below.
            width = std::isnan(width) ? 0 : std::trunc(std::clamp(width, 0.0, 1000.0));
        }
        if (n_args > 2) {
            decimals = QV_TRY(arg_num(args, 2));
            decimals = std::isnan(decimals) ? 0 : std::trunc(std::clamp(decimals, 0.0, 20.0));
        }
        const std::string t = value::fixed(x, static_cast<unsigned>(decimals));
        const auto w = static_cast<std::size_t>(width);
        // The width covers the whole text: sign, point and decimals. A number that does not fit is
        // shown as that many asterisks instead of being cut, so 12345 in a width of 3 gives "***".
        if (t.size() > w) return Val::str(std::string(w, '*'));
        return Val::str(std::string(w - t.size(), ' ') + t);
    }
    if (f == Fn::encode || f == Fn::decode) {
        const std::string s = QV_TRY(arg_str(args, 0));
        // The kind is matched in either case, and every kind other than "xml" and "html" is
        // handled as "url".
        const std::string kind = n_args > 1 ? lower(QV_TRY(arg_str(args, 1))) : std::string("url");
        if (kind == "xml" || kind == "html") {
            // Encoding is the same for both kinds. Only decoding tells them apart, because HTML
            // has many more named characters.
            std::string out = f == Fn::encode ? encode_references(s)
                                              : decode_references(s, kind == "html");
            if (out.size() > kMaxTextBytes) return fail_with<Val>(kStringTooLong);
            return Val::str(std::move(out));
        }
        std::string out;
        if (f == Fn::encode) {
            // Letters, digits and the marks URLs leave alone stay; every other byte is escaped.
            for (unsigned char c : s) {
                if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::strchr("$-_.+!*'(),", c) != nullptr) {
                    out += static_cast<char>(c);
                } else {
                    // `c` is an unsigned char, so both halves are between 0 and 15 and can index
                    // the digits. The two bytes of "é" become "%c3%a9".
                    out += '%';
                    out += "0123456789abcdef"[c >> 4];
                    out += "0123456789abcdef"[c & 15];
                }
            }
            if (out.size() > kMaxTextBytes) return fail_with<Val>(kStringTooLong);
            return Val::str(std::move(out));
        }
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Both digits must lie inside the text and be hexadecimal, so "100%" and "%zz" stay as
            // written. A plus sign is not turned into a space.
            if (s[i] == '%' && i + 2 < s.size() + 0 && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
                out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
                // Skips the two digits; the loop itself steps over the percent sign.
                i += 2;
            } else {
                out += s[i];
            }
        }
        // Escapes can spell out any bytes, "%ff" for instance, so the result is made well-formed
        // before it becomes a script text.
        return Val::str(valid_utf8(out));
    }
    if (f == Fn::format) {
        const std::string picture = QV_TRY(arg_str(args, 0));
        const Val v = QV_TRY(arg(args, 1));
        const std::string up = upper_ascii(picture);
        // A picture with "YY" or "DD" in either case is a date picture; any other is read as a
        // number picture.
        if (up.find("YY") != std::string::npos || up.find("DD") != std::string::npos) {
            const std::string text = to_str(v);
            // Numeric text is taken as a day number. Any other text has to be an ISO date, and
            // text that is neither comes back as it is.
            if (value::parse_num(text) && value::is_numeric_text(text)) {
                const double d = *value::decimal_to_double(utf8::trim(text));
                // The bound keeps the cast to an integer defined and the year within reach;
                // `Num2Date` uses the same one.
                if (std::isfinite(d) && std::fabs(d) < 1e8) {
                    const auto c = dates::civil_from_days(static_cast<std::int64_t>(d));
                    return Val::str(dates::format_date(c.year, c.month, c.day, picture));
                }
            }
            if (auto c = dates::parse_date(text, "YYYY-MM-DD"))
                return Val::str(dates::format_date(c->year, c->month, c->day, picture));
            return Val::str(text);
        }
        // From here on the picture formats a number. After the first point each 9, Z or z is a
        // decimal place; before it only a 9 asks for a digit, and these set the smallest number of
        // whole digits.
        const std::size_t dot = picture.find('.');
        std::size_t d = 0;
        std::size_t w = 0;
        for (std::size_t i = 0; i < picture.size(); ++i) {
            const char c = picture[i];
            if (dot != std::string::npos && i > dot) {
                if (c == '9' || c == 'Z' || c == 'z') ++d;
            } else if (c == '9' && (dot == std::string::npos || i < dot)) {
                ++w;
            }
        }
        d = std::min<std::size_t>(d, 20);
        w = std::min<std::size_t>(w, 20);
        const double n = to_num(v);
        // The sign is left out until the end, so that zero padding, grouping and the dollar sign
        // work on digits alone.
        std::string t = value::fixed(std::fabs(n), static_cast<unsigned>(d));
        // The width has to include the point when there are decimals. With "$9,999.99" and 12.5,
        // `w` is 4 and `d` is 2, so "12.50" is padded to 7 characters, "0012.50", and ends up as
        // "$0,012.50".
        const std::size_t width = w + (d ? d + 1 : 0);
        if (t.size() < width) t.insert(0, width - t.size(), '0');
        if (picture.find(',') != std::string::npos) {
            const std::size_t end = std::min(t.find('.'), t.size());
            std::string grouped;
            for (std::size_t i = 0; i < end; ++i) {
                // A comma goes before each digit that has a multiple of three whole digits from
                // itself to the point, except the first one, so no text starts with a comma.
                if (i != 0 && (end - i) % 3 == 0) grouped += ',';
                grouped += t[i];
            }
            t = grouped + t.substr(end);
        }
        if (picture.find('$') != std::string::npos) t.insert(0, "$");
        // The minus sign is added only if a digit other than 0 is left, so -0.004 with two
        // decimals shows as zero without a sign. Coming after the dollar sign is inserted, it ends
        // up in front of it.
        if (n < 0 && t.find_first_of("123456789") != std::string::npos) t.insert(0, "-");
        return Val::str(std::move(t));
    }
    if (f == Fn::parse) {
        const std::string picture = QV_TRY(arg_str(args, 0));
        const std::string s = QV_TRY(arg_str(args, 1));
        // With a year in the picture the text is read as a date and returned in ISO form; text
        // that does not match gives null.
        if (upper_ascii(picture).find("YY") != std::string::npos) {
            auto c = dates::parse_date(s, picture);
            if (!c) return Val(Null{});
            return Val::str(dates::format_date(c->year, c->month, c->day, "YYYY-MM-DD"));
        }
        // For numbers the picture plays no further part. Digits, minus signs and points are kept
        // and the rest is dropped, so "$1,234.50" is read as 1234.50.
        std::string kept;
        for (char c : s) {
            if ((c >= '0' && c <= '9') || c == '-' || c == '.') kept += c;
        }
        auto n = value::parse_num(kept);
        if (!n) return Val(Null{});
        return Val(*n);
    }
    // Dates and times.
    if (f == Fn::date || f == Fn::time) {
        using namespace std::chrono;
        const auto since = system_clock::now().time_since_epoch();
        // A clock set before 1970 is treated as the start of 1970, which keeps the divisions below
        // on non-negative numbers.
        const auto ns = std::max<std::int64_t>(0, duration_cast<nanoseconds>(since).count());
        // Whole days since 1 January 1970 in UTC, moved so that 1 January 1900 is day 1: 1 January
        // 1970 is day 25,568.
        if (f == Fn::date) return Val(static_cast<double>(ns / 1'000'000'000 / 86'400 + 25'568));
        // Milliseconds since midnight UTC plus 1, the same count from 1 that `Time2Num` and
        // `Num2Time` use.
        return Val(static_cast<double>((ns / 1'000'000) % 86'400'000 + 1));
    }
    if (f == Fn::date2num || f == Fn::isodate2num) {
        const std::string text = QV_TRY(arg_str(args, 0));
        // Without a picture a date is read as the default format writes it, then as ISO.
        std::string picture = f == Fn::date2num ? kDefaultDate : "YYYY-MM-DD";
        // `IsoDate2Num` takes only one argument, so a picture and a locale are read for `Date2Num`
        // alone.
        if (f == Fn::date2num && n_args > 1) picture = QV_TRY(arg_str(args, 1));
        const std::string locale = f == Fn::date2num && n_args > 2 ? QV_TRY(arg_str(args, 2)) : "";
        const auto& language = dates::language_of(locale);
        std::string_view day_text = text;
        if (f == Fn::isodate2num) {
            // The time after a "T" does not change the day.
            const std::size_t t = day_text.find_first_of("Tt");
            // "2024-03-01T10:00" is cut to "2024-03-01".
            if (t != std::string_view::npos) day_text = day_text.substr(0, t);
        }
        auto c = dates::parse_date(day_text, picture, language);
        // The two ISO forms are tried whenever the picture does not match, also when the script
        // gave that picture itself.
        if (!c) c = dates::parse_date(day_text, "YYYYMMDD");
        if (!c) c = dates::parse_date(day_text, "YYYY-MM-DD");
        // A year alone, or a year and month, is the first day of it.
        if (!c && f == Fn::isodate2num) {
            const std::string_view t = utf8::trim(day_text);
            // The three lengths exclude one another, so at most one of these forms is tried:
            // "2024-03", "202403" or "2024".
            if (t.size() == 7) c = dates::parse_date(t, "YYYY-MM");
            if (t.size() == 6) c = dates::parse_date(t, "YYYYMM");
            if (t.size() == 4) c = dates::parse_date(t, "YYYY");
        }
        // Text that cannot be read gives 0 and not null.
        if (!c) return Val(0.0);
        return Val(static_cast<double>(dates::days_from_civil(*c)));
    }
    if (f == Fn::num2date) {
        const double n = QV_TRY(arg_num(args, 0));
        const std::string picture = n_args > 1 ? QV_TRY(arg_str(args, 1)) : std::string(kDefaultDate);
        const std::string locale = n_args > 2 ? QV_TRY(arg_str(args, 2)) : "";
        // This has to come before `trunc_sat`, which does not handle NaN. Fractions of a day are
        // cut.
        if (!std::isfinite(n) || std::fabs(n) >= 1e8) return Val(Null{});
        const auto c = dates::civil_from_days(trunc_sat(n));
        return Val::str(
            dates::format_date(c.year, c.month, c.day, picture, dates::language_of(locale)));
    }
    if (f == Fn::datefmt || f == Fn::localdatefmt) {
        if (n_args == 0) return Val::str(kDefaultDate);
        double s = QV_TRY(arg_num(args, 0));
        // NaN is turned into style 0 and the rest is clamped to the range of a 32-bit `int`, so
        // the cast below is defined.
        if (std::isnan(s)) s = 0;
        s = std::trunc(std::clamp(s, -2147483648.0, 2147483647.0));
        const std::string locale = n_args > 1 ? QV_TRY(arg_str(args, 1)) : "";
        return Val::str(std::string(dates::date_picture(static_cast<int>(s), locale)));
    }
    // One pattern serves every style and locale, so the arguments are not evaluated.
    if (f == Fn::timefmt || f == Fn::localtimefmt) return Val::str("HH:MM:SS");
    if (f == Fn::time2num || f == Fn::isotime2num) {
        // Times count from 1: midnight is 1, 00:00:01 is 1001.
        const std::string text = QV_TRY(arg_str(args, 0));
        if (f == Fn::time2num && n_args > 1) {
            const std::string picture = QV_TRY(arg_str(args, 1));
            const auto ms = dates::parse_time(text, picture);
            // Adding 1 keeps midnight apart from the 0 that stands for text which cannot be read.
            return Val(ms ? static_cast<double>(*ms) + 1 : 0.0);
        }
        std::string_view t = utf8::trim(text);
        // Without a picture the ISO marks around the time are dropped: "T10:30:00Z" is read as
        // "10:30:00". The Z does not shift the time.
        if (!t.empty() && (t.front() == 'T' || t.front() == 't')) t.remove_prefix(1);
        if (!t.empty() && (t.back() == 'Z' || t.back() == 'z')) t.remove_suffix(1);
        // Splitting at colons always yields at least one piece, an empty one for empty text.
        std::vector<std::string_view> pieces;
        std::size_t from = 0;
        while (true) {
            const std::size_t at = t.find(':', from);
            pieces.push_back(t.substr(from, at == std::string_view::npos ? t.npos : at - from));
            if (at == std::string_view::npos) break;
            from = at + 1;
        }
        // Reads a piece as a whole number. A missing or empty piece, or one with a character other
        // than a digit, counts as 0; -1 is kept for a number too large for 64 bits, which makes
        // the whole result 0 below.
        auto whole = [&](std::size_t k) -> double {
            if (k >= pieces.size()) return 0;
            std::string_view p = utf8::trim(pieces[k]);
            if (!p.empty() && p.front() == '+') p.remove_prefix(1);
            if (p.empty()) return 0;
            std::uint64_t v = 0;
            for (char c : p) {
                if (c < '0' || c > '9') return 0;
                const auto digit = static_cast<std::uint64_t>(c - '0');
                if (v > (UINT64_MAX - digit) / 10) return -1.0;  // more than 64 bits
                v = v * 10 + digit;
            }
            // Capped at a million, which keeps the sums that follow small and exact.
            return static_cast<double>(std::min<std::uint64_t>(v, 1'000'000));
        };
        const double hours = whole(0);
        const double minutes = whole(1);
        if (hours < 0 || minutes < 0) return Val(0.0);
        double ms = 0;
        if (pieces.size() > 2) {
            // Seconds may have a fraction, which is rounded to whole milliseconds. Seconds that
            // are negative or unreadable leave `ms` at 0 and do not fail the call.
            if (auto sec = value::decimal_to_double(utf8::trim(pieces[2]));
                sec && std::isfinite(*sec) && *sec >= 0)
                ms = round_half_away(std::min(*sec, 1e6) * 1000);
        }
        // For "01:02:03.5" this is (3600 + 120) * 1000 + 3500 + 1 = 3,723,501.
        return Val((hours * 3600 + minutes * 60) * 1000 + ms + 1);
    }
    if (f == Fn::num2time || f == Fn::num2gmtime) {
        const double n = QV_TRY(arg_num(args, 0));
        // Negative numbers and those that are not finite give null. 0 is accepted and, like 1,
        // means midnight.
        if (!std::isfinite(n) || n < 0) return Val(Null{});
        // Times count from 1 (midnight); the day wraps.
        const double day_ms = std::fmod(std::max(0.0, std::trunc(n) - 1), 86'400'000.0);
        if (n_args > 1) {
            const std::string picture = QV_TRY(arg_str(args, 1));
            // `day_ms` is below 86,400,000 and not negative, so it fits in 32 bits.
            return Val::str(dates::format_time(static_cast<std::uint32_t>(day_ms), picture));
        }
        const auto s = static_cast<std::uint64_t>(day_ms / 1000);
        // The reverse of the example in `Time2Num`: 3,723,501 leaves 3723 whole seconds, which
        // gives "01:02:03".
        return Val::str(two(s / 3600 % 24) + ":" + two(s / 60 % 60) + ":" + two(s % 60));
    }
    // Financial.
    if (f == Fn::fv || f == Fn::pv || f == Fn::pmt || f == Fn::rate || f == Fn::term || f == Fn::cterm ||
        f == Fn::apr) {
        const double a = QV_TRY(arg_num(args, 0));
        const double b = QV_TRY(arg_num(args, 1));
        const double c = QV_TRY(arg_num(args, 2));
        // Written with negations so that NaN counts as positive: it then runs through the formulas
        // and comes out as NaN instead of raising the error about positive arguments.
        const bool all_positive = !(a <= 0) && !(b <= 0) && !(c <= 0);
        // The third argument counts periods for all but CTerm and Term.
        if (f != Fn::cterm && f != Fn::term && std::fabs(c) > kMaxPeriods)
            return std::unexpected(std::string(name) + ": too many periods");
        // `a` is the payment, `b` the rate for one period and `c` the number of periods. A rate of
        // 0 would divide 0 by 0, so it uses the plain product. 100 at 0.1 for 2 periods gives 100
        // * 0.21 / 0.1 = 210.
        if (f == Fn::fv) return Val(b == 0 ? a * c : a * (std::pow(1 + b, c) - 1) / b);
        if (f == Fn::pv) return Val(b == 0 ? a * c : a * (1 - std::pow(1 + b, -c)) / b);
        if (f == Fn::pmt) {
            // No periods would mean dividing by zero in either formula.
            if (c <= 0) return fail_with<Val>("Pmt needs a positive number of periods");
            // `a` is the principal here. At a rate of 0 it is simply split evenly over the
            // periods.
            return Val(b == 0 ? a / c : a * b / (1 - std::pow(1 + b, -c)));
        }
        if (f == Fn::rate) {
            if (!all_positive) return fail_with<Val>("Rate needs positive arguments");
            // The growth per period that takes `b` to `a` in `c` periods: for 121, 100 and 2 it is
            // the square root of 1.21, less 1, which is 0.1.
            return Val(std::pow(a / b, 1 / c) - 1);
        }
        if (f == Fn::term) {
            if (!all_positive) return fail_with<Val>("Term needs positive arguments");
            // The number of payments of `a` at rate `b` that add up to `c`, which is the formula
            // of `FV` solved for the periods: 100, 0.1 and 210 give log(1.21) / log(1.1) = 2.
            return Val(std::log(c * b / a + 1) / std::log(1 + b));
        }
        if (f == Fn::cterm) {
            if (!all_positive) return fail_with<Val>("CTerm needs positive arguments");
            // The number of periods in which `c` grows to `b` at rate `a`: for 0.1, 121 and 100 it
            // is 2.
            return Val(std::log(b / c) / std::log(1 + a));
        }
        if (!all_positive) return fail_with<Val>("Apr needs positive arguments");
        // The payment that repays `a` in `c` months at a monthly rate of `x`. It grows with `x`,
        // and the search below depends on that.
        auto payment = [&](double x) { return x == 0 ? a / c : a * x / (1 - std::pow(1 + x, -c)); };
        double low = 0;
        double high = 1;
        // No closed formula gives the rate, so the interval from 0 to 1 is halved until the
        // payment matches `b`; 200 rounds are more than a double can resolve. A payment outside
        // the interval's reach drives the result to one of its ends.
        for (int k = 0; k < 200; ++k) {
            const double mid = (high + low) * 0.5;
            if (payment(mid) > b) {
                high = mid;
            } else {
                low = mid;
            }
        }
        // The search finds a monthly rate; the result is a yearly one.
        return Val((high + low) * 0.5 * 12);
    }
    if (f == Fn::npv) {
        const double rate = QV_TRY(arg_num(args, 0));
        const std::vector<Val> values = QV_TRY(arg_values_keeping(args, 1, false));
        double total = -0.0;
        double power = 1;
        for (const Val& v : values) {
            // The power is raised before it is used, so the first value is already discounted by
            // one period: a rate of 0.1 with 110 and 121 gives 100 + 100 = 200.
            power *= 1 + rate;
            total += to_num(v) / power;
        }
        return Val(total);
    }
    if (f == Fn::ipmt || f == Fn::ppmt) {
        const double principal = QV_TRY(arg_num(args, 0));
        const double rate = QV_TRY(arg_num(args, 1));
        const double pay = QV_TRY(arg_num(args, 2));
        const double first_in = QV_TRY(arg_num(args, 3));
        const double count_in = QV_TRY(arg_num(args, 4));
        // Rejects huge period numbers in either direction; the two values are turned into counts
        // of at least 1 afterwards.
        if (std::fabs(first_in) > kMaxPeriods || std::fabs(count_in) > kMaxPeriods)
            return std::unexpected(std::string(name) + ": too many periods");
        const std::uint64_t first = count_of(first_in, 1);
        const std::uint64_t count = count_of(count_in, 1);
        // The last period, inclusive: starting at 13 with a count of 12 it is 24. The loop is cut
        // off at 10,000 periods.
        const std::uint64_t last = std::min<std::uint64_t>(add_sat(count, first) - 1, 10'000);
        // The rate is a yearly one; each period is a month of it.
        const double monthly = rate / 12;
        // A payment that does not cover the first month's interest never repays the loan.
        if (!(pay > principal * monthly)) return Val(0.0);
        double balance = principal;
        double interest_total = 0;
        double principal_total = 0;
        // Starts at period 1 even when `first` is later, because each period's interest depends on
        // the balance the earlier ones have left.
        for (std::uint64_t k = 1; k <= last; ++k) {
            QV_TRY(charge(1));
            const double interest = monthly * balance;
            // The last payment repays no more than what is still owed, so the balance does not
            // drop below zero.
            const double repaid = std::isnan(balance) ? pay - interest : std::min(pay - interest, balance);
            // For 1000 at a yearly 0.12 with payments of 100, the first two periods have interest
            // of 10 and 9.10 and repay 90 and 90.90. `IPmt` over both gives 19.10 and `PPmt` gives
            // 180.90.
            if (k >= first) {
                interest_total += interest;
                principal_total += repaid;
            }
            balance -= repaid;
            if (balance <= 0) break;
        }
        return Val(f == Fn::ipmt ? interest_total : principal_total);
    }
    // Units and words.
    if (f == Fn::unittype) {
        const std::string s = QV_TRY(arg_str(args, 0));
        std::string type;
        (void)unit_factor(unit_part(s), type);
        return Val::str(type);
    }
    if (f == Fn::unitvalue) {
        const std::string s = QV_TRY(arg_str(args, 0));
        const std::string to = n_args > 1 ? QV_TRY(arg_str(args, 1)) : std::string();
        // Text without a readable number counts as 0.
        const double v = value::parse_num(s).value_or(0);
        std::string type;
        const double from = *unit_factor(unit_part(s), type);
        const bool has_target = !utf8::trim(to).empty();
        // Without a target the unit of the text is used again, so the value comes back in its own
        // unit.
        const double target = has_target ? *unit_factor(to, type) : from;
        // Dividing by `from` gives inches and multiplying by `target` gives the wanted unit: 72
        // points are 1 inch, which is 25.4 millimetres.
        return Val(v / from * target);
    }
    if (f == Fn::wordnum) {
        const double n = QV_TRY(arg_num(args, 0));
        const double style = n_args > 1 ? QV_TRY(arg_num(args, 1)) : 0;
        // Styles other than 1 and 2 are treated as 0.
        const int kind = style == 1 ? 1 : style == 2 ? 2 : 0;
        return Val::str(words::word_num(n, kind));
    }
    // Reached only by a function that has an entry in the name table but no branch above.
    return std::unexpected("unknown function " + std::string(name));
}

namespace builtins_detail {
namespace {

// Shapes the result of a node search. The singular form gives null for no node, the node itself
// for one and a list for several; the plural form always gives a list, even an empty one.
Val nodes_value(std::span<const std::size_t> nodes, bool plural) {
    if (!plural && nodes.empty()) return Null{};
    if (!plural && nodes.size() == 1) return Val(value::Node{nodes.front()});
    std::vector<Val> out;
    out.reserve(nodes.size());
    for (std::size_t n : nodes) out.emplace_back(value::Node{n});
    return Val::list(std::move(out));
}

}  // namespace
}  // namespace builtins_detail

// Chooses by the kind of object and then by name. Names are compared with lower-case literals, so
// `name` has to arrive folded. Actions on the host are not carried out here: they are pushed to
// `host_` as effects, and the script goes on with the value returned at once.
Result<Val> Interp::method(const Val& object, std::string_view name, std::string_view,
                           std::span<const ast::Expr> args) {
    // Shared by form nodes and the `Xfa` object, which differ only in where the search starts: the
    // node itself or the current node.
    auto resolve = [&](std::size_t start, bool plural) -> Result<Val> {
        const std::string text = QV_TRY(arg_str(args, 0));
        std::uint64_t visited = 0;
        auto found = lookup::resolve_som(host_.nodes, start, text, visited);
        // The cost of a search is known only afterwards, from the number of nodes visited, so it
        // is charged here and may still fail the call.
        QV_TRY(charge_visits(visited));
        return builtins_detail::nodes_value(found, plural);
    };
    switch (object.kind()) {
    case Val::Kind::Node:
        if (name == "resolvenode" || name == "resolvenodes")
            return resolve(object.node(), name == "resolvenodes");
        // The comma operator pushes the effect first and then yields null as the result.
        if (name == "recalculate") return host_.push(effect::Recalculate{}), Val(Null{});
        if (name == "remerge") return host_.push(effect::Relayout{}), Val(Null{});
        if (name == "getattribute") {
            // The attributes the live form keeps; any other reads as empty text.
            const std::string attribute = QV_TRY(arg_str(args, 0));
            // The node may be gone by the time its attribute is asked for, so it is tested before
            // its entry is read; the result is null then.
            if (!live(object.node())) return Val(Null{});
            const auto& n = host_.nodes[object.node()];
            if (attribute == "name") return Val::str(n.name);
            if (attribute == "presence") return Val::str(n.presence);
            if (attribute == "access") return Val::str(n.access);
            return Val::str("");
        }
        return Val(Null{});
    case Val::Kind::Xfa:
        if (name == "resolvenode" || name == "resolvenodes")
            return resolve(host_.current, name == "resolvenodes");
        if (name == "recalculate") return host_.push(effect::Recalculate{}), Val(Null{});
        if (name == "remerge") return host_.push(effect::Relayout{}), Val(Null{});
        return Val(Null{});
    case Val::Kind::Layout:
        // `page` counts from 1 and `abspage` from 0, both from the same stored page.
        if (name == "page") return Val(static_cast<double>(host_.page) + 1);
        if (name == "abspage") return Val(static_cast<double>(host_.page));
        if (name == "pagecount" || name == "abspagecount")
            return Val(static_cast<double>(host_.page_count));
        if (name == "relayout" || name == "relayoutpagearea")
            return host_.push(effect::Relayout{}), Val(Null{});
        // Unknown methods of the layout give 0, where the other kinds of object give null.
        return Val(0.0);
    case Val::Kind::Host:
        if (name == "beep") return host_.push(effect::Beep{}), Val(Null{});
        if (name == "print") return host_.push(effect::Print{}), Val(Null{});
        if (name == "gotourl") {
            std::string url = QV_TRY(arg_str(args, 0));
            host_.push(effect::OpenUrl{std::move(url)});
            return Val(Null{});
        }
        if (name == "messagebox") {
            std::string text = QV_TRY(arg_str(args, 0));
            host_.push(effect::MessageBox{std::move(text)});
            // The result is fixed at 1 and does not depend on how the message is answered.
            return Val(1.0);
        }
        if (name == "resetdata") {
            const std::string text = QV_TRY(arg_str(args, 0));
            host_.push(effect::ResetData{xfa::model::reset_names(text)});
            return Val(Null{});
        }
        if (name == "setfocus") {
            // Stays empty when there is no argument or the given node is no longer live, and the
            // effect is pushed with that empty path.
            std::string som;
            if (!args.empty()) {
                // Evaluated without conversion to text, so that a node passed in can be recognised
                // and its own path used.
                const Val v = QV_TRY(eval(args[0]));
                const auto held = nodes_list(v);
                if (!held.empty()) {
                    if (live(held.front())) som = host_.nodes[held.front()].som;
                } else {
                    const std::string text = to_str(v);
                    std::uint64_t visited = 0;
                    auto found = lookup::resolve_som(host_.nodes, host_.current, text, visited);
                    QV_TRY(charge_visits(visited));
                    // Text is looked up as a path from the current node. If that finds no live
                    // node, the text is passed on as it was written.
                    som = !found.empty() && live(found.front()) ? host_.nodes[found.front()].som
                                                                : text;
                }
            }
            host_.push(effect::SetFocus{std::move(som)});
            return Val(Null{});
        }
        return Val(Null{});
    case Val::Kind::InstanceManager: {
        const auto m = object.manager();
        if (name == "addinstance" || name == "insertinstance") {
            auto added = host_.add_instance(m.parent, m.name.view());
            // When the host adds no instance the script gets null; otherwise it gets the new node.
            if (!added) return Val(Null{});
            return Val(value::Node{*added});
        }
        if (name == "setinstances" || name == "removeinstance") {
            const double n = QV_TRY(arg_num(args, 0));
            // Written as a negation so that NaN is turned away together with negative numbers.
            if (!(n >= 0) || !std::isfinite(n)) return Val(Null{});
            // A cast of 2^64 or more is undefined, so numbers from just below that on become the
            // largest `size_t`.
            const std::size_t k = n >= 1.8e19 ? SIZE_MAX : static_cast<std::size_t>(n);
            if (name == "setinstances") {
                host_.set_instances(m.parent, m.name.view(), k);
            } else {
                host_.remove_instance(m.parent, m.name.view(), k);
            }
            return Val(Null{});
        }
        return Val(Null{});
    }
    // Values without methods answer any call with null and do not evaluate its arguments.
    default: return Val(Null{});
    }
}

}  // namespace quorvant_js::formcalc
