// The two link commands of the application that work on all links of the active tab's document
// at once.

#include "quorvant_engine/view_settings.hpp"
#include "quorvant_ui/app/doc_jobs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/worker_edit.hpp"
#include "quorvant_ui/tools/link_ui.hpp"

#include <string>
#include <vector>

namespace quorvant_ui::app {

namespace link_edit = quorvant_engine::edit;

namespace {

// Documents this long have their links added on the document's worker.
constexpr std::size_t kPagesLinkedOnWorker = 300;

// Links the addresses found on the document, as one undo step, and says how many.
void make_links(QuorvantApp& app, DocId id, std::vector<quorvant_engine::session::LinkProposal> found) {
    if (found.empty()) {
        app.notify_tr("No unlinked web addresses were found in the text");
        return;
    }
    link_edit::CreateLinks create;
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
    const auto said = [n](QuorvantApp& a) {
        if (n == 1)
            a.notify_tr("Created 1 link");
        else
            a.notify_fmt("Created {n} links", {{"n", std::to_string(n)}});
    };
    // Adding the links makes the document's pages, links and fields be read again, which on a
    // long document takes longer than a frame may: the edit goes on to the document's worker,
    // as part of the same job that can still be cancelled, and the count shows once it is in.
    if (const auto doc = app.session.find(id); doc && (*doc)->info.pages.size() >= kPagesLinkedOnWorker) {
        (void)apply_edit_on_worker(app, DocJobKind::FindUrls, id, link_edit::Edit{std::move(create)}, said);
        return;
    }
    if (auto applied = app.apply_edit_to(id, link_edit::Edit{std::move(create)}); !applied) {
        app.notify_error(applied.error());
        return;
    }
    said(app);
}

}  // namespace

void QuorvantApp::links_from_urls() {
    if (!active || *active >= docs.size()) return;
    const DocId id = docs[*active].doc;
    const auto found = session.find(id);
    if (!found) return;
    const std::uint64_t changes = (*found)->changes;
    // Reading every page's text takes seconds on a long document, so it runs on the document's
    // job, which can be cancelled from its notice; the links are made once it answers.
    start_document_work(
        *this, DocJobKind::FindUrls, id,
        [id, changes](quorvant_engine::Session& w,
                      DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
            bool stopped = false;
            auto proposals = quorvant_engine::session::find_urls(
                w, id, [&](std::size_t done, std::size_t pages) {
                    if (slot.cancelled.load()) {
                        stopped = true;
                        return false;
                    }
                    slot.fraction = pages ? static_cast<float>(done) / static_cast<float>(pages) : 1.0f;
                    return true;
                });
            if (stopped) return nullptr;
            return [id, changes, proposals = std::move(proposals)](QuorvantApp& app) mutable {
                // A document closed meanwhile takes nothing; one changed meanwhile is read again.
                const auto doc = app.session.find(id);
                if (!doc) return;
                if ((*doc)->changes != changes) {
                    if (app.active && *app.active < app.docs.size() && app.docs[*app.active].doc == id)
                        app.links_from_urls();
                    return;
                }
                make_links(app, id, std::move(proposals));
            };
        });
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
    if (!apply_edit(link_edit::Edit{link_edit::RemoveAllLinks{}})) return;
    if (n == 1)
        notify_tr("Removed 1 link");
    else
        notify_fmt("Removed {n} links", {{"n", std::to_string(n)}});
}

} // namespace quorvant_ui::app
