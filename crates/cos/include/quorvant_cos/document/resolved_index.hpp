#pragma once
// Every object's current entry as an opened file's cross-reference chain resolves it, read once
// over all of the chain's sections: what another reader of the same bytes needs in place of the
// chain itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "quorvant_cos/document/xref.hpp"

namespace quorvant_cos::document {

class Document;

struct ResolvedIndex {
    // entries[n] is object n's current entry; a number that no section lists reads as free.
    // Object 0 is free.
    std::vector<XrefEntry> entries;
    // The entries the chain's sections list together, an entry repeated by a later section
    // counted again; and how many distinct numbers they name.
    std::uint64_t chain_entries = 0;
    std::uint64_t listed = 0;
    std::size_t sections = 0;
    // The newest trailer's /Size.
    std::uint64_t size = 0;
};

// The shape of a file's cross-reference chain, read from the sections' dictionaries and
// subsection headers alone (no entry is decoded): for a cheap look at whether the chain lists
// many more entries than the numbers it spans.
struct ChainShape {
    std::size_t sections = 0;
    std::uint64_t entries = 0;  // over all sections
    std::uint64_t stream_entries = 0;  // of those, listed by cross-reference streams
    std::uint64_t numbers = 0;  // one past the highest number a section covers
    // A section names a hybrid file's /XRefStm partner (whose entries are not counted), where
    // readers of the chain may go different ways; the newest such section ends the reading.
    bool hybrid = false;
};

// nullopt when the chain is not plain enough to read that way (table rows not of 20 bytes, a
// loop, a dictionary that does not parse, more than 64 sections). Never decides anything alone:
// a reader that must know opens the file.
std::optional<ChainShape> chain_shape(FileBytes file);

// The index of `doc`, fresh from opening, when it came from a clean read of its chain: no
// repair, no cross-reference data that the opening doubted or renumbered, no hybrid-file
// /XRefStm section, no header offset, and every row of every section read plainly (an in-use
// offset inside the file, a compressed entry whose object stream is in use, a /Size covering
// every number). Every reader that follows the chain then resolves each number to the same
// entry. nullopt otherwise, and for numbering too sparse or too large to list densely.
std::optional<ResolvedIndex> resolved_index(const Document& doc);

}  // namespace quorvant_cos::document
