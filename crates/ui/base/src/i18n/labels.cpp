// Labels made from engine texts (undo entries, actions, commands, menu items) and the case forms
// of labels: inside a sentence, in capitals, and as a sort key.

#include "quorvant_engine/history.hpp"
#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>

namespace quorvant_ui::i18n {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// "{prefix}{name}" translated, with the untranslated rest as the name.
std::string with_name(std::string_view english_template, std::string_view rest) {
    // Only the template is translated; the rest goes in as it stands. fmt never rescans an
    // inserted value, so a name that itself contains braces, such as "a{name}.pdf", comes out
    // unchanged.
    return fmt(t(english_template), {{"name", rest}});
}

// The count of "Delete {n} fields": an optional "+" and decimal digits within 64 bits.
std::optional<std::uint64_t> field_count(std::string_view digits) {
    // One sign at most is dropped: "+5" gives 5, while "++5" fails the digit check below and a
    // lone "+" is caught as empty.
    if (starts_with(digits, "+")) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Digits alone do not guarantee a value: 18446744073709551616 is one past the 64-bit range,
    // from_chars reports it in ec, and action_label then looks the text up as a whole.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return n;
}

std::string to_utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// The Unicode (root) full case mappings.
std::string unicode_lower(std::string_view text) {
    // The root locale is passed so that the result does not depend on the process's default
    // locale; Turkish needs its own letters and gets them in turkish_lower before this runs.
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    return to_utf8(s.toLower(icu::Locale::getRoot()));
}

std::string unicode_upper(std::string_view text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // Full mappings can change the length: "ß" becomes "SS".
    return to_utf8(s.toUpper(icu::Locale::getRoot()));
}

// Replaces every `from` by `to` (both UTF-8).
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    // Comparing bytes is enough because an encoded UTF-8 character cannot match in the middle of
    // another. `from` must not be empty, since an empty match would leave i where it is.
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, from.size()) == from) {
            out.append(to);
            i += from.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

constexpr std::string_view kDotlessI = "\u0131", kDottedCapitalI = "\u0130";

std::string turkish_lower(std::string_view text) {
    // The Turkish pairs I/ı and İ/i are swapped by hand before the root mapping, which leaves the
    // resulting "ı" and "i" alone. In the other order the root mapping would already have turned
    // "I" into "i". "IĞDIR" becomes "ığdır".
    return unicode_lower(replaced(replaced(text, "I", kDotlessI), kDottedCapitalI, "i"));
}

std::string turkish_upper(std::string_view text) {
    // The same idea upwards: "sil" becomes "SİL" and "sık" becomes "SIK", as the root mapping
    // keeps both capitals.
    return unicode_upper(replaced(replaced(text, "i", kDottedCapitalI), kDotlessI, "I"));
}

// The accented Latin letters the sort key folds, by base letter.
constexpr std::array<std::pair<char, std::u32string_view>, 10> kFolds{{
    {'a', U"àáâãäåāăą"},
    {'c', U"çćč"},
    {'e', U"èéêëēęěếệ"},
    {'i', U"ìíîïī"},
    {'n', U"ñńň"},
    {'o', U"òóôõöøő"},
    {'u', U"ùúûüūůű"},
    {'y', U"ýÿ"},
    {'s', U"śš"},
    {'z', U"źżž"},
}};

}  // namespace

// A template that is nothing but "{batch}" has no words of its own to translate, so the value is
// looked up as a text in its own right. Without a template the plain text is looked up; otherwise
// the label fills in the template after its translation.
std::string edit_label(const quorvant_engine::history::Label& label) {
    if (label.value && label.template_text == "{batch}") return std::string(t(*label.value));
    if (label.template_text.empty()) return std::string(t(label.text));
    return label.said(t(label.template_text));
}

// Recognises the English sentences that carry a variable part, splits that part off and translates
// the fixed template around it. A catalog can hold "Import {name}" but not an entry per file name.
// Text that fits no pattern, or fits one only in part, falls through to a lookup of the whole
// sentence.
std::string action_label(std::string_view english) {
    constexpr std::string_view kInsert = "Insert pages from ", kFill = "Fill in ",
                               kImage = "Set the image of ", kScript = "Edit script of ",
                               kImport = "Import ", kChange = "Change ", kDelete = "Delete ",
                               kFields = " fields";
    if (english.size() > 17 && starts_with(english, kInsert)) {
        return with_name("Insert pages from {name}", english.substr(kInsert.size()));
    }
    if (starts_with(english, kFill)) return with_name("Fill in {name}", english.substr(kFill.size()));
    if (english.size() > 16 && starts_with(english, kImage)) {
        return with_name("Set the image of {name}", english.substr(kImage.size()));
    }
    if (starts_with(english, kScript)) {
        return with_name("Edit script of {name}", english.substr(kScript.size()));
    }
    if (starts_with(english, kImport)) {
        return with_name("Import {name}", english.substr(kImport.size()));
    }
    if (starts_with(english, kChange)) {
        const std::string_view key = english.substr(kChange.size());
        // Only these keys are words with a translation of their own, so both the template and the
        // key are translated. "Change" followed by anything else goes on to the whole-sentence
        // lookup.
        for (std::string_view k : {"Title", "Author", "Subject", "Creator", "Keywords", "Producer"}) {
            if (key == k) return fmt(t("Change {key}"), {{"key", t(k)}});
        }
    }
    // The size test keeps prefix and suffix from sharing a space. "Delete fields" (13 bytes)
    // starts with "Delete " and ends with " fields", and without the test 13 - 7 - 7 would wrap
    // around in the length below.
    if (starts_with(english, kDelete) && english.size() > kDelete.size() + kFields.size() &&
        english.substr(english.size() - kFields.size()) == kFields) {
        const std::string_view count = english.substr(
            kDelete.size(), english.size() - kDelete.size() - kFields.size());
        // The text is rebuilt from the number, so "Delete 1 fields" gets the singular form and
        // "Delete +5 fields" loses its sign. A count that is not a number, as in "Delete all
        // fields", leaves the sentence to the lookup below.
        if (auto n = field_count(count)) return trn(*n, "Delete {n} field", "Delete {n} fields");
    }
    return std::string(t(english));
}

std::string command_label(std::string_view english) {
    for (std::string_view verb : {"Undo", "Redo"}) {
        // The space is required, so a bare "Undo" or a longer word that begins with it is looked
        // up whole.
        if (english.size() > verb.size() && starts_with(english, verb) &&
            english[verb.size()] == ' ') {
            const std::string action = action_label(english.substr(verb.size() + 1));
            const std::string whole = std::string(verb) + " {action}";
            // plain is asked instead of t because a missing entry must be noticed here. A
            // translated "Undo {action}" lets the language choose the word order; without one, the
            // verb is translated alone and put in front.
            if (auto translated = CURRENT->catalog().plain(whole)) {
                return fmt(*translated, {{"action", action}});
            }
            return std::string(t(verb)) + " " + action;
        }
    }
    return std::string(t(english));
}

std::string menu_label(std::string_view command_id, std::string_view english) {
    // An entry for the command id wins over one for the English text, so a menu can word a command
    // differently from other places.
    if (auto text = CURRENT->catalog().id(command_id)) return std::string(*text);
    return command_label(english);
}

std::string in_sentence(std::string_view label) {
    // German writes nouns with a capital inside a sentence too, so lowering the label would
    // misspell it.
    if (CURRENT.tag() == "de") return std::string(label);
    if (CURRENT.tag() == "tr") return turkish_lower(label);
    return unicode_lower(label);
}

std::string upper_label(std::string_view english) {
    const auto translated = CURRENT->catalog().plain(english);
    // Turkish capitals apply only to text that was really translated. An English fallback such as
    // "File" must become "FILE", not "FİLE".
    if (translated && CURRENT.tag() == "tr") return turkish_upper(*translated);
    return unicode_upper(translated.value_or(english));
}

std::string name_sort_key(std::string_view text) {
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString out;
    // Steps by code point, not by UTF-16 unit, so a character stored as a surrogate pair is read
    // and appended whole.
    for (std::int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
        // Lowering comes first because kFolds lists small letters only. "Čeština" gives "cestina";
        // a letter in none of the lists is kept in its lower-case form.
        const auto c = static_cast<char32_t>(u_tolower(s.char32At(i)));
        char32_t folded = c;
        for (const auto& [base, letters] : kFolds) {
            if (letters.find(c) != std::u32string_view::npos) {
                folded = static_cast<char32_t>(base);
                break;
            }
        }
        out.append(static_cast<UChar32>(folded));
    }
    return to_utf8(out);
}

// Returns a copy, since the view from t may point into the argument itself.
std::string words(std::string_view english) { return std::string(t(english)); }

}  // namespace quorvant_ui::i18n
