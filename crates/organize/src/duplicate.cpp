#include "quorvant_organize/duplicate.hpp"

#include <algorithm>
#include <string>

#include "node.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/deletion.hpp"
#include "quorvant_organize/import/import.hpp"
#include "quorvant_organize/labels.hpp"

namespace quorvant_organize::pages {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

namespace {

// What a replacement takes over from the page that brings it.
constexpr std::string_view kReplacedKeys[] = {"Contents", "Resources", "MediaBox", "CropBox",
                                              "BleedBox", "TrimBox",   "ArtBox",   "Rotate"};

}  // namespace

Result<void> duplicate_pages(Doc& doc, const std::vector<std::uint64_t>& list,
                             std::optional<std::uint64_t> at) {
    auto count = page_count(doc);
    if (!count) return std::unexpected(count.error());
    if (list.empty()) return {};
    auto checked = check_indices(list, static_cast<std::size_t>(*count));
    if (!checked) return std::unexpected(checked.error());
    const std::uint64_t largest = *std::max_element(list.begin(), list.end());
    const std::vector<std::uint64_t> wanted = node::sorted_unique(list);

    // The snapshot shares the document's object numbers: each page that is not duplicated maps
    // to itself, so a link on a copy to another page of the document keeps its target instead
    // of being dropped as a link to a page that did not come along.
    const Doc snapshot = doc.clone();
    auto entries = walk(snapshot);
    if (!entries) return std::unexpected(entries.error());
    import::RefMap seed;
    for (std::size_t i = 0; i < entries->size(); ++i)
        if (!std::binary_search(wanted.begin(), wanted.end(), i))
            seed.emplace((*entries)[i].page, (*entries)[i].page);

    const std::uint64_t placed = std::min<std::uint64_t>(at.value_or(largest + 1), *count);
    auto imported = import::import_pages_with(doc, snapshot, wanted, placed, true, seed);
    if (!imported) return std::unexpected(imported.error());
    // The copies carry the labels of their pages; the pages after them keep theirs.
    return labels::label_inserted_pages(doc, placed, wanted.size(),
                                        labels::block_label_ranges(snapshot, wanted));
}

Result<void> replace_pages(Doc& doc, const std::vector<std::uint64_t>& targets, const Doc& source,
                           const std::vector<std::uint64_t>& source_pages) {
    auto count = page_count(doc);
    if (!count) return std::unexpected(count.error());
    const std::uint64_t n = *count;
    auto checked = check_indices(targets, static_cast<std::size_t>(n));
    if (!checked) return std::unexpected(checked.error());
    if (targets.empty() || targets.size() != source_pages.size())
        return std::unexpected(OrganizeError::other(
            std::to_string(source_pages.size()) + " pages can't replace " +
            std::to_string(targets.size())));

    auto imported = import::import_pages_with(doc, source, source_pages, n, true);
    if (!imported) return std::unexpected(imported.error());
    auto list = walk(doc);
    if (!list) return std::unexpected(list.error());

    const std::size_t pairs = std::min(imported->pages.size(), targets.size());
    for (std::size_t k = 0; k < pairs; ++k) {
        const ObjRef added = imported->pages[k];
        const auto from = std::find_if(list->begin(), list->end(),
                                       [&](const PageEntry& e) { return e.page == added; });
        const Dict inherited = from != list->end() ? from->inherited : Dict{};
        const auto added_held = doc.get(added.num);
        const Dict* own = node::dict_of(*added_held);
        const ObjRef target = (*list)[static_cast<std::size_t>(targets[k])].page;
        auto stored = doc.update_dict(target.num, target.generation, [&](Dict& page) {
            for (std::string_view key : kReplacedKeys) {
                if (const Object* v = own ? own->get(key) : nullptr) {
                    page.set(key, *v);
                } else if (const Object* inh = inherited.get(key)) {
                    page.set(key, *inh);
                } else {
                    page.remove(key);
                }
            }
        });
        if (!stored) return std::unexpected(OrganizeError::cos(stored.error().message()));
    }

    std::vector<std::uint64_t> added;
    for (std::uint64_t i = 0; i < imported->pages.size(); ++i) added.push_back(n + i);
    return delete_pages(doc, added);
}

}  // namespace quorvant_organize::pages
