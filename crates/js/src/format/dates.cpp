// "util.printd" and "util.scand": dates written with numbered formats or date tokens, and date
// texts read back into new script Dates, always in the interpreter's local time. Month and
// weekday names are fixed English names.

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "format/chars.hpp"
#include "format/natives.hpp"
#include "quorvant_js/format.hpp"
#include "quorvant_js/formcalc/dates.hpp"
#include "script.hpp"

namespace quorvant_js::format {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool is_token_letter(char c) {
    return c == 'y' || c == 'm' || c == 'd' || c == 'H' || c == 'h' || c == 'M' || c == 's' ||
           c == 't';
}

std::size_t run_length(std::string_view s, std::size_t i) {
    std::size_t n = 1;
    while (i + n < s.size() && s[i + n] == s[i]) ++n;
    return n;
}

// Clamps to the ends of the range, infinities included. The upper test is >= because 2^63 is the
// first double past INT64_MAX, which has no exact double itself. NaN passes both tests and has no
// valid cast, so callers must rule it out first.
std::int64_t to_int64(double v) {
    if (v >= 9223372036854775808.0) return INT64_MAX;
    if (v < -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(std::trunc(v));
}

// The decimal form of `v` with "0" inserted after its sign until it has `k` characters.
void padded(std::string& out, std::int64_t v, std::size_t k) {
    // 24 characters hold the longest value, 19 digits and a sign, so to_chars cannot run out of
    // room.
    std::array<char, 24> buf;
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    std::string_view s(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
    // Zeros go between sign and digits: -5 with k = 4 gives "-005". The sign counts toward k, and
    // a longer number is never cut.
    std::size_t sign = v < 0 ? 1 : 0;
    out.append(s.substr(0, sign));
    if (s.size() < k) out.append(k - s.size(), '0');
    out.append(s.substr(sign));
}

// Returns the position in names, counted from 0, ignoring case. A text of three bytes is compared
// with the first three letters of each name, so "mar" finds March at 2; other lengths need the
// whole name, so "sept" finds nothing.
std::optional<std::size_t> named_with(const chars::Cases& cases,
                                      std::span<const std::string_view> names,
                                      std::string_view text) {
    std::string t = cases.lower(text);
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string n = cases.lower(names[i]);
        if (t.size() == 3 ? n.compare(0, 3, t) == 0 : n == t) return i;
    }
    return std::nullopt;
}

// The interpreter's Date built-ins as they were when "util" was made, kept on "scand" itself.
constexpr const char* kDateKey = DUK_HIDDEN_SYMBOL("Date");
// call_date picks a method by its position here, and kMethodKeys must keep the same order: 0 reads
// the year, 1 sets year, month and day, 2 sets the time.
constexpr std::array<const char*, 3> kMethods = {"getFullYear", "setFullYear", "setHours"};
constexpr std::array<const char*, 3> kMethodKeys = {
    DUK_HIDDEN_SYMBOL("getFullYear"), DUK_HIDDEN_SYMBOL("setFullYear"),
    DUK_HIDDEN_SYMBOL("setHours")};

// Pushes the kept built-in (`key` on the running native), or the one the global object holds
// when none was kept.
void push_kept(duk_context* ctx, const char* key, const char* method) {
    // The keys live on the scand function, so this finds the kept built-ins only while scand is
    // the running native.
    duk_push_current_function(ctx);
    (void)duk_get_prop_string(ctx, -1, key);
    duk_remove(ctx, -2);
    if (!duk_is_undefined(ctx, -1)) return;
    duk_pop(ctx);
    (void)duk_get_global_string(ctx, "Date");
    if (method != nullptr) {
        (void)duk_get_prop_string(ctx, -1, "prototype");
        (void)duk_get_prop_string(ctx, -1, method);
        duk_remove(ctx, -2);
    }
    duk_remove(ctx, -2);
}

// Calls kept method `m` on the Date at `date` with the numbers `args`; leaves the result.
void call_date(duk_context* ctx, duk_idx_t date, std::size_t m, std::initializer_list<double> args) {
    // The stack must hold the function, its this value and then the arguments. As the function is
    // pushed before date is used, date must be an absolute index; a negative one would point one
    // value off. Callers pop the result.
    push_kept(ctx, kMethodKeys[m], kMethods[m]);
    duk_dup(ctx, date);
    for (double a : args) duk_push_number(ctx, a);
    duk_call_method(ctx, static_cast<duk_idx_t>(args.size()));
}

enum class Unit { Year, ShortYear, Month, MonthName, Day, WeekdayName, Hour, Hour12, Minute, Second, AmPm };

bool is_name(Unit u) { return u == Unit::MonthName || u == Unit::WeekdayName; }

// The units that let scand go ahead. A weekday name is not among them, since it fixes no date, nor
// are the time units: a format such as "HH:MM" makes scand return null.
bool is_date_unit(Unit u) {
    return u == Unit::Year || u == Unit::ShortYear || u == Unit::Month || u == Unit::MonthName ||
           u == Unit::Day;
}

struct Part {
    bool literal = false;
    Unit unit = Unit::Year;
    // How many digits the unit takes from a number token; 0 for names and the am/pm marker, which
    // take none.
    std::size_t digits = 0;
    bool packed = false;  // another numeric unit follows directly and may share its digits
    std::string text;     // of a literal
};

// Turns a run of n equal token letters into a unit. Up to three "y" mean a two-digit year and four
// or more a four-digit one; "m" and "d" turn from numbers into names at three letters. Time units
// take at most two digits, however long the run.
Part unit_of(char c, std::size_t n) {
    Part p;
    std::size_t upto2 = n < 2 ? n : 2;
    switch (c) {
    case 'y':
        p.unit = n <= 3 ? Unit::ShortYear : Unit::Year;
        p.digits = n <= 3 ? 2 : 4;
        break;
    case 'm':
        p.unit = n <= 2 ? Unit::Month : Unit::MonthName;
        p.digits = n <= 2 ? n : 0;
        break;
    case 'd':
        p.unit = n <= 2 ? Unit::Day : Unit::WeekdayName;
        p.digits = n <= 2 ? n : 0;
        break;
    case 'H': p.unit = Unit::Hour; p.digits = upto2; break;
    case 'h': p.unit = Unit::Hour12; p.digits = upto2; break;
    case 'M': p.unit = Unit::Minute; p.digits = upto2; break;
    case 's': p.unit = Unit::Second; p.digits = upto2; break;
    default: p.unit = Unit::AmPm; p.digits = 0; break;
    }
    return p;
}

// Decides what in a format must be found in the text. Any other character, such as a slash, space
// or comma, is a separator, and Tokens likewise passes over such characters in the text, so "m/d"
// also reads "3-15".
bool literal_char(char32_t c) {
    return chars::is_ascii_letter(c) || chars::is_ascii_digit(c) || chars::is_alphabetic(c) ||
           chars::is_numeric(c);
}

bool letter(char32_t c) { return chars::is_ascii_letter(c) || chars::is_alphabetic(c); }

// The compiled format, read one part at a time: a copyable position in the format text, so that
// matching holds no list of parts and can step back to an earlier part.
class Parts {
public:
    explicit Parts(std::string_view f) : f_(f) {}

    // The next part; false at the end of the format.
    bool next(Part& p) {
        // Separators, and backslashes that make one, are passed over.
        while (i_ < f_.size() && !is_token_letter(f_[i_]) && literal_at(i_) == 0) {
            std::size_t len = 0;
            char32_t c = chars::at(f_, i_, len);
            i_ += len;
            // A backslash gets here only when it ends the format or stands before a character that
            // is no literal; that character is passed over together with it.
            if (c == U'\\' && i_ < f_.size()) {
                (void)chars::at(f_, i_, len);
                i_ += len;
            }
        }
        if (i_ == f_.size()) return false;
        if (is_token_letter(f_[i_])) {
            // Only equal letters form one unit, so "mmdd" gives two parts, "mm" and then "dd".
            std::size_t n = run_length(f_, i_);
            p = unit_of(f_[i_], n);
            i_ += n;
            // Two units share digits only when the second follows right after the first.
            if (!is_name(p.unit) && p.unit != Unit::AmPm && i_ < f_.size() &&
                is_token_letter(f_[i_]) && !is_name(unit_of(f_[i_], run_length(f_, i_)).unit)) {
                // In "HHMMss" the first two units are packed and the last is not. An am/pm marker
                // right behind also sets this, but takes no digits.
                p.packed = true;
            }
            return true;
        }
        p = Part{};
        p.literal = true;
        // Joins neighbouring literal characters into one part. An unescaped token letter ends it,
        // so a word containing one needs a backslash before that letter: "\d\ay" without the
        // second backslash would still end at "y".
        while (i_ < f_.size() && !is_token_letter(f_[i_])) {
            std::size_t len = literal_at(i_);
            if (len == 0) break;
            std::size_t skip = f_[i_] == '\\' ? 1 : 0;
            p.text.append(f_, i_ + skip, len - skip);
            i_ += len;
        }
        return true;
    }

private:
    // The bytes of the literal character at `i` (with its backslash, when escaped); 0 when none
    // starts there.
    std::size_t literal_at(std::size_t i) const {
        std::size_t len = 0;
        char32_t c = chars::at(f_, i, len);
        if (c == U'\\') {
            if (i + 1 >= f_.size()) return 0;
            std::size_t next = 0;
            char32_t e = chars::at(f_, i + 1, next);
            return literal_char(e) ? 1 + next : 0;
        }
        return literal_char(c) ? len : 0;
    }

    // A view only: the format text must outlive this object and its copies. Copying costs just the
    // view and a position, which read_number uses to look ahead.
    std::string_view f_;
    std::size_t i_ = 0;
};

struct Token {
    std::string_view s;
    bool number = false;
};

// The date text's tokens, one at a time: runs of letters and runs of ASCII digits.
class Tokens {
public:
    explicit Tokens(std::string_view t) : t_(t) {}

    bool next(Token& tok) {
        std::size_t len = 0;
        while (i_ < t_.size()) {
            char32_t c = chars::at(t_, i_, len);
            if (chars::is_ascii_digit(c) || letter(c)) break;
            i_ += len;
        }
        if (i_ == t_.size()) return false;
        std::size_t start = i_;
        // The first character fixes the token's kind and the loop stops where the kind changes, so
        // "12mar2024" gives "12", "mar" and "2024" without separators.
        bool number = chars::is_ascii_digit(chars::at(t_, i_, len));
        i_ += len;
        while (i_ < t_.size()) {
            char32_t d = chars::at(t_, i_, len);
            if (number ? !chars::is_ascii_digit(d) : !letter(d)) break;
            i_ += len;
        }
        tok = {t_.substr(start, i_ - start), number};
        return true;
    }

private:
    std::string_view t_;
    std::size_t i_ = 0;
};

bool has_date_unit(std::string_view f) {
    Parts parts(f);
    Part p;
    while (parts.next(p)) {
        if (!p.literal && is_date_unit(p.unit)) return true;
    }
    return false;
}

// What match has found so far. An empty field means the format had no such unit, which scand fills
// with a default; a zero that was read stays distinct from it.
struct Read {
    std::optional<std::int64_t> year, month, day, hour, minute, second;
    bool hour12 = false;
    int marker = 0;  // 0 none, 1 am, 2 pm
};

void set(Read& r, Unit u, std::int64_t v) {
    switch (u) {
    case Unit::Year: r.year = v; break;
    // The pivot is 50: 49 becomes 2049 and 50 becomes 1950.
    case Unit::ShortYear: r.year = v < 50 ? 2000 + v : 1900 + v; break;
    case Unit::Month: r.month = v; break;
    case Unit::Day: r.day = v; break;
    case Unit::Hour: r.hour = v; r.hour12 = false; break;
    // hour12 follows the hour unit read last, so a format with both "H" and "h" keeps the value
    // and the range check of the later one.
    case Unit::Hour12: r.hour = v; r.hour12 = true; break;
    case Unit::Minute: r.minute = v; break;
    case Unit::Second: r.second = v; break;
    // Names and markers are stored by match itself. A marker still reaches this point from
    // read_number when it directly follows a packed number, and must change nothing.
    case Unit::MonthName:
    case Unit::WeekdayName:
    case Unit::AmPm: break;
    }
}

std::int64_t decimal(std::string_view s) {
    std::int64_t v = 0;
    for (char c : s) v = v * 10 + (c - '0');  // pieces hold at most four digits
    return v;
}

// Reads a number token with the unit `first` and, while they are packed, the units after it:
// the fewest of them whose digits add up to the token's length share it. `parts` stands after
// `first` and is moved past the units used. False when the token does not fit.
bool read_number(Parts& parts, const Part& first, std::string_view digits, Read& r) {
    const std::size_t len = digits.size();
    // Works on copies, so an attempt at sharing that fails leaves r and parts untouched for the
    // single-unit reading below.
    Read shared = r;
    Parts after = parts;
    Part cur = first;
    std::size_t sum = 0;
    while (true) {
        if (sum + cur.digits <= len) set(shared, cur.unit, decimal(digits.substr(sum, cur.digits)));
        sum += cur.digits;
        // With "yyyymmdd" and "20240315" the sum goes 4, 6, 8 and stops at the token's length,
        // giving 2024, 3 and 15. Units behind that point stay in parts for the next token.
        if (sum == len) {
            r = shared;
            parts = after;
            return true;
        }
        if (!cur.packed || sum > len) break;
        Parts probe = after;
        Part next;
        if (!probe.next(next) || next.literal) break;
        after = probe;
        cur = std::move(next);
    }
    // A short number may go to the first unit alone, whatever its digit count: "m" accepts "12"
    // and "mm" accepts "3". A four-digit year is left out, so "yyyy" refuses "24".
    if ((len == 1 || len == 2) && first.unit != Unit::Year) {
        set(r, first.unit, decimal(digits));
        return true;
    }
    return false;
}

// Matches the format's parts against the text's tokens, one for one; false when the text does
// not fit.
bool match(const chars::Cases& cases, std::string_view format, std::string_view text, Read& r) {
    // On failure r may be partly filled, so the caller must discard it.
    Parts parts(format);
    Tokens tokens(text);
    Part part;
    Token tok;
    while (parts.next(part)) {
        if (!tokens.next(tok)) return false;
        if (part.literal) {
            if (cases.lower(part.text) != cases.lower(tok.s)) return false;
            continue;
        }
        if (tok.number) {
            if (is_name(part.unit) || part.unit == Unit::AmPm) return false;
            // This may consume several parts for one token, which is why parts is passed on and
            // not just the current part.
            if (!read_number(parts, part, tok.s, r)) return false;
            continue;
        }
        if (part.unit == Unit::MonthName) {
            auto m = named_with(cases, kMonths, tok.s);
            if (!m) return false;
            r.month = static_cast<std::int64_t>(*m) + 1;
        } else if (part.unit == Unit::WeekdayName) {
            // The name must be a weekday, but it is not stored or compared with the date, so a
            // weekday that does not belong to the date is accepted.
            if (!named_with(cases, kWeekdays, tok.s)) return false;
        } else if (part.unit == Unit::AmPm) {
            std::string w = cases.lower(tok.s);
            if (w == "a" || w == "am") r.marker = 1;
            else if (w == "p" || w == "pm") r.marker = 2;
            else return false;
        } else {
            return false;
        }
    }
    // Text left over after the last part is a mismatch too.
    return !tokens.next(tok);
}

// The text must start and end with a letter or ASCII digit, so " 3/4/2024" and "3/4/2024." are
// refused although Tokens would skip the extra character. t must not be empty, as its first
// character is read at once.
bool fits_edges(std::string_view t) {
    auto ok = [](char32_t c) {
        return chars::is_ascii_letter(c) || chars::is_ascii_digit(c) || chars::is_alphabetic(c);
    };
    std::size_t len = 0;
    char32_t first = chars::at(t, 0, len);
    char32_t last = first;
    for (std::size_t i = len; i < t.size(); i += len) last = chars::at(t, i, len);
    return ok(first) && ok(last);
}

}  // namespace

std::optional<std::size_t> named(std::span<const std::string_view> names, std::string_view text) {
    const chars::Cases& cases = chars::Cases::root();
    return named_with(cases, names, text);
}

duk_ret_t printd(duk_context* ctx) {
    std::string f;
    if (duk_is_number(ctx, 0)) {
        double v = duk_get_number(ctx, 0);
        std::int32_t n = 0;
        if (std::isnan(v)) n = 0;
        else if (v >= 2147483647.0) n = INT32_MAX;
        else if (v <= -2147483648.0) n = INT32_MIN;
        else n = static_cast<std::int32_t>(std::trunc(v));
        // The number is cut toward zero first, so 1.9 picks the second format and NaN the first.
        // Every value other than 0 and 1, negative ones included, picks the third.
        f = n == 0 ? "D:yyyymmddHHMMss" : n == 1 ? "yyyy.mm.dd HH:MM:ss" : "m/d/yy h:MM:ss tt";
    } else {
        f = host::text(ctx, 0);
    }
    constexpr const char* kNeedsDate = "util.printd needs a Date";
    if (!duk_is_object(ctx, 1)) host::error(ctx, kNeedsDate);
    // The order must match the unpacking of v below.
    static constexpr std::array<const char*, 7> kGetters = {
        "getFullYear", "getMonth", "getDate", "getDay", "getHours", "getMinutes", "getSeconds"};
    std::array<std::int64_t, 7> v{};
    for (std::size_t i = 0; i < kGetters.size(); ++i) {
        (void)duk_get_prop_string(ctx, 1, kGetters[i]);
        // Any object with these seven methods will do, not just a Date. They are looked up on the
        // object at each call, so they can be script code and return any number; the arithmetic
        // below has to allow for that.
        if (!duk_is_callable(ctx, -1)) host::error(ctx, kNeedsDate);
        duk_dup(ctx, 1);
        duk_call_method(ctx, 0);
        double d = duk_to_number(ctx, -1);
        duk_pop(ctx);
        // An invalid Date returns NaN from its getters. Stopping here also keeps NaN away from
        // to_int64.
        if (std::isnan(d)) host::error(ctx, "invalid date");
        v[i] = to_int64(d);
    }
    const std::int64_t year = v[0], month = v[1], date = v[2], day = v[3], hours = v[4],
                       minutes = v[5], seconds = v[6];
    // Date counts months from 0. The test keeps a month clamped to INT64_MAX from overflowing.
    const std::int64_t month_number = month == INT64_MAX ? month : month + 1;
    std::int64_t hour12 = hours % 12;
    // Midnight and noon both show as 12: hours 0 and 12 leave 0 here, while 13 leaves 1.
    if (hour12 == 0) hour12 = 12;
    const char* marker = hours < 12 ? "am" : "pm";
    const std::int64_t short_year = year % 100;
    // The unsigned remainder lies in 0 to 11 even for a negative or huge month, so the index stays
    // inside the table; the weekday below works the same way.
    std::string_view month_name = kMonths[static_cast<std::uint64_t>(month) % 12];
    std::string_view weekday_name = kWeekdays[static_cast<std::uint64_t>(day) % 7];

    std::string out;
    std::size_t i = 0;
    while (i < f.size()) {
        check_size(ctx, out.size());
        char c = f[i];
        if (is_token_letter(c)) {
            std::size_t n = run_length(f, i);
            i += n;
            std::size_t width = n >= 2 ? 2 : 1;
            switch (c) {
            case 'y':
                // For 2024, one to three "y" print "24" and four or more print "2024".
                if (n <= 3) padded(out, short_year, 2);
                else padded(out, year, 4);
                break;
            case 'm':
                // For March, one to four letters print "3", "03", "Mar" and "March".
                if (n <= 2) padded(out, month_number, n);
                else if (n == 3) out += month_name.substr(0, 3);
                else out += month_name;
                break;
            case 'd':
                if (n <= 2) padded(out, date, n);
                else if (n == 3) out += weekday_name.substr(0, 3);
                else out += weekday_name;
                break;
            case 'H': padded(out, hours, width); break;
            case 'h': padded(out, hour12, width); break;
            case 'M': padded(out, minutes, width); break;
            case 's': padded(out, seconds, width); break;
            default: out += n == 1 ? std::string_view(marker, 1) : std::string_view(marker); break;
            }
            continue;
        }
        if (c == '\\' && i + 1 < f.size()) {
            // The escaped character is decoded for its byte length, so a multi-byte one is copied
            // whole. A backslash at the very end of the format is printed as itself.
            std::size_t len = 0;
            (void)chars::at(f, i + 1, len);
            out.append(f, i + 1, len);
            i += 1 + len;
            continue;
        }
        // Copying single bytes keeps UTF-8 intact, because the token letters and the backslash are
        // ASCII and never occur inside a multi-byte character.
        out += c;
        ++i;
    }
    host::push_text(ctx, out);
    return 1;
}

duk_ret_t scand(duk_context* ctx) {
    // Duktape represents symbols as strings, so they have to be excluded separately.
    if (!duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1)) {
        duk_push_null(ctx);
        return 1;
    }
    std::string f = host::text(ctx, 0);
    std::string t = host::text(ctx, 1);

    push_kept(ctx, kDateKey, nullptr);
    // Without arguments this is the current time. It supplies the default year, and the same
    // object is later changed into the result.
    duk_new(ctx, 0);
    duk_idx_t date = duk_get_top_index(ctx);
    call_date(ctx, date, 0, {});
    double now_year = duk_to_number(ctx, -1);
    duk_pop(ctx);
    std::int64_t default_year = std::isfinite(now_year) ? to_int64(now_year) : 2000;

    if (!has_date_unit(f)) {
        duk_push_null(ctx);
        return 1;
    }
    if (t.empty()) {
        // An empty text gives today at noon. Once the call's result is popped, the Date is on top
        // of the stack and is what gets returned.
        call_date(ctx, date, 2, {12, 0, 0, 0});
        duk_pop(ctx);
        return 1;
    }
    const chars::Cases& cases = chars::Cases::root();
    Read r;
    // fits_edges may read the first character because the empty text has returned above.
    if (!fits_edges(t) || !match(cases, f, t, r)) {
        duk_push_null(ctx);
        return 1;
    }

    std::int64_t year = r.year.value_or(default_year);
    // A month or day that is absent or 0 becomes 1, while a missing year is the current one:
    // "mm/yyyy" with "03/2024" gives 1 March 2024.
    std::int64_t month = r.month ? (*r.month == 0 ? 1 : *r.month) : 1;
    std::int64_t day = r.day ? (*r.day == 0 ? 1 : *r.day) : 1;
    // Tested before days_in is called, so that its month argument is always within 1 to 12.
    bool ok = month <= 12;
    // Years read hold at most four digits and the default comes from a valid Date.
    if (ok) ok = day <= formcalc::dates::days_in(static_cast<std::int32_t>(year),
                                                 static_cast<std::uint32_t>(month));
    std::int64_t hour = 0;
    if (r.hour) {
        hour = *r.hour;
        // "h" refuses 13 and above but lets 0 through.
        if (r.hour12 && hour >= 13) ok = false;
        // 12 am becomes 0, 3 pm becomes 15 and 12 pm stays 12. The marker also acts on an hour
        // read by "H"; there 15 pm stays 15.
        if (r.marker == 1 && hour == 12) hour = 0;
        else if (r.marker == 2 && hour < 12) hour += 12;
    } else if (r.marker == 2) {
        // A pm marker with no hour means noon; am or no marker leaves midnight.
        hour = 12;
    }
    std::int64_t minute = r.minute.value_or(0);
    std::int64_t second = r.second.value_or(0);
    // Out-of-range times are refused here, because setHours would carry them over into the next
    // minute, hour or day.
    if (hour >= 24 || minute >= 60 || second >= 60) ok = false;
    if (!ok) {
        duk_push_null(ctx);
        return 1;
    }
    // One call sets all three, so a day such as 31 is never combined with the current month and
    // rolled over. Unlike the Date constructor, setFullYear takes years 0 to 99 as they are.
    call_date(ctx, date, 1,
              {static_cast<double>(year), static_cast<double>(month - 1), static_cast<double>(day)});
    duk_pop(ctx);
    // Set after the date, so the local time is worked out for the target day. The last 0 clears
    // the milliseconds left from the current time.
    call_date(ctx, date, 2,
              {static_cast<double>(hour), static_cast<double>(minute), static_cast<double>(second), 0});
    duk_pop(ctx);
    duk_dup(ctx, date);
    return 1;
}

void push_util(duk_context* ctx) {
    duk_idx_t util = duk_push_object(ctx);
    // Takes the value on top of the stack and defines it on util. duk_def_prop wants the key below
    // the value, hence the swap.
    auto define = [&](const char* name) {
        duk_push_string(ctx, name);
        duk_swap_top(ctx, -2);
        duk_def_prop(ctx, util,
                     DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE |
                         DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);
    };
    duk_push_c_function(ctx, printf, DUK_VARARGS);
    // A variadic native's length reads 0; the declared one replaces it, with the attributes of
    // a function's length.
    duk_push_literal(ctx, "length");
    duk_push_int(ctx, 1);
    duk_def_prop(ctx, -3,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE |
                     DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_FORCE);
    define("printf");
    duk_push_c_function(ctx, printx, 2);
    define("printx");
    duk_push_c_function(ctx, printd, 2);
    define("printd");

    duk_push_c_function(ctx, scand, 2);
    (void)duk_get_global_string(ctx, "Date");
    // If a script later replaces Date or its methods, scand goes on using the ones stored here.
    // When the global Date is no constructor nothing is stored, and push_kept looks it up at the
    // call.
    if (duk_is_constructable(ctx, -1)) {
        (void)duk_get_prop_string(ctx, -1, "prototype");
        for (std::size_t m = 0; m < kMethods.size(); ++m) {
            (void)duk_get_prop_string(ctx, -1, kMethods[m]);
            // At this point the stack ends in scand, Date, its prototype and the method, so -4 is
            // scand.
            duk_put_prop_string(ctx, -4, kMethodKeys[m]);
        }
        duk_pop(ctx);
        duk_put_prop_string(ctx, -2, kDateKey);
    } else {
        duk_pop(ctx);
    }
    define("scand");
}

}  // namespace quorvant_js::format
