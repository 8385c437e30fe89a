#pragma once
// One open file of the session, and the editable state it holds.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "quorvant_compare/compare.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_crypt/secret.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_engine/history.hpp"
#include "quorvant_engine/once_cell.hpp"
#include "quorvant_engine/text_cache.hpp"
#include "quorvant_annot/display_update.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/kept_summaries.hpp"
#include "quorvant_annot/types.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_forms/kept_read.hpp"
#include "quorvant_forms/service.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_js/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_sign/types.hpp"
#include "quorvant_xfa/types.hpp"

namespace quorvant_render::raster::pool {
class RenderPool;
}  // namespace quorvant_render::raster::pool

namespace quorvant_engine::history {

// What a document state's bytes gave: its inspection and lists. Kept with the newest history
// steps and with the last save, so that undo, redo and revert put it back instead of reading
// the whole document again. The bytes are not kept: they are written again from the state's
// store document (cheap beside an inspection, and a long file's bytes per step would fill the
// memory).
struct Derived {
    quorvant_render::inspect::DocInfo info;
    std::shared_ptr<const std::vector<quorvant_forms::Field>> fields;
    std::shared_ptr<const std::vector<quorvant_sign::SignatureInfo>> signatures;
    doc_state::OnceCell<std::vector<quorvant_annot::LinkItem>> link_cell;
    doc_state::OnceCell<quorvant_edit::added::MarkerScan> marker_cell;
    doc_state::OnceCell<bool> password_cell;
    bool index_stale = false;
    bool info_current = true;
    bool info_pending = false;
    // The pages showed the file's own bytes: no comment or field lacked an appearance, which
    // stays true for as long as the document is this state.
    bool nothing_to_draw = false;
    // The signature verdicts are those of an earlier state, awaiting a listing of this one.
    bool signatures_pending = false;
};

// One step of the history: the document as it was before the change, with its keys and, when
// known, what its bytes gave then.
struct UndoEntry {
    Label label;
    quorvant_cos::document::Document doc;
    Keys keys;
    Scope scope = Scope::Full;
    std::optional<Derived> derived;
};
// The history grows by one step an edit; a step that could throw on a move would be copied,
// with everything it holds, each time the history's storage grows.
static_assert(std::is_nothrow_move_constructible_v<UndoEntry>);

// The bytes save_bytes last made and the document state (the document's change count) they
// were written from, so that marking them saved can keep that state's inspection.
struct Written {
    doc_state::Bytes bytes;
    std::uint64_t changes = 0;
};

// The comment rows an open reads on a thread of its own (see Editor::kept_comment_rows).
struct PendingCommentRows;
// What an open reads on a thread of its own for a laid-out form's first data write (see
// Editor::take_data_facts).
struct PendingDataFacts;
// The page annotations an open's form read, still running, finds to be no widget (see
// Editor::kept_non_widgets).
struct PendingNonWidgets;
// The drawing of missing appearances an open still runs while its answer shows a document that
// needs none drawn (see Editor::take_display_update).
struct PendingDisplayUpdate;

// A document's editable state: the working store document, the history and the passwords.
struct Editor {
    explicit Editor(quorvant_cos::document::Document working);
    // Out of line, with the document's: an editor holds its whole history.
    Editor(const Editor&);
    Editor(Editor&&);
    Editor& operator=(const Editor&);
    Editor& operator=(Editor&&);
    ~Editor();

    quorvant_cos::document::Document doc;
    std::vector<UndoEntry> undo;  // oldest first; at most 100 after an applied edit
    std::vector<UndoEntry> redo;  // most recently undone last
    Keys saved_keys;
    Keys keys;
    doc_state::Bytes saved_bytes;
    // What saved_bytes gave when they were marked saved (or opened), for revert; absent when
    // unknown.
    std::shared_ptr<const Derived> saved_derived;
    std::optional<Written> written;
    // The comment and widget appearances drawn into the display bytes. Entries are keyed by
    // object alone, so they are emptied whenever comments may have changed, and on every undo
    // and redo (an object number can then name another comment).
    quorvant_annot::draw::AppearanceCache annot_cache;
    quorvant_forms::FieldAppearanceCache field_cache;
    // The display bytes' drawn comments as last written, so that a refresh writes again only
    // the comments that changed. A copy of the editor starts without them.
    quorvant_annot::draw::DisplayUpdate display_update;
    // The open's drawing, still running, whose kept update and notes go to this editor (shared
    // by its copies; the first to ask takes them).
    std::shared_ptr<PendingDisplayUpdate> pending_display;
    // The comment list's rows and the page annotations the form read found to be no widget,
    // each kept with where its object read from, so that a refresh after a comment edit reads
    // again only the comments that changed. A copy of the editor starts without them.
    quorvant_annot::info::KeptSummaries comment_rows;
    // The rows an open is still reading from the file as it opened, shared by the copies of
    // this editor; the first to ask for its rows takes them.
    std::shared_ptr<PendingCommentRows> pending_rows;
    quorvant_forms::read::NonWidgets non_widgets;
    // The record an open's form read is still making of the file as it opened, shared by the
    // copies of this editor; the first form read that asks for non_widgets takes it.
    std::shared_ptr<PendingNonWidgets> pending_non_widgets;
    // The paragraphs of the page last asked for (see text_blocks).
    TextBlocksCache text_cache;
    bool unsaved = false;

    // comment_rows, with the rows the open read taken in first (waiting for that read when it
    // is still running).
    quorvant_annot::info::KeptSummaries& kept_comment_rows();
    // What the open still reads for the form's first write of every field's value into its
    // data, shared by the copies of this editor: the first edit that writes the data waits for
    // it (it reads no more than that write would) instead of the open.
    std::shared_ptr<PendingDataFacts> pending_facts;
    void take_data_facts();
    // non_widgets, with the open's record taken in first (waiting for that read when it is
    // still running); what every form read of the editor's document goes through.
    quorvant_forms::read::NonWidgets& kept_non_widgets();
    // Takes in the open's pending drawing (waiting for it when it still runs): its kept display
    // update and the repairs it noted. Every drawing of the display bytes starts with it.
    void take_display_update();

    // The paragraphs of a page of the working document, through the cache; any thread.
    quorvant_core::Result<TextBlocks, EditError> text_blocks(quorvant_edit::Service& edit,
                                                             std::uint64_t page) {
        return text_cache.get(doc, page, edit);
    }
};

}  // namespace quorvant_engine::history

namespace quorvant_engine::document {

// One character that an appearance could not draw.
struct TextNotice {
    std::optional<std::string> field;
    std::size_t page = 0;
    char32_t ch = 0;
    bool redrawn_by_viewers = false;
};

struct Document {
    // Draws pages from display_bytes with render_config; shared so that a Document stays a
    // value, but only the session's own document ever holds a running pool.
    std::shared_ptr<quorvant_render::raster::pool::RenderPool> pool;
    // The picture the pool was asked for while the file opened (OpenContext::first_render),
    // told once the guess is made: the window keeps asking for it until the page it shows has a
    // picture. The guess may come after the open (it can wait for the window's size): whoever
    // comes second under the lock yields, so that the pool is never asked for the guess after
    // the window set its queue.
    struct FirstRequest {
        std::mutex m;
        bool told = false;  // the guess was asked for, or the window went on without it
        std::optional<quorvant_render::raster::RenderRequest> request;
    };
    std::shared_ptr<FirstRequest> first_request;
    std::string name;
    // The inspection of the current bytes.
    quorvant_render::inspect::DocInfo info;
    std::optional<std::string> path;
    // The password in force for opening the current bytes; no printable form.
    std::optional<quorvant_crypt::SecretBytes> password;
    std::optional<std::string> load_error;
    std::optional<history::Editor> editor;  // absent exactly when load_error is present
    std::optional<quorvant_xfa::Report> xfa_report;
    quorvant_js::JsOutput js_output;
    std::vector<std::string> form_notes;
    // The events, each once and in a fixed order, that a form's scripts wait for and that this
    // program never raises ("page open", "will save", ...); read at open.
    std::vector<std::string> unrun_events;
    std::vector<TextNotice> notices;
    doc_state::Bytes bytes;
    doc_state::Bytes display_bytes;
    std::shared_ptr<const std::vector<quorvant_forms::Field>> fields;
    std::shared_ptr<const std::vector<quorvant_sign::SignatureInfo>> signatures;
    // Whether `signatures` are the verdicts of an earlier state (or of other trusted
    // certificates), shown while a listing of the current bytes runs elsewhere (see
    // Session::signature_job).
    bool signatures_pending = false;
    std::shared_ptr<const quorvant_sign::TrustStore> trust;
    std::shared_ptr<quorvant_sign::DigestCache> digests;
    std::shared_ptr<const quorvant_xfa::Template> form_template;
    quorvant_render::raster::RenderConfig render_config;
    doc_state::DocId id;
    // The link annotations of the editor's document, listed on first use (see links); emptied
    // by the refreshes that read annotations again.
    doc_state::OnceCell<std::vector<quorvant_annot::LinkItem>> link_cell;
    // The page marks and added items of the editor's document, scanned on first use (see
    // markers); emptied when page content may have changed them.
    doc_state::OnceCell<quorvant_edit::added::MarkerScan> marker_cell;
    // Whether the editor's document has password fields, found on first need (a walk of every
    // field and widget); emptied by the refreshes that may change the form.
    doc_state::OnceCell<bool> password_cell;
    std::uint64_t changes = 0;
    std::uint64_t snapshot_changes = 0;
    bool modified = false;
    bool scripts_off = false;
    bool index_stale = false;
    // Whether `info` is what a whole inspection of `bytes` gives; false after the refreshes
    // that bring only part of it up to date (content, comments, forms, Info).
    bool info_current = true;
    // Whether `info` holds only the page list, the version, the size and the Info fields, in a
    // session that defers inspections: the rest arrives from an inspection job. Implies
    // !info_current.
    bool info_pending = false;
    // Whether the pending inspection was taken at open: the Info fields the whole inspection
    // finds then stay, as an open keeps them.
    bool info_from_open = false;
    // Whether a page lists a comment, as the open's annotation survey found while the
    // inspection is pending (the pane a window shows first); false once nothing says so.
    bool comments_at_open = false;
    // Whether the permissions in force allow copying text and images, for documents the store
    // refused (those without an editor): read from the file once, at open.
    doc_state::OnceCell<bool> copy_cell;

    // Out of line: making, copying and dropping a document (its inspection, editor and
    // history) is compiled once, not in every source that keeps documents.
    Document() noexcept;
    Document(const Document&);
    Document(Document&&);
    Document& operator=(const Document&);
    Document& operator=(Document&&);
    ~Document();

    // The link annotations, from the annotation library's list of the editor's document; an
    // empty list without an editor. Built once; any thread.
    std::shared_ptr<const std::vector<quorvant_annot::LinkItem>> links(
        const Services& services) const;
    // The marker scan of the editor's document; an empty scan without an editor. Built once;
    // any thread.
    std::shared_ptr<const quorvant_edit::added::MarkerScan> markers(
        const Services& services) const;
    // The words of every page, pages in order and words in reading order, from one-off text
    // renders of the display bytes (compare.cpp). A page that renders no text has none.
    std::vector<quorvant_compare::Word> words() const;
    // Whether the editor's document has password fields; false without an editor. Found once
    // per document state; any thread.
    bool has_password_fields(const Services& services) const;
};

}  // namespace quorvant_engine::document
