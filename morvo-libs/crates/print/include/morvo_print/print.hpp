#pragma once
// The client side of the printing system: its destinations (lpstat), the driver options of a
// destination (its PPD file and lpoptions) and job submission (lp). Only the printing system's
// command-line tools and PPD files are used; no printing library is linked. Every function is
// stateless and may run on any thread.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvo_print/process.hpp"
#include "quorvant_core/result.hpp"

namespace morvo_print {

// One print destination.
struct Printer {
    std::string name;         // the queue name exactly as the printing system prints it
    std::string description;  // trimmed, at most 256 characters; empty when unknown
    bool is_default = false;  // equals the printing system's default destination byte for byte

    friend bool operator==(const Printer&, const Printer&) = default;
};

// One driver option.
struct PrinterOption {
    std::string key;    // the main keyword without "*"; always an option word
    std::string label;  // at most 256 characters, unless a translation replaced it
    std::string group;  // the label of the group it opened in; empty outside any group
    std::vector<std::pair<std::string, std::string>> choices;  // (value, label), at most 400
    std::string default_value;  // after parsing always one of the choice values

    friend bool operator==(const PrinterOption&, const PrinterOption&) = default;
};

// Keys with controls of their own in the print dialog: never offered as driver options and never
// sent as "-o" options. The comparison is exact.
inline constexpr std::array<std::string_view, 6> RESERVED_KEYS = {
    "Duplex", "Collate", "PageSize", "PageRegion", "ImageableArea", "PaperDimension"};
bool is_reserved(std::string_view key);

// 1 to 64 bytes of printable ASCII without space, double quote, "/", ":" or "=".
bool is_option_word(std::string_view text);

inline constexpr std::size_t kMaxLabelChars = 256;
inline constexpr std::size_t kMaxOptions = 400;
inline constexpr std::size_t kMaxChoices = 400;

// (name, label), both slices of `text`: split at the first "/" and trimmed; a missing or blank
// label is the name.
std::pair<std::string_view, std::string_view> name_label(std::string_view text);

// "lpstat" with `args`, in the C locale and with SOFTWARE set, not yet started.
Command lpstat_with(std::vector<std::string> args);

// The destinations in output order: those of `lpstat -l -p -d` first, then those only
// `lpstat -e` names. Never fails: a printing system that cannot be reached gives an empty list.
// Each lpstat run is limited to 10 seconds; one that does not answer in time counts as one that
// could not be started, so a hanging scheduler cannot hold the caller.
std::vector<Printer> printers();
// As `printers`, but nothing when the first lpstat run could not be started or did not answer
// in time, so that a caller can tell "no printers" from "the printing system did not answer".
std::optional<std::vector<Printer>> listed_printers();
inline constexpr std::chrono::milliseconds kLpstatLimit{10'000};

std::vector<Printer> printers_parsed(std::string_view lpstat_text,
                                     std::optional<std::string_view> lpstat_e_text);
std::vector<Printer> parse_lpstat(std::string_view text);
std::vector<std::string> parse_lpstat_e(std::string_view text);
// (key, currently chosen value) of every line of `lpoptions -p NAME -l` with a starred word.
std::vector<std::pair<std::string, std::string>> parse_lpoptions(std::string_view text);

// The text of a PPD file: UTF-8 as it is, anything else read as ISO-8859-1.
std::string ppd_text(std::string_view bytes);
std::vector<PrinterOption> parse_ppd(std::string_view text);

// `text` cut to at most `max` characters, never inside one (the text is UTF-8).
std::string_view cut_chars(std::string_view text, std::size_t max);
// `text` without Unicode white space at either end.
std::string_view trim(std::string_view text);
// Lines end at a line feed; the line feed and one carriage return before it are not part of the
// line, and a last line without a line feed still counts.
std::vector<std::string_view> lines(std::string_view text);
// The pieces between runs of Unicode white space.
std::vector<std::string_view> words(std::string_view text);

enum class Duplex : std::uint8_t { OneSided, LongEdge, ShortEdge };

// Everything lp is told besides the document.
struct Job {
    std::string title;  // always sent, also when empty
    std::vector<std::pair<std::string, std::string>> options;  // sent after the fixed ones
    std::optional<std::string> printer;  // absent: the printing system's default destination
    std::uint32_t copies = 1;
    bool collate = false;
    bool fit_to_page = false;
    bool monochrome = false;
    std::optional<Duplex> sides;  // absent: the printer's own default
};

// The argument list for lp; option pairs that are not both option words, or whose key is
// reserved, are left out.
std::vector<std::string> lp_args(const Job& job);

// How long lp may take to accept a job before it is ended as one the spooler never answered.
inline constexpr std::chrono::milliseconds kLpLimit{5 * 60 * 1000};
inline constexpr std::string_view kLpCancelled = "the print job was cancelled";
inline constexpr std::string_view kLpNoAnswer = "the print spooler did not answer";

// Pipes `pdf` into lp on a thread named "print job" while the calling thread reads lp's output;
// returns lp's job message or an error text. Blocks until lp has exited and the writer has been
// joined. The document is written straight from `pdf`, never copied. When `stop` becomes true
// (looked at ten times a second), lp is ended and the error is kLpCancelled; an lp still running
// after `limit` is ended with the error kLpNoAnswer.
quorvant_core::Result<std::string, std::string> submit_with_progress(
    std::span<const std::uint8_t> pdf, const Job& job, const std::atomic<bool>* stop = nullptr,
    std::chrono::milliseconds limit = kLpLimit);

// lp's standard output as the job message: trimmed, without a trailing "(0 file(s))".
std::string job_message(std::string_view bytes);

}  // namespace morvo_print
