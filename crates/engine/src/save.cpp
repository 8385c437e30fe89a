// Saving: the bytes of a save (an incremental update appended to the file as last saved, or a
// full rewrite on request), their read-back before the window writes them, the rebase on the
// saved bytes, new derived files, crash-recovery snapshots and the merge of form-data files.

#include <chrono>
#include <string_view>
#include <utility>

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/update_check.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_engine/save.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/signed_state.hpp"
#include "quorvant_forms/service.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_sign/service.hpp"
#include "quorvant_xfa/service.hpp"
#include "quorvant_xfdf/service.hpp"
#include "derived_state.hpp"
#include "save_common.hpp"
#include "xfa_form.hpp"

namespace quorvant_engine::save {

quorvant_core::Result<StoreDoc, quorvant_cos::CosError> open_with_keys(
    const doc_state::Bytes& bytes, const history::Keys& keys) {
    quorvant_cos::document::Credentials credentials;
    if (keys.owner) credentials.password = std::string(keys.owner->text());
    auto opened = doc_state::guard(
        [&] { return StoreDoc::open_as(bytes, credentials, open::kOpenDecodeLimit); });
    if (!opened)
        return std::unexpected(quorvant_cos::CosError::unsupported(open::kStructureUnreadable));
    return std::move(*opened);
}

std::optional<std::string> now_date(const std::function<std::int64_t()>& clock) {
    std::int64_t secs = 0;
    if (clock) {
        secs = clock();
    } else {
        secs = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
        if (secs < 0) return std::nullopt;
    }
    return quorvant_cos::writer::pdf_date(secs);
}

std::optional<std::string> password_text(const document::Document& doc) {
    if (!doc.password) return std::nullopt;
    return std::string(doc.password->text());
}

bool any_signed(const document::Document& doc) { return document::holds_signature(doc); }

void recompute_modified(document::Document& doc) {
    const auto& e = *doc.editor;
    doc.modified = e.unsaved || !e.doc.edits().empty() || e.doc.security_changed() ||
                   e.doc.file() != e.saved_bytes;
}

std::string reopen_reason(const quorvant_render::OpenError& e) {
    // The parser's page check reports a changed count as an unreadable file; after a save the
    // count itself is the reason.
    constexpr std::string_view kCount = "the edit changed the page count from ";
    if (e.kind == quorvant_render::OpenError::Kind::Unreadable && e.text.starts_with(kCount))
        return e.text;
    return e.message();
}

}  // namespace quorvant_engine::save

namespace quorvant_engine::doc_state {

bool has_password_values(const Services& services, const quorvant_cos::document::Document& doc) {
    return !services.forms->password_fields(doc).empty() || services.xfa->has_password_values(doc);
}

quorvant_core::Result<std::optional<quorvant_cos::document::Document>, EditError> writable(
    const Services& services, const quorvant_cos::document::Document& doc) {
    std::optional<quorvant_cos::document::Document> copy;
    if (!services.forms->password_fields(doc).empty()) {
        copy = doc.clone();
        auto cleared = services.forms->clear_password_values(*copy);
        if (!cleared) return std::unexpected(EditError::write_failed(cleared.error().message()));
    }
    if (services.xfa->has_password_values(doc)) {
        if (!copy) copy = doc.clone();
        auto cleared = services.xfa->clear_password_values(*copy);
        if (!cleared) return std::unexpected(EditError::write_failed(cleared.error().message()));
    }
    return copy;
}

quorvant_core::Result<std::string, std::string> merge_data_files(
    quorvant_xfdf::Service& data, const std::vector<std::pair<std::string, Bytes>>& files) {
    std::vector<quorvant_xfdf::Values> tables;
    tables.reserve(files.size());
    for (const auto& [name, bytes] : files) {
        auto values = data.data_values(bytes);
        if (!values) return std::unexpected(name + ": " + values.error().message());
        tables.push_back(std::move(*values));
    }
    return data.merge_csv(tables);
}

}  // namespace quorvant_engine::doc_state

namespace quorvant_engine::session {

using save::StoreDoc;
namespace writer = quorvant_cos::writer;
namespace inspect_core = quorvant_render::inspect::core;

namespace {

doc_state::Bytes shared(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

writer::WriteOptions options_for(std::optional<std::string> mod_date, bool skip_unlinked) {
    writer::WriteOptions options;
    options.mod_date = std::move(mod_date);
    options.id_seed = writer::kIdSeed;
    options.compact = true;
    options.skip_unlinked = skip_unlinked;
    return options;
}

}  // namespace

}  // namespace quorvant_engine::session

namespace quorvant_engine::doc_state {

quorvant_core::Result<Bytes, EditError> finish_snapshot(const Services& services,
                                                        const RecoverySnapshot& snapshot) {
    if (!snapshot.unchecked) return snapshot.bytes;
    const auto& working = *snapshot.unchecked;
    const bool fields = !snapshot.fields_clear && !services.forms->password_fields(working).empty();
    if (!fields && !services.xfa->has_password_values(working)) return snapshot.bytes;
    auto safe = writable(services, working);
    if (!safe) return std::unexpected(safe.error());
    auto written = session::writer::write_incremental(*safe ? **safe : working,
                                                      session::options_for(std::nullopt, false));
    if (!written) return std::unexpected(EditError::write_failed(written.error().message()));
    return session::shared(std::move(*written));
}

}  // namespace quorvant_engine::doc_state

namespace quorvant_engine::session {

quorvant_core::Result<doc_state::Bytes, EditError> Session::save_bytes(DocId id) {
    auto found = find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    // 1. Nothing to write but the file as opened.
    if (!doc.editor) return doc.bytes;
    const auto& editor = *doc.editor;
    const StoreDoc& working = editor.doc;
    const bool on_saved = working.file() == editor.saved_bytes;
    // 2. Unchanged: the very buffer of the last save. A file whose cross-reference data was
    // rebuilt (no revision recorded) is written anew once, unless a signature forbids it.
    if (working.edits().empty() && on_saved && !working.security_changed() &&
        (!working.revisions().empty() || save::any_signed(doc))) {
        doc.editor->written = history::Written{editor.saved_bytes, doc.changes};
        return editor.saved_bytes;
    }
    // 3, 4. Values of password fields are cleared in a copy; the form is walked for them
    // once per document state.
    auto options = options_for(save::now_date(clock), true);
    quorvant_core::Result<std::optional<StoreDoc>, EditError> safe = std::optional<StoreDoc>{};
    if (doc.has_password_fields(services_) || services_.xfa->has_password_values(working))
        safe = doc_state::writable(services_, working);
    if (!safe) return std::unexpected(safe.error());
    const StoreDoc& source = *safe ? **safe : working;
    // 5. Appended to the bytes the working document was read from, when those are the saved
    // ones or when the writer rewrites the file anyway.
    if (working.content_removed() || working.security_changed() || on_saved ||
        working.revisions().empty()) {
        auto written = writer::write_incremental(source, options);
        if (!written) return std::unexpected(EditError::write_failed(written.error().message()));
        auto out = shared(std::move(*written));
        // Written from the working document itself: marking these bytes saved may keep its
        // inspection.
        if (!*safe) doc.editor->written = history::Written{out, doc.changes};
        return out;
    }
    // 6. Undo or redo brought back a state read from older bytes: its changes go onto the file
    // as last saved, so that what was saved stays a prefix of the new file.
    auto base = save::open_with_keys(editor.saved_bytes, editor.saved_keys);
    if (!base) return std::unexpected(EditError::write_failed(base.error().message()));
    if (auto overlaid = base->overlay_changes_from(source); !overlaid)
        return std::unexpected(EditError::write_failed(overlaid.error().message()));
    auto written = writer::write_incremental(*base, options);
    if (!written) return std::unexpected(EditError::write_failed(written.error().message()));
    return shared(std::move(*written));
}

quorvant_core::Result<doc_state::Bytes, EditError> Session::save_full_bytes(DocId id) {
    auto found = find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    if (save::any_signed(doc)) return std::unexpected(EditError::signed_rewrite());
    if (!doc.editor) return std::unexpected(EditError::not_editable(doc.load_error.value_or("")));
    auto options = options_for(save::now_date(clock), false);
    auto safe = doc_state::writable(services_, doc.editor->doc);
    if (!safe) return std::unexpected(safe.error());
    auto written = writer::write_full(*safe ? **safe : doc.editor->doc, options);
    if (!written) return std::unexpected(EditError::write_failed(written.error().message()));
    return shared(std::move(*written));
}

quorvant_core::Result<void, EditError> Session::check_save(DocId id,
                                                           const doc_state::Bytes& bytes) {
    auto found = find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    if (!doc.editor) return {};
    // An update appended to the bytes the working document was read from is read back against
    // the index kept from that reading: only the appended section, every object it places and
    // the trailer chain, instead of parsing the whole file again.
    const StoreDoc& working = doc.editor->doc;
    std::vector<std::uint32_t> changed;
    changed.reserve(working.edits().size());
    for (const auto& [num, slot] : working.edits()) changed.push_back(num);
    // After an undo or redo past a save, save_bytes appends onto the file as last saved rather
    // than onto the bytes the working document was read from (its step 6): such bytes are no
    // update of the working document's own, and are read back whole.
    const bool onto_saved = !working.content_removed() && !working.security_changed() &&
                            working.file() != doc.editor->saved_bytes &&
                            !working.revisions().empty();
    if (!onto_saved) {
        auto appended = doc_state::guard(
            [&] { return quorvant_cos::document::read_back_update(working, bytes, changed); });
        if (!appended) return std::unexpected(EditError::reopen_failed(appended.error()));
        if (!*appended) return std::unexpected(EditError::reopen_failed(appended->error()));
        if (**appended) {
            const std::uint64_t expected = doc.info.pages.size();
            const std::uint64_t counted = (**appended)->page_count;
            if (counted == expected) return {};
            return std::unexpected(EditError::reopen_failed(
                "the edit changed the page count from " + std::to_string(expected) + " to " +
                std::to_string(counted)));
        }
    }
    auto opened = save::open_with_keys(bytes, doc.editor->keys);
    if (!opened) return std::unexpected(EditError::reopen_failed(opened.error().message()));
    auto checked = inspect_core::check_pages(bytes, save::password_text(doc), doc.info.pages.size());
    if (!checked) return std::unexpected(EditError::reopen_failed(save::reopen_reason(checked.error())));
    return {};
}

namespace {

// The last normal component of a path ("." skipped, ".." or none gives the whole text),
// decoded for display.
std::string file_name_of(const std::string& path) {
    std::string_view rest = path;
    std::string_view last;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        auto part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        last = part;
    }
    if (last.empty() || last == "..") return quorvant_core::utf8::lossy(path);
    return quorvant_core::utf8::lossy(last);
}

}  // namespace

quorvant_core::Result<void, EditError> Session::mark_saved(DocId id,
                                                           const doc_state::Bytes& bytes,
                                                           const std::optional<std::string>& path) {
    auto found = find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    // 1.
    history::Keys keys = doc.editor ? doc.editor->keys : history::Keys{};
    quorvant_forms::PasswordValues values;
    if (doc.editor && doc.has_password_fields(services_))
        values = services_.forms->password_values(doc.editor->doc);
    // The bytes save_bytes wrote from this very state, whose inspection is whole, keep it;
    // password-field values are cleared in the bytes and so read differently.
    const bool keep = doc.editor && doc.editor->written && doc.info_current &&
                      doc.editor->written->bytes.get() == bytes.get() &&
                      doc.editor->written->changes == doc.changes && values.empty();
    // 2–6.
    if (doc.editor) {
        auto& editor = *doc.editor;
        auto opened = save::open_with_keys(bytes, keys);
        if (!opened) return std::unexpected(EditError::reopen_failed(opened.error().message()));
        editor.doc = std::move(*opened);
        if (!values.empty()) {
            auto restored = services_.forms->restore_password_values(editor.doc, values);
            if (!restored)
                return std::unexpected(EditError::reopen_failed(restored.error().message()));
            if (services_.xfa->xfa_shape(editor.doc)) {
                // The datasets were written without the values; a failure here leaves only
                // the XFA copy behind the fields, so it is not reported.
                std::optional<quorvant_cos::ObjRef> remembered;
                (void)xfa_form::xfa_sync_datasets(services_, editor.doc, doc.form_template,
                                                  remembered);
            }
        }
        editor.saved_bytes = bytes;
        editor.saved_derived.reset();
        editor.saved_keys = std::move(keys);
        editor.unsaved = false;
    }
    // 7.
    if (path) {
        doc.name = file_name_of(*path);
        doc.path = *path;
    }
    // 8, 9.
    doc.modified = false;
    doc.changes += 1;
    if (keep) {
        // The saved bytes hold the objects the inspection was made from: only what depends on
        // the bytes themselves is read again.
        // The same objects, so the same answer to whether any comment lacks an appearance.
        const bool nothing_to_draw = doc.display_bytes && doc.display_bytes.get() == doc.bytes.get();
        doc.pool.reset();
        doc.bytes = bytes;
        doc.display_bytes =
            nothing_to_draw ? bytes : document::display_bytes(&*doc.editor, bytes, services_);
        doc.info.file_size = bytes->size();
        document::fill_info_fields(doc.info, doc.editor->doc, services_, false);
        if (doc.signatures_pending || (doc.signatures && !doc.signatures->empty())) {
            doc.signatures_pending = defer_signatures;
            if (!defer_signatures)
                doc.signatures = std::make_shared<const std::vector<quorvant_sign::SignatureInfo>>(
                    services_.sign->list_cached(doc.editor->doc, bytes, *doc.trust, *doc.digests));
        }
        show_released(doc);
    } else {
        // The read-back on the saving worker found the same pages in these bytes.
        auto refreshed = refresh_with_indexes(doc, true, true);
        if (!refreshed) {
            show_released(doc);
            return std::unexpected(refreshed.error());
        }
    }
    if (doc.editor) {
        doc.editor->saved_derived = std::make_shared<const history::Derived>(derived::keep(doc));
        doc.editor->written.reset();
    }
    return {};
}

quorvant_core::Result<doc_state::Bytes, EditError> Session::write_unchecked(
    const Services& services, const std::function<std::int64_t()>& clock, const StoreDoc& doc) {
    auto options = options_for(save::now_date(clock), false);
    auto safe = doc_state::writable(services, doc);
    if (!safe) return std::unexpected(safe.error());
    auto written = writer::write_full(*safe ? **safe : doc, options);
    if (!written) return std::unexpected(EditError::write_failed(written.error().message()));
    return shared(std::move(*written));
}

quorvant_core::Result<doc_state::Bytes, EditError> Session::write_new(const StoreDoc& doc) const {
    return write_new_with(services_, clock, doc);
}

quorvant_core::Result<doc_state::Bytes, EditError> Session::write_new_with(
    const Services& services, const std::function<std::int64_t()>& clock, const StoreDoc& doc) {
    auto bytes = write_unchecked(services, clock, doc);
    if (!bytes) return std::unexpected(bytes.error());
    auto pages = services.organize->page_count(doc);
    if (!pages) return std::unexpected(EditError(pages.error()));
    auto opened = save::open_with_keys(*bytes, {});
    if (!opened) return std::unexpected(EditError::reopen_failed(opened.error().message()));
    auto checked = inspect_core::check_pages(*bytes, std::nullopt, *pages);
    if (!checked)
        return std::unexpected(EditError::reopen_failed(save::reopen_reason(checked.error())));
    return bytes;
}

std::vector<doc_state::RecoverySnapshot> Session::autosave_snapshots() {
    std::vector<doc_state::RecoverySnapshot> out;
    for (auto& doc : documents) {
        if (!doc.modified || doc.changes == doc.snapshot_changes) continue;
        doc_state::RecoverySnapshot snapshot{doc.name, doc.path, doc.bytes, doc.id,
                                             doc.info.encrypted};
        if (doc.editor) {
            const auto& working = doc.editor->doc;
            snapshot.encrypted =
                snapshot.encrypted || working.read_handler() || working.write_handler();
            // The file bytes may hold the values of password fields, which are then written
            // anew without them; whether they do is found off the frame, on a copy that reads
            // as the document does now.
            const auto known = doc.password_cell.peek();
            snapshot.fields_clear = known && !*known;
            snapshot.unchecked = std::make_shared<const StoreDoc>(working.clone());
        }
        out.push_back(std::move(snapshot));
        doc.snapshot_changes = doc.changes;
    }
    return out;
}

quorvant_core::Result<void, EditError> Session::mark_recovered(DocId id,
                                                              std::optional<std::string> path) {
    auto found = find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    doc.path = std::move(path);
    if (doc.editor) doc.editor->unsaved = true;
    doc.modified = true;
    doc.changes += 1;
    doc.snapshot_changes = doc.changes;
    return {};
}

}  // namespace quorvant_engine::session
