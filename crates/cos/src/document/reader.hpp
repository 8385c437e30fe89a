#pragma once
// The cross-reference readers: one section (classic table or stream) in its compact or eager
// form, the chain of sections, and the header scan used by the repairs.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_cos/bytes.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/resolved_index.hpp"
#include "quorvant_cos/document/xref.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_cos::document::reader {

// What the chain reads from the document under construction.
struct ChainSource {
    bytes::SharedBuf image;
    std::uint64_t header_offset = 0;
    std::uint64_t decode_limit = Document::kMaxDecodeLimit;
    FileBytes bytes() const {
        return image ? FileBytes(image->data(), image->size()) : FileBytes();
    }
};

struct XrefChain {
    Dict trailer;
    std::vector<Revision> revisions;
    XrefIndex index;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> conflicts;
};

struct CompactSection {
    XrefSection section;
    Dict trailer;
    bool is_stream = false;
};

// Limits of the compact form (per section and per chain) and of the eager pass as a whole.
inline constexpr std::uint64_t kCompactMaxEntries = 2'000'000;
inline constexpr std::uint64_t kCompactMaxBytes = 64ULL << 20;
inline constexpr std::uint64_t kEagerBudgetFactor = 4;
inline constexpr std::size_t kMaxSections = 10'000;
// The compact form looks a number up section by section; past this many sections a lookup (and
// listing every number) costs too much, and the chain is read into one table instead.
inline constexpr std::size_t kCompactMaxSections = 64;

// nullopt inside the result: the section does not fit the compact form.
Result<std::optional<CompactSection>> read_compact_section(const ChainSource& src,
                                                           std::uint64_t offset);

// The eager reader's running totals across one pass, so that a crafted chain cannot make
// opening decode without bound.
struct EagerBudget {
    std::uint64_t entries_left = kCompactMaxEntries * kEagerBudgetFactor;
    std::uint64_t bytes_left = kCompactMaxBytes * kEagerBudgetFactor;
};

Result<std::pair<Dict, bool>> read_section(const ChainSource& src, std::uint64_t offset,
                                           std::vector<EntryMap::Item>& items,
                                           std::vector<std::uint32_t>& conflicts,
                                           std::vector<std::string>& notes,
                                           EagerBudget& budget);

// The whole chain: the compact pass, and the eager pass when that one gives up or fails.
// `force_eager` skips the compact pass (used to compare the two); `budget` bounds the eager
// pass as a whole.
Result<XrefChain> read_xref_chain(const ChainSource& src, std::vector<std::string>& notes,
                                  bool force_eager = false, EagerBudget budget = {});

std::uint32_t subsection_start(FileBytes file, std::uint64_t header_offset, std::size_t pos,
                               std::uint32_t first, std::int64_t count);

std::vector<ObjectHeader> object_headers(FileBytes file);

// See quorvant_cos::document::chain_shape.
std::optional<ChainShape> chain_shape(FileBytes file);

// The keys a trailer loses when it becomes the document trailer.
void strip_trailer_keys(Dict& trailer);

}  // namespace quorvant_cos::document::reader
