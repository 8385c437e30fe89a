/*
 * Supplies two ShellApp factories: one returns the full application from quorvant_ui, the other a
 * placeholder that satisfies the interface without opening documents. The placeholder ignores
 * session and window settings, logs a warning for a path and answers image imports and options
 * with a refusal text. What it does keep is the event drain, which logic polls for a quit request,
 * and the notice, which ui draws.
 */
#include "quorvant/shell_app.hpp"

#include "quorvant_ui/app/quorvant_app.hpp"

#include "morvo_quit/close.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <fmt/format.h>

namespace quorvant {
namespace {

constexpr std::string_view kNotOpened = "opening documents isn't available yet";

class StandInApp final : public ShellApp {
public:
    void set_reopen_last_session(bool) override {}
    void restore(std::string_view) override {}
    void set_stored_window(std::optional<std::string>) override {}
    void set_content_under_title_bar(bool) override {}
    void set_event_drain(apple_events::Drain drain) override { drain_ = std::move(drain); }
    void set_notice(std::string text) override { notice_ = std::move(text); }
    void reopen_last_files(const std::vector<std::string>&) override {}
    void open_path(const std::string& path) override {
        QV_LOG_WARN("quorvant", "{}: {}", quorvant_core::utf8::lossy(path), kNotOpened);
    }
    std::optional<std::string> begin_image_import_paths(const std::vector<std::string>&) override {
        return std::string("putting images in a PDF isn't available yet");
    }
    std::optional<std::string> set_option(std::string_view, std::string_view) override {
        return std::string("the UI control channel isn't available yet");
    }

    void logic(quorvant_toolkit::Context& ctx) override {
        // The drain is tested first because logic may run before set_event_drain has supplied one.
        if (drain_) {
            for (const auto& e : drain_()) {
                // A quit is turned into a close command for the window; other drained events are
                // discarded.
                if (std::holds_alternative<apple_events::Quit>(e)) {
                    ctx.send_command(quorvant_toolkit::WindowCommand::close());
                }
            }
        }
        // Nothing here is ever unsaved.
        morvo_quit::close::on_close_request(ctx);
    }

    // The current notice in a strip along the bottom of the window.
    void ui(quorvant_toolkit::Ui& ui) override {
        if (notice_.empty()) return;
        const auto& style = ui.style();
        auto area = ui.max_rect();
        // The extra 12 is the 6 that expand(-6) takes off at the top and at the bottom, which
        // leaves the label the full interact_height. With an interact_height of 18 the strip is 30
        // high, so in an area ending at y = 920 it starts at 890.
        float height = style.spacing.interact_height + 12;
        quorvant_toolkit::Rect strip = quorvant_toolkit::Rect::from_min_size(
            {area.min.x, area.max.y - height}, {area.width(), height});
        ui.painter().rect_filled(strip, {}, style.visuals.faint_bg);
        ui.put(strip.expand(-6), [&](quorvant_toolkit::Ui& inner) { inner.label(notice_); });
    }

private:
    apple_events::Drain drain_;
    std::string notice_;
};

}  // namespace

std::unique_ptr<ShellApp> make_stand_in_app() { return std::make_unique<StandInApp>(); }

std::unique_ptr<ShellApp> make_app() { return quorvant_ui::app::make_quorvant_app(); }

}  // namespace quorvant
