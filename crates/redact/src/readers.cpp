// The small readers shared by applying, sanitizing and font cleanup, and the copy-before-change
// step for dictionaries.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/stream_decode.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/redact.hpp"

namespace quorvant_redact {

using quorvant_cos::document::Document;

// Decodes all content streams of a page or fails as a whole. The budget belongs to the caller, and
// index counts from 0 while errors count from 1, so index 4 is reported as page 5.
quorvant_core::Result<PageContent, RedactError> page_streams_within(
    const Document& doc, const Dict& page, std::uint64_t index,
    quorvant_cos::budget::DecodeBudget& budget) {
    PageContent out;
    const Object* contents = page.get("Contents");
    // A page without /Contents is a valid empty page, not an error.
    if (!contents) return out;
    auto entries = budget.content_entries(doc, contents);
    const auto unreadable = RedactError::unreadable(index + 1);
    out.entries.reserve(entries.size());
    out.bytes.reserve(entries.size());
    for (auto& entry : entries) {
        switch (entry.kind) {
        // A null entry adds an empty byte string so that bytes[i] and entries[i] keep describing
        // the same item.
        case quorvant_cos::budget::ContentEntry::Kind::Null: out.bytes.emplace_back(); break;
        case quorvant_cos::budget::ContentEntry::Kind::Other: return std::unexpected(unreadable);
        case quorvant_cos::budget::ContentEntry::Kind::Stream:
            // Recovered bytes are a prefix at best: the page can't be judged from them.
            if (!entry.data || !*entry.data || (*entry.data)->damaged)
                return std::unexpected(unreadable);
            out.bytes.push_back(std::move((*entry.data)->bytes));
            break;
        }
        out.entries.push_back(std::move(entry.item));
    }
    return out;
}

// Reads a single page with a fresh budget of its own.
quorvant_core::Result<PageContent, RedactError> page_streams(const Document& doc,
                                                             const Dict& page,
                                                             std::uint64_t index) {
    quorvant_cos::budget::DecodeBudget budget;
    return page_streams_within(doc, page, index, budget);
}

// Damaged data is an error here even if some bytes were recovered, so callers can take a returned
// buffer as the complete stream.
CosResult<std::vector<std::uint8_t>> decoded_whole(const quorvant_cos::Stream& stream,
                                                   std::size_t limit) {
    auto decoded = quorvant_cos::object::decoded_within_marked(stream, limit);
    if (!decoded) return std::unexpected(decoded.error());
    if (decoded->damaged) return std::unexpected(quorvant_cos::CosError::decode("the data is damaged"));
    return std::move(decoded->bytes);
}

namespace {

const Dict* node_dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

}  // namespace

// Climbs from the page's parent to the nearest node with a /Resources key; the page's own key is
// not looked at. A default result means that no ancestor has one, while Failed means that the
// chain could not be followed to its end.
ResourceSource resource_source(const Document& doc, ObjRef page) {
    const auto leaf = doc.get(page.num);
    const Dict* dict = leaf ? node_dict_of(*leaf) : nullptr;
    if (!dict) return {};
    auto parent = dict->reference("Parent");
    if (!parent) return {};
    std::unordered_set<ObjRef> visited;
    while (parent) {
        // The set catches a /Parent loop and its size bounds the length of the climb.
        if (!visited.insert(*parent).second || visited.size() > kMaxParents)
            return {ResourceSource::Kind::Failed, {}};
        const auto node = doc.get(parent->num);
        const Dict* d = node ? node_dict_of(*node) : nullptr;
        if (!d) return {ResourceSource::Kind::Failed, {}};
        if (d->get("Resources")) return {ResourceSource::Kind::Found, *parent};
        parent = d->reference("Parent");
    }
    return {};
}

// The entries are returned as they stand in the array, unresolved, so listed_annotations can still
// see which of them are references.
std::vector<Object> annots_of(const Document& doc, const Dict& page) {
    const Object* annots = page.get("Annots");
    if (!annots) return {};
    const auto resolved = doc.resolve(*annots);
    const auto* array = resolved ? resolved->as_array() : nullptr;
    if (!array) return {};
    return *array;
}

// Annotations written directly into the array have no reference and are not in the result.
std::unordered_set<ObjRef> listed_annotations(const Document& doc) {
    std::unordered_set<ObjRef> out;
    for (const auto& page : quorvant_model::pages(doc))
        for (const auto& entry : annots_of(doc, page.dict))
            if (const auto ref = entry.as_ref()) out.insert(*ref);
    return out;
}

// Items that are not numbers are passed over, and exactly four finite numbers must remain.
// Opposite corners may come in any order: [100 200 50 20] gives 50, 20, 100, 200.
std::optional<Area> rect_of(const Document& doc, const Object* value) {
    if (!value) return std::nullopt;
    const auto resolved = doc.resolve(*value);
    const auto* array = resolved ? resolved->as_array() : nullptr;
    if (!array) return std::nullopt;
    std::vector<double> n;
    for (const auto& item : *array) {
        const auto element = doc.resolve(item);
        if (!element) continue;
        if (element->kind() != Object::Kind::Integer && element->kind() != Object::Kind::Real)
            continue;
        n.push_back(*element->as_f64());
        if (n.size() > 4) return std::nullopt;
    }
    if (n.size() != 4) return std::nullopt;
    for (double v : n)
        if (!std::isfinite(v)) return std::nullopt;
    return Area{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]),
                std::max(n[1], n[3])};
}

// For a stream this is a copy of its dictionary without the data. Changes to the copy do not reach
// the document until the caller writes them back.
std::optional<Dict> dict_copy_of(const Document& doc, const Object& value) {
    const auto resolved = doc.resolve(value);
    const Dict* d = resolved ? node_dict_of(*resolved) : nullptr;
    if (!d) return std::nullopt;
    return *d;
}

}  // namespace quorvant_redact
