#pragma once
// DecodeBudget: one allowance of decoded bytes shared by all the stream decodes of one
// operation that walks many streams (a page's content, nested form XObjects, embedded fonts),
// so that no single operation can make the decoders allocate without bound.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/stream_decode.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_cos::budget {

// One item of a page's /Contents value, as DecodeBudget::content_entries reads it.
struct ContentEntry {
    // What the item resolves to; an unloadable reference reads as Null.
    enum class Kind : std::uint8_t { Stream, Null, Other };
    // The item as stored in the page: a reference stays unresolved.
    object::Object item;
    Kind kind = Kind::Null;
    // The resolved object; for a Stream its dictionary is the one to copy when the stream is
    // rewritten.
    std::shared_ptr<const object::Object> resolved;
    // Stream only: charge_marked's result. Bytes marked damaged are for reading and showing;
    // they never replace the stream, and a check that needs the whole stream must not take them
    // for it.
    std::optional<quorvant_core::Result<object::DecodedData, CosError>> data;
};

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

    // charge() with the tolerant counted decode, the damage flag kept.
    quorvant_core::Result<object::DecodedData, CosError>
    charge_marked(const object::Stream& stream, std::size_t cap = SIZE_MAX);

    // Every item of a page's /Contents value (`contents` may be null: no items) in order: an
    // array's elements, or the value itself. Each stream is decoded with charge_marked under
    // `cap`; a failed stream does not stop the others. What a non-stream or failed item means is
    // the caller's policy. Defined with the document store (document/decode_contents.cpp).
    std::vector<ContentEntry> content_entries(const document::Document& doc,
                                              const object::Object* contents,
                                              std::size_t cap = SIZE_MAX);
};

} // namespace quorvant_cos::budget
