/*
 * Decodes and encodes byte runs: a length byte below 128 is followed by that many plus one literal
 * bytes, one above 128 by a single byte to repeat, and 128 ends the data. The decoder checks the
 * limit before each run is added. A limit error drops the output, while a truncated run returns
 * what was decoded up to the cut.
 */
#include "quorvant_filters/runlength.hpp"

#include "room.hpp"

#include <algorithm>

namespace quorvant_filters::runlength {
namespace {

constexpr std::string_view kName = "RunLengthDecode";
constexpr std::uint8_t kEnd = 128;

} // namespace

StepResult decode(ByteView input, std::size_t limit) {
    ByteVec out;
    out.reserve(std::min(limit, input.size() > limit / 2 ? limit : 2 * input.size()));
    const auto room = [&](std::size_t n) { return out.size() <= limit && limit - out.size() >= n; };
    std::size_t i = 0;
    while (i < input.size()) {
        const std::uint8_t length = input[i++];
        if (length == kEnd) break;
        if (length < kEnd) {
            const std::size_t want = std::size_t{length} + 1;
            // Only the bytes present are held against the limit, so a cut literal run that still
            // fits is reported as truncated, with its bytes kept.
            const std::size_t have = std::min(want, input.size() - i);
            if (!room(have)) return std::unexpected(Failure{{}, FilterError::over_limit(limit)});
            make_room(out, have, limit);
            out.insert(out.end(), input.begin() + static_cast<std::ptrdiff_t>(i),
                       input.begin() + static_cast<std::ptrdiff_t>(i + have));
            i += have;
            if (have < want) {
                return std::unexpected(
                    Failure{std::move(out), FilterError::corrupt(kName, "truncated literal run")});
            }
            continue;
        }
        if (i >= input.size()) {
            return std::unexpected(
                Failure{std::move(out), FilterError::corrupt(kName, "truncated repeat run")});
        }
        // The count lies between 2 and 128, as length is 129 to 255 here: 254 gives 257 - 254 = 3
        // copies.
        const std::size_t count = 257 - std::size_t{length};
        if (!room(count)) return std::unexpected(Failure{{}, FilterError::over_limit(limit)});
        make_room(out, count, limit);
        out.insert(out.end(), count, input[i++]);
    }
    return out;
}

ByteVec encode(ByteView input) {
    ByteVec out;
    out.reserve(input.size() + input.size() / 128 + 2);
    const std::size_t n = input.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && input[i + run] == input[i])
            ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(257 - run));
            out.push_back(input[i]);
            i += run;
            continue;
        }
        // A literal run stops where two equal bytes begin, which the next round repeats.
        std::size_t j = i;
        while (j < n && j - i < 128) {
            if (j + 1 < n && input[j] == input[j + 1]) break;
            ++j;
        }
        // A run of 1 means that no equal byte follows input[i], so j has moved at least one step
        // and the length byte lies between 0 and 127.
        out.push_back(static_cast<std::uint8_t>(j - i - 1));
        out.insert(out.end(), input.begin() + static_cast<std::ptrdiff_t>(i),
                   input.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
    }
    out.push_back(kEnd);
    return out;
}

} // namespace quorvant_filters::runlength
