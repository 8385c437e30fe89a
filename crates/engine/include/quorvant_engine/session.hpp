#pragma once
// The session: every open document under its DocId, and the settings every operation reads.
// Used from the window's main thread only; a second session may run on another thread (the
// action wizard), so nothing here is global.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "quorvant_compare/compare.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_engine/compare.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/inspection_job.hpp"
#include "quorvant_engine/signature_job.hpp"
#include "quorvant_engine/open.hpp"
#include "quorvant_engine/save.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_sign/types.hpp"

namespace quorvant_sign::pkcs12 {
struct DigitalId;
}  // namespace quorvant_sign::pkcs12

namespace quorvant_engine::session {

using doc_state::DocId;

// A calendar date: year, month 1–12, day 1–31.
struct CalendarDate {
    std::int64_t year = 1970;
    std::uint32_t month = 1;
    std::uint32_t day = 1;
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

class Session {
public:
    explicit Session(Services services = Services::defaults());
    // Out of line: copying and dropping every document is compiled once here.
    Session(const Session&);
    Session(Session&&) noexcept;
    Session& operator=(const Session&);
    Session& operator=(Session&&) noexcept;
    ~Session();

    std::vector<document::Document> documents;
    std::shared_ptr<const quorvant_sign::TrustStore> trust;
    std::optional<std::string> date_format;    // absent: "m/d/yyyy"
    std::optional<std::string> date_language;  // absent: English
    std::optional<std::uint32_t> xfa_time_factor;
    // What the layout of a dynamic XFA form may take at open (its limit is multiplied by the
    // XFA time factor); a window may share its Cancel flag with the open.
    open::LayoutBudget xfa_layout;
    std::uint64_t last_id = 0;
    // Seconds since 1970-01-01 UTC; absent: the system clock.
    std::function<std::int64_t()> clock;
    // The local offset from UTC in seconds; absent: the system's (0 when `clock` is set).
    std::function<std::int32_t()> utc_offset;
    bool javascript_off = false;
    // Whether opens and the refreshes that would read the whole document take the page list
    // alone and leave the rest of the inspection to inspection_job (the window's way, so that
    // neither the first page nor the redraw after an edit waits for it). Off, every operation
    // has inspected in full when it returns.
    bool defer_inspection = false;
    // Whether the refreshes after an edit, a save or a change of the trusted certificates keep
    // the signature verdicts they have, marked pending, and leave the new listing to
    // signature_job (the window's way: validating many signatures would hold the frame). Off,
    // every operation has listed the signatures when it returns.
    bool defer_signatures = false;

    const Services& services() const { return services_; }

    // The signature listing of a document whose verdicts are pending, as a job for any thread;
    // none when they are current or there is no such document.
    std::optional<document::SignatureJob> signature_job(DocId id);
    // Takes a job's verdicts in while the document is still in the state the job was made from
    // (same change count, bytes and certificates); a stale answer changes nothing.
    document::SignaturesTaken adopt_signatures(document::SignaturesDone done);
    // Runs the document's signature job here and takes it in.
    void complete_signatures(DocId id);

    // The whole inspection a document lacks (one deferred, or one that content, comment, form
    // and Info edits left partly out of date), as a job for any thread; none when its
    // inspection is whole or there is no such document.
    std::optional<document::InspectionJob> inspection_job(DocId id);
    // Takes a job's inspection in while the document is still in the state the job was made
    // from (same change count and bytes); a stale answer changes nothing. The user's layer
    // choices and the notes made at open stay.
    document::InspectionTaken adopt_inspection(document::InspectionDone done);
    // Runs the document's inspection job here and takes it in.
    void complete_inspection(DocId id);

    // Hands out the next DocId and appends the document. Cannot fail.
    DocId adopt(document::Document document);
    // The first document with this id, or NoSuchDocument.
    quorvant_core::Result<document::Document*, EditError> find(DocId id);

    // Opening. The context copies the session's settings for an open on another thread;
    // prepare_open runs it guarded here; open prepares and adopts on the calling thread.
    open::OpenContext open_context() const;
    open::OpenResult prepare_open(std::string name, std::optional<std::string> path,
                                  doc_state::Bytes bytes,
                                  std::optional<std::string> password) const;
    static open::OpenResult prepare_open_unguarded(const open::OpenContext& context,
                                                   std::string name,
                                                   std::optional<std::string> path,
                                                   doc_state::Bytes bytes,
                                                   std::optional<std::string> password);
    quorvant_core::Result<DocId, quorvant_render::OpenError> open(
        std::string name, std::optional<std::string> path, doc_state::Bytes bytes,
        std::optional<std::string> password);

    // Changing a document: the edit runs on a copy, then becomes the working document with an
    // undo entry, and the derived state is refreshed for the change's scope.
    quorvant_core::Result<void, EditError> apply(DocId id, edit::Edit edit);
    // What the document's scripts left since the last take (all lists emptied, the once-only
    // notes included, so that they are reported again); empty for a document not open.
    quorvant_js::JsOutput take_js_output(DocId id);
    // Runs a console script (no button) or a push button's script once on the working document
    // and applies the field changes and form resets it asked for as one undoable batch "Run
    // JavaScript" (nothing when it changed nothing). The outcome comes back without its reset
    // requests; the window acts on the others. Fails when JavaScript is off, the document is
    // not open or not editable, or the batch fails (then nothing of the outcome is returned).
    // A button script of a document whose scripts are turned off fails too.
    quorvant_core::Result<quorvant_js::model::Outcome, EditError>
    run_javascript(DocId id, const std::string& script, const std::optional<std::string>& button);
    // The scripting-object path of a button whose click the document's live XFA form handles
    // (its field carries the path under /QVSom and the form has a "click" script for it); none
    // when the document is not open, has no live form, or the button runs JavaScript.
    std::optional<std::string> xfa_click(DocId id, const std::string& button);
    // After a script was stopped for its time: the document runs no more scripts (its XFA
    // template is dropped, `scripts_off` set, the console told) until it is opened again.
    void turn_scripts_off(document::Document& doc);
    quorvant_core::Result<history::Label, EditError> undo(DocId id);
    quorvant_core::Result<history::Label, EditError> redo(DocId id);

    // Refreshing the values derived from the working document (none touches history or keys).
    quorvant_core::Result<void, EditError> refresh_scoped(document::Document& doc,
                                                          history::Scope scope);
    quorvant_core::Result<void, EditError> refresh_content(document::Document& doc,
                                                           const edit::Edit* edit);
    // In a session that defers inspections it reads the page list alone and leaves the info
    // pending; `same_pages` says the bytes hold the very pages of the current info (a save of
    // them, checked on the saving worker), which are then kept without reading any.
    quorvant_core::Result<void, EditError> refresh_with_indexes(document::Document& doc,
                                                                bool rescan_markers,
                                                                bool same_pages = false);
    // Stops the pool and points both byte buffers at the working document's own bytes.
    static void release_working(document::Document& doc);
    // A new pool over whatever display_bytes holds.
    static void show_released(document::Document& doc);
    // The password for reading the current bytes follows the editor's user key.
    static void adopt_keys(document::Document& doc);

    // Saving (save.cpp). The engine only makes bytes: save_bytes or save_full_bytes, then
    // check_save reads them back, the window writes them, and mark_saved rebases the document
    // on them. Nothing counts as saved before check_save has passed.
    quorvant_core::Result<doc_state::Bytes, EditError> save_bytes(DocId id);
    quorvant_core::Result<doc_state::Bytes, EditError> save_full_bytes(DocId id);
    quorvant_core::Result<void, EditError> check_save(DocId id, const doc_state::Bytes& bytes);
    quorvant_core::Result<void, EditError> mark_saved(DocId id, const doc_state::Bytes& bytes,
                                                      const std::optional<std::string>& path);
    // A full rewrite of any store document, dated by `clock` (or the system clock); usable off
    // the main thread.
    static quorvant_core::Result<doc_state::Bytes, EditError> write_unchecked(
        const Services& services, const std::function<std::int64_t()>& clock,
        const quorvant_cos::document::Document& doc);
    // A new file derived from documents, read back before it is handed out.
    quorvant_core::Result<doc_state::Bytes, EditError> write_new(
        const quorvant_cos::document::Document& doc) const;
    // As write_new, with what it reads of a session handed in; usable off the main thread.
    static quorvant_core::Result<doc_state::Bytes, EditError> write_new_with(
        const Services& services, const std::function<std::int64_t()>& clock,
        const quorvant_cos::document::Document& doc);
    // One snapshot per document changed since its last snapshot; a failure skips it silently.
    std::vector<doc_state::RecoverySnapshot> autosave_snapshots();
    // Ties a document just opened from a crash-recovery snapshot to the file it belongs to:
    // it gets `path`, counts as unsaved even after every undo, and its new revision counts as
    // snapshotted already (the snapshot on disk holds exactly it).
    quorvant_core::Result<void, EditError> mark_recovered(DocId id,
                                                          std::optional<std::string> path);

    // Comparing two documents, old first (compare.cpp): the functions of the compare module
    // over sources of both, called in a row here. Each fails with "no such document" (the old
    // one looked up first); all but compare_visual refuse documents that may not be copied.
    quorvant_core::Result<quorvant_compare::Comparison, EditError> compare(DocId old_id,
                                                                           DocId new_id);
    // The report as a new PDF's bytes.
    quorvant_core::Result<doc_state::Bytes, EditError> compare_report(DocId old_id, DocId new_id);
    quorvant_core::Result<std::vector<quorvant_engine::compare::VisualDifference>, EditError>
    compare_visual(DocId old_id, DocId new_id, float dpi);
    // Marks every change on the new document as one undoable step; the number of marks made.
    quorvant_core::Result<std::size_t, EditError> mark_differences(DocId old_id, DocId new_id);

    // Changing what a document is based on (rebase.cpp); none of these is undoable.
    quorvant_core::Result<void, quorvant_render::OpenError> reload(DocId id,
                                                                   doc_state::Bytes bytes);
    quorvant_core::Result<void, EditError> revert(DocId id);
    quorvant_core::Result<void, EditError> unlock(DocId id, std::string_view password);
    // `n` counts from 1; the result is a new document without a path.
    quorvant_core::Result<DocId, std::string> open_revision(DocId id, std::uint64_t n);
    // The signed file's bytes; the document itself is not changed. No timestamp is asked for.
    quorvant_core::Result<doc_state::Bytes, EditError> sign(DocId id,
                                                           const quorvant_sign::pkcs12::DigitalId& signer,
                                                           quorvant_sign::SignOptions options);
    quorvant_core::Result<void, EditError> mark_signed(DocId id, const doc_state::Bytes& bytes,
                                                       const std::optional<std::string>& path);
    // "D:YYYYMMDDHHmmSS" in local time, then "Z" or the offset as "+HH'mm'".
    std::string signing_date() const;
    // Replaces the trusted certificates; those of them trusted as signers only stay so.
    void set_trusted_certificates(std::vector<std::vector<std::uint8_t>> certificates);
    // Replaces the whole store; every open document judges its signatures again.
    void set_trust(quorvant_sign::TrustStore store);

    // The clock (see the dates header for the formats).
    std::int64_t now_secs() const;
    CalendarDate today() const;
    quorvant_core::Result<std::string, std::string> today_text(
        const std::optional<std::string>& format, const std::optional<std::string>& language) const;
    quorvant_core::Result<std::string, std::string> today_text_for_pdf(
        const std::optional<std::string>& format, const std::optional<std::string>& language) const;
    quorvant_core::Result<void, std::string> set_date_format(std::string_view text);
    quorvant_core::Result<void, std::string> set_date_language(
        const std::optional<std::string>& code);
    std::string stamp_by_line(std::string_view author) const;

private:
    Services services_;
};

}  // namespace quorvant_engine::session

namespace quorvant_engine {
using session::Session;
}  // namespace quorvant_engine
