// The two commands that work on all links of the active tab's document at once.

#include "quorvant_engine/view_settings.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/link_ui.hpp"

#include <string>

namespace quorvant_ui::app {

namespace ed = quorvant_engine::edit;

void QuorvantApp::links_from_urls() {
    if (!active || *active >= docs.size()) return;
    const DocId id = docs[*active].doc;
    auto found = quorvant_engine::session::find_urls(session, id);
    if (found.empty()) {
        notify_tr("No unlinked web addresses were found in the text");
        return;
    }
    ed::CreateLinks create;
    create.style = tools::link_ui::engine_style(tools::link_ui::new_link_style());
    create.links.reserve(found.size());
    for (auto& f : found) {
        quorvant_annot::NewLink link;
        link.page = f.page;
        link.rects.assign(f.boxes.begin(), f.boxes.end());
        link.address = std::move(f.url);
        create.links.push_back(std::move(link));
    }
    const std::size_t n = create.links.size();
    if (!apply_edit(ed::Edit{std::move(create)})) return;
    if (n == 1)
        notify_tr("Created 1 link");
    else
        notify_fmt("Created {n} links", {{"n", std::to_string(n)}});
}

void QuorvantApp::remove_all_links() {
    if (!active || *active >= docs.size()) return;
    std::size_t n = 0;
    if (auto doc = session.find(docs[*active].doc)) {
        if (auto links = (*doc)->links(session.services())) n = links->size();
    }
    if (n == 0) {
        notify_tr("No links to remove");
        return;
    }
    if (!apply_edit(ed::Edit{ed::RemoveAllLinks{}})) return;
    if (n == 1)
        notify_tr("Removed 1 link");
    else
        notify_fmt("Removed {n} links", {{"n", std::to_string(n)}});
}

} // namespace quorvant_ui::app
