#pragma once
// The standard PDF stream filters (ISO 32000-1 §7.4): filter names, a chain run under an output
// limit, and the encoders of the five general-purpose filters. Pure functions without state; any
// thread may call them. Image codecs (DCT, JPX, JBIG2, CCITT fax) are not decoded: a chain that
// needs one is refused.

#include "quorvant_core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_filters {

using ByteVec = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// A filter name of a stream dictionary's /Filter entry.
struct Filter {
    enum class Kind : std::uint8_t {
        FlateDecode,
        LZWDecode,
        ASCIIHexDecode,
        ASCII85Decode,
        RunLengthDecode,
        DCTDecode,
        JPXDecode,
        JBIG2Decode,
        CCITTFaxDecode,
        Crypt,
        Other,
    };

    Kind kind = Kind::Other;
    std::string other; // the name as written, for Kind::Other only

    Filter() = default;
    constexpr Filter(Kind k) : kind(k) {} // NOLINT: implicit, so that a Kind reads as a Filter

    static const Filter FlateDecode;
    static const Filter LZWDecode;
    static const Filter ASCIIHexDecode;
    static const Filter ASCII85Decode;
    static const Filter RunLengthDecode;
    static const Filter DCTDecode;
    static const Filter JPXDecode;
    static const Filter JBIG2Decode;
    static const Filter CCITTFaxDecode;
    static const Filter Crypt;

    // A name with or without its leading "/", full or abbreviated (ISO 32000-1 §8.9.7, Table 94);
    // case matters. An unknown name becomes Kind::Other carrying it (invalid UTF-8 replaced by
    // U+FFFD). Never fails.
    static Filter from_name(std::string_view name);
    static Filter make_other(std::string name);

    // The PDF name used in messages ("FlateDecode"), or the text of Kind::Other. Lives as long
    // as this Filter.
    std::string_view name() const;
    // One of the five filters this library decodes and encodes.
    bool decodable() const;

    friend bool operator==(const Filter&, const Filter&) = default;
};

inline constexpr Filter Filter::FlateDecode{Filter::Kind::FlateDecode};
inline constexpr Filter Filter::LZWDecode{Filter::Kind::LZWDecode};
inline constexpr Filter Filter::ASCIIHexDecode{Filter::Kind::ASCIIHexDecode};
inline constexpr Filter Filter::ASCII85Decode{Filter::Kind::ASCII85Decode};
inline constexpr Filter Filter::RunLengthDecode{Filter::Kind::RunLengthDecode};
inline constexpr Filter Filter::DCTDecode{Filter::Kind::DCTDecode};
inline constexpr Filter Filter::JPXDecode{Filter::Kind::JPXDecode};
inline constexpr Filter Filter::JBIG2Decode{Filter::Kind::JBIG2Decode};
inline constexpr Filter Filter::CCITTFaxDecode{Filter::Kind::CCITTFaxDecode};
inline constexpr Filter Filter::Crypt{Filter::Kind::Crypt};

// The decode parameters (ISO 32000-1 §7.4.4.3, Table 8, and §7.4.4.4, Table 10). Only
// early_change is read by the filters themselves; the rest belong to the predictors.
struct Params {
    std::int64_t predictor = 1;
    std::int64_t colors = 1;
    std::int64_t bits_per_component = 8;
    std::int64_t columns = 1;
    std::int64_t early_change = 1;

    friend bool operator==(const Params&, const Params&) = default;
};

using ChainEntry = std::pair<Filter, Params>;
using Chain = std::vector<ChainEntry>;

struct FilterError {
    enum class Kind : std::uint8_t { Corrupt, Limit, Unsupported };

    Kind kind = Kind::Corrupt;
    std::string_view filter; // Corrupt: the filter's PDF name (static text)
    std::string text;        // Corrupt: the detail; Unsupported: what is not supported
    std::size_t limit = 0;   // Limit: the limit the caller gave

    static FilterError corrupt(std::string_view filter, std::string detail);
    static FilterError over_limit(std::size_t limit);
    static FilterError unsupported(std::string text);

    std::string message() const;
    friend bool operator==(const FilterError&, const FilterError&) = default;
};

// One failed filter step: what it produced before the failure (empty after a limit error).
struct Failure {
    ByteVec partial;
    FilterError error;
};

// A filter step yields its whole output or a Failure.
using StepResult = quorvant_core::Result<ByteVec, Failure>;

struct Decoded {
    ByteVec bytes;
    // Set when tolerant mode went on past corrupt data: the bytes are what could be recovered,
    // not the stream's full content. Code that writes a stream back must not do so over them.
    bool damaged = false;
};

struct RunResult {
    quorvant_core::Result<Decoded, FilterError> value;
    // Bytes every step output (saturating sum), counted before any predictor was undone; a
    // failed step counts its partial output. Given on failure too.
    std::size_t produced = 0;
};

struct RunMode {
    bool strict = true;   // corrupt data fails the run; otherwise the run goes on with what it has
    bool counted = false; // all steps together stay under the limit; otherwise each step does
};

inline constexpr std::size_t kMaxChain = 8;

// Decodes `input` through `chain`, the first entry undone first. Output never exceeds `limit`:
// a run that would passes fails with FilterError::Limit carrying `limit`. At most kMaxChain
// filters; a chain naming a filter this library cannot decode is refused before any decoding.
RunResult run(std::span<const ChainEntry> chain, ByteView input, std::size_t limit, RunMode mode);

// run() in strict mode, not counted.
quorvant_core::Result<ByteVec, FilterError> decode(std::span<const ChainEntry> chain,
                                                   ByteView input, std::size_t limit);

// Encodes `input` with one filter; FlateDecode and LZWDecode apply the predictor of `params`
// first. The non-decodable filters fail with FilterError::Unsupported.
quorvant_core::Result<ByteVec, FilterError> encode(const Filter& filter, const Params& params,
                                                   ByteView input);

struct PredictedStep {
    StepResult result;
    std::size_t produced = 0; // the step's own output, before the predictor was undone
};

// Undoes the predictor of `params` on a FlateDecode or LZWDecode step result, partial output
// included. A predictor failure after a successful step fails the step; after a failed step the
// predictor's partial output replaces the step's and the step's own error stays.
PredictedStep with_predictor(StepResult step, const Params& params, std::string_view filter_name);

} // namespace quorvant_filters
