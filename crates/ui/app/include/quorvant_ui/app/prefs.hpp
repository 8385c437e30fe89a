#pragma once
// Saving and restoring the preferences and session state under the store key "quorvant", and
// the keys whose owners read and write their own values. An owner that is not there yet gets
// its value kept exactly as it was read and written back unchanged, so a save never destroys
// what the user had.

#include "quorvant_core/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvant_ui::app {
class QuorvantApp;
}

namespace quorvant_ui::app::prefs {

// A store key whose value another part of the program gives meaning to.
struct Owner {
    // Takes the key's value (null when it is missing).
    std::function<void(QuorvantApp&, const nlohmann::json&)> read;
    std::function<nlohmann::json(const QuorvantApp&)> write;
    explicit operator bool() const { return read && write; }
};

struct Seams {
    // "side_panels": reads the whole stored object (it may migrate keys of an older layout)
    // and returns whether an old layout had its inspector closed, which clears the right
    // dock's page; writes the layout with the tools panel's open flag. Missing: the side
    // panels' own reader and writer.
    std::function<bool(QuorvantApp&, const nlohmann::json& whole)> read_side_panels;
    std::function<nlohmann::json(const QuorvantApp&)> write_side_panels;
    // "redact_prefs": the redaction marks' look.
    Owner redact_prefs;
    // The certificates of PEM text (one or more blocks) or DER bytes, as DER.
    std::function<quorvant_core::Result<std::vector<std::vector<std::uint8_t>>, std::string>(
        std::span<const std::uint8_t>)>
        load_certificates;

    // The program's own: the certificate reader is the signing library's; the other owners
    // are missing, so their values are kept as read.
    static Seams defaults();
};

// The values of keys whose owner is missing, as the start-up read them (key → value).
struct Kept {
    nlohmann::json values = nlohmann::json::object();
    // The session's trust store when "trusted" was kept: once the store is replaced, its own
    // certificates are written instead.
    std::shared_ptr<const void> trusted_for;
};

// Parses a stored text; none when it is no JSON. `duplicate_in_digital_ids` tells whether a
// digital-ID record named one member twice (the parsed value keeps only one of them).
struct Parsed {
    nlohmann::json value;
    bool duplicate_in_digital_ids = false;
};
std::optional<Parsed> parse(std::string_view text);

// The signature, digital-ID, stamp, action, script and trust keys of a parsed text, with what
// its parse found of a digital-ID member given twice (the list then fails whole).
void restore_signature_keys(QuorvantApp& app, const nlohmann::json& value,
                            bool digital_ids_duplicate);

}  // namespace quorvant_ui::app::prefs
