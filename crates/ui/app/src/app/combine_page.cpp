// The Combine tab's page drawn with the application: its state and preferences handed over,
// and the page's steps carried out by the application's own.

#include "quorvant_ui/app/combine_host.hpp"

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/workflows/combine_ui/page_frame.hpp"
#include "quorvant_ui/workflows/combine_ui/view.hpp"

#include <utility>

namespace quorvant_ui::app::adaptors {
namespace {

namespace combine_ui = workflows::combine_ui;

// Forwards the page's steps to the application. It holds no state but a reference to the app, and
// page() below builds one on the stack for a single drawing, so nothing may keep it afterwards.
class CombineSteps final : public combine_ui::view::PageSteps {
public:
    explicit CombineSteps(QuorvantApp& app) : app_(app) {}

    // Not const, unlike the queries below: combine_checks may rebuild the collision report before
    // it answers.
    combine_ui::checks::Readiness checks() override { return app_.combine_checks(); }
    bool combining() const override { return app_.combine_combining(); }
    combine_ui::files::Snapshot snapshot() const override { return app_.combine_snapshot(); }
    void push_undo(combine_ui::files::Snapshot snapshot) override {
        app_.combine_push_undo(std::move(snapshot));
    }
    // The tidying gets the same action and comes second, so it works on the list as the action
    // left it.
    void apply(const combine_ui::files::RowAction& action) override {
        app_.combine_apply_once(action);
        app_.combine_tidy(action);
    }
    // True means an unlock job was started, not that the password fitted; that answer reaches the
    // tab's unlock prompt later.
    bool unlock(const std::vector<std::uint64_t>& ids, std::string password) override {
        return app_.combine_unlock(ids, std::move(password));
    }
    void combine() override { app_.combine_staged(); }
    void add_files() override { app_.pick_files(FilePurpose::Combine); }
    void add_folder(bool recursive) override { app_.combine_add_folder(recursive); }
    // Pairs a label with the tab's index in docs, not its place in this result: if tab 1 of three
    // has no label, the indexes are 0 and 2. add_open_documents takes these indexes back.
    std::vector<std::pair<std::size_t, std::string>> open_documents() const override {
        std::vector<std::pair<std::size_t, std::string>> open;
        for (std::size_t i = 0; i < app_.docs.size(); ++i) {
            if (auto label = tab_label(app_, i)) open.emplace_back(i, std::move(*label));
        }
        return open;
    }
    void add_open_documents(const std::vector<std::size_t>& tabs) override {
        app_.add_open_documents(tabs);
    }

private:
    QuorvantApp& app_;
};

}  // namespace
}  // namespace quorvant_ui::app::adaptors

namespace quorvant_ui::workflows::combine_ui::view {

void page(app::QuorvantApp& app, quorvant_toolkit::Ui& ui) {
    app::adaptors::CombineSteps steps(app);
    PageFrame frame{.tab = app.combine_tab,
                    .files = app.combine_files,
                    .view = app.combine_view,
                    .zoom = app.combine_zoom,
                    .columns = app.combine_columns,
                    .thumbs = app.combine_thumbs,
                    .palette_open = app.palette_open,
                    .commands = app.workbench().commands,
                    .steps = steps};
    // The PageFrame argument selects the other overload, so this is not a recursion.
    page(frame, ui);
}

}  // namespace quorvant_ui::workflows::combine_ui::view
