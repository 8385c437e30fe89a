#pragma once
// The measurement annotations of a document read back, and their CSV export.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quorvant_measure/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_measure {

inline constexpr std::uint64_t kMaxListedEntries = 100'000;  // /Annots entries, all pages
inline constexpr std::uint64_t kMaxListedBytes = 32u << 20;  // kept measurement data

struct Measurement {
    std::string name;    // /NM
    std::string author;  // /T
    std::string label;   // "QVMeasureLabel"
    std::vector<Point> points;
    Scale scale;
    Reading reading;  // computed again from the points; the stored value is not trusted
    std::uint64_t page = 0;
    std::uint64_t index = 0;  // in the page's /Annots
    friend bool operator==(const Measurement&, const Measurement&) = default;
};

// A dimension annotation that could not be read, with the reason.
struct Unsupported {
    std::string message;
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
};

struct Listing {
    std::vector<Measurement> measurements;  // page order, then /Annots order
    std::vector<Unsupported> unsupported;
    bool truncated = false;  // a limit stopped the walk
    friend bool operator==(const Listing&, const Listing&) = default;
};

Result<Measurement> read_measurement(const quorvant_cos::document::Document& doc,
                                     const quorvant_cos::object::Dict& annot, MeasureKind kind,
                                     std::uint64_t page, std::uint64_t index);
// Never fails: what cannot be read is listed as unsupported or skipped.
Listing list(const quorvant_cos::document::Document& doc);
// "Page,Index,Type,Value,Unit,Label,Author,Scale" and one CR LF line per measurement.
std::string csv(std::span<const Measurement> measurements);

}  // namespace quorvant_measure
