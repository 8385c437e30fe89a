// The Space Audit tab: the application's audit, brought up to date for the document as it
// stands every frame the tab shows (a comparison of two keys once it is measured), and drawn
// as the Space Audit dialog draws it.

#include "space_audit_tab.hpp"

#include "quorvant_ui/app/optimize_forms.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/workflows/space_audit.hpp"

namespace quorvant_ui::dialogs {

void space_audit_tab(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, const quorvant_engine::document::Document&) {
    app.refresh_space_audit();
    workflows::optimize_ui::audit_view(ui, app::audit_frame(app));
}

}  // namespace quorvant_ui::dialogs
