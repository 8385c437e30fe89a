// The whole inspection of a document, made on a worker after its pages are on screen: the
// session defers it at open and after the refreshes that would read the whole document, and
// the frame takes each answer in while the document is still in the state it was made from.
// Until then the info holds the page list alone: links, comments, the outline and fields are
// empty, which their readers show as a document without them.

#include "quorvant_core/log.hpp"
#include "quorvant_ui/app/early_open.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/platform/worker_guard.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

namespace quorvant_ui::app {
namespace {

constexpr const char* kInspectionsLog = "quorvant_ui::app::inspection";

// Whether two page lists lay the pages out alike. A label is read from the document where it
// is shown, so the labels an inspection brings (an open lists the pages by number) leave the
// view, its pictures and the render it has under way as they are.
bool same_page_geometry(const std::vector<quorvant_render::inspect::PageInfo>& a,
                        const std::vector<quorvant_render::inspect::PageInfo>& b) {
    return std::ranges::equal(a, b, [](const auto& x, const auto& y) {
        return x.size == y.size && x.visible_box == y.visible_box && x.rotation == y.rotation;
    });
}

}  // namespace

void QuorvantApp::inspections_step() {
    // 1. Finished runs, taken in or dropped.
    for (std::size_t i = 0; i < inspections.size();) {
        std::optional<quorvant_engine::document::InspectionDone> done;
        {
            std::lock_guard lock(inspections[i].slot->mutex);
            done = std::move(inspections[i].slot->done);
        }
        if (!done) {
            ++i;
            continue;
        }
        const InspectionRun run = std::move(inspections[i]);
        inspections.erase(inspections.begin() + static_cast<std::ptrdiff_t>(i));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock() - run.started);
        auto found = session.find(run.doc);
        if (!found) continue;
        auto& doc = **found;
        const bool from_open = doc.info_from_open;
        const auto pages_before = doc.info.pages;
        using Taken = quorvant_engine::document::InspectionTaken;
        if (session.adopt_inspection(std::move(*done)) != Taken::Taken) {
            QV_LOG_DEBUG(kInspectionsLog, "dropped the inspection of {}: it changed meanwhile", doc.name);
            continue;
        }
        QV_LOG_INFO(kInspectionsLog,
                    "inspected {} in {} ms: {} comments, {} links, {} bookmarks at the top",
                    doc.name, ms.count(), doc.info.annotations.size(), doc.info.links.size(),
                    doc.info.outline.size());
        repaint_requested = true;
        std::optional<std::size_t> tab;
        for (std::size_t t = 0; t < docs.size(); ++t)
            if (docs[t].doc == run.doc) tab = t;
        // The same bytes give the same pages; should the parser read them otherwise, the view
        // takes the new ones.
        if (tab && !same_page_geometry(pages_before, doc.info.pages))
            docs[*tab].document_changed(doc.info);
        // The panel an open picks from the content, when nothing has chosen one since.
        const state::Mode effective = option_mode.value_or(default_mode);
        if (from_open && tab && active == tab && !right_panel && !right_panel_closed &&
            effective != state::Mode::Read) {
            if (!doc.info.annotations.empty()) {
                right_panel = state::RightPanel::Comments;
            } else if (!doc.info.outline.empty() && !full_screen) {
                right_panel = state::RightPanel::Bookmarks;
            }
        }
    }
    // 2. A run for each document that lacks its whole inspection and has none in flight.
    if (!session.defer_inspection) return;
    for (const auto& d : session.documents) {
        const DocId id = d.id;
        if (std::any_of(inspections.begin(), inspections.end(),
                        [&](const InspectionRun& r) { return r.doc == id; }))
            continue;
        auto job = session.inspection_job(id);
        if (!job) continue;
        InspectionRun run;
        run.doc = id;
        run.started = clock();
        run.slot = std::make_shared<InspectionRun::Slot>();
        auto body = [slot = run.slot, job = std::move(*job), link = repaint_link]() {
            quorvant_engine::document::InspectionDone done;
            try {
                if (worker_fault_hook) worker_fault_hook("inspection");
                // The launch document may have been inspected while the window started.
                auto early = early_open::take_inspection(job);
                done = early ? std::move(*early) : job.run();
            } catch (...) {
                // Taken in as a failed inspection, so that the document keeps its pages and
                // asks for no other run of this state.
                done = quorvant_engine::document::InspectionDone{};
                done.id = job.id;
                done.changes = job.changes;
                done.bytes = job.bytes;
                done.info = std::unexpected(
                    quorvant_render::OpenError::unreadable("it failed unexpectedly"));
            }
            {
                std::lock_guard lock(slot->mutex);
                slot->done = std::move(done);
            }
            link->request_repaint();
        };
        try {
            services().run_doc_job(std::move(body));
        } catch (const std::system_error& e) {
            QV_LOG_WARN(kInspectionsLog, "the inspection of {} didn't start: {}", d.name, e.what());
            continue;
        }
        inspections.push_back(std::move(run));
    }
}

}  // namespace quorvant_ui::app
