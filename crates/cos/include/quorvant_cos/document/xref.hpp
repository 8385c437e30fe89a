#pragma once
// Where each object of an opened file lives: the cross-reference index, in its compact form (the
// sections as read, entries decoded on lookup) or its map form (one sorted table of entries).
// Built once while a document opens; immutable and lock-free afterwards.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_cos::document {

using FileBytes = std::span<const std::uint8_t>;

// The location of one object (ISO 32000-1 §7.5.4, §7.5.8.3).
struct XrefEntry {
    struct Free {
        std::uint16_t generation = 0;
        bool operator==(const Free&) const = default;
    };
    struct InUse {
        std::uint16_t generation = 0;
        std::uint64_t offset = 0;
        bool operator==(const InUse&) const = default;
    };
    struct Compressed {
        std::uint32_t stream = 0;
        std::uint32_t index = 0;
        bool operator==(const Compressed&) const = default;
    };

    std::variant<Free, InUse, Compressed> value;

    XrefEntry() = default;
    XrefEntry(Free f) : value(f) {}
    XrefEntry(InUse u) : value(u) {}
    XrefEntry(Compressed c) : value(c) {}

    bool is_free() const { return std::holds_alternative<Free>(value); }
    const InUse* in_use() const { return std::get_if<InUse>(&value); }
    const Compressed* compressed() const { return std::get_if<Compressed>(&value); }
    bool operator==(const XrefEntry&) const = default;
};

// One subsection: entry i describes object first + i and starts at position + i * stride
// (in the file bytes for a classic table, in the decoded rows for a stream).
struct XrefRange {
    std::uint64_t position = 0;
    std::uint64_t stride = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// One cross-reference section as read from the file, entries left undecoded.
struct XrefSection {
    std::vector<XrefRange> ranges;  // ascending by first, no overlap
    // Decoded rows of a cross-reference stream; null for a classic table.
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    std::uint8_t widths[3] = {0, 0, 0};
    std::uint64_t entry_count = 0;
    std::uint32_t highest = 0;
    bool has_entries = false;
    bool renumbered = false;

    std::optional<XrefEntry> lookup(std::uint32_t num, FileBytes file) const;
    bool has_any_entry() const;
    void extend_numbers(std::vector<std::uint32_t>& out) const;
};

struct XrefRevisionSection {
    XrefSection section;
    std::optional<XrefSection> xref_stm;  // the hybrid /XRefStm partner
};

// A compact ordered map number -> entry: one sorted vector, no node per entry.
class EntryMap {
public:
    using Item = std::pair<std::uint32_t, XrefEntry>;
    EntryMap() = default;
    // Sorts the items by number; for a repeated number the first item given wins.
    static EntryMap from_items_first_wins(std::vector<Item> items);

    const XrefEntry* find(std::uint32_t num) const;
    bool contains(std::uint32_t num) const { return find(num) != nullptr; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const std::vector<Item>& items() const { return items_; }
    // Adds or replaces; keeps the order (a search, then one insertion).
    void insert_or_assign(std::uint32_t num, const XrefEntry& entry);
    bool erase(std::uint32_t num);

private:
    std::vector<Item> items_;
};

struct XrefIndex {
    struct Sections {
        std::vector<XrefRevisionSection> sections;  // newest first
        std::uint32_t highest = 0;
        bool has_entries = false;
    };
    struct Map {
        std::shared_ptr<const EntryMap> entries;
    };

    std::variant<Sections, Map> value;

    XrefIndex() : value(Map{std::make_shared<const EntryMap>()}) {}
    explicit XrefIndex(Sections s) : value(std::move(s)) {}
    explicit XrefIndex(EntryMap m) : value(Map{std::make_shared<const EntryMap>(std::move(m))}) {}

    std::optional<XrefEntry> lookup(std::uint32_t num, FileBytes file) const;
    // Numbers with an in-use or compressed entry, ascending.
    std::vector<std::uint32_t> object_numbers(FileBytes file) const;
    // Every number the index resolves, free entries included.
    EntryMap to_map(FileBytes file) const;
    // Whether the index holds any entry at all.
    bool has_entries() const;
    // Highest object number recorded (the sections' record, or the map's largest key).
    std::uint32_t highest() const;
    // Any entry in any section or partner (free included): such numbers are never reused.
    bool names(std::uint32_t num, FileBytes file) const;
    bool is_map() const { return std::holds_alternative<Map>(value); }
};

// One record per section read through startxref or /Prev, oldest first.
struct Revision {
    std::uint64_t xref_offset = 0;
    bool is_stream = false;
    bool header_relative = false;
    bool operator==(const Revision&) const = default;
};

}  // namespace quorvant_cos::document
