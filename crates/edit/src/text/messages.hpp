#pragma once
// The texts the page text reader and writer refuse with.

namespace quorvant_edit::text::messages {

inline constexpr const char* kTextTooLarge = "the page's text is too large to read";
inline constexpr const char* kNestedTooDeeply =
    "the page's graphics states are nested too deeply to read";
inline constexpr const char* kContentTooLarge = "the page content is too large to read: {}";
inline constexpr const char* kDamaged =
    "the page content is damaged, so this text can't be rewritten";

inline constexpr const char* kEncodingCyclic = "the text encoding is cyclic";
inline constexpr const char* kEncodingInvalid = "the text encoding is invalid";
inline constexpr const char* kWritingModeInvalid = "the text writing mode is invalid";
inline constexpr const char* kEncodingTooLarge =
    "the text encoding cannot be decoded within its size limit";
inline constexpr const char* kEncodingTooDeep = "the text encoding is nested too deeply";

}  // namespace quorvant_edit::text::messages
