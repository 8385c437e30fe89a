#include "quorvant_cos/document/resolved_index.hpp"

#include <algorithm>
#include <variant>

#include "document/reader.hpp"
#include "document/scan.hpp"
#include "document/xref_rows.hpp"
#include "quorvant_cos/document/document.hpp"

namespace quorvant_cos::document {

namespace {

// The most numbers a listing holds (as many as the chain's compact reading takes entries): a
// longer one is not made, and the file's own chain is read.
constexpr std::uint64_t kMostResolvedNumbers = 2'000'000;

// How much larger than the entries listed a dense listing may grow: numbering with wide gaps
// would otherwise cost memory for numbers no section names.
constexpr std::uint64_t kResolvedSparseFactor = 2;
constexpr std::uint64_t kResolvedSparseSlack = 1024;

// Row `i` of range `r` of a stream section, read as the section's own lookup reads it.
std::optional<XrefEntry> resolved_stream_row(const XrefSection& s, const XrefRange& r,
                                             std::uint32_t i) {
    return xref_rows::stream_row(s, r.position + std::uint64_t{i} * r.stride);
}

bool resolved_digits(const std::uint8_t* p, unsigned n, std::uint64_t& out) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(p[i] - '0');
    }
    out = v;
    return true;
}

// Row `i` of range `r` of a classic table. A row in the standard's 20-byte form ("nnnnnnnnnn
// ggggg n" and an end of line) is read here; any other falls to the section's own lookup.
std::optional<XrefEntry> resolved_table_row(const XrefSection& s, const XrefRange& r,
                                            std::uint32_t i, FileBytes file) {
    const std::uint64_t pos = r.position + std::uint64_t{i} * r.stride;
    if (pos <= file.size() && file.size() - pos >= 19) {
        const std::uint8_t* p = file.data() + pos;
        std::uint64_t off = 0, gen = 0;
        if (p[10] == ' ' && p[16] == ' ' && (p[17] == 'n' || p[17] == 'f') && is_ws(p[18]) &&
            resolved_digits(p, 10, off) && resolved_digits(p + 11, 5, gen)) {
            if (p[17] == 'f') return XrefEntry::Free{clamp_u16(gen)};
            if (off == 0) return std::nullopt;
            return XrefEntry::InUse{clamp_u16(gen), off};
        }
    }
    return s.lookup(r.first + i, file);
}

}  // namespace

std::optional<ChainShape> chain_shape(FileBytes file) { return reader::chain_shape(file); }

std::optional<ResolvedIndex> resolved_index(const Document& doc) {
    if (!doc.repair_notes().empty() || !doc.doubtful().empty() || doc.header_offset() != 0 ||
        !doc.edits().empty())
        return std::nullopt;
    const auto* chain = std::get_if<XrefIndex::Sections>(&doc.xref().value);
    if (!chain || chain->sections.empty()) return std::nullopt;
    const FileBytes file = doc.file_bytes();

    ResolvedIndex out;
    std::uint64_t numbers = 0;  // one past the highest number any section lists
    for (const auto& rs : chain->sections) {
        if (rs.xref_stm || rs.section.renumbered) return std::nullopt;
        for (const auto& r : rs.section.ranges) {
            out.chain_entries += r.count;
            if (r.count > 0) numbers = std::max(numbers, std::uint64_t{r.first} + r.count);
        }
    }
    out.sections = chain->sections.size();
    const auto size = doc.trailer().integer("Size");
    if (!size || *size < 1) return std::nullopt;
    out.size = static_cast<std::uint64_t>(*size);
    // A /Size below the numbers listed sends a reader of the chain to repair the file.
    if (numbers == 0 || out.size < numbers || out.size > kMostResolvedNumbers) return std::nullopt;
    if (numbers > kResolvedSparseFactor * out.chain_entries + kResolvedSparseSlack ||
        out.size > kResolvedSparseFactor * numbers + kResolvedSparseSlack)
        return std::nullopt;

    const auto n_numbers = static_cast<std::size_t>(numbers);
    out.entries.assign(n_numbers, XrefEntry(XrefEntry::Free{}));
    // 1: a section listed the number; 2: a compressed row names it as its object stream.
    std::vector<std::uint8_t> marks(n_numbers, 0);
    constexpr std::uint8_t kListed = 1, kHoldsObjects = 2;
    // Newest section first: the first entry met for a number is its current one. Rows an older
    // entry hides are read too, since a reader of the chain reads (and checks) all of them.
    for (const auto& rs : chain->sections) {
        const XrefSection& section = rs.section;
        for (const auto& r : section.ranges) {
            for (std::uint32_t i = 0; i < r.count; ++i) {
                const auto e = section.data ? resolved_stream_row(section, r, i)
                                            : resolved_table_row(section, r, i, file);
                // A row that reads as no entry (an unknown type, an in-use offset of 0, a row
                // past the stream's data) is one where readers of the chain go different ways.
                if (!e) return std::nullopt;
                if (const auto* u = e->in_use(); u && u->offset >= file.size())
                    return std::nullopt;
                if (const auto* c = e->compressed()) {
                    if (c->stream >= numbers) return std::nullopt;
                    marks[c->stream] |= kHoldsObjects;
                }
                const std::uint32_t num = r.first + i;
                if (!(marks[num] & kListed)) {
                    marks[num] |= kListed;
                    out.entries[num] = *e;
                    ++out.listed;
                }
            }
        }
    }
    if (!(marks[0] & kListed)) {
        out.entries[0] = XrefEntry::Free{65535};
    } else if (!out.entries[0].is_free()) {
        return std::nullopt;
    }
    for (std::size_t n = 0; n < n_numbers; ++n) {
        if ((marks[n] & kHoldsObjects) && !out.entries[n].in_use()) return std::nullopt;
    }
    return out;
}

}  // namespace quorvant_cos::document
