/*
 * Reads a PDF's cross-reference chain into an index and, for damaged files, scans for object
 * headers. read_xref_chain starts at the last "startxref", follows /Prev from newest to oldest and
 * has two passes: the compact one keeps ranges and looks entries up on demand, and the eager one
 * decodes entries into maps when the compact one fails or does not fit. Both keep the newest
 * trailer and let newer sections win. The eager budget is drawn down across the sections, and
 * conflicting numbers are handed back with the chain.
 */
#include "document/reader.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_set>

#include "document/scan.hpp"
#include "quorvant_cos/parser.hpp"

namespace quorvant_cos::document::reader {

namespace {

using parser::Lexer;

// An Integer, or a Real with an integral value.
std::optional<std::int64_t> integral(const Object* o) {
    if (!o) return std::nullopt;
    return o->as_int();
}

void place(std::vector<EntryMap::Item>& items, std::uint32_t num, XrefEntry e) {
    items.emplace_back(num, e);
}

// Sorts a section's items by number; for a repeated number the first stays and a different
// repeat puts the number on the conflict list (ISO 32000-1 §7.5.4 allows one entry per number).
EntryMap finish_section(std::vector<EntryMap::Item>& items,
                        std::vector<std::uint32_t>& conflicts) {
    // The sort must be stable: equal numbers stay in the order they were read, which is what makes
    // "the first stays" true below.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<EntryMap::Item> out;
    out.reserve(items.size());
    for (auto& it : items) {
        if (!out.empty() && out.back().first == it.first) {
            // An identical repeat is dropped silently. Object 5 given twice at offset 300 is no
            // conflict; given at 300 and then 700 it keeps 300 and is reported.
            if (!(out.back().second == it.second)) conflicts.push_back(it.first);
            continue;
        }
        out.push_back(it);
    }
    // Emptied so that the caller can fill the same vector for the next section.
    items.clear();
    return EntryMap::from_items_first_wins(std::move(out));
}

// ---- classic tables (ISO 32000-1 §7.5.4) ----

struct TableState {
    // compact
    XrefSection section;
    bool uniform = true;
    bool fits = true;
};

// Reads the object after the "trailer" keyword. If it parses as a stream, the stream's dictionary
// serves as the trailer; another kind of object is an error.
Result<Dict> read_trailer(Lexer& lx) {
    auto obj = lx.object_depth(0);
    if (!obj) return std::unexpected(obj.error());
    if (const Dict* d = obj->as_dict()) return *d;
    if (const Stream* s = obj->as_stream()) return s->dict;
    return std::unexpected(CosError::syntax("trailer is not a dictionary", lx.pos));
}

// A generation that cannot be parsed or exceeds 32 bits becomes 0, so a damaged generation does
// not cost the whole table.
std::uint16_t gen_of(FileBytes tok) {
    const auto g = parse_u64(tok);
    return g && *g <= 0xffffffffULL ? clamp_u16(*g) : std::uint16_t{0};
}

// When fits is false the other fields may be incomplete, since read_table can return before it
// reaches the trailer; the compact caller then drops the result.
struct TableResult {
    Dict trailer;
    XrefSection section;  // compact form
    bool fits = true;
};

// Reads a classic table whose "xref" keyword the lexer has just taken. The compact form
// (items == nullptr) records ranges; the eager form decodes every entry into `items`.
Result<TableResult> read_table(const ChainSource& src, std::uint64_t offset, Lexer& lx,
                               std::vector<EntryMap::Item>* items,
                               std::vector<std::uint32_t>* conflicts,
                               std::vector<std::string>* notes, EagerBudget* budget) {
    // The compact form passes null for conflicts, notes and budget as well. The eager form must
    // pass all of them, because they are used below without a check.
    const bool compact = items == nullptr;
    const FileBytes file = src.bytes();
    TableResult res;
    bool uniform = true;
    for (;;) {
        lx.skip_ws();
        if (lx.eat_keyword("trailer")) {
            res.trailer = QV_TRY(read_trailer(lx));
            break;
        }
        // Both numbers of a subsection header must be true Integers; a Real such as 6.0 is refused
        // here, even though as_int would convert it.
        auto a = lx.object_depth(0);
        std::optional<Object> b;
        if (a) {
            auto bb = lx.object_depth(0);
            if (bb) b = std::move(*bb);
        }
        if (!a || !b || a->kind() != Object::Kind::Integer ||
            b->kind() != Object::Kind::Integer)
            return std::unexpected(CosError::syntax("bad xref subsection header", lx.pos));
        const std::int64_t first = *a->as_int();
        const std::int64_t count = *b->as_int();
        // first and count are bounded before they are added, so the sum cannot overflow. Numbers
        // may run up to 4294967295: first 4294967295 with count 1 passes, and with count 2 it
        // fails.
        if (first < 0 || first > 0xffffffffLL || count < 0 || count > 10'000'000 ||
            first + count > 0x100000000LL)
            return std::unexpected(CosError::syntax("invalid xref object range", lx.pos));
        // This looks ahead at the first rows without moving the lexer, so the loop below still
        // reads them from the start.
        const std::uint32_t start = subsection_start(file, src.header_offset, lx.pos,
                                                     static_cast<std::uint32_t>(first), count);
        if (start != first) {
            if (compact) {
                res.section.renumbered = true;
            } else {
                notes->push_back(fmt::format(
                    "xref subsection at {} is numbered from 1 but begins with object 0's "
                    "entry; read from 0",
                    offset));
            }
        }
        if (compact) {
            res.section.entry_count += static_cast<std::uint64_t>(count);
            if (res.section.entry_count > kCompactMaxEntries) {
                // Too large for the compact form: the chain reads eagerly instead.
                res.fits = false;
                return res;
            }
        } else {
            // The claimed count is charged before a row is read, so a table that announces too
            // many entries is refused at once.
            if (static_cast<std::uint64_t>(count) > budget->entries_left)
                return std::unexpected(
                    CosError::syntax("cross-reference data exceeds the reading budget", offset));
            budget->entries_left -= static_cast<std::uint64_t>(count);
        }
        std::uint64_t first_pos = 0, prev_pos = 0, stride = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint32_t num = static_cast<std::uint32_t>(start + i);
            lx.skip_ws();
            const std::size_t entry_pos = lx.pos;
            const auto off_tok = lx.token();
            lx.skip_ws();
            const auto gen_tok = lx.token();
            lx.skip_ws();
            const auto kind_tok = lx.token();
            // A row must end in a one-byte kind. A wrong count usually shows up here, when the
            // words of the next subsection or the trailer are taken for a row.
            if (kind_tok.size() != 1)
                return std::unexpected(CosError::syntax("bad xref entry", lx.pos));
            const std::uint8_t kind = kind_tok[0];
            bool is_entry = false;
            if (kind == 'n') {
                const auto off = parse_u64(off_tok);
                if (!off) return std::unexpected(CosError::syntax("bad xref entry", lx.pos));
                // An in-use row at offset 0 points nowhere and yields no entry. For object 0 that
                // is accepted; for another number the eager form reports a conflict, while the
                // compact form, which has no conflict list, gives up.
                if (*off == 0) {
                    if (num != 0) {
                        if (compact) res.fits = false;
                        else conflicts->push_back(num);
                    }
                } else {
                    is_entry = true;
                    if (!compact) place(*items, num, XrefEntry::InUse{gen_of(gen_tok), *off});
                }
            } else if (kind == 'f') {
                is_entry = true;
                if (!compact) place(*items, num, XrefEntry::Free{gen_of(gen_tok)});
            } else {
                return std::unexpected(CosError::syntax("bad xref entry", lx.pos));
            }
            if (compact) {
                // A range stores a first position and one stride, so rows must be evenly spaced.
                // Rows at 1000, 1020 and 1040 give stride 20; a third row at 1041 clears uniform
                // and leaves the table to the eager pass.
                if (i > 0) {
                    if (entry_pos <= prev_pos) {
                        uniform = false;
                    } else {
                        const std::uint64_t d = entry_pos - prev_pos;
                        if (i == 1) stride = d;
                        else if (d != stride) uniform = false;
                    }
                } else {
                    first_pos = entry_pos;
                }
                prev_pos = entry_pos;
                // Rows that yielded no entry do not raise highest, which is later compared with
                // the trailer's /Size.
                if (is_entry) {
                    res.section.highest = std::max(res.section.highest, num);
                    res.section.has_entries = true;
                }
            }
        }
        if (compact && count > 0) {
            // Ranges must ascend without overlap, but they may touch: after numbers 0 to 2, a
            // subsection starting at 3 is accepted and one starting at 2 is not.
            if (!res.section.ranges.empty()) {
                const auto& last = res.section.ranges.back();
                if (std::uint64_t{start} < std::uint64_t{last.first} + last.count)
                    uniform = false;
            }
            // A single row has no second one to measure a stride against, so 1 stands in for it.
            res.section.ranges.push_back(XrefRange{first_pos, count == 1 ? 1 : stride, start,
                                                   static_cast<std::uint32_t>(count)});
        }
    }
    // Uneven spacing is judged only after the trailer, so a syntax error later in the table is
    // still reported as an error and not as a poor fit.
    if (!uniform) res.fits = false;
    return res;
}

// ---- cross-reference streams (ISO 32000-1 §7.5.8) ----

struct StreamHead {
    Stream stream;
    unsigned w[3] = {0, 0, 0};
    std::uint64_t row = 0;
    // The pairs are kept as read, signed and unchecked; both stream readers pass them through
    // pair_ok before use.
    std::vector<std::pair<std::int64_t, std::int64_t>> index;
};

// Does the checks that the compact and eager stream readers share: the object must be a stream of
// /Type /XRef with usable /W widths. It does not decode the data.
Result<StreamHead> stream_head(const ChainSource& src, std::uint64_t x) {
    const FileBytes file = src.bytes();
    auto parsed = QV_TRY(parser::parse_indirect_in(
        file, src.image, static_cast<std::size_t>(std::min<std::uint64_t>(x, SIZE_MAX)),
        parser::no_length, nullptr));
    const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(x, SIZE_MAX));
    Stream* s = parsed.second.as_stream_mut();
    if (!s) return std::unexpected(CosError::syntax("expected xref table or stream", at));
    const auto type = s->dict.name("Type");
    if (!type || *type != "XRef")
        return std::unexpected(CosError::syntax("stream at startxref is not /Type /XRef", at));
    const Object* w = s->dict.get("W");
    const Array* wa = w ? w->as_array() : nullptr;
    if (!wa || wa->size() < 3)
        return std::unexpected(CosError::syntax("xref stream /W invalid", at));
    StreamHead h;
    // Widths are held between 0 and 8 so that a field fits the 64 bits that be returns. A width
    // that is not a number counts as 0, and items of /W after the third are ignored.
    for (int i = 0; i < 3; ++i) {
        const auto v = (*wa)[static_cast<std::size_t>(i)].as_int();
        h.w[i] = v ? static_cast<unsigned>(std::clamp<std::int64_t>(*v, 0, 8)) : 0u;
    }
    h.row = std::uint64_t{h.w[0]} + h.w[1] + h.w[2];
    // The readers divide the data size by the row width, so a width of 0 has to stop here.
    if (h.row == 0) return std::unexpected(CosError::syntax("xref stream row width 0", at));
    const Object* idx = s->dict.get("Index");
    if (const Array* ia = idx ? idx->as_array() : nullptr) {
        // Items that are not numbers are left out before pairing, and an odd one at the end is
        // ignored: [0 5 9] gives the single pair (0, 5).
        std::vector<std::int64_t> nums;
        for (const auto& e : *ia)
            if (auto v = e.as_int()) nums.push_back(*v);
        for (std::size_t i = 0; i + 1 < nums.size(); i += 2) h.index.emplace_back(nums[i], nums[i + 1]);
    } else {
        // Without an /Index array the rows number the objects from 0 up to /Size. A missing or
        // negative /Size gives a count of 0 and so no rows.
        const auto size = s->dict.integer("Size");
        h.index.emplace_back(0, size && *size > 0 ? *size : 0);
    }
    // Moved last, because the pointers to /W and /Index above point into this stream's dictionary.
    h.stream = std::move(*s);
    return h;
}

bool pair_ok(std::int64_t first, std::int64_t count) {
    return first >= 0 && first <= 0xffffffffLL && count >= 0 && first + count <= 0x100000000LL;
}

// Reads a big-endian number of w bytes, where w must not exceed 8. The bytes 01 2C give 300, and a
// width of 0 gives 0.
std::uint64_t be(const std::uint8_t* p, unsigned w) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < w; ++i) v = (v << 8) | p[i];
    return v;
}

// Saturates instead of wrapping, so that a product which is too large cannot turn into a small
// limit when it goes through std::min.
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

std::size_t to_size(std::uint64_t v) {
    return v > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(v);
}

// Has three outcomes: an error when the stream is invalid, an empty optional when the compact form
// cannot hold it and the eager pass should read it, and otherwise the section.
Result<std::optional<CompactSection>> compact_stream(const ChainSource& src, std::uint64_t x) {
    StreamHead h = QV_TRY(stream_head(src, x));
    const std::size_t at = to_size(x);
    std::uint64_t total = 0;
    std::int64_t prev_end = -1;
    bool ordered = true;
    for (const auto& [first, count] : h.index) {
        if (!pair_ok(first, count))
            return std::unexpected(CosError::syntax("invalid xref object range", at));
        total += static_cast<std::uint64_t>(count);
        if (count == 0) continue;
        // Empty pairs are passed over. (0, 3) followed by (3, 2) is in order; (5, 2) followed by
        // (0, 3) is not and goes to the eager pass.
        if (prev_end >= 0 && first < prev_end) ordered = false;
        prev_end = first + count;
    }
    // Size and order are judged from the dictionary alone, so an unsuitable stream is given up
    // before its data is decoded.
    if (total > kCompactMaxEntries || !ordered) return std::optional<CompactSection>{};
    std::uint64_t need = 0;
    if (__builtin_mul_overflow(total, h.row, &need) || need > kCompactMaxBytes)
        return std::optional<CompactSection>{};
    const std::uint64_t limit =
        std::min({src.decode_limit, sat_mul(h.row, 8'388'607), kCompactMaxBytes});
    auto decoded = QV_TRY(h.stream.decoded_within(to_size(limit)));
    if (decoded.size() > kCompactMaxBytes) return std::optional<CompactSection>{};
    CompactSection cs;
    cs.is_stream = true;
    // The section looks rows up later, so it has to share ownership of the decoded bytes.
    auto data = std::make_shared<const std::vector<std::uint8_t>>(std::move(decoded));
    XrefSection& sec = cs.section;
    sec.data = data;
    for (int i = 0; i < 3; ++i) sec.widths[i] = static_cast<std::uint8_t>(h.w[i]);
    // Whole rows only: 23 bytes in rows of 5 make 4 rows, and the last 3 bytes are ignored.
    const std::uint64_t rows = data->size() / h.row;
    std::uint64_t used = 0;
    for (const auto& [first, count] : h.index) {
        // The pairs may claim more rows than the data holds. A pair then covers what is left, and
        // later pairs cover nothing. used never passes rows, so the subtraction cannot wrap.
        const std::uint64_t cover = std::min<std::uint64_t>(static_cast<std::uint64_t>(count),
                                                            rows - used);
        if (cover == 0) continue;
        // For a stream the range's position is a byte offset into the decoded data, not into the
        // file. With rows of 5 bytes, a second pair that follows 10 covered rows starts at byte
        // 50.
        sec.ranges.push_back(XrefRange{used * h.row, h.row, static_cast<std::uint32_t>(first),
                                       static_cast<std::uint32_t>(cover)});
        // Check every covered row: the compact form takes only rows the index can answer.
        for (std::uint64_t r = 0; r < cover; ++r) {
            const std::uint8_t* p = data->data() + (used + r) * h.row;
            // A type field of width 0 means type 1, an object in use, as the PDF standard lays
            // down.
            const std::uint64_t type = h.w[0] == 0 ? 1 : be(p, h.w[0]);
            const std::uint64_t f2 = be(p + h.w[0], h.w[1]);
            const std::uint64_t num = static_cast<std::uint64_t>(first) + r;
            // Unknown types, and in-use rows at offset 0 for numbers other than 0, have to be
            // reported as conflicts. The compact form cannot do that, so such a row hands the
            // chain to the eager pass.
            if (type > 2 || (type == 1 && f2 == 0 && num != 0))
                return std::optional<CompactSection>{};
        }
        used += cover;
        sec.entry_count += cover;
        sec.highest = std::max<std::uint32_t>(
            sec.highest, static_cast<std::uint32_t>(static_cast<std::uint64_t>(first) + cover - 1));
    }
    sec.has_entries = sec.has_any_entry();
    cs.trailer = h.stream.dict;
    return std::optional<CompactSection>{std::move(cs)};
}

// Decodes the rows into items and returns the stream's dictionary as the trailer. Unlike the
// compact reader it accepts pairs in whatever order they come, and it lists rows it cannot use as
// conflicts instead of giving up.
Result<Dict> eager_stream(const ChainSource& src, std::uint64_t x,
                          std::vector<EntryMap::Item>& items,
                          std::vector<std::uint32_t>& conflicts, EagerBudget& budget) {
    StreamHead h = QV_TRY(stream_head(src, x));
    const std::size_t at = to_size(x);
    const std::uint64_t cap = std::min(src.decode_limit, sat_mul(h.row, 8'388'607));
    const auto over_budget = [&] {
        return std::unexpected(
            CosError::syntax("cross-reference data exceeds the reading budget", at));
    };
    // A used-up budget is refused before decoding, so no further stream is inflated.
    if (budget.bytes_left == 0) return over_budget();
    // The pass as a whole may decode only so much: a crafted chain of many sections must not
    // make opening decode gigabytes.
    const bool budget_binds = budget.bytes_left < cap;
    auto decoded_r = h.stream.decoded_within(to_size(std::min(cap, budget.bytes_left)));
    if (!decoded_r) {
        if (budget_binds && decoded_r.error().kind == CosError::Kind::Decode) return over_budget();
        return std::unexpected(decoded_r.error());
    }
    auto decoded = std::move(*decoded_r);
    // The smaller value is subtracted so that the budget stops at 0 and cannot wrap.
    budget.bytes_left -= std::min<std::uint64_t>(budget.bytes_left, decoded.size());
    const std::uint64_t rows = decoded.size() / h.row;
    std::uint64_t used = 0;
    for (const auto& [first, count] : h.index) {
        if (!pair_ok(first, count))
            return std::unexpected(CosError::syntax("invalid xref object range", at));
        const std::uint64_t cover =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(count), rows - used);
        // The charge is for rows the data really holds, not for the count in the pair, so an
        // inflated /Index does not use up the budget by itself.
        if (cover > budget.entries_left)
            return std::unexpected(
                CosError::syntax("cross-reference data exceeds the reading budget", at));
        budget.entries_left -= cover;
        for (std::uint64_t r = 0; r < cover; ++r) {
            const std::uint8_t* p = decoded.data() + (used + r) * h.row;
            const std::uint64_t type = h.w[0] == 0 ? 1 : be(p, h.w[0]);
            const std::uint64_t f2 = be(p + h.w[0], h.w[1]);
            const std::uint64_t f3 = be(p + h.w[0] + h.w[1], h.w[2]);
            const auto num = static_cast<std::uint32_t>(static_cast<std::uint64_t>(first) + r);
            switch (type) {
            case 0:
                place(items, num, XrefEntry::Free{clamp_u16(f3)});
                break;
            case 1:
                // Offset 0 is no place for an object, so the row yields no entry. Its number goes
                // on the conflict list, unless it is 0.
                if (f2 != 0) place(items, num, XrefEntry::InUse{clamp_u16(f3), f2});
                else if (num != 0) conflicts.push_back(num);
                break;
            case 2:
                // Here f2 is the number of the object stream and f3 the member's index within it,
                // matching what index_object_streams builds during a rebuild.
                place(items, num, XrefEntry::Compressed{clamp_u32(f2), clamp_u32(f3)});
                break;
            default:
                conflicts.push_back(num);
                break;
            }
        }
        used += cover;
    }
    return std::move(h.stream.dict);
}

// An offset past the end becomes the end of the file, where the keyword is not found and parsing
// fails in the ordinary way.
std::size_t lexer_start(FileBytes file, std::uint64_t offset) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(offset, file.size()));
}

// ---- locating startxref ----

Result<std::uint64_t> find_startxref(FileBytes file) {
    const std::size_t len = file.size();
    // Nine is the length of "startxref"; a shorter file cannot contain it.
    if (len < 9) return std::unexpected(CosError::syntax("no startxref", len));
    // The search covers at most the last 4096 bytes: in a file of 10000 bytes it begins at 5904,
    // which is added back to the position found.
    const std::size_t window = len > 4096 ? len - 4096 : 0;
    const std::string_view hay(reinterpret_cast<const char*>(file.data()) + window, len - window);
    // The last occurrence counts, because an appended update writes its own "startxref" after the
    // older ones.
    const std::size_t found = hay.rfind("startxref");
    if (found == std::string_view::npos)
        return std::unexpected(CosError::syntax("no startxref", len));
    const std::size_t at = window + found;
    Lexer lx(file, at + 9);
    auto v = lx.object_depth(0);
    if (!v || v->kind() != Object::Kind::Integer || *v->as_int() < 0)
        return std::unexpected(CosError::syntax("bad startxref value", at));
    return static_cast<std::uint64_t>(*v->as_int());
}

// ---- following /Prev ----

// `find` looks a number up in what has been read so far.
template <class Find>
std::optional<std::uint64_t> prev_offset(const ChainSource& src, const Dict& trailer,
                                         std::uint64_t s, Find&& find,
                                         std::vector<std::string>& notes) {
    // Returns the next older section's offset, or nothing when the chain ends. A plain
    // non-negative Integer is taken as it is; a reference, which the standard does not allow for a
    // cross-reference table's trailer, is read in one of two ways, with a note.
    const Object* prev = trailer.get("Prev");
    if (!prev) return std::nullopt;
    if (prev->kind() == Object::Kind::Integer && *prev->as_int() >= 0)
        return static_cast<std::uint64_t>(*prev->as_int());
    if (auto r = prev->as_ref()) {
        const std::optional<XrefEntry> e = find(r->num);
        // The reference is followed only if the sections read so far place that object in the file
        // with the same generation.
        if (e && e->in_use() && e->in_use()->generation == r->generation) {
            const FileBytes file = src.bytes();
            auto parsed = parser::parse_indirect_in(file, src.image, to_size(e->in_use()->offset),
                                                    parser::no_length, nullptr);
            // The object found there must also carry the expected number and generation, since a
            // damaged offset may lead to a different object.
            if (parsed && parsed->first == *r && parsed->second.kind() == Object::Kind::Integer &&
                *parsed->second.as_int() >= 0) {
                const auto v = static_cast<std::uint64_t>(*parsed->second.as_int());
                notes.push_back(fmt::format(
                    "the trailer at {} gives /Prev as the reference {} {} R; reading the offset "
                    "{} it holds",
                    s, r->num, r->generation, v));
                return v;
            }
        }
        notes.push_back(fmt::format(
            "the trailer at {} gives /Prev as the reference {} {} R; reading it as offset {}", s,
            r->num, r->generation, r->num));
        // If the reference leads to no usable Integer, its object number is taken as the offset
        // itself: "/Prev 1234 0 R" is read as 1234.
        return std::uint64_t{r->num};
    }
    notes.push_back(fmt::format(
        "the trailer at {} has a /Prev that is not an offset; the sections before it are "
        "unreachable",
        s));
    // A negative number, a Real or another kind of value ends the chain here without an error, so
    // the newer sections stay usable.
    return std::nullopt;
}

// A missing, negative or non-numeric /XRefStm counts as absent and leaves no note, so the section
// is read as an ordinary one.
std::optional<std::uint64_t> xrefstm_offset(const Dict& trailer) {
    const Object* o = trailer.get("XRefStm");
    if (!o) return std::nullopt;
    const auto v = o->as_int();
    if (!v || *v < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*v);
}

bool differs(const XrefEntry& a, const XrefEntry& b) { return !(a == b); }

// ---- compact pass ----

struct CompactOutcome {
    std::optional<XrefChain> chain;  // none: abandoned
};

Result<CompactOutcome> read_compact_xref_chain(const ChainSource& src,
                                               std::vector<std::string>& caller_notes) {
    const FileBytes file = src.bytes();
    // Notes are gathered here and handed to the caller only on success. The eager pass reads the
    // chain again after a failure and would otherwise note the same things twice.
    std::vector<std::string> notes;
    std::uint64_t offset = QV_TRY(find_startxref(file));
    std::unordered_set<std::uint64_t> visited;
    XrefIndex::Sections sections;
    std::vector<Revision> revisions;
    std::optional<Dict> trailer;
    std::uint64_t entries = 0, bytes = 0;
    const CompactOutcome abandon{};
    for (;;) {
        // The offset is entered before the section is read, so a chain that returns to it stops
        // here. What was read up to then is kept; a loop is not an error.
        if (!visited.insert(offset).second || visited.size() > kMaxSections) {
            notes.push_back(fmt::format("cross-reference chain loops at offset {}; stopped", offset));
            break;
        }
        bool header_relative = false;
        auto read = read_compact_section(src, offset);
        if (!read) {
            // If junk precedes the header, offsets may count from the header instead of the start
            // of the file, so a second attempt adds the header's position. With no junk that would
            // repeat the same read.
            if (src.header_offset == 0) return std::unexpected(read.error());
            notes.push_back(fmt::format("xref at {} unreadable ({}); retrying relative to the header",
                                        offset, read.error().message()));
            read = read_compact_section(src, sat_add(offset, src.header_offset));
            if (!read) return std::unexpected(read.error());
            header_relative = true;
        }
        if (!*read) return abandon;
        CompactSection cs = std::move(**read);
        // The offset is stored as written in the file, with a flag for the shift. Whoever goes
        // back to the section must add the header offset itself, as supplement does.
        revisions.push_back(Revision{offset, cs.is_stream, header_relative});
        if (cs.section.renumbered)
            notes.push_back(fmt::format(
                "xref subsection at {} is numbered from 1 but begins with object 0's entry; "
                "read from 0",
                offset));
        entries += cs.section.entry_count;
        if (cs.section.data) bytes += cs.section.data->size();
        // The limits hold for the chain as a whole, not just for one section, so they are checked
        // again on the running sums.
        if (entries > kCompactMaxEntries || bytes > kCompactMaxBytes) return abandon;
        XrefRevisionSection rs;
        rs.section = std::move(cs.section);
        if (const auto stm = xrefstm_offset(cs.trailer)) {
            auto partner = read_compact_section(src, *stm);
            // An unreadable hybrid stream is noted and skipped, because the table can still be
            // used without it.
            if (!partner) {
                notes.push_back(fmt::format("hybrid /XRefStm at {} unreadable: {}", *stm,
                                            partner.error().message()));
            } else {
                if (!*partner) return abandon;
                XrefSection& p = (*partner)->section;
                entries += p.entry_count;
                if (p.data) bytes += p.data->size();
                if (entries > kCompactMaxEntries || bytes > kCompactMaxBytes) return abandon;
                std::vector<std::uint32_t> nums;
                p.extend_numbers(nums);
                for (std::uint32_t n : nums) {
                    const auto pe = p.lookup(n, file);
                    if (!pe) continue;
                    const auto me = rs.section.lookup(n, file);
                    // A free entry in the table may be filled from the stream. If both place the
                    // object but differ, that is a conflict, which only the eager pass can record.
                    if (me && !me->is_free() && differs(*me, *pe)) return abandon;
                }
                rs.xref_stm = std::move(p);
            }
        }
        sections.sections.push_back(std::move(rs));
        if (sections.sections.size() > kCompactMaxSections) return abandon;
        // Sections come newest first, so the first trailer met is the current one and older ones
        // do not replace it.
        if (!trailer) trailer = cs.trailer;
        // Looks from the newest section to the oldest. Within a hybrid section the stream is asked
        // when the table has no entry or a free one; if the stream has none either, the free entry
        // still ends the search.
        auto find = [&](std::uint32_t n) -> std::optional<XrefEntry> {
            for (const auto& s : sections.sections) {
                auto e = s.section.lookup(n, file);
                if ((!e || e->is_free()) && s.xref_stm) {
                    if (auto pe = s.xref_stm->lookup(n, file)) e = pe;
                }
                if (e) return e;
            }
            return std::nullopt;
        };
        const auto next = prev_offset(src, cs.trailer, offset, find, notes);
        if (!next) break;
        offset = *next;
    }
    // The chain was walked from the newest section back; the revisions are stored oldest first.
    std::reverse(revisions.begin(), revisions.end());
    if (!trailer) return std::unexpected(CosError::syntax("no trailer", 0));
    strip_trailer_keys(*trailer);
    for (const auto& rs : sections.sections) {
        sections.highest = std::max(sections.highest, rs.section.highest);
        sections.has_entries = sections.has_entries || rs.section.has_entries;
        if (rs.xref_stm) {
            sections.highest = std::max(sections.highest, rs.xref_stm->highest);
            sections.has_entries = sections.has_entries || rs.xref_stm->has_entries;
        }
    }
    const Object* size_obj = trailer->get("Size");
    const std::int64_t size = integral(size_obj).value_or(0);
    // /Size must be greater than the highest number in use by the sections: with highest 120, it
    // must be 121 or more. Otherwise the chain is left to the eager pass.
    if (size < 1 || size > 0xffffffffLL || static_cast<std::uint64_t>(size) <= sections.highest)
        return abandon;
    for (auto& n : notes) caller_notes.push_back(std::move(n));
    XrefChain chain;
    chain.trailer = std::move(*trailer);
    chain.revisions = std::move(revisions);
    chain.index = XrefIndex(std::move(sections));
    return CompactOutcome{std::move(chain)};
}

// ---- eager pass ----

Result<XrefChain> read_eager_xref_chain(const ChainSource& src, std::vector<std::string>& notes,
                                        EagerBudget budget) {
    // Merges the chain into one map in which the newest entry for a number wins. Problems with
    // single entries become conflicts, but a section that cannot be read even relative to the
    // header fails the whole pass.
    const FileBytes file = src.bytes();
    std::uint64_t offset = QV_TRY(find_startxref(file));
    std::unordered_set<std::uint64_t> visited;
    std::vector<EntryMap> maps;  // newest first
    std::vector<Revision> revisions;
    std::optional<Dict> trailer;
    XrefChain chain;
    // /XRefStm maps by stream offset; null: unreadable.
    std::map<std::uint64_t, std::shared_ptr<const EntryMap>> stm_cache;
    std::set<std::uint64_t> stm_noted;
    std::uint64_t stm_cached_entries = 0;
    std::vector<EntryMap::Item> items;
    for (;;) {
        if (!visited.insert(offset).second || visited.size() > kMaxSections) {
            notes.push_back(fmt::format("cross-reference chain loops at offset {}; stopped", offset));
            break;
        }
        std::vector<std::uint32_t> conflicts;
        bool header_relative = false;
        items.clear();
        auto read = read_section(src, offset, items, conflicts, notes, budget);
        if (!read) {
            if (src.header_offset == 0) {
                if (!maps.empty())
                    notes.push_back(fmt::format("older cross-reference section at {} is unreadable: {}",
                                                offset, read.error().message()));
                // Newer sections already read are given up too. open_as then rebuilds from object
                // headers instead of using half a chain.
                return std::unexpected(read.error());
            }
            notes.push_back(fmt::format("xref at {} unreadable ({}); retrying relative to the header",
                                        offset, read.error().message()));
            // The failed attempt may have left items and conflicts behind, which must not mix with
            // those of the second one. What it took from the budget stays spent.
            items.clear();
            conflicts.clear();
            read = read_section(src, sat_add(offset, src.header_offset), items, conflicts, notes,
                                budget);
            if (!read) return std::unexpected(read.error());
            header_relative = true;
        }
        auto [sec_trailer, is_stream] = std::move(*read);
        revisions.push_back(Revision{offset, is_stream, header_relative});
        EntryMap section = finish_section(items, conflicts);
        if (const auto stm = xrefstm_offset(sec_trailer)) {
            auto cached = stm_cache.find(*stm);
            if (cached != stm_cache.end()) {
                if (stm_noted.insert(*stm).second)
                    notes.push_back(fmt::format(
                        "hybrid /XRefStm at {} named again by the section at {}; read once", *stm,
                        offset));
                // The stream was already merged into a newer section, whose entries win in the
                // end, so it is only compared with this table and not merged again. A null map
                // means it could not be read.
                if (cached->second) {
                    for (const auto& [n, e] : section.items()) {
                        if (e.is_free()) continue;
                        const XrefEntry* c = cached->second->find(n);
                        if (c && differs(*c, e)) conflicts.push_back(n);
                    }
                }
            } else {
                std::vector<EntryMap::Item> stm_items;
                // Notes of the stream go to a separate list first. If it fails, one note about the
                // failure replaces them; if it succeeds, they are passed on.
                std::vector<std::string> ignored;
                auto r = read_section(src, *stm, stm_items, conflicts, ignored, budget);
                if (!r) {
                    notes.push_back(fmt::format("hybrid /XRefStm at {} unreadable: {}", *stm,
                                                r.error().message()));
                    stm_cache.emplace(*stm, nullptr);
                } else {
                    for (auto& n : ignored) notes.push_back(std::move(n));
                    auto stm_map =
                        std::make_shared<const EntryMap>(finish_section(stm_items, conflicts));
                    for (const auto& [n, e] : stm_map->items()) {
                        const XrefEntry* t = section.find(n);
                        // Only live table entries can conflict. For a table entry at 300 and a
                        // stream entry at 700 the table's stays and the number is reported.
                        if (t && !t->is_free() && differs(*t, e)) conflicts.push_back(n);
                    }
                    // The stream fills gaps and free entries: its item goes before the
                    // table's free one so that the first-wins merge keeps it.
                    std::vector<EntryMap::Item> ordered;
                    ordered.reserve(section.size() + stm_map->size());
                    for (const auto& [n, e] : stm_map->items()) {
                        const XrefEntry* t = section.find(n);
                        if (!t || t->is_free()) ordered.emplace_back(n, e);
                    }
                    for (const auto& it : section.items()) ordered.push_back(it);
                    section = EntryMap::from_items_first_wins(std::move(ordered));
                    // Bounds the memory held by the cache. A stream past this bound is still used
                    // but not remembered, so a later section naming it reads it again at the
                    // budget's cost.
                    if (stm_cached_entries + stm_map->size() < 8'388'608) {
                        stm_cached_entries += stm_map->size();
                        stm_cache.emplace(*stm, std::move(stm_map));
                    }
                }
            }
        }
        // Conflicts are stored with the section's offset, in the order the sections were read.
        for (std::uint32_t n : conflicts) chain.conflicts.emplace_back(offset, n);
        maps.push_back(std::move(section));
        if (!trailer) trailer = sec_trailer;
        auto find = [&](std::uint32_t n) -> std::optional<XrefEntry> {
            for (const auto& m : maps)
                if (const XrefEntry* e = m.find(n)) return *e;
            return std::nullopt;
        };
        const auto next = prev_offset(src, sec_trailer, offset, find, notes);
        if (!next) break;
        offset = *next;
    }
    std::reverse(revisions.begin(), revisions.end());
    if (!trailer) return std::unexpected(CosError::syntax("no trailer", 0));
    strip_trailer_keys(*trailer);
    std::vector<EntryMap::Item> all;
    std::size_t total = 0;
    for (const auto& m : maps) total += m.size();
    all.reserve(total);
    for (auto& m : maps) {
        for (const auto& it : m.items()) all.push_back(it);
        // Each map is released as soon as it has been copied, so that the maps and the merged list
        // are not all held in full at once.
        m = EntryMap();
    }
    chain.trailer = std::move(*trailer);
    chain.revisions = std::move(revisions);
    // maps runs from newest to oldest and the first item wins. A newer free entry therefore hides
    // an older one in use, which is how a deleted object stays deleted.
    chain.index = XrefIndex(EntryMap::from_items_first_wins(std::move(all)));
    return chain;
}

}  // namespace

// Removes the keys that describe how a section is stored or where the next one lies. What remains,
// such as /Root, /Size, /Encrypt and /ID, concerns the document as a whole.
void strip_trailer_keys(Dict& trailer) {
    for (const char* k : {"Prev", "XRefStm", "Type", "W", "Index", "Filter", "DecodeParms",
                          "Length"})
        (void)trailer.remove(k);
}

Result<std::optional<CompactSection>> read_compact_section(const ChainSource& src,
                                                           std::uint64_t offset) {
    const FileBytes file = src.bytes();
    Lexer lx(file, lexer_start(file, offset));
    if (lx.eat_keyword("xref")) {
        // The null arguments select read_table's compact form.
        TableResult t = QV_TRY(read_table(src, offset, lx, nullptr, nullptr, nullptr, nullptr));
        if (!t.fits) return std::optional<CompactSection>{};
        CompactSection cs;
        cs.section = std::move(t.section);
        cs.trailer = std::move(t.trailer);
        return std::optional<CompactSection>{std::move(cs)};
    }
    return compact_stream(src, offset);
}

// Appends the section at offset to items and conflicts, and returns its trailer with true for a
// stream and false for a table. On failure both lists may be partly filled, so a caller that
// retries must clear them.
Result<std::pair<Dict, bool>> read_section(const ChainSource& src, std::uint64_t offset,
                                           std::vector<EntryMap::Item>& items,
                                           std::vector<std::uint32_t>& conflicts,
                                           std::vector<std::string>& notes,
                                           EagerBudget& budget) {
    const FileBytes file = src.bytes();
    Lexer lx(file, lexer_start(file, offset));
    if (lx.eat_keyword("xref")) {
        TableResult t = QV_TRY(read_table(src, offset, lx, &items, &conflicts, &notes, &budget));
        return std::pair<Dict, bool>{std::move(t.trailer), false};
    }
    Dict d = QV_TRY(eager_stream(src, offset, items, conflicts, budget));
    return std::pair<Dict, bool>{std::move(d), true};
}

Result<XrefChain> read_xref_chain(const ChainSource& src, std::vector<std::string>& notes,
                                  bool force_eager, EagerBudget budget) {
    if (!force_eager) {
        // An error and an abandoned compact pass are treated alike: the eager pass starts over
        // from "startxref", and its error is the one the caller sees.
        auto compact = read_compact_xref_chain(src, notes);
        if (compact && compact->chain) return std::move(*compact->chain);
    }
    return read_eager_xref_chain(src, notes, budget);
}

std::uint32_t subsection_start(FileBytes file, std::uint64_t header_offset, std::size_t pos,
                               std::uint32_t first, std::int64_t count) {
    // Looks for one particular mistake: a subsection numbered from 1 whose first row is object
    // 0's. Proof takes two rows, so other headers are returned unchanged.
    if (first != 1 || count < 2) return first;
    std::size_t p = std::min(pos, file.size());
    auto entry = [&](std::optional<std::uint64_t>& off, std::optional<std::uint64_t>& gen,
                     FileBytes& kind) {
        skip_ws(file, p);
        off = parse_u64(token(file, p));
        skip_ws(file, p);
        gen = parse_u64(token(file, p));
        skip_ws(file, p);
        kind = token(file, p);
    };
    std::optional<std::uint64_t> off, gen;
    FileBytes kind;
    entry(off, gen, kind);
    const bool is_f = kind.size() == 1 && kind[0] == 'f';
    // Object 0's row has a fixed form, "0000000000 65535 f". Another first row means the numbering
    // is right.
    if (!(off && *off == 0 && gen && *gen == 65535 && is_f)) return 1;
    // The second row decides. For a header "1 5" it is read as object 2, but if its offset leads
    // to "1 0 obj" it belongs to object 1, and the subsection starts at 0.
    entry(off, gen, kind);
    if (!off || (kind.size() == 1 && kind[0] == 'f')) return 1;
    // An offset beyond the file, or one that leads to something other than object 1's header,
    // proves nothing, and the header's own number stands.
    auto header_of_one = [&](std::uint64_t q) {
        if (q >= file.size()) return false;
        Lexer lx(file, static_cast<std::size_t>(q));
        auto a = lx.object_depth(0);
        if (!a || a->kind() != Object::Kind::Integer) return false;
        auto b = lx.object_depth(0);
        if (!b || b->kind() != Object::Kind::Integer) return false;
        return *a->as_int() == 1 && lx.eat_keyword("obj");
    };
    if (header_of_one(*off)) return 0;
    if (header_offset != 0 && header_of_one(sat_add(*off, header_offset))) return 0;
    return 1;
}

// Finds "number generation obj" throughout the file and lists the hits in file order, repeats
// included. It does not parse the objects, so text inside a stream that looks like a header is
// listed as well.
std::vector<ObjectHeader> object_headers(FileBytes file) {
    std::vector<ObjectHeader> out;
    std::size_t i = 0;
    const std::size_t n = file.size();
    while (i < n) {
        const std::uint8_t b = file[i];
        // A number may start only at the beginning of the file, after white space or after ">", so
        // that the scan does not begin in the middle of a longer number or a word.
        const bool cand = b >= '0' && b <= '9' &&
                          (i == 0 || is_ws(file[i - 1]) || file[i - 1] == '>');
        if (!cand) {
            ++i;
            continue;
        }
        std::size_t p = i;
        const auto t1 = token(file, p);
        skip_ws(file, p);
        const auto t2 = token(file, p);
        Lexer lx(file, p);
        const bool obj = lx.eat_keyword("obj");
        if (!obj) {
            // Moves on by one byte, not past the tokens just read. In "5 7 0 obj" the attempt at 5
            // fails, and the header starting at 7 is still found.
            ++i;
            continue;
        }
        const auto num = parse_digits(t1);
        const auto gen = parse_digits(t2);
        const bool digits1 = !t1.empty() && std::all_of(t1.begin(), t1.end(), [](std::uint8_t c) {
            return c >= '0' && c <= '9';
        });
        const bool digits2 = !t2.empty() && std::all_of(t2.begin(), t2.end(), [](std::uint8_t c) {
            return c >= '0' && c <= '9';
        });
        if (!digits1 || !digits2) {
            ++i;
            continue;
        }
        // A number too large for 32 bits is not listed, but the scan still continues after its
        // "obj". A generation above 65535 is recorded as 0.
        if (num && *num <= 0xffffffffULL) {
            out.push_back(ObjectHeader{i, static_cast<std::uint32_t>(*num),
                                       gen && *gen <= 0xffff ? static_cast<std::uint16_t>(*gen)
                                                             : std::uint16_t{0},
                                       lx.pos});
        }
        i = lx.pos;
    }
    return out;
}

// ---- the chain's shape ----

std::optional<ChainShape> chain_shape(FileBytes file) {
    constexpr std::size_t kMostShapeSections = 64;
    constexpr std::uint64_t kTableRow = 20;
    auto start = find_startxref(file);
    if (!start) return std::nullopt;
    std::uint64_t offset = *start;
    std::vector<std::uint64_t> visited;
    ChainShape out;
    auto integer_token = [](Lexer& lx) -> std::optional<std::int64_t> {
        lx.skip_ws();
        const auto t = lx.token();
        const auto v = parse_digits(t);
        if (!v || *v > 0xffffffffULL) return std::nullopt;
        return static_cast<std::int64_t>(*v);
    };
    for (;;) {
        // A loop, an offset outside the file or a chain of more than 64 sections has no shape
        // here, whereas the reading passes stop at a loop and keep what they have.
        if (offset >= file.size() || visited.size() >= kMostShapeSections ||
            std::find(visited.begin(), visited.end(), offset) != visited.end())
            return std::nullopt;
        visited.push_back(offset);
        Lexer lx(file, static_cast<std::size_t>(offset));
        lx.skip_ws();
        std::optional<Dict> trailer;
        if (lx.eat_keyword("xref")) {
            for (;;) {
                lx.skip_ws();
                if (lx.eat_keyword("trailer")) {
                    auto d = lx.object_depth(0);
                    if (!d || !d->as_dict()) return std::nullopt;
                    trailer = *d->as_dict();
                    break;
                }
                const auto first = integer_token(lx);
                const auto count = integer_token(lx);
                if (!first || !count) return std::nullopt;
                // entries adds up the counts, so a number listed in two sections counts twice,
                // while numbers is one past the highest. Subsections "0 6" and "10 2" give 8
                // entries and 12 numbers.
                out.entries += static_cast<std::uint64_t>(*count);
                if (*count > 0)
                    out.numbers = std::max<std::uint64_t>(
                        out.numbers, static_cast<std::uint64_t>(*first + *count));
                // Rows in the standard's form are 20 bytes each; a table of any other lands
                // elsewhere than on the next header or "trailer", and has no shape here.
                lx.skip_ws();
                const std::uint64_t rows = static_cast<std::uint64_t>(*count) * kTableRow;
                // Compared with the bytes that remain, so that the lexer is not moved past the end
                // of the file.
                if (rows > file.size() - lx.pos) return std::nullopt;
                lx.pos += static_cast<std::size_t>(rows);
            }
        } else {
            // The two calls take the object number and the generation in turn; their values are
            // not needed, only that both are there.
            if (!integer_token(lx) || !integer_token(lx)) return std::nullopt;
            lx.skip_ws();
            if (!lx.eat_keyword("obj")) return std::nullopt;
            auto d = lx.object_depth(0);
            if (!d || !d->as_dict()) return std::nullopt;
            const Dict& dict = *d->as_dict();
            if (dict.name("Type") != "XRef") return std::nullopt;
            if (const Object* index = dict.get("Index")) {
                const Array* pairs = index->as_array();
                // An odd number of items is refused here, while stream_head would ignore the last
                // one.
                if (!pairs || pairs->size() % 2 != 0) return std::nullopt;
                for (std::size_t i = 0; i < pairs->size(); i += 2) {
                    const auto a = (*pairs)[i].as_int();
                    const auto b = (*pairs)[i + 1].as_int();
                    if (!a || !b || *a < 0 || *b < 0) return std::nullopt;
                    out.entries += static_cast<std::uint64_t>(*b);
                    out.stream_entries += static_cast<std::uint64_t>(*b);
                    if (*b > 0)
                        out.numbers = std::max<std::uint64_t>(
                            out.numbers, static_cast<std::uint64_t>(*a) +
                                             static_cast<std::uint64_t>(*b));
                }
            } else {
                // Without /Index the stream lists the numbers from 0 up to /Size, so /Size is
                // added to the counts and also bounds the numbers.
                const auto size = dict.integer("Size");
                if (!size || *size < 0) return std::nullopt;
                out.entries += static_cast<std::uint64_t>(*size);
                out.stream_entries += static_cast<std::uint64_t>(*size);
                out.numbers = std::max<std::uint64_t>(out.numbers,
                                                      static_cast<std::uint64_t>(*size));
            }
            trailer = dict;
        }
        ++out.sections;
        // The walk ends at the first hybrid section. The counts then cover the sections up to and
        // including this one, without the rows of its /XRefStm stream or older sections.
        if (trailer->get("XRefStm")) {
            out.hybrid = true;
            break;
        }
        const Object* prev = trailer->get("Prev");
        if (!prev) break;
        const auto at = prev->as_int();
        // A /Prev that is 0, negative or a reference gives no shape; prev_offset, in contrast,
        // tries to make sense of a reference.
        if (!at || *at <= 0) return std::nullopt;
        offset = static_cast<std::uint64_t>(*at);
    }
    return out;
}

}  // namespace quorvant_cos::document::reader
