#pragma once
// The building blocks of the Print dialog: its drop-down lists and their entries, the printer
// chooser with "Properties…", the printer's own driver options, and the preview column with the
// planning of its page pictures. Each draws from the draft (or the view's caches) every frame
// and changes only draft fields and the view's preview textures; none talks to the printing
// system or waits.

#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/texture.hpp"
#include "quorvant_ui/workflows/print_ui/draft.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_print::sheets {
struct Sheet;
}
namespace quorvant_ui::theme {
struct Tokens;
}
namespace quorvant_ui::canvas::cache {
struct RenderCache;
class TextureSink;
} // namespace quorvant_ui::canvas::cache

namespace quorvant_ui::workflows::print_ui::body {

// ---- drop-down lists ----

// One line of a drop-down: the stored value and its English label (translated when shown
// unless `fixed`).
template <class T> struct Entry {
    T value;
    std::string_view label;
    bool fixed = false;
};

// The entries of the dialog's lists, in the order they are offered.
std::span<const Entry<std::optional<morvo_print::Duplex>>> two_sided_entries();
std::span<const Entry<quorvant_print::range::Subset>> subset_entries();
std::span<const Entry<std::size_t>> pages_per_sheet_entries();
std::span<const Entry<quorvant_print::settings::PageOrder>> page_order_entries();
std::span<const Entry<quorvant_print::settings::BookletSubset>> booklet_subset_entries();
std::span<const Entry<quorvant_print::settings::Binding>> binding_entries();
std::span<const Entry<quorvant_print::settings::Content>> content_entries();
std::span<const Entry<std::uint32_t>> resolution_entries();

// The closed box and pop-up lines of one drop-down, whatever its value type.
struct Lines {
    std::string closed;                  // the closed box's text
    std::vector<std::string_view> texts; // the pop-up's lines, shown as they are
    std::vector<bool> selected;          // by line: shown selected
};

// Draws a drop-down `width` points wide with the fixed identity `id_salt` under `ui` and the
// pop-up `lines`; the line clicked this frame, if any (a click on the selected line included).
// `accessible_name` names the box; `labelled_by`, when given instead, is the row's label
// widget whose text names it.
std::optional<std::size_t> combo_lines(quorvant_toolkit::Ui& ui, std::string_view id_salt,
                                       float width, const Lines& lines,
                                       std::string_view accessible_name,
                                       const quorvant_toolkit::Response* labelled_by,
                                       quorvant_toolkit::Response& response);

// A label as shown: translated unless fixed.
std::string_view shown_label(std::string_view english, bool fixed);

// The dialog's common drop-down over `value`: the closed box shows the label of the entry equal
// to `value` (empty when none is); a click on another line stores its value and marks the
// response changed; a click on the selected line changes nothing. Named `row_label` (already
// translated) for assistive technologies.
template <class T>
quorvant_toolkit::Response combo(quorvant_toolkit::Ui& ui, std::string_view row_label,
                                 std::string_view id_salt, float width,
                                 std::span<const Entry<T>> entries, T& value) {
    Lines lines;
    lines.texts.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        lines.texts.push_back(shown_label(entries[i].label, entries[i].fixed));
        const bool on = entries[i].value == value;
        if (on && lines.closed.empty()) lines.closed = std::string(lines.texts.back());
        lines.selected.push_back(on);
    }
    quorvant_toolkit::Response r;
    const auto clicked = combo_lines(ui, id_salt, width, lines, row_label, nullptr, r);
    if (clicked && *clicked < entries.size() && !lines.selected[*clicked]) {
        value = entries[*clicked].value;
        r.mark_changed();
    }
    return r;
}

// The "Paper:" drop-down over a row of the paper table, labelled by its row's label widget.
// An index past the table shows "US Letter" with no line selected, and stays until a line is
// clicked.
quorvant_toolkit::Response paper_combo(quorvant_toolkit::Ui& ui,
                                       const quorvant_toolkit::Response& row_label,
                                       std::size_t& paper);

// The "Resolution:" drop-down: `image_dpi` is first rounded (halves away from zero) and limited
// to the range of a 32-bit count, then written back with whatever was chosen.
quorvant_toolkit::Response resolution_combo(quorvant_toolkit::Ui& ui, std::string_view row_label,
                                            double& image_dpi);

// ---- the destination and the printer's own options ----

// The English texts of this part of the dialog.
inline constexpr std::string_view kSaveAsPdf = "Save as PDF";
inline constexpr std::string_view kDefaultPrinter = "{name} (default)";
inline constexpr std::string_view kProperties = "Properties\u2026";
inline constexpr std::string_view kPropertiesHint =
    "The printer driver's own settings for this print: paper tray, paper type, finishing and "
    "more.";
inline constexpr std::string_view kReadingSettings = "Reading the printer's settings\u2026";
inline constexpr std::string_view kPrinterProperties = "Printer properties";
inline constexpr std::string_view kDone = "Done";
inline constexpr std::string_view kResetDefaults = "Reset to printer defaults";
inline constexpr std::string_view kNoSettings = "This printer offers no settings of its own.";
inline constexpr std::string_view kNoPrinters =
    "No printers were found. Check that the printer is installed and the print spooler is "
    "running, then open Print again.";

// The destination drop-down (260 points, labelled by the row's label widget) and, to its right,
// "Properties…". A change of destination marks it chosen and closes the options panel; picking
// "Save as PDF" always marks it chosen. "Properties…" (only for a printer) toggles the panel,
// and asks for the printer's options first unless they are loaded or awaited for it.
void printer_chooser(quorvant_toolkit::Ui& ui, const quorvant_toolkit::Response& row_label,
                     draft::PrintDraft& d);

// The note for the cell under the chooser when the printing system listed no printer (drawn
// only then), in the secondary text colour, wrapping.
void no_printers_note(quorvant_toolkit::Ui& ui, const draft::PrintDraft& d);

// Below the settings grid while the panel is open: the framed panel once the options are in,
// else the note while they are read, else nothing.
void options_section(quorvant_toolkit::Ui& ui, draft::PrintDraft& d);

// The panel itself: the header with "Done" and "Reset to printer defaults", then one grid per
// run of options of equal group, each option a drop-down over `option_choices` (which holds
// only values that differ from the option's default).
void driver_options_panel(quorvant_toolkit::Ui& ui, bool& options_open,
                          std::map<std::string, std::string>& option_choices,
                          std::span<const morvo_print::PrinterOption> options,
                          const theme::Tokens& tokens);

// The identity of the grid of run `run`.
std::pair<std::string_view, std::size_t> driver_group_identity(std::size_t run);

// ---- the preview column ----

inline constexpr float kColumnWidth = 320;
inline constexpr float kColumnHeight = 380;
inline constexpr float kSheetRoomWidth = 296;
inline constexpr float kSheetRoomHeight = 356;
inline constexpr std::string_view kPreviousSheet = "Previous sheet";
inline constexpr std::string_view kNextSheet = "Next sheet";
inline constexpr std::string_view kSheetOf = "Sheet {s} of {n}";
inline constexpr std::string_view kNoSheets = "No sheets";
inline constexpr std::string_view kPdfScale = "PDF scale: {scale}%";
inline constexpr std::string_view kScalingMayDiffer =
    "Printer paper and scaling may differ. Check driver settings.";
inline constexpr std::string_view kDrawingScaleChanges =
    "Drawing scale changes. Use Actual size for full-scale plans.";

// A page's display width and height in points.
using PageSize = std::pair<double, double>;

// The factor that fits a `w` × `h` sheet into the preview's room.
double sheet_factor(double w, double h);

// Width × height in `unit`, as the dialog writes sizes: "8.50 × 11.00 in".
std::string size_text(double width, double height, draft::LengthUnit unit);

// The page picture the preview draws for a page, if any.
using PageTexture = std::function<std::optional<quorvant_toolkit::TextureId>(std::uint64_t page)>;

// The view's picture of `page` for the preview: its preview render, else its ordinary
// thumbnail, else none. Marks the thumbnail wanted first, so that one comes on a later frame.
std::optional<quorvant_toolkit::TextureId> page_texture(canvas::cache::RenderCache& cache,
                                                        std::uint64_t page);

// Draws the preview column: the shown sheet with its pages, borders and marks (or the settings'
// error), the sheet navigation, the sheet size and, in Size mode, the scale the PDF prints at.
void body(quorvant_toolkit::Ui& ui,
          const quorvant_core::Result<quorvant_print::Settings, std::string>& settings,
          std::span<const quorvant_print::sheets::Sheet> sheets, std::span<const PageSize> sizes,
          draft::LengthUnit unit, bool grayscale, draft::PrintMode mode, std::size_t& preview_sheet,
          const PageTexture& texture);

// ---- planning the page pictures ----

inline constexpr std::size_t kMaxWanted = 48;
inline constexpr std::uint64_t kWantedBudget = 134217728; // bytes of RGBA
inline constexpr double kMaxPreviewScale = 64;
inline constexpr std::uint32_t kDefaultTextureSide = 4096;

struct Wanted {
    std::uint32_t page = 0;
    double scale = 0; // pixels per point
    std::uint64_t cost = 0;
    friend bool operator==(const Wanted&, const Wanted&) = default;
};

// The pages the shown sheet and its neighbours want, at the scale they are drawn at on a
// display of `pixels_per_point` with a GPU whose largest texture side is `max_texture_side`
// (0: unknown): at most 48, within 128 MiB beyond the first.
std::vector<Wanted> wanted_pages(std::span<const quorvant_print::sheets::Sheet> sheets,
                                 std::span<const PageSize> sizes, std::size_t preview_sheet,
                                 double pixels_per_point, std::uint32_t max_texture_side);

// The render key of a preview at `scale`.
std::uint64_t preview_key(double scale, bool grayscale);

// Keeps the view's previews to what is wanted (all of them go when `grayscale` differs from
// what the stored ones were made as, `previews_gray`, which then follows) and appends a
// request for each wanted page whose stored preview has another key and that has not failed.
void plan_renders(canvas::cache::RenderCache& cache, canvas::cache::TextureSink& sink,
                  bool& previews_gray, std::span<const Wanted> wanted, bool grayscale);

// ---- the whole panel ----

inline constexpr std::size_t kLabelPaper = 19; // the 4 × 6 in label in the paper table
inline constexpr float kSettingsWidth = 470;
inline constexpr float kColumnsGap = 12;
inline constexpr std::string_view kPreparing = "Preparing the print\u2026";

// What the panel's buttons did this frame.
struct Pressed {
    bool print = false;
    bool cancel = false;
    bool stop = false;  // the making of the print PDF is stopped; the dialog stays
};

// What the panel shows beside the draft this frame.
struct PanelInput {
    std::span<const PageSize> sizes; // every page of the document
    const quorvant_core::Result<quorvant_print::Settings, std::string>* settings = nullptr;
    std::span<const quorvant_print::sheets::Sheet> sheets;
    const PageTexture* texture = nullptr;
    // The label areas of the current page list are still being measured: printing waits.
    bool measuring = false;
};

// The settings column and the preview column side by side (mirrored right to left), then the
// button row from the trailing edge. Edits only the draft.
Pressed body(quorvant_toolkit::Ui& ui, draft::PrintDraft& d, const theme::Tokens& tokens,
             const PanelInput& in);

} // namespace quorvant_ui::workflows::print_ui::body
