#pragma once
// The English texts of printing that the window shows (looked up in the catalog when shown).

#include <string_view>

namespace quorvant_ui::workflows::print_ui::texts {

// The dialog while the print PDF is made, and while no printer listing has come in.
inline constexpr std::string_view kPreparing = "Preparing the print\u2026";
inline constexpr std::string_view kLookingForPrinters = "Looking for printers\u2026";
inline constexpr std::string_view kCouldntList = "Couldn't list the printers";
inline constexpr std::string_view kPreparingPage = "Preparing page {k} of {n}";
inline constexpr std::string_view kStop = "Stop";
// The progress line while a job runs.
inline constexpr std::string_view kSending = "Sending to {printer}\u2026";
// The outcome of a job.
inline constexpr std::string_view kSentWithMessage = "Sent to {printer}: {msg}";
inline constexpr std::string_view kSent = "Sent to {printer}";
inline constexpr std::string_view kStoppedUnexpectedly = "the print job stopped unexpectedly";
inline constexpr std::string_view kCouldntStart = "Couldn't start printing. Please try again.";
// Saving the print PDF.
inline constexpr std::string_view kSaved = "Saved the print-ready PDF to {path}";
inline constexpr std::string_view kCouldNotSave = "Could not save: {e}";

}  // namespace quorvant_ui::workflows::print_ui::texts
