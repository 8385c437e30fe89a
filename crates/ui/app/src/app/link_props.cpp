// The link tool's dialog as the application opens it from the link tool, the link context menu
// and the image actions.

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/link_ui.hpp"

namespace quorvant_ui::app {

namespace lu = tools::link_ui;

void QuorvantApp::open_link_props(std::size_t tab, std::uint64_t page,
                                  std::optional<std::array<double, 4>> rect,
                                  std::optional<std::uint64_t> link) {
    if (tab >= docs.size()) return;
    const DocId id = docs[tab].doc;
    auto doc = session.find(id);
    if (!doc) return;
    lu::LinkDraft draft;
    if (link) {
        // A link that went away since it was picked opens nothing: its dialog could only fail.
        const auto links = (*doc)->links(session.services());
        const quorvant_annot::LinkItem* found = nullptr;
        if (links) {
            for (const quorvant_annot::LinkItem& l : *links) {
                if (l.page == page && l.index == *link) {
                    found = &l;
                    break;
                }
            }
        }
        if (!found) return;
        draft = lu::draft_of(*found);
    } else {
        draft = lu::LinkDraft::make_new(page, rect);
    }
    link_draft = std::move(draft);
    link_draft_doc = id;
    dialog = state::Dialog(state::DialogKind::LinkProps);
}

} // namespace quorvant_ui::app
