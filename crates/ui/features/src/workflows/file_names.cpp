/*
 * Turns text from users, documents and attachments into file names, and checks or shortens names
 * that already exist. The cleaning functions first make the bytes valid UTF-8, then split them
 * into characters that keep their original bytes, so a filter can drop or replace a character
 * without touching its neighbours. Length limits are in bytes and go through cut_at_char(), which
 * does not split a character. UniqueNames is the one part with state: it remembers the names it
 * has handed out, in lower case, and numbers repeats.
 */
#include "quorvant_ui/workflows/file_names.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "quorvant_core/utf8.hpp"

namespace quorvant_ui::workflows::files {

namespace {

// One character of a text with the bytes it took.
struct Char {
    // `bytes` is a view into the text given to chars_of(), so that text has to outlive the list
    // and stay unchanged.
    char32_t c;
    std::string_view bytes;
};

// The characters of valid UTF-8 text; invalid input is read through its lossy form by the
// callers, so every sequence decodes.
std::vector<Char> chars_of(std::string_view text) {
    std::vector<Char> out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < n) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT moves `i` past the sequence and gives a negative value for a malformed one. That
        // is read as U+FFFD, while the bytes kept are still the ones from the text.
        U8_NEXT(s, i, n, c);
        if (c < 0) c = 0xFFFD;
        out.push_back({static_cast<char32_t>(c),
                       text.substr(static_cast<std::size_t>(start),
                                   static_cast<std::size_t>(i - start))});
    }
    return out;
}

// Valid text is copied unchanged; the lossy form is used only when decoding would fail.
std::string valid_text(std::string_view bytes) {
    if (quorvant_core::utf8::is_valid(bytes)) return std::string(bytes);
    return quorvant_core::utf8::lossy(bytes);
}

bool is_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_reserved(char32_t c) {
    switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        return true;
    default:
        return false;
    }
}

bool is_direction_mark(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Takes the half-open range from `from` up to but not including `to`; equal ends give an empty
// string.
std::string join(const std::vector<Char>& chars, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out.append(chars[i].bytes);
    return out;
}

// The text without white space at the start (`front`) and/or the end (`back`).
std::string trim(std::string_view text, bool front, bool back) {
    const auto chars = chars_of(text);
    std::size_t a = 0;
    std::size_t b = chars.size();
    if (front) {
        while (a < b && is_space(chars[a].c)) ++a;
    }
    if (back) {
        while (b > a && is_space(chars[b - 1].c)) --b;
    }
    return join(chars, a, b);
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char ch) {
                   return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
               };
               return lower(x) == lower(y);
           });
}

bool ends_with_pdf(std::string_view s) {
    return s.size() >= 4 && ascii_iequal(s.substr(s.size() - 4), ".pdf");
}

// Compares without regard to ASCII case. "com1" and "LPT9" match, but "COM0", "COM10" and
// "console" do not.
bool is_plain_device(std::string_view part) {
    for (std::string_view d : {"CON", "PRN", "AUX", "NUL"}) {
        if (ascii_iequal(part, d)) return true;
    }
    if (part.size() == 4 && (ascii_iequal(part.substr(0, 3), "COM") ||
                             ascii_iequal(part.substr(0, 3), "LPT"))) {
        return part[3] >= '1' && part[3] <= '9';
    }
    return false;
}

// The device names of stored names also count COM and LPT with a superscript 1, 2 or 3.
bool is_stored_device(std::string_view part) {
    if (is_plain_device(part)) return true;
    // The superscript digits take two bytes each in UTF-8, so a matching name is five bytes long
    // although it shows four characters.
    if (part.size() < 5) return false;
    const std::string_view head = part.substr(0, 3);
    if (!ascii_iequal(head, "COM") && !ascii_iequal(head, "LPT")) return false;
    const std::string_view tail = part.substr(3);
    return tail == "\u00B9" || tail == "\u00B2" || tail == "\u00B3";
}

// Without a dot, find() gives npos and the smaller value is the full length, so the whole text
// comes back. "con.tar.gz" gives "con".
std::string_view before_first_dot(std::string_view s) {
    return s.substr(0, std::min(s.find('.'), s.size()));
}

std::string lower(std::string_view text) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(),
                                                           static_cast<std::int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Letters and numbers of other scripts count as well, and so do number signs such as ½. Other
// characters have to be in the short list of punctuation.
bool keeps_in_title(char32_t c) {
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
    const auto cat = u_charType(static_cast<UChar32>(c));
    if (cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER) {
        return true;
    }
    switch (c) {
    case ' ': case '-': case '_': case '.': case ',': case '(': case ')':
        return true;
    default:
        return false;
    }
}

}  // namespace

// The result may be shorter than the limit. "né" takes three bytes; with a limit of 2 the cut
// falls inside the é and moves back, leaving "n".
std::string_view cut_at_char(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t cut = max_bytes;
    // Step back over continuation bytes to the start of the character that would be split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty()) return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.size() >= 2 && name[1] == ':' && letter(name[0])) return false;
    // Refusing a final dot also rules out "." and "..", which contain no separator but name
    // folders.
    if (name.back() == ' ' || name.back() == '.') return false;
    return name.find_first_of("/\\") == std::string_view::npos;
}

// Works in a fixed order: the extension goes before the cut at 200 bytes, and the ends are trimmed
// again after it because the cut can expose a space or a dot. "a/b.PDF" becomes "a_b". Input such
// as " .. " ends up empty, which the caller has to handle.
std::string file_stem_from_user(std::string_view typed) {
    std::string stem = trim(valid_text(typed), true, true);
    if (ends_with_pdf(stem)) stem.resize(stem.size() - 4);

    std::string replaced;
    for (const auto& ch : chars_of(stem)) {
        if (is_control(ch.c) || is_reserved(ch.c)) {
            replaced.push_back('_');
        } else {
            replaced.append(ch.bytes);
        }
    }
    stem = std::string(cut_at_char(replaced, 200));

    stem = trim(stem, true, true);
    while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
    stem = trim(stem, true, false);

    // Devices are recognised by the part before the first dot, so "con.backup" becomes
    // "_con.backup". The underscore is added after the cut and can bring the stem to 201 bytes.
    if (is_plain_device(before_first_dot(stem))) return "_" + stem;
    return stem;
}

// Unlike a typed name, a stored one keeps its extension and loses control characters and direction
// marks instead of getting underscores for them. Reserved characters still become "_", so
// "a/b.txt" gives "a_b.txt".
std::string attachment_file_name(std::string_view stored) {
    const std::string text = valid_text(stored);
    std::string name;
    for (const auto& ch : chars_of(text)) {
        if (is_control(ch.c) || is_direction_mark(ch.c)) continue;
        if (is_reserved(ch.c)) {
            name.push_back('_');
        } else {
            name.append(ch.bytes);
        }
    }
    name = trim(name, true, false);
    {
        // Dots and white space are removed in one loop because they can alternate: "a. ." has to
        // end as "a".
        const auto chars = chars_of(name);
        std::size_t end = chars.size();
        while (end > 0 && (chars[end - 1].c == '.' || is_space(chars[end - 1].c))) --end;
        name = join(chars, 0, end);
    }
    if (name.empty()) return "attachment";
    // White space before the dot is ignored for the test only: "con .txt" is taken as the device
    // "con" and becomes "_con .txt".
    const std::string part = trim(before_first_dot(name), false, true);
    if (is_stored_device(part)) return "_" + name;
    return name;
}

// Recognises the extension in all lower or all upper case; "a.Pdf" stays as it is, whereas
// file_stem_from_user() accepts mixed case.
std::string document_stem(std::string_view name) {
    if (name.size() >= 4) {
        const std::string_view tail = name.substr(name.size() - 4);
        if (tail == ".pdf" || tail == ".PDF") name.remove_suffix(4);
    }
    return std::string(name);
}

// Each refused character gives its own underscore, and runs are not merged: "Q1: costs & risks"
// becomes "Q1_ costs _ risks".
std::string title_for_name(std::string_view title) {
    const std::string text = valid_text(title);
    std::string out;
    for (const auto& ch : chars_of(text)) {
        if (keeps_in_title(ch.c)) {
            out.append(ch.bytes);
        } else {
            out.push_back('_');
        }
    }
    return out;
}

// With a title the name is "stem - title.pdf" and the page numbers are not used. Without one it is
// "stem (page 3).pdf" or "stem (pages 3-7).pdf".
std::string split_part_name(std::string_view stem, const std::string* title, std::size_t first,
                            std::size_t last) {
    std::string suffix;
    std::string_view middle;
    std::string_view lead = " - ";
    if (title != nullptr) {
        middle = *title;
        suffix = ".pdf";
    } else if (first == last) {
        suffix = fmt::format(" (page {}).pdf", first);
    } else {
        suffix = fmt::format(" (pages {}-{}).pdf", first, last);
    }
    if (title == nullptr) lead = {};

    std::size_t total = stem.size() + lead.size() + middle.size() + suffix.size();
    if (total > kMaxNameBytes) {
        // The title gives way first, then the stem; the page numbers and the extension stay.
        const std::size_t over = total - kMaxNameBytes;
        // The comparison avoids wrapping below zero. A title of 50 bytes that is 20 over keeps at
        // most 30; one of 15 bytes is emptied, and the stem has to give up the rest.
        const std::size_t keep_title = middle.size() > over ? middle.size() - over : 0;
        middle = cut_at_char(middle, keep_title);
        // Counted again because cut_at_char() may have removed more than was asked, in which case
        // the stem can stay whole.
        total = stem.size() + lead.size() + middle.size() + suffix.size();
        if (total > kMaxNameBytes) {
            const std::size_t room = kMaxNameBytes - std::min(kMaxNameBytes,
                                                              lead.size() + middle.size() +
                                                                  suffix.size());
            stem = cut_at_char(stem, room);
        }
    }
    std::string name(stem);
    name.append(lead);
    name.append(middle);
    name.append(suffix);
    return name;
}

// Returns the name unchanged the first time. Case is ignored, so "a.pdf" after "A.pdf" becomes "a
// (2).pdf", and the spelling of the new name is kept.
std::string UniqueNames::take(std::string name) {
    auto taken = [this](const std::string& low) {
        return std::find(taken_.begin(), taken_.end(), low) != taken_.end();
    };
    std::string low = lower(name);
    if (taken(low)) {
        std::string_view base = name;
        if (base.size() >= 4 && base.substr(base.size() - 4) == ".pdf") base.remove_suffix(4);
        for (std::size_t k = 2;; ++k) {
            const std::string tail = fmt::format(" ({}).pdf", k);
            // A numbered name still fits the folder's limit.
            const std::string_view fitted =
                cut_at_char(base, kMaxNameBytes - std::min(kMaxNameBytes, tail.size()));
            std::string candidate = std::string(fitted) + tail;
            std::string candidate_low = lower(candidate);
            // The numbered name is tested as well, since "a (2).pdf" may have been handed out
            // under that very name; the count then goes on to 3. `base` is a view into `name`, so
            // the loop has to end once `name` is replaced.
            if (!taken(candidate_low)) {
                name = std::move(candidate);
                low = std::move(candidate_low);
                break;
            }
        }
    }
    // The name actually returned is remembered, not the one asked for; the latter is in the list
    // already when a number was added.
    taken_.push_back(std::move(low));
    return name;
}

}  // namespace quorvant_ui::workflows::files
