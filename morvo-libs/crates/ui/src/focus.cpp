#include "morvo_ui/focus.hpp"

namespace morvo_ui::focus {

std::pair<bool, Seen> step(std::optional<Seen> stored, std::uint64_t pass, bool focused) {
    if (stored && stored->pass == pass) return {stored->before && !stored->now, *stored};
    bool before = focused;
    if (stored && stored->pass + 1 == pass) before = stored->now;
    Seen seen{pass, before, focused};
    return {before && !focused, seen};
}

}  // namespace morvo_ui::focus
