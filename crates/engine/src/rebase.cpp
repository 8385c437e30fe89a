// Operations that change what a document is based on without being edits: taking in a new
// version of the file, going back to the last save, unlocking with the owner password, opening
// an earlier revision, and signing with its date.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include <fmt/core.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_sign/service.hpp"
#include "derived_state.hpp"
#include "save_common.hpp"

namespace quorvant_engine::session {

using quorvant_render::OpenError;
using save::StoreDoc;

namespace {

// An open failure shown as its bare text (the kind whose message is its text).
OpenError text_reason(std::string text) { return OpenError::decryption(std::move(text)); }

}  // namespace

quorvant_core::Result<void, OpenError> Session::reload(DocId id, doc_state::Bytes bytes) {
    auto found = find(id);
    if (!found) return std::unexpected(text_reason("the document is not open"));
    // 1, 2.
    std::string name;
    std::optional<std::string> path;
    std::uint64_t changes = 0;
    std::optional<std::string> password;
    {
        const document::Document& old = **found;
        name = old.name;
        path = old.path;
        changes = old.changes;
        if (old.editor && old.editor->keys.owner)
            password = std::string(old.editor->keys.owner->text());
        else
            password = save::password_text(old);
    }
    // 3. A full open; it adds the new document at the end under a new id.
    auto opened = open(std::move(name), std::move(path), std::move(bytes), std::move(password));
    if (!opened) return std::unexpected(opened.error());
    // 4.
    auto at = std::find_if(documents.begin(), documents.end(),
                           [&](const document::Document& d) { return d.id == *opened; });
    if (at == documents.end())
        return std::unexpected(text_reason("the new version was not kept"));
    document::Document fresh = std::move(*at);
    documents.erase(at);
    auto old = std::find_if(documents.begin(), documents.end(),
                            [&](const document::Document& d) { return d.id == id; });
    if (old == documents.end()) return std::unexpected(text_reason("the document is not open"));
    // 5. The reading colours and hidden comments are the user's view; layer choices start over.
    const auto& was = old->render_config;
    if (was.reading != fresh.render_config.reading ||
        was.hide_comments != fresh.render_config.hide_comments) {
        fresh.render_config.reading = was.reading;
        fresh.render_config.hide_comments = was.hide_comments;
        show_released(fresh);
    }
    // 6, 7. The old document, its editor and history go with the assignment.
    fresh.id = id;
    fresh.changes = changes + 1;
    fresh.snapshot_changes = changes + 1;
    *old = std::move(fresh);
    return {};
}

quorvant_core::Result<void, EditError> Session::revert(DocId id) {
    auto found = find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    if (!doc.editor) return std::unexpected(EditError::not_editable(doc.load_error.value_or("")));
    auto& editor = *doc.editor;
    // 2, 3. The keys at the save first; the password may have changed since, in either
    // direction, so the current keys and then those of each undo entry, newest first, follow.
    std::vector<const history::Keys*> candidates{&editor.saved_keys, &editor.keys};
    for (auto e = editor.undo.rbegin(); e != editor.undo.rend(); ++e) candidates.push_back(&e->keys);
    std::optional<StoreDoc> opened;
    const history::Keys* winner = nullptr;
    for (const auto* keys : candidates) {
        auto attempt = save::open_with_keys(editor.saved_bytes, *keys);
        if (!attempt) continue;
        opened = std::move(*attempt);
        winner = keys;
        break;
    }
    // 4.
    if (!opened) return std::unexpected(EditError::reopen_failed("the saved file can't be opened"));
    // 5. The winner may live in a stack about to be emptied: copied first.
    history::Keys keys = *winner;
    editor.doc = std::move(*opened);
    editor.keys = std::move(keys);
    editor.undo.clear();
    editor.redo.clear();
    // 6–8. Reopened with the keys of the save, the saved bytes give what they gave then.
    adopt_keys(doc);
    save::recompute_modified(doc);
    doc.changes += 1;
    if (winner == &editor.saved_keys && editor.saved_derived) {
        auto choices = doc.info.layers;
        derived::put(doc, *editor.saved_derived, editor.doc.file(), choices, services_);
        return {};
    }
    auto refreshed = refresh_with_indexes(doc, true);
    if (!refreshed) {
        show_released(doc);
        return std::unexpected(refreshed.error());
    }
    return {};
}

namespace {

// No security handler, or one with owner access.
bool has_all_rights(const StoreDoc& doc) {
    const auto& handler = doc.read_handler();
    return !handler || handler->permissions().owner;
}

}  // namespace

quorvant_core::Result<void, EditError> Session::unlock(DocId id, std::string_view password) {
    auto found = find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    if (!doc.editor) return std::unexpected(EditError::not_editable(doc.load_error.value_or("")));
    auto& editor = *doc.editor;
    // 2.
    if (has_all_rights(editor.doc)) return {};
    // 3.
    if (auto unlocked = editor.doc.unlock(password); !unlocked) {
        if (unlocked.error().kind == quorvant_cos::CosError::Kind::WrongPassword)
            return std::unexpected(EditError::wrong_password());
        return std::unexpected(EditError::other(unlocked.error().message()));
    }
    // 4. A changed password already is the owner password of the next save.
    if (!editor.doc.security_changed())
        editor.keys.owner = quorvant_crypt::SecretBytes::from_text(password);
    // 5. The history gains the same rights, so that undo does not bring the restriction back.
    auto lift = [&](std::vector<history::UndoEntry>& stack) {
        for (auto& entry : stack) {
            if (has_all_rights(entry.doc)) continue;
            if (!entry.doc.unlock(password)) continue;
            if (!entry.doc.security_changed())
                entry.keys.owner = quorvant_crypt::SecretBytes::from_text(password);
        }
    };
    lift(editor.undo);
    lift(editor.redo);
    return {};
}

quorvant_core::Result<DocId, std::string> Session::open_revision(DocId id, std::uint64_t n) {
    auto found = find(id);
    if (!found) return std::unexpected(found.error().message());
    const document::Document& doc = **found;
    // 1, 2.
    std::vector<std::uint64_t> ends;
    if (doc.editor) ends = doc.editor->doc.revision_ends();
    const auto r = ends.size();
    if (n == 0 || n > r) return std::unexpected(fmt::format("the document has {} revision(s)", r));
    // 3.
    std::string_view stem = doc.name;
    while (stem.ends_with(".pdf")) stem.remove_suffix(4);
    std::string name = fmt::format("{} (revision {}).pdf", stem, n);
    // 4, 5.
    const auto& file = *doc.bytes;
    const auto end = std::min<std::uint64_t>(ends[n - 1], file.size());
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        file.begin(), file.begin() + static_cast<std::ptrdiff_t>(end));
    auto opened = open(std::move(name), std::nullopt, std::move(bytes), save::password_text(doc));
    if (!opened) return std::unexpected(opened.error().message());
    return *opened;
}

quorvant_core::Result<doc_state::Bytes, EditError> Session::sign(
    DocId id, const quorvant_sign::pkcs12::DigitalId& signer, quorvant_sign::SignOptions options) {
    auto found = find(id);
    if (!found) return std::unexpected(found.error());
    document::Document& doc = **found;
    if (!doc.editor) return std::unexpected(EditError::not_editable(doc.load_error.value_or("")));
    if (options.date.empty()) options.date = signing_date();
    auto safe = doc_state::writable(services_, doc.editor->doc);
    if (!safe) return std::unexpected(safe.error());
    auto signed_bytes = services_.sign->sign_inner(*safe ? **safe : doc.editor->doc, signer, options, {});
    if (!signed_bytes) return std::unexpected(EditError(signed_bytes.error()));
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*signed_bytes));
}

quorvant_core::Result<void, EditError> Session::mark_signed(
    DocId id, const doc_state::Bytes& bytes, const std::optional<std::string>& path) {
    auto saved = mark_saved(id, bytes, path);
    if (!saved) return saved;
    // Nothing made before the signature may be undone into the signed file.
    auto& doc = *find(id).value();
    if (doc.editor) {
        doc.editor->undo.clear();
        doc.editor->redo.clear();
    }
    return {};
}

std::string Session::signing_date() const {
    // 1, 2.
    std::int64_t secs = 0;
    if (clock) {
        secs = clock();
    } else {
        secs = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
        if (secs < 0) secs = 0;
    }
    std::int64_t offset = 0;
    if (utc_offset) {
        offset = utc_offset();
    } else if (!clock) {
        const auto t = static_cast<std::time_t>(secs);
        std::tm local{};
        if (localtime_r(&t, &local)) offset = local.tm_gmtoff;
    }
    // 3, 4.
    std::string date = quorvant_cos::writer::pdf_date(secs + offset);
    while (date.ends_with('Z')) date.pop_back();
    if (offset == 0) return date + "Z";
    const std::int64_t magnitude = offset < 0 ? -offset : offset;
    return date + fmt::format("{}{:02}'{:02}'", offset > 0 ? '+' : '-', magnitude / 3600,
                              magnitude % 3600 / 60);
}

void Session::set_trusted_certificates(std::vector<std::vector<std::uint8_t>> certificates) {
    quorvant_sign::TrustStore store;
    store.certificates = std::move(certificates);
    if (trust) {
        for (const auto& der : trust->end_entities) {
            if (std::find(store.certificates.begin(), store.certificates.end(), der) != store.certificates.end())
                store.end_entities.push_back(der);
        }
    }
    set_trust(std::move(store));
}

void Session::set_trust(quorvant_sign::TrustStore replacement) {
    trust = std::make_shared<quorvant_sign::TrustStore>(std::move(replacement));
    for (auto& doc : documents) {
        doc.trust = trust;
        if (!doc.editor) continue;
        // Kept signature verdicts were made against the old certificates.
        auto forget = [](std::optional<history::Derived>& kept) {
            if (kept && kept->signatures && !kept->signatures->empty()) kept.reset();
        };
        for (auto& e : doc.editor->undo) forget(e.derived);
        for (auto& e : doc.editor->redo) forget(e.derived);
        if (const auto& saved = doc.editor->saved_derived;
            saved && saved->signatures && !saved->signatures->empty())
            doc.editor->saved_derived.reset();
        const bool any = doc.signatures_pending || (doc.signatures && !doc.signatures->empty());
        if (any && defer_signatures) {
            // The verdicts stay on screen, pending, until a listing against the new
            // certificates replaces them.
            doc.signatures_pending = true;
            continue;
        }
        auto listed = std::make_shared<std::vector<quorvant_sign::SignatureInfo>>();
        if (any)
            *listed = services_.sign->list_cached(doc.editor->doc, doc.bytes, *doc.trust,
                                                  *doc.digests);
        doc.display_bytes = document::display_bytes(&*doc.editor, doc.bytes, services_);
        doc.signatures = std::move(listed);
        doc.signatures_pending = false;
        show_released(doc);
    }
}

}  // namespace quorvant_engine::session
