// The toast of a command that is not ready, which the screens show as the application does.

#include "quorvant_ui/services/readiness.hpp"

#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::services {

std::string not_ready_text(Readiness readiness, std::string_view label) {
    const std::string what = i18n::words(label);
    if (readiness == Readiness::NeedsAi)
        return i18n::fmt(i18n::t("{what} needs an AI provider (off by default)"), {{"what", what}});
    return i18n::fmt(i18n::t("{what} isn't available yet"), {{"what", what}});
}

}  // namespace quorvant_ui::services
