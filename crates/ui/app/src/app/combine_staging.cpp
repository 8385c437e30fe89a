// Bringing files into the Combine tab and unlocking them. Reading, conversion and assessment
// run on the file workflows' job; the frame takes the finished batch in as one undo step. The
// folder walk runs on a short-lived thread of its own.

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_engine/conversion.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/workflows/combine_ui/combining.hpp"
#include "quorvant_ui/workflows/combine_ui/parts.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

namespace quorvant_ui::app {
namespace {

namespace combine_ui_files = workflows::combine_ui::files;
namespace parts = workflows::combine_ui::parts;
namespace combining = workflows::combine_ui::combining;
namespace fs = std::filesystem;

constexpr const char* kTarget = "quorvant_ui::workflows::combine_ui";
// The title starts with k at 0; poll_combine_walk rewrites it from the job's progress.
constexpr std::string_view kAdding = "Adding files… {k} of {n}";
constexpr std::string_view kUnlocking = "Unlocking…";
constexpr std::string_view kUnsaved = "Includes unsaved changes";

// The last component as text ("file.pdf" when there is none).
std::string name_of(const fs::path& path) {
    // A path that ends in a slash has an empty last component, so "/a/b/" takes the fallback name.
    const std::string last = path.filename().native();
    if (last.empty() || last == "." || last == "..") return "file.pdf";
    return quorvant_core::utf8::lossy(last);
}

// Reads a picked file whole: regular files only (a FIFO or a device would block or never end).
quorvant_core::Result<std::vector<std::uint8_t>, std::string> read_whole(const fs::path& path,
                                                                        std::optional<combine_ui_files::FileTime>& modified) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO without a writer, which happens
    // before the file type can be checked; O_NOCTTY keeps a terminal from becoming the process's
    // controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    // Declared right after the open, so every return below closes the descriptor.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks the open descriptor and not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("it is not a regular file"));
    modified = combine_ui_files::FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                               static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
    std::vector<std::uint8_t> out;
    // The size is just a hint for the allocation. The loop reads until end of file, so a file that
    // grows or shrinks after fstat is still taken as it is found.
    out.reserve(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
    std::uint8_t buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A read interrupted by a signal has transferred nothing and is simply tried again.
            if (errno == EINTR) continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

// What a staging job hands the frame.
struct Batch {
    // Runs in step with opened: the staging job pushes one to both for an accepted file, and
    // take_batch pairs them by index. A refused file adds to neither.
    std::vector<combine_ui_files::CombineFile> entries;
    // Each entry's PDF opened for the collision report, so that the frame never opens one.
    std::vector<combining::SourceDoc> opened;
    std::vector<std::string> notices;  // in order; the last one stays on screen
};

// Converts and assesses one incoming file; none when it is refused (its notice added).
std::optional<combine_ui_files::CombineFile> stage_one(quorvant_engine::Session& session, combine_ui_files::Incoming in,
                                            std::vector<std::string>& notices) {
    combine_ui_files::CombineFile entry;
    combine_ui_files::Assessed assessed;
    combine_ui_files::Bytes pdf;
    // Three outcomes follow. A converted file is assessed without a password; one that cannot be
    // converted or read still becomes an entry, marked unreadable, so the user sees it in the
    // list; a wrong-password answer refuses the file.
    auto converted = quorvant_engine::sources::as_pdf(session, in.name, in.bytes);
    if (converted) {
        pdf = std::move(*converted);
        combine_ui_files::Assessment a = combine_ui_files::assess(session.services(), pdf, std::nullopt);
        if (std::holds_alternative<combine_ui_files::WrongPassword>(a)) {
            notices.push_back(i18n::fmt(i18n::t("Couldn't add {name}: {e}"),
                                        {{"name", in.name}, {"e", "the password is wrong"}}));
            return std::nullopt;
        }
        if (auto* u = std::get_if<combine_ui_files::Unreadable>(&a)) {
            assessed = combine_ui_files::unreadable(u->text);
        } else {
            assessed = std::move(std::get<combine_ui_files::Assessed>(a));
        }
    } else {
        const auto& e = converted.error();
        std::string text =
            e.kind == quorvant_engine::EditError::Kind::Source ? e.text() : e.message();
        // The list already shows the name, so it is cut from the reason: for "a.png", the text
        // "a.png: bad header" becomes "bad header". This must run before in.name is moved into the
        // entry below.
        if (const std::string prefix = in.name + ": "; text.starts_with(prefix)) {
            text.erase(0, prefix.size());
        }
        assessed = combine_ui_files::unreadable(text);
        // There is no PDF to hold, so the entry's bytes are the incoming ones.
        pdf = in.bytes;
    }
    entry.doc = in.doc;
    entry.name = std::move(in.name);
    entry.note = std::move(in.note);
    entry.modified = in.modified;
    entry.bytes = std::move(pdf);
    // The bytes as they came in are kept beside the PDF made from them. This move comes last
    // because both the conversion and the failure branch read in.bytes.
    entry.file_bytes = std::move(in.bytes);
    entry.take(assessed, std::nullopt);
    return entry;
}

// The frame's half of staging: notices, one undo step, ids, sorted places, the tab shown.
void take_batch(QuorvantApp& app, Batch& batch) {
    for (const std::string& notice : batch.notices) app.show_toast(notice);
    if (!batch.entries.empty()) {
        // Recorded before the list changes, and once for the batch, so one undo takes back all of
        // its files. A batch with notices alone records nothing.
        app.combine_record();
        for (std::size_t i = 0; i < batch.entries.size(); ++i) {
            combine_ui_files::CombineFile& f = batch.entries[i];
            f.id = app.combine_tab.take_id();
            // A new entry is its own source. Entries that share a source value are pieces of one
            // file, and unlocking treats them together.
            f.source = f.id;
            // The flag in the key tells how the document was opened: false without a password
            // here, true with one in take_unlock. The lookup needs f, so it comes before f is
            // moved into the list.
            if (i < batch.opened.size())
                app.combine_tab.field_sources[{f.source, false}] = std::move(batch.opened[i]);
            app.combine_files.push_back(std::move(f));
        }
        // Tests whether a sort is set, not its direction: a stored false still sorts, descending.
        // It runs after the loop, so the new files are placed among the old ones in one pass.
        if (app.combine_tab.sort_ascending) {
            app.combine_sort(app.combine_tab.sort_key, *app.combine_tab.sort_ascending);
        }
    }
    app.show_combine_tab();
}

// One source's new assessment and the auth of its first entry when it was asked for.
struct Unlocked {
    std::uint64_t source = 0;
    // The auth of the source's first entry when the job was started; take_unlock compares it to
    // find results that are out of date.
    std::uint64_t auth = 0;
    combine_ui_files::Assessed assessed;
    combining::SourceDoc opened;  // for the collision report, with the password
};

// Closes the prompt on success, or makes it ready for another try. The user may have dismissed the
// prompt while the job ran, so its absence is no error.
void answer_unlock(QuorvantApp& app, bool opened) {
    auto& prompt = app.combine_tab.unlock;
    if (!prompt) return;
    if (opened) {
        prompt.reset();
        return;
    }
    prompt->waiting = false;
    prompt->error = std::string(i18n::t("Wrong password"));
    // The field takes the keyboard again for the next try.
    prompt->focused = false;
}

// The frame's half of unlocking. It drops results that no longer fit the list, then gives the
// assessment and password to every entry of the sources left, as one undo step.
void take_unlock(QuorvantApp& app, std::vector<Unlocked>& got, std::size_t asked,
                 const quorvant_crypt::SecretBytes& password) {
    // Only sources still staged whose entries were not assessed anew meanwhile.
    std::erase_if(got, [&](const Unlocked& u) {
        // The job held the auth of the first entry in list order, so the same entry is looked up
        // here. A source that was removed, or whose first entry has another auth now, is dropped.
        auto first = std::find_if(app.combine_files.begin(), app.combine_files.end(),
                                  [&](const combine_ui_files::CombineFile& f) { return f.source == u.source; });
        return first == app.combine_files.end() || first->auth != u.auth;
    });
    // Leaves before combine_record, so a failed try adds no undo step.
    if (got.empty()) {
        answer_unlock(app, false);
        return;
    }
    app.combine_record();
    std::size_t opened = 0;
    for (Unlocked& u : got) {
        app.combine_tab.field_sources[{u.source, true}] = std::move(u.opened);
        // Taken from the source's first entry after its take and then written to the others.
        std::optional<std::uint64_t> auth;
        bool ready = false;
        for (combine_ui_files::CombineFile& f : app.combine_files) {
            if (f.source != u.source) continue;
            f.take(u.assessed, password);
            if (!auth) auth = f.auth;
            f.auth = *auth;  // one render source for every piece of the file
            ready = ready || f.lock == combine_ui_files::Lock::Ready;
        }
        // Counts sources, not entries: a file split into three pieces adds one, to match asked,
        // which also counts sources.
        if (ready) ++opened;
    }
    // With three files asked for and two opened, this reads "Unlocked 2 of 3 files". For a single
    // file the prompt's own answer is enough.
    if (asked >= 2) {
        app.notify_fmt("Unlocked {n} of {m} files",
                       {{"n", std::to_string(opened)}, {"m", std::to_string(asked)}});
    }
    // One source taken is enough to close the prompt; files the password did not fit stay locked
    // in the list.
    answer_unlock(app, true);
}

// Walks a folder on a thread of its own; the result goes into the slot.
void start_walk(QuorvantApp& app, std::string folder, bool recursive) {
    // Shared by the thread and the app, so the walk can still write its result after the app has
    // dropped its own hold.
    auto slot = std::make_shared<quorvant_core::Guarded<std::optional<parts::FolderFiles>>>();
    // Everything is captured by value because the detached thread may outlive this call and the
    // app's state. It touches the app through the repaint link alone.
    auto body = [slot, folder, recursive, link = app.repaint_link] {
        // Declared outside the try, so a failed walk still delivers an empty result. Without one,
        // poll_combine_walk would go on waiting and the queued folders would never start.
        parts::FolderFiles found;
        try {
            found = parts::combinable_in(fs::path(folder), recursive);
        } catch (const std::exception& e) {
            QV_LOG_WARN(kTarget, "the folder walk failed: {}", e.what());
        } catch (...) {
            QV_LOG_WARN(kTarget, "the folder walk failed");
        }
        slot->with_lock([&](std::optional<parts::FolderFiles>& v) { v = std::move(found); });
        if (link) link->request_repaint();
    };
    // Set before the thread starts, so the walk counts as running from here on and a further
    // folder is queued.
    app.combine_walk = QuorvantApp::CombineWalk{folder, recursive, slot};
    try {
        std::thread t(body);
        // Linux allows 15 characters for a thread name; this one has 13.
        pthread_setname_np(t.native_handle(), "quorvant-walk");
        t.detach();
    } catch (const std::system_error& e) {
        // No thread: the walk runs here rather than not at all.
        QV_LOG_WARN(kTarget, "the folder walk's thread didn't start: {}", e.what());
        body();
    }
}

// The folder's label: its last component, else the whole path.
std::string folder_label(const std::string& folder) {
    fs::path p(folder);
    std::string last = p.filename().native();
    // For "/home/docs/" the last component is empty, and the parent path "/home/docs" gives
    // "docs". For "/" both are empty and the whole path is shown.
    if (last.empty()) last = p.parent_path().filename().native();
    if (last.empty() || last == "." || last == "..") return quorvant_core::utf8::lossy(folder);
    return quorvant_core::utf8::lossy(last);
}

}  // namespace

void QuorvantApp::stage_combine_with(std::vector<combine_ui_files::Incoming> incoming) {
    // Comes before the early return, so the tab is shown even when there is nothing to add.
    show_combine_tab();
    // The list that is combined is the list that closes: nothing joins it meanwhile.
    if (incoming.empty() || combine_combining()) return;
    // Read before the move below empties incoming.
    const std::size_t n = incoming.size();
    auto inputs = std::make_shared<std::vector<combine_ui_files::Incoming>>(std::move(incoming));
    // Runs on the file job with the worker's session and must not touch the app; what it returns
    // is carried out with the app afterwards. An empty return, as on cancelling, stages nothing.
    FileJobWork work = [inputs, n](quorvant_engine::Session& w,
                                   FileJobControl& ctl) -> FileJobFinish {
        auto batch = std::make_shared<Batch>();
        for (std::size_t k = 0; k < n; ++k) {
            if (ctl.cancelled()) return {};
            combine_ui_files::Incoming in = std::move((*inputs)[k]);
            // Bytes handed over by the caller win over a path; open documents come with theirs and
            // are not read from disk here.
            if (in.read_from && !in.bytes) {
                const fs::path path = *in.read_from;
                in.name = name_of(path);
                auto read = read_whole(path, in.modified);
                if (!read) {
                    // A file that cannot be read ends the batch: nothing is staged.
                    std::string message = i18n::fmt(i18n::t("Couldn't read {name}: {e}"),
                                                    {{"name", in.name}, {"e", read.error()}});
                    return [message](QuorvantApp& app) { app.show_toast(message); };
                }
                in.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*read));
            }
            // An input without bytes or path becomes an empty file, so the conversion is given a
            // pointer that is not null.
            if (!in.bytes) in.bytes = std::make_shared<const std::vector<std::uint8_t>>();
            if (auto entry = stage_one(w, std::move(in), batch->notices)) {
                batch->opened.push_back(combining::open_source(entry->bytes, std::nullopt));
                batch->entries.push_back(std::move(*entry));
            }
            // A refused file counts as done too, so the progress reaches 1 at the end of the
            // batch.
            ctl.progress(static_cast<float>(k + 1) / static_cast<float>(n));
        }
        return [batch](QuorvantApp& app) { take_batch(app, *batch); };
    };
    const std::string title = i18n::fmt(i18n::t(kAdding), {{"k", "0"}, {"n", std::to_string(n)}});
    // Relies on a job just started being the last in file_jobs. A job that did not start leaves
    // nothing to track.
    if (start_file_job(title, std::move(work))) {
        combine_jobs.push_back(CombineJob{file_jobs.back().slot, n});
    }
}

void QuorvantApp::add_folder_to_combine(std::string folder, bool recursive) {
    show_combine_tab();
    // One walk runs at a time; further folders wait in order, and poll_combine_walk starts them.
    if (combine_walk) {
        combine_walks_waiting.emplace_back(std::move(folder), recursive);
        return;
    }
    start_walk(*this, std::move(folder), recursive);
}

// Drives the tab's background work from the frame: it updates the staging titles, then starts a
// waiting walk or takes in a finished one.
void QuorvantApp::poll_combine_walk() {
    // The staging jobs' progress lines count the files done.
    std::erase_if(combine_jobs, [&](const CombineJob& j) {
        auto slot = j.slot.lock();
        auto it = std::find_if(file_jobs.begin(), file_jobs.end(),
                               [&](const FileJob& f) { return f.slot == slot; });
        // Forgets a job that has ended. The slot is tested first because an expired one is null
        // and must not be matched against the list.
        if (!slot || it == file_jobs.end()) return true;
        // Unlock jobs are tracked with a count of 0 and keep their own title.
        if (j.count > 0) {
            // Turns the fraction back into a file count. Rounding matters: 3 of 7 stored as a
            // float may multiply back to just under 3, which a plain cast would make 2.
            const auto k = std::min<std::size_t>(
                j.count, static_cast<std::size_t>(std::lround(
                             slot->control.fraction() * static_cast<float>(j.count))));
            it->title = i18n::fmt(i18n::t(kAdding),
                                  {{"k", std::to_string(k)}, {"n", std::to_string(j.count)}});
            // The shared progress display follows the first job, so a later one must not overwrite
            // its title.
            if (file_job_notice && progress && it == file_jobs.begin()) progress->title = it->title;
        }
        return false;
    });
    if (!combine_walk) {
        if (!combine_walks_waiting.empty()) {
            auto [folder, recursive] = std::move(combine_walks_waiting.front());
            combine_walks_waiting.pop_front();
            start_walk(*this, std::move(folder), recursive);
        }
        return;
    }
    // Takes the result out under the lock and leaves the slot empty, so it is taken in once.
    std::optional<parts::FolderFiles> found = combine_walk->slot->with_lock(
        [](std::optional<parts::FolderFiles>& v) { return std::exchange(v, std::nullopt); });
    if (!found) {
        // Looks again in 50 ms, in case the repaint asked for by the walk itself does not come.
        if (ctx) ctx->request_repaint_after(std::chrono::milliseconds(50));
        return;
    }
    const CombineWalk done = std::move(*combine_walk);
    // Cleared before the paths are handed on, so the walk no longer counts as running whatever
    // that call does.
    combine_walk.reset();
    const std::string label = folder_label(done.folder);
    if (found->paths.empty()) {
        notify_fmt("No PDFs, images or text files found in {folder}", {{"folder", label}});
        show_combine_tab();
    } else {
        std::vector<std::string> paths;
        paths.reserve(found->paths.size());
        for (const fs::path& p : found->paths) paths.push_back(p.native());
        services_.use_paths(*this, FilePurpose::Combine, paths);
        // Told after the files are handed over; the number shown is the walk's limit, not a count
        // of what was staged.
        if (found->truncated) {
            notify_fmt("Added the first {n} files in {folder}",
                       {{"n", std::to_string(parts::kMaxFolderFiles)}, {"folder", label}});
        }
    }
    // The new frame also gives the next poll its chance to start a folder still waiting.
    repaint_requested = true;
}

void QuorvantApp::combine_add_folder(bool recursive) {
    platform::pickers::Ask request;
    request.kind = platform::pickers::AskKind::PickFolder;
    request.title = std::string(recursive ? i18n::t("Add folder and subfolders") : i18n::t("Add folder"));
    ask(std::move(request), std::optional<DocId>{},
        [recursive](QuorvantApp& app, const std::vector<std::string>& paths) {
            // No path means that no folder was chosen.
            if (paths.empty()) return;
            app.add_folder_to_combine(paths.front(), recursive);
        });
}

void QuorvantApp::add_open_documents(const std::vector<std::size_t>& tabs) {
    std::vector<combine_ui_files::Incoming> incoming;
    for (std::size_t tab : tabs) {
        // The indexes were chosen earlier and tabs may have closed since, so an index past the end
        // or a document no longer found is skipped.
        if (tab >= docs.size()) continue;
        const DocId id = docs[tab].doc;
        auto found = session.find(id);
        if (!found) continue;
        const quorvant_engine::document::Document& doc = **found;
        // Checks this request as well as the list, so tabs {2, 2} or two tabs on one document
        // stage it once.
        const bool staged =
            std::any_of(combine_files.begin(), combine_files.end(),
                        [&](const combine_ui_files::CombineFile& f) { return f.doc == id; }) ||
            std::any_of(incoming.begin(), incoming.end(),
                        [&](const combine_ui_files::Incoming& f) { return f.doc == id; });
        if (staged) continue;
        combine_ui_files::Incoming in;
        in.doc = id;
        const bool unsaved = has_unsaved_work(tab);
        if (unsaved) in.note = std::string(i18n::t(kUnsaved));
        // The time on disk describes the saved file, so it is left out when the document holds
        // unsaved changes. A failed stat just leaves the time unset.
        if (!unsaved && doc.path) {
            struct stat st {};
            if (::stat(doc.path->c_str(), &st) == 0) {
                in.modified = combine_ui_files::FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                              static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
            }
        }
        in.name = tab_label(*this, tab).value_or(doc.name);
        // Setting bit 0x20 folds ASCII capitals to small letters: "Report.PDF" passes as it is,
        // while "scan.png" becomes "scan.png.pdf".
        const auto ends_pdf = [](std::string_view s) {
            if (s.size() < 4) return false;
            s = s.substr(s.size() - 4);
            return s[0] == '.' && (s[1] | 0x20) == 'p' && (s[2] | 0x20) == 'd' &&
                   (s[3] | 0x20) == 'f';
        };
        if (!ends_pdf(in.name)) in.name += ".pdf";
        in.bytes = doc.display_bytes;
        incoming.push_back(std::move(in));
    }
    stage_combine_with(std::move(incoming));
}

bool QuorvantApp::combine_unlock(const std::vector<std::uint64_t>& ids, std::string password) {
    quorvant_crypt::SecretBytes secret = quorvant_crypt::SecretBytes::from_text(password);
    // Wiped before any return, so the plain text passed in does not outlive the call; the secret
    // copy carries on.
    quorvant_crypt::wipe(password.data(), password.size());
    if (combine_combining()) return false;
    // 1. The locked sources named, ascending, each with its first entry's bytes and auth.
    std::map<std::uint64_t, std::pair<combine_ui_files::Bytes, std::uint64_t>> sources;
    // Turns entry ids into sources. Two locked pieces of one file name the same key, so the file
    // is assessed once.
    for (const combine_ui_files::CombineFile& f : combine_files) {
        if (f.lock == combine_ui_files::Lock::Ready) continue;
        if (std::find(ids.begin(), ids.end(), f.id) == ids.end()) continue;
        sources.emplace(f.source, std::pair<combine_ui_files::Bytes, std::uint64_t>{});
    }
    if (sources.empty()) return false;
    // A second pass over the whole list, because a source's first entry need not be among the ids.
    // take_unlock compares against that first entry, so its auth is the one to hold.
    for (const combine_ui_files::CombineFile& f : combine_files) {
        auto it = sources.find(f.source);
        if (it != sources.end() && !it->second.first) it->second = {f.bytes, f.auth};
    }
    const std::size_t asked = sources.size();
    auto pw = std::make_shared<const quorvant_crypt::SecretBytes>(std::move(secret));
    auto list = std::make_shared<std::map<std::uint64_t, std::pair<combine_ui_files::Bytes, std::uint64_t>>>(
        std::move(sources));
    FileJobWork work = [pw, list, asked](quorvant_engine::Session& w,
                                         FileJobControl& ctl) -> FileJobFinish {
        auto got = std::make_shared<std::vector<Unlocked>>();
        // A plain copy for the calls that take a string; it is wiped once the loop is done.
        std::optional<std::string> text{std::string(pw->text())};
        std::size_t k = 0;
        for (const auto& [source, held] : *list) {
            // Breaks instead of returning, so that the wipe after the loop still runs.
            if (ctl.cancelled()) break;
            combine_ui_files::Assessment a = combine_ui_files::assess(w.services(), held.first, text);
            // A source that the password does not open is left out of got, and an empty got is how
            // take_unlock knows that the try failed.
            if (auto* ok = std::get_if<combine_ui_files::Assessed>(&a)) {
                got->push_back(Unlocked{source, held.second, std::move(*ok),
                                        combining::open_source(held.first, text)});
            }
            ctl.progress(static_cast<float>(++k) / static_cast<float>(asked));
        }
        quorvant_crypt::wipe(text->data(), text->size());
        if (ctl.cancelled()) return {};
        return [got, pw, asked](QuorvantApp& app) { take_unlock(app, *got, asked, *pw); };
    };
    // False here, as for the earlier returns, tells the caller that no job runs and the prompt was
    // not set waiting.
    if (!start_file_job(std::string(i18n::t(kUnlocking)), std::move(work))) return false;
    combine_jobs.push_back(CombineJob{file_jobs.back().slot, 0});
    if (combine_tab.unlock) {
        // Drops the last try's error while this one runs; answer_unlock ends the waiting.
        combine_tab.unlock->waiting = true;
        combine_tab.unlock->error.reset();
    }
    return true;
}

// True while an adding or unlocking job is still listed. A tracked job may already have ended,
// since poll_combine_walk clears those later, so the live job list decides.
bool QuorvantApp::combine_busy() const {
    return std::any_of(combine_jobs.begin(), combine_jobs.end(), [&](const CombineJob& j) {
        auto slot = j.slot.lock();
        return slot && std::any_of(file_jobs.begin(), file_jobs.end(),
                                   [&](const FileJob& f) { return f.slot == slot; });
    });
}

// Ends adding, unlocking and folder walks, finished or not. The combine itself is tracked apart,
// and close_combine_tab stops it.
void QuorvantApp::cancel_combine_jobs() {
    for (const CombineJob& j : combine_jobs) {
        if (auto slot = j.slot.lock()) {
            // Cancelling tells the worker to stop at its next check; removing the job from the
            // list takes it out of the app's sight at once.
            slot->control.cancel();
            std::erase_if(file_jobs, [&](const FileJob& f) { return f.slot == slot; });
        }
    }
    combine_jobs.clear();
    // The progress display is shared with the other file jobs, so it goes away only when none is
    // left.
    if (file_jobs.empty() && file_job_notice) {
        progress.reset();
        file_job_notice = false;
    }
    // A walk still running writes into a slot nobody reads.
    combine_walk.reset();
    combine_walks_waiting.clear();
}

}  // namespace quorvant_ui::app
