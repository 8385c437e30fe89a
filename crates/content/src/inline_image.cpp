/*
 * Reads one inline image out of a content stream and settles where its binary data stops, since
 * the data may itself contain the letters "EI". The dictionary is parsed first, and then the given
 * content lexer is asked for the extent, its answer being checked against the bytes before use.
 * Without a usable answer, three rules run in turn: the length computed from the dictionary, the
 * declared length, and a search for an "EI" token. The first two also need an "EI" token after the
 * data; the search always gives a result, if need be the end of the bytes. The installed lexer is
 * shared state behind an atomic pointer.
 */
#include "quorvant_content/inline_image.hpp"

#include "quorvant_cos/parser.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace quorvant_content {
namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::parser::is_delimiter;
using quorvant_cos::parser::is_whitespace;
using Bytes = std::span<const std::uint8_t>;

// Takes the place of a missing lexer, so `g_lexer` is never null and `content_lexer()` can
// dereference it without a test.
const NullContentLexer kNullLexer;
std::atomic<const ContentLexer*> g_lexer{&kNullLexer};

// `at` is compared first because the subtraction is unsigned: with `at` = 5 in 3 bytes, 3 - 5
// would wrap to a huge count and the reads would leave the span.
bool has_ei(Bytes bytes, std::size_t at) {
    return at <= bytes.size() && bytes.size() - at >= 2 && bytes[at] == 'E' && bytes[at + 1] == 'I';
}

// "EI" at `at` ends a token: white space, a delimiter or the end of the bytes follows.
bool is_ei_token(Bytes bytes, std::size_t at) {
    if (!has_ei(bytes, at)) return false;
    const std::size_t after = at + 2;
    return after == bytes.size() || is_whitespace(bytes[after]) || is_delimiter(bytes[after]);
}

// Gives `bytes.size()` when only white space is left, so callers must check the offset before they
// read there.
std::size_t skip_white(Bytes bytes, std::size_t at) {
    while (at < bytes.size() && is_whitespace(bytes[at]))
        ++at;
    return at;
}

// The value of the first of two keys that is present; null when neither is.
const Object* lookup(const Dict& dict, std::string_view key, std::string_view abbreviation) {
    if (const Object* v = dict.get(key)) return v;
    return dict.get(abbreviation);
}

// An Integer, or a finite Real without a fractional part (saturating at the signed 64-bit range).
std::optional<std::int64_t> whole_number(const Object& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value.value)) return *n;
    if (const auto* r = std::get_if<double>(&value.value)) {
        // 2.0 passes as 2, while 2.5, infinities and NaN give nothing.
        if (!std::isfinite(*r) || std::trunc(*r) != *r) return std::nullopt;
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        // Casting a double outside the signed range is undefined, so both ends are cut off first.
        // 2^63 itself is one too large, hence `>=`; -2^63 still fits, hence `<`.
        if (*r >= kLimit) return std::numeric_limits<std::int64_t>::max();
        if (*r < -kLimit) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*r);
    }
    return std::nullopt;
}

bool is_absent_or_null(const Object* value) {
    return value == nullptr || value->is_null();
}

// An empty filter array applies no filter, so it counts like an absent one. Anything else means
// the stored length no longer follows from the image's dimensions.
bool is_unfiltered(const Object* value) {
    if (is_absent_or_null(value)) return true;
    const auto* array = value->as_array();
    return array != nullptr && array->empty();
}

std::optional<std::uint64_t> dimension(const Dict& dict, std::string_view key,
                                       std::string_view abbreviation) {
    const Object* v = lookup(dict, key, abbreviation);
    if (v == nullptr) return std::nullopt;
    const auto n = whole_number(*v);
    // Zero and negative sizes are refused, which also keeps the conversion to unsigned exact.
    if (!n || *n < 1) return std::nullopt;
    return static_cast<std::uint64_t>(*n);
}

// What the length computation needs: the values stored per pixel, and the largest BitsPerComponent
// accepted with them.
struct ColourSpace {
    std::uint64_t components;
    std::int64_t max_bits;
};

std::optional<ColourSpace> colour_space(const Object* value) {
    if (value == nullptr) return std::nullopt;
    if (const auto name = value->as_name()) {
        if (*name == "G" || *name == "DeviceGray") return ColourSpace{1, 16};
        if (*name == "RGB" || *name == "DeviceRGB") return ColourSpace{3, 16};
        if (*name == "CMYK" || *name == "DeviceCMYK") return ColourSpace{4, 16};
        // Other names give no component count here, so the computed length is abandoned rather
        // than guessed.
        return std::nullopt;
    }
    if (const auto* array = value->as_array(); array != nullptr && array->size() == 4) {
        const auto first = (*array)[0].as_name();
        // An indexed pixel is a single index, whatever the base space: [/I /RGB 255 <...>] gives 1
        // component, not 3, and at most 8 bits.
        if (first && (*first == "I" || *first == "Indexed")) return ColourSpace{1, 8};
    }
    return std::nullopt;
}

std::optional<std::uint64_t> checked_mul(std::uint64_t x, std::uint64_t y) {
    std::uint64_t r = 0;
    // The builtin returns true when the product does not fit in 64 bits; a wrapped product would
    // pass for a small, plausible length.
    if (__builtin_mul_overflow(x, y, &r)) return std::nullopt;
    return r;
}

// After the data ends at `data_end`: optional white space, then an "EI" token. Gives the offset
// just after "EI".
std::optional<std::size_t> ei_after(Bytes bytes, std::size_t data_end) {
    // For "xx", a line feed and "EI Q" with `data_end` = 2, the white space is passed to offset 3
    // and the result is 5. At the end of the bytes the token test fails, giving nothing.
    const std::size_t at = skip_white(bytes, data_end);
    if (!is_ei_token(bytes, at)) return std::nullopt;
    return at + 2;
}

struct Found {
    std::size_t data_end;
    std::size_t end;
};

// Rule A: the length an unfiltered image must have.
std::optional<Found> by_computed_length(Bytes bytes, const Dict& dict, std::size_t start) {
    // Both spellings are tested, not just the first one present, because a filter under either key
    // rules out a computed length.
    if (!is_unfiltered(dict.get("Filter")) || !is_unfiltered(dict.get("F"))) return std::nullopt;
    static constexpr std::string_view kPairs[][2] = {{"Width", "W"},
                                                     {"Height", "H"},
                                                     {"ColorSpace", "CS"},
                                                     {"BitsPerComponent", "BPC"},
                                                     {"ImageMask", "IM"}};
    for (const auto& [key, abbreviation] : kPairs) {
        const Object* full = dict.get(key);
        const Object* short_form = dict.get(abbreviation);
        // When both spellings are present and disagree, there is no telling which one fits the
        // data, so this rule steps aside.
        if (full != nullptr && short_form != nullptr && !(*full == *short_form)) {
            return std::nullopt;
        }
    }
    const auto width = dimension(dict, "Width", "W");
    const auto height = dimension(dict, "Height", "H");
    if (!width || !height) return std::nullopt;

    std::optional<std::int64_t> bpc;
    if (const Object* v = lookup(dict, "BitsPerComponent", "BPC"); !is_absent_or_null(v)) {
        bpc = whole_number(*v);
        if (!bpc) return std::nullopt;
    }
    bool mask = false;
    if (const Object* v = lookup(dict, "ImageMask", "IM"); !is_absent_or_null(v)) {
        const auto b = v->as_bool();
        if (!b) return std::nullopt;
        mask = *b;
    }

    std::uint64_t components = 1;
    std::uint64_t bits = 1;
    if (mask) {
        // A mask has one bit per pixel and one component; its BitsPerComponent may be missing but
        // must not contradict that. The colour space is not looked at.
        if (bpc && *bpc != 1) return std::nullopt;
    } else {
        if (!bpc) return std::nullopt;
        if (*bpc != 1 && *bpc != 2 && *bpc != 4 && *bpc != 8 && *bpc != 16) return std::nullopt;
        const auto cs = colour_space(lookup(dict, "ColorSpace", "CS"));
        if (!cs || *bpc > cs->max_bits) return std::nullopt;
        components = cs->components;
        bits = static_cast<std::uint64_t>(*bpc);
    }

    auto row_bits = checked_mul(*width, bits);
    if (row_bits) row_bits = checked_mul(*row_bits, components);
    if (!row_bits) return std::nullopt;
    // Each row is padded to a whole byte: width 10 with 3 components of 1 bit is 30 bits, so 4
    // bytes, and 5 rows take 20. Adding the remainder separately avoids the overflow that adding 7
    // first could cause.
    const std::uint64_t row_bytes = *row_bits / 8 + (*row_bits % 8 != 0 ? 1 : 0);
    const auto length = checked_mul(*height, row_bytes);
    // `start` must not exceed `bytes.size()`, or the subtraction would wrap; `inline_image`
    // ensures this. Passing the test also means the length fits in `size_t`.
    if (!length || *length >= bytes.size() - start) return std::nullopt; // strictly before the end
    const std::size_t data_end = start + static_cast<std::size_t>(*length);

    const std::size_t after_white = skip_white(bytes, data_end);
    // The last counted byte is white space and none follows it, so it may really be the separator
    // before "EI". With a computed length of 4 over "abc", a line feed and "EI", the data could be
    // 3 or 4 bytes, so the later rules decide.
    if (after_white == data_end && data_end > start && is_whitespace(bytes[data_end - 1])) {
        return std::nullopt;
    }
    const auto end = ei_after(bytes, data_end);
    if (!end) return std::nullopt;
    return Found{data_end, *end};
}

// Rule B: the declared length.
std::optional<Found> by_declared_length(Bytes bytes, const Dict& dict, std::size_t start) {
    // The short key is passed first here, so "L" wins over "Length", unlike in the other lookups.
    // Filters do not matter to this rule, as the length counts the stored bytes.
    const Object* v = lookup(dict, "L", "Length");
    if (v == nullptr) return std::nullopt;
    const auto length = whole_number(*v);
    if (!length || *length < 0) return std::nullopt;
    if (static_cast<std::uint64_t>(*length) >= bytes.size() - start) return std::nullopt;
    const std::size_t data_end = start + static_cast<std::size_t>(*length);
    const auto end = ei_after(bytes, data_end);
    if (!end) return std::nullopt;
    return Found{data_end, *end};
}

// The end-of-data marker of the image's first filter (ISO 32000-1 §7.4.2, §7.4.3).
std::string_view filter_marker(const Dict& dict) {
    const Object* filter = dict.get("Filter");
    if (filter == nullptr) filter = dict.get("F");
    if (filter == nullptr) return {};
    std::optional<std::string_view> name = filter->as_name();
    if (const auto* array = filter->as_array(); array != nullptr && !array->empty()) {
        // The first filter in the array is the first to be undone, so its marker is the one
        // visible in the raw bytes: [/A85 /Fl] gives "~>".
        name = (*array)[0].as_name();
    }
    if (!name) return {};
    if (*name == "ASCIIHexDecode" || *name == "AHx") return ">";
    if (*name == "ASCII85Decode" || *name == "A85") return "~>";
    return {};
}

// The gap after a candidate "EI" reads as content rather than binary data.
bool reads_as_content(Bytes gap) {
    if (std::ranges::none_of(gap, [](std::uint8_t b) { return b >= 128; })) return true;
    // High bytes alone do not prove binary data: a separate "BI" token in the gap suggests that
    // the next "EI" belongs to another image, so the current candidate stands.
    for (std::size_t i = 0; i + 1 < gap.size(); ++i) {
        if (gap[i] != 'B' || gap[i + 1] != 'I') continue;
        if (i != 0 && !is_whitespace(gap[i - 1])) continue;
        const std::size_t after = i + 2;
        if (after == gap.size() || is_whitespace(gap[after]) || is_delimiter(gap[after])) {
            return true;
        }
    }
    return false;
}

// Rule C: search for "EI", passing over candidates that are followed by binary bytes.
Found by_search(Bytes bytes, const Dict& dict, std::size_t start) {
    const std::string_view marker = filter_marker(dict);
    auto candidate = end_of_image(bytes, start, marker);
    // With no "EI" at all, everything up to the end of the bytes is taken as data.
    if (!candidate) return Found{bytes.size(), bytes.size()};
    // Every round moves the candidate forward, so the loop ends.
    for (;;) {
        const auto next = end_of_image(bytes, candidate->second, marker);
        if (!next) break;
        const std::size_t gap_start = candidate->second;
        const std::size_t gap_end = next->first;
        const Bytes gap = gap_start <= gap_end && gap_end <= bytes.size()
                              ? bytes.subspan(gap_start, gap_end - gap_start)
                              : Bytes{};
        // In "a EI \x80 EI" the first candidate is followed by a high byte and no "BI", so it lies
        // inside the data and the second one takes over. An empty gap, or one that reads as
        // content, confirms the current candidate.
        if (gap.empty() || reads_as_content(gap)) break;
        candidate = next;
    }
    return Found{candidate->first, candidate->second};
}

struct RasterAnswer {
    std::size_t data_start;
    std::size_t data_end;
    std::size_t end;
};

// What the page rasteriser read, in absolute offsets, when it can be used.
std::optional<RasterAnswer> ask_rasteriser(Bytes bytes, std::size_t bi, const ContentLexer& lexer) {
    const Bytes from_bi = bytes.subspan(bi);
    const auto instruction = lexer.first_instruction(from_bi);
    if (!instruction || !instruction->is_inline_image) return std::nullopt;
    // The data must be a slice of the bytes given, so that its offset can be worked out.
    const auto* base = from_bi.data();
    const auto* data = instruction->data.data();
    // An empty span may carry a null pointer; it is treated as an empty slice at "BI" so that the
    // offset arithmetic below stays valid.
    if (instruction->data.empty() && data == nullptr) data = base;
    // `std::less` and `std::greater` order even pointers into unrelated buffers, which the plain
    // operators do not promise. The size test comes last, since its subtraction needs `data`
    // within the slice.
    if (std::less<>{}(data, base) || std::greater<>{}(data, base + from_bi.size()) ||
        instruction->data.size() > static_cast<std::size_t>(base + from_bi.size() - data)) {
        return std::nullopt;
    }
    const auto data_start = static_cast<std::size_t>(data - base);
    const std::size_t data_end = data_start + instruction->data.size();
    std::size_t p = instruction->position;
    if (p > from_bi.size()) return std::nullopt;
    // The lexer's position may lie beyond white space after "EI". With `data_end` = 10, a line
    // feed, "EI" and a space, position 14 steps back to 13, just after "EI".
    while (p > data_end && is_whitespace(from_bi[p - 1]))
        --p;
    // "EI" must lie wholly after the data; otherwise the answer is dropped and the fallback rules
    // run.
    if (p < data_end + 2 || !has_ei(from_bi, p - 2)) return std::nullopt;
    return RasterAnswer{bi + data_start, bi + data_end, bi + p};
}

} // namespace

void set_content_lexer(const ContentLexer* lexer) {
    // Only the pointer is kept, so the lexer must outlive its use. Release here pairs with acquire
    // in `content_lexer()`, so a thread that sees the new pointer also sees the finished object.
    // Null brings back the default.
    g_lexer.store(lexer != nullptr ? lexer : &kNullLexer, std::memory_order_release);
}

const ContentLexer& content_lexer() {
    return *g_lexer.load(std::memory_order_acquire);
}

// Gives the end of the data and the offset just after "EI". Inside the data, "EI" counts only as a
// whole token with white space or the filter's marker right before it.
std::optional<std::pair<std::size_t, std::size_t>> end_of_image(Bytes bytes, std::size_t start,
                                                                std::string_view marker) {
    if (start > bytes.size() || bytes.size() - start < 2) return std::nullopt;
    // Empty data: "EI" directly at `start` needs nothing before it.
    if (is_ei_token(bytes, start)) return std::pair{start, start + 2};
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Starting at `start + 1` keeps the byte at `k - 1` inside the searched range.
    for (std::size_t k = text.find("EI", start + 1); k != std::string_view::npos;
         k = text.find("EI", k + 1)) {
        const bool white_before = is_whitespace(bytes[k - 1]);
        // The marker must lie wholly after `start`, so bytes before the data cannot complete it.
        const bool marker_before = !marker.empty() && k - start >= marker.size() &&
                                   text.substr(k - marker.size(), marker.size()) == marker;
        if (!white_before && !marker_before) continue;
        if (!is_ei_token(bytes, k)) continue;
        // One white-space byte is left out as separator, so of CR LF before "EI" the CR stays in
        // the data. After a marker nothing is removed: "4A>EI" gives a data end of 3, with ">"
        // kept.
        return std::pair{white_before ? k - 1 : k, k + 2};
    }
    return std::nullopt;
}

InlineImageRead inline_image(Bytes bytes, std::size_t bi, std::size_t after_bi,
                             const ContentLexer& lexer) {
    bi = std::min(bi, bytes.size());
    // `bi` has to be limited first, because `std::clamp` is undefined when its lower bound exceeds
    // the upper one.
    after_bi = std::clamp(after_bi, bi, bytes.size());

    // The dictionary, with the object parser; keys as written.
    quorvant_cos::parser::Lexer lx(bytes, after_bi);
    Dict dict;
    std::optional<std::size_t> failed_at;
    for (;;) {
        lx.skip_ws();
        if (lx.eat_keyword("ID")) break;
        const std::size_t key_at = lx.pos;
        lx.objects = 0;
        auto key = lx.object_depth(0);
        const auto key_name = key ? key->as_name() : std::nullopt;
        if (!key_name) {
            failed_at = key_at;
            break;
        }
        lx.objects = 0;
        auto value = lx.object_depth(0);
        if (!value) {
            // A bad value is reported at its key, so the later search for "EI" begins before the
            // whole broken entry.
            failed_at = key_at;
            break;
        }
        dict.set(std::string(*key_name), std::move(*value));
    }

    if (failed_at && *failed_at >= bytes.size()) {
        // The bytes ran out inside the dictionary: the entries read so far are returned with no
        // data, and the result is not marked as a fallback.
        return {InlineImage{std::move(dict), {}}, bytes.size(), false};
    }

    if (const auto answer = ask_rasteriser(bytes, bi, lexer)) {
        // The dictionary is unusable but the end is known, so the caller gets no image, only the
        // place to read on from.
        if (failed_at) return {std::nullopt, answer->end, false};
        std::size_t data_end = answer->data_end;
        std::vector<std::uint8_t> data;
        if (answer->data_start <= data_end && data_end <= bytes.size()) {
            // A white-space byte that separates the data from "EI" is not data.
            if (has_ei(bytes, data_end) && data_end > answer->data_start &&
                is_whitespace(bytes[data_end - 1])) {
                --data_end;
            }
            data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(answer->data_start),
                        bytes.begin() + static_cast<std::ptrdiff_t>(data_end));
        }
        return {InlineImage{std::move(dict), std::move(data)}, answer->end, false};
    }

    if (failed_at) {
        // This search only finds where to resume; no image is returned, and without an "EI" the
        // rest of the bytes is passed over.
        const auto found = end_of_image(bytes, *failed_at, {});
        return {std::nullopt, found ? found->second : bytes.size(), true};
    }

    // One byte after "ID" separates it from the data, whatever its value.
    const std::size_t start = std::min(lx.pos + 1, bytes.size());
    // The order matters: a computed length is checked against the most evidence, and the search,
    // which always answers, comes last. So `found` is set from here on.
    std::optional<Found> found = by_computed_length(bytes, dict, start);
    if (!found) found = by_declared_length(bytes, dict, start);
    if (!found) found = by_search(bytes, dict, start);
    std::vector<std::uint8_t> data(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(found->data_end));
    return {InlineImage{std::move(dict), std::move(data)}, found->end, true};
}

} // namespace quorvant_content
