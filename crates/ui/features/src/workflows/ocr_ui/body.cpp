// The Recognize Text screen: which pages of the active document to recognize and how. It keeps
// nothing of its own; the draft it edits lives with the application for the whole run.

#include "quorvant_ui/workflows/ocr_ui.hpp"

#include "../../dialogs/page_parts.hpp"
#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace quorvant_ui::workflows::ocr_ui {

namespace qt = quorvant_toolkit;
namespace parts = dialogs::parts;

namespace {

// Shared by the three combos, so their boxes line up.
constexpr float kComboWidth = 240;
// The order here is the order in the menu, and the index the combo returns is used directly on
// this array.
constexpr std::array<std::uint32_t, 4> kResolutions{600, 300, 150, 72};
// English keys, used by position: 0 for language, 1 for output, 2 for resolution. Reordering them
// would put captions on the wrong rows.
constexpr std::array<std::string_view, 3> kLabels{"Document language", "Output", "Downsample to"};

// The number is passed as an argument so that a translation can place it; 300 reads "300 dpi" in
// English.
std::string dpi_text(std::uint32_t dpi) {
    return i18n::fmt(i18n::t("{} dpi"), {{"", std::to_string(dpi)}});
}

}  // namespace

// Edits go straight into the draft as they are made. The screen starts no recognition itself: it
// leaves the answer in `pending` for the caller.
void body(qt::Ui& ui, services::Tabs& tabs, OcrState& s, dialogs::Pending& pending) {
    OcrDraft& d = s.draft;
    // 1. Looked up every frame: a document or the models may come and go while it shows.
    const auto tab = tabs.active();
    const auto* doc = tab ? tabs.document(*tab) : nullptr;
    // Without a document, or with one that has no pages, the count is 1, so the limits 1 to `n` of
    // the page fields stay valid.
    const std::uint64_t n = doc ? std::max<std::uint64_t>(doc->info.pages.size(), 1) : 1;
    const bool installed = s.find_models().has_value();
    // 2.
    d.to = d.to == 0 ? 1 : std::min(d.to, n);
    // `to` is limited first and `from` against the result, which gives 1 <= from <= to <= n. With
    // 12 pages, 8 to 20 becomes 8 to 12, and 8 to 5 becomes 5 to 5. The From field itself accepts
    // up to `n`, so a From above To is pulled down on the next frame.
    d.from = d.from == 0 ? 1 : std::min(d.from, d.to);

    // 3.
    parts::title(ui, i18n::t("Recognize Text"), 18);
    ui.add_space(8);
    // 4.
    parts::section(ui, i18n::t("Pages"), 10, [&](qt::Ui& in) {
        (void)widgets::radio_value(in, d.scope, Scope::All, i18n::t("All pages"));
        (void)widgets::radio_value(in, d.scope, Scope::Current, i18n::t("Current page"));
        in.horizontal([&](qt::Ui& row) {
            (void)widgets::radio_value(row, d.scope, Scope::Range, i18n::t("From"));
            // The fields are disabled, not hidden, under the other scopes, and the draft keeps
            // their numbers for a return to the range.
            row.add_enabled_ui(d.scope == Scope::Range, [&](qt::Ui& range) {
                (void)parts::number_field(range, "ocr-from", i18n::t("From"), d.from, 1, n);
                (void)range.label(i18n::t("to"));
                (void)parts::number_field(range, "ocr-to", i18n::t("to"), d.to, 1, n);
            });
        });
    });
    // 5.
    parts::section(ui, i18n::t("Settings"), 10, [&](qt::Ui& in) {
        // One width is worked out from the three labels together, so the controls start at the
        // same x.
        const float labels = parts::label_column(in, kLabels);
        parts::grid_row(in, "ocr-language", kLabels[0], labels, [&](qt::Ui& cell) {
            constexpr std::array<std::string_view, 1> kLanguages{"English"};
            // The result is tested for presence, not for its value: choosing the sole entry gives
            // index 0, which still counts as a choice.
            if (parts::combo(cell, "ocr-language", i18n::t(kLabels[0]), "English", kLanguages, 0,
                             kComboWidth, true))
                d.language = "en";
        });
        // There is a single output kind, so the choice is dropped and the draft has nothing to
        // record.
        parts::grid_row(in, "ocr-output", kLabels[1], labels, [&](qt::Ui& cell) {
            constexpr std::array<std::string_view, 1> kOutputs{"Searchable Image (Exact)"};
            (void)parts::combo(cell, "ocr-output", i18n::t(kLabels[1]), kOutputs[0], kOutputs, 0,
                               kComboWidth, true,
                               "Adds invisible text over each word; the page image is not changed");
        });
        parts::grid_row(in, "ocr-dpi", kLabels[2], labels, [&](qt::Ui& cell) {
            // `items` holds views into these strings, so `texts` has to stay alive and unchanged
            // until the combo has returned.
            std::array<std::string, kResolutions.size()> texts;
            std::array<std::string_view, kResolutions.size()> items;
            // Stays empty when the draft's resolution is not in the list. A draft of 200 would
            // then show "200 dpi" with no entry marked, because the shown text is made from the
            // draft and not from the list.
            std::optional<std::size_t> current;
            for (std::size_t i = 0; i < kResolutions.size(); ++i) {
                texts[i] = dpi_text(kResolutions[i]);
                items[i] = texts[i];
                if (kResolutions[i] == d.dpi) current = i;
            }
            const std::string shown = dpi_text(d.dpi);
            if (auto chosen = parts::combo(cell, "ocr-dpi", i18n::t(kLabels[2]), shown, items, current,
                                           kComboWidth, false))
                d.dpi = kResolutions[*chosen];
        });
        in.add_space(4);
        // `draft_settings` turns this around: a ticked box sets `skip_pages_with_text` to false.
        const qt::Response r =
            widgets::check_box(in, d.with_text, i18n::t("Also recognize pages that already have text"));
        qt::tooltip(in, r,
                    i18n::t("Pictures on those pages are recognized too; words already in the page's "
                            "text are not added again"));
    });
    // 6.
    if (!installed) {
        // The choices above remain editable without the models; `installed` is also passed to the
        // buttons below.
        parts::wrapped(ui,
                       i18n::t("Text recognition isn't installed: its model files are missing. "
                               "Reinstall Kestrelon PDF, or set QUORVANT_MODELS to the folder that "
                               "holds them."),
                       theme::Tokens::get(ui.ctx()).text_secondary.color());
        ui.add_space(6);
    }
    // 7, 8.
    ui.add_space(6);
    // Empty until a button has been used. Whatever the answer is, the screen closes, and
    // `pending.recognize` tells the caller which one it was.
    if (const auto answer = parts::own_buttons(ui, "Recognize text", installed)) {
        pending.recognize = *answer;
        pending.close = true;
    }
}

}  // namespace quorvant_ui::workflows::ocr_ui
