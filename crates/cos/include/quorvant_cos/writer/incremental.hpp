#pragma once
// Saving as an incremental update (ISO 32000-1 §7.5.6): the bytes as opened, untouched, then
// the changed objects and a new cross-reference section that points back with /Prev. Also the
// pieces both writers share: the options, the /ModDate stamp, the file identifier rule and the
// reference finder.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_cos::writer {

struct WriteOptions {
    // Stored as /ModDate in the information dictionary before writing.
    std::optional<std::string> mod_date;
    // Seed of the file identifier hash of ensure_id.
    std::uint64_t id_seed = 0;
    // Full rewrites only: object streams and a cross-reference stream.
    bool compact = false;
    // With compact: the object streams and the cross-reference stream deflated at the strongest
    // level, slower to write, for a file meant to be as small as it can be; their dictionaries
    // written tight and the cross-reference rows in the smallest of their forms.
    bool smallest = false;
    // Leave out added objects that nothing saved refers to.
    bool skip_unlinked = false;
};

// The seed every caller passes.
inline constexpr std::uint64_t kIdSeed = 0x5176726E74494431ULL;

// The complete file bytes: an update appended to the bytes as opened, or a full rewrite when
// there is nothing to append to, the security changed or content was removed for good. Fails
// with ReadOnlyDecodeLimit for a document opened with a decode limit, else only with what
// write_full fails with. The document is not changed.
quorvant_core::Result<std::vector<std::uint8_t>, CosError>
write_incremental(const document::Document& doc, const WriteOptions& options);

// Stores options.mod_date as /ModDate of the information dictionary, making one when the
// trailer has none; a direct dictionary keeps its entries and becomes an indirect object.
void stamp_mod_date(document::Document& doc, const WriteOptions& options);

// Gives the trailer a two-string /ID derived from `seed` and a sample of `file`, unless /ID is
// already an array of two elements.
void ensure_id(Dict& trailer, std::uint64_t seed, std::span<const std::uint8_t> file);

// "D:YYYYMMDDHHmmSSZ" in UTC, proleptic Gregorian for any year.
std::string pdf_date(std::int64_t seconds);

// Calls `visit(ObjRef)` for every reference inside `value` (stream data is not looked at; the
// referenced objects are not read). Recursion follows the nesting of one parsed value.
template <class Visit>
void collect_refs(const object::Object& value, Visit&& visit) {
    if (const auto r = value.as_ref()) {
        visit(*r);
    } else if (const auto* a = value.as_array()) {
        for (const auto& e : *a) collect_refs(e, visit);
    } else if (const auto* d = value.as_dict()) {
        for (const auto& e : *d) collect_refs(e.second, visit);
    } else if (const auto* s = value.as_stream()) {
        for (const auto& e : s->dict) collect_refs(e.second, visit);
    }
}

}  // namespace quorvant_cos::writer
