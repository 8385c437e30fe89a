// Word segments and counts of one text. ICU's own word iterator is not used: it adds
// dictionary segmentation for Thai, Lao, Khmer, Myanmar and CJK text, while a count has to
// follow the untailored default rules (one segment per Thai letter cluster, one per ideograph).
// The rules are applied here over ICU's Word_Break property.

#include "quorvant_engine/word_count.hpp"

#include "../utf8.hpp"

#include <unicode/uchar.h>

#include <limits>

namespace quorvant_engine::word_count {
namespace {

enum class Wb : std::uint8_t {
    Other, CR, LF, Newline, Extend, ZWJ, RegionalIndicator, Format, Katakana, HebrewLetter,
    ALetter, SingleQuote, DoubleQuote, MidNumLet, MidLetter, MidNum, Numeric, ExtendNumLet,
    WSegSpace,
};

Wb wb_of(char32_t c) {
    switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_WORD_BREAK)) {
    case U_WB_CR: return Wb::CR;
    case U_WB_LF: return Wb::LF;
    case U_WB_NEWLINE: return Wb::Newline;
    case U_WB_EXTEND: return Wb::Extend;
    case U_WB_ZWJ: return Wb::ZWJ;
    case U_WB_REGIONAL_INDICATOR: return Wb::RegionalIndicator;
    case U_WB_FORMAT: return Wb::Format;
    case U_WB_KATAKANA: return Wb::Katakana;
    case U_WB_HEBREW_LETTER: return Wb::HebrewLetter;
    case U_WB_ALETTER: return Wb::ALetter;
    case U_WB_SINGLE_QUOTE: return Wb::SingleQuote;
    case U_WB_DOUBLE_QUOTE: return Wb::DoubleQuote;
    case U_WB_MIDNUMLET: return Wb::MidNumLet;
    case U_WB_MIDLETTER: return Wb::MidLetter;
    case U_WB_MIDNUM: return Wb::MidNum;
    case U_WB_NUMERIC: return Wb::Numeric;
    case U_WB_EXTENDNUMLET: return Wb::ExtendNumLet;
    case U_WB_WSEGSPACE: return Wb::WSegSpace;
    default: return Wb::Other;
    }
}

bool ignorable(Wb w) { return w == Wb::Extend || w == Wb::Format || w == Wb::ZWJ; }
bool newline(Wb w) { return w == Wb::CR || w == Wb::LF || w == Wb::Newline; }
bool ah_letter(Wb w) { return w == Wb::ALetter || w == Wb::HebrewLetter; }
bool mid_num_let_q(Wb w) { return w == Wb::MidNumLet || w == Wb::SingleQuote; }

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The classes of one text, with the lookups of rule WB4: a character followed by Extend,
// Format or ZWJ characters acts as itself alone, except at the start and after a line break.
class Classes {
public:
    explicit Classes(std::u32string_view text) : text_(text) {
        wb_.reserve(text.size());
        for (char32_t c : text) wb_.push_back(wb_of(c));
    }
    Wb at(std::size_t i) const { return wb_[i]; }
    std::size_t size() const { return wb_.size(); }
    bool pictographic(std::size_t i) const {
        return u_hasBinaryProperty(static_cast<UChar32>(text_[i]), UCHAR_EXTENDED_PICTOGRAPHIC) != 0;
    }
    // The character that stands left of position `i` once WB4 has absorbed ignorable ones.
    std::size_t left_of(std::size_t i) const {
        if (i == 0) return kNone;
        std::size_t j = i - 1;
        while (ignorable(wb_[j])) {
            if (j == 0) return i - 1;
            --j;
        }
        return newline(wb_[j]) && j != i - 1 ? i - 1 : j;
    }
    // The first character at or after `i` that is not ignorable.
    std::size_t right_from(std::size_t i) const {
        while (i < wb_.size() && ignorable(wb_[i])) ++i;
        return i < wb_.size() ? i : kNone;
    }
    Wb class_at(std::size_t i) const { return i == kNone ? Wb::Other : wb_[i]; }

private:
    std::u32string_view text_;
    std::vector<Wb> wb_;
};

// Whether the default rules break between text[i - 1] and text[i] (0 < i < size).
bool breaks_before(const Classes& c, std::size_t i) {
    const Wb a = c.at(i - 1);
    const Wb b = c.at(i);
    if (a == Wb::CR && b == Wb::LF) return false;              // WB3
    if (newline(a) || newline(b)) return true;                 // WB3a, WB3b
    if (a == Wb::ZWJ && c.pictographic(i)) return false;       // WB3c
    if (a == Wb::WSegSpace && b == Wb::WSegSpace) return false;  // WB3d
    if (ignorable(b)) return false;                            // WB4
    const std::size_t l = c.left_of(i);
    const Wb left = c.class_at(l);
    const Wb before = c.class_at(c.left_of(l));
    const Wb after = c.class_at(c.right_from(i + 1));
    if (ah_letter(left) && ah_letter(b)) return false;  // WB5
    if (ah_letter(left) && (b == Wb::MidLetter || mid_num_let_q(b)) && ah_letter(after)) return false;  // WB6
    if (ah_letter(before) && (left == Wb::MidLetter || mid_num_let_q(left)) && ah_letter(b)) return false;  // WB7
    if (left == Wb::HebrewLetter && b == Wb::SingleQuote) return false;  // WB7a
    if (left == Wb::HebrewLetter && b == Wb::DoubleQuote && after == Wb::HebrewLetter) return false;  // WB7b
    if (before == Wb::HebrewLetter && left == Wb::DoubleQuote && b == Wb::HebrewLetter) return false;  // WB7c
    if (left == Wb::Numeric && b == Wb::Numeric) return false;  // WB8
    if (ah_letter(left) && b == Wb::Numeric) return false;      // WB9
    if (left == Wb::Numeric && ah_letter(b)) return false;      // WB10
    if (before == Wb::Numeric && (left == Wb::MidNum || mid_num_let_q(left)) && b == Wb::Numeric) return false;  // WB11
    if (left == Wb::Numeric && (b == Wb::MidNum || mid_num_let_q(b)) && after == Wb::Numeric) return false;  // WB12
    if (left == Wb::Katakana && b == Wb::Katakana) return false;  // WB13
    if ((ah_letter(left) || left == Wb::Numeric || left == Wb::Katakana || left == Wb::ExtendNumLet) &&
        b == Wb::ExtendNumLet)
        return false;  // WB13a
    if (left == Wb::ExtendNumLet && (ah_letter(b) || b == Wb::Numeric || b == Wb::Katakana)) return false;  // WB13b
    if (left == Wb::RegionalIndicator && b == Wb::RegionalIndicator) {  // WB15, WB16
        std::size_t run = 0;
        for (std::size_t k = l; k != kNone && c.class_at(k) == Wb::RegionalIndicator; k = c.left_of(k)) ++run;
        return run % 2 == 0;
    }
    return true;  // WB999
}

bool alphanumeric(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(u);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

std::vector<std::size_t> word_boundaries(std::u32string_view text) {
    std::vector<std::size_t> out{0};
    if (text.empty()) return out;
    const Classes classes(text);
    for (std::size_t i = 1; i < text.size(); ++i)
        if (breaks_before(classes, i)) out.push_back(i);
    out.push_back(text.size());
    return out;
}

Counts Counts::of(std::string_view text) {
    const std::u32string chars = utf8::decode(text);
    Counts counts;
    counts.characters = chars.size();
    for (char32_t c : chars)
        if (!u_isUWhiteSpace(static_cast<UChar32>(c))) ++counts.characters_without_spaces;
    const auto bounds = word_boundaries(chars);
    for (std::size_t s = 0; s + 1 < bounds.size(); ++s) {
        for (std::size_t i = bounds[s]; i < bounds[s + 1]; ++i) {
            if (alphanumeric(chars[i])) {
                ++counts.words;
                break;
            }
        }
    }
    return counts;
}

}  // namespace quorvant_engine::word_count
