// Documents and files reaching the frame from outside the drawing code: the open worker's
// results, dropped files, the inboxes start-up fills, the system's events, background reads
// and file dialogs. Nothing here waits; a result for a document that changed is refused.

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/pages.hpp"
#include "link_opener.hpp"
#include "texts.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

namespace quorvant_ui::app {
namespace {

namespace qt = quorvant_toolkit;

constexpr const char* kIntakeLog = "quorvant_ui::app";

// is_modal() leaving out the password prompt.
bool modal_besides_password(QuorvantApp& app) {
    const bool full_screen_asked =
        app.full_screen_request && app.session.find(*app.full_screen_request);
    return app.dialog.has_value() || app.close_request.has_value() ||
           app.unlock_prompt.has_value() || app.address_prompt || app.linked_pdf_prompt ||
           full_screen_asked || app.updater_prompt_showing;
}

}  // namespace

// False while the conversion of `p` runs; else its tab, if it made one, is opened now (then
// the open's follow-up). A cancelled or failed conversion ends the open without a tab, and its
// notice is the file job's.
bool QuorvantApp::land_conversion(PendingOpen& p) {
    ConvertingOpen& c = *p.converting;
    if (!c.tab) {
        if (!c.job || c.job->control.cancelled()) return true;
        std::lock_guard lock(c.job->mutex);
        // Ended and not failed: its answer is taken in later in this frame.
        return c.job->ended && c.job->failed;
    }
    const std::size_t tabs = docs.size();
    FileJobFinish tab = std::move(c.tab);
    tab(*this);
    if (p.follow_up && docs.size() > tabs) execute(*p.follow_up);
    return true;
}

// Step A.
void QuorvantApp::intake_pending_opens() {
    if (pending_opens.empty()) return;
    std::vector<PendingOpen> walk;
    walk.swap(pending_opens);
    std::vector<PendingOpen> stay;
    // Requests with an open still in work: their later opens wait, answered or not, so that
    // files asked for together take their tabs in the order asked whichever ends first. An
    // open that failed, was cancelled or asks for its password holds none of them.
    std::vector<std::uint64_t> unfinished;
    auto waits = [&](const PendingOpen& p) {
        return p.request != 0 &&
               std::find(unfinished.begin(), unfinished.end(), p.request) != unfinished.end();
    };
    auto in_work = [&](const PendingOpen& p) {
        if (p.request != 0 && !waits(p)) unfinished.push_back(p.request);
    };
    std::size_t i = 0;
    for (; i < walk.size(); ++i) {
        // A password prompt holds no other file back: a further file that asks for its
        // password queues its prompt behind the one shown, and the others open meanwhile.
        if (modal_besides_password(*this) || pickers.showing->load()) break;
        PendingOpen& p = walk[i];
        if (waits(p)) {
            stay.push_back(std::move(p));
            continue;
        }
        if (p.converting) {
            if (!land_conversion(p)) {
                in_work(p);
                stay.push_back(std::move(p));
            }
            continue;
        }
        // Closed is read before the receive: a message sent just before the close is seen.
        const bool closed = p.rx->closed();
        auto msg = p.rx->try_recv();
        if (!msg) {
            if (closed) {
                notify_fmt(texts::kWorkerStopped, {{"name", p.name}});
            } else {
                in_work(p);
                stay.push_back(std::move(p));
            }
            continue;
        }
        if (msg->job != p.job) {
            in_work(p);
            stay.push_back(std::move(p));
            continue;
        }
        handle_open_result(p, *msg);
        if (p.converting) {
            in_work(p);
            stay.push_back(std::move(p));
        }
    }
    // The walk stopped at a modal frame: the rest wait in their order.
    for (; i < walk.size(); ++i) stay.push_back(std::move(walk[i]));
    // Opens scheduled during the walk (follow-up commands) come after those that wait.
    for (auto& p : pending_opens) stay.push_back(std::move(p));
    pending_opens = std::move(stay);
}

// Step B.
void QuorvantApp::intake_grid_drop(qt::Context& c) {
    if (!grid_drop) return;
    const GridDrop& drop = *grid_drop;
    const bool tab_ok = !dialog && active && *active < docs.size() &&
                        docs[*active].doc == drop.target && allows_assembly(drop.target);
    const bool fits = drop.place == GridDrop::Place::PagesPane
                          ? tab_ok
                          : tab_ok && docs[*active].organize;
    if (!fits) {
        grid_drop.reset();
        notify_tr(texts::kDocumentChanged);
        return;
    }
    // The organizer and the Pages list report where files would go while they hover (from
    // the last pointer position they knew: the window may report a drop without one). Without
    // an index the drop goes to the end after its second of waiting.
    std::optional<std::uint64_t> reported =
        drop.place == GridDrop::Place::PagesPane
            ? [&] {
                  const auto t = panels::pages::drop_target(c, docs[*active].doc);
                  return t ? t->gap : std::nullopt;
              }()
            : docs[*active].file_drop_gap;
    if (!reported && clock() < drop.deadline) {
        c.request_repaint();
        return;
    }
    GridDrop taken = std::move(*grid_drop);
    grid_drop.reset();
    const DocId target = taken.target;
    const std::uint64_t count = docs[*active].page_count;
    const std::uint64_t at = std::min(reported.value_or(count), count);
    // Reading and converting run on a file job; the frame applies one insert per file once it
    // takes the answer in, if the document is still the active, unchanged one.
    struct Ready {
        std::string name;
        bool unread = false;  // the error is the read's, not the conversion's
        quorvant_core::Result<std::pair<Bytes, std::uint64_t>, std::string> pdf;
    };
    auto convert = services_.convert_to_pdf;
    auto taken_files = std::make_shared<std::vector<GridDrop::File>>(std::move(taken.files));
    start_file_job(
        std::string(i18n::t(texts::kReadingFiles)),
        [taken_files, convert, guard = guard_for(target), target, at](
            quorvant_engine::Session& job_session, FileJobControl& job) -> FileJobFinish {
            auto ready = std::make_shared<std::vector<Ready>>();
            for (std::size_t i = 0; i < taken_files->size(); ++i) {
                if (job.cancelled()) return {};
                auto& f = (*taken_files)[i];
                Bytes bytes;
                if (f.path) {
                    auto read = files::read_regular_file(*f.path);
                    if (!read) {
                        ready->push_back({f.name, true, std::unexpected(read.error())});
                        continue;
                    }
                    bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*read));
                } else if (f.bytes) {
                    bytes = *f.bytes;
                }
                ready->push_back({f.name, false, convert(job_session, f.name, bytes)});
                job.progress(static_cast<float>(i + 1) /
                             static_cast<float>(taken_files->size()));
            }
            return [ready, guard, target, at](QuorvantApp& app) {
                if (!app.guard_passes(guard)) {
                    app.notify_tr(texts::kDocumentChanged);
                    return;
                }
                std::uint64_t pos = at;
                const std::uint64_t first = at;
                for (auto& r : *ready) {
                    if (!r.pdf) {
                        if (r.unread) {
                            app.notify_fmt(texts::kCouldntRead,
                                           {{"name", r.name}, {"e", r.pdf.error()}});
                        } else {
                            app.notify_tr(r.pdf.error());
                        }
                        continue;
                    }
                    quorvant_engine::edit::InsertPagesFromFile insert;
                    insert.source_name = r.name;
                    insert.source = r.pdf->first;
                    insert.at = pos;
                    auto done = app.services().apply_edit(
                        app, target, quorvant_engine::edit::Edit(std::move(insert)));
                    if (!done) {
                        app.notify_tr(done.error());
                        continue;
                    }
                    pos = (pos > UINT64_MAX - r.pdf->second) ? UINT64_MAX : pos + r.pdf->second;
                }
                if (pos > first && app.active && *app.active < app.docs.size()) {
                    std::vector<canvas::PageIndex> pages;
                    for (std::uint64_t p = first; p < pos && pages.size() < (1u << 20); ++p) {
                        pages.push_back(p);
                    }
                    app.docs[*app.active].select_pages(pages);
                }
            };
        });
}

// Step C.
void QuorvantApp::intake_dropped_files(qt::Context& c) {
    const auto& dropped = c.input().dropped_files;
    if (dropped.empty()) return;
    struct Item {
        std::string name;
        std::optional<std::string> path;  // absolute paths only
    };
    std::vector<Item> items;
    for (const auto& f : dropped) {
        Item it;
        it.name = f.path_bytes.empty() ? std::string(texts::kDroppedName)
                                       : files::display_name(f.path_bytes);
        if (!f.path_bytes.empty() && f.path_bytes.front() == '/') it.path = f.path_bytes;
        items.push_back(std::move(it));
    }
    // The window shell hands over paths only: a drop without an absolute path has no bytes.
    auto no_bytes = [&](const Item& it) {
        notify_fmt(texts::kCouldntRead, {{"name", it.name}, {"e", "the file has no path"}});
    };

    // 1. While the signature pad shows its Image or Scan tab, the first dropped file is its
    // picture or photo.
    if (dialog && dialog->kind == DialogKind::Signature &&
        (sig_draft.tab == tools::fill_sign::SigTab::Image || sig_draft.tab == tools::fill_sign::SigTab::Photo)) {
        for (const auto& it : items) {
            if (!it.path) {
                no_bytes(it);
                continue;
            }
            read_signature_file(*it.path);
            break;
        }
        return;
    }
    // 2. Onto a document: the organizer of the active tab, or its Pages list when the pointer
    // the window last knew lies in the list's rectangle.
    std::optional<GridDrop::Place> place;
    if (!dialog && active && *active < docs.size() && allows_assembly(docs[*active].doc)) {
        const auto target = panels::pages::drop_target(c, docs[*active].doc);
        const auto& at = c.input().pointer.pos;
        if (docs[*active].organize) {
            place = GridDrop::Place::Organizer;
        } else if (target && at && target->rect.contains(*at)) {
            place = GridDrop::Place::PagesPane;
        }
    }
    if (place) {
        GridDrop drop;
        for (auto& it : items) {
            if (!it.path) {
                no_bytes(it);
                continue;
            }
            drop.files.push_back({it.name, it.path, std::nullopt});
        }
        if (!drop.files.empty()) {
            c.request_repaint();
            drop.deadline = clock() + std::chrono::seconds(1);
            drop.target = docs[*active].doc;
            drop.place = *place;
            grid_drop = std::move(drop);
        }
        return;
    }
    // 3. Onto the Combine tab: a folder is walked (with its subfolders), a file with a path is
    // read by the staging job, a file without one comes as bytes.
    if (!active && combine_tab.active) {
        for (const auto& f : dropped) {
            if (!f.path_bytes.empty() && f.path_bytes.front() == '/') {
                std::error_code ec;
                if (std::filesystem::is_directory(f.path_bytes, ec)) {
                    add_folder_to_combine(f.path_bytes, true);
                } else {
                    use_paths(FilePurpose::Combine, {f.path_bytes});
                }
                continue;
            }
            std::string name = f.path_bytes.empty() ? std::string(texts::kDroppedName)
                                                    : files::display_name(f.path_bytes);
            if (!f.bytes) {
                no_bytes(Item{name, std::nullopt});
                continue;
            }
            use_files(FilePurpose::Combine, {{std::move(name), f.bytes}});
        }
        return;
    }
    // 4. Everything else opens, in the order dropped.
    std::vector<std::string> paths;
    for (auto& it : items) {
        if (!it.path) {
            no_bytes(it);
            continue;
        }
        paths.push_back(std::move(*it.path));
    }
    open_paths(paths);
}

// Step D.
void QuorvantApp::intake_inboxes() {
    if (auto items = open_inbox->take()) {
        for (auto& [name, bytes] : *items) {
            user_opened = true;
            if (auto done = open_bytes_with_focus(name, bytes, true); !done) {
                notify_fmt(texts::kCouldntOpen, {{"name", name}, {"e", done.error()}});
            }
        }
    }
    const bool idle = pending_opens.empty() && !password_prompt && !image_import_running &&
                      !dialog && !close_request && !address_prompt && !linked_pdf_prompt;
    if (idle) {
        if (auto items = idle_inbox->take()) {
            for (auto& [name, bytes] : *items) {
                if (auto done = open_bytes_with_focus(name, bytes, !user_opened); !done) {
                    notify_fmt(texts::kCouldntOpen, {{"name", name}, {"e", done.error()}});
                }
            }
        }
    }
    if (auto items = error_inbox->take()) {
        for (auto& [name, message] : *items) {
            notify_fmt(texts::kCouldntOpen, {{"name", name}, {"e", message}});
        }
    }
    report_link_failures(*this);
}

// Step E.
void QuorvantApp::intake_system_events(qt::Context& c) {
    if (!handed_options.empty() && pending_opens.empty() && !password_prompt) {
        for (const auto& [name, value] : std::exchange(handed_options, {})) {
            if (auto error = set_option(name, value)) {
                QV_LOG_WARN(kIntakeLog, "--{} {}: {}", name, value, *error);
            }
        }
    }
    if (!system_events) return;
    for (auto& e : system_events()) {
        if (std::holds_alternative<system_events::Quit>(e)) {
            c.send_command(qt::WindowCommand::close());
        } else {
            auto& open = std::get<system_events::OpenDocuments>(e);
            open_paths(open.paths);
            for (auto& option : open.options) handed_options.push_back(std::move(option));
            c.request_repaint();
            // Un-minimise (the shell restores a window asked not to be maximised), then focus.
            if (c.window().mode == qt::WindowMode::Minimized) {
                c.send_command(qt::WindowCommand::maximize(false));
            }
            c.send_command(qt::WindowCommand::focus());
        }
    }
}

// Step F.
void QuorvantApp::intake_file_requests() {
    auto items = file_requests->take();
    if (!items) return;
    for (auto& r : *items) {
        if (!guard_passes(r.guard)) {
            notify_tr(texts::kDocumentChanged);
            continue;
        }
        // The workflows that read files are not built: nothing uses them yet.
        QV_LOG_INFO(kIntakeLog, "files read for {} are not used yet", r.purpose);
    }
}

}  // namespace quorvant_ui::app
