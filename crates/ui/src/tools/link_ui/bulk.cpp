// The two commands that work on all links of the active tab's document at once.

#include "quorvant_engine/view_settings.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/link_ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <string>

namespace quorvant_ui::app {

namespace ed = quorvant_engine::edit;

namespace {

constexpr std::string_view kFindUrlsJob = "links_from_urls";

// Turns the addresses found into one edit of document `id`, as the command reports.
void create_links(QuorvantApp& app, DocId id,
                  std::vector<quorvant_engine::session::LinkProposal> found) {
    if (found.empty()) {
        app.notify_tr("No unlinked web addresses were found in the text");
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
    const bool shown = app.active && *app.active < app.docs.size() && app.docs[*app.active].doc == id;
    if (shown) {
        if (!app.apply_edit(ed::Edit{std::move(create)})) return;
    } else if (auto done = app.apply_edit_to(id, ed::Edit{std::move(create)}); !done) {
        // The user went to another tab meanwhile: the links still go into the scanned document.
        app.notify_tr(done.error().message());
        return;
    }
    if (n == 1)
        app.notify_tr("Created 1 link");
    else
        app.notify_fmt("Created {n} links", {{"n", std::to_string(n)}});
}

// Reads every page's text on a worker, from the bytes as they are now. The links are made by
// the frame that takes the result in, once the document is free, and only while it is still as
// scanned; else the scan runs again on what it is now.
void start_url_scan(QuorvantApp& app, DocId id) {
    auto scan = quorvant_engine::session::url_scan(app.session, id);
    if (!scan) return;
    auto shared = std::make_shared<const quorvant_engine::session::UrlScan>(std::move(*scan));
    app.start_background_job(
        std::string(kFindUrlsJob), std::string(i18n::t("Create links from URLs")), id,
        [shared](JobControl& control) -> JobFinish {
            auto found = quorvant_engine::session::scan_urls(
                *shared, [&] { return control.cancelled(); },
                [&](float share) { control.progress(share); });
            if (!found) return {};
            auto result = std::make_shared<std::vector<quorvant_engine::session::LinkProposal>>(
                std::move(*found));
            return [shared, result](QuorvantApp& frame) {
                frame.when_free(shared->id, [shared, result](QuorvantApp& a) {
                    const auto doc = a.session.find(shared->id);
                    if (!doc) return;
                    if ((*doc)->changes != shared->changes) {
                        start_url_scan(a, shared->id);
                        return;
                    }
                    create_links(a, shared->id, std::move(*result));
                });
            };
        });
}

}  // namespace

void QuorvantApp::links_from_urls() {
    if (!active || *active >= docs.size()) return;
    start_url_scan(*this, docs[*active].doc);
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
