/*
 * Answers what a cross-reference index says about an object number, from one of two forms: a
 * sorted map, or a list of sections whose rows are decoded on demand. XrefIndex::lookup asks the
 * sections in list order and the first one that yields an entry wins. A section turns the number
 * into a byte position and then reads that row, either from its decoded stream data or as text in
 * the file. The file bytes passed in must therefore be the ones the positions were taken from.
 */
#include "quorvant_cos/document/xref.hpp"

#include <algorithm>

#include "document/scan.hpp"
#include "document/xref_rows.hpp"

namespace quorvant_cos::document {

namespace {

// Big-endian, so the bytes 01 02 give 258. A width of 0 reads nothing and gives 0, which
// stream_row relies on for absent fields.
std::uint64_t read_be(const std::uint8_t* p, unsigned width) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
}

// Position of entry `num` in the section, or nothing when no range covers it.
std::optional<std::uint64_t> entry_position(const XrefSection& s, std::uint32_t num) {
    // The range just before the first one starting past `num` is the only candidate, so the ranges
    // must be sorted by `first`. With ranges 0 (count 3) and 10 (count 5), number 12 lands in the
    // second at rel 2, while number 5 lands in the first and fails the count check.
    auto it = std::upper_bound(s.ranges.begin(), s.ranges.end(), num,
                               [](std::uint32_t n, const XrefRange& r) { return n < r.first; });
    if (it == s.ranges.begin()) return std::nullopt;
    const XrefRange& r = *std::prev(it);
    const std::uint64_t rel = std::uint64_t{num} - r.first;
    if (rel >= r.count) return std::nullopt;
    std::uint64_t step = 0;
    // Position and stride can come from a damaged file; a wrapped result could point at an
    // unrelated row, so overflow counts as not covered.
    if (__builtin_mul_overflow(rel, r.stride, &step)) return std::nullopt;
    std::uint64_t pos = 0;
    if (__builtin_add_overflow(r.position, step, &pos)) return std::nullopt;
    return pos;
}

// Reads three tokens: offset, generation and a one-letter kind. The position is clamped to the
// file size, so one past the end finds no kind and gives nothing.
std::optional<XrefEntry> classic_row(FileBytes file, std::uint64_t pos) {
    std::size_t p = static_cast<std::size_t>(std::min<std::uint64_t>(pos, file.size()));
    skip_ws(file, p);
    const auto off = token(file, p);
    skip_ws(file, p);
    const auto gen = token(file, p);
    skip_ws(file, p);
    const auto kind = token(file, p);
    if (kind.size() != 1) return std::nullopt;
    if (kind[0] == 'f') {
        // A free row needs only its generation; the first field is ignored. A generation that does
        // not parse, or is above 32 bits, becomes 0 instead of rejecting the row.
        if (!valid_utf8(gen)) return std::nullopt;
        const auto g = parse_u64(gen);
        const std::uint16_t g16 =
            g && *g <= 0xffffffffULL ? clamp_u16(*g) : std::uint16_t{0};
        return XrefEntry::Free{g16};
    }
    if (kind[0] == 'n') {
        if (!valid_utf8(off)) return std::nullopt;
        const auto o = parse_u64(off);
        // An object in use at offset 0 is treated as no entry at all, so XrefIndex::lookup goes on
        // to the next section.
        if (!o || *o == 0) return std::nullopt;
        if (!valid_utf8(gen)) return std::nullopt;
        const auto g = parse_u64(gen);
        const std::uint16_t g16 =
            g && *g <= 0xffffffffULL ? clamp_u16(*g) : std::uint16_t{0};
        return XrefEntry::InUse{g16, *o};
    }
    return std::nullopt;
}

}  // namespace

namespace xref_rows {

// Splits a row into three fields by the section's widths. With widths 1, 2, 1 the bytes 01 01 00
// 00 read as type 1, offset 256, generation 0.
std::optional<XrefEntry> stream_row(const XrefSection& s, std::uint64_t pos) {
    const unsigned w0 = s.widths[0], w1 = s.widths[1], w2 = s.widths[2];
    const std::uint64_t width = std::uint64_t{w0} + w1 + w2;
    const auto& data = *s.data;
    // Comparing `pos` with the size first keeps the unsigned subtraction from wrapping.
    if (width == 0 || pos > data.size() || data.size() - pos < width) return std::nullopt;
    const std::uint8_t* p = data.data() + pos;
    // A section without a type field holds only objects in use, hence the default of 1.
    const std::uint64_t type = w0 == 0 ? 1 : read_be(p, w0);
    const std::uint64_t f2 = read_be(p + w0, w1);
    const std::uint64_t f3 = read_be(p + w0 + w1, w2);
    switch (type) {
    case 0:
        return XrefEntry::Free{clamp_u16(f3)};
    case 1:
        if (f2 == 0) return std::nullopt;
        return XrefEntry::InUse{clamp_u16(f3), f2};
    case 2:
        // For a compressed object the second field is the number of the object stream holding it
        // and the third its index there.
        return XrefEntry::Compressed{clamp_u32(f2), clamp_u32(f3)};
    default:
        return std::nullopt;
    }
}

}  // namespace xref_rows

// Decoded data marks a stream section; `file` is read only for a classic table.
std::optional<XrefEntry> XrefSection::lookup(std::uint32_t num, FileBytes file) const {
    const auto pos = entry_position(*this, num);
    if (!pos) return std::nullopt;
    if (data) return xref_rows::stream_row(*this, *pos);
    return classic_row(file, *pos);
}

// A classic section answers from its stored flag. A stream section decodes rows until one yields
// an entry, since declared ranges may hold nothing but unreadable rows.
bool XrefSection::has_any_entry() const {
    if (!data) return has_entries;
    const std::uint64_t width = std::uint64_t{widths[0]} + widths[1] + widths[2];
    if (width == 0 || ranges.empty()) return false;
    for (const auto& r : ranges) {
        for (std::uint64_t i = 0; i < r.count; ++i) {
            const std::uint64_t pos = r.position + i * r.stride;
            // Later rows of this range lie further on still, so only the next range is worth
            // trying.
            if (pos > data->size() || data->size() - pos < width) break;
            if (xref_rows::stream_row(*this, pos)) return true;
        }
    }
    return false;
}

// Appends the numbers the ranges cover without decoding rows, so callers still have to look each
// one up. Duplicates are not removed.
void XrefSection::extend_numbers(std::vector<std::uint32_t>& out) const {
    const std::uint64_t width = std::uint64_t{widths[0]} + widths[1] + widths[2];
    if (data && width == 0) return;
    for (const auto& r : ranges) {
        std::uint64_t n = r.count;
        if (data) {
            const std::uint64_t len = data->size();
            // Caps the count at the rows that fit in the data, so a huge declared count cannot
            // flood the list. With width 4, position 8 and 20 bytes of data, at most 3 rows
            // remain. The early return above keeps the divisor from being 0.
            n = r.position >= len ? 0 : std::min<std::uint64_t>(n, (len - r.position) / width);
        }
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint64_t num = std::uint64_t{r.first} + i;
            if (num > 0xffffffffULL) break;
            out.push_back(static_cast<std::uint32_t>(num));
        }
    }
}

// The stable sort keeps equal numbers in input order and unique keeps the first of each, so (5,A),
// (3,B), (5,C) becomes (3,B), (5,A). The binary searches of the other methods depend on this
// order.
EntryMap EntryMap::from_items_first_wins(std::vector<Item> items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.first < b.first; });
    auto last = std::unique(items.begin(), items.end(),
                            [](const Item& a, const Item& b) { return a.first == b.first; });
    items.erase(last, items.end());
    EntryMap m;
    m.items_ = std::move(items);
    return m;
}

// The pointer leads into the item vector, so inserting or erasing can leave it dangling.
const XrefEntry* EntryMap::find(std::uint32_t num) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), num,
                               [](const Item& i, std::uint32_t n) { return i.first < n; });
    if (it == items_.end() || it->first != num) return nullptr;
    return &it->second;
}

// Inserting at the lower bound keeps the items sorted and each number unique.
void EntryMap::insert_or_assign(std::uint32_t num, const XrefEntry& entry) {
    auto it = std::lower_bound(items_.begin(), items_.end(), num,
                               [](const Item& i, std::uint32_t n) { return i.first < n; });
    if (it != items_.end() && it->first == num) {
        it->second = entry;
        return;
    }
    items_.insert(it, Item{num, entry});
}

// Removes the number entirely, which differs from storing a free entry: find then returns null.
bool EntryMap::erase(std::uint32_t num) {
    auto it = std::lower_bound(items_.begin(), items_.end(), num,
                               [](const Item& i, std::uint32_t n) { return i.first < n; });
    if (it == items_.end() || it->first != num) return false;
    items_.erase(it);
    return true;
}

// The result may be a free entry; callers that want live objects must test for that.
std::optional<XrefEntry> XrefIndex::lookup(std::uint32_t num, FileBytes file) const {
    if (const auto* m = std::get_if<Map>(&value)) {
        const XrefEntry* e = m->entries->find(num);
        if (!e) return std::nullopt;
        return *e;
    }
    const auto& s = std::get<Sections>(value);
    for (const auto& rs : s.sections) {
        auto e = rs.section.lookup(num, file);
        // In a hybrid section the partner stream is asked when the table has no entry or calls the
        // object free. If the partner has none either, the table's free entry stands.
        if (rs.xref_stm && (!e || e->is_free())) {
            if (auto p = rs.xref_stm->lookup(num, file)) e = p;
        }
        // A free entry also ends the search, so an object freed in one section stays hidden even
        // if a later section in the list has it in use.
        if (e) return e;
    }
    return std::nullopt;
}

namespace {

bool live(const std::optional<XrefEntry>& e) { return e && !e->is_free(); }

std::vector<std::uint32_t> gather_numbers(const XrefIndex::Sections& s) {
    std::vector<std::uint32_t> nums;
    std::uint64_t total = 0;
    for (const auto& rs : s.sections) {
        total += rs.section.entry_count;
        if (rs.xref_stm) total += rs.xref_stm->entry_count;
    }
    // The counts come from the sections, so the reservation stops at 67108864 numbers; the vector
    // can still grow beyond that.
    nums.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(total, 1u << 26)));
    for (const auto& rs : s.sections) {
        rs.section.extend_numbers(nums);
        if (rs.xref_stm) rs.xref_stm->extend_numbers(nums);
    }
    return nums;
}

}  // namespace

// Lists only objects not free, in ascending order as long as the section ranges are sorted.
std::vector<std::uint32_t> XrefIndex::object_numbers(FileBytes file) const {
    std::vector<std::uint32_t> out;
    if (const auto* m = std::get_if<Map>(&value)) {
        out.reserve(m->entries->size());
        for (const auto& [n, e] : m->entries->items())
            if (!e.is_free()) out.push_back(n);
        return out;
    }
    const auto& s = std::get<Sections>(value);
    std::vector<std::uint32_t> nums;
    // A lone section skips sorting and deduplication, which is right only while its ranges are
    // ascending and do not overlap.
    if (s.sections.size() == 1 && !s.sections[0].xref_stm) {
        s.sections[0].section.extend_numbers(nums);
    } else {
        nums = gather_numbers(s);
        std::sort(nums.begin(), nums.end());
        nums.erase(std::unique(nums.begin(), nums.end()), nums.end());
    }
    out.reserve(nums.size());
    for (std::uint32_t n : nums)
        if (live(lookup(n, file))) out.push_back(n);
    return out;
}

// Unlike object_numbers this keeps free entries. A number gathered from several sections is
// resolved by the same lookup each time, so its duplicates are equal and dropping them loses
// nothing.
EntryMap XrefIndex::to_map(FileBytes file) const {
    if (const auto* m = std::get_if<Map>(&value)) return *m->entries;
    const auto& s = std::get<Sections>(value);
    std::vector<EntryMap::Item> items;
    for (std::uint32_t n : gather_numbers(s))
        if (auto e = lookup(n, file)) items.emplace_back(n, *e);
    return EntryMap::from_items_first_wins(std::move(items));
}

bool XrefIndex::has_entries() const {
    if (const auto* m = std::get_if<Map>(&value)) return !m->entries->empty();
    return std::get<Sections>(value).has_entries;
}

// The map is sorted, so its last item has the highest number, free entries included. An empty map
// gives 0.
std::uint32_t XrefIndex::highest() const {
    if (const auto* m = std::get_if<Map>(&value))
        return m->entries->empty() ? 0 : m->entries->items().back().first;
    return std::get<Sections>(value).highest;
}

// True for a free entry as well, so a freed number still counts as named.
bool XrefIndex::names(std::uint32_t num, FileBytes file) const {
    if (const auto* m = std::get_if<Map>(&value)) return m->entries->contains(num);
    for (const auto& rs : std::get<Sections>(value).sections) {
        if (rs.section.lookup(num, file)) return true;
        if (rs.xref_stm && rs.xref_stm->lookup(num, file)) return true;
    }
    return false;
}

}  // namespace quorvant_cos::document
