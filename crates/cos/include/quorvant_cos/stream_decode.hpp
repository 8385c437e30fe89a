#pragma once
// Tolerant stream decoding that tells whether the data was damaged.
//
// Stream::decoded_within goes on past corrupt data and returns what it could recover, which is
// right for reading and showing. Code that decodes a stream in order to edit and write it back
// must not do that over a damaged stream: the recovered bytes are only a prefix of the content,
// and writing them would cut the stream while the save reports success. Such code calls
// decoded_within_marked and refuses (or keeps the stream unchanged) when `damaged` is set.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quorvant_cos::object {

struct DecodedData {
    std::vector<std::uint8_t> bytes;
    // Some filter met corrupt data and the decode went on with what it had produced.
    bool damaged = false;
};

// Stream::decoded_within with the damage flag kept: the same bytes and the same errors.
quorvant_core::Result<DecodedData, CosError> decoded_within_marked(const Stream& stream,
                                                                   std::size_t limit);

// Stream::decoded_within_counted with the damage flag kept: the bytes with the count charged to a
// DecodeBudget, or the filter error with that count.
using CountedMarkedDecode =
    quorvant_core::Result<std::pair<DecodedData, std::size_t>,
                          std::pair<quorvant_filters::FilterError, std::size_t>>;
CountedMarkedDecode decoded_within_counted_marked(const Stream& stream, std::size_t limit);

} // namespace quorvant_cos::object
