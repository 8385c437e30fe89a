#pragma once
// One open document as an office or HTML file in memory: every page read in reading order
// (paragraphs, pictures, background), reduced to the office writers' page model and handed to
// the writer of the format.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quorvant_export/layout.hpp"

namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine

namespace quorvant_engine::document {

struct Document;

enum class OfficeFormat : std::uint8_t { Docx = 0, Pptx = 1, Html = 2, Rtf = 3 };

// The format of a kind number; none for any other value.
std::optional<OfficeFormat> office_format(std::uint8_t kind);
// The file extension of the format, lower case ("docx", "pptx", "html", "rtf").
std::string_view office_extension(OfficeFormat format);

// A writer takes the pages and the title (which RTF does not carry) and gives the file.
using OfficeWriter = std::vector<std::uint8_t> (*)(std::span<const quorvant_export::layout::Page>,
                                                   std::string_view title);
// The format's writer; null while this build has none for it.
OfficeWriter office_writer(OfficeFormat format);

// The most image file bytes one export holds.
inline constexpr std::uint64_t kOfficeImageBudget = 536'870'912;

// The pages as the writers read them, and the pages (0-based, ascending) whose content was not
// taken over completely: text the reader left unread, or an image left out for the budget.
struct ExportPages {
    std::vector<quorvant_export::layout::Page> pages;
    std::vector<std::uint64_t> flagged;
};

// What a caller running the export on a worker follows: `page` is told the number of pages
// gathered so far after each page and stops the export when it answers false; `reading` is
// asked the same while a page is read, with the part of the page read so far (2.5 while the
// third page is half read), so that a long page shows progress and stops within it.
struct GatherControl {
    std::uint64_t image_budget = kOfficeImageBudget;
    std::function<bool(std::uint64_t pages_done)> page;
    std::function<bool(double pages_read)> reading;
};

struct OfficeExport {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> flagged;
};

// The export's title: the Info title when there is one (even empty), else the file name with
// every trailing ".pdf" taken off.
std::string export_title(const Document& doc);

// Reads every page of the document's working PDF (none without one) through the editing
// library's readers and the export library's image files. Per-page errors leave that page's
// part out; none stops the export. Gathers no images when `images` is false. Gives none only
// when the control stopped it.
std::optional<ExportPages> export_pages_checked(const Document& doc, const Services& services,
                                                bool images, const GatherControl& control = {});

// The document as a file of the format; never fails. A format without a writer gives no bytes.
OfficeExport export_office_checked(const Document& doc, const Services& services,
                                   OfficeFormat format);
// The same, stopped when the control says so (none then).
std::optional<OfficeExport> export_office_checked(const Document& doc, const Services& services,
                                                  OfficeFormat format,
                                                  const GatherControl& control);

}  // namespace quorvant_engine::document
