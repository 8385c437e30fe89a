/*
 * Walks the /Annots of the pages, turns dimension annotations into measurements and writes
 * measurements out as CSV. The walk picks candidates by their intent name and hands each to the
 * reader, which takes the scale and vertices from the file and computes the value anew. A
 * candidate that can't be read becomes an entry with its reason, and the walk goes on. Two running
 * totals, entries seen and bytes kept, span the pages and end the walk early. The CSV step works
 * from the finished measurements alone and needs no document.
 */
#include "quorvant_measure/listing.hpp"

#include <charconv>
#include <limits>
#include <set>

#include "common.hpp"
#include "quorvant_annot/types.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_measure/measurement.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_measure {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

namespace {

// Two numbers per point, so 4096 for 2048 points.
constexpr std::size_t kMaxVertexNumbers = 2 * kMaxPoints;

const Dict* dict_of(const Object& value) {
    if (const auto* d = value.as_dict()) return d;
    if (const auto* s = value.as_stream()) return &s->dict;
    return nullptr;
}

// Goes by /IT alone. Without one of these three names the annotation is skipped silently by the
// walk and not reported as unsupported.
std::optional<MeasureKind> kind_of(const Dict& annot) {
    const Object* it = annot.get("IT");
    const auto n = it ? it->as_name() : std::nullopt;
    if (!n) return std::nullopt;
    if (*n == "LineDimension") return MeasureKind::Distance;
    if (*n == "PolyLineDimension") return MeasureKind::Perimeter;
    if (*n == "PolygonDimension") return MeasureKind::Area;
    return std::nullopt;
}

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    // Compares against the room left, because a + b could already have wrapped.
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// An estimate of the memory a measurement keeps: 16 bytes for the two doubles of a point plus the
// text lengths. Three points and 10 bytes of text weigh 58. The texts of the reading aren't
// counted.
std::uint64_t weight(const Measurement& m) {
    std::uint64_t w = 16 * static_cast<std::uint64_t>(m.points.size());
    for (const std::string* s :
         {&m.name, &m.author, &m.label, &m.scale.unit, &m.scale.area_unit, &m.scale.ratio})
        w = add_sat(w, s->size());
    return w;
}

// A spreadsheet would run a field that starts like a formula; the apostrophe keeps it text.
bool needs_guard(std::string_view text) {
    if (text.empty()) return false;
    // Tested before trimming, which would remove a leading tab or carriage return. Other leading
    // space is looked through, so " =1" is guarded as well.
    if (text.front() == '\t' || text.front() == '\r') return true;
    const std::string_view rest = detail::trim(text);
    if (rest.empty()) return false;
    const char c = rest.front();
    return c == '=' || c == '+' || c == '-' || c == '@';
}

// Inner quotes are doubled, so a"b becomes "a""b". The apostrophe goes inside the quotes and so is
// part of the field's text.
void quoted(std::string& out, std::string_view text) {
    out += '"';
    if (needs_guard(text)) out += '\'';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The largest value stays as it is, since adding 1 would wrap it to 0.
std::string one_based(std::uint64_t v) {
    return std::to_string(v == std::numeric_limits<std::uint64_t>::max() ? v : v + 1);
}

}  // namespace

Result<Measurement> read_measurement(const Doc& doc, const Dict& annot, MeasureKind kind,
                                     std::uint64_t page, std::uint64_t index) {
    const Object* measure = annot.get("Measure");
    if (!measure) return std::unexpected(invalid("measurement has no scale"));
    auto scale = Scale::read(doc, *measure);
    if (!scale) return std::unexpected(scale.error());
    const Object* vertices = annot.get(kind == MeasureKind::Distance ? "L" : "Vertices");
    if (!vertices) return std::unexpected(invalid("measurement has no vertices"));
    const auto resolved = doc.resolve(*vertices);
    const auto* items = resolved->as_array();
    if (!items) return std::unexpected(invalid("invalid measurement vertices"));
    // An odd count must stop here: the loop below takes numbers in pairs and would read past the
    // end.
    if (items->size() % 2 != 0 || items->size() > kMaxVertexNumbers)
        return std::unexpected(invalid("invalid measurement vertex count"));
    Measurement m;
    m.points.reserve(items->size() / 2);
    for (std::size_t i = 0; i < items->size(); i += 2) {
        Point p;
        for (std::size_t k = 0; k < 2; ++k) {
            // Single coordinates may be references too, so each is resolved before it is read as a
            // number.
            const auto item = doc.resolve((*items)[i + k]);
            const auto v = item->as_f64();
            if (!v) return std::unexpected(invalid("invalid vertex"));
            (k == 0 ? p.first : p.second) = *v;
        }
        m.points.push_back(p);
    }
    // Must come before the reading, which gives zero for too few points instead of an error.
    if (auto v = validate_geometry(kind, m.points); !v) return std::unexpected(v.error());
    // Deltas and angles in the axes of the page as shown.
    int rotation = 0;
    if (const auto found = quorvant_measure::page(doc, page)) {
        // The remainder keeps its sign, so /Rotate -90 becomes 270 and 450 becomes 90. If the page
        // isn't found, the rotation stays 0.
        const auto r = found->first.integer("Rotate").value_or(0) % 360;
        rotation = static_cast<int>(r < 0 ? r + 360 : r);
    }
    auto measured = reading(kind, m.points, *scale, rotation);
    if (!measured) return std::unexpected(measured.error());
    // Moved only now, because the reading above still needed the scale.
    m.scale = std::move(*scale);
    m.reading = std::move(*measured);
    m.name = text(annot, "NM");
    m.author = text(annot, "T");
    m.label = text(annot, quorvant_annot::types::keys::kMeasureLabel);
    m.page = page;
    m.index = index;
    return m;
}

Listing list(const Doc& doc) {
    Listing out;
    std::set<ObjRef> visited;
    std::uint64_t entries = 0, bytes = 0;
    const auto pages = quorvant_model::pages(doc);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const Object* annots = pages[p].dict.get("Annots");
        if (!annots) continue;
        const auto resolved = doc.resolve(*annots);
        const auto* items = resolved->as_array();
        if (!items) continue;
        for (std::size_t i = 0; i < items->size(); ++i) {
            // Counts entries of every sort, before any of them is examined, so a long list of
            // other annotations reaches the limit as well.
            if (++entries > kMaxListedEntries) {
                out.truncated = true;
                return out;
            }
            const Object& item = (*items)[i];
            // An annotation referenced twice, on one page or on two, is listed once, at its first
            // place. Dictionaries written directly in the array have no reference to compare and
            // are taken each time.
            if (const auto ref = item.as_ref())
                if (!visited.insert(*ref).second) continue;
            const auto element = doc.resolve(item);
            const Dict* dict = dict_of(*element);
            if (!dict) continue;
            const auto kind = kind_of(*dict);
            if (!kind) continue;
            auto m = read_measurement(doc, *dict, *kind, p, i);
            if (!m) {
                out.unsupported.push_back({m.error().message(), p, i});
                continue;
            }
            bytes = add_sat(bytes, weight(*m));
            // The measurement that crosses the limit is dropped; those before it stay in the
            // result.
            if (bytes > kMaxListedBytes) {
                out.truncated = true;
                return out;
            }
            out.measurements.push_back(std::move(*m));
        }
    }
    return out;
}

// Page and index are written counting from 1, and the index is the place among all entries of
// /Annots, so rows may skip numbers. The value goes out unquoted with all its digits, not rounded
// to the scale's precision: page 0, index 4 and 12.5 mm start a row with 1,5,distance,12.5,"mm".
std::string csv(std::span<const Measurement> measurements) {
    std::string out = "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n";
    for (const Measurement& m : measurements) {
        out += one_based(m.page);
        out += ',';
        out += one_based(m.index);
        out += ',';
        out += name(m.reading.kind);
        out += ',';
        out += detail::shortest_plain(m.reading.value);
        out += ',';
        quoted(out, m.reading.unit);
        out += ',';
        quoted(out, m.label);
        out += ',';
        quoted(out, m.author);
        out += ',';
        quoted(out, m.scale.ratio);
        out += "\r\n";
    }
    return out;
}

}  // namespace quorvant_measure
