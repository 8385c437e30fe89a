// Reading back an appended update against the index kept from opening the bytes before it.

#include "quorvant_cos/document/update_check.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/parser.hpp"
#include "reader.hpp"

namespace quorvant_cos::document {

namespace {

using object::Object;

std::string unreadable(std::string detail) {
    return "the saved update does not read back: " + std::move(detail);
}

// The offset after the last "startxref" of the file's end, which must be followed by "%%EOF".
std::optional<std::uint64_t> last_startxref(FileBytes file, std::uint64_t from) {
    const std::size_t len = file.size();
    const std::size_t window = std::max<std::size_t>(static_cast<std::size_t>(from),
                                                     len > 1024 ? len - 1024 : 0);
    if (window >= len) return std::nullopt;
    const std::string_view hay(reinterpret_cast<const char*>(file.data()) + window, len - window);
    const std::size_t found = hay.rfind("startxref");
    if (found == std::string_view::npos) return std::nullopt;
    if (hay.find("%%EOF", found) == std::string_view::npos) return std::nullopt;
    parser::Lexer lx(file, window + found + 9);
    auto v = lx.object();
    if (!v || !v->as_int() || *v->as_int() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*v->as_int());
}

}  // namespace

quorvant_core::Result<std::optional<UpdateReadBack>, std::string>
read_back_update(const Document& base, const bytes::SharedBuf& bytes,
                 std::span<const std::uint32_t> changed) {
    using Nothing = std::optional<UpdateReadBack>;
    const bytes::SharedBuf& before = base.file();
    if (!bytes || !before || bytes.get() == before.get() || bytes->size() <= before->size())
        return Nothing{};
    // The kept index stands for the earlier bytes only as they were read without repairs, with
    // offsets from the first byte and objects readable without a key.
    if (base.revisions().empty() || !base.repair_notes().empty() || !base.doubtful().empty() ||
        base.header_offset() != 0 || base.read_handler() || base.is_read_only())
        return Nothing{};
    const std::size_t prefix = before->size();
    if (std::memcmp(bytes->data(), before->data(), prefix) != 0) return Nothing{};

    const FileBytes file(bytes->data(), bytes->size());
    const auto start = last_startxref(file, prefix);
    if (!start) return std::unexpected(unreadable("no startxref after the appended objects"));
    if (*start < prefix || *start >= file.size())
        return std::unexpected(unreadable("its cross-reference section is not in the appended bytes"));

    reader::ChainSource source{bytes, 0, base.decode_limit()};
    std::vector<EntryMap::Item> items;
    std::vector<std::uint32_t> conflicts;
    std::vector<std::string> notes;
    reader::EagerBudget budget;
    auto section = reader::read_section(source, *start, items, conflicts, notes, budget);
    if (!section) return std::unexpected(unreadable(section.error().message()));
    if (!conflicts.empty())
        return std::unexpected(unreadable(fmt::format("object {} is listed twice", conflicts.front())));
    const Dict& trailer = section->first;
    // A hybrid section's partner is not what the writer appends: read the whole file instead.
    if (trailer.get("XRefStm")) return Nothing{};

    // The trailer chain: back to the section the document was read from, nothing in between.
    const Object* prev = trailer.get("Prev");
    const auto prev_at = prev ? prev->as_int() : std::nullopt;
    if (!prev_at || *prev_at < 0 ||
        static_cast<std::uint64_t>(*prev_at) != base.revisions().back().xref_offset)
        return std::unexpected(unreadable("its /Prev does not lead to the earlier section"));
    if (trailer.get("Encrypt")) return std::unexpected(unreadable("its trailer names /Encrypt"));
    const Object* size_entry = trailer.get("Size");
    const auto size = size_entry ? size_entry->as_int() : std::nullopt;
    if (!size || *size <= 0) return std::unexpected(unreadable("its trailer has no /Size"));
    const Object* root_entry = trailer.get("Root");
    const auto root = root_entry ? root_entry->as_ref() : std::nullopt;
    if (!root) return std::unexpected(unreadable("its trailer has no /Root"));

    // Every entry: an object in the appended bytes under its own number, or the entry the kept
    // index already holds (an unchanged object listed again to close a gap between numbers).
    const FileBytes earlier(before->data(), before->size());
    std::unordered_map<std::uint32_t, XrefEntry> listed;
    listed.reserve(items.size());
    UpdateReadBack out;
    for (const auto& [num, entry] : items) {
        if (static_cast<std::uint64_t>(num) >= static_cast<std::uint64_t>(*size))
            return std::unexpected(unreadable(fmt::format("object {} is past its /Size", num)));
        listed.emplace(num, entry);
        if (entry.is_free()) continue;
        const auto* used = entry.in_use();
        if (used && used->offset >= prefix) {
            if (used->offset >= file.size())
                return std::unexpected(unreadable(fmt::format("object {} lies past the end", num)));
            auto parsed = parser::parse_indirect_in(file, bytes, static_cast<std::size_t>(used->offset),
                                                    parser::no_length, nullptr);
            if (!parsed || parsed->first.num != num || parsed->first.generation != used->generation)
                return std::unexpected(unreadable(fmt::format("object {} is not where it is listed", num)));
            continue;
        }
        const auto kept = base.xref().lookup(num, earlier);
        if (!kept || !(*kept == entry))
            return std::unexpected(unreadable(
                fmt::format("object {} is listed in the earlier bytes other than before", num)));
        ++out.repeated;
    }

    // Every changed object: listed, and (unless freed) in the appended bytes.
    for (const std::uint32_t num : changed) {
        const auto it = listed.find(num);
        if (it == listed.end())
            return std::unexpected(unreadable(fmt::format("changed object {} is not listed", num)));
        const auto* used = it->second.in_use();
        if ((used && used->offset < prefix) || it->second.compressed())
            return std::unexpected(
                unreadable(fmt::format("changed object {} still points to its earlier version", num)));
    }

    // The page tree's count, read as a reader of the saved file reads it.
    const auto read = [&](std::uint32_t num) -> std::optional<Object> {
        const auto it = listed.find(num);
        if (it != listed.end()) {
            if (it->second.is_free()) return std::nullopt;
            if (const auto* used = it->second.in_use(); used && used->offset >= prefix) {
                auto parsed = parser::parse_indirect_in(
                    file, bytes, static_cast<std::size_t>(used->offset), parser::no_length, nullptr);
                if (!parsed) return std::nullopt;
                return std::move(parsed->second);
            }
        }
        // Not listed, or listed as before: the kept object, which no change touched.
        auto kept = base.try_get(num);
        if (!kept || !*kept) return std::nullopt;
        return **kept;
    };
    // A tree that is not plainly a counted /Pages node (a page standing for the tree, a count
    // missing) is left to the whole read-back, whose parser counts such trees its own way.
    const auto catalog = read(root->num);
    const Dict* catalog_dict = catalog ? catalog->as_dict() : nullptr;
    const Object* pages_entry = catalog_dict ? catalog_dict->get("Pages") : nullptr;
    const auto pages_ref = pages_entry ? pages_entry->as_ref() : std::nullopt;
    if (!pages_ref) return Nothing{};
    const auto pages = read(pages_ref->num);
    const Dict* pages_dict = pages ? pages->as_dict() : nullptr;
    const Object* count_entry = pages_dict ? pages_dict->get("Count") : nullptr;
    const auto count = count_entry ? count_entry->as_int() : std::nullopt;
    if (!count || *count < 0 || pages_dict->name("Type") != std::string_view("Pages")) return Nothing{};
    out.page_count = static_cast<std::uint64_t>(*count);
    return out;
}

}  // namespace quorvant_cos::document
