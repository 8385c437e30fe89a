// The export screen: the title by kind, the options of that kind (resolution, format and
// quality for page images; the smallest image size for embedded images), the pages, and
// "Export" and "Cancel".

#include "quorvant_ui/workflows/export_ui.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/state/dialog.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/preference_rows.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <span>
#include <string>

namespace quorvant_ui::workflows::export_ui {
namespace {

namespace qt = quorvant_toolkit;
namespace parts = dialogs::parts;
using state::ExportKind;

// The drop-down rows are built from this array, and the index of the chosen row reads it back, so
// a value added here shows up without further changes. The same holds for kMinimumSizes, where 0
// stands for no limit.
constexpr std::array<double, 5> kResolutions{72, 96, 150, 300, 600};
constexpr std::array<std::uint32_t, 6> kMinimumSizes{0, 16, 32, 64, 128, 256};
// The position is the stored format number: format_name() indexes by it and image_options() saves
// the chosen index as the format. The order therefore has to match the values of kPng, kJpeg and
// kTiff.
constexpr std::array<std::string_view, 3> kFormatNames{"PNG", "JPEG", "TIFF"};
constexpr std::string_view kResolutionSalt = "export-resolution";
constexpr std::string_view kFormatSalt = "export-format";
constexpr std::string_view kMinimumSalt = "export-minimum";
constexpr float kComboWidth = 170;
// The captions of the page-image rows take at least this much, so that their controls line up.
constexpr float kCaptionWidth = 80;

// A number past the table reads as TIFF. extension_of() in run.cpp falls back to "tif" in the same
// way, so the name on screen and the extension of the file agree.
std::string_view format_name(std::uint8_t format) {
    return kFormatNames[format < kFormatNames.size() ? format : kTiff];
}

// Zero is caught before the plural lookup, which would otherwise give "0 pixels". 16 gives "16
// pixels".
std::string minimum_text(std::uint32_t n) {
    if (n == 0) return std::string(i18n::t("No limit"));
    return i18n::trn(n, "{n} pixel", "{n} pixels");
}

// A row's caption, padded to the caption column.
void caption(qt::Ui& row, std::string_view text) {
    // The width is measured from how far the cursor moved, without its sign, so a row that runs to
    // the left measures the same. With a column of 80, a caption taking 50 gets 30 of space, and
    // one taking 76 gets the least gap of 8 instead of 4.
    const float before = row.cursor().x;
    row.label(text);
    const float used = std::abs(row.cursor().x - before);
    row.add_space(std::max(8.0f, kCaptionWidth - used));
}

// A caption and a drop-down of `texts` with `current` marked; the index chosen this frame.
std::optional<std::size_t> choice_row(qt::Ui& ui, std::string_view salt, std::string_view english,
                                      std::span<const std::string> texts,
                                      std::optional<std::size_t> current, std::string shown) {
    // The combo runs inside the row's callback, so its answer leaves through this captured
    // variable. It is an index into `texts`, which the callers build in the order of their value
    // arrays.
    std::optional<std::size_t> chosen;
    ui.horizontal([&](qt::Ui& row) {
        const std::string_view name = i18n::t(english);
        caption(row, name);
        chosen = js_ui::choice_combo(row, salt, name, texts, current, shown, kComboWidth);
    });
    return chosen;
}

// Changes go straight into `s`. The later parts of the function read it again, so the quality row
// and the note already follow a format picked in this same frame.
void image_options(qt::Ui& ui, ExportSettings& s, qt::Color note) {
    std::vector<std::string> resolutions;
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < kResolutions.size(); ++i) {
        resolutions.push_back(resolution_text(kResolutions[i]));
        // The exact comparison suits values that were taken from this array. For another one, such
        // as 200, no row is marked, while the closed drop-down still shows "200 pixels/inch".
        if (kResolutions[i] == s.resolution) current = i;
    }
    if (auto i = choice_row(ui, kResolutionSalt, "Resolution", resolutions, current,
                            resolution_text(s.resolution)))
        s.resolution = kResolutions[*i];
    ui.add_space(4);

    std::vector<std::string> formats;
    for (const auto name : kFormatNames) formats.emplace_back(i18n::t(name));
    if (auto i = choice_row(ui, kFormatSalt, "Format", formats, s.format,
                            std::string(i18n::t(format_name(s.format))))) {
        const auto chosen = static_cast<std::uint8_t>(*i);
        // JPEG starts at its usual quality unless it was already the choice.
        if (chosen == kJpeg && s.format != kJpeg) s.quality = kDefaultJpegQuality;
        s.format = chosen;
    }
    if (s.format == kJpeg) {
        ui.add_space(4);
        ui.horizontal([&](qt::Ui& row) {
            const std::string_view name = i18n::t("Quality");
            caption(row, name);
            // The slider edits a double, the setting is a small integer. The value is clamped
            // before rounding so that the cast stays within 10 to 100, and it is stored only on a
            // change, so showing the row does not rewrite the setting.
            double quality = s.quality;
            qt::SliderOptions o;
            o.min = 10;
            o.max = 100;
            o.step = 1;
            if (qt::slider(row, name, quality, o).changed())
                s.quality = static_cast<std::uint8_t>(std::lround(std::clamp(quality, 10.0, 100.0)));
        });
    }
    ui.add_space(6);
    parts::wrapped(ui,
                   i18n::fmt(i18n::t("One {f} file per page, named after the document."),
                             {{"f", i18n::t(format_name(s.format))}}),
                   note);
}

// Works like the resolution row: a stored size that is not in kMinimumSizes leaves `current` empty
// but is still shown through minimum_text().
void all_images_options(qt::Ui& ui, ExportSettings& s, qt::Color note) {
    std::vector<std::string> sizes;
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < kMinimumSizes.size(); ++i) {
        sizes.push_back(minimum_text(kMinimumSizes[i]));
        if (kMinimumSizes[i] == s.minimum_size) current = i;
    }
    if (auto i = choice_row(ui, kMinimumSalt, "Exclude images smaller than", sizes, current,
                            minimum_text(s.minimum_size)))
        s.minimum_size = kMinimumSizes[*i];
    ui.add_space(6);
    parts::wrapped(ui,
                   i18n::t("Each image once, named after the document and page. JPEG images are "
                           "saved unchanged; others as PNG."),
                   note);
}

// Returns the English text, which body() passes through i18n::t().
std::string_view title_of(ExportKind kind) {
    switch (kind) {
    case ExportKind::Image: return "Export to Image";
    case ExportKind::Text: return "Export to Text";
    case ExportKind::AllImages: return "Export All Images";
    }
    // Reached for a value outside the enumerators; run() treats such a kind as an image export
    // too.
    return "Export to Image";
}

}  // namespace

std::string resolution_text(double dpi) {
    return i18n::fmt(i18n::t("{dpi} pixels/inch"), {{"dpi", fmt::format("{}", dpi)}});
}

// Called once per frame. The options and the page range are edited in place in `settings`, and
// this function does not put them back on "Cancel"; the answer only tells the caller what was
// pressed.
BodyAnswer body(qt::Ui& ui, ExportKind kind, ExportSettings& settings, std::uint64_t page_count) {
    BodyAnswer answer;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const qt::Color note = t.text_muted.color();
    parts::title(ui, i18n::t(title_of(kind)), 18);
    ui.add_space(10);
    ui.push_id("export", [&](qt::Ui& col) {
        switch (kind) {
        case ExportKind::Image: image_options(col, settings, note); break;
        case ExportKind::AllImages: all_images_options(col, settings, note); break;
        case ExportKind::Text:
            parts::wrapped(col,
                           i18n::t("Plain text in reading order; pages are separated by form feeds."),
                           note);
            break;
        }
    });
    ui.add_space(12);
    parts::title(ui, i18n::t("Pages"), 12.5f);
    ui.add_space(4);
    settings.range.ui(ui, page_count);
    ui.add_space(14);
    // Asked after the range has been drawn, so an edit made in this frame already decides whether
    // "Export" is enabled. A range that selects no page leaves the button disabled.
    const bool any = !settings.range.pages(page_count).empty();
    parts::buttons(ui, [&](qt::Ui& row) {
        bool pressed = false;
        row.add_enabled_ui(any, [&](qt::Ui& in) {
            pressed = widgets::pill_button_marked(in, i18n::t("Export"), true, false).clicked();
        });
        // "Export" also asks to close the screen, whereas "Cancel" sets the close request alone.
        if (pressed) {
            answer.export_requested = true;
            answer.close_requested = true;
        }
        if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked())
            answer.close_requested = true;
    });
    return answer;
}

}  // namespace quorvant_ui::workflows::export_ui
