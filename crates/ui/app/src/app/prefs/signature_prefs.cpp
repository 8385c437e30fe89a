// Restoring the saved signature and initials, the signature graphic, the digital IDs, the
// custom stamps, the saved actions, the document-scripts switch and the trusted certificates.
// Each step stands alone; a value that can't be read keeps the current setting (stamps and
// actions become empty), silently.

#include "quorvant_sign/types.hpp"
#include "quorvant_sign/x509.hpp"
#include "quorvant_ui/app/prefs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/persist/settings_json.hpp"
#include "quorvant_ui/tools/fill_sign/saved_json.hpp"
#include "quorvant_ui/tools/stamps_ui.hpp"
#include "quorvant_ui/workflows/actions_ui.hpp"

#include <algorithm>

namespace quorvant_ui::app {
namespace {

namespace st = quorvant_ui::persist::settings;
using Json = nlohmann::json;

const Json& signature_value(const Json& top, std::string_view key) {
    static const Json kNull;
    if (!top.is_object()) return kNull;
    auto it = top.find(key);
    return it == top.end() ? kNull : *it;
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

}  // namespace

void QuorvantApp::restore_signature_prefs(const Json& value) {
    prefs::restore_signature_keys(*this, value, false);
}

namespace prefs {

void restore_signature_keys(QuorvantApp& app, const Json& top, bool digital_ids_duplicate) {
    // 1. A coordinate beyond single precision rejects the whole drawing.
    if (auto strokes = st::read_strokes(signature_value(top, "signature"))) {
        app.saved_signature = SavedSig{SavedSig::Drawn{std::move(*strokes)}};
    }
    // 2. Kept as typed, spaces included.
    if (const Json& v = signature_value(top, "signature_text"); v.is_string()) {
        if (const auto& text = v.get_ref<const std::string&>(); !blank(text)) {
            app.saved_signature = SavedSig{SavedSig::Typed{text}};
        }
    }
    // 3.
    if (auto s = st::read_saved_sig(signature_value(top, "signature_image"));
        s && s->image()) {
        app.saved_signature = std::move(*s);
    }
    // 4.
    if (auto s = st::read_saved_sig(signature_value(top, "initials"))) {
        app.saved_initials = std::move(*s);
    }
    // 5.
    if (auto g = st::read_sign_graphic(signature_value(top, "sign_graphic"))) app.sign_graphic = std::move(*g);
    // 6.
    if (!digital_ids_duplicate) {
        if (auto ids = st::read_digital_ids(signature_value(top, "digital_ids"))) {
            app.digital_ids = std::move(*ids);
        }
    }
    // 7.
    app.custom_stamps = tools::stamps_ui::decode(signature_value(top, "custom_stamps"));
    // 8.
    app.saved_actions = workflows::actions_ui::decode(signature_value(top, "actions"));
    // 9. Stored as "scripts allowed".
    if (const Json& v = signature_value(top, "javascript"); v.is_boolean()) {
        app.session.javascript_off = !v.get<bool>();
    }
    // 10.
    const Json& trusted = signature_value(top, "trusted");
    if (!trusted.is_array() ||
        !std::all_of(trusted.begin(), trusted.end(), [](const Json& t) { return t.is_string(); })) {
        return;
    }
    const Seams* seams = app.prefs_seams.get();
    if (!seams || !seams->load_certificates) {
        // No certificate reader yet: the list is kept as it came for the next save.
        if (!app.prefs_kept) app.prefs_kept = std::make_shared<Kept>();
        app.prefs_kept->values["trusted"] = trusted;
        if (const Json& signers = signature_value(top, "trusted_signers_only"); signers.is_array())
            app.prefs_kept->values["trusted_signers_only"] = signers;
        app.prefs_kept->trusted_for = app.session.trust;
        return;
    }
    auto load = [&](const Json& list) {
        std::vector<std::vector<std::uint8_t>> certificates;
        for (const auto& t : list) {
            if (!t.is_string()) continue;
            const auto& text = t.get_ref<const std::string&>();
            auto loaded = seams->load_certificates(
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            if (!loaded) continue;
            for (auto& c : *loaded) certificates.push_back(std::move(c));
        }
        return certificates;
    };
    if (app.prefs_kept) app.prefs_kept->values.erase("trusted");
    app.apply_trusted_certificates(load(trusted));
    // Those of them trusted for their own signatures only; a mark for a certificate that is not
    // trusted is dropped.
    const Json& signers = signature_value(top, "trusted_signers_only");
    if (!signers.is_array() || signers.empty() || !app.session.trust) return;
    quorvant_sign::TrustStore store = *app.session.trust;
    for (auto& der : load(signers)) {
        const bool trusted_too = std::find(store.certificates.begin(), store.certificates.end(), der) !=
                                 store.certificates.end();
        if (trusted_too && std::find(store.end_entities.begin(), store.end_entities.end(), der) ==
                               store.end_entities.end())
            store.end_entities.push_back(std::move(der));
    }
    if (store == *app.session.trust) return;
    app.session.set_trust(std::move(store));
    for (auto& view : app.docs) view.invalidate_content();
}

Seams Seams::defaults() {
    Seams s;
    s.load_certificates = [](std::span<const std::uint8_t> bytes)
        -> quorvant_core::Result<std::vector<std::vector<std::uint8_t>>, std::string> {
        auto loaded = quorvant_sign::x509::load_certificates(bytes);
        if (!loaded) return std::unexpected(to_string(loaded.error()));
        std::vector<std::vector<std::uint8_t>> out;
        out.reserve(loaded->size());
        for (auto& cert : *loaded) out.push_back(std::move(cert.der));
        return out;
    };
    // Both the working properties and the stored defaults start from what was stored; only
    // the defaults are saved.
    s.redact_prefs.read = [](QuorvantApp& app, const nlohmann::json& value) {
        if (auto read = tools::redact_ui::RedactPrefs::from_json(value)) {
            app.redact_prefs = *read;
            app.redact_defaults = std::move(*read);
        }
    };
    s.redact_prefs.write = [](const QuorvantApp& app) { return app.redact_defaults.to_json(); };
    return s;
}

}  // namespace prefs
}  // namespace quorvant_ui::app
