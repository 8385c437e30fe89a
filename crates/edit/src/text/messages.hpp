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

inline constexpr const char* kClippingText =
    "text used as a clipping path cannot be edited: its glyphs mask the artwork behind them";

inline constexpr const char* kNoParagraph = "a selected paragraph no longer exists";
inline constexpr const char* kNoLine = "a selected text line no longer exists";
inline constexpr const char* kMoveClipping =
    "text used as a clipping path cannot be moved in a group";
inline constexpr const char* kNoFont = "a selected paragraph has no font";
inline constexpr const char* kMoveVertical = "vertical text cannot be moved in a group";
inline constexpr const char* kNoArea = "a selected paragraph has no area";
inline constexpr const char* kNoAdvance = "a selected paragraph has no horizontal advance";
inline constexpr const char* kMoveTooLarge = "the paragraph move is too large";
inline constexpr const char* kOpMissing = "a selected text operation is missing";
inline constexpr const char* kBadSpacing = "a text operation has invalid spacing";
inline constexpr const char* kNoString = "a text operation has no string";
inline constexpr const char* kNotMovable = "a selected text operation cannot be moved";

} // namespace quorvant_edit::text::messages
