#pragma once
// How one row of a cross-reference stream section reads, shared by the section's own lookup and
// by the reading of a whole chain at once, so that both give every row the same entry.

#include <cstdint>
#include <optional>

#include "quorvant_cos/document/xref.hpp"

namespace quorvant_cos::document::xref_rows {

// The entry of the row at byte `pos` of the section's decoded data; nothing for a row that is
// cut short, of an unknown type, or in use at offset 0.
std::optional<XrefEntry> stream_row(const XrefSection& s, std::uint64_t pos);

}  // namespace quorvant_cos::document::xref_rows
