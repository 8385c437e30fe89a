#pragma once
// Saving as a brand-new file: only what the trailer reaches, renumbered from 1 in discovery
// order, with one cross-reference section and no history.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/writer/incremental.hpp"

namespace quorvant_cos::writer {

// Old (number, generation) packed as number << 16 | generation, to the new number.
using NumberMap = std::unordered_map<std::uint64_t, std::uint32_t>;
inline std::uint64_t ref_key(ObjRef r) {
    return (std::uint64_t{r.num} << 16) | r.generation;
}

// The complete file bytes. Fails with ReadOnlyDecodeLimit; with NotDictionary (the catalog or
// its /Pages reference) or "the document catalog has no page tree" when the page tree cannot be
// read, rather than write a document without pages; with the error of an object that
// fails its second read, "object N read differently while saving; nothing was written", or
// "too many objects to save". The document is not changed.
quorvant_core::Result<std::vector<std::uint8_t>, CosError>
write_full(const document::Document& doc, const WriteOptions& options);

// A copy of `value` with every reference renumbered; a reference the map lacks becomes Null.
object::Object renumber(const object::Object& value, const NumberMap& map);

// The second read of an object while saving: it must still exist and still be (or not be) a
// stream.
quorvant_core::Result<document::ObjectPtr, CosError>
reread(const document::ObjectReader& snapshot, std::uint32_t num, std::uint16_t generation,
       bool stream_expected);

// The trailer keys the full writer sets itself or drops.
bool trailer_key_rewritten(std::string_view key);

}  // namespace quorvant_cos::writer
