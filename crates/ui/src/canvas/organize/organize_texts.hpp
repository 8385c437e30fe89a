/*
 * Holds the organize view's strings as compile-time constants. The names in braces, such as {n} or
 * {label}, are placeholders that must be filled in before a text is shown, so renaming one here
 * means renaming it where it is filled.
 */
#pragma once
// The organize view's visible texts, in one place.

#include <string_view>

namespace quorvant_ui::canvas::organize::texts {

inline constexpr std::string_view kPageOf = "Page {p} of {n}";
// Singular and plural are separate whole texts; a count of 1 belongs here.
inline constexpr std::string_view kPagesSelectedOne = "{n} page selected";
inline constexpr std::string_view kPagesSelectedMany = "{n} pages selected";
inline constexpr std::string_view kDragOne = "{n} page";
inline constexpr std::string_view kDragMany = "{n} pages";
inline constexpr std::string_view kCell = "Page {label}";
inline constexpr std::string_view kCheckbox = "Select page {label}";
inline constexpr std::string_view kInsertBefore = "Insert a file before page {label}";
inline constexpr std::string_view kInsertAtEnd = "Insert a file at the end";

}  // namespace quorvant_ui::canvas::organize::texts
