/*
 * Copies chosen pages of one document into another with their resources, annotations, form fields
 * and layers, and links them into the page tree. Import reserves an object for each requested
 * page, builds the pages, then settles annotations, field names, form and layers, and rebuilds the
 * tree last. Its steps share one Copier, whose maps record where source objects went. The free
 * functions wrap that run: import_pages_mapped hands back the maps, import_pages_with cleans up
 * duplicate resources, and insert_file_pages also adds page labels and a bookmark.
 */
#include "quorvant_organize/import/import.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "../node.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/dedupe.hpp"
#include "quorvant_organize/import/carry.hpp"
#include "quorvant_organize/import/layers.hpp"
#include "quorvant_organize/labels.hpp"
#include "quorvant_organize/outline.hpp"
#include "quorvant_organize/pages.hpp"
#include "resolve.hpp"

namespace quorvant_organize::import {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;

namespace {

// A page's ancestors are followed for at most this many nodes when its resources are merged.
constexpr std::size_t kMaxResourceNodes = 256;

// Page keys that tie a page to its source document: its tree node, article beads, thumbnail,
// private application data and structure; none means anything in the destination.
constexpr std::string_view kDroppedKeys[] = {"Parent", "B", "Thumb", "PieceInfo",
                                             "StructParents"};

bool dropped_key(std::string_view key) {
    return std::find(std::begin(kDroppedKeys), std::end(kDroppedKeys), key) !=
           std::end(kDroppedKeys);
}

// hold keeps the resolved object for the pointer returned, so the caller must let it live as long
// as it uses the dictionary.
const Dict* resolved_dict(const Doc& doc, const Object& v, detail::Resolved& hold) {
    hold = detail::resolve(doc, v);
    return node::dict_of(*hold);
}

// The page's resources with every category and name that its ancestors add and it lacks (its
// own entries win, nearer ancestors beat farther ones); none when nothing was added, so that a
// page keeping its own resources keeps them as stored.
std::optional<Dict> merged_resources(const Doc& source, const Dict& page) {
    std::optional<Dict> res;
    if (const Object* own = page.get("Resources")) {
        detail::Resolved hold;
        const Dict* d = resolved_dict(source, *own, hold);
        // A /Resources that is not a dictionary counts as present but empty, so whatever the
        // ancestors hold is then an addition.
        res = d ? *d : Dict{};
    }
    bool changed = false;
    RefSet seen;
    std::optional<ObjRef> up = page.reference("Parent");
    // seen ends a /Parent chain that loops back on itself.
    for (std::size_t n = 0; up && n < kMaxResourceNodes && seen.insert(*up).second; ++n) {
        const auto held = source.get(up->num);
        const Dict* nd = node::dict_of(*held);
        if (!nd) break;
        if (const Object* r = nd->get("Resources")) {
            detail::Resolved hold;
            if (const Dict* theirs = resolved_dict(source, *r, hold)) {
                if (!res) {
                    // Taking over an ancestor's dictionary whole does not count as a change. If no
                    // farther ancestor adds to it, the result is none and build falls back on its
                    // pass over the inherited keys.
                    res = *theirs;
                } else {
                    for (const auto& [category, value] : *theirs) {
                        const Object* mine = res->get(category);
                        if (!mine) {
                            res->set(category, value);
                            changed = true;
                            continue;
                        }
                        detail::Resolved mh, th;
                        const Dict* mc = resolved_dict(source, *mine, mh);
                        const Dict* tc = resolved_dict(source, value, th);
                        // A category that is not a dictionary on both sides cannot be merged by
                        // name, /ProcSet with its array for one, and stays as the page has it.
                        if (!mc || !tc) continue;
                        // With F1 in the page's /Font and F1 and F2 in its parent's, the page's F1
                        // stays and F2 is added. The category is grown in a copy and stored as a
                        // direct dictionary, so one that the page holds by reference is not
                        // altered in the source.
                        Dict grown = *mc;
                        bool added = false;
                        for (const auto& [name, v] : *tc) {
                            if (grown.get(name)) continue;
                            grown.set(name, v);
                            added = true;
                        }
                        if (added) {
                            res->set(category, Object(std::move(grown)));
                            changed = true;
                        }
                    }
                }
            }
        }
        up = nd->reference("Parent");
    }
    if (!changed) return std::nullopt;
    return res;
}

// One element of the requested list.
struct Request {
    ObjRef source;
    // build puts a new reference here when the same page is requested again, so run reads it only
    // after build.
    ObjRef dest;
    Dict inherited;
};

// Holds the state of one import from source_ into dest_. The copier, the two page sets and the
// annotation map fill up during run, which moves the copier's maps out at its end, so an object
// serves for one run only.
class Import {
public:
    Import(Doc& dest, const Doc& source) : dest_(dest), source_(source), copier_(source) {}

    Result<ImportedPages> run(std::span<const std::uint64_t> pages, std::uint64_t at,
                              bool keep_field_names, const RefMap* seed,
                              const RefSet* shared = nullptr) {
        auto src_pages = pages::walk(source_);
        if (!src_pages) return std::unexpected(src_pages.error());
        // An index past the source's last page is refused before any object is added to the
        // destination.
        for (std::uint64_t i : pages)
            if (i >= src_pages->size()) return std::unexpected(OrganizeError::no_such_page(i));
        auto dest_pages = pages::walk(dest_);
        if (!dest_pages) return std::unexpected(dest_pages.error());
        auto root = pages::pages_root(dest_);
        if (!root) return std::unexpected(root.error());
        root_ = *root;

        if (seed) copier_.page_map = *seed;
        // Each shared reference is mapped to itself, so a lookup in object_map gives the same
        // number in the destination. Callers must therefore pass only references that mean the
        // same object in both documents.
        if (shared)
            for (const ObjRef r : *shared) copier_.object_map.emplace(r, r);
        std::vector<Request> requests;
        requests.reserve(pages.size());
        // Every page gets its object before the first one is built, so page_map already covers the
        // whole request, later pages included, while contents are being copied.
        for (std::uint64_t i : pages) {
            const pages::PageEntry& e = (*src_pages)[i];
            ObjRef target;
            // A page asked for twice finds its own reservation: requests 3, 3 start with one
            // shared target, and build gives the second its own. A pair that came from the seed is
            // not in reserved_, so that page gets a new object and its seeded entry is
            // overwritten.
            if (auto it = copier_.page_map.find(e.page);
                it != copier_.page_map.end() && reserved_.contains(e.page)) {
                target = it->second;
            } else {
                target = dest_.add(Object::null());
                copier_.page_map.insert_or_assign(e.page, target);
                reserved_.insert(e.page);
            }
            requests.push_back({e.page, target, e.inherited});
        }

        ImportedPages out;
        for (Request& r : requests) {
            auto built = build(r);
            if (!built) return std::unexpected(built.error());
            out.pages.push_back(r.dest);
        }

        // Waits for all the builds, since annotation_pages_ gains entries with each page.
        auto fixed = copier_.fix_annotations(dest_, annotation_pages_);
        if (!fixed) return std::unexpected(fixed.error());
        // Names must be settled before the new fields are registered and before the page tree is
        // rebuilt. field_roots reads both /Fields and the widgets of the pages, so after either
        // step the imported fields would count as existing ones and clash with their own names.
        if (!keep_field_names) {
            auto renames = fields::resolve_field_conflicts(dest_, copier_.fields);
            if (!renames) return std::unexpected(renames.error());
            out.renames = std::move(*renames);
        }
        auto registered = fields::register_fields(dest_, copier_.fields);
        if (!registered) return std::unexpected(registered.error());
        auto layered = register_layers(dest_, source_, copier_.layers);
        if (!layered) return std::unexpected(layered.error());

        std::vector<pages::PageEntry> list = std::move(*dest_pages);
        // at may lie past the end: with 10 pages, 50 is cut to 10 and the block is appended. The
        // list was read before anything was added, so it holds just the old pages.
        const std::size_t pos = static_cast<std::size_t>(std::min<std::uint64_t>(at, list.size()));
        std::vector<pages::PageEntry> block;
        block.reserve(out.pages.size());
        // build has already written the inherited values on each page, so these entries carry
        // none.
        for (const ObjRef p : out.pages) block.push_back({p, Dict{}});
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos),
                    std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
        auto rebuilt = pages::rebuild(dest_, list);
        if (!rebuilt) return std::unexpected(rebuilt.error());

        out.page_map = std::move(copier_.page_map);
        out.object_map = std::move(copier_.object_map);
        return out;
    }

private:
    Doc& dest_;
    const Doc& source_;
    Copier copier_;
    // The root of the destination's page tree, written as /Parent on each page built.
    ObjRef root_;
    // Source pages with a destination page reserved by this import (seeded pairs are not).
    RefSet reserved_;
    // Source pages already built once.
    RefSet built_;
    // Maps an annotation in the destination to the page object that lists it; this is what
    // fix_annotations is given.
    RefMap annotation_pages_;

    Result<void> build(Request& r) {
        // A source page built a second time gets a page object of its own and a second copier for
        // its annotations. That copier takes over page_map but not object_map, so it does not hand
        // back the annotations of the first copy. The page's other entries still go through
        // copier_.
        std::optional<Copier> second;
        if (built_.contains(r.source)) {
            r.dest = dest_.add(Object::null());
            second.emplace(source_);
            second->page_map = copier_.page_map;
        }
        const auto held = source_.get(r.source.num);
        Dict page;
        if (const Dict* d = node::dict_of(*held)) page = *d;

        std::optional<Dict> merged = merged_resources(source_, page);
        Dict out;
        for (const auto& [key, value] : page) {
            if (dropped_key(key)) continue;
            if (key == "Resources" && merged) continue;
            if (key == "Annots") {
                out.set(key, Object(Array{}));
                continue;
            }
            auto c = copier_.copy_value(dest_, value, std::nullopt);
            if (!c) return std::unexpected(std::move(c).error());
            out.set(key, std::move(*c));
        }

        // Each annotation is recorded against r.dest, so the new object for a repeated page has to
        // be assigned before this call.
        auto annots = annotations(page, r.dest, second ? &*second : nullptr);
        if (!annots) return std::unexpected(annots.error());
        out.set("Annots", Object(std::move(*annots)));

        if (merged) {
            auto c = copier_.copy_value(dest_, Object(std::move(*merged)), std::nullopt);
            if (!c) return std::unexpected(std::move(c).error());
            out.set("Resources", std::move(*c));
        }
        // Fills in only what is still absent, so the page's own entries and the merged resources
        // win. The values have to sit on the page itself, because its /Parent now leads to the
        // destination's root and not to its source ancestors.
        for (std::string_view key : node::kInherited) {
            if (out.get(key)) continue;
            const Object* v = r.inherited.get(key);
            if (!v) continue;
            auto c = copier_.copy_value(dest_, *v, std::nullopt);
            if (!c) return std::unexpected(std::move(c).error());
            out.set(key, std::move(*c));
        }
        out.set("Type", Object::name("Page"));
        out.set("Parent", Object(root_));
        dest_.set(r.dest.num, r.dest.generation, Object(std::move(out)));

        // run settles annotations, fields and layers from copier_ alone, so what the second copier
        // met has to be added to its lists.
        if (second) {
            auto append = [](auto& to, auto& from) { to.insert(to.end(), from.begin(), from.end()); };
            append(copier_.annotations, second->annotations);
            append(copier_.fields, second->fields);
            append(copier_.layers, second->layers);
        }
        built_.insert(r.source);
        return {};
    }

    // A copy of the annotation `value` (a reference or a direct dictionary) made by `c`: the
    // object it lands in, or none when the element is neither.
    Result<std::optional<ObjRef>> copy_annotation(Copier& c, const Object& value) {
        if (const auto ref = value.as_ref()) {
            auto copied = c.copy_ref(dest_, *ref);
            if (!copied) return std::unexpected(copied.error());
            return std::optional<ObjRef>(*copied);
        }
        if (!value.as_dict()) return std::optional<ObjRef>();
        // The new /Annots holds references, so a direct dictionary needs an object of its own. The
        // number is taken first because copy_value is told which object the copy will land in.
        const ObjRef fresh = dest_.add(Object::null());
        auto copied = c.copy_value(dest_, value, fresh);
        if (!copied) return std::unexpected(copied.error());
        dest_.set(fresh.num, fresh.generation, std::move(*copied));
        return std::optional<ObjRef>(fresh);
    }

    // A new object holding a copy of the annotation dictionary `annot` made by the import
    // copier.
    Result<std::pair<ObjRef, Object>> copy_fresh(const Dict& annot) {
        // Unlike copy_annotation, this makes another copy each time, even of an annotation that
        // object_map already knows. The new number holds null until the caller stores the returned
        // value, which leaves room to change it first.
        const ObjRef fresh = dest_.add(Object::null());
        auto copied = copier_.copy_value(dest_, Object(annot), fresh);
        if (!copied) return std::unexpected(copied.error());
        return std::pair<ObjRef, Object>(fresh, std::move(*copied));
    }

    // Copies the page's annotations in their stored order and returns the references for the new
    // /Annots. A widget falls into one of the first two branches if an earlier copy of the page
    // brought its field, or if it has no /Parent; the rest are copied as they stand. An element
    // that is neither a reference nor a dictionary is left out. second is null except for a
    // repeated page.
    Result<Array> annotations(const Dict& page, ObjRef target, Copier* second) {
        Array list;
        const Object* raw = page.get("Annots");
        if (!raw) return list;
        const detail::Resolved arr = detail::resolve(source_, *raw);
        const Array* items = arr->as_array();
        if (!items) return list;
        for (const Object& element : *items) {
            const detail::Resolved annot_hold = detail::resolve(source_, element);
            const Dict* annot = node::dict_of(*annot_hold);
            const bool widget = annot && annot->name("Subtype") == "Widget";
            std::optional<ObjRef> kept;

            if (widget && second && annot->reference("Parent") &&
                copier_.object_map.contains(*annot->reference("Parent"))) {
                // Another widget of a field the earlier copy of this page brought over.
                const ObjRef parent = copier_.object_map.at(*annot->reference("Parent"));
                // Made by copier_ and not by second, because it is copier_ that knows the field's
                // place in the destination. add_kid then lists the new widget under that field.
                auto made = copy_fresh(*annot);
                if (!made) return std::unexpected(made.error());
                dest_.set(made->first.num, made->first.generation, std::move(made->second));
                auto kid = fields::add_kid(dest_, parent, made->first.num);
                if (!kid) return std::unexpected(kid.error());
                kept = made->first;
            } else if (widget && !annot->get("Parent")) {
                auto done = own_field_widget(element, *annot, second);
                if (!done) return std::unexpected(done.error());
                kept = *done;
            } else {
                auto done = copy_annotation(second ? *second : copier_, element);
                if (!done) return std::unexpected(done.error());
                kept = *done;
            }
            if (!kept) continue;
            // If the same object is placed more than once, the last page wins.
            annotation_pages_.insert_or_assign(*kept, target);
            list.emplace_back(*kept);
        }
        return list;
    }

    // A widget without /Parent: a field of its own, or a widget that belongs to no field.
    Result<std::optional<ObjRef>> own_field_widget(const Object& element, const Dict& annot,
                                                   Copier* second) {
        // earlier is the destination object when this element has been copied before. The source
        // widget has no /Parent, so finding one on that copy shows that it was split into field
        // and widget.
        const auto ref = element.as_ref();
        const auto earlier = ref ? copier_.object_map.find(*ref) : copier_.object_map.end();
        if (earlier != copier_.object_map.end()) {
            const auto held = dest_.get(earlier->second.num);
            const Dict* copy = node::dict_of(*held);
            const std::optional<ObjRef> field = copy ? copy->reference("Parent") : std::nullopt;
            if (field) {
                // Split into field and widget by an earlier copy of this page: this copy is one
                // more widget of that field.
                auto made = copy_fresh(annot);
                if (!made) return std::unexpected(made.error());
                Dict* d = node::dict_of(made->second);
                if (!d) return std::optional<ObjRef>();
                // Only the widget half is wanted, as the field already exists in the destination.
                Dict widget = fields::field_and_widget(dest_, *d).second;
                widget.set("Parent", Object(*field));
                // copy_value may have listed the fresh object as a field root. It is a kid now,
                // and left in the list it would be registered in /Fields as well.
                std::erase(copier_.fields, made->first);
                dest_.set(made->first.num, made->first.generation, Object(std::move(widget)));
                auto kid = fields::add_kid(dest_, *field, made->first.num);
                if (!kid) return std::unexpected(kid.error());
                return std::optional<ObjRef>(made->first);
            }
            if (second) {
                // A widget of no field, already on the earlier copy: one annotation object must
                // not sit on two pages, so this copy gets its own.
                return copy_annotation(*second, element);
            }
        }
        auto copied = copy_annotation(copier_, element);
        if (!copied) return std::unexpected(copied.error());
        if (!*copied) return copied;
        const ObjRef w = **copied;
        const auto listed = std::find(copier_.fields.begin(), copier_.fields.end(), w);
        // A copy that is not among the copier's fields is a widget of no field and stays a single
        // object.
        if (listed == copier_.fields.end()) return copied;
        const auto held = dest_.get(w.num);
        const Dict* merged = node::dict_of(*held);
        if (!merged) return copied;
        // Splits the merged object so that further copies of the page can add their widgets to the
        // same field. The widget keeps number w, which the page's /Annots will use, and the field
        // half moves to a new object with w as its first kid. The entry in copier_.fields is
        // switched to that object, so that the field and not the widget gets registered.
        auto [field_part, widget_part] = fields::field_and_widget(dest_, *merged);
        Array kids;
        kids.emplace_back(w);
        field_part.set("Kids", Object(std::move(kids)));
        const ObjRef field = dest_.add(Object(std::move(field_part)));
        widget_part.set("Parent", Object(field));
        dest_.set(w.num, w.generation, Object(std::move(widget_part)));
        *listed = field;
        return copied;
    }
};

}  // namespace

// Returns the page and object maps along with the pages, and leaves duplicate resources as they
// are; import_pages_with merges those but returns no maps.
Result<ImportedPages> import_pages_mapped(Doc& dest, const Doc& source,
                                          std::span<const std::uint64_t> pages, std::uint64_t at,
                                          bool keep_field_names) {
    return Import(dest, source).run(pages, at, keep_field_names, nullptr);
}

Result<ImportedPages> import_pages_mapped(Doc& dest, const Doc& source,
                                          std::span<const std::uint64_t> pages, std::uint64_t at,
                                          bool keep_field_names, const RefMap& seed_pages) {
    return Import(dest, source).run(pages, at, keep_field_names, &seed_pages);
}

std::unordered_set<std::uint32_t> object_number_set(const Doc& doc) {
    const auto nums = doc.object_numbers();
    return {nums.begin(), nums.end()};
}

// Compares by object number, so an object that was there before is not listed even if its content
// has changed since.
std::vector<ObjRef> added_objects(const Doc& doc, const std::unordered_set<std::uint32_t>& before) {
    std::vector<ObjRef> out;
    for (std::uint32_t num : doc.object_numbers())
        if (!before.contains(num)) out.push_back({num, doc.generation(num)});
    return out;
}

namespace {

Result<PagesAndRenames> import_with(Doc& dest, const Doc& source,
                                    std::span<const std::uint64_t> pages, std::uint64_t at,
                                    bool keep_field_names, const RefMap* seed,
                                    const RefSet* shared = nullptr) {
    // Has to be taken before the run, because the new objects are found by comparing numbers with
    // this set: on failure they are freed, on success they are what the search for duplicate
    // resources is given.
    const auto before = object_number_set(dest);
    auto imported = Import(dest, source).run(pages, at, keep_field_names, seed, shared);
    if (!imported) {
        for (const ObjRef r : added_objects(dest, before)) dest.free(r.num, r.generation);
        return std::unexpected(imported.error());
    }
    const auto added = added_objects(dest, before);
    dedupe::dedupe_resources(dest, added, true);
    return PagesAndRenames{std::move(imported->pages), std::move(imported->renames)};
}

}  // namespace

Result<PagesAndRenames> import_pages_with(Doc& dest, const Doc& source,
                                          std::span<const std::uint64_t> pages, std::uint64_t at,
                                          bool keep_field_names) {
    return import_with(dest, source, pages, at, keep_field_names, nullptr);
}

Result<PagesAndRenames> import_pages_with(Doc& dest, const Doc& source,
                                          std::span<const std::uint64_t> pages, std::uint64_t at,
                                          bool keep_field_names, const RefMap& seed_pages) {
    return import_with(dest, source, pages, at, keep_field_names, &seed_pages);
}

Result<PagesAndRenames> import_pages_with(Doc& dest, const Doc& source,
                                          std::span<const std::uint64_t> pages, std::uint64_t at,
                                          bool keep_field_names, const RefMap& seed_pages,
                                          const RefSet& shared_objects) {
    return import_with(dest, source, pages, at, keep_field_names, &seed_pages, &shared_objects);
}

namespace {

// Adds the file's bookmark: a closed item opening `first_page`, holding `nodes`, placed among
// the top-level bookmarks before the first whose page is `next_page` or later (nested bookmarks
// do not count: the new one joins the top level), else last.
Result<void> add_file_bookmark(Doc& dest, const std::string& title, ObjRef first_page,
                               std::uint64_t next_page,
                               const std::vector<carry::OutlineNode>& nodes) {
    const auto top = outline::list(dest, 0, 0, std::numeric_limits<std::uint64_t>::max()).second;
    std::optional<std::uint64_t> position;
    for (const outline::Bookmark& b : top) {
        // With top-level bookmarks on pages 0, 5, 13 and 20 and next_page 13, position becomes 2,
        // and the new item lands before the one on page 13. A bookmark without a page is passed
        // over.
        if (b.path.size() == 1 && b.page && *b.page >= next_page) {
            position = b.path[0];
            break;
        }
    }
    auto root = outline::container(dest, {});
    if (!root) return std::unexpected(OrganizeError::from(root.error()));

    // The number is needed before the dictionary is ready, since the level written below hangs
    // from this item.
    const ObjRef item = dest.add(Object::null());
    Dict d;
    d.set("Title", Object(quorvant_cos::PdfString::text(title)));
    d.set("Dest", Object(Array{Object(first_page), Object::name("Fit")}));
    d.set("Parent", Object(*root));
    auto below = carry::write_outline_level(dest, item, nodes);
    if (!below) return std::unexpected(OrganizeError::cos(below.error().message()));
    if (*below) {
        d.set("First", Object((*below)->first));
        d.set("Last", Object((*below)->last));
        // The minus sign is what makes the item closed. An item with nothing below it gets no
        // /Count at all.
        d.set("Count", Object(-static_cast<std::int64_t>((*below)->count)));
    }
    dest.set(item.num, item.generation, Object(std::move(d)));

    std::vector<ObjRef> children = outline::children(dest, *root);
    // position comes from the listing and not from this list of children, so it is checked against
    // their number; one that lies beyond them means last.
    const std::size_t at = position && *position <= children.size()
                               ? static_cast<std::size_t>(*position)
                               : children.size();
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), item);
    // Linking comes before recount, so that the new item and its nodes are part of the outline
    // being counted.
    auto linked = outline::relink(dest, *root, children);
    if (!linked) return std::unexpected(OrganizeError::from(linked.error()));
    auto counted = outline::recount(dest);
    if (!counted) return std::unexpected(OrganizeError::from(counted.error()));
    return {};
}

}  // namespace

Result<PagesAndRenames> insert_file_pages(Doc& dest, const Doc& source, const std::string& title,
                                          std::span<const std::uint64_t> pages, std::uint64_t at,
                                          bool keep_field_names) {
    const auto before = object_number_set(dest);
    auto imported = import_pages_mapped(dest, source, pages, at, keep_field_names);
    if (!imported) return std::unexpected(imported.error());
    dedupe::dedupe_resources(dest, added_objects(dest, before), true);

    // Needs the import's page_map to lead bookmarks to the new pages, which is why this function
    // calls import_pages_mapped and merges duplicate resources itself.
    auto nodes = carry::source_outline(source, imported->page_map);
    const std::uint64_t n = imported->pages.size();
    if (n > 0) {
        auto count = pages::page_count(dest);
        if (!count) return std::unexpected(count.error());
        // The count now includes the new pages, so taking n off gives the old total, to which at
        // is cut just as run did. For 3 pages inserted at 50 into a document of 10, the count is
        // 13, 13 - 3 is 10, placed is 10 and next is 13. The inner min keeps the unsigned
        // subtraction from wrapping.
        const std::uint64_t placed = std::min(at, *count - std::min(*count, n));
        auto labelled = labels::label_inserted_pages(dest, placed, n,
                                                     labels::block_label_ranges(source, pages));
        if (!labelled) return std::unexpected(labelled.error());
        // Without source bookmarks to hold, no bookmark is made for the file either; the labels
        // are already in place by then.
        if (nodes.empty()) {
            return PagesAndRenames{std::move(imported->pages), std::move(imported->renames)};
        }
        const std::uint64_t next = placed + n;
        auto added = add_file_bookmark(dest, title, imported->pages.front(), next, nodes);
        if (!added) return std::unexpected(added.error());
    }
    return PagesAndRenames{std::move(imported->pages), std::move(imported->renames)};
}

}  // namespace quorvant_organize::import
