// Every way a file becomes a tab: by path (at once before the first frame, on the open worker
// afterwards), from bytes in memory, the answers of the worker, and the two password prompts.

#include "quorvant_core/log.hpp"
#include "quorvant_ui/app/early_open.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "texts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>

namespace quorvant_ui::app {
namespace {

namespace ow = platform::open_worker;
using quorvant_render::OpenError;

constexpr const char* kOpeningLog = "quorvant_ui::app::files";

// Both kinds lead to the same prompt; the callers look at the kind again to decide whether it
// opens with the "incorrect password" text.
bool asks_password(const OpenError& e) {
    return e.kind == OpenError::Kind::PasswordRequired || e.kind == OpenError::Kind::WrongPassword;
}

}  // namespace

// Returns Focused for a file that has a tab, Pending for one left to the worker, Failed after a
// notice, and Opened for the direct path. Opened doesn't promise a tab: the file may have raised a
// password prompt instead, which then holds the follow-up.
OpenOutcome QuorvantApp::open_path_then(const std::string& path,
                                        std::optional<std::string_view> then,
                                        std::uint64_t together) {
    user_opened = true;
    // 1. Already open: the file is not read again.
    for (std::size_t i = 0; i < docs.size(); ++i) {
        // A tab without a document or without a path never matches, so documents opened from
        // memory are passed over.
        const auto* d = tab_document(i);
        if (!d || !d->path || !editing::save::same_file(*d->path, path)) continue;
        active = i;
        repaint_requested = true;
        // Runs after `active` is set, so the command finds this file's tab in front.
        if (then) execute(*then);
        return OpenOutcome::Focused;
    }
    // 2. Already waiting on the worker: the new follow-up is dropped.
    for (const auto& p : pending_opens) {
        if (p.path && editing::save::same_file(*p.path, path)) return OpenOutcome::Pending;
    }
    // 3, 4.
    std::string name = files::display_name(path);
    // Taken before the read below: a write that lands during the read comes after this stamp and
    // isn't mistaken for the state that was opened.
    auto stamp = Stamp::at(path);
    // 5. Before the first frame everything happens here.
    if (!ctx) {
        // A file named at launch may have been read (and prepared) while the window started.
        Bytes bytes;
        if (auto early = early_open::take_bytes(path, stamp)) {
            bytes = std::move(*early);
        } else {
            auto read = files::read_regular_file(path);
            if (!read) {
                notify_fmt(texts::kCouldntRead, {{"name", name}, {"e", read.error()}});
                return OpenOutcome::Failed;
            }
            // A shared buffer, so a password prompt can hold on to the bytes until the answer
            // comes without reading the file again.
            bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*read));
        }
        repaint_requested = true;
        // Success of the open below doesn't say whether a tab was added or a prompt raised; the
        // count tells the two apart.
        const std::size_t before = docs.size();
        if (auto done = open_bytes_with_focus(name, std::move(bytes), path, true); !done) {
            notify_fmt(texts::kCouldntOpen, {{"name", name}, {"e", done.error()}});
            return OpenOutcome::Failed;
        }
        // The prompt this open raised may wait behind another file's.
        PasswordPrompt* raised = !queued_password_prompts.empty() ? &queued_password_prompts.back()
                                 : password_prompt                 ? &*password_prompt
                                                                   : nullptr;
        // The path check matters because the prompt found may belong to an earlier file. With
        // a.pdf's prompt showing, opening b.pdf that needs no password finds a.pdf's prompt here;
        // the paths differ, and b.pdf goes on to the tab count below.
        if (raised && raised->path && *raised->path == path) {
            // `submit_password` runs the follow-up once the file has really opened.
            raised->follow_up = then;
            return OpenOutcome::Opened;
        }
        // Relies on new tabs being added at the end of `docs`.
        if (docs.size() > before) {
            services_.known_as(*this, docs.back().doc, stamp);
            if (then) execute(*then);
        }
        return OpenOutcome::Opened;
    }
    // 6. Queued.
    repaint_requested = true;
    OpenRequest request;
    request.name = name;
    request.path = path;
    // Only the path is handed over; the file isn't read here, so a slow disk doesn't hold up the
    // frame.
    request.input.value = ow::Input::FilePath{path};
    request.stamp = stamp;
    request.follow_up = then;
    request.focus = true;
    request.request = together;
    if (auto queued = schedule_open(std::move(request)); !queued) {
        notify_fmt(texts::kCouldntOpen, {{"name", name}, {"e", queued.error()}});
        return OpenOutcome::Failed;
    }
    return OpenOutcome::Pending;
}

// Opens several files as one request. With `next_job_` at 7 all of them carry request 8, and the
// first job queued gets id 8, even when the first paths were already open and queued nothing. Ids
// only grow, so a later call gets another number.
void QuorvantApp::open_paths(const std::vector<std::string>& paths) {
    // The request is named after the first job it may queue: no earlier request has that one.
    const std::uint64_t request = next_job_ + 1;
    for (const auto& path : paths) open_path_then(path, std::nullopt, request);
}

// Switching to an open tab is settled here, without setting `user_opened`, which `open_path_then`
// sets in every case.
void QuorvantApp::open_recent(const std::string& path) {
    for (std::size_t i = 0; i < docs.size(); ++i) {
        const auto* d = tab_document(i);
        if (d && d->path && editing::save::same_file(*d->path, path)) {
            active = i;
            return;
        }
    }
    open_path_then(path, std::nullopt);
}

void QuorvantApp::open_dialog() {
    repaint_requested = true;
    pick(std::nullopt);
}

// Hands one open to the worker and records it in `pending_opens`. On failure it returns the error
// text with nothing recorded and `next_job_` unchanged; telling the user is left to the caller.
// The request is used up either way, so a caller that wants to try again must keep its own copy.
quorvant_core::Result<std::uint64_t, std::string> QuorvantApp::schedule_open(OpenRequest request) {
    // 1. The worker starts with the first job; a failed start is tried again next time.
    if (!open_worker) {
        auto started = ow::OpenWorker::start(file_seams.prepare);
        if (!started) return std::unexpected(started.error());
        open_worker = std::move(*started);
    }
    // 2.
    if (ctx) open_worker->set_context(repaint_link);
    // 3.
    const std::uint64_t id = next_job_ + 1;
    // The job's reply and the pending entry share this channel: the worker answers into one end
    // and the window reads the other.
    auto channel = std::make_shared<ResultChannel>();
    ow::Job job;
    job.context = session.open_context();
    job.reply = ow::Reply(channel);
    // Name and path are copied because the pending entry below needs them too; password and input
    // are moved, as nothing here uses them again.
    job.name = request.name;
    job.path = request.path;
    job.password = std::move(request.password);
    job.input = std::move(request.input);
    job.id = id;
    // Kept before the job is moved away; `cancel_open` raises the cancelled flag through it.
    auto state = job.state;
    // 4.
    if (auto queued = open_worker->submit(std::move(job)); !queued) {
        return std::unexpected(queued.error());
    }
    // 5. The id counts only once the job is queued.
    next_job_ = id;
    PendingOpen pending;
    pending.rx = std::move(channel);
    pending.name = std::move(request.name);
    pending.path = std::move(request.path);
    pending.job = id;
    pending.focus = request.focus;
    pending.stamp = request.stamp;
    pending.destination = std::move(request.destination);
    pending.recovery = std::move(request.recovery);
    pending.follow_up = request.follow_up;
    pending.request = request.request;
    pending.state = std::move(state);
    pending_opens.push_back(std::move(pending));
    return id;
}

// Returns false when no pending open has this id, for instance because its result was already
// taken in.
bool QuorvantApp::cancel_open(std::uint64_t job) {
    auto it = std::find_if(pending_opens.begin(), pending_opens.end(),
                           [&](const PendingOpen& p) { return p.job == job; });
    if (it == pending_opens.end()) return false;
    // Moved out before the erase, which would destroy the state, conversion and recovery still
    // needed below.
    PendingOpen p = std::move(*it);
    pending_opens.erase(it);
    // The open may be waiting, running or already converting, so the shared flag, the conversion
    // job and the worker are each told.
    if (p.state) p.state->cancelled = true;
    if (p.converting && p.converting->job) p.converting->job->control.cancel();
    if (open_worker) open_worker->cancel(job);
    // The snapshot goes back on offer, so cancelling the open doesn't lose it.
    if (p.recovery) recovery_offers.push_back(std::move(*p.recovery));
    QV_LOG_INFO(kOpeningLog, "open job {} cancelled", job);
    repaint_requested = true;
    return true;
}

// Prepares and opens the bytes on the calling thread. An empty success means either a new tab or a
// raised password prompt; callers that care must look at `password_prompt` or `docs` afterwards.
quorvant_core::Result<void, std::string> QuorvantApp::try_open(
    std::string name, std::optional<std::string> path, Bytes bytes,
    std::optional<std::string> password, bool focus) {
    auto prepared = [&] {
        // A result prepared ahead is asked for only when no password is given, since that lookup
        // has no password to go by.
        if (!password) {
            if (auto early = early_open::take_result(bytes, session.open_context())) {
                // Prepared with equal certificates: the document shares the session's.
                if (*early) early->value().trust = session.trust;
                return std::move(*early);
            }
        }
        // Name and path aren't moved: the prompt or `finish_open` below still needs them.
        return session.prepare_open(name, path, bytes, std::move(password));
    }();
    if (!prepared) {
        const OpenError& e = prepared.error();
        if (!asks_password(e)) return std::unexpected(e.message());
        PasswordPrompt prompt;
        prompt.name = std::move(name);
        // Must come before the next line, which moves the path away.
        prompt.stamp = path ? Stamp::at(*path) : std::nullopt;
        prompt.path = std::move(path);
        prompt.bytes = std::move(bytes);
        prompt.focus = focus;
        if (e.kind == OpenError::Kind::WrongPassword) {
            prompt.error = i18n::words(texts::kIncorrectPassword);
        }
        raise_password_prompt(std::move(prompt));
        return {};
    }
    // Null bytes count as size 0.
    const std::uint64_t size = bytes ? bytes->size() : 0;
    auto done = finish_open(std::move(name), std::move(path), size, std::move(*prepared), focus);
    if (!done) return std::unexpected(done.error());
    return {};
}

quorvant_core::Result<void, std::string> QuorvantApp::open_bytes_with_focus(
    std::string name, Bytes bytes, std::optional<std::string> path, bool focus) {
    // A conversion may change the active tab even when no focus was asked for, so it is put back
    // afterwards.
    const auto remembered = active;
    // Two layers: an empty optional means the bytes weren't taken for conversion and go on to
    // `try_open`; otherwise the result inside, success or error, is final.
    if (auto converted = file_seams.open_converted(*this, name, bytes, focus, path)) {
        if (!focus) active = remembered;
        return *converted;
    }
    return try_open(std::move(name), std::move(path), std::move(bytes), std::nullopt, focus);
}

// Takes in the answer to one pending open. It moves the contents out of `message`, so a message
// can be handled only once. `p` stays in use when a conversion goes on: `p.converting` is then
// set.
void QuorvantApp::handle_open_result(PendingOpen& p, ResultMessage& message) {
    // An earlier state of another document: its own notice, and no password prompt (it opens
    // with the source's password or not at all).
    if (p.snapshot) {
        auto failed = [&](const std::string& e) {
            if (p.snapshot->is_revision) {
                notify_fmt("Couldn't open revision {n}: {e}",
                           {{"n", std::to_string(p.snapshot->number)}, {"e", e}});
            } else {
                notify_fmt("Couldn't open the signed version: {e}", {{"e", e}});
            }
        };
        auto* prepared = std::get_if<ResultMessage::Prepared>(&message.body);
        if (!prepared) {
            // The Prepared branch exists only so that the visitor compiles, as `get_if` has
            // already ruled it out. NotPdf gets fixed words; the other alternatives bring their
            // own text.
            std::visit([&](auto& body) {
                using T = std::decay_t<decltype(body)>;
                if constexpr (std::is_same_v<T, ResultMessage::NotPdf>) {
                    failed("the file is not a readable PDF");
                } else if constexpr (!std::is_same_v<T, ResultMessage::Prepared>) {
                    failed(body.text);
                }
            }, message.body);
            return;
        }
        if (!prepared->result) {
            failed(prepared->result.error().message());
            return;
        }
        const std::uint64_t size = prepared->bytes ? prepared->bytes->size() : 0;
        // Without a path, the "already open" checks don't take this tab for the source file, which
        // can still be opened beside it.
        auto done = finish_open(p.name, std::nullopt, size, std::move(*prepared->result), p.focus);
        if (!done) {
            failed(done.error());
            return;
        }
        for (auto& view : docs) {
            if (view.doc == *done) {
                view.snapshot_of = canvas::SnapshotOf{p.snapshot->source, p.snapshot->number,
                                                      p.snapshot->is_revision};
            }
        }
        return;
    }
    // What an open still owes once its document exists. The follow-up comes last, so the command
    // meets a document whose stamp, destination and recovery are settled. `submit_password` ends
    // with the same steps in the same order; keep the two in step.
    auto adopted = [&](DocId id) {
        if (p.path) services_.known_as(*this, id, p.stamp);
        if (p.destination) apply_remote_destination(p.destination);
        if (p.recovery) file_seams.finish_recovery(*this, *p.recovery);
        if (p.follow_up) execute(*p.follow_up);
    };
    std::visit(
        [&](auto& body) {
            using T = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<T, ResultMessage::NotPdf>) {
                auto hold = std::make_shared<ConvertingOpen>();
                // Set only around the call, so that a conversion started in it can attach its job
                // to this open, and a later one can't.
                converting_for = hold;
                auto converted = file_seams.open_converted(*this, p.name, body.bytes, p.focus, p.path);
                converting_for.reset();
                if (converted && *converted && hold->job) {
                    // The tab (then the follow-up) comes in this open's turn of its request.
                    p.converting = std::move(hold);
                    return;
                }
                // In `open_bytes_with_focus` an empty answer falls back to opening as PDF; here
                // the worker has already found that the bytes aren't one, so it becomes an error.
                if (!converted) {
                    converted = std::unexpected(
                        std::string("turning other files into PDF isn't available yet"));
                }
                // Reached when no job was left running: the outcome is already known, and on
                // success only the follow-up remains.
                if (!*converted) {
                    notify_fmt(texts::kCouldntOpen, {{"name", p.name}, {"e", converted->error()}});
                } else if (p.follow_up) {
                    execute(*p.follow_up);
                }
            } else if constexpr (std::is_same_v<T, ResultMessage::Prepared>) {
                if (body.result) {
                    const std::uint64_t size = body.bytes ? body.bytes->size() : 0;
                    // Name and path are passed without a move, because the notice and `adopted`
                    // still read them.
                    auto done = finish_open(p.name, p.path, size, std::move(*body.result), p.focus);
                    if (!done) {
                        notify_fmt(texts::kCouldntOpen, {{"name", p.name}, {"e", done.error()}});
                        return;
                    }
                    adopted(*done);
                    return;
                }
                const OpenError& err = body.result.error();
                if (!asks_password(err)) {
                    notify_fmt(texts::kCouldntOpen, {{"name", p.name}, {"e", err.message()}});
                    return;
                }
                PasswordPrompt prompt;
                prompt.name = p.name;
                prompt.path = p.path;
                prompt.bytes = body.bytes;
                prompt.focus = p.focus;
                // The stamp of the original request, not a new one: the prompt holds the bytes
                // read for that request, and the file may have changed since.
                prompt.stamp = p.stamp;
                prompt.destination = p.destination;
                prompt.recovery = p.recovery;
                prompt.follow_up = p.follow_up;
                if (err.kind == OpenError::Kind::WrongPassword) {
                    prompt.error = i18n::words(texts::kIncorrectPassword);
                }
                raise_password_prompt(std::move(prompt));
            } else if constexpr (std::is_same_v<T, ResultMessage::ReadFailed>) {
                notify_fmt(texts::kCouldntRead,
                           {{"name", body.name.value_or(p.name)}, {"e", body.text}});
            } else if constexpr (std::is_same_v<T, ResultMessage::LinkRefused>) {
                notify_fmt(texts::kCouldntFollow, {{"reason", body.text}});
            } else if constexpr (std::is_same_v<T, ResultMessage::SnapshotFailed>) {
                notify_fmt(texts::kCouldntRecover, {{"name", p.name}, {"e", body.text}});
            } else {
                // Catches every remaining alternative; a new one that has a `text` member would
                // land here without a compile error.
                notify_fmt(texts::kCouldntOpenReason, {{"name", p.name}, {"reason", body.text}});
            }
        },
        message.body);
}

// ---- the open password ----

void QuorvantApp::raise_password_prompt(PasswordPrompt prompt) {
    // Two missing paths count as equal, so documents from memory are told apart by name alone. A
    // repeated request replaces the prompt on show, while another file's prompt waits in the
    // queue.
    const bool same_file = password_prompt && password_prompt->name == prompt.name &&
                           password_prompt->path == prompt.path;
    if (!password_prompt || same_file) {
        password_prompt = std::move(prompt);
        return;
    }
    queued_password_prompts.push_back(std::move(prompt));
}

// No value means the prompt was cancelled. With a `ctx` the answer goes to the worker and this
// returns at once; without one the file is opened here.
void QuorvantApp::submit_password(std::optional<std::string> password) {
    if (!password_prompt) return;
    // The slot is emptied before any work, so a prompt raised again by `try_open` takes it
    // directly instead of queuing.
    PasswordPrompt prompt = std::move(*password_prompt);
    password_prompt.reset();
    // The next file's prompt shows once this answer has been carried out (and when that asks
    // again, after the prompt asking again).
    struct NextPrompt {
        QuorvantApp& app;
        // Runs on every return below. With b and c queued behind a, answering a through the worker
        // shows b at once and leaves c waiting; if a's password proves wrong later, its new prompt
        // lines up behind c.
        ~NextPrompt() {
            if (app.password_prompt || app.queued_password_prompts.empty()) return;
            app.password_prompt = std::move(app.queued_password_prompts.front());
            app.queued_password_prompts.erase(app.queued_password_prompts.begin());
        }
    } next{*this};
    if (!password) {
        // Cancelled: a recovered snapshot stays on offer.
        if (prompt.recovery) recovery_offers.push_back(std::move(*prompt.recovery));
        return;
    }
    if (ctx) {
        OpenRequest request;
        // Copied, not moved, so that the prompt is still whole if queuing fails.
        request.name = prompt.name;
        request.path = prompt.path;
        request.input.value = ow::Input::Bytes{prompt.bytes};
        request.password = *password;
        request.stamp = prompt.stamp;
        request.destination = prompt.destination;
        request.recovery = prompt.recovery;
        request.follow_up = prompt.follow_up;
        request.focus = prompt.focus;
        if (auto queued = schedule_open(std::move(request)); !queued) {
            // The prompt returns with the typed password, so the user needn't enter it again; as
            // the slot is taken, the next file's prompt keeps waiting.
            prompt.typed = std::move(*password);
            prompt.error = queued.error();
            password_prompt = std::move(prompt);
        }
        return;
    }
    // Before the first frame.
    auto done = try_open(prompt.name, prompt.path, prompt.bytes, std::move(*password), prompt.focus);
    if (!done) {
        notify_fmt(texts::kCouldntOpen, {{"name", prompt.name}, {"e", done.error()}});
        return;
    }
    // The slot was emptied above, so a prompt here can only be the one `try_open` has just raised.
    if (password_prompt) {
        // Wrong again: the new prompt carries what the open still owes.
        password_prompt->recovery = std::move(prompt.recovery);
        password_prompt->follow_up = prompt.follow_up;
        password_prompt->destination = std::move(prompt.destination);
        return;
    }
    if (prompt.path) {
        // Searched from the end, so the newest tab with this path gets the stamp.
        for (std::size_t i = docs.size(); i-- > 0;) {
            const auto* d = tab_document(i);
            if (d && d->path && *d->path == *prompt.path) {
                services_.known_as(*this, docs[i].doc, prompt.stamp);
                break;
            }
        }
    }
    if (prompt.destination) apply_remote_destination(prompt.destination);
    if (prompt.recovery) file_seams.finish_recovery(*this, *prompt.recovery);
    if (prompt.follow_up) execute(*prompt.follow_up);
}

// ---- the permissions password ----

void QuorvantApp::request_unlock(std::optional<std::string_view> command) {
    if (!active) return;
    const auto* d = tab_document(*active);
    if (!d) return;
    UnlockPrompt prompt;
    prompt.name = d->name;
    prompt.doc = d->id;
    prompt.command = command;
    // There is no queue here: a new request replaces an unlock prompt already waiting.
    unlock_prompt = std::move(prompt);
}

void QuorvantApp::submit_unlock(std::optional<std::string> password) {
    if (!unlock_prompt) return;
    UnlockPrompt prompt = std::move(*unlock_prompt);
    unlock_prompt.reset();
    if (!password) return;
    auto done = session.unlock(prompt.doc, *password);
    if (done) {
        // The user may have switched or closed tabs while the prompt was up. The command runs only
        // if its document is still in front; otherwise the unlocking stands and a notice says so.
        const bool same = active && *active < docs.size() && docs[*active].doc == prompt.doc;
        if (prompt.command && same) {
            execute(*prompt.command);
        } else {
            notify_tr("Restrictions lifted");
        }
        return;
    }
    if (done.error().kind == quorvant_engine::EditError::Kind::WrongPassword) {
        // The same prompt returns with an empty field, keeping its document and command for the
        // next try.
        prompt.typed.clear();
        prompt.error = i18n::words(texts::kIncorrectPassword);
        unlock_prompt = std::move(prompt);
        return;
    }
    // Other errors don't bring the prompt back, and the waiting command is dropped with it.
    QV_LOG_INFO(kOpeningLog, "unlocking {} failed", prompt.doc.debug());
    const std::string e = done.error().message();
    notify_fmt("Couldn't unlock {name}: {e}", {{"name", prompt.name}, {"e", e}});
}

}  // namespace quorvant_ui::app
