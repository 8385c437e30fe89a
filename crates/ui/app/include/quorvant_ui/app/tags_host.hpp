#pragma once
// The Tags pane over the application: its state, kept in the accessibility records, and a
// finding's Show tag carried out with the application's services.

#include <array>
#include <cstdint>
#include <optional>

#include "quorvant_ui/tools/tags_ui.hpp"

namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app

namespace quorvant_ui::tools::tags_ui {

// The application's state, made on first use (app/accessibility.cpp).
State& state(app::QuorvantApp& app);

// show_tag over the application's services.
void show_tag(app::QuorvantApp& app, DocId id, ObjRef tag, std::optional<std::uint64_t> page,
              std::optional<std::array<double, 4>> area);

}  // namespace quorvant_ui::tools::tags_ui
