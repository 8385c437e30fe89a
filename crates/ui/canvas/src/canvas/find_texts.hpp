/*
 * Holds the English wording of the find bar as compile-time string views. Those with names in
 * braces are format templates, so the code that fills them must pass arguments of the same names.
 */
#pragma once
// The find bar's visible texts, in one place.

#include <string_view>

namespace quorvant_ui::canvas::find::texts {

inline constexpr std::string_view kFieldHint = "Find text";
inline constexpr std::string_view kCount = "{c} of {n}{more}";
inline constexpr std::string_view kSearching = "Searching\u2026 {s}/{p}";
inline constexpr std::string_view kNoMatches = "No matches";
// tip_with fills in `key`, here with the Shift form of the shortcut.
inline constexpr std::string_view kPrevious = "Previous ({key})";
inline constexpr std::string_view kNext = "Next ({key})";
inline constexpr std::string_view kOptions = "Find options";
inline constexpr std::string_view kWholeWords = "Whole words only";
inline constexpr std::string_view kCaseSensitive = "Case-sensitive";
inline constexpr std::string_view kClose = "Close (Esc)";

}  // namespace quorvant_ui::canvas::find::texts
