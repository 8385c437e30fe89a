/*
 * Holds the organize view's English wording as compile-time string views over literals, which live
 * for the whole program, so a view can be kept without copying. Names in braces are plain
 * characters here; whoever shows such a text must fill them in under exactly the same names.
 */
#pragma once
// The organize view's visible texts, in one place.

#include <string_view>

namespace quorvant_ui::canvas::organize::texts {

inline constexpr std::string_view kPageOf = "Page {p} of {n}";
// Singular and plural are separate whole sentences, so a count of 1 reads "1 page selected" and 3
// reads "3 pages selected".
inline constexpr std::string_view kPagesSelectedOne = "{n} page selected";
inline constexpr std::string_view kPagesSelectedMany = "{n} pages selected";
inline constexpr std::string_view kDragOne = "{n} page";
inline constexpr std::string_view kDragMany = "{n} pages";
// {label} takes the page's label as text, not a number: "iv" gives "Page iv".
inline constexpr std::string_view kCell = "Page {label}";
inline constexpr std::string_view kCheckbox = "Select page {label}";
inline constexpr std::string_view kInsertBefore = "Insert a file before page {label}";
inline constexpr std::string_view kInsertAtEnd = "Insert a file at the end";
inline constexpr std::string_view kRotateLeft = "Rotate page {label} counterclockwise";
inline constexpr std::string_view kRotateRight = "Rotate page {label} clockwise";
inline constexpr std::string_view kDeletePage = "Delete page {label}";
// The toolbar.
inline constexpr std::string_view kMoveEarlier = "Move earlier";
inline constexpr std::string_view kMoveLater = "Move later";
inline constexpr std::string_view kClose = "Close";
inline constexpr std::string_view kBackToDocument = "Back to the document";
inline constexpr std::string_view kSavePages = "Save pages";
inline constexpr std::string_view kSaveTip = "Save these pages as one PDF";
inline constexpr std::string_view kNoChanges = "No changes to save";
inline constexpr std::string_view kLarger = "Larger pages";
inline constexpr std::string_view kSmaller = "Smaller pages";
inline constexpr std::string_view kResetSize = "Reset page size";
// The page menu.
inline constexpr std::string_view kExtract = "Extract pages";
inline constexpr std::string_view kSplit = "Split document\u2026";
inline constexpr std::string_view kReplace = "Replace pages\u2026";
inline constexpr std::string_view kCut = "Cut";
inline constexpr std::string_view kCopy = "Copy";
inline constexpr std::string_view kPasteAfter = "Paste after";

}  // namespace quorvant_ui::canvas::organize::texts
