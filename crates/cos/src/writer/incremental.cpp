// The incremental update (ISO 32000-1 §7.5.6) and the helpers both writers share.

#include "quorvant_cos/writer/incremental.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <set>
#include <string_view>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/large_buffer.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_cos/writer/xref_out.hpp"
#include "writer/bytes_out.hpp"
#include "writer/object_out.hpp"

namespace quorvant_cos::writer {

using document::Document;

namespace {

using bytes_out::put;
using bytes_out::put_uint;

bool has_entry(const Document& doc, std::uint32_t num) {
    const auto e = doc.xref().lookup(num, doc.file_bytes());
    return e && !e->is_free();
}

// A /Size that is an Integer or an integral finite Real, clamped to 32 bits.
std::optional<std::uint32_t> size_of(const Dict& trailer) {
    const Object* v = trailer.get("Size");
    if (!v) return std::nullopt;
    if (const auto i = v->as_int()) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(*i, 0, 0xFFFFFFFF));
    }
    if (v->kind() == object::ObjectKind::Real) {
        const double d = *v->as_f64();
        if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
        return static_cast<std::uint32_t>(std::clamp(d, 0.0, 4294967295.0));
    }
    return std::nullopt;
}

// The largest object number readers take (ISO 32000-1 Annex C lists 8,388,607).
constexpr std::uint32_t kMaxObjectNumber = 8'388'607;

// The update's /Size, which also numbers its cross-reference stream: the larger of the next
// number and the old /Size. A /Size beyond every valid object number (a hostile trailer says
// 4294967295) would number the stream where no reader takes it and make the whole file
// unreadable; the size then comes from the objects that exist.
std::uint32_t next_size(const Document& doc) {
    std::uint32_t size = doc.next_num();
    if (const auto old = size_of(doc.trailer()); old && *old > size) size = *old;
    if (size <= kMaxObjectNumber) return size;
    std::uint32_t highest = 0;
    for (const std::uint32_t n : doc.xref().object_numbers(doc.file_bytes())) {
        if (n > kMaxObjectNumber) break;
        highest = n;
    }
    for (const auto& [n, slot] : doc.edits()) {
        if (n > kMaxObjectNumber) break;
        highest = std::max(highest, n);
    }
    return highest + 1;
}

// Added objects (numbers the file did not hold in use) that nothing saved refers to.
std::set<std::uint32_t> unlinked_additions(const Document& doc) {
    std::set<std::uint32_t> candidates;
    for (const auto& [num, slot] : doc.edits()) {
        if (std::holds_alternative<document::Slot::Set>(slot.value) && !has_entry(doc, num)) {
            candidates.insert(num);
        }
    }
    if (candidates.empty()) return candidates;
    std::vector<ObjRef> stack;
    const auto push = [&](ObjRef r) { stack.push_back(r); };
    for (const auto& e : doc.trailer()) collect_refs(e.second, push);
    for (const auto& [num, slot] : doc.edits()) {
        const auto* set = std::get_if<document::Slot::Set>(&slot.value);
        if (set && set->object && has_entry(doc, num)) collect_refs(*set->object, push);
    }
    // Each candidate is removed before its references are pushed, so each is visited once.
    while (!stack.empty()) {
        const ObjRef r = stack.back();
        stack.pop_back();
        const auto it = candidates.find(r.num);
        if (it == candidates.end()) continue;
        candidates.erase(it);
        const auto* set = std::get_if<document::Slot::Set>(&doc.edits().at(r.num).value);
        if (set->object) collect_refs(*set->object, push);
    }
    return candidates;
}

}  // namespace

std::string pdf_date(std::int64_t seconds) {
    // Floor division so that times before 1970 fall on the day before.
    std::int64_t days = seconds / 86400;
    std::int64_t rem = seconds % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 in 400-year eras (146097 days each).
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    std::string out = "D:";
    const auto two = [&](std::int64_t v) {
        out.push_back(static_cast<char>('0' + v / 10));
        out.push_back(static_cast<char>('0' + v % 10));
    };
    if (year < 0) out.push_back('-');
    const std::string y = std::to_string(year < 0 ? -year : year);
    out.append(y.size() < 4 ? 4 - y.size() : 0, '0');
    out += y;
    two(month);
    two(day);
    two(rem / 3600);
    two(rem / 60 % 60);
    two(rem % 60);
    out.push_back('Z');
    return out;
}

void ensure_id(Dict& trailer, std::uint64_t seed, std::span<const std::uint8_t> file) {
    if (const Object* id = trailer.get("ID")) {
        if (const auto* a = id->as_array(); a && a->size() == 2) return;
    }
    std::uint64_t h = seed ^ 0xCBF29CE484222325ULL;
    const auto mix = [&h](std::uint8_t b) { h = (h ^ b) * 0x100000001B3ULL; };
    const std::size_t n = file.size();
    const std::size_t step = n >= 4096 ? n / 4096 : 1;
    for (std::size_t i = 0; i < n; i += step) mix(file[i]);
    const std::size_t tail = std::min<std::size_t>(64, n);
    for (std::size_t i = 0; i < tail; ++i) mix(file[n - 1 - i]);
    const std::uint64_t second = 0x9E3779B97F4A7C15ULL * ((h << 29) | (h >> 35));
    std::string id;
    for (const std::uint64_t v : {h, second}) {
        for (int i = 7; i >= 0; --i) id.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    trailer.set("ID", Object(Array{Object::string(id, true), Object::string(id, true)}));
}

void stamp_mod_date(Document& doc, const WriteOptions& options) {
    if (!options.mod_date) return;
    Object date = Object::string(*options.mod_date);
    const Object* info = doc.trailer().get("Info");
    if (const auto ref = info ? info->as_ref() : std::nullopt) {
        (void)doc.update_dict(ref->num, ref->generation,
                              [&](Dict& d) { d.set("ModDate", std::move(date)); });
        return;
    }
    // A direct information dictionary keeps its entries (Title, Author, ...) in the new
    // indirect object: replacing it by one holding only /ModDate would lose them on every save.
    Dict fresh;
    if (const Dict* direct = info ? info->as_dict() : nullptr) fresh = *direct;
    fresh.set("ModDate", std::move(date));
    const ObjRef added = doc.add(Object(std::move(fresh)));
    doc.trailer_mut().set("Info", Object(added));
}

namespace {

// Whether the file counts its offsets from the "%PDF" header rather than from its first byte
// (it has bytes before the header). The reader finds a table near its stated offset either
// way, so the flag it records is not enough: the table keyword standing exactly where the
// header-relative offset points also says so. Appending with the other convention makes the
// update unreadable to readers that shift every offset by the header's position.
bool offsets_from_header(const Document& doc, const document::Revision& newest) {
    if (newest.header_relative) return true;
    const std::uint64_t header = doc.header_offset();
    if (header == 0 || newest.is_stream) return false;
    const auto& file = *doc.file();
    auto keyword_at = [&](std::uint64_t at) {
        constexpr std::string_view kXref = "xref";
        if (at > file.size() || file.size() - at < kXref.size()) return false;
        return std::equal(kXref.begin(), kXref.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    };
    return !keyword_at(newest.xref_offset) && keyword_at(newest.xref_offset + header);
}

// Lists the unchanged objects between the update's changed ones again, as the earlier
// revisions place them, so that the update's index has a handful of subsections instead of one
// per run of changed numbers: a page reorder rewrites page objects scattered over the whole
// file, and readers that walk the subsection list on every lookup open such a file slowly.
// Offsets are repeated exactly as read, so a file whose offsets may count from a shifted header
// is left as it is; a classic table cannot hold object-stream slots, and a slot in an object
// stream this update rewrites is not repeated.
void bridge_unchanged(const Document& doc, Rows& entries, bool stream) {
    if (doc.header_offset() != 0 || entries.empty()) return;
    const auto file = doc.file_bytes();
    const auto& edits = doc.edits();
    const auto current = [&](std::uint32_t num) -> std::optional<Row> {
        auto e = doc.xref().lookup(num, file);
        if (!e) return std::nullopt;
        if (const auto* c = e->compressed()) {
            if (!stream || edits.contains(c->stream)) return std::nullopt;
        }
        return e;
    };
    // A table row is 20 bytes and a header about a dozen; a stream row is a few bytes before
    // compression against two numbers in /Index.
    if (stream) {
        bridge_gaps(entries, current, 6, 14);
    } else {
        bridge_gaps(entries, current, 20, 12);
    }
}

}  // namespace

quorvant_core::Result<std::vector<std::uint8_t>, CosError>
write_incremental(const Document& doc, const WriteOptions& options) {
    if (doc.decode_limit() < Document::kMaxDecodeLimit) {
        return std::unexpected(CosError::read_only_decode_limit());
    }
    if (doc.revisions().empty() || doc.security_changed() || doc.content_removed()) {
        return write_full(doc, options);
    }
    Document copy = doc;
    stamp_mod_date(copy, options);

    const auto& file = *copy.file();
    const document::Revision& newest = copy.revisions().back();
    const bool add_lf = file.empty() || (file.back() != '\r' && file.back() != '\n');
    std::uint64_t base = file.size() + (add_lf ? 1 : 0);
    if (offsets_from_header(copy, newest))
        base -= std::min<std::uint64_t>(copy.header_offset(), base);

    std::set<std::uint32_t> unlinked;
    if (options.skip_unlinked) unlinked = unlinked_additions(copy);

    // The appended bytes; the inserted LF is counted in `base` and put in front at the end.
    // Stream data is not copied into them: each stream's data is placed at its position in
    // `tail` when the result is put together, so that the data of a large attachment is
    // copied once per write.
    std::vector<std::uint8_t> tail;
    struct Spliced {
        std::size_t at;
        bytes::Bytes data;
    };
    std::vector<Spliced> spliced;
    std::uint64_t spliced_size = 0;
    // The offset in the result of the next byte appended to `tail`.
    const auto here = [&] { return base + spliced_size + tail.size(); };
    const auto put_object = [&](std::uint32_t num, std::uint16_t generation, const Object& value) {
        const auto* stream = value.as_stream();
        if (!stream) {
            write_indirect(num, generation, value, tail);
            return;
        }
        object_out::write_stream_head(num, generation, *stream, tail);
        spliced.push_back(Spliced{tail.size(), stream->data});
        spliced_size += stream->data.size();
        put(tail, object_out::kStreamObjectEnd);
    };
    const auto& handler = copy.read_handler();
    TableRows rows;
    for (const auto& [num, slot] : copy.edits()) {
        if (const auto* freed = std::get_if<document::Slot::Freed>(&slot.value)) {
            // A free row in a cross-reference stream over a slot of an object stream is
            // taken by some readers as a damaged entry; a null object in its place reads the
            // same everywhere (a reference to it gives null).
            const auto was = newest.is_stream ? copy.xref().lookup(num, copy.file_bytes())
                                              : std::nullopt;
            if (was && was->compressed()) {
                rows[num] = TableRow{here(), 0, true};
                write_indirect(num, 0, Object(), tail);
                continue;
            }
            rows[num] = TableRow{0, freed->next_generation, false};
            continue;
        }
        const auto& set = std::get<document::Slot::Set>(slot.value);
        if (unlinked.contains(num) || !set.object) {
            rows[num] = TableRow{0, set.generation, false};
            continue;
        }
        rows[num] = TableRow{here(), set.generation, true};
        if (handler && copy.read_encrypt_num() != num) {
            put_object(num, set.generation,
                       security::walk(*set.object, *handler, num, set.generation,
                                      security::WalkMode::Encrypt));
        } else {
            put_object(num, set.generation, *set.object);
        }
    }

    Dict trailer = copy.trailer();
    if (!handler) ensure_id(trailer, options.id_seed, file);
    trailer.set("Prev", Object::integer(static_cast<std::int64_t>(
                            std::min<std::uint64_t>(newest.xref_offset, INT64_MAX))));
    const std::uint32_t size = next_size(copy);

    Rows entries;
    for (const auto& [num, r] : rows) {
        if (r.in_use) {
            entries.emplace(num, Row::InUse{r.generation, r.offset});
        } else {
            entries.emplace(num, Row::Free{r.generation});
        }
    }
    // The stream's own entry, so that the gap before it can be bridged too; the writer sets
    // its offset.
    if (newest.is_stream) entries.insert_or_assign(size, Row::InUse{0, 0});
    bridge_unchanged(copy, entries, newest.is_stream);

    if (newest.is_stream) {
        write_xref_stream(tail, base + spliced_size, trailer, std::move(entries), size);
    } else {
        trailer.set("Size", Object::integer(size));
        const std::uint64_t x = here();
        rows.clear();
        for (const auto& [num, e] : entries) {
            if (const auto* u = e.in_use()) {
                rows.emplace(num, TableRow{u->offset, u->generation, true});
            } else {
                rows.emplace(num, TableRow{0, std::get<Row::Free>(e.value).generation, false});
            }
        }
        write_xref_table(tail, rows, false);
        put(tail, "trailer\n");
        write_dict(trailer, tail);
        put(tail, "\nstartxref\n");
        put_uint(tail, x);
        put(tail, "\n%%EOF\n");
    }

    // A buffer the size of the whole file, which for a large one is most often one written
    // before and let go of, whose pages are already in memory.
    std::vector<std::uint8_t> result =
        bytes::large_buffer(file.size() + (add_lf ? 1 : 0) + tail.size() + spliced_size);
    result.insert(result.end(), file.begin(), file.end());
    if (add_lf) result.push_back('\n');
    std::size_t from = 0;
    for (const Spliced& piece : spliced) {
        result.insert(result.end(), tail.begin() + static_cast<std::ptrdiff_t>(from),
                      tail.begin() + static_cast<std::ptrdiff_t>(piece.at));
        const auto data = piece.data.view();
        result.insert(result.end(), data.begin(), data.end());
        from = piece.at;
    }
    result.insert(result.end(), tail.begin() + static_cast<std::ptrdiff_t>(from), tail.end());
    return result;
}

}  // namespace quorvant_cos::writer
