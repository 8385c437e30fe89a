#pragma once
// The spooler calls the window makes: sending a job to lp, and reading a destination's driver
// options (its PPD file, translated into the interface language, with lpoptions' current
// choices), each with a bounded wait on the printing system.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvo_print/print.hpp"
#include "morvo_print/process.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_print/error.hpp"

namespace quorvant_print::spool {

// lp's job message, or its error text as PrintError::Spool. Blocks until lp has exited; `stop`
// turning true, or five minutes without an answer, ends lp (morvo_print::submit_with_progress).
quorvant_core::Result<std::string, PrintError> submit_with_progress(
    std::span<const std::uint8_t> pdf, const morvo_print::Job& job,
    const std::atomic<bool>* stop = nullptr);

// The driver options of destination `name` ("queue" or "queue/instance") for the interface
// language `language` ("de", "pt-BR", "zh-Hans"). `command` is the prepared lpoptions command;
// "-p", the name and "-l" are added to it and it runs for at most 10 seconds. Never fails: an
// unacceptable name gives an empty list without running anything, and a failing or slow
// lpoptions leaves the file's defaults. When the PPD file cannot be read (a user outside the
// group that may read the scheduler's PPD files), the options are built from lpoptions' own
// listing instead, without groups or translations.
std::vector<morvo_print::PrinterOption> printer_options_via_within(std::string_view name,
                                                                   morvo_print::Command command,
                                                                   std::string_view language);
// The same with another limit for lpoptions.
std::vector<morvo_print::PrinterOption> printer_options_via_within(
    std::string_view name, morvo_print::Command command, std::string_view language,
    std::chrono::milliseconds limit);

// Runs `command` within `limit`; see morvo_print::output_within.
quorvant_core::Result<std::string, std::string> output_within(const morvo_print::Command& command,
                                                              std::chrono::milliseconds limit);

inline constexpr std::chrono::milliseconds kLpoptionsLimit{10'000};
inline constexpr std::size_t kMaxPpdBytes = 16u << 20;

// "queue" or "queue/instance", each 1 to 64 bytes of printable ASCII without double quote, "/",
// ":", "=" or backslash, and neither "." nor "..".
bool is_destination_name(std::string_view name);

// The folder of the scheduler's PPD files: $CUPS_SERVERROOT/ppd when that is set, else
// /etc/cups/ppd.
std::string ppd_folder();

// Options from the listing of `lpoptions -p NAME -l`: each line's key and label, its words as
// choices (the starred one the default), no group; the parsers' rules for option words,
// reserved keys and limits apply.
std::vector<morvo_print::PrinterOption> options_from_lpoptions(std::string_view text);

// Replaces labels and groups by the file's translations for `language`; `ppd` is the file's raw
// bytes. Nothing changes for "en" or when the file has no lines for the language.
void translate(std::vector<morvo_print::PrinterOption>& options, std::string_view ppd,
               std::string_view language);

}  // namespace quorvant_print::spool
