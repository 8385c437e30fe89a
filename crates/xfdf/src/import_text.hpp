#pragma once
// How a data file's bytes are told apart, shared by the import and the reading of data files
// for a table.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "quorvant_core/result.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_xfdf/types.hpp"

namespace quorvant_xfdf::text {

// At least four bytes, the first four "%FDF".
bool starts_fdf(std::span<const std::uint8_t> bytes);

// The length of the leading U+FEFF marks (any number) and then the Unicode white space that
// follow them in decoded UTF-8 text.
std::size_t lead_length(std::string_view decoded);

// The nesting check, then the reader with the import's limits (2,000,000 nodes, no document
// type declaration); the reader's failure is `Unreadable` with its text.
quorvant_core::Result<quorvant_platform::xml::Tree, DataError> parse_checked(std::string_view text);

}  // namespace quorvant_xfdf::text
