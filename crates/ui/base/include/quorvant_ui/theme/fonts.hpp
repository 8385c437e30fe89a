#pragma once
// The interface's font set: the compiled-in faces and families, with the faces borrowed from the
// machine behind every family.

#include "quorvant_toolkit/text.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/system_fonts.hpp"

#include <cstdint>

namespace quorvant_ui::theme {

// The toolkit's font set with the compiled-in faces: "Inter" leads the proportional family,
// the families "medium" and "semibold" lead with their weights and go on as the proportional
// one does.
quorvant_toolkit::text::FontDefinitions font_definitions_for();

// font_definitions_for with the borrowed faces appended to every family: each script slot's
// face in slot order, then the general fallback of `flavour` (0 default, 1 Simplified Chinese,
// 2 Traditional Chinese).
quorvant_toolkit::text::FontDefinitions installed_font_definitions(
    std::uint8_t flavour,
    const platform::system_fonts::Loaders& loaders = platform::system_fonts::Loaders::system());

// The Chinese flavour of a language's fonts: 1 for "zh-hans", 2 for "zh-hant", else 0.
std::uint8_t font_flavour(i18n::Lang lang);

}  // namespace quorvant_ui::theme
