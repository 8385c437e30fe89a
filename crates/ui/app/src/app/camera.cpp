// Camera pages: the first enhancement of a photographed page, and the camera page bar's change
// of colour mode or strength, which replaces the session's own history entries by new ones.
// With the engine's own operation the image work (render, warp, clean-up, encoding, the new
// PDF) runs on a worker from a snapshot, and a later frame replaces the page.

#include <mutex>
#include <system_error>
#include <thread>

#include "editing_texts.hpp"
#include "handlers/handlers.hpp"
#include "quorvant_engine/camera_page.hpp"
#include "quorvant_engine/edit_copy.hpp"
#include "quorvant_ui/app/doc_jobs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/platform/open_worker.hpp"
#include "texts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::app {
namespace {

constexpr std::string_view kEnhanceLabel = "Enhance camera image";
constexpr std::string_view kRotateLabel = "Rotate page";
constexpr std::string_view kChanged = "the document changed while the page was being enhanced";
constexpr std::string_view kWorking = "Enhancing the page\u2026";
constexpr auto kNoticeAfter = std::chrono::milliseconds(300);

namespace camera = quorvant_engine::camera;

}  // namespace

struct QuorvantApp::CameraRunSlot {
    std::mutex mutex;
    std::optional<quorvant_core::Result<camera::EnhancedPage, quorvant_engine::EditError>> answer;
};

struct QuorvantApp::CornerRunSlot {
    std::mutex mutex;
    bool done = false;
    std::optional<camera::UserCorners> corners;
};

namespace {

// Runs `body` on a worker: the file jobs' runner when the program has one, else a thread of its
// own. Throws std::system_error when none can start.
void run_worker(QuorvantApp& app, std::function<void()> body) {
    if (app.services().run_file_job) {
        app.services().run_file_job(std::move(body));
    } else {
        std::thread worker(std::move(body));
        worker.detach();
    }
}

// Starts the image work of `job` on a worker; the reason when no worker could start.
std::optional<std::string> start_run(QuorvantApp& app, std::size_t tab, camera::EnhanceJob job, bool first,
               const canvas::CameraSession& bar) {
    QuorvantApp::CameraRun run;
    run.doc = app.docs[tab].doc;
    run.changes = job.snapshot.changes;
    run.first = first;
    run.bar = bar;
    run.slot = std::make_shared<QuorvantApp::CameraRunSlot>();
    run.started = std::chrono::steady_clock::now();
    auto body = [slot = run.slot, work = std::make_shared<camera::EnhanceJob>(std::move(job)),
                 link = app.repaint_link]() mutable {
        auto answer = camera::run_enhance(*work);
        work.reset();  // the snapshot's bytes go with the worker
        {
            std::lock_guard lock(slot->mutex);
            slot->answer = std::move(answer);
        }
        if (link) link->request_repaint();
    };
    try {
        app.camera_runs.push_back(run);
        app.docs[tab].camera_busy = true;
        run_worker(app, std::move(body));
    } catch (const std::system_error& e) {
        if (!app.camera_runs.empty() && app.camera_runs.back().slot == run.slot) app.camera_runs.pop_back();
        app.docs[tab].camera_busy = false;
        return std::string(e.what());
    }
    app.repaint_requested = true;
    return std::nullopt;
}

}  // namespace

namespace {

// The end of a change of mode or level: the page redrawn, the choices taken as applied or
// put back, and the count of the session's own entries now on top of the history.
void finish_relevel(QuorvantApp& app, std::size_t tab, DocId id,
                    const std::optional<std::string>& failure, std::uint64_t steps) {
    auto found = app.session.find(id);
    if (found && tab < app.docs.size() && app.docs[tab].doc == id) {
        auto& view = app.docs[tab];
        view.document_changed((*found)->info);
        if (view.camera.open()) {
            if (!failure) {
                view.camera.applied_mode = view.camera.mode;
                view.camera.applied_level = view.camera.level;
            } else {
                view.camera.mode = view.camera.applied_mode;
                view.camera.level = view.camera.applied_level;
            }
            // After a failure the count follows what is on top now, so that the next change
            // never undoes an entry that is not the session's own.
            view.camera.steps = steps;
        }
    }
    if (failure) {
        app.notify_fmt(texts::kEditFailed,
                       {{"label", i18n::words(texts::kEnhanceCamera)}, {"e", *failure}});
    }
}

}  // namespace

void QuorvantApp::enhance_camera(std::size_t tab) {
    if (tab >= docs.size() || !docs[tab].camera_selection) return;
    auto* doc = tab_document(tab);
    if (!doc) return;
    const auto selection = *docs[tab].camera_selection;
    if (selection.page >= doc->info.pages.size()) return;
    const auto& page = doc->info.pages[selection.page];
    editing::Corners corners{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto [x, y] = page.view_to_user(selection.corners[i].first,
                                              selection.corners[i].second);
        corners[i] = {x, y};
    }
    const DocId id = docs[tab].doc;
    canvas::CameraSession bar;
    bar.corners = corners;
    bar.page = selection.page;
    bar.turn = 0;
    bar.steps = 1;
    bar.mode = 1;
    bar.level = 50;
    bar.applied_mode = 1;
    bar.applied_level = 50;
    if (services_.editing.camera_in_background) {
        if (docs[tab].camera_busy) return;
        auto job = camera::enhance_job(session, id, selection.page, corners, 1, 50);
        if (!job) {
            notify_fmt(texts::kEditFailed,
                       {{"label", i18n::words(texts::kEnhanceCamera)}, {"e", job.error().message()}});
            return;
        }
        if (auto refused = start_run(*this, tab, std::move(*job), true, bar)) {
            notify_fmt(texts::kEditFailed,
                       {{"label", i18n::words(texts::kEnhanceCamera)}, {"e", *refused}});
        }
        return;
    }
    auto done = services_.editing.enhance_camera_page_at(session, id, selection.page, corners, 1, 50);
    if (!done) {
        notify_fmt(texts::kEditFailed,
                   {{"label", i18n::words(texts::kEnhanceCamera)}, {"e", done.error().message()}});
        return;
    }
    auto& view = docs[tab];
    if (auto found = session.find(id)) view.document_changed((*found)->info);
    view.camera_selection.reset();
    view.camera = bar;
}

void QuorvantApp::camera_level(std::size_t tab) {
    if (tab >= docs.size() || !docs[tab].camera.open() || docs[tab].camera_busy) return;
    const DocId id = docs[tab].doc;
    const auto bar = docs[tab].camera;

    // Only the session's own entries are undone, each recognised by its label, newest first.
    std::uint64_t undone = 0;
    bool matched = true;
    for (std::uint64_t i = 0; i < bar.steps; ++i) {
        const std::string_view want = i + 1 == bar.steps ? kEnhanceLabel : kRotateLabel;
        auto found = session.find(id);
        if (!found || !(*found)->editor || (*found)->editor->undo.empty() ||
            (*found)->editor->undo.back().label.text != want) {
            matched = false;
            break;
        }
        if (!session.undo(id)) {
            matched = false;
            break;
        }
        ++undone;
    }
    if (!matched) {
        // Someone else's edit is on top: put back what was undone and keep the bar as it was.
        for (std::uint64_t i = 0; i < undone; ++i) {
            if (!session.redo(id)) break;
        }
        if (undone > 0) {
            if (auto found = session.find(id); found && tab < docs.size()) {
                docs[tab].document_changed((*found)->info);
            }
        }
        docs[tab].camera.mode = bar.applied_mode;
        docs[tab].camera.level = bar.applied_level;
        return;
    }

    std::optional<std::string> failure;
    std::uint64_t steps = 0;  // the session's entries now on top of the history
    if (services_.editing.camera_in_background) {
        auto job = camera::enhance_job(session, id, bar.page, bar.corners, bar.mode, bar.level);
        if (!job) {
            failure = job.error().message();
        } else {
            failure = start_run(*this, tab, std::move(*job), false, bar);
            if (!failure) {
                // The page shows the photo again until the worker answers.
                if (auto found = session.find(id)) docs[tab].document_changed((*found)->info);
                return;
            }
        }
        finish_relevel(*this, tab, id, failure, 0);
        return;
    }
    auto enhanced = services_.editing.enhance_camera_page_at(session, id, bar.page, bar.corners,
                                                             bar.mode, bar.level);
    if (!enhanced) {
        failure = enhanced.error().message();
    } else {
        steps = 1;
        const std::int64_t angle = ((bar.turn % 360) + 360) % 360;
        if (angle != 0) {
            auto rotated = session.apply(id, quorvant_engine::edit::RotatePages{{bar.page}, angle});
            if (rotated) {
                steps = 2;
            } else {
                failure = rotated.error().message();
            }
        }
    }

    finish_relevel(*this, tab, id, failure, steps);
}

void QuorvantApp::propose_camera_corners(DocId doc, std::uint64_t page) {
    auto snapshot = camera::corner_snapshot(session, doc, page);
    if (!snapshot) return;
    CornerRun run;
    run.doc = doc;
    run.page = page;
    run.slot = std::make_shared<CornerRunSlot>();
    auto body = [slot = run.slot, work = std::make_shared<camera::PageSnapshot>(std::move(*snapshot)),
                 link = repaint_link]() mutable {
        auto corners = camera::find_corners(*work);
        work.reset();
        {
            std::lock_guard lock(slot->mutex);
            slot->corners = corners;
            slot->done = true;
        }
        if (link) link->request_repaint();
    };
    corner_runs.push_back(run);
    try {
        run_worker(*this, std::move(body));
    } catch (const std::system_error&) {
        corner_runs.pop_back();  // the handles stay for the user to place
    }
}

namespace {

// Replacing a page of a document this long reorganises its page tree, which takes longer than
// a frame may: it runs on the page-edit job instead.
constexpr std::size_t kPagesReplacedOnWorker = 300;

// The end of an enhancement once its page is in (or has failed): the bar opened for the first
// one, the rotation and the bar's counts for a change of mode or level.
void after_replace(QuorvantApp& app, std::size_t tab, const QuorvantApp::CameraRun& done,
                   std::optional<std::string> failure) {
    if (done.first) {
        if (failure) {
            app.notify_fmt(texts::kEditFailed,
                           {{"label", i18n::words(texts::kEnhanceCamera)}, {"e", *failure}});
            return;
        }
        auto& view = app.docs[tab];
        if (auto again = app.session.find(done.doc)) view.document_changed((*again)->info);
        view.camera_selection.reset();
        view.camera = done.bar;
        return;
    }
    std::uint64_t steps = 0;
    if (!failure) {
        steps = 1;
        const std::int64_t angle = ((done.bar.turn % 360) + 360) % 360;
        if (angle != 0) {
            auto rotated =
                app.session.apply(done.doc, quorvant_engine::edit::RotatePages{{done.bar.page}, angle});
            if (rotated) {
                steps = 2;
            } else {
                failure = rotated.error().message();
            }
        }
    }
    finish_relevel(app, tab, done.doc, failure, steps);
}

// Applies the replacing batch on a copy of the document on the page-edit job; the frame takes
// the copy in unless the document changed or closed meanwhile, and ends the enhancement as
// after a batch applied here. A job already running on the document goes first. False when the
// session no longer holds the document.
bool replace_on_worker(QuorvantApp& app, const QuorvantApp::CameraRun& done,
                       quorvant_engine::edit::Edit edit) {
    auto found = app.session.find(done.doc);
    if (!found) return false;
    const std::uint64_t changes = (*found)->changes;
    start_copy_work(
        app, DocJobKind::PageEdit, done.doc,
        [done, changes, edit = std::move(edit)](quorvant_engine::Session& worker,
                                                DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
            using Edited = quorvant_core::Result<quorvant_engine::document::Document,
                                                 quorvant_engine::EditError>;
            auto edited =
                std::make_shared<Edited>(quorvant_engine::edit_copy::apply(worker, done.doc, edit));
            slot.fraction = 1.0f;
            return [done, changes, edited](QuorvantApp& a) {
                std::optional<std::size_t> tab;
                for (std::size_t t = 0; t < a.docs.size(); ++t) {
                    if (a.docs[t].doc == done.doc) {
                        tab = t;
                        break;
                    }
                }
                if (tab) a.docs[*tab].camera_busy = false;
                if (!a.session.find(done.doc) || !tab) return;
                std::optional<std::string> failure;
                if (!*edited) {
                    failure = edited->error().message();
                } else if (auto adopted = quorvant_engine::edit_copy::adopt(
                               a.session, done.doc, std::move(**edited), changes);
                           !adopted) {
                    failure = adopted.error().message();
                }
                after_replace(a, *tab, done, failure);
            };
        });
    return true;
}

}  // namespace

void QuorvantApp::poll_camera_runs() {
    for (std::size_t i = 0; i < corner_runs.size();) {
        std::optional<camera::UserCorners> corners;
        {
            std::lock_guard lock(corner_runs[i].slot->mutex);
            if (!corner_runs[i].slot->done) {
                ++i;
                continue;
            }
            corners = corner_runs[i].slot->corners;
        }
        const CornerRun done = std::move(corner_runs[i]);
        corner_runs.erase(corner_runs.begin() + static_cast<std::ptrdiff_t>(i));
        if (!corners) continue;
        for (std::size_t t = 0; t < docs.size(); ++t) {
            if (docs[t].doc != done.doc) continue;
            auto& sel = docs[t].camera_selection;
            const auto* doc = tab_document(t);
            // Only the handles placed for this page and not moved since take the proposal.
            if (!sel || sel->page != done.page || sel->detected || sel->corners != done.placed ||
                !doc || done.page >= doc->info.pages.size()) {
                break;
            }
            for (std::size_t k = 0; k < 4; ++k)
                sel->corners[k] = handlers::camera_corner(doc->info.pages[done.page], (*corners)[k]);
            sel->detected = true;
            break;
        }
        repaint_requested = true;
    }
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < camera_runs.size();) {
        CameraRun& run = camera_runs[i];
        std::optional<quorvant_core::Result<camera::EnhancedPage, quorvant_engine::EditError>> answer;
        {
            std::lock_guard lock(run.slot->mutex);
            answer = std::move(run.slot->answer);
        }
        if (!answer) {
            if (!run.notice && !progress && now - run.started >= kNoticeAfter) {
                progress = ProgressRecord{std::string(i18n::t(kWorking)), 0, false, {}};
                run.notice = true;
            }
            ++i;
            continue;
        }
        const CameraRun done = std::move(run);
        camera_runs.erase(camera_runs.begin() + static_cast<std::ptrdiff_t>(i));
        if (done.notice) progress.reset();
        const auto tab = [&]() -> std::optional<std::size_t> {
            for (std::size_t t = 0; t < docs.size(); ++t)
                if (docs[t].doc == done.doc) return t;
            return std::nullopt;
        }();
        auto found = session.find(done.doc);
        if (!found || !tab) {  // the tab was closed meanwhile
            if (tab) docs[*tab].camera_busy = false;
            continue;
        }

        std::optional<std::string> failure;
        if (!*answer) {
            failure = answer->error().message();
        } else if ((*found)->changes != done.changes) {
            failure = std::string(kChanged);
        } else if ((*found)->info.pages.size() >= kPagesReplacedOnWorker) {
            // The bar stays busy until the replaced page has been taken in.
            if (replace_on_worker(*this, done, camera::replace_edit(**answer))) continue;
            failure = std::string("no such document");
        } else if (auto applied = session.apply(done.doc, camera::replace_edit(**answer)); !applied) {
            failure = applied.error().message();
        }
        docs[*tab].camera_busy = false;
        after_replace(*this, *tab, done, failure);
    }
}

}  // namespace quorvant_ui::app
