#pragma once
// DecodeBudget: one allowance of decoded bytes shared by all the stream decodes of one
// operation that walks many streams (a page's content, nested form XObjects, embedded fonts),
// so that no single operation can make the decoders allocate without bound.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_cos::budget {

inline constexpr std::size_t kDefaultBytes = 268'435'456; // 256 MiB
inline constexpr std::uint32_t kDefaultStreams = 50'000;

// Owned by one operation and changed only through its owner; not synchronised.
struct DecodeBudget {
    // Streams a walker has entered; filled and read by the walkers, never by charge().
    std::set<ObjRef> visited;
    // The allowance granted at creation; the number reported when it runs out.
    std::size_t limit = kDefaultBytes;
    // Bytes still allowed; only ever decreases.
    std::size_t remaining = kDefaultBytes;
    // Nested streams a walker may still enter; walkers decrement it before each nested stream
    // and stop at 0. charge() leaves it alone.
    std::uint32_t streams_left = kDefaultStreams;

    // The allowance every caller uses: 256 MiB and 50,000 nested streams.
    DecodeBudget() = default;

    // One of Stream::decoded_within_counted or Stream::decoded_strict_within_counted.
    using Decoder = object::CountedDecode (object::Stream::*)(std::size_t) const;

    // Decodes `stream` with `decoder` under min(cap, remaining) and subtracts what the decoder
    // produced (the cap when it hit the cap). Once nothing remains, every non-empty stream fails
    // without being decoded. Every error is CosError::Decode. Pass SIZE_MAX as `cap` to be
    // limited by the allowance alone.
    quorvant_core::Result<std::vector<std::uint8_t>, CosError>
    charge(const object::Stream& stream, std::size_t cap, Decoder decoder);

    // The decoded bytes or the error of each content stream of a page's /Contents value, in
    // order (a stream, or an array whose non-stream elements are skipped). A failed stream does
    // not stop the others. Defined with the document store (document/decode_contents.cpp).
    std::vector<quorvant_core::Result<std::vector<std::uint8_t>, CosError>>
    decode_contents(const document::Document& doc, const object::Object& contents);
};

} // namespace quorvant_cos::budget
