#pragma once
// The break rule of CJK text: between two adjacent characters of which at least one is CJK a
// line may break, except before closing punctuation and small kana and after opening
// punctuation and currency signs (the Japanese kinsoku rule, in the program's own lists).

namespace quorvant_edit::linebreak {

// Whether a line may break between `before` and `after`. Text with no CJK character on either
// side never breaks here; its breaking is by spaces.
bool between(char32_t before, char32_t after);

} // namespace quorvant_edit::linebreak
