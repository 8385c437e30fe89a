/*
 * Holds the message text as compile-time string views over literals, so using one allocates
 * nothing and the text lives as long as the program. Some entries are whole sentences, some are
 * short labels, and some are lower-case fragments worded to follow a colon in another message. A
 * placeholder is matched by its name, so the names in braces must agree with those the caller
 * fills in.
 */
#pragma once
// The frame's messages in English: each is looked up with i18n::t when shown, and its named
// placeholders ("{name}") filled with i18n::fmt.

#include <string_view>

namespace quorvant_ui::app::texts {

inline constexpr std::string_view kAppName = "Kestrelon PDF";
// Begins with a space and a dash so that it can directly follow a name: "a.pdf" becomes "a.pdf —
// Kestrelon PDF". It spells out the application name again, so a change to kAppName has to be made
// here too.
inline constexpr std::string_view kTitleSuffix = " \u2014 Kestrelon PDF";
inline constexpr std::string_view kCombineFiles = "Combine files";
inline constexpr std::string_view kCouldntOpen = "Couldn't open {name}: {e}";
// Reads the same as kCouldntOpen but names its second placeholder {reason} instead of {e}, so the
// two are not interchangeable without changing the values passed.
inline constexpr std::string_view kCouldntOpenReason = "Couldn't open {name}: {reason}";
inline constexpr std::string_view kWorkerStopped =
    "Couldn't open {name}: the background worker stopped";
inline constexpr std::string_view kCouldntRead = "Couldn't read {name}: {e}";
inline constexpr std::string_view kCouldntFollow = "Couldn't follow linked PDF: {reason}";
inline constexpr std::string_view kCouldntRecover = "Couldn't recover {name}: {e}";
inline constexpr std::string_view kDocumentChanged =
    "The document changed while you were choosing a file, so nothing was changed.";
inline constexpr std::string_view kPickerBusy =
    "Another file dialog is still open. This one will open when it closes.";
inline constexpr std::string_view kPickerFailed =
    "Couldn't show the file picker. Please try again.";
// {m} sits inside parentheses with the full stop after them, so the text filled in reads best
// without its own final punctuation.
inline constexpr std::string_view kInternalError =
    "That didn't work: an internal error stopped it ({m}).";
inline constexpr std::string_view kIncorrectPassword = "Incorrect password. Try again.";
// With d = 3 and t = 12 this reads "Exporting… 3 of 12".
inline constexpr std::string_view kExporting = "Exporting\u2026 {d} of {t}";
inline constexpr std::string_view kUnknownError = "unknown error";
inline constexpr std::string_view kCouldntFit = "Couldn't fit the visible content: {e}";
// A fragment without capital or full stop, which fits the {e} of kCouldntFit: "Couldn't fit the
// visible content: the page took too long to draw, so the zoom was kept".
inline constexpr std::string_view kFitTooLong =
    "the page took too long to draw, so the zoom was kept";
inline constexpr std::string_view kCopyTextFailed = "Couldn't copy the text: it failed unexpectedly";
// A file name, not a sentence, so it keeps its extension.
inline constexpr std::string_view kDroppedName = "dropped.pdf";
inline constexpr std::string_view kTool = "Tool";
inline constexpr std::string_view kCommand = "Command";
// New PDFs made in memory.
inline constexpr std::string_view kCouldntCreate = "Couldn't create a PDF: {e}";
inline constexpr std::string_view kCouldntOpenResult = "Couldn't open the result: {e}";
inline constexpr std::string_view kNoClip = "The clipboard has no image or text";
// Another lower-case fragment, worded to stand after a colon as the {e} of a longer message.
inline constexpr std::string_view kNewDocumentGone = "the new document could not be opened";
inline constexpr std::string_view kChooseImages = "Choose images";
inline constexpr std::string_view kImagesFilter = "Images";
inline constexpr std::string_view kReadingImages = "Reading the images";
inline constexpr std::string_view kReadingFiles = "Reading the files";
inline constexpr std::string_view kCreatingFromImages = "Creating a PDF from images";
inline constexpr std::string_view kCreatingFromClipboard = "Creating a PDF from the clipboard";
inline constexpr std::string_view kConverting = "Converting {name}";
inline constexpr std::string_view kClipboardTitle = "Clipboard";
// Parts of the window that are not drawn yet.
inline constexpr std::string_view kSidePanelsUnavailable = "The side panels aren't available yet";
inline constexpr std::string_view kPageBoxUnavailable = "The page number box isn't available yet";
inline constexpr std::string_view kReadModeUnavailable = "Read mode isn't available yet";

}  // namespace quorvant_ui::app::texts
