// The chrome's service over the application, and the tab strip and the mode bar drawn with the
// application.

#include "quorvant_ui/app/chrome_host.hpp"

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/worker_edit.hpp"
#include "quorvant_ui/services/chrome.hpp"
#include "window_adaptor.hpp"

#include <utility>

namespace quorvant_ui::app::adaptors {

// Forwards the chrome service's calls to a QuorvantApp held by reference, so a change made through
// the service lands directly in the application's state. The tab_strip and mode_bar overloads that
// take the application wrap it in an AppWindow and an AppChrome, then call the overload that takes
// those services. Both adaptors live on the stack for that one call, so code that draws with them
// must not keep a reference to either.
class AppChrome final : public services::Chrome {
public:
    explicit AppChrome(QuorvantApp& app) : app_(app) {}

    // The app:: qualifier is needed: inside the class the plain name finds this member and hides
    // the free function.
    bool edit_waiting(DocId doc) const override { return app::edit_waiting(app_, doc); }
    // Hands out the application's own list, not a copy, so edits by the caller persist.
    std::vector<std::string>& closed_tabs() override { return app_.closed_tabs; }
    void move_tab(std::size_t from, std::size_t to) override { app_.move_tab(from, to); }
    void request_close_tab(std::size_t tab) override { app_.request_close_tab(tab); }
    void toast(std::string text) override { app_.show_toast(std::move(text)); }
    std::shared_ptr<platform::open_worker::RepaintLink> repaint_link() override {
        return app_.repaint_link;
    }

    bool combine_open() const override { return app_.combine_tab.open; }
    bool combine_active() const override { return app_.combine_tab.active; }
    void set_combine_active(bool active) override { app_.combine_tab.active = active; }
    void close_combine_tab() override { app_.close_combine_tab(); }

    bool system_title_bar() const override { return app_.system_title_bar; }
    void open_files() override { app_.open_dialog(); }
    bool execute(std::string_view id) override { return app_.execute(id); }
    void run_command(std::string_view id) override { app_.run_command(id); }
    void show_dialog(state::Dialog dialog) override { app_.dialog = dialog; }
    void switch_mode(state::Mode mode) override { app_.switch_mode(mode, true); }
    void open_palette() override { app_.palette_open = true; }

private:
    QuorvantApp& app_;
};

}  // namespace quorvant_ui::app::adaptors

namespace quorvant_ui::chrome {

void tab_strip(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, quorvant_toolkit::Rect band) {
    app::adaptors::AppWindow window(app);
    app::adaptors::AppChrome chrome(app);
    // The argument types select the service overload, so this does not call itself.
    tab_strip(ui, window, chrome, band);
}

void mode_bar(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, quorvant_toolkit::Rect band,
              quorvant_toolkit::Color separator) {
    app::adaptors::AppWindow window(app);
    app::adaptors::AppChrome chrome(app);
    mode_bar(ui, window, chrome, band, separator);
}

}  // namespace quorvant_ui::chrome
