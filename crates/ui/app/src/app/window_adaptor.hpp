/*
 * Implements the window service by forwarding each call to the application, so code written
 * against services::Window can read and change the application's state without knowing its type.
 * The adaptor keeps nothing but a reference, so every answer is the application's state at the
 * moment of the call. Most calls read a field or pass on to a method of the same name, while
 * commands go through the menus and injected events are queued.
 */
#pragma once
// The window's service (services::Window) over the application, for the steps of the menus and
// the chrome that the application calls with itself.

#include "quorvant_ui/app/menu_host.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/services/window.hpp"

#include <utility>

namespace quorvant_ui::app::adaptors {

class AppWindow final : public services::Window {
  public:
    // Only the reference is stored, so the application must outlive this object.
    explicit AppWindow(QuorvantApp& app) : app_(app) {}

    // Hands out the application's own list, so changes made through it take effect there at once,
    // and adding or removing tabs can invalidate references to views.
    std::vector<canvas::DocView>& views() override { return app_.docs; }
    const std::vector<canvas::DocView>& views() const override { return app_.docs; }
    // Writing through this reference switches the tab directly; the const overload below returns a
    // copy instead.
    std::optional<std::size_t>& active() override { return app_.active; }
    std::optional<std::size_t> active() const override { return app_.active; }
    const quorvant_engine::document::Document* tab_document(std::size_t tab) const override {
        // A const method does not make the object behind a reference member const, so as_const is
        // needed to select the const overload.
        return std::as_const(app_).tab_document(tab);
    }
    std::optional<std::string> tab_label(std::size_t tab) const override {
        // Qualified because the plain name would find this member function first.
        return app::tab_label(app_, tab);
    }
    const quorvant_engine::session::Session& session() const override { return app_.session; }
    const std::vector<state::RecentFile>& recent() const override { return app_.recent; }
    void open_path(const std::string& path) override { app_.open_path(path); }

    state::Mode mode() const override { return app_.mode; }
    std::optional<state::RightPanel> right_panel() const override { return app_.right_panel; }
    void choose_right_panel(std::optional<state::RightPanel> panel) override {
        app_.choose_right_panel(panel);
    }
    bool left_panel_open() const override { return app_.left_panel_open; }
    bool full_screen() const override { return app_.full_screen; }
    state::Theme theme() const override { return app_.theme; }
    bool has_page_clipboard() const override { return app_.page_clipboard.has_value(); }
    bool combine_showing() const override {
        // Both flags are needed: a combine tab that is open but not active does not count as
        // showing.
        return app_.combine_tab.open && app_.combine_tab.active;
    }
    bool is_modal() const override { return app_.is_modal(); }
    bool palette_open() const override { return app_.palette_open; }

    bool command_enabled(const quorvant_engine::commands::CommandSpec& spec) const override {
        return app_.command_enabled(spec);
    }
    void dispatch(quorvant_toolkit::Context& ctx, std::string_view id) override {
        menus::dispatch(app_, ctx, id);
    }
    void inject(quorvant_toolkit::Event event) override {
        // Only appended to the queue; nothing is handled during this call.
        app_.injected_events.push_back(std::move(event));
    }

  private:
    QuorvantApp& app_;
};

}  // namespace quorvant_ui::app::adaptors
