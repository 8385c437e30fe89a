#pragma once
// The Print dialog's state between frames, and the two values it turns into: the settings the
// print PDF is made from and the job that goes to the printing system with it. The dialog edits
// the draft field by field; opening the dialog rebuilds it (the application's open_print).

#include "morvo_print/print.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_print/range.hpp"
#include "quorvant_print/settings.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_ui::workflows::print_ui::draft {

// The print mode tab; the number is the stored value.
enum class PrintMode : std::uint8_t { Size = 0, Poster = 1, Multiple = 2, Booklet = 3, Label = 4 };

// Which pages print.
enum class PageChoice : std::uint8_t { All = 0, CurrentPage = 1, Pages = 2, SelectedPages = 3 };

// The unit the dialog shows page sizes in, in the order of the units preference.
enum class LengthUnit : std::uint8_t { In = 0, Mm = 1, Cm = 2, Pt = 3 };

// `points` in `unit`.
double from_points(double points, LengthUnit unit);

// The message `settings` gives for cut and stack on two-sided sheets, untranslated.
inline constexpr std::string_view kCutAndStackTwoSided =
    "Cut and stack needs Two-sided: Off. Print single-sided sheets.";

struct PrintDraft {
    // Destination.
    std::vector<morvo_print::Printer> printers;
    std::optional<std::string> printer;  // queue name; absent: "Save as PDF"
    bool printer_chosen = false;         // the user picked the destination
    // No listing of the printing system has come in since the dialog opened, and none was
    // known before: the dialog says it is still looking.
    bool looking_for_printers = false;

    // Copies and job options.
    std::uint32_t copies = 1;
    bool collate = true;
    bool grayscale = false;
    std::optional<morvo_print::Duplex> two_sided;  // absent: the printer's default
    std::size_t paper = 0;                         // row of PAPERS; 0 is US Letter
    std::optional<std::size_t> paper_before_label;

    // Pages.
    PageChoice range = PageChoice::All;
    std::string range_text;
    std::vector<std::uint64_t> selected_pages;  // ascending
    std::uint64_t current_page = 0;
    quorvant_print::range::Subset subset = quorvant_print::range::Subset::All;
    bool reverse = false;

    // Mode and its parameters.
    PrintMode mode = PrintMode::Size;
    quorvant_print::settings::SizeMode size_mode = quorvant_print::settings::SizeMode::fit();
    double custom_scale = 100.0;  // percent
    double tile_scale = 200.0;    // percent
    double overlap = 18.0;        // points
    bool cut_marks = true;
    std::size_t pages_per_sheet = 2;
    quorvant_print::settings::PageOrder page_order = quorvant_print::settings::PageOrder::Horizontal;
    bool page_border = false;
    bool auto_rotate = true;
    quorvant_print::settings::BookletSubset booklet_subset =
        quorvant_print::settings::BookletSubset::Both;
    quorvant_print::settings::Binding binding = quorvant_print::settings::Binding::Left;
    bool upside_down = false;
    std::vector<std::optional<quorvant_print::settings::LabelArea>> label_areas;
    std::optional<std::vector<std::uint64_t>> label_pages;
    quorvant_print::settings::Orientation orientation = quorvant_print::settings::Orientation::Auto;
    quorvant_print::settings::Content content =
        quorvant_print::settings::Content::DocumentAndMarkups;
    bool as_image = false;
    double image_dpi = 300.0;

    // Preview.
    LengthUnit unit = LengthUnit::In;
    std::size_t preview_sheet = 0;

    // Driver options.
    std::optional<std::pair<std::string, std::vector<morvo_print::PrinterOption>>> options;
    std::optional<std::string> options_wanted;
    std::optional<std::string> options_request;
    std::map<std::string, std::string> option_choices;  // key → chosen value
    bool options_open = false;

    // The print PDF is being made off the frame: the dialog waits, its primary action off.
    bool preparing = false;
    // While preparing: the pages drawn or sheets placed so far and in all, once reported.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> preparing_step;

    // The settings of the print PDF for a document of `page_count` pages labelled `labels`, or
    // the message for the user: the cut-and-stack text untranslated (the caller translates it),
    // a page-selection error already translated.
    quorvant_core::Result<quorvant_print::Settings, std::string> settings(
        std::uint64_t page_count, std::span<const std::string> labels) const;

    // The job that sends the print PDF under `title`.
    morvo_print::Job job(std::string title) const;
};

// The grid (across, down) of `n` pages per sheet.
std::pair<std::uint32_t, std::uint32_t> grid_of(std::size_t n);

}  // namespace quorvant_ui::workflows::print_ui::draft
