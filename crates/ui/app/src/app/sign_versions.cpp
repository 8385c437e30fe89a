// Trusted certificates, certificate export, and the earlier states a signed file holds as
// prefixes of its bytes: the signed version of a signature and the n-th saved revision, each
// opened in a marked tab through the open worker (a long document never holds up the frame).

#include <algorithm>
#include <string>
#include <string_view>

#include "quorvant_engine/document.hpp"
#include "quorvant_sign/types.hpp"
#include "quorvant_sign/x509.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/app/sign_dialog.hpp"
#include "quorvant_ui/workflows/file_names.hpp"
#include "quorvant_ui/workflows/files.hpp"

namespace quorvant_ui::app {
namespace {

constexpr std::string_view kSignedVersionFailed = "Couldn't open the signed version: {e}";
constexpr std::string_view kRevisionFailed = "Couldn't open revision {n}: {e}";

// The active tab's document, or null.
const quorvant_engine::document::Document* source_of(const QuorvantApp& app) {
    // The index is tested against the tab list before use, so a missing or out-of-range active tab
    // gives null, and both callers then do nothing.
    if (!app.active || *app.active >= app.docs.size()) return nullptr;
    return app.tab_document(*app.active);
}

// The bytes as opened or last saved, never the unsaved edits.
Bytes saved_bytes(const quorvant_engine::document::Document& doc) {
    // The editor's saved bytes come first when it has them; without an editor, or before it holds
    // any, the document's own bytes serve.
    if (doc.editor && doc.editor->saved_bytes) return doc.editor->saved_bytes;
    return doc.bytes;
}

// Gives the first `length` bytes. From 1000 bytes, a length of 600 copies 600, while 1000 or 5000
// returns the same shared buffer without a copy. Null input gives an empty buffer rather than
// null.
Bytes cut(const Bytes& bytes, std::uint64_t length) {
    if (!bytes) return std::make_shared<const std::vector<std::uint8_t>>();
    const auto end = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(length, bytes->size()));
    if (static_cast<std::size_t>(end) == bytes->size()) return bytes;
    return std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->begin() + end);
}

bool same_bytes(const Bytes& a, const Bytes& b) {
    // The same buffer, or null on both sides, is settled without reading the contents. One null
    // side alone means different.
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

// The tab of the same kind that shows exactly `bytes`: the first whose source is `source`,
// else the first.
std::optional<std::size_t> reusable_tab(const QuorvantApp& app, const Bytes& bytes, bool is_revision,
                                        const std::string& source) {
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < app.docs.size(); ++i) {
        const auto& mark = app.docs[i].snapshot_of;
        // Signed versions and revisions are kept apart, so a revision tab is not reused for a
        // signed version even when the bytes agree.
        if (!mark || mark->is_revision != is_revision) continue;
        const auto* doc = app.tab_document(i);
        if (!doc || !same_bytes(saved_bytes(*doc), bytes)) continue;
        // Two files may share an identical earlier state. If tab 2 came from another source and
        // tab 4 from this one, 4 is returned; without tab 4 it would be 2.
        if (mark->name == source) return i;
        if (!first) first = i;
    }
    return first;
}

// An open of the same bytes already on its way.
bool already_pending(const QuorvantApp& app, const Bytes& bytes, bool is_revision) {
    // Covers the time between queueing and the tab appearing, when reusable_tab cannot find it
    // yet. A second click then does nothing.
    return std::any_of(app.pending_opens.begin(), app.pending_opens.end(), [&](const PendingOpen& p) {
        return p.snapshot && p.snapshot->is_revision == is_revision && same_bytes(p.snapshot->bytes, bytes);
    });
}

std::string snapshot_stem(std::string_view name);

// Shows an earlier state in the cheapest way there is: an open tab with the same bytes, then an
// open already under way, then a new open. `number` goes into the failure text for revisions and
// into the tab's mark.
void open_snapshot(QuorvantApp& app, const quorvant_engine::document::Document& source, Bytes bytes,
                   std::string name, std::uint64_t number, bool is_revision) {
    if (auto tab = reusable_tab(app, bytes, is_revision, source.name)) {
        app.active = *tab;
        return;
    }
    if (already_pending(app, bytes, is_revision)) return;
    OpenRequest request;
    request.name = std::move(name);
    request.input.value = platform::open_worker::Input::Bytes{bytes};
    // A prefix of an encrypted file is encrypted too, so the source's password goes along with the
    // request.
    if (source.password) request.password = std::string(source.password->text());
    auto queued = app.schedule_open(std::move(request));
    if (!queued) {
        if (is_revision) {
            app.notify_fmt(kRevisionFailed, {{"n", std::to_string(number)}, {"e", queued.error()}});
        } else {
            app.notify_fmt(kSignedVersionFailed, {{"e", queued.error()}});
        }
        return;
    }
    // Relies on a successful schedule_open having put its entry at the back of pending_opens, so
    // nothing may be queued in between. The mark is what already_pending looks for. The bytes are
    // moved only here, after the request took its own reference.
    app.pending_opens.back().snapshot = SnapshotOpen{source.name, number, is_revision, std::move(bytes)};
}

// The stem of a document's name: every trailing ".pdf", then every trailing ".PDF", removed.
std::string snapshot_stem(std::string_view name) {
    while (name.ends_with(".pdf")) name.remove_suffix(4);
    while (name.ends_with(".PDF")) name.remove_suffix(4);
    // The order of the two loops matters: "a.PDF.pdf" becomes "a", but "a.pdf.PDF" becomes
    // "a.pdf", because the first loop is not run again. A mixed ending such as ".Pdf" stays.
    return std::string(name);
}

}  // namespace

void QuorvantApp::apply_trusted_certificates(std::vector<std::vector<std::uint8_t>> certificates) {
    session.set_trusted_certificates(std::move(certificates));
    // A change of trust can alter how signatures are shown, so every tab's content is made anew
    // and not just the active one.
    for (auto& view : docs) view.invalidate_content();
}

void QuorvantApp::trust_certificate(const quorvant_sign::x509::Certificate& certificate) {
    // Passing false trusts the certificate for itself and not as an authority; trust below works
    // out what that means for the two lists.
    tools::sign_ui::panel::trust(*this, certificate, false);
}

void QuorvantApp::export_certificate(const quorvant_sign::x509::Certificate& certificate) {
    const std::string display = certificate.subject.display_name();
    // The seam, when set, takes the place of the usual function that makes a file name from the
    // certificate's display name.
    std::string name = file_seams.attachment_file_name ? file_seams.attachment_file_name(display)
                                                       : workflows::files::attachment_file_name(display);
    // Added after the name has been made, so that step cannot alter the ending.
    name += ".cer";
    const std::string pem = quorvant_sign::x509::to_pem(certificate);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(pem.begin(), pem.end());
    write_files({workflows::files::OutputFile{std::move(name), std::move(bytes)}}, "Export certificate");
}

void QuorvantApp::view_signed_version(std::uint64_t signed_length, std::size_t revision) {
    const auto* source = source_of(*this);
    if (!source) return;
    // The cut is made from the saved bytes, because the signed length counts from the start of the
    // file and unsaved edits are not part of it.
    Bytes bytes = cut(saved_bytes(*source), signed_length);
    const std::string stem = snapshot_stem(source->name);
    // The ending stays outside the translated text, so a translation cannot change it.
    // "contract.pdf" gives "contract (signed version).pdf" in English.
    std::string name = i18n::fmt("{}.pdf", {{"", i18n::fmt(i18n::t("{} (signed version)"), {{"", stem}})}});
    open_snapshot(*this, *source, std::move(bytes), std::move(name), revision, false);
}

void QuorvantApp::open_revision(std::uint64_t n) {
    const auto* source = source_of(*this);
    if (!source) return;
    std::vector<std::uint64_t> ends;
    // Without an editor the list stays empty, so any n is answered with the message that there are
    // 0 revisions.
    if (source->editor) ends = source->editor->doc.revision_ends();
    // Revisions count from 1. With ends at 1200 and 3000, n = 2 opens the first 3000 bytes, while
    // 0 and 3 are refused; the test for 0 also keeps n - 1 from wrapping.
    if (n == 0 || n > ends.size()) {
        const std::string count = std::to_string(ends.size());
        const std::string e = i18n::fmt(i18n::t("the document has {n} revision(s)"), {{"n", count}});
        notify_fmt(kRevisionFailed, {{"n", std::to_string(n)}, {"e", e}});
        return;
    }
    Bytes bytes = cut(saved_bytes(*source), ends[n - 1]);
    const std::string name = snapshot_stem(source->name) + " (revision " + std::to_string(n) + ").pdf";
    open_snapshot(*this, *source, std::move(bytes), name, n, true);
}

}  // namespace quorvant_ui::app

namespace quorvant_ui::tools::sign_ui::panel {

void trust(app::QuorvantApp& app, const Certificate& certificate, bool as_authority) {
    // Works on a copy of the session's store, or on a new one when there is none, and hands it
    // back whole through set_trust.
    quorvant_sign::TrustStore store = app.session.trust ? *app.session.trust : quorvant_sign::TrustStore{};
    auto& all = store.certificates;
    auto& only = store.end_entities;
    // Looked up before the certificate is added, since the branches below need to know whether it
    // was trusted already.
    const bool known = std::find(all.begin(), all.end(), certificate.der) != all.end();
    const auto marked = std::find(only.begin(), only.end(), certificate.der);
    if (!known) all.push_back(certificate.der);
    // A new certificate trusted for itself goes into both lists. Trusting it later as an authority
    // takes it out of end_entities. One already trusted as an authority stays so when asked for
    // with as_authority false, because `known` blocks the second branch.
    if (as_authority && marked != only.end()) {
        only.erase(marked);
    } else if (!as_authority && !known && marked == only.end()) {
        only.push_back(certificate.der);
    }
    app.session.set_trust(std::move(store));
    for (auto& view : app.docs) view.invalidate_content();
}

// Trusts nothing by itself: it opens the certificate viewer on its Trust tab, with this
// certificate as the whole chain. The viewer's data is set before the dialog that shows it.
void ask_to_trust(app::QuorvantApp& app, const Certificate& certificate) {
    app.cert_viewer = std::make_shared<CertViewer>();
    app.cert_viewer->chain = {certificate};
    app.cert_viewer->tab = CertTab::Trust;
    app.dialog = app::Dialog(app::DialogKind::CertificateViewer);
}

}  // namespace quorvant_ui::tools::sign_ui::panel
