#pragma once
// The recognisers of personal data that find-and-redact looks for in page texts (telephone
// numbers, e-mail addresses, card numbers, US social security numbers, dates), the pieces
// they share, and the reading of a word-list text. Pure functions: no state, no failure, no
// logging.
//
// A text is a sequence of Unicode scalar values addressed by character index; every position
// and length here counts characters, never bytes. A recogniser answers whether a match starts
// at one position; the caller walks the positions itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_redact::patterns {

using Text = std::u32string_view;

// `length` means something only when `matched`.
struct Match {
    bool matched = false;
    std::size_t length = 0;
    friend bool operator==(const Match&, const Match&) = default;
};

// A digit run: where it ends (exclusive) and how many digits it holds.
struct Run {
    std::size_t end = 0;
    std::size_t digits = 0;
    friend bool operator==(const Run&, const Run&) = default;
};

// The recognisers; `start` must be below the text's length.
Match phone(Text text, std::size_t start);
Match email(Text text, std::size_t start);
Match credit_card(Text text, std::size_t start);
Match ssn(Text text, std::size_t start);
Match date(Text text, std::size_t start);

// A month name (full names of five languages before their abbreviations) at `index`.
Match month(Text text, std::size_t index);
// `word` (UTF-8) at `index`, both sides lower-cased, not followed by a letter; the length is
// the word's number of characters.
Match word_at(Text text, std::size_t index, std::string_view word);
// Whether a telephone label ("Tel:", "Fax.", "Handy" …) stands right before `index`.
bool labelled(Text text, std::size_t index);
// Digits from `start` joined by the `separators`, within `max` characters.
Run digit_run(Text text, std::size_t start, std::u32string_view separators, std::size_t max);
// Whether more digits follow the character at `index` past spaces, "-", ".", "(" and ")".
bool run_continues(Text text, std::size_t index);
// Whether the character can be part of an e-mail address word: letters and digits, except
// those of scripts written without spaces between words.
bool address_char(char32_t c);

// The entries of a word-list text: its lines trimmed of white space, at most 256 characters
// each, blank and repeated ones dropped, at most 1000, in text order.
std::vector<std::string> word_list(std::string_view text);
inline constexpr std::size_t kMaxWords = 1000;
inline constexpr std::size_t kMaxWordChars = 256;

// The recogniser of a kind: 0 phone, 1 email, 2 credit_card, 3 ssn, 4 date; none past them.
using Recogniser = Match (*)(Text, std::size_t);
Recogniser recogniser(std::uint8_t kind);
inline constexpr std::uint8_t kKinds = 5;

// Whether a character is Unicode white space (the White_Space property).
bool white_space(char32_t c);
// UTF-8 as characters; a byte that starts no valid sequence becomes U+FFFD.
std::u32string decode(std::string_view utf8);
// Characters as UTF-8.
std::string encode(Text text);

}  // namespace quorvant_redact::patterns
