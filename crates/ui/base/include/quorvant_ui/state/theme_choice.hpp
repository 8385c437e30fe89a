#pragma once
// The display theme the user chose: the desktop's, or light or dark whatever the desktop says.
// A value of its own so that the screens that show the choice need not know the application.

#include <cstdint>

namespace quorvant_ui::state {

enum class Theme : std::uint8_t { System, Light, Dark };

}  // namespace quorvant_ui::state
