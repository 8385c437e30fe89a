#pragma once
// Writing PDF values back as syntax. Byte-stable: the same value always gives the same bytes.
// Compact: no line breaks inside a value, one space between array elements and between a key
// and its value, nothing between dictionary entries or next to the brackets.

#include "quorvant_cos/object.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvant_cos::writer {

// Each appends to `out` and cannot fail.
void serialize(const object::Object& value, std::vector<std::uint8_t>& out);
void write_dict(const object::Dict& dict, std::vector<std::uint8_t>& out);
// The same values with no space where a delimiter already separates two tokens ("/Type/XRef",
// "/W[1 2 1]", "<..><..>"), for a file meant to be as small as it can be. A stream is written
// as serialize writes it.
void serialize_tight(const object::Object& value, std::vector<std::uint8_t>& out);
void write_dict_tight(const object::Dict& dict, std::vector<std::uint8_t>& out);
// "/" and the name, escaping delimiters, "#" and bytes outside 0x21..0x7E (ISO 32000-1 §7.3.5).
void write_name(std::string_view name, std::vector<std::uint8_t>& out);
// "N G obj\n", the value, "\nendobj\n".
void write_indirect(std::uint32_t num, std::uint16_t generation, const object::Object& value,
                    std::vector<std::uint8_t>& out);

} // namespace quorvant_cos::writer
