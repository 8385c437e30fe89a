// `qv-bench parse FILE...`: reads every indirect object whose header stands in the raw bytes,
// decodes the streams whose filters the syntax layer decodes, and writes and re-reads every
// object, counting values that do not come back the same.
//
//   objects=N streams=N decoded=BYTES roundtrip_mismatch=N decode_errors=N ms=T

#include "bench.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(QV_HAVE_QUORVANT_COS)
#include "quorvant_cos/parser.hpp"
#include "quorvant_cos/writer.hpp"
// Stream decoding lands in the library separately; count decodes only once it is there.
#if __has_include("quorvant_cos/budget.hpp") && __has_include("quorvant_filters/filters.hpp")
#include "quorvant_filters/filters.hpp"
// Without this macro the decoding block in parse_file is compiled out, and decoded and
// decode_errors are reported as 0.
#define QV_PARSE_DECODES 1
#endif
#endif

namespace qv_bench {
namespace {

#if defined(QV_HAVE_QUORVANT_COS)

using namespace quorvant_cos;
using object::Object;
using object::ObjectKind;

// Equal except for what the writer normalises on purpose: an integral (or non-finite) real
// written as an integer, and a literal string with many non-text bytes written in hexadecimal.
bool same_modulo_normalisation(const Object& a, const Object& b) {
    // Everything below sees only values that differ, and decides whether the difference is an
    // allowed one. The test has a direction: a is the value before writing, b the one read back.
    if (a == b) return true;
    // Handled before the kinds are compared, because a real that came back as an integer has a
    // different kind on each side.
    if (auto* d = std::get_if<double>(&a.value)) {
        auto* i = std::get_if<std::int64_t>(&b.value);
        if (!i) return false;
        if (!std::isfinite(*d)) return *i == 0;
        // The range is tested before the cast, since converting a double too large for the integer
        // type is undefined. So 3.0 matches 3, while 3.5 and 3000000000.0 match nothing.
        return *d == std::trunc(*d) && std::fabs(*d) <= 2147483647.0 &&
               static_cast<std::int64_t>(*d) == *i;
    }
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case ObjectKind::String:
        // Accepts only literal to hexadecimal with the same bytes; the reverse counts as a
        // difference.
        return a.as_string()->bytes == b.as_string()->bytes && !a.as_string()->hex &&
               b.as_string()->hex;
    case ObjectKind::Array: {
        const auto& x = *a.as_array();
        const auto& y = *b.as_array();
        if (x.size() != y.size()) return false;
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (!same_modulo_normalisation(x[k], y[k])) return false;
        }
        return true;
    }
    case ObjectKind::Dictionary:
    case ObjectKind::Stream: {
        bool stream = a.kind() == ObjectKind::Stream;
        // Stream data must match exactly; only the dictionary gets the tolerant comparison.
        if (stream && !(a.as_stream()->data == b.as_stream()->data)) return false;
        const auto& x = stream ? a.as_stream()->dict : *a.as_dict();
        const auto& y = stream ? b.as_stream()->dict : *b.as_dict();
        if (x.size() != y.size()) return false;
        // Entries are compared by position, so the same keys in another order count as a
        // difference.
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (x.entries()[k].first != y.entries()[k].first ||
                !same_modulo_normalisation(x.entries()[k].second, y.entries()[k].second)) {
                return false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

std::optional<std::string> parse_file(const Args&, const std::string& file, Fields& fields) {
    auto image = read_file_bytes(file);
    if (!image) return "cannot read the file";
    auto start = now_ms();
    std::string_view text(reinterpret_cast<const char*>(image->data()), image->size());
    // One instance serves every parse of this image. The re-read below works on another buffer and
    // passes null instead.
    parser::EndstreamOffsets ends;
    std::size_t objects = 0, streams = 0, mismatch = 0, decode_errors = 0;
    std::uint64_t decoded = 0;
    std::vector<std::uint8_t> once, twice;
    for (std::size_t at : quorvant_cos::parser::object_header_offsets(text)) {
        auto parsed = parser::parse_indirect_in(*image, image, at, parser::no_length, &ends);
        // A header whose object does not parse is skipped and shows up in none of the counts.
        if (!parsed) continue;
        ++objects;
        const Object& value = parsed->second;
        if (const auto* s = value.as_stream()) {
            ++streams;
#if defined(QV_PARSE_DECODES)
            auto chain = s->readable_filters();
            // An empty chain stays decodable, so an unfiltered stream is counted too. One filter
            // that cannot be decoded rules the stream out without adding a decode error.
            bool decodable = chain.has_value();
            if (chain) {
                for (const auto& [f, p] : *chain)
                    decodable = decodable && f.decodable();
            }
            if (decodable) {
                // The limit of 2^30 bytes (1 GiB) applies to each stream, not to the file's total.
                auto data = s->decoded_within(std::size_t{1} << 30);
                if (data) {
                    decoded += data->size();
                } else {
                    ++decode_errors;
                }
            }
#else
            (void)s;
#endif
        }
        // Emptied for each object because the re-read starts at offset 0 and must find the current
        // object there; clearing keeps the capacity for the next one.
        once.clear();
        twice.clear();
        writer::write_indirect(parsed->first.num, parsed->first.generation, value, once);
        auto again = parser::parse_indirect_in(once, nullptr, 0, parser::no_length, nullptr);
        if (!again) {
            // Leaves the iteration here, so an object adds at most one to the mismatches.
            ++mismatch;
            continue;
        }
        writer::write_indirect(again->first.num, again->first.generation, again->second, twice);
        // Three things must hold: the second writing gives the same bytes as the first, the object
        // and generation numbers survive, and the value matches. The byte test alone would miss a
        // loss that happens in the first writing and then stays stable.
        if (once != twice || again->first != parsed->first ||
            !same_modulo_normalisation(value, again->second)) {
            ++mismatch;
        }
    }
    fields.emplace_back("objects", std::to_string(objects));
    fields.emplace_back("streams", std::to_string(streams));
    fields.emplace_back("decoded", std::to_string(decoded));
    fields.emplace_back("roundtrip_mismatch", std::to_string(mismatch));
    fields.emplace_back("decode_errors", std::to_string(decode_errors));
    // The time excludes reading the file, and the cast drops the fraction: 12.9 is reported as 12.
    fields.emplace_back("ms", std::to_string(static_cast<long>(now_ms() - start)));
    return std::nullopt;
}

#else

// Same signature as the full version, so the registration below compiles in either build; here
// every file yields this error.
std::optional<std::string> parse_file(const Args&, const std::string&, Fields&) {
    return "built without quorvant_cos";
}

#endif

const Registrar kParse{
    {.name = "parse", .usage = "FILE...", .run_file = parse_file, .report_rss = true}};

} // namespace
} // namespace qv_bench
