// Opening field properties: the single-field dialog over a new draft, or the shared properties
// of a multiple selection; the host's panel slot; and confirming, which applies the draft's
// change set as one edit and keeps the field selected under its new name.

#include "quorvant_ui/app/field_props.hpp"

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_forms/actions.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/values.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/services/dialog_pending.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/bulk_fields.hpp"
#include "quorvant_ui/tools/prepare/properties.hpp"
#include "quorvant_ui/tools/prepare/selection.hpp"

#include <algorithm>
#include <unordered_map>

namespace quorvant_ui::tools::prepare::draft {
namespace {

namespace ed = quorvant_engine::edit;
namespace lk = quorvant_forms::author::look;
using app::QuorvantApp;
using quorvant_forms::Field;
using quorvant_forms::FieldKind;

// The field draft of each application, beside it. An entry belongs to the application whose
// per-instance flag record it still points at; one left by an application that is gone (even
// at the same address) is found stale and dropped. Main thread only.
struct Slot {
    std::weak_ptr<std::atomic<bool>> owner;
    std::shared_ptr<FieldDraft> draft;
    std::shared_ptr<bulk_fields::Draft> bulk;
};

std::unordered_map<const QuorvantApp*, Slot>& slots() {
    static std::unordered_map<const QuorvantApp*, Slot> table;
    return table;
}

bool same_owner(const std::weak_ptr<std::atomic<bool>>& a,
                const std::shared_ptr<std::atomic<bool>>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

const Field* find(std::span<const Field> fields, std::string_view name) {
    for (const Field& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

// The draft of `name`'s widget in the document of tab `tab`, completed with what the document
// says of its look, style, neighbours and actions; none when the document or field is gone.
std::optional<FieldDraft> draft_for(const quorvant_engine::document::Document& doc,
                                    std::string_view name, std::uint64_t widget) {
    if (!doc.fields) return std::nullopt;
    const Field* f = find(*doc.fields, name);
    if (!f) return std::nullopt;
    FieldDraft d = FieldDraft::make(*f, widget);
    std::optional<lk::Look> look;
    std::optional<lk::CheckStyle> style;
    std::vector<std::pair<Trigger, FieldAction>> actions;
    std::vector<std::pair<Trigger, std::uint64_t>> chains;
    if (doc.editor) {
        const auto& cos = doc.editor->doc;
        look = lk::look(cos, *f);
        if (f->kind == FieldKind::CheckBox || f->kind == FieldKind::Radio) style = lk::check_style(cos, *f);
        // The field as the document's list holds it: its widgets are read without listing the
        // form's fields again.
        actions = quorvant_forms::actions::field_actions(cos, *f);
        chains = quorvant_forms::actions::field_action_chains(cos, *f);
    }
    std::vector<std::string> others;
    others.reserve(doc.fields->size());
    for (const Field& other : *doc.fields)
        if (&other != f) others.push_back(other.name);
    d.complete(look, style, std::move(others), std::move(actions), std::move(chains));
    return d;
}

}  // namespace

namespace {

Slot& slot(QuorvantApp& app) {
    Slot& s = slots()[&app];
    if (!same_owner(s.owner, app.unsaved_flag)) s = Slot{app.unsaved_flag, nullptr, nullptr};
    return s;
}

}  // namespace

std::shared_ptr<FieldDraft>& field_draft(QuorvantApp& app) { return slot(app).draft; }

std::shared_ptr<bulk_fields::Draft>& bulk_draft(QuorvantApp& app) { return slot(app).bulk; }

void open_field_props(QuorvantApp& app, const std::string& name, std::uint64_t widget) {
    if (!app.active || *app.active >= app.docs.size()) return;
    const std::size_t tab = *app.active;
    const std::vector<std::string> selected = names(app.docs[tab].prepare);
    const bool several = selected.size() > 1 &&
                         std::find(selected.begin(), selected.end(), name) != selected.end();
    if (several) {
        const auto* doc = app.tab_document(tab);
        if (!doc) {
            app.notify_tr("The document is no longer open.");
            return;
        }
        auto made = bulk_fields::Draft::make(*doc, selected);
        if (!made) {
            app.notify_tr(made.error());
            return;
        }
        field_draft(app).reset();
        bulk_draft(app) = std::make_shared<bulk_fields::Draft>(std::move(*made));
        app.dialog = state::Dialog(state::DialogKind::BulkFieldProps);
        return;
    }
    const auto* doc = app.tab_document(tab);
    if (!doc) return;
    auto d = draft_for(*doc, name, widget);
    if (!d) return;
    bulk_draft(app).reset();
    field_draft(app) = std::make_shared<FieldDraft>(std::move(*d));
    app.dialog = state::Dialog(state::DialogKind::FieldProps);
}

dialogs::PanelAnswer field_panel(QuorvantApp& app, quorvant_toolkit::Ui& ui) {
    const std::shared_ptr<FieldDraft> d = field_draft(app);
    if (!d) return dialogs::PanelAnswer::NoDraft;
    const properties::Answer a = properties::body(ui, *d, theme::Tokens::get(ui.ctx()));
    if (a.accept) return dialogs::PanelAnswer::Ok;
    if (a.cancel) return dialogs::PanelAnswer::Cancel;
    return dialogs::PanelAnswer::Shown;
}

void drop(QuorvantApp& app) {
    field_draft(app).reset();
    bulk_draft(app).reset();
}

dialogs::PanelAnswer bulk_panel(QuorvantApp& app, quorvant_toolkit::Ui& ui) {
    const std::shared_ptr<bulk_fields::Draft> d = bulk_draft(app);
    if (!d) return dialogs::PanelAnswer::NoDraft;
    const bulk_fields::Answer a = bulk_fields::body(ui, *d, theme::Tokens::get(ui.ctx()));
    if (a.ok) return dialogs::PanelAnswer::Ok;
    if (a.cancel) return dialogs::PanelAnswer::Cancel;
    return dialogs::PanelAnswer::Shown;
}

void bulk_confirm(QuorvantApp& app) {
    const std::shared_ptr<bulk_fields::Draft> d = bulk_draft(app);
    const auto close = [&] {
        app.dialog.reset();
        drop(app);
    };
    if (!d) {
        close();
        return;
    }
    const auto* doc = app.active && *app.active < app.docs.size() ? app.tab_document(*app.active) : nullptr;
    if (!doc) {
        d->error = std::string(i18n::t("The document is no longer open."));
        return;
    }
    auto edits = d->edits(*doc);
    if (!edits) {
        d->error = std::move(edits.error());
        return;
    }
    if (edits->empty()) {
        close();
        return;
    }
    const std::uint64_t shown = app.notices_shown;
    if (app.services().commands.apply_edit(app, ed::Edit(ed::Batch{"Change field properties", std::move(*edits)}))) {
        close();
        return;
    }
    // The application's own notice says what went wrong, when it gave one.
    const auto& notice = app.current_notice();
    d->error = app.notices_shown != shown && notice ? *notice
                                                    : std::string(i18n::t("The field properties could not be changed."));
}

void confirm(QuorvantApp& app) {
    const std::shared_ptr<FieldDraft> d = std::exchange(field_draft(app), nullptr);
    if (!d || !app.active || *app.active >= app.docs.size()) return;
    auto props = d->props();
    if (!props) return;
    const std::size_t tab = *app.active;
    const auto* doc = app.tab_document(tab);
    if (!doc) return;
    const std::shared_ptr<const std::vector<Field>> before = doc->fields;
    const bool renamed = props->name.has_value();
    if (!app.services().commands.apply_edit(app, ed::Edit(ed::ChangeFieldProperties{d->field, std::move(*props)})))
        return;
    const std::string full = renamed ? renamed_full_name(d->field, d->name) : d->field;
    app.docs[tab].prepare.current = canvas::WidgetRef{full, d->widget};
    if (!renamed || !before) return;
    const auto* now = app.tab_document(tab);
    if (!now || !now->fields) return;
    std::vector<std::string> changed = quorvant_forms::values::calculations_changed(*before, *now->fields);
    // The renamed field's own calculation is not one that reads the new name.
    std::erase(changed, full);
    if (changed.empty()) return;
    const std::string count = std::to_string(changed.size());
    app.show_toast(i18n::fmt(i18n::trn(changed.size(), "{n} calculation now uses the new name.",
                                       "{n} calculations now use the new name."),
                             {{"n", count}}));
}

}  // namespace quorvant_ui::tools::prepare::draft
