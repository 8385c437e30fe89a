#pragma once
// Right-to-left text between the order it is read in (logical) and the order it is drawn in
// (visual, leftmost glyph first), one line at a time. A base character and the combining marks
// after it travel together, and the five bracket pairs are mirrored where a run turns round.
// Pure functions on UTF-8 text; any thread may call them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_edit::bidi {

// One base character and the marks that follow it.
struct Cluster {
    // The class of the base character; the numbers are fixed.
    enum class Class : std::uint8_t { Rtl = 0, Ltr = 1, Digit = 2, Neutral = 3 };

    std::string text;
    Class cls = Class::Neutral;

    // A copy whose first character is swapped for its partner among ( ) < > [ ] { } « »;
    // every other cluster comes back unchanged. The class stays.
    Cluster mirror() const;

    friend bool operator==(const Cluster&, const Cluster&) = default;
};

// The class of one character: digits 0-9 and the Arabic-Indic ones; the right-to-left blocks
// (Hebrew to Arabic Extended, the presentation forms and the right-to-left supplementary
// planes); letters with the Alphabetic property elsewhere; everything else neutral.
Cluster::Class class_of(char32_t c);

// Combining marks that stay with the character before them (Latin combining diacritics,
// Hebrew points and cantillation, Arabic harakat and Quranic marks, combining half marks).
bool is_mark(char32_t c);

// The text cut into clusters; a mark at the very start forms a cluster of its own.
std::vector<Cluster> clusters(std::string_view text);

// Whether the round, square and curly brackets of the text pair up and nest.
bool balanced(std::string_view text);

// Whether more right-to-left letters than left-to-right ones are in the text (marks, digits and
// neutrals count for neither; a tie is left-to-right).
bool rtl_base(std::string_view text);

// One candidate logical order for clusters shown in visual order. `rtl` is the base direction;
// variant 1 lets a run cross neutrals freely, variant 0 stops it between a letter and a digit
// (right-to-left base) or at a digit (left-to-right base).
std::string reading(const std::vector<Cluster>& shown, bool rtl, int variant);

// Logical to visual. Directional formatting characters are removed; a text without
// right-to-left letters comes back as it then is, without running the bidirectional algorithm.
std::string to_visual(std::string_view logical);

// Visual to logical: the reading whose visual order gives the line back, with brackets that
// pair up where one exists.
std::string to_logical(std::string_view visual);

} // namespace quorvant_edit::bidi
