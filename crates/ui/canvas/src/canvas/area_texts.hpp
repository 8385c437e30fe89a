/*
 * Holds each message as a constexpr view of a string literal, so no text is built or owned here
 * and a view stays valid for the whole run. Words in braces, such as {rev} or {who}, are slots for
 * the code that shows the message, and a renamed slot has to be renamed there too. Counted texts
 * come in pairs, one wording for exactly 1 and one for other counts, 0 included. Button labels
 * stand apart from the messages, though some messages mention a button by name.
 */
#pragma once
// The document area's visible texts, in one place.

#include <string_view>

namespace quorvant_ui::canvas::texts {

// Names the Reload button in its wording, so a change to kReload has to be made here as well.
inline constexpr std::string_view kFileChanged =
    "This file changed on disk. Reload shows the new version and drops your unsaved changes; "
    "Save replaces it with this version.";
inline constexpr std::string_view kSnapshotRevision =
    "You are viewing revision {rev} of \u201c{from}\u201d. It is a snapshot: changes here won't "
    "affect the original.";
// Uses the same two slots as kSnapshotRevision but in the opposite order, so they must be filled
// by name: by position, revision 3 of a.pdf would come out with the number and the file name
// swapped.
inline constexpr std::string_view kSnapshotSigned =
    "You are viewing the signed version of \u201c{from}\u201d (revision {rev}). It is a snapshot: "
    "changes here won't affect the original.";
inline constexpr std::string_view kCertifiedBy = "Certified by {by}";
inline constexpr std::string_view kCertifierWithIssuer = "{who}, certificate issued by {issuer}.";
inline constexpr std::string_view kCertifierUnknownIssuer =
    "{who}, certificate issued by an unknown issuer.";
inline constexpr std::string_view kSignatureInvalid = "At least one signature is invalid.";
inline constexpr std::string_view kSignatureProblems = "At least one signature has problems.";
inline constexpr std::string_view kSignaturesValid = "Signed and all signatures are valid.";
inline constexpr std::string_view kScriptsOff =
    "This form's scripts are turned off because one ran too long. Reopen the document to run "
    "them again.";
inline constexpr std::string_view kSecured =
    "This document is secured. Some changes are restricted by its security settings.";
// Both slots take a whole counted phrase, not a bare number. With 1 page and 12 fields they are
// filled from kPageOne and kFieldMany, and the line ends "1 page, 12 fields."
inline constexpr std::string_view kXfaLaidOut =
    "Dynamic XFA form laid out from its template: {pages}, {fields}.";
inline constexpr std::string_view kPageOne = "{n} page";
inline constexpr std::string_view kPageMany = "{n} pages";
inline constexpr std::string_view kFieldOne = "{n} field";
inline constexpr std::string_view kFieldMany = "{n} fields";
inline constexpr std::string_view kXfaDynamic =
    "This is a dynamic XFA form, which Kestrelon PDF can't display yet. What you see is the "
    "file's placeholder page.";
inline constexpr std::string_view kXfaStatic =
    "XFA form: its fields and its XFA data are kept in step, so other viewers show what you "
    "fill in.";
// Reads correctly for a count of 1 only; other counts need kFormFields.
inline constexpr std::string_view kFormFieldOne =
    "This document contains {n} interactive form field.";
inline constexpr std::string_view kFormFields =
    "This document contains {n} interactive form fields.";
inline constexpr std::string_view kUnrunScripts =
    "This form has scripts for events that aren't run: {list}";
inline constexpr std::string_view kRepaired =
    "This file was damaged and has been repaired. Saving keeps the repaired version.";

inline constexpr std::string_view kDismiss = "Dismiss";
inline constexpr std::string_view kReload = "Reload";
inline constexpr std::string_view kClose = "Close";
inline constexpr std::string_view kSignaturePanel = "Signature panel";
inline constexpr std::string_view kHideHighlights = "Hide field highlights";
inline constexpr std::string_view kHighlightFields = "Highlight fields";
inline constexpr std::string_view kJsConsole = "JavaScript Console";
inline constexpr std::string_view kSecuritySettings = "Security settings";
inline constexpr std::string_view kUnlock = "Unlock\u2026";
inline constexpr std::string_view kDontShowAgain = "Don't show again";
inline constexpr std::string_view kDetails = "Details";

inline constexpr std::string_view kNoPages = "This document has no pages.";
// The size is in pixels of the copied picture, not in page units, so the same area gives larger
// numbers at a higher zoom.
inline constexpr std::string_view kSnapshotCopied =
    "The selected area has been copied ({w} \u00d7 {h} pixels)";
inline constexpr std::string_view kSnapshotFailed = "Couldn't take the snapshot: {e}";
inline constexpr std::string_view kUnsupportedAction = "This PDF uses the unsupported {s} action.";

}  // namespace quorvant_ui::canvas::texts
