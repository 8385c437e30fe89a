// The form-field dialogs. Field Properties and Shared Field Properties only host panels drawn
// on drafts the form tools keep in the application, and turn the panel's buttons into the
// host's requests; Duplicate Field draws its own page choice.

#include "quorvant_ui/dialogs/field_dialogs.hpp"

#include "page_parts.hpp"
#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/dialogs/body_states.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <utility>

namespace quorvant_ui::dialogs::fields {
namespace {

namespace qt = quorvant_toolkit;
namespace e = quorvant_engine::edit;

constexpr float kTitleSize = 18;

}  // namespace

bool properties_body(qt::Ui& ui, const FieldPanel& panel, Pending& pending) {
    switch (panel(ui)) {
    case PanelAnswer::NoDraft:
    case PanelAnswer::Cancel: pending.close = true; break;
    case PanelAnswer::Ok:
        pending.ok = true;
        pending.field_props = true;
        pending.close = true;
        break;
    case PanelAnswer::Shown: break;
    }
    return false;
}

bool bulk_properties_body(qt::Ui& ui, const FieldPanel& panel, Pending& pending) {
    switch (panel(ui)) {
    case PanelAnswer::NoDraft:
    case PanelAnswer::Cancel: pending.close = true; break;
    // The batch closes the dialog only when it applied; a failure stays on screen in the
    // draft's error.
    case PanelAnswer::Ok:
        pending.ok = true;
        pending.bulk_field_props = true;
        break;
    case PanelAnswer::Shown: break;
    }
    return false;
}

std::vector<std::uint64_t> duplicate_targets(const DuplicateDraft& draft, std::uint64_t n) {
    std::vector<std::uint64_t> pages;
    const std::uint64_t first = draft.all_pages ? 1 : std::max<std::uint64_t>(draft.from, 1);
    const std::uint64_t last = draft.all_pages ? n : std::min(draft.to, n);
    for (std::uint64_t p = first; p <= last; ++p) pages.push_back(p - 1);
    return pages;
}

bool duplicate_body(qt::Ui& ui, FieldDrafts& drafts, std::uint64_t page_count,
                    Pending& pending) {
    const std::uint64_t n = std::max<std::uint64_t>(page_count, 1);
    if (!drafts.duplicate_draft) {
        pending.close = true;
        return false;
    }
    DuplicateDraft& d = *drafts.duplicate_draft;
    // The document may have lost pages since the choice was made.
    d.from = std::clamp<std::uint64_t>(d.from, 1, n);
    d.to = std::clamp<std::uint64_t>(d.to, 1, n);

    parts::title(ui, i18n::t("Duplicate Field"), kTitleSize);
    ui.add_space(8);
    ui.label(i18n::fmt(i18n::t("Duplicate \"{name}\" onto:"), {{"name", d.field}}));
    (void)widgets::radio_value(ui, d.all_pages, true, i18n::t("All pages"));
    ui.horizontal([&](qt::Ui& row) {
        (void)widgets::radio_value(row, d.all_pages, false, i18n::t("From"));
        row.add_space(6);
        row.add_enabled_ui(!d.all_pages, [&](qt::Ui& in) {
            in.horizontal([&](qt::Ui& fields) {
                parts::range_fields(fields, i18n::t("From"), d.from, d.to, n);
            });
        });
    });
    d.to = std::max(d.to, d.from);

    ui.add_space(12);
    parts::buttons(ui, [&](qt::Ui& row) {
        if (widgets::pill_button_marked(row, i18n::t("OK"), true, false).clicked()) {
            pending.field_edit = e::Edit(e::DuplicateField{d.field, duplicate_targets(d, n)});
            pending.close = true;
        }
        if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked()) {
            pending.close = true;
        }
    });
    return false;
}

}  // namespace quorvant_ui::dialogs::fields
