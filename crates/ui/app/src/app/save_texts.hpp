/*
 * Holds the user-facing wording as compile-time views over string literals, so nothing is
 * allocated and a view stays valid for the whole run. Names in braces, such as {name} and {e}, are
 * holes the literal leaves open: code that shows the text has to supply a value under exactly that
 * name. The save dialog takes its filter label from here through i18n::words.
 */
#pragma once
// The messages of saving, closing and reverting documents, and of running commands by id.

#include <string_view>

namespace quorvant_ui::app::texts {

inline constexpr std::string_view kClosedBeforeSaved =
    "The document was closed before it could be saved.";
// With name "a.pdf" and e "disk full" this reads "Couldn't save a.pdf: disk full".
inline constexpr std::string_view kCouldntSave = "Couldn't save {name}: {e}";
// Tells of a half success: the save itself went through and only the reopening failed. There is no
// {name} hole here, just {e}.
inline constexpr std::string_view kSavedReopenFailed = "Saved, but reopening failed: {e}";
inline constexpr std::string_view kSaved = "Saved {name}";
inline constexpr std::string_view kReverted = "Reverted to the last saved version";
// The progress notice of a save or revert that takes a while.
inline constexpr std::string_view kSaving = "Saving {name}\u2026";
inline constexpr std::string_view kReverting = "Reverting {name}\u2026";
inline constexpr std::string_view kReloading = "Reloading {name}\u2026";
inline constexpr std::string_view kSplitting = "Splitting {name}\u2026";
inline constexpr std::string_view kExtracting = "Extracting pages from {name}\u2026";
inline constexpr std::string_view kEditingPages = "Changing the pages of {name}\u2026";
inline constexpr std::string_view kConvertingPdfa = "Converting {name} to PDF/A\u2026";
inline constexpr std::string_view kRunningScripts = "Running the form scripts of {name}\u2026";
// The label of an action rather than a progress text, hence no {name} and no ellipsis.
inline constexpr std::string_view kStopScripts = "Stop scripts";
inline constexpr std::string_view kFindingToRedact = "Finding text to redact in {name}\u2026";
inline constexpr std::string_view kApplyingRedactions = "Applying redactions to {name}\u2026";
inline constexpr std::string_view kRemovingHidden = "Removing hidden information from {name}\u2026";
inline constexpr std::string_view kSanitizing = "Sanitizing {name}\u2026";
inline constexpr std::string_view kFindingAddresses = "Finding web addresses in {name}\u2026";
inline constexpr std::string_view kScanningHidden = "Looking for hidden information in {name}\u2026";
inline constexpr std::string_view kExportingData = "Exporting data from {name}\u2026";
inline constexpr std::string_view kExportingOffice = "Exporting {name}\u2026";
inline constexpr std::string_view kBookmarksFromTags = "Making bookmarks from the headings of {name}\u2026";
inline constexpr std::string_view kAddingMarks = "Adding page marks to {name}\u2026";
inline constexpr std::string_view kCheckingAccessibility = "Reading the structure of {name}\u2026";
inline constexpr std::string_view kSigning = "Signing {name}\u2026";
inline constexpr std::string_view kAttachingFile = "Attaching a file to {name}\u2026";
inline constexpr std::string_view kTaggingText = "Tagging the text of {name}\u2026";
inline constexpr std::string_view kTaggingFields = "Tagging the form fields of {name}\u2026";
inline constexpr std::string_view kRewritingText = "Changing the text of {name}\u2026";
inline constexpr std::string_view kCouldntReload = "Couldn't reload {name}: {e}";
// Unlike kCouldntReload this carries no {e}: no error is reported, the reload was given up because
// the document had moved on meanwhile.
inline constexpr std::string_view kReloadOutdated =
    "{name} was saved or changed while it was being reloaded, so it was not reloaded.";
inline constexpr std::string_view kRevertOutdated =
    "{name} was saved or changed while it was being reverted, so it was not reverted.";
// Only the label: save_then gives the extension "pdf" separately, so translating this leaves the
// filter's matching unchanged.
inline constexpr std::string_view kPdfFilter = "PDF";
inline constexpr std::string_view kConvertFilter = "Images and text (converted to PDF)";

// Why a command id runs nothing: "`{command}` {when}".
inline constexpr std::string_view kCommandWhen = "`{command}` {when}";
// A fragment for the {when} hole of kCommandWhen, so it starts in lower case and has no full stop:
// command "file.x" gives "`file.x` is not available yet".
inline constexpr std::string_view kWhenMissing = "is not available yet";

// The title of a bookmark the user adds.
inline constexpr std::string_view kUntitled = "Untitled";

}  // namespace quorvant_ui::app::texts
