#pragma once
// Pre-base vowel signs of nine Indic scripts (Devanagari, Bengali, Gurmukhi, Gujarati, Oriya,
// Tamil, Telugu, Kannada, Malayalam): spoken after their consonant cluster and stored so
// (logical order), but drawn before it, which is how many PDF pages store them (visual order).
// Pure functions; any thread may call them.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvant_edit::indic {

// The index just after the consonant cluster starting at `start` (consonant, optional nukta,
// then virama, optional joiner and consonant again, as long as the chain goes on); `start`
// itself when no consonant is there or `start` is past the end.
std::size_t cluster_end(std::u32string_view c, std::size_t start);

// Moves each pre-base vowel sign, with the signs that travel with it (candrabindu, anusvara,
// visarga), before the consonant cluster it follows.
std::string to_visual(std::string_view logical);

// Moves each pre-base vowel sign and its travelling signs back after the consonant cluster that
// follows it; a sign with no cluster after it stays where it is.
std::string to_logical(std::string_view visual);

} // namespace quorvant_edit::indic
