// An indirect stream object written around its data, for a writer that places the data itself.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "quorvant_cos/object.hpp"

namespace quorvant_cos::writer::object_out {

// What write_indirect writes of stream object `num` before its data: "N G obj\n", the
// dictionary with the data's /Length, "\nstream\n".
void write_stream_head(std::uint32_t num, std::uint16_t generation, const object::Stream& stream,
                       std::vector<std::uint8_t>& out);

// What it writes after the data.
inline constexpr std::string_view kStreamObjectEnd = "\nendstream\nendobj\n";

}  // namespace quorvant_cos::writer::object_out
