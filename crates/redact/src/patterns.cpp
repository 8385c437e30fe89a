/*
 * Recognises phone numbers, e-mail addresses, card numbers, social security numbers and dates in
 * decoded text, and splits a word list into separate words. A recogniser takes the text and one
 * index and answers whether a match starts exactly there and how long it is. It also looks at
 * characters before the index, so it needs the full text and not a slice that begins at the
 * candidate. Indices and lengths count code points, not bytes. phone() asks date() in order to
 * leave dates alone, and date() relies on month(), whose folded name tables are built once and
 * shared.
 */
#include "quorvant_redact/patterns.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <unordered_set>

#include "quorvant_core/utf8.hpp"

namespace quorvant_redact::patterns {
namespace {

// ASCII only, so that subtracting '0' in luhn() is valid and digits of other scripts don't count
// towards a number's length.
bool digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool letter(char32_t c) {
    return ascii_letter(c) ||
           (c >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC));
}
bool alphanumeric(char32_t c) {
    if (digit(c) || letter(c)) return true;
    if (c < 0x80) return false;
    // The mask covers all number categories, so a superscript two is alphanumeric here although
    // digit() refuses it.
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}
bool one_of(char32_t c, std::u32string_view set) { return set.find(c) != set.npos; }

// The comparison folding: the three Turkish i forms become "i"; from U+00C0 up the first
// character of the lower-case mapping. The full mapping differs from the simple one in its
// first character only for U+0130, which is handled before it.
char32_t lower(char32_t c) {
    if (c == U'I' || c == 0x0130 || c == 0x0131) return U'i';
    if (c >= U'A' && c <= U'Z') return c + (U'a' - U'A');
    if (c >= 0xC0) return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    return c;
}

// Characters counted from `at` while `pred` holds.
template <class P>
std::size_t count_while(Text t, std::size_t at, P pred) {
    std::size_t n = 0;
    while (at + n < t.size() && pred(t[at + n])) ++n;
    return n;
}

std::size_t digits_at(Text t, std::size_t at) { return count_while(t, at, digit); }
std::size_t spaces_at(Text t, std::size_t at) {
    return count_while(t, at, [](char32_t c) { return c == U' '; });
}

// The full lower-case mapping of a run of characters, as UTF-8.
std::string full_lower(Text run) {
    std::u16string in;
    for (char32_t c : run) {
        // ICU's string functions work on UTF-16, so a character above U+FFFF goes in as a
        // surrogate pair.
        if (c > 0xFFFF) {
            in.push_back(static_cast<char16_t>(U16_LEAD(c)));
            in.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
            in.push_back(static_cast<char16_t>(c));
        }
    }
    // Lower-casing can lengthen the text: U+0130 becomes "i" and a combining dot. If ICU still
    // reports an error, the result is empty and matches no label.
    std::u16string out(in.size() * 3 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToLower(out.data(), static_cast<int32_t>(out.size()), in.data(),
                                   static_cast<int32_t>(in.size()), "", &status);
    if (U_FAILURE(status) || n < 0) return {};
    out.resize(static_cast<std::size_t>(n));
    std::u32string chars;
    for (std::size_t i = 0; i < out.size();) {
        UChar32 c = 0;
        U16_NEXT(out.data(), i, out.size(), c);
        chars.push_back(static_cast<char32_t>(c));
    }
    return encode(chars);
}

// Compared with the output of full_lower(), so entries must be lower case, and of at most twelve
// letters, the most that labelled() reads back.
constexpr std::array<std::string_view, 24> kLabels = {
    "ph",   "tel",   "cel",   "mob",   "fax",     "tlf",      "gsm",      "tél",
    "tele", "cell",  "telf",  "phone", "mobil",   "movil",    "handy",    "mobile",
    "móvil", "telefon", "telefono", "teléfono", "telephone", "cellulare", "cellphone",
    "téléphone"};

// A name shared by two languages, such as "april", may stand twice, since month() keeps only the
// longest match. No entry may be empty, because month() reads its first character.
constexpr std::array<std::string_view, 60> kMonths = {
    "january", "february", "march", "april", "may", "june", "july", "august", "september",
    "october", "november", "december",
    "ocak", "şubat", "mart", "nisan", "mayıs", "haziran", "temmuz", "ağustos", "eylül", "ekim",
    "kasım", "aralık",
    "januar", "februar", "märz", "april", "mai", "juni", "juli", "august", "september",
    "oktober", "november", "dezember",
    "janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre",
    "octobre", "novembre", "décembre",
    "gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno", "luglio", "agosto",
    "settembre", "ottobre", "novembre", "dicembre"};

// Each entry must be three characters long, because month() returns 3, or 4 with a full stop, as a
// fixed length.
constexpr std::array<std::string_view, 24> kAbbreviations = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec",
    "oca", "şub", "mar", "nis", "may", "haz", "tem", "ağu", "eyl", "eki", "kas", "ara"};

// The tables as lower-cased characters, made once.
struct Words {
    std::vector<std::u32string> months, abbreviations;
    Words() {
        // The names pass through the same lower() as the text, so "mayıs" is stored as "mayis" and
        // is found in both "MAYIS" and "mayıs".
        for (auto m : kMonths) months.push_back(decode(m));
        for (auto a : kAbbreviations) abbreviations.push_back(decode(a));
        for (auto* list : {&months, &abbreviations})
            for (auto& w : *list)
                for (auto& c : w) c = lower(c);
    }
};
// A function-local static is initialised once, even with several threads, and is only read
// afterwards.
const Words& words() {
    static const Words w;
    return w;
}

// `word_at` over a word already lower-cased.
Match lowered_at(Text t, std::size_t i, std::u32string_view word) {
    // The first test keeps the unsigned subtraction from wrapping around.
    if (i > t.size() || t.size() - i < word.size()) return {};
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (lower(t[i + k]) != word[k]) return {};
    }
    const std::size_t end = i + word.size();
    // A letter right behind makes it part of a longer word, so "mar" is not found in "market"; a
    // digit may follow. What stands in front is left to the caller.
    if (end < t.size() && letter(t[end])) return {};
    return {true, word.size()};
}

bool local_punct(char32_t c) { return one_of(c, U"._%+-"); }

// Luhn over the digits of [from, to).
bool luhn(Text t, std::size_t from, std::size_t to) {
    // Works from the right and doubles every second digit. "18" gives 8 + 2 = 10 and passes; a
    // doubled 7 counts as 14 - 9 = 5. A range without digits sums to 0 and would pass too, so
    // credit_card() tests the digit count first.
    unsigned sum = 0;
    bool even = false;
    for (std::size_t i = to; i > from; --i) {
        const char32_t c = t[i - 1];
        if (!digit(c)) continue;
        unsigned d = static_cast<unsigned>(c - U'0');
        if (even) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
        even = !even;
    }
    return sum % 10 == 0;
}

}  // namespace

bool white_space(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

std::u32string decode(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    // U8_NEXT is used with signed 32-bit indices, so input beyond INT32_MAX bytes is left out.
    const auto n = static_cast<int32_t>(std::min<std::size_t>(utf8.size(), INT32_MAX));
    for (int32_t i = 0; i < n;) {
        UChar32 c = 0;
        U8_NEXT(s, i, n, c);
        // A negative value marks an ill-formed sequence, which is replaced and not dropped.
        out.push_back(c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c));
    }
    return out;
}

std::string encode(Text text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Surrogates and values above U+10FFFF have no valid UTF-8 form.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        quorvant_core::utf8::append(out, c);
    }
    return out;
}

Match word_at(Text text, std::size_t index, std::string_view word) {
    std::u32string w = decode(word);
    for (auto& c : w) c = lower(c);
    return lowered_at(text, index, w);
}

bool address_char(char32_t c) {
    if (digit(c) || ascii_letter(c)) return true;
    if (!alphanumeric(c)) return false;
    struct Range {
        char32_t from, to;
    };
    // Scripts such as Thai and Chinese are written without spaces, so their letters are excluded;
    // otherwise an address would run on into the sentence around it. Accented Latin letters still
    // pass.
    static constexpr Range kUnspaced[] = {
        {0x0E00, 0x0EFF}, {0x1000, 0x109F}, {0x1100, 0x11FF}, {0x1780, 0x17FF},
        {0x2E80, 0x9FFF}, {0xA960, 0xA97F}, {0xAC00, 0xD7FF}, {0xF900, 0xFAFF},
        {0xFF00, 0xFFEF}, {0x20000, 0x3FFFF}};
    for (const Range& r : kUnspaced) {
        if (c >= r.from && c <= r.to) return false;
    }
    return true;
}

// Returns the index after the last digit and the number of digits. "(212) 555-0100" with the
// separators of phone() ends at 14 with 10 digits. `max` limits characters, not digits, so a run
// can stop inside a number and callers must test what follows.
Run digit_run(Text t, std::size_t start, std::u32string_view separators, std::size_t max) {
    // `max` is cut to the text's length first so that a huge value can't overflow the addition.
    const std::size_t limit = std::min(t.size(), start + std::min(max, t.size()));
    std::size_t j = start, digits = 0;
    while (j < limit) {
        const char32_t c = t[j];
        if (digit(c)) {
            ++digits;
            ++j;
            continue;
        }
        if (!one_of(c, separators)) break;
        // A parenthesis is taken without looking ahead, since another separator may follow it, as
        // in ") 5".
        if (c == U'(' || c == U')') {
            ++j;
            continue;
        }
        if (c == U'/') {
            if (j > 0 && j + 1 < t.size() && digit(t[j - 1]) && digit(t[j + 1])) {
                ++j;
                continue;
            }
            break;
        }
        // Other separators count only directly before a digit or "(", so "12 - 34" yields just
        // "12".
        if (j + 1 < t.size() && (digit(t[j + 1]) || t[j + 1] == U'(')) {
            ++j;
            continue;
        }
        break;
    }
    // Separators taken after the last digit are given back here, which leaves the digit count
    // unchanged.
    std::size_t end = j;
    while (end > start && !digit(t[end - 1])) --end;
    return {end, digits};
}

// `i` is the last character of a run. A digit beyond any spacing and punctuation means that the
// number goes on, which is how phone() refuses "212 - 555" after digit_run() stopped at "212".
bool run_continues(Text t, std::size_t i) {
    if (i + 1 >= t.size()) return false;
    std::size_t k = i + 1;
    while (k < t.size() && one_of(t[k], U" -.()")) ++k;
    return k < t.size() && digit(t[k]);
}

// Looks for a word from kLabels just before `i`. In "Tel.: 030" with i = 6, three spacing
// characters are stepped over and "Tel" is found.
bool labelled(Text t, std::size_t i) {
    if (i > t.size()) return false;
    // 1. One to four spacing characters.
    std::size_t k = i, spacing = 0;
    // Counts up to five so that a fifth spacing character can be told from exactly four.
    while (k > 0 && spacing < 5 && one_of(t[k - 1], U" .:\u00A0")) {
        --k;
        ++spacing;
    }
    if (spacing == 0 || spacing >= 5 || k == 0) return false;
    // 2. The letters before them, at most twelve, not preceded by a letter or digit.
    std::size_t m = k;
    while (m > 0 && k - m < 12 && letter(t[m - 1])) --m;
    if (m == k) return false;
    // This also refuses words of more than twelve letters, since the walk back then stops with a
    // letter still in front.
    if (m > 0 && alphanumeric(t[m - 1])) return false;
    // 3.
    const std::string label = full_lower(t.substr(m, k - m));
    return std::find(kLabels.begin(), kLabels.end(), label) != kLabels.end();
}

// Accepts an international form after "+", a form with a leading zero and at most one "/", or a
// separated or labelled run of 10 or 11 digits. The length counts from `s`, so an opening "+" or
// "(" is included.
Match phone(Text t, std::size_t s) {
    if (s >= t.size()) return {};
    // 1.
    const char32_t first = t[s];
    const bool opens = (first == U'+' || first == U'(') && s + 1 < t.size() && digit(t[s + 1]);
    if (!digit(first) && !opens) return {};
    // 2.
    if (s > 0) {
        const char32_t before = t[s - 1];
        if (alphanumeric(before) || before == U'+') return {};
        // Keeps a match from beginning inside a number: at the "555" of "212 555-0100" the walk
        // back over the space meets a digit.
        std::size_t k = s;
        while (k > 0 && one_of(t[k - 1], U" ()-.")) --k;
        if (k > 0 && digit(t[k - 1])) return {};
    }
    // 3.
    const bool plus = first == U'+';
    const std::size_t a = plus ? s + 1 : s;
    const Run run = digit_run(t, a, U" -.()/", 28);
    const std::size_t e = run.end, d = run.digits;
    if (e <= a) return {};
    // 4.
    const bool separated = std::any_of(t.begin() + static_cast<std::ptrdiff_t>(a),
                                       t.begin() + static_cast<std::ptrdiff_t>(e),
                                       [](char32_t c) { return !digit(c); });
    // A bare row of digits is ambiguous and needs a label in front. The "+" does not count as a
    // separator, as the search starts behind it.
    if (!separated && !labelled(t, s)) return {};
    // 5.
    if (e < t.size() && digit(t[e])) return {};
    if (run_continues(t, e - 1)) return {};
    // 6.
    const auto slashes = std::count(t.begin() + static_cast<std::ptrdiff_t>(a),
                                    t.begin() + static_cast<std::ptrdiff_t>(e), U'/');
    if (slashes > 1) return {};
    const bool slash = slashes == 1;
    // Only digits from `from` up to the "/".
    auto digits_to_slash = [&](std::size_t from) {
        for (std::size_t k = from; k < e && t[k] != U'/'; ++k)
            if (!digit(t[k])) return false;
        return true;
    };
    const Match found{true, e - s};
    // 7.
    if (plus && slash) {
        // With "+", a slash is accepted only in a labelled +39 number. "+39 06/1234567" has 11
        // digits, and behind the prefix stand a 0, another digit and nothing but digits up to the
        // slash.
        if (!labelled(t, s) || d < 8 || d > 13) return {};
        std::size_t k = a;
        if (k + 1 >= e || t[k] != U'3' || t[k + 1] != U'9') return {};
        k += 2;
        if (k < e && t[k] == U' ') ++k;
        if (k + 1 >= e || t[k] != U'0' || !digit(t[k + 1])) return {};
        return digits_to_slash(k + 2) ? found : Match{};
    }
    if (plus) return d >= 8 && d <= 15 ? found : Match{};
    if (slash) {
        // "030/1234567" passes: a 0, a further digit, only digits up to the slash, and 10 digits
        // in all.
        if (a + 1 >= e || t[a] != U'0' || !digit(t[a + 1]) || !digits_to_slash(a + 2)) return {};
        if (d < 7 || d > 15) return {};
        return date(t, s).matched ? Match{} : found;
    }
    std::size_t k = a;
    while (k < e && !digit(t[k])) ++k;
    // Cutting the text at `e` measures the first group inside the run only.
    const std::size_t group = digits_at(t.substr(0, e), k);
    if (k < e && t[k] == U'0' && d >= 7 && d <= 15 && group >= 2) {
        // "01.02.2024" starts with 0 and has 8 digits, so without the date test it would pass as a
        // phone number. With 10 or 11 digits the date test does not matter.
        if (!date(t, s).matched || d == 10 || d == 11) return found;
        return {};
    }
    return d == 10 || d == 11 ? found : Match{};
}

// A start inside a local part is refused, so an address matches only from its first character.
Match email(Text t, std::size_t s) {
    if (s >= t.size()) return {};
    // 1.
    auto local = [](char32_t c) { return address_char(c) || local_punct(c); };
    if (!local(t[s])) return {};
    if (s > 0 && local(t[s - 1])) return {};
    // 2.
    std::size_t k = s;
    // Punctuation alone in front of the "@" is not enough.
    bool any_address = false;
    while (k < t.size() && local(t[k])) {
        any_address = any_address || address_char(t[k]);
        ++k;
    }
    if (k >= t.size() || t[k] != U'@' || !any_address) return {};
    // 3.
    const std::size_t from = k + 1;
    std::size_t j = from;
    while (j < t.size()) {
        const char32_t c = t[j];
        // A dot belongs to the domain only when an address character follows, which leaves the
        // full stop of a sentence outside the match.
        if (address_char(c) || c == U'-' ||
            (c == U'.' && j + 1 < t.size() && address_char(t[j + 1]))) {
            ++j;
        } else {
            break;
        }
    }
    // 4.
    const Text domain = t.substr(from, j - from);
    const std::size_t dot = domain.rfind(U'.');
    if (dot == Text::npos) return {};
    const Text last = domain.substr(dot + 1);
    // The part after the last dot must be two or more letters, so a domain ending in a digit is
    // refused.
    if (last.size() < 2 || !std::all_of(last.begin(), last.end(), letter)) return {};
    // 5.
    return {true, j - s};
}

// Takes 13 to 19 digits that pass the Luhn test. Other digits may follow the number within the
// same run, so shorter candidates are tried when the whole run fails.
Match credit_card(Text t, std::size_t s) {
    if (s >= t.size()) return {};
    // 1.
    if (!digit(t[s]) || (s > 0 && digit(t[s - 1]))) return {};
    // 2.
    const Run run = digit_run(t, s, U" -", 29);
    if (run.digits == 0) return {};
    std::size_t after = run.end;
    while (after < t.size() && (t[after] == U' ' || t[after] == U'-')) ++after;
    // Digits behind a wider gap, or beyond the length limit, mean that the run is not the whole
    // number.
    if (after < t.size() && digit(t[after])) return {};
    // 3–5. The whole run, then one digit fewer each time, at most five candidates.
    std::size_t end = run.end, count = run.digits;
    for (int tries = 0; tries < 5; ++tries) {
        if (end <= s || count == 0) return {};
        const bool whole = end == run.end;
        // A shortened candidate must end at a separator, so no group is cut in two. With 16
        // digits, a space and 3 more, the candidates of 18 and 17 digits fail here and the one of
        // 16 goes on to the Luhn test.
        const bool boundary = whole ? (end >= t.size() || !digit(t[end]))
                                    : (end < t.size() && (t[end] == U' ' || t[end] == U'-'));
        if (count >= 13 && count <= 19 && boundary && luhn(t, s, end)) return {true, end - s};
        // `end` stands just behind a digit at the start of each pass; stepping over that digit and
        // then over separators keeps it so.
        --end;  // the last digit
        --count;
        while (end > s && !digit(t[end - 1])) --end;
    }
    return {};
}

// The shape is fixed at 3, 2 and 4 digits, so a match has length 11. The two separators may
// differ: "123 45-6789" passes.
Match ssn(Text t, std::size_t s) {
    // 1.
    if (s > 0 && s <= t.size() && digit(t[s - 1])) return {};
    // 2.
    if (s >= t.size() || t.size() - s < 11) return {};
    auto sep = [](char32_t c) { return c == U' ' || c == U'-'; };
    static constexpr std::array<bool, 11> kDigitAt = {true, true, true,  false, true, true,
                                                      false, true, true, true,  true};
    for (std::size_t k = 0; k < 11; ++k) {
        const char32_t c = t[s + k];
        if (kDigitAt[k] ? !digit(c) : !sep(c)) return {};
    }
    if (s + 11 < t.size() && digit(t[s + 11])) return {};
    // 3.
    const Text area = t.substr(s, 3);
    // Numbers beginning with 000, 666 or 9 are not issued as social security numbers.
    if (area == U"000" || area == U"666" || t[s] == U'9') return {};
    return {true, 11};
}

// Full names are tried before abbreviations. A letter or digit in front rules out a match, which
// keeps names from being found inside other words.
Match month(Text t, std::size_t i) {
    // 1.
    if (i > t.size() || (i > 0 && alphanumeric(t[i - 1]))) return {};
    if (i >= t.size()) return {};
    const Words& w = words();
    // Most positions start no name: the first character rules them out at once.
    const char32_t first = lower(t[i]);
    // 2. Every full name; the longest that matches.
    std::size_t best = 0;
    for (const auto& name : w.months) {
        if (name.front() != first) continue;
        if (const Match m = lowered_at(t, i, name); m.matched) best = std::max(best, m.length);
    }
    if (best > 0) return {true, best};
    // 3.
    for (const auto& abbreviation : w.abbreviations) {
        if (abbreviation.front() != first) continue;
        if (lowered_at(t, i, abbreviation).matched) {
            const std::size_t end = i + abbreviation.size();
            // The full stop is counted, 4 for "Sep." and 3 for "Sep", so that date() can go on
            // with what follows it.
            return {true, end < t.size() && t[end] == U'.' ? 4u : 3u};
        }
    }
    return {};
}

// Tests the shape and not the values, so "99/99/2024" counts as a date.
Match date(Text t, std::size_t s) {
    if (s >= t.size()) return {};
    // 1.
    if (s > 0 && alphanumeric(t[s - 1])) return {};
    // 2.
    const std::size_t n = digits_at(t, s);
    // Only a group of 1 or 2 digits, or a year of 4, can open a date. No digits at all leads on to
    // the form that begins with a month name.
    if (n == 3 || n >= 5) return {};
    if (n > 0) {
        // 3. Numeric forms with one separator used twice.
        const std::size_t p = s + n;
        if (p < t.size() && one_of(t[p], U"-./")) {
            const char32_t x = t[p];
            const std::size_t g2 = digits_at(t, p + 1);
            const std::size_t q = p + 1 + g2;
            // The second separator must equal the first. For "2024-03-15", n = 4, p = 4, g2 = 2, q
            // = 7 and g3 = 2, which gives length 10.
            if (g2 >= 1 && g2 <= 2 && q < t.size() && t[q] == x) {
                const std::size_t g3 = digits_at(t, q + 1);
                // A year in front leaves 1 or 2 digits for the last group; otherwise the last
                // group has 2 to 4.
                const bool fits = n <= 2 ? (g3 >= 2 && g3 <= 4) : (g3 >= 1 && g3 <= 2);
                if (fits) return {true, q + 1 + g3 - s};
            }
        }
        // 5.
        if (n == 4) return {};
        // 4. Day, month name, year.
        std::size_t k = p;
        // For "3. März 2024", `k` goes from 1 to 2, 3, 7 and 8, and the length is 8 + 4 = 12. The
        // space before the month name is required, the one behind it is not.
        if (k < t.size() && t[k] == U'.') ++k;
        const std::size_t gap = spaces_at(t, k);
        if (gap == 0) return {};
        k += gap;
        const Match m = month(t, k);
        if (!m.matched) return {};
        k += m.length;
        k += spaces_at(t, k);
        if (digits_at(t, k) != 4) return {};
        return {true, k + 4 - s};
    }
    // 6. Month name, day, year.
    const Match m = month(t, s);
    if (!m.matched) return {};
    // For "March 5, 2024", `k` goes through 5, 6, 7, 8 and 9, and the length is 13. The comma and
    // the spaces are optional.
    std::size_t k = s + m.length;
    k += spaces_at(t, k);
    const std::size_t day = digits_at(t, k);
    if (day < 1 || day > 2) return {};
    k += day;
    if (k < t.size() && t[k] == U',') ++k;
    k += spaces_at(t, k);
    if (digits_at(t, k) != 4) return {};
    return {true, k + 4 - s};
}

// Returns trimmed lines in order of first appearance, without empty ones or duplicates. The
// comparison is exact, so "Red" and "red" both stay.
std::vector<std::string> word_list(std::string_view text) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    std::size_t at = 0;
    // With `<=`, a text ending in a newline gets one more pass over an empty last line, which ends
    // the loop through `last`.
    while (at <= text.size() && out.size() < kMaxWords) {
        std::size_t end = text.find('\n', at);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::u32string chars = decode(line);
        std::size_t from = 0, to = chars.size();
        while (from < to && white_space(chars[from])) ++from;
        while (to > from && white_space(chars[to - 1])) --to;
        // The cut counts characters, so it can't split a UTF-8 sequence. It comes before the
        // duplicate test, so long lines that share their beginning become one word.
        to = std::min(to, from + kMaxWordChars);
        if (to > from) {
            std::string word = encode(Text(chars).substr(from, to - from));
            if (seen.insert(word).second) out.push_back(std::move(word));
        }
        if (last) break;
        at = end + 1;
    }
    return out;
}

// Callers choose by number, so existing numbers must keep their meaning. An unknown kind gives
// null, which has to be tested before the call.
Recogniser recogniser(std::uint8_t kind) {
    switch (kind) {
    case 0: return &phone;
    case 1: return &email;
    case 2: return &credit_card;
    case 3: return &ssn;
    case 4: return &date;
    default: return nullptr;
    }
}

}  // namespace quorvant_redact::patterns
