#pragma once
// A print file's PDF/X identification (version, conformance, trapping and output intents):
// read, compared, and carried onto a document derived from it, with a minimal XMP packet of its
// own making.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_organize/import/copy.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize::pdfx {

// Output-intent profiles and the metadata stream are decoded up to this many bytes.
inline constexpr std::size_t kMaxDecoded = std::size_t{64} * 1024 * 1024;

struct OutputIntent {
    std::string subtype;    // the /S name's bytes
    std::string condition;  // /OutputConditionIdentifier's bytes
    std::string profile;    // /DestOutputProfile decoded (raw when it cannot be decoded)
    friend bool operator==(const OutputIntent&, const OutputIntent&) = default;
};

struct PrintStandard {
    std::vector<OutputIntent> intents;
    std::optional<std::string> version;
    std::optional<std::string> conformance;
    // The catalog's /OutputIntents exactly as stored: what carry copies.
    std::optional<quorvant_cos::Object> intents_value;
    std::optional<std::string> trapped;  // "True", "False" or "Unknown"
    bool has_xmp = false;

    // Never fails: what cannot be read is absent or empty.
    static PrintStandard of(const quorvant_cos::document::Document& doc);
    // Intents, version, conformance and trapping; not intents_value or has_xmp.
    bool same_as(const PrintStandard& other) const;
};

// Writes `standard` onto `dest`: /OutputIntents copied from `source` through a copier seeded with
// `copied` (source objects already brought over), and with a version the Info keys and, when the
// source had readable XMP, a new packet. Errors: "the document has no page tree", "the output
// intents' source document was not kept", and the copier's, store's and Info writer's errors.
quorvant_core::Result<void, OrganizeError> carry(quorvant_cos::document::Document& dest,
                                                 const quorvant_cos::document::Document* source,
                                                 const PrintStandard& standard,
                                                 import::RefMap copied);
// The identification packet for `dest` (its title read from Info).
std::string packet(const quorvant_cos::document::Document& dest, const PrintStandard& standard,
                   std::string_view version);
// Drops characters XML text cannot hold, then escapes &, <, > and the double quote.
std::string esc(std::string_view text);
// Decodes the five XML entities; numeric references stay as written.
std::string unescape(std::string_view text);
// The first occurrence of `name` as a quoted attribute or a plain element; none when empty.
std::optional<std::string> xmp_value(std::string_view packet, std::string_view name);

}  // namespace quorvant_organize::pdfx
