#include "quorvant_organize/duplicate.hpp"

#include <algorithm>
#include <string>

#include "node.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/deletion.hpp"
#include "quorvant_organize/import/fields.hpp"
#include "quorvant_organize/import/import.hpp"
#include "quorvant_organize/labels.hpp"

namespace quorvant_organize::pages {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

namespace {

// What a replacement takes over from the page that brings it.
constexpr std::string_view kReplacedKeys[] = {"Contents", "Resources", "MediaBox", "CropBox",
                                              "BleedBox", "TrimBox",   "ArtBox",   "Rotate"};

// Field-tree steps followed above a widget.
constexpr int kMaxFieldDepth = 64;

// The widgets the listed pages list by reference, each once.
std::vector<ObjRef> widgets_on(const Doc& doc, const std::vector<PageEntry>& entries,
                               const std::vector<std::uint64_t>& wanted) {
    std::vector<ObjRef> out;
    import::RefSet seen;
    for (const std::uint64_t i : wanted) {
        const auto page = doc.get(entries[i].page.num);
        const Dict* p = node::dict_of(*page);
        const Object* annots = p ? p->get("Annots") : nullptr;
        if (!annots) continue;
        const auto list = annots->as_ref() ? doc.get(annots->as_ref()->num) : nullptr;
        const Array* items = list ? list->as_array() : annots->as_array();
        if (!items) continue;
        for (const Object& e : *items) {
            const auto r = e.as_ref();
            if (!r || !seen.insert(*r).second) continue;
            const auto held = doc.get(r->num);
            const Dict* a = node::dict_of(*held);
            if (a && a->name("Subtype") == "Widget") out.push_back(*r);
        }
    }
    return out;
}

// A widget that is a field of its own (no /Parent, listed in /AcroForm /Fields) becomes a field
// holding it as its one widget, so that a copy of it can join the same field.
Result<void> split_own_fields(Doc& doc, const std::vector<ObjRef>& widgets) {
    for (const ObjRef w : widgets) {
        const auto held = doc.get(w.num);
        const Dict* d = node::dict_of(*held);
        if (!d || d->get("Parent") || !(d->get("FT") || d->get("T"))) continue;
        auto [field, widget] = import::fields::field_and_widget(doc, *d);
        field.set("Kids", Object(Array{Object(w)}));
        const ObjRef made = doc.add(Object(std::move(field)));
        auto replaced = import::fields::replace_root(doc, w, made);
        if (!replaced) return std::unexpected(replaced.error());
        if (!*replaced) {
            // Not a field the form lists: the copy stays a widget of its own, as before.
            doc.free(made.num, made.generation);
            continue;
        }
        widget.set("Parent", Object(made));
        doc.set(w.num, w.generation, Object(std::move(widget)));
    }
    return {};
}

// The fields above the widgets (their /Parent chains), which the copies share.
import::RefSet fields_above(const Doc& doc, const std::vector<ObjRef>& widgets) {
    import::RefSet out;
    for (const ObjRef w : widgets) {
        std::optional<ObjRef> at = w;
        for (int step = 0; at && step <= kMaxFieldDepth; ++step) {
            const auto held = doc.get(at->num);
            const Dict* d = node::dict_of(*held);
            const auto parent = d ? d->reference("Parent") : std::nullopt;
            if (!parent || !out.insert(*parent).second) break;
            at = parent;
        }
    }
    return out;
}

// Lists each widget of the copies whose field the originals share in that field's /Kids.
Result<void> join_fields(Doc& doc, const std::vector<ObjRef>& copies, const import::RefSet& shared) {
    for (const ObjRef page : copies) {
        const auto held = doc.get(page.num);
        const Dict* p = node::dict_of(*held);
        const Object* annots = p ? p->get("Annots") : nullptr;
        const Array* items = annots ? annots->as_array() : nullptr;
        if (!items) continue;
        for (const Object& e : *items) {
            const auto r = e.as_ref();
            if (!r) continue;
            const auto a = doc.get(r->num);
            const Dict* d = node::dict_of(*a);
            const auto parent = d && d->name("Subtype") == "Widget" ? d->reference("Parent") : std::nullopt;
            if (!parent || !shared.contains(*parent)) continue;
            auto kid = import::fields::add_kid(doc, *parent, r->num);
            if (!kid) return std::unexpected(kid.error());
        }
    }
    return {};
}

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
    // The copies' widgets become further widgets of the fields the originals belong to: one
    // field of one name, whose value every copy shows, instead of a second field of the same
    // full name.
    auto before = walk(doc);
    if (!before) return std::unexpected(before.error());
    const std::vector<ObjRef> widgets = widgets_on(doc, *before, wanted);
    if (auto split = split_own_fields(doc, widgets); !split) return split;
    const import::RefSet shared = fields_above(doc, widgets);

    const Doc snapshot = doc.clone();
    auto entries = walk(snapshot);
    if (!entries) return std::unexpected(entries.error());
    import::RefMap seed;
    for (std::size_t i = 0; i < entries->size(); ++i)
        if (!std::binary_search(wanted.begin(), wanted.end(), i))
            seed.emplace((*entries)[i].page, (*entries)[i].page);

    const std::uint64_t placed = std::min<std::uint64_t>(at.value_or(largest + 1), *count);
    auto imported = import::import_pages_with(doc, snapshot, wanted, placed, true, seed, shared);
    if (!imported) return std::unexpected(imported.error());
    if (auto joined = join_fields(doc, imported->pages, shared); !joined) return joined;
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
