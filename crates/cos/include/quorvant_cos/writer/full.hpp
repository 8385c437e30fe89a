#pragma once
// Saving as a brand-new file: only what the trailer reaches, renumbered from 1 in discovery
// order, with one cross-reference section and no history.

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/writer/incremental.hpp"

namespace quorvant_cos::writer {

// Old (number, generation) packed as number << 16 | generation, to the new number (never 0).
// Every reference of a rewrite is looked up here, so the table is flat: open addressing in two
// arrays, no node per entry to chase.
class NumberMap {
  public:
    // The new number of `key`, 0 when it has none.
    std::uint32_t get(std::uint64_t key) const;
    bool contains(std::uint64_t key) const { return get(key) != 0; }
    // Gives `key` the new number `value` (not 0) unless it already has one.
    void emplace(std::uint64_t key, std::uint32_t value);
    std::size_t size() const { return size_; }

  private:
    std::size_t slot(std::uint64_t key) const;
    void grow();

    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> values_;  // 0: the slot is empty
    std::size_t size_ = 0;
    unsigned shift_ = 64;  // 64 - log2 of the table's size
};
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

// Where write_full_to sends the file: its bytes in order, in pieces of any size, each piece
// valid only during the call. A sink that fails keeps the failure to itself (and may ignore
// what follows); the writer does not stop for it.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

// The same bytes as write_full, sent to `sink` as they are made, so that a rewrite needs no
// memory for the whole file: untouched stream data goes from the opened file's bytes to the
// sink as it is. Fails as write_full does; what reached the sink before a failure is not a
// file and is discarded by the caller. Returns the number of bytes written.
quorvant_core::Result<std::uint64_t, CosError>
write_full_to(const document::Document& doc, const WriteOptions& options, ByteSink& sink);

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
