// The workflow screens' steps over the application, and the application's members that start
// a workflow screen's job through them.

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/services/screen_steps.hpp"
#include "quorvant_ui/workflows/export_screen.hpp"
#include "quorvant_toolkit/context.hpp"
#include "window_adaptor.hpp"

#include <utility>

namespace quorvant_ui::app::adaptors {

// Forwards each step to the application and keeps nothing but a reference to it, so an instance is
// cheap to make per call but must not outlive the application.
class AppScreenSteps final : public services::ScreenSteps {
public:
    explicit AppScreenSteps(QuorvantApp& app) : app_(app) {}

    bool commit_form_typing() override { return app_.commit_form_typing(); }
    bool may_copy(DocId doc) override { return app_.may_copy(doc); }
    void request_repaint() override {
        if (app_.ctx) {
            app_.ctx->request_repaint();
        } else {
            // With no context to ask, the wish is kept as a flag.
            app_.repaint_requested = true;
        }
    }
    void ask_one(platform::pickers::Ask ask, OnePath then) override {
        app_.ask_one(std::move(ask), std::optional<DocId>{},
                     [then = std::move(then)](QuorvantApp& later, const std::string& path) {
                         // The adaptor that asked may be gone once a path is chosen, so the
                         // callback captures `then` but not `this`, and builds a new adaptor from
                         // the application it is handed.
                         AppScreenSteps steps(later);
                         then(later.workbench(), steps, path);
                     });
    }

private:
    QuorvantApp& app_;
};

}  // namespace quorvant_ui::app::adaptors

namespace quorvant_ui::app {

void QuorvantApp::start_export(state::ExportKind kind) {
    // Both adaptors are locals that end with this call, so nothing that runs later may hold on to
    // them.
    adaptors::AppWindow window(*this);
    adaptors::AppScreenSteps steps(*this);
    workflows::export_ui::start(window, steps, *this, kind);
}

}  // namespace quorvant_ui::app
