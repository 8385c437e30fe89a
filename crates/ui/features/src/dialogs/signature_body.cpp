// The signature dialog's body: the pad on its draft, the file dialog it asks for, and what Apply
// and Cancel do.

#include "quorvant_ui/dialogs/signature_body.hpp"

#include <utility>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/dialogs/body_states.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/platform/open_worker.hpp"
#include "quorvant_ui/services/dialog_requests.hpp"
#include "quorvant_ui/services/jobs.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/fill_sign/pad.hpp"

namespace quorvant_ui::dialogs {

namespace {

namespace qt = quorvant_toolkit;
namespace pad = tools::fill_sign::pad;

// The Fill & Sign tools that place the saved signature and the saved initials.
constexpr std::uint32_t kSignatureTool = 6, kInitialsTool = 7;

}  // namespace

bool signature_body(qt::Ui& ui, SignatureDrafts& drafts, services::Jobs& jobs,
                    services::DialogRequests& requests, Pending& pending) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    static const qt::Id kSlots = qt::Id::root().with("signature_pad.slots");
    pad::PadSlots& slots = ui.ctx().memory().get_temp_mut_or_insert(kSlots, pad::PadSlots{});
    const std::function<void()> repaint = [link = jobs.repaint_link()] { link->request_repaint(); };
    const std::uint32_t flags = pad::signature_pad(ui, t, drafts.sig_draft, slots, repaint);
    if (flags & pad::kBrowse) requests.pick_signature_file();
    if (flags & pad::kApply) {
        // The draft is taken out; a fresh one stands in for it.
        tools::fill_sign::SigDraft draft =
            std::exchange(drafts.sig_draft, tools::fill_sign::SigDraft{});
        if (auto saved = draft.saved()) {
            (draft.initials ? drafts.saved_initials : drafts.saved_signature) = std::move(*saved);
            requests.arm_tool(state::ActiveTool{
                state::ActiveTool::Kind::Fill, draft.initials ? kInitialsTool : kSignatureTool});
        }
        pending.close = true;
    }
    if (flags & pad::kCancel) pending.close = true;
    return false;
}

}  // namespace quorvant_ui::dialogs
