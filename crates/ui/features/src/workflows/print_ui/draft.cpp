// The print draft's two conversions.

#include "quorvant_ui/workflows/print_ui/draft.hpp"

#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::workflows::print_ui::draft {

namespace ps = quorvant_print::settings;

// A point is 1/72 inch, so 72 points give 1 in, 25.4 mm or 2.54 cm. The switch names each unit;
// the last return serves values outside the enumerators and leaves the number as it is.
double from_points(double points, LengthUnit unit) {
    switch (unit) {
    case LengthUnit::In:
        return points / 72.0;
    case LengthUnit::Mm:
        return points * 25.4 / 72.0;
    case LengthUnit::Cm:
        return points * 2.54 / 72.0;
    case LengthUnit::Pt:
        return points;
    }
    return points;
}

// Returns the cells across first, then down.
std::pair<std::uint32_t, std::uint32_t> grid_of(std::size_t n) {
    // The counts the dialog offers have grids of their own: 2 and 6 stand upright on a portrait
    // sheet, which the square-root rule would lay on their side.
    switch (n) {
    case 2:
        return {1, 2};
    case 4:
        return {2, 2};
    case 6:
        return {2, 3};
    case 9:
        return {3, 3};
    case 16:
        return {4, 4};
    default:
        break;
    }
    // The root is rounded up and the rows follow from it: 5 pages give 3 across and 2 down, six
    // cells in all. The lower bound of 1 makes a count of 0 a single cell and keeps the division
    // below from dividing by 0.
    const double across_f = std::max(std::ceil(std::sqrt(static_cast<double>(n))), 1.0);
    // A count past 32-bit cells still gives a grid; the layout refuses it with its own message.
    const double limit = static_cast<double>(UINT32_MAX);
    // Bounded before the cast, because converting a double that the integer type cannot hold is
    // undefined.
    const auto across = static_cast<std::uint32_t>(std::min(across_f, limit));
    const double down_f =
        std::max(std::ceil(static_cast<double>(n) / static_cast<double>(across)), 1.0);
    return {across, static_cast<std::uint32_t>(std::min(down_f, limit))};
}

// Turns the draft into print settings in steps: refuse a combination that cannot be printed,
// resolve the pages, fill in the chosen mode's layout, then copy the rest. The first failure
// returns as text for the user, and body shows it in place of a sheet.
quorvant_core::Result<quorvant_print::Settings, std::string>
PrintDraft::settings(std::uint64_t page_count, std::span<const std::string> labels) const {
    // 1.
    const bool two_sided_sheets =
        two_sided == morvo_print::Duplex::LongEdge || two_sided == morvo_print::Duplex::ShortEdge;
    if (mode == PrintMode::Multiple && page_order == ps::PageOrder::CutAndStack &&
        two_sided_sheets) {
        return std::unexpected(std::string(kCutAndStackTwoSided));
    }
    // 2.
    namespace rg = quorvant_print::range;
    // Starts as an empty list just to have a value; the chosen case below replaces it.
    quorvant_core::Result<rg::Pages, quorvant_print::PrintError> pages = rg::Pages{};
    switch (range) {
    case PageChoice::All:
        pages = rg::select_pages(page_count, std::nullopt, labels, subset, reverse);
        break;
    case PageChoice::Pages:
        pages = rg::select_pages(page_count, range_text, labels, subset, reverse);
        break;
    case PageChoice::CurrentPage: {
        // The current page goes through the same call as a selection, as a list of one, so subset
        // and reverse apply to it too.
        const std::uint64_t one[] = {current_page};
        pages = rg::select_listed(page_count, one, subset, reverse);
        break;
    }
    case PageChoice::SelectedPages:
        pages = rg::select_listed(page_count, selected_pages, subset, reverse);
        break;
    }
    if (!pages) return std::unexpected(pages.error().said(i18n::t));
    // 3.
    quorvant_print::Settings s;
    switch (mode) {
    case PrintMode::Size:
        // For a custom size the scale comes from the draft's own custom_scale, not from the one
        // size_mode carries.
        s.sheet_layout = ps::Size{size_mode.kind == ps::SizeMode::Kind::Custom
                                      ? ps::SizeMode::custom(custom_scale)
                                      : size_mode};
        break;
    case PrintMode::Poster:
        s.sheet_layout = ps::Poster{tile_scale, overlap, cut_marks};
        break;
    case PrintMode::Multiple: {
        const auto [across, down] = grid_of(pages_per_sheet);
        // The page count is passed beside the grid because the grid can have cells to spare: 5
        // pages use a 3 by 2 grid but per_sheet stays 5. A count of 0 becomes 1, in line with
        // grid_of's single cell.
        const auto per_sheet =
            static_cast<std::uint32_t>(std::clamp<std::size_t>(pages_per_sheet, 1, UINT32_MAX));
        s.sheet_layout =
            ps::Multiple{across, down, per_sheet, page_order, page_border, auto_rotate};
        break;
    }
    case PrintMode::Booklet:
        s.sheet_layout = ps::Booklet{booklet_subset, binding};
        break;
    case PrintMode::Label:
        s.sheet_layout = ps::Label{upside_down};
        break;
    }
    // 4.
    s.pages = std::move(*pages);
    s.label_areas = label_areas;
    s.image_dpi = image_dpi;
    // as_image in the settings is assigned just when the draft prints as an image, and its value
    // then carries the grayscale choice.
    if (as_image) s.as_image = grayscale;
    // An index past the table takes its last row instead of reading outside it.
    const auto& row = ps::PAPERS[std::min(paper, ps::PAPERS.size() - 1)];
    s.paper = {row.width, row.height};
    s.orientation = orientation;
    s.content = content;
    return s;
}

// Builds the job from the same draft. Sides follow the layout where it dictates them and the
// user's two_sided choice elsewhere.
morvo_print::Job PrintDraft::job(std::string title) const {
    morvo_print::Job j;
    // 1. Cut and stack and a booklet are laid out for their own sides of the sheet.
    if (mode == PrintMode::Multiple && page_order == ps::PageOrder::CutAndStack) {
        j.sides = morvo_print::Duplex::OneSided;
    } else if (mode == PrintMode::Booklet) {
        // A booklet with both sides is turned on the short edge; printing one of its subsets is
        // one-sided, whatever two_sided says.
        j.sides = booklet_subset == ps::BookletSubset::Both ? morvo_print::Duplex::ShortEdge
                                                            : morvo_print::Duplex::OneSided;
    } else {
        j.sides = two_sided;
    }
    // 2. Choices made for another printer's options are never sent; the map keeps its keys in
    // byte order.
    if (printer && options && options->first == *printer) {
        for (const auto& [key, value] : option_choices)
            j.options.emplace_back(key, value);
    }
    // Chosen by the paper, apart from the printer test above, and added after the user's options.
    if (auto media = ps::media_option(paper)) {
        j.options.emplace_back(std::string(media->first), std::string(media->second));
    }
    // 3.
    j.printer = printer;
    j.title = std::move(title);
    // A count of 0 copies is sent as 1.
    j.copies = copies == 0 ? 1 : copies;
    j.collate = collate;
    j.fit_to_page = false;
    j.monochrome = grayscale;
    return j;
}

} // namespace quorvant_ui::workflows::print_ui::draft
