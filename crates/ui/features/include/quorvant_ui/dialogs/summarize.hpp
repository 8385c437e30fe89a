#pragma once
// The "Summarize Options" dialog's body, its sort order and the name its summary tab gets. The
// application owns the sort order; the host carries out the request after the frame.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::dialogs {

struct Pending;

// The dialog's choice, kept for the run and never saved.
struct SummarizeOptions {
    // How the comment summary orders its comments (0 Page, 1 Author, 2 Date, 3 Type).
    std::uint8_t summary_sort = 0;
};

// The labels of the summary's sort orders, by their stored byte (0 Page … 3 Type); the English
// text, for the catalog.
std::string_view summary_sort_label(std::uint8_t order);

// Draws the body for one frame: reads and writes `options.summary_sort`, and sets the
// summarize and close requests. Its own buttons end it, so the host draws no footer.
void dialog_summarize_comments(quorvant_toolkit::Ui& ui, SummarizeOptions& options,
                               Pending& pending);

// The file name of `path` without its last extension (a leading dot is part of the name, not
// an extension), its bytes made valid text; empty for an empty path.
std::string summary_stem(std::string_view path);

}  // namespace quorvant_ui::dialogs
