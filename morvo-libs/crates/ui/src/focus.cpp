/*
 * Tells in which pass the window loses focus, by comparing it with the state that the previous
 * pass left in the context's temporary memory.
 */
#include "morvo_ui/focus.hpp"

#include "quorvant_toolkit/context.hpp"

namespace morvo_ui::focus {

std::pair<bool, Seen> step(std::optional<Seen> stored, std::uint64_t pass, bool focused) {
    // Later calls in one pass repeat the recorded answer, so each caller sees the loss.
    if (stored && stored->pass == pass) return {stored->before && !stored->now, *stored};
    bool before = focused;
    // After a skipped pass the old state is ignored and no loss is reported.
    if (stored && stored->pass + 1 == pass) before = stored->now;
    Seen seen{pass, before, focused};
    return {before && !focused, seen};
}

bool lost(quorvant_toolkit::Context& ctx) {
    // One window per context: the record's key is fixed under the root id.
    const auto key = quorvant_toolkit::Id::root().with("morvo_ui::focus::lost");
    std::optional<Seen> stored;
    if (auto* s = ctx.memory().get_temp<Seen>(key)) stored = *s;
    auto [answer, seen] = step(stored, ctx.pass_number(), ctx.window().focused);
    ctx.memory().insert_temp(key, seen);
    return answer;
}

}  // namespace morvo_ui::focus
