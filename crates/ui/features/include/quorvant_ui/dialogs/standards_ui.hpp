#pragma once
// The PDF/A dialog's state, kept by the application for the whole run, and its body.

#include "quorvant_preflight/types.hpp"
#include "quorvant_ui/state/doc_key.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine
namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit
namespace quorvant_ui::app {
struct DocJobSlot;
}  // namespace quorvant_ui::app
namespace quorvant_ui::dialogs {
struct Pending;
}  // namespace quorvant_ui::dialogs

namespace quorvant_ui::dialogs::standards_ui {

// The document state a declaration was read from.
using DeclaredKey = state::DocKey;
using state::key_of;

struct PdfaState {
    // A conversion's change texts; emptied by every verification, shown nowhere.
    std::vector<std::string> changes;
    // The findings of the last verification; none until verified.
    std::optional<std::vector<quorvant_preflight::Issue>> report;
    // 0 PDF/A-2b, 1 PDF/A-3b; kept while the program runs, not saved.
    std::uint8_t level = 0;

    // The verification running on a worker, and the document state it reads. `generation`
    // counts the verifications asked for: only the newest one's findings are taken in.
    std::shared_ptr<app::DocJobSlot> job;
    std::optional<DeclaredKey> job_key;
    std::uint64_t generation = 0;
    // A verification asked for while the document was busy with another job: started as
    // soon as it is free.
    bool waiting = false;
    // A conversion applied on the worker, until its verification has been asked for.
    bool converting = false;
    // Set by a conversion: the level label its toast names once the findings arrive.
    std::optional<std::string> toast_level;

    // The declaration of the active document, read again only when its state changes.
    std::optional<DeclaredKey> declared_key;
    quorvant_preflight::Declared declared;
};

// Whether a verification or a conversion (`converting`: its job runs) of the dialog is running.
bool busy(const PdfaState& state, bool converting);

// What the host hands the body for one frame: the application's state, whether there is an
// active tab and its document (none while it is gone), the session's services the declaration
// is read with, and the application's steps: whether a job of the dialog still runs, whether a
// conversion runs, whether the active document is busy with a job, verifying the active
// document (with the label a conversion's toast names), dropping the running verification,
// applying an edit to the active document, and converting it.
struct PdfaFrame {
    PdfaState& state;
    bool tab = false;
    const quorvant_engine::document::Document* doc = nullptr;
    const quorvant_engine::Services* services = nullptr;
    std::function<bool(const app::DocJobSlot*)> job_runs;
    std::function<bool()> converting;
    std::function<bool()> doc_busy;
    std::function<void(std::optional<std::string> toast_level)> verify;
    std::function<void()> drop_job;
    std::function<bool(const quorvant_engine::edit::Edit&)> apply_edit;
    std::function<void()> convert;
};

// The body of the PDF/A dialog: draws its own buttons and asks the host to close through
// `pending`; returns false (no host footer).
bool body(quorvant_toolkit::Ui& ui, const PdfaFrame& frame, Pending& pending);

}  // namespace quorvant_ui::dialogs::standards_ui
