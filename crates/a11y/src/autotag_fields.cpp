/*
 * Gives the untagged form widgets of a PDF a place in its structure tree, one Form element per
 * widget, and builds a small tree first when the catalog names none. The work starts in
 * tag_form_fields, which collects the widgets, then loads or creates the tree, then adds the
 * elements. A Tree value carries the references, the parent tree entries and the next free key
 * through these steps. The Document element, parent tree, root and catalog are rewritten after the
 * loop, in that order. The shape of an existing tree is checked before the first write, and errors
 * come back as message strings.
 */
#include "quorvant_a11y/autotag_fields.hpp"

#include "text.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_a11y::autotag_fields {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;
using quorvant_cos::document::ObjectPtr;
using detail::dict_like;

template <class T>
using Result = quorvant_core::Result<T, std::string>;

// Turns the document's own error type into its message, so that a failed update can be returned
// through the string-based Result used here.
Result<void> stored(const quorvant_core::Result<void, quorvant_cos::CosError>& r) {
    if (r) return {};
    return std::unexpected(r.error().message());
}

// The structure tree being extended.
struct Tree {
    ObjRef root;
    ObjRef document;
    ObjRef parent_tree;
    // Flat list of key, value, key, value. It is a working copy: new pairs are appended here and
    // the whole list is written back once at the end.
    Array nums;
    // One above the largest key in use, or 0 for a tree without entries.
    std::int64_t next_key = 0;
    // Tells the final updates whether the root and the catalog still have to be linked to the new
    // objects.
    bool created = false;
};

struct Widget {
    ObjRef page;
    ObjRef widget;
};

// The untagged widgets the pages list, in page and /Annots order; the first page that lists a
// widget wins.
std::vector<Widget> untagged_widgets(const Document& doc) {
    std::vector<Widget> out;
    std::unordered_set<ObjRef> taken;
    for (const auto& page : quorvant_model::pages(doc)) {
        // The page object held by the document is preferred; the dictionary from the page list is
        // the fallback when that lookup gives no dictionary.
        const ObjectPtr own = doc.get(page.id.num);
        const Dict* dict = own ? dict_like(*own) : nullptr;
        const Object* annots = (dict ? dict : &page.dict)->get("Annots");
        if (!annots) continue;
        const ObjectPtr list = doc.resolve(*annots);
        const Array* entries = list ? list->as_array() : nullptr;
        if (!entries) continue;
        for (const Object& entry : *entries) {
            const auto ref = entry.as_ref();
            // An annotation written directly in the array has no object number, so it could be
            // neither updated nor pointed to from an OBJR.
            if (!ref || taken.contains(*ref)) continue;
            const ObjectPtr annot = doc.get(ref->num);
            const Dict* a = annot ? dict_like(*annot) : nullptr;
            // Having any StructParent counts as tagged here; whether the key leads anywhere isn't
            // checked.
            if (!a || a->name("Subtype") != "Widget" || a->get("StructParent")) continue;
            taken.insert(*ref);
            out.push_back({page.id, *ref});
        }
    }
    return out;
}

// The existing tree when it has the shape this edit extends; nothing is written here.
Result<Tree> existing_tree(const Document& doc, const Object& value) {
    auto root = reference(&value, "structure tree root");
    if (!root) return std::unexpected(std::move(root).error());
    const ObjectPtr root_obj = doc.get(root->num);
    const Dict* r = root_obj ? dict_like(*root_obj) : nullptr;
    if (!r) return std::unexpected(std::string("the structure tree root is invalid"));
    // K must itself be a reference. A root whose K is an array is refused, even if the array holds
    // a single Document element.
    auto document = reference(r->get("K"), "structure tree root K");
    if (!document) return std::unexpected(std::move(document).error());
    const ObjectPtr doc_obj = doc.get(document->num);
    const Dict* d = doc_obj ? dict_like(*doc_obj) : nullptr;
    if (!d || d->name("S") != "Document")
        return std::unexpected(
            std::string("the structure tree root must point directly to a Document element"));
    auto parent_tree = reference(r->get("ParentTree"), "structure parent tree");
    if (!parent_tree) return std::unexpected(std::move(parent_tree).error());
    auto entries = nums(doc, parent_tree->num);
    if (!entries) return std::unexpected(std::move(entries).error());
    if (entries->size() % 2 != 0)
        return std::unexpected(std::string("the structure parent tree has an odd number of entries"));
    // Starting at -1 makes the next key 0 when the tree has no entries. Keys 0, 3 and 7 give 8;
    // gaps are not reused.
    std::int64_t largest = -1;
    for (std::size_t i = 0; i < entries->size(); i += 2) {
        const auto key = (*entries)[i].as_int();
        if (!key) return std::unexpected(std::string("the structure parent tree has a non-integer key"));
        if (*key < 0) return std::unexpected(std::string("the structure parent tree has a negative key"));
        largest = std::max(largest, *key);
    }
    // Adding 1 below would overflow the signed type, so this case has to be refused first.
    if (largest == std::numeric_limits<std::int64_t>::max())
        return std::unexpected(std::string("the structure parent tree has no available key"));
    return Tree{*root, *document, *parent_tree, std::move(*entries), largest + 1, false};
}

// Adds the root, the Document element and an empty parent tree, but links only the element up to
// the root. The root's K and ParentTree, and the catalog entry, are set at the end of
// tag_form_fields; the root is added first because the element's P needs its reference.
Tree new_tree(Document& doc) {
    Tree t;
    Dict root;
    root.set("Type", Object::name("StructTreeRoot"));
    t.root = doc.add(Object(std::move(root)));
    Dict element;
    element.set("S", Object::name("Document"));
    element.set("P", Object(t.root));
    t.document = doc.add(Object(std::move(element)));
    t.parent_tree = doc.add(Object(Dict{}));
    t.created = true;
    return t;
}

}  // namespace

// A missing value and one that isn't a reference give the same error, with `what` naming the entry
// in the message.
Result<ObjRef> reference(const Object* value, std::string_view what) {
    if (value) {
        if (auto ref = value->as_ref()) return *ref;
    }
    return std::unexpected("the " + std::string(what) + " must be an indirect reference");
}

// Returns a copy of the entries, so the caller can extend them while the document changes. A
// parent tree split into Kids without a Nums array is an error.
Result<Array> nums(const Document& doc, std::uint32_t num) {
    const ObjectPtr tree = doc.get(num);
    const Dict* d = tree ? dict_like(*tree) : nullptr;
    if (!d) return std::unexpected(std::string("the structure parent tree is invalid"));
    const Object* value = d->get("Nums");
    const ObjectPtr held = value ? doc.resolve(*value) : nullptr;
    const Array* entries = held ? held->as_array() : nullptr;
    if (!entries)
        return std::unexpected(std::string("the structure parent tree must use a direct Nums array"));
    return *entries;
}

// Returns the number of widgets tagged, which is at least 1: finding none is reported as an error.
Result<std::uint64_t> tag_form_fields(Document& doc) {
    const Object* root_value = doc.trailer().get("Root");
    const auto catalog = root_value ? root_value->as_ref() : std::nullopt;
    if (!catalog) return std::unexpected(std::string("the PDF has no catalog"));
    const ObjectPtr cat = doc.get(catalog->num);
    const Dict* c = cat ? dict_like(*cat) : nullptr;
    if (!c) return std::unexpected(std::string("the PDF catalog is invalid"));
    if (!c->get("AcroForm")) return std::unexpected(std::string("the PDF has no AcroForm fields"));
    const Object* tree_value = c->get("StructTreeRoot");
    // Starts from the existing MarkInfo entries, so that setting Marked later keeps the others.
    Dict mark_info;
    if (const Object* mi = c->get("MarkInfo")) {
        if (const ObjectPtr held = doc.resolve(*mi); held && dict_like(*held))
            mark_info = *dict_like(*held);
    }

    // Collected before new_tree can add objects, so a document with nothing to tag gets no empty
    // tree.
    const auto widgets = untagged_widgets(doc);
    if (widgets.empty()) return std::unexpected(std::string("the AcroForm has no untagged page widgets"));

    Tree tree;
    if (tree_value) {
        auto found = existing_tree(doc, *tree_value);
        if (!found) return std::unexpected(std::move(found).error());
        tree = std::move(*found);
    } else {
        tree = new_tree(doc);
    }

    Array added;
    added.reserve(widgets.size());
    std::int64_t key = tree.next_key;
    for (const Widget& w : widgets) {
        // The key after this one must exist too: /ParentTreeNextKey names it.
        if (key == std::numeric_limits<std::int64_t>::max())
            return std::unexpected(std::string("too many form widgets"));
        Dict objr;
        objr.set("Type", Object::name("OBJR"));
        objr.set("Obj", Object(w.widget));
        objr.set("Pg", Object(w.page));
        Dict element;
        element.set("S", Object::name("Form"));
        element.set("P", Object(tree.document));
        element.set("Pg", Object(w.page));
        element.set("K", Object(std::move(objr)));
        const ObjRef made = doc.add(Object(std::move(element)));
        // The key stored in the widget and the one in the pair appended below must be the same,
        // since that is how a reader gets from the widget to its element. With next_key 8 and two
        // widgets, the keys are 8 and 9 and `key` ends at 10.
        if (auto r = stored(doc.update_dict(w.widget.num, w.widget.generation, [&](Dict& d) {
                d.set("StructParent", Object::integer(key));
            }));
            !r)
            return std::unexpected(std::move(r).error());
        // New keys are larger than those already present, so appending keeps an ascending list
        // ascending, as a number tree requires.
        tree.nums.push_back(Object::integer(key));
        tree.nums.emplace_back(made);
        added.emplace_back(made);
        ++key;
    }

    if (auto r = stored(doc.update_dict(tree.document.num, tree.document.generation, [&](Dict& d) {
            Array kids;
            // Existing children stay in front of the new ones. An array is extended, a single
            // child becomes the first entry of a new array, and a missing K gives just the new
            // elements.
            if (auto former = d.remove("K")) {
                if (Array* list = former->as_array_mut()) {
                    kids = std::move(*list);
                } else {
                    kids.push_back(std::move(*former));
                }
            }
            kids.insert(kids.end(), std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
            d.set("K", Object(std::move(kids)));
        }));
        !r)
        return std::unexpected(std::move(r).error());
    if (auto r = stored(doc.update_dict(tree.parent_tree.num, tree.parent_tree.generation,
                                        [&](Dict& d) { d.set("Nums", Object(std::move(tree.nums))); }));
        !r)
        return std::unexpected(std::move(r).error());
    // An existing root keeps its K and ParentTree. Its ParentTreeNextKey is moved on to the first
    // unused key only if it has that entry.
    if (auto r = stored(doc.update_dict(tree.root.num, tree.root.generation, [&](Dict& d) {
            if (tree.created) {
                d.set("K", Object(tree.document));
                d.set("ParentTree", Object(tree.parent_tree));
            } else if (d.get("ParentTreeNextKey")) {
                d.set("ParentTreeNextKey", Object::integer(key));
            }
        }));
        !r)
        return std::unexpected(std::move(r).error());
    mark_info.set("Marked", Object::boolean(true));
    // A new root becomes reachable from the catalog only here, after its children and parent tree
    // are in place.
    if (auto r = stored(doc.update_dict(catalog->num, catalog->generation, [&](Dict& d) {
            d.set("MarkInfo", Object(std::move(mark_info)));
            if (tree.created) d.set("StructTreeRoot", Object(tree.root));
        }));
        !r)
        return std::unexpected(std::move(r).error());
    return static_cast<std::uint64_t>(widgets.size());
}

}  // namespace quorvant_a11y::autotag_fields
