#pragma once
// Reading back a saved incremental update against the document it was appended to: the earlier
// bytes were parsed when that document opened, so only the appended section is read, against
// the cross-reference index kept from that opening.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/bytes.hpp"

namespace quorvant_cos::document {

class Document;

struct UpdateReadBack {
    // /Count of the page tree's root as the saved file reads it.
    std::uint64_t page_count = 0;
    // Entries of the appended section that point into the earlier bytes, each equal to the
    // entry the kept index holds for its number.
    std::uint64_t repeated = 0;
};

// Reads back `bytes` when they are `base`'s file, unchanged, with one update appended: the
// appended section's entries, every object it places in the appended bytes (each must parse
// under its own number), every number of `changed` (each must be listed and placed in the
// appended bytes unless freed), the trailer (/Prev leading to the section `base` was read
// from, /Root, /Size) and the page tree's count.
//
// Nothing (no error) when the bytes are not such an update or the kept index cannot stand in
// for reading the earlier bytes again (other bytes in front, a file that needed repairs on
// opening, an encrypted file, offsets counted from a shifted header, a page tree whose root is
// not a counted /Pages node): the caller then reads the whole file back. An error (the reason, for the user) when they are such an update and it does not read
// back as written.
quorvant_core::Result<std::optional<UpdateReadBack>, std::string>
read_back_update(const Document& base, const bytes::SharedBuf& bytes,
                 std::span<const std::uint32_t> changed);

}  // namespace quorvant_cos::document
