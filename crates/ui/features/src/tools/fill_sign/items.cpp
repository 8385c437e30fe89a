// The preview slots of the saved items, kept per window.

#include "quorvant_ui/tools/fill_sign/items.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"

namespace quorvant_ui::tools::fill_sign {

WindowItems& window_items(quorvant_toolkit::Context& ctx) {
    static const quorvant_toolkit::Id kId = quorvant_toolkit::Id::root().with("fill_sign.saved_items");
    return ctx.memory().get_temp_mut_or_insert(kId, WindowItems{});
}

}  // namespace quorvant_ui::tools::fill_sign
