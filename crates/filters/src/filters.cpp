/*
 * Maps filter names to kinds and runs chains of decoders, each step reading the bytes the step
 * before it made. run() checks the whole chain first, then passes each entry to run_step(), which
 * picks the codec and, for Flate and LZW, undoes the predictor through with_predictor(). A failed
 * step hands back an error plus the bytes it recovered, and run() decides by its mode whether
 * corrupt data ends the chain or only marks the result damaged. decode() is the strict form of
 * run(), while encode() applies a single filter.
 */
#include "quorvant_filters/filters.hpp"

#include "quorvant_filters/flate.hpp"
#include "quorvant_filters/lzw.hpp"
#include "quorvant_filters/predictor.hpp"
#include "quorvant_filters/runlength.hpp"

#include "ascii.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quorvant_filters {
namespace {

// Bytes of `name` as UTF-8, each maximal invalid subsequence replaced by U+FFFD (the Unicode
// "substitution of maximal subparts" practice).
std::string lossy_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    while (i < in.size()) {
        const unsigned char c = byte(i);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // The number of continuation bytes the lead byte calls for; it stays 0 for bytes that
        // cannot start a sequence, such as 0x80, 0xC1 or 0xF5.
        std::size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            // The narrowed second-byte ranges reject overlong forms (E0, F0), surrogates (ED) and
            // code points above U+10FFFF (F4).
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        if (need == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        std::size_t k = 1;
        // k ends as the count of bytes that fit the sequence, lead included. For E2 82 41 it stops
        // at 2, so those two bytes become one U+FFFD and 0x41 is then read as a letter.
        while (k <= need && i + k < in.size()) {
            const unsigned char b = byte(i + k);
            const unsigned char min = k == 1 ? lo : 0x80;
            const unsigned char max = k == 1 ? hi : 0xBF;
            if (b < min || b > max) break;
            ++k;
        }
        if (k == need + 1) {
            out.append(in.substr(i, k));
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += k;
    }
    return out;
}

struct NameRow {
    std::string_view full;
    std::string_view abbreviation; // empty: none
    Filter::Kind kind;
};

// ISO 32000-1 §7.4.1, Table 6, and the abbreviations of §8.9.7, Table 94.
constexpr NameRow kNames[] = {
    {"FlateDecode", "Fl", Filter::Kind::FlateDecode},
    {"LZWDecode", "LZW", Filter::Kind::LZWDecode},
    {"ASCIIHexDecode", "AHx", Filter::Kind::ASCIIHexDecode},
    {"ASCII85Decode", "A85", Filter::Kind::ASCII85Decode},
    {"RunLengthDecode", "RL", Filter::Kind::RunLengthDecode},
    {"DCTDecode", "DCT", Filter::Kind::DCTDecode},
    {"JPXDecode", "", Filter::Kind::JPXDecode},
    {"JBIG2Decode", "", Filter::Kind::JBIG2Decode},
    {"CCITTFaxDecode", "CCF", Filter::Kind::CCITTFaxDecode},
    {"Crypt", "", Filter::Kind::Crypt},
};

// A sum past the largest size_t stays at that maximum, so a running total cannot wrap round and
// look small again.
constexpr std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max()
                                                           : a + b;
}

// One decoding step of a decodable filter, predictor undone; `produced` is the step's own
// output before the predictor.
PredictedStep run_step(const ChainEntry& entry, ByteView input, std::size_t limit) {
    const auto& [filter, params] = entry;
    switch (filter.kind) {
    case Filter::Kind::FlateDecode:
        return with_predictor(flate::decode(input, limit), params, "FlateDecode");
    case Filter::Kind::LZWDecode:
        return with_predictor(lzw::decode(input, params.early_change, limit), params, "LZWDecode");
    case Filter::Kind::ASCIIHexDecode:
    case Filter::Kind::ASCII85Decode:
    case Filter::Kind::RunLengthDecode: {
        StepResult r = filter.kind == Filter::Kind::ASCIIHexDecode ? ascii::hex_decode(input, limit)
                       : filter.kind == Filter::Kind::ASCII85Decode
                           ? ascii::a85_decode(input, limit)
                           : runlength::decode(input, limit);
        // Taken before r is moved from on the next line; a failed step counts its partial bytes.
        const std::size_t produced = r ? r->size() : r.error().partial.size();
        return {std::move(r), produced};
    }
    case Filter::Kind::DCTDecode:
    case Filter::Kind::JPXDecode:
    case Filter::Kind::JBIG2Decode:
    case Filter::Kind::CCITTFaxDecode:
    case Filter::Kind::Crypt:
    case Filter::Kind::Other:
        break;
    }
    // run() refuses these before any step.
    throw std::logic_error("quorvant_filters: run_step on a filter that cannot be decoded");
}

} // namespace

// Drops one leading slash, then compares case-sensitively with both spellings, so /Fl and
// FlateDecode give the same kind. A name not in the table is kept as Other.
Filter Filter::from_name(std::string_view name) {
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    for (const auto& row : kNames) {
        if (name == row.full || (!row.abbreviation.empty() && name == row.abbreviation)) {
            return Filter{row.kind};
        }
    }
    return make_other(lossy_utf8(name));
}

Filter Filter::make_other(std::string name) {
    Filter f{Kind::Other};
    f.other = std::move(name);
    return f;
}

// Gives the full name even when the filter was read from its abbreviation. For Other the view
// points into this object, so it must not outlive the Filter.
std::string_view Filter::name() const {
    if (kind == Kind::Other) return other;
    for (const auto& row : kNames) {
        if (row.kind == kind) return row.full;
    }
    return other;
}

// run() relies on this answer: a kind accepted here but without a decoder in run_step() would end
// in a logic_error there.
bool Filter::decodable() const {
    switch (kind) {
    case Kind::FlateDecode:
    case Kind::LZWDecode:
    case Kind::ASCIIHexDecode:
    case Kind::ASCII85Decode:
    case Kind::RunLengthDecode:
        return true;
    case Kind::DCTDecode:
    case Kind::JPXDecode:
    case Kind::JBIG2Decode:
    case Kind::CCITTFaxDecode:
    case Kind::Crypt:
    case Kind::Other:
        return false;
    }
    return false;
}

FilterError FilterError::corrupt(std::string_view filter, std::string detail) {
    return FilterError{.kind = Kind::Corrupt, .filter = filter, .text = std::move(detail)};
}

FilterError FilterError::over_limit(std::size_t limit) {
    return FilterError{.kind = Kind::Limit, .limit = limit};
}

FilterError FilterError::unsupported(std::string text) {
    return FilterError{.kind = Kind::Unsupported, .text = std::move(text)};
}

std::string FilterError::message() const {
    switch (kind) {
    case Kind::Corrupt:
        return fmt::format("{}: corrupt data: {}", filter, text);
    case Kind::Limit:
        return fmt::format("decoded output exceeds the limit of {} bytes", limit);
    case Kind::Unsupported:
        return fmt::format("unsupported filter: {}", text);
    }
    return {};
}

PredictedStep with_predictor(StepResult step, const Params& params, std::string_view filter_name) {
    if (step) {
        const std::size_t produced = step->size();
        if (params.predictor == 1) return {std::move(step), produced};
        return {predictor::decode(params, std::move(*step), filter_name), produced};
    }
    Failure failure = std::move(step).error();
    const std::size_t produced = failure.partial.size();
    // Bytes recovered from corrupt data still have the predictor applied, so it is undone on them
    // as well. If that fails too, its own partial output is kept, but the error reported stays the
    // decoder's.
    if (params.predictor != 1 && failure.error.kind == FilterError::Kind::Corrupt) {
        auto undone = predictor::decode(params, std::move(failure.partial), filter_name);
        failure.partial = undone ? std::move(*undone) : std::move(undone.error().partial);
    }
    return {std::unexpected(std::move(failure)), produced};
}

// With mode.counted the limit is one budget for the output of all steps together; otherwise each
// step gets the full limit. With mode.strict the first corrupt step ends the run; without it the
// partial bytes go on to the next step. Limit and Unsupported failures end the run in both modes.
RunResult run(std::span<const ChainEntry> chain, ByteView input, std::size_t limit, RunMode mode) {
    if (chain.size() > kMaxChain) {
        return {std::unexpected(
                    FilterError::unsupported(fmt::format("a chain of {} filters", chain.size()))),
                0};
    }
    // Refusing before any work means that a chain of FlateDecode then DCTDecode fails at once,
    // with nothing inflated and produced 0.
    for (const auto& entry : chain) {
        if (!entry.first.decodable()) {
            return {std::unexpected(FilterError::unsupported(std::string(entry.first.name()))), 0};
        }
    }
    if (chain.empty()) return {Decoded{ByteVec(input.begin(), input.end()), false}, 0};

    std::size_t produced = 0;
    bool damaged = false;
    ByteVec current;
    ByteView step_input = input;
    for (const auto& entry : chain) {
        // With a limit of 100 and a first step that produced 60, a counted second step may make
        // 40. The comparison comes first because the unsigned subtraction would otherwise wrap.
        const std::size_t step_limit =
            mode.counted ? (produced >= limit ? 0 : limit - produced) : limit;
        PredictedStep step = run_step(entry, step_input, step_limit);
        produced = saturating_add(produced, step.produced);
        if (step.result) {
            current = std::move(*step.result);
        } else {
            Failure failure = std::move(step.result).error();
            switch (failure.error.kind) {
            case FilterError::Kind::Limit:
                // Reports the caller's limit, not the smaller step_limit that may have been what
                // ran out.
                return {std::unexpected(FilterError::over_limit(limit)), produced};
            case FilterError::Kind::Unsupported:
                return {std::unexpected(std::move(failure.error)), produced};
            case FilterError::Kind::Corrupt:
                if (mode.strict) return {std::unexpected(std::move(failure.error)), produced};
                damaged = true;
                current = std::move(failure.partial);
                break;
            }
        }
        // The view must be renewed once current holds the new bytes; the old ones were needed only
        // until run_step() returned.
        step_input = current;
    }
    return {Decoded{std::move(current), damaged}, produced};
}

quorvant_core::Result<ByteVec, FilterError> decode(std::span<const ChainEntry> chain,
                                                   ByteView input, std::size_t limit) {
    // Strict, so the first corrupt step fails the call and its partial bytes are dropped.
    // Uncounted, so the limit bounds each step's output separately.
    RunResult r = run(chain, input, limit, RunMode{.strict = true, .counted = false});
    if (!r.value) return std::unexpected(std::move(r.value).error());
    return std::move(r.value->bytes);
}

// The reverse of one decoding step: the predictor is applied before compression because decoding
// undoes it afterwards. params matter only for Flate and LZW.
quorvant_core::Result<ByteVec, FilterError> encode(const Filter& filter, const Params& params,
                                                   ByteView input) {
    switch (filter.kind) {
    case Filter::Kind::FlateDecode:
    case Filter::Kind::LZWDecode: {
        // Declared outside the if because data may view it until the encoder has run.
        ByteVec predicted;
        ByteView data = input;
        if (params.predictor != 1) {
            predicted = QV_TRY(predictor::encode(params, input));
            data = predicted;
        }
        if (filter.kind == Filter::Kind::FlateDecode) return flate::encode(data);
        return lzw::encode(data, params.early_change);
    }
    case Filter::Kind::ASCIIHexDecode:
        return ascii::hex_encode(input);
    case Filter::Kind::ASCII85Decode:
        return ascii::a85_encode(input);
    case Filter::Kind::RunLengthDecode:
        return runlength::encode(input);
    case Filter::Kind::DCTDecode:
    case Filter::Kind::JPXDecode:
    case Filter::Kind::JBIG2Decode:
    case Filter::Kind::CCITTFaxDecode:
    case Filter::Kind::Crypt:
    case Filter::Kind::Other:
        break;
    }
    return std::unexpected(
        FilterError::unsupported(fmt::format("encoding with {}", filter.name())));
}

} // namespace quorvant_filters
