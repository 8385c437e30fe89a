// One run of an action over files, on the run's own thread: each file opened from its bytes in
// a session of its own, the steps applied, the result saved and written into the folder under a
// name nothing holds. Only the progress record is shared with the window.

#include "quorvant_core/log.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/signed_state.hpp"
#include "quorvant_platform/write_new.hpp"
#include "quorvant_ui/workflows/actions_ui.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

namespace quorvant_ui::workflows::actions_ui {
namespace {

namespace fs = std::filesystem;
using quorvant_engine::doc_state::Bytes;

constexpr const char* kTarget = "quorvant_ui::workflows::actions_ui";

constexpr std::uint32_t kLastNumber = 10'000;

// These four are translation keys as well as English text. The names in braces must match those
// passed to fmt, or to trn for the count. kFailed opens with "; " because it is appended straight
// after the count.
constexpr std::string_view kOneDone = "1 file done";
constexpr std::string_view kManyDone = "{n} files done";
constexpr std::string_view kFailed = "; failed: {list}";
constexpr std::string_view kStopped = "{action}: the action stopped: {e}";

std::string system_text(int errno_value) {
    return std::error_code(errno_value, std::system_category()).message();
}

// Turns an open error into the text listed beside the file's name. Decryption leaves the switch
// and falls back to the error's own message, so the function still returns something for it.
std::string open_failure(const quorvant_render::OpenError& e) {
    using OpenKind = quorvant_render::OpenError::Kind;
    switch (e.kind) {
    case OpenKind::Unreadable: return "the file is not a readable PDF: " + e.text;
    case OpenKind::PasswordRequired: return "the document is protected by a password";
    case OpenKind::WrongPassword: return "the password is incorrect";
    case OpenKind::Decryption: break;
    }
    return e.message();
}

bool holds_signed_signature(const quorvant_engine::document::Document& doc) {
    return quorvant_engine::document::holds_signature(doc);
}

// One file, start to end; its message when it failed. The session, and with it the document,
// ends with the call, so one document at a time is in memory.
std::optional<std::string> run_file(const RunInput& input, const std::string& name,
                                    const Bytes& bytes) {
    quorvant_engine::Session session;
    // A user who turned scripts off has none run by a batch either.
    session.javascript_off = input.javascript_off;
    auto prepared = session.prepare_open(name, std::nullopt, bytes, std::nullopt);
    if (!prepared) return open_failure(prepared.error());
    auto id = session.adopt(std::move(*prepared));
    // A document can be adopted and still carry a load error, so success so far is not enough.
    // Checking here keeps the steps from running on such a document.
    if (auto found = session.find(id); found && (*found)->load_error) return *(*found)->load_error;

    for (const auto& step : input.action.steps) {
        std::vector<std::string> notes;
        auto applied = quorvant_engine::actions::apply_step(session, id, step, notes);
        // Logged before the result is checked, so the notes of a step that then fails are kept
        // too.
        for (const auto& note : notes) QV_LOG_INFO(kTarget, "{}: {}", name, note);
        if (!applied) {
            // The first failing step ends the file. Nothing has been written to the folder yet, so
            // a half-processed document leaves no output behind.
            return std::string(label(step)) + ": " + quorvant_engine::error::to_string(applied.error());
        }
        // A step may hand back a different document id. The later steps and the save must follow
        // it, which is why the document is looked up again after the loop.
        if (*applied) id = **applied;
    }

    auto found = session.find(id);
    if (!found) return "the document was lost";
    // A signed document keeps its signatures valid only as an incremental update.
    auto saved = holds_signed_signature(**found) ? session.save_bytes(id)
                                                 : session.save_full_bytes(id);
    if (!saved) return quorvant_engine::error::to_string(saved.error());
    auto written = write_result(input.folder, name, **saved);
    if (!written) return written.error();
    return std::nullopt;
}

}  // namespace

// One set of hooks for the whole process, handed out by mutable reference. A run reads them
// without taking a lock, so set them before it starts.
RunHooks& run_hooks() {
    static RunHooks hooks;
    return hooks;
}

// Builds the n-th name to try from the last path part of `name`, or nothing when no usable file
// name is left. With n = 2, "in/report.pdf" gives "report (2).pdf", "archive.tar.gz" gives
// "archive.tar (2).gz", and ".profile" gives ".profile (2)", since a leading dot starts no
// extension. Whether the result is empty depends on `name` alone, never on n.
std::optional<std::string> candidate(std::string_view name, std::uint32_t n) {
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name = name.substr(slash + 1);
    }
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    if (n < 2) return std::string(name);
    const auto dot = name.rfind('.');
    const std::string number = " (" + std::to_string(n) + ")";
    if (dot == std::string_view::npos || dot == 0) return std::string(name) + number;
    return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

quorvant_core::Result<void, std::string> make_folder(const fs::path& folder) {
    struct stat st {};
    // An empty path needs no folder, and anything already at the path counts as present, even when
    // it is not a directory. In that case the failure surfaces later, in write_result.
    if (folder.empty() || ::lstat(folder.c_str(), &st) == 0) return {};
    if (errno != ENOENT) return std::unexpected(system_text(errno));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(system_text(ec.value()));
    return {};
}

quorvant_core::Result<fs::path, std::string> write_result(const fs::path& folder,
                                                          std::string_view name,
                                                          std::span<const std::uint8_t> bytes) {
    // Checked before the folder is made, so an unusable name leaves no new folder behind. It also
    // makes the dereference of candidate in the loop valid for every n.
    if (!candidate(name, 1)) return std::unexpected(system_text(EINVAL));
    if (auto made = make_folder(folder); !made) return std::unexpected(std::move(made.error()));
    for (std::uint32_t n = 1; n <= kLastNumber; ++n) {
        const fs::path path = folder / *candidate(name, n);
        struct stat st {};
        // lstat does not follow links, so even a link whose target is missing counts as a taken
        // name.
        if (::lstat(path.c_str(), &st) == 0) continue;
        if (errno != ENOENT) return std::unexpected(system_text(errno));
        // Called in the gap between the check and the write, so a hook that creates `path` here
        // leads to the EEXIST branch below.
        if (const auto& hook = run_hooks().before_write) hook(path);
        // The name looked free; whatever took it since (a file, a link to one elsewhere) is
        // left alone and the next name is tried.
        auto written = quorvant_platform::staging::write_new(path, bytes);
        if (written) return path;
        if (written.error().code == EEXIST) continue;
        return std::unexpected(written.error().message());
    }
    return std::unexpected(system_text(EEXIST));
}

// Returns the same message it stores in `progress`. For three files with one failure it reads like
// "Shrink: 2 files done; failed: b.pdf: the password is incorrect".
std::string run(const RunInput& input, RunProgress& progress) {
    const i18n::ScopedLang lang(input.lang);
    std::string message;
    try {
        std::uint64_t succeeded = 0;
        std::vector<std::string> failures;
        for (std::size_t i = 0; i < input.files.size(); ++i) {
            {
                // The lock covers only this assignment, so the window can read the progress while
                // a file is being processed. `done` counts finished files, failed ones included.
                const std::lock_guard lock(progress.mutex);
                progress.done = i;
            }
            if (const auto& hook = run_hooks().before_file) hook(i);
            const auto& [name, bytes] = input.files[i];
            std::optional<std::string> failure;
            // Catching per file lets the batch go on: an exception becomes that file's failure
            // text. The outer handlers take what is thrown outside this block, such as by the
            // before_file hook.
            try {
                failure = run_file(input, name, bytes);
            } catch (const std::exception& e) {
                failure = e.what();
            } catch (...) {
                failure = "an unknown failure";
            }
            if (failure) {
                failures.push_back(name + ": " + *failure);
            } else {
                ++succeeded;
            }
        }
        message = input.action.name + ": " + i18n::trn(succeeded, kOneDone, kManyDone);
        if (!failures.empty()) {
            std::string list;
            for (std::size_t i = 0; i < failures.size(); ++i) {
                if (i) list += "; ";
                list += failures[i];
            }
            message += i18n::fmt(i18n::t(kFailed), {{"list", list}});
        }
    } catch (const std::exception& e) {
        message = i18n::fmt(i18n::t(kStopped), {{"action", input.action.name}, {"e", e.what()}});
    } catch (...) {
        message = i18n::fmt(i18n::t(kStopped),
                            {{"action", input.action.name}, {"e", "an unknown failure"}});
    }
    // Both fields change under one lock, so a reader never sees the outcome without the full
    // count. `done` is set to the total even when files failed or the run stopped early.
    const std::lock_guard lock(progress.mutex);
    progress.done = progress.total;
    progress.outcome = message;
    return message;
}

}  // namespace quorvant_ui::workflows::actions_ui
