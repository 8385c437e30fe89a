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


inline constexpr const char* kSpaceInvalid = "the source font's space advance is invalid";
inline constexpr const char* kSourceCannotShow = "the source font cannot show the replacement text";
inline constexpr const char* kNiqqud =
    "Hebrew points (niqqud) can't be written into a PDF yet; type the text without them";
inline constexpr const char* kNoHebrewFont =
    "this text needs Quorvant's Hebrew fallback font (Noto Sans Hebrew), which this build doesn't "
    "include (to build it in, set MORVO_FONTS_DIR to a morvo-fonts checkout that has it)";
inline constexpr const char* kNoJapaneseFont =
    "this text needs Quorvant's Japanese fallback font, which this build doesn't include "
    "(official releases do; to build it in, set MORVO_FONTS_DIR to a morvo-fonts checkout)";
inline constexpr const char* kEmptyText = "replacement text is empty";
inline constexpr const char* kGlyphTooComplex = "the {} fallback glyph U+{:04X} is too complex";
inline constexpr const char* kNoGlyphFor =
    "the {} fallback font has no glyph for {} (U+{:04X}), and no fallback face covers the text; "
    "choose a font that has it (Load font\u2026 or Installed fonts\u2026), or use an official "
    "release, which includes Quorvant's fallback fonts (to build them in, set MORVO_FONTS_DIR to "
    "a morvo-fonts checkout)";
inline constexpr const char* kNoFallbackFor =
    "the paragraph's font has no glyph for {} (U+{:04X}) and this build has no fallback font for "
    "it; choose a font that has it (Load font\u2026 or Installed fonts\u2026), or use an official "
    "release, which includes Quorvant's fallback fonts (to build them in, set MORVO_FONTS_DIR to "
    "a morvo-fonts checkout)";
inline constexpr const char* kNeitherCanShow = "\"{}\" has characters neither {} nor {} can show";
inline constexpr const char* kFallbackCannotShow = "\"{}\" can't be shown by the {} fallback";
inline constexpr const char* kNoLineOfPage = "page {} has no line {}";
inline constexpr const char* kContentChanged = "the page's content changed";

} // namespace quorvant_edit::text::messages
