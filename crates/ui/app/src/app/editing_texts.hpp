/*
 * Gives the user-facing English sentences as compile-time constants, with named slots in braces
 * that are filled at run time. The sentence itself is what i18n::t receives, so rewording one here
 * also changes the key its translation is looked up by. Callers translate first and fill the slots
 * afterwards, which lets a translation move a slot but requires it to keep the slot's name.
 */
#pragma once
// The messages of running commands, applying edits, committing typing, the page clipboard and
// camera pages (looked up through i18n::t like every other message of the frame).

#include <string_view>

namespace quorvant_ui::app::texts {

// {m} takes the error text that the guard in execute() returned, or texts::kUnknownError when that
// text is empty.
inline constexpr std::string_view kHandlerFailed =
    "That didn't work: an internal error stopped it ({m}). Your documents are unchanged.";
inline constexpr std::string_view kNotAvailable = "{label} isn't available yet";

// Why a command is disabled.
inline constexpr std::string_view kNothingToUndo = "Nothing to undo";
inline constexpr std::string_view kNothingToRedo = "Nothing to redo";
// With no active tab this wins over the security, form and mark reasons, which describe an open
// document; undo and redo are answered before it.
inline constexpr std::string_view kOpenDocumentFirst = "Open a document first";
// Shared by the Assemble, Modify and Annotate conditions, so the wording has to fit all three.
inline constexpr std::string_view kSecurityNoChange =
    "The document's security settings don't allow this change";
inline constexpr std::string_view kSecurityNoCopy =
    "The document's security settings don't allow copying text and images";
inline constexpr std::string_view kSecurityNoPrint =
    "The document's security settings don't allow printing";
inline constexpr std::string_view kNoFillableFields =
    "This document has no form fields you can fill in";
inline constexpr std::string_view kNoCommentsToFlatten = "This document has no comments to flatten";
inline constexpr std::string_view kNoFieldsToFlatten = "This document has no form fields to flatten";
inline constexpr std::string_view kNoRedactionMarks =
    "There are no redaction marks (mark text, areas or pages first)";
// {kind} takes one of the three nouns below, translated on its own first: a watermark command
// gives "This document has no watermark to change".
inline constexpr std::string_view kNoMarkToChange = "This document has no {kind} to change";
// The starting choice in disabled_message(), kept unless the mark is a watermark or a background.
inline constexpr std::string_view kMarkHeaderFooter = "header or footer";
inline constexpr std::string_view kMarkWatermark = "watermark";
inline constexpr std::string_view kMarkBackground = "background";
// Takes precedence over kNotProtected when the document does not allow its security to be changed.
inline constexpr std::string_view kReadOnly = "{name} is read-only";
inline constexpr std::string_view kNotProtected = "This document isn't password-protected";
inline constexpr std::string_view kNoRestrictions = "This document has no restrictions to lift";
inline constexpr std::string_view kTwoPageFirst =
    "Switch to two-page view first to show the cover page";

// Applying edits and history.
inline constexpr std::string_view kEditFailed = "{label} failed: {e}";
// Why an edit reached a document that is being saved or reverted.
inline constexpr std::string_view kBusy = "the document is being saved or reverted; try again when that is done";
inline constexpr std::string_view kUndid = "Undid {label}";
inline constexpr std::string_view kRedid = "Redid {label}";
inline constexpr std::string_view kFieldUndrawable =
    "This field's font can't draw \u201c{c}\u201d ({code}), so Kestrelon PDF shows ? in its "
    "place. The value is saved, and other PDF viewers redraw the field from it.";
inline constexpr std::string_view kTextUndrawable =
    "The fonts Kestrelon PDF writes with can't draw \u201c{c}\u201d ({code}), so it shows as ? "
    "in every PDF viewer. The text is saved.";
inline constexpr std::string_view kDraftUndrawable =
    "The PDF text fonts can't draw \u201c{c}\u201d ({code}). Choose supported text.";

// The page clipboard.
inline constexpr std::string_view kNeedOnePage = "A document needs at least one page: copy instead";
inline constexpr std::string_view kCopied = "Copied {what}";
inline constexpr std::string_view kCut = "Cut {what}";
inline constexpr std::string_view kOnePage = "1 page";
// The singular has its own constant because filling {n} cannot change the noun: 3 gives "3 pages",
// but 1 would give "1 pages".
inline constexpr std::string_view kPages = "{n} pages";
inline constexpr std::string_view kCopyFirst = "Copy or cut pages first";

// Camera pages.
inline constexpr std::string_view kEnhanceCamera = "Enhance camera image";

}  // namespace quorvant_ui::app::texts
