/*
 * Draws the appearances of chosen annotations into the page content and takes the annotations off
 * the page. flatten_which runs the work on a clone and hands it back only on success. flatten_in
 * first checks every chosen annotation for text its font cannot draw, then, page by page, creates
 * missing comment appearances, writes one drawing line per annotation, and rewrites the page's
 * resources and /Annots. The widgets removed on all pages are collected along the way, and
 * prune_fields uses them at the end to cut the form's field tree down to what is left.
 */
#include "quorvant_edit/flatten.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/info.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_edit/marks.hpp"
#include "quorvant_edit/place.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_edit::flatten {

namespace {

using quorvant_cos::Array;
using quorvant_cos::CosError;
using quorvant_cos::Stream;

// How far up /Parent a widget's value is looked for, and how deep the field tree is examined.
constexpr std::uint32_t kMaxDepth = 64;

// The dictionary of a dictionary or of a stream; null for anything else.
const Dict* dict_of(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const Stream* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// The resolved value as a dictionary copy; empty when it is not one.
Dict dict_copy(const Document& doc, const Object* value) {
    if (!value) return {};
    const auto o = doc.resolve(*value);
    const Dict* d = o ? dict_of(*o) : nullptr;
    return d ? *d : Dict{};
}

bool hidden(const Document& doc, const Dict& annot) {
    const Object* f = annot.get("F");
    if (!f) return false;
    const auto o = doc.resolve(*f);
    const auto flags = o ? o->as_int() : std::nullopt;
    // 0x22 combines the PDF annotation flags Hidden (0x02) and NoView (0x20). /F 4 passes as
    // visible, while /F 6 is hidden because 6 & 0x22 is 2. Hidden annotations are neither drawn
    // nor removed for their own sake.
    return flags && (*flags & 0x22) != 0;
}

bool is_widget(const Dict& annot) { return annot.name("Subtype") == std::optional<std::string_view>("Widget"); }

// Whether a widget's field carries a value: /V on the widget or up to 63 ancestors; reaching
// the 64th /Parent counts as having one.
bool has_value(const Document& doc, const Dict& widget) {
    Dict node = widget;
    std::unordered_set<ObjRef> seen;
    for (std::uint32_t step = 0;; ++step) {
        // The nearest /V decides and the search stops there: a null, an empty array or an empty
        // string means no value, even if an ancestor holds one.
        if (const Object* v = node.get("V")) {
            const auto o = doc.resolve(*v);
            if (!o || o->is_null()) return false;
            if (const Array* a = o->as_array()) return !a->empty();
            if (const auto* s = o->as_string()) return !s->to_text().empty();
            return true;
        }
        if (step + 1 >= kMaxDepth) return true;
        const Object* parent = node.get("Parent");
        const auto ref = parent ? parent->as_ref() : std::nullopt;
        // A /Parent chain that loops back on itself ends here as having no value.
        if (!ref || !seen.insert(*ref).second) return false;
        const auto p = doc.get(ref->num);
        const Dict* d = p ? dict_of(*p) : nullptr;
        if (!d) return false;
        node = *d;
    }
}

// The annotation's own dictionary: a dictionary or a stream's dictionary, else null.
const Dict* annot_dict(const quorvant_cos::document::ObjectPtr& o) { return o ? dict_of(*o) : nullptr; }

EditError undrawn_error(bool widget, std::uint64_t page, char32_t c) {
    // Pages are counted from zero inside and from one in the message.
    return EditError::message_of(fmt::format(
        "can't flatten {} on page {}: it shows ? in place of \"{}\" (U+{:04X}), which its font "
        "can't draw, and flattening would make that permanent (nothing was flattened); change or "
        "remove that text first",
        widget ? "a form field" : "a comment", page + 1, quorvant_fonts::debug_escape(c),
        static_cast<std::uint32_t>(c)));
}

// The normalised /Rect; a NaN corner yields to the other.
std::optional<Rect> rect_of(const Document& doc, const Dict& annot) {
    const auto r = nums(doc, annot.get("Rect"));
    if (!r || r->size() != 4) return std::nullopt;
    // The corners may come in any order: [300 50 100 90] becomes 100, 50, 300, 90. The NaN tests
    // are explicit because std::min and std::max give a result that depends on argument order when
    // one side is NaN.
    const auto lo = [](double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); };
    const auto hi = [](double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); };
    const auto& v = *r;
    return Rect{lo(v[0], v[2]), lo(v[1], v[3]), hi(v[0], v[2]), hi(v[1], v[3])};
}

// The placement line of an appearance on the rectangle, or nothing when it cannot be drawn.
std::optional<std::array<double, 6>> placement(const Document& doc, ObjRef form, const Rect& r) {
    // Gives the six numbers of the `cm` operator that fits the form onto the rectangle. A /BBox of
    // 0 0 100 50 with no /Matrix, placed on 10 20 60 45, gives a scale of 0.5 both ways and an
    // offset of 10, 20.
    const auto obj = doc.get(form.num);
    const Dict* d = annot_dict(obj);
    if (!d) return std::nullopt;
    const auto box = nums(doc, d->get("BBox"));
    if (!box || box->size() != 4) return std::nullopt;
    std::array<double, 6> m{1, 0, 0, 1, 0, 0};
    // A missing /Matrix, or one without exactly six numbers, leaves the identity in place.
    if (const auto mat = nums(doc, d->get("Matrix")); mat && mat->size() == 6) {
        std::copy(mat->begin(), mat->end(), m.begin());
    }
    const auto& b = *box;
    const double xs[2] = {b[0], b[2]};
    const double ys[2] = {b[1], b[3]};
    double minx = INFINITY, maxx = -INFINITY, miny = INFINITY, maxy = -INFINITY;
    // All four corners are transformed because a rotating /Matrix can put any of them at an
    // extreme. With 0 1 -1 0 0 0, a box of 0 0 100 50 spans -50 to 0 across and 0 to 100 up.
    for (double x : xs) {
        for (double y : ys) {
            const double px = m[0] * x + m[2] * y + m[4];
            const double py = m[1] * x + m[3] * y + m[5];
            minx = std::min(minx, px);
            maxx = std::max(maxx, px);
            miny = std::min(miny, py);
            maxy = std::max(maxy, py);
        }
    }
    // Written as a negated comparison so that a box of NaNs is not drawable either.
    if (!(maxx - minx >= 1e-9) || !(maxy - miny >= 1e-9)) return std::nullopt;
    // The form's own /Matrix is left out of the result because `Do` applies it; here it only
    // serves to find the box that has to be fitted.
    const double sx = (r[2] - r[0]) / (maxx - minx);
    const double sy = (r[3] - r[1]) / (maxy - miny);
    return std::array<double, 6>{sx, 0, 0, sy, r[0] - minx * sx, r[1] - miny * sy};
}

// The XObject names already taken in the page's resources, which new names have to avoid.
std::unordered_set<std::string> xobject_names(const Document& doc, const Dict& page) {
    std::unordered_set<std::string> out;
    const Dict res = dict_copy(doc, page.get("Resources"));
    for (const auto& [k, v] : dict_copy(doc, res.get("XObject"))) out.insert(k);
    return out;
}

// Works for any object that is a dictionary; prune_fields uses it on the catalog too.
Result<void> write_page(Document& doc, ObjRef page, const auto& change) {
    return doc.update_dict(page.num, page.generation, change);
}

}  // namespace

// All or nothing: one element that is not a number makes the whole result empty, so callers only
// have to check the length. Elements may be references to numbers, which are resolved one by one.
std::optional<std::vector<double>> nums(const Document& doc, const Object* value) {
    if (!value) return std::nullopt;
    const auto o = doc.resolve(*value);
    const Array* a = o ? o->as_array() : nullptr;
    if (!a) return std::nullopt;
    std::vector<double> out;
    out.reserve(a->size());
    for (const Object& e : *a) {
        const auto v = e.as_ref() ? doc.resolve(e) : nullptr;
        const auto n = (v ? *v : e).as_f64();
        if (!n) return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

// Widgets depend on `fields` alone, except that FillSignMarks never touches them; `which` decides
// about everything else. NoComments with `fields` set therefore flattens the form and leaves the
// comments. Whether the annotation is hidden is checked separately by the callers.
bool selected(const Document& doc, const Dict& annot, FlattenWhich which, bool fields) {
    const std::string_view subtype = annot.name("Subtype").value_or("");
    if (subtype == "Widget") return fields && which != FlattenWhich::FillSignMarks;
    switch (which) {
        case FlattenWhich::NoComments:
            return false;
        case FlattenWhich::Comments:
            // An attached file is data, not drawing: drawn into the page, the annotation and
            // its embedded file would be gone.
            if (subtype == "FileAttachment") return false;
            return quorvant_annot::info::is_comment_subtype(quorvant_core::utf8::lossy(subtype));
        case FlattenWhich::FillSignMarks:
            return subtype != "Link" && subtype != "Popup" && quorvant_annot::lookup::is_fill_sign(doc, annot);
    }
    return false;
}

// Finds the normal appearance as a reference to a stream, since the page's resources need an
// indirect object to point at. /N is either that stream or a dictionary of states, such as the on
// and off looks of a check box, from which /AS picks one.
std::optional<ObjRef> appearance(const Document& doc, const Dict& annot) {
    const Object* ap_entry = annot.get("AP");
    if (!ap_entry) return std::nullopt;
    const auto ap_obj = doc.resolve(*ap_entry);
    const Dict* ap = ap_obj ? dict_of(*ap_obj) : nullptr;
    if (!ap) return std::nullopt;
    const Object* n = ap->get("N");
    if (!n) return std::nullopt;
    const auto is_stream_ref = [&](const Object& o) -> std::optional<ObjRef> {
        const auto ref = o.as_ref();
        if (!ref) return std::nullopt;
        const auto target = doc.get(ref->num);
        if (!target || !target->as_stream()) return std::nullopt;
        return ref;
    };
    // Has to come before the lookup of states: dict_of also accepts a stream, whose own dictionary
    // would then be searched as if it held states.
    if (const auto ref = is_stream_ref(*n)) return ref;
    const auto states_obj = doc.resolve(*n);
    const Dict* states = states_obj ? dict_of(*states_obj) : nullptr;
    if (!states) return std::nullopt;
    const Object* as_entry = annot.get("AS");
    const auto as_obj = as_entry ? doc.resolve(*as_entry) : nullptr;
    const auto state = as_obj ? as_obj->as_name() : std::nullopt;
    // Without a usable /AS no state is guessed, and the annotation counts as having no appearance.
    if (!state) return std::nullopt;
    const Object* chosen = states->get(*state);
    return chosen ? is_stream_ref(*chosen) : std::nullopt;
}

// Trims /Kids below `node` and returns whether the node stays, and whether that answer was
// influenced by the depth limit. The second part decides how far the memo can be trusted when the
// same node is reached again by another path.
std::pair<bool, bool> keep(Document& doc, ObjRef node, const RefSet& removed_widgets,
                           const std::optional<RefSet>& kept_annotations, KeepMemo& memo,
                           std::uint32_t depth) {
    if (removed_widgets.contains(node)) return {false, false};
    // Beyond the limit a node is assumed to stay, and the answer is marked as cut.
    if (depth > kMaxDepth) return {true, true};
    if (const auto it = memo.find(node); it != memo.end()) {
        if (!it->second.depth) return {it->second.keep, false};
        // A cut answer holds for the same depth or deeper. From a shallower depth more of the tree
        // can be examined, so a node cut at depth 60 and met again at depth 10 is worked out anew.
        if (depth >= *it->second.depth) return {it->second.keep, true};
    }
    // Entered before the children are visited so that a loop in /Kids ends: a node met again below
    // itself counts as staying for the time being.
    memo[node] = Kept{true, std::nullopt};
    const auto obj = doc.get(node.num);
    const Dict* d = annot_dict(obj);
    if (!d) return {true, false};
    const Object* kids_entry = d->get("Kids");
    const auto kids_obj = kids_entry ? doc.resolve(*kids_entry) : nullptr;
    if (const Array* kids = kids_obj ? kids_obj->as_array() : nullptr) {
        // Copied because the recursion below may write to the document during the walk.
        const Array old = *kids;
        Array now;
        bool cut = false;
        for (const Object& kid : old) {
            if (const auto ref = kid.as_ref()) {
                const auto [k, c] = keep(doc, *ref, removed_widgets, kept_annotations, memo, depth + 1);
                cut = cut || c;
                if (k) now.push_back(kid);
            } else {
                now.push_back(kid);
            }
        }
        // A parent goes once none of its children stay, so emptied branches vanish up to the root
        // of the field.
        const bool stays = !now.empty();
        if (now.size() < old.size()) {
            // A node that is no dictionary is simply not written.
            (void)doc.update_dict(node.num, node.generation,
                                  [&](Dict& nd) { nd.set("Kids", Object(std::move(now))); });
        }
        memo[node] = Kept{stays, cut ? std::optional<std::uint32_t>(depth) : std::nullopt};
        return {stays, cut};
    }
    // A node without a /Kids array stays unless a set of surviving annotations is given and it is
    // not among them.
    const bool stays = !kept_annotations || kept_annotations->contains(node);
    memo[node] = Kept{stays, std::nullopt};
    return {stays, false};
}

// Runs after the pages have been rewritten, since it reads the surviving annotations from their
// current /Annots. When widgets were flattened on every page, a field stays only if it leads to an
// annotation still on a page; otherwise only the removed widgets are cut out.
Result<void> prune_fields(Document& doc, std::span<const std::uint64_t> pages, FlattenWhich which,
                          bool fields, const RefSet& removed_widgets) {
    const auto all = quorvant_model::pages(doc);
    std::optional<RefSet> kept;
    bool every_page = true;
    {
        std::unordered_set<std::uint64_t> listed(pages.begin(), pages.end());
        // The given list may be in any order and hold repeats; it only has to contain every index.
        for (std::uint64_t i = 0; i < all.size() && every_page; ++i) every_page = listed.contains(i);
    }
    if (fields && which != FlattenWhich::FillSignMarks && every_page) {
        kept.emplace();
        for (const auto& page : all) {
            // Read from the document by number, to see /Annots as the flattening left it.
            const auto cur = doc.get(page.id.num);
            const Dict* pd = annot_dict(cur);
            const Object* annots = pd ? pd->get("Annots") : nullptr;
            const auto arr = annots ? doc.resolve(*annots) : nullptr;
            if (const Array* a = arr ? arr->as_array() : nullptr) {
                for (const Object& e : *a) {
                    if (const auto r = e.as_ref()) kept->insert(*r);
                }
            }
        }
    } else if (removed_widgets.empty()) {
        // No widget was removed and the whole form was not asked for, so the field tree stays as
        // it is. FillSignMarks ends here, as it selects no widgets.
        return {};
    }
    const Object* root_entry = doc.trailer().get("Root");
    const auto root = root_entry ? root_entry->as_ref() : std::nullopt;
    if (!root) return {};
    const auto catalog_obj = doc.get(root->num);
    const Dict* catalog = annot_dict(catalog_obj);
    if (!catalog) return {};
    const Object* form_entry = catalog->get("AcroForm");
    if (!form_entry) return {};
    // Remembered so that the form is written back where it was found, in its own object or
    // directly in the catalog.
    const auto form_ref = form_entry->as_ref();
    Dict form = dict_copy(doc, form_entry);
    const Object* fields_entry = form.get("Fields");
    const auto fields_obj = fields_entry ? doc.resolve(*fields_entry) : nullptr;
    const Array old = fields_obj && fields_obj->as_array() ? *fields_obj->as_array() : Array{};
    Array now;
    KeepMemo memo;
    for (const Object& e : old) {
        const auto ref = e.as_ref();
        // The call also trims /Kids inside each field, so it matters even for fields that stay.
        // Entries that are not references are kept as they are.
        if (!ref || keep(doc, *ref, removed_widgets, kept, memo, 0).first) now.push_back(e);
    }
    if (now.size() >= old.size() && removed_widgets.empty()) return {};
    form.set("Fields", Object(std::move(now)));
    if (form_ref) {
        doc.set(form_ref->num, form_ref->generation, Object(std::move(form)));
        return {};
    }
    return write_page(doc, *root, [&](Dict& c) { c.set("AcroForm", Object(std::move(form))); });
}

// Changes `doc` as it goes, and a write that fails midway leaves the earlier changes in place;
// flatten_which therefore gives it a clone. Page numbers count from zero, and one out of range is
// refused before anything else happens. Returns the number of annotations drawn.
Result<std::uint64_t> flatten_in(Document& doc, std::span<const std::uint64_t> pages,
                                 FlattenWhich which, bool fields) {
    const auto all = quorvant_model::pages(doc);
    for (std::uint64_t p : pages) {
        if (p >= all.size()) return std::unexpected(EditError::no_page(p));
    }
    const auto annots_of = [&](const Dict& page) -> Array {
        const Object* a = page.get("Annots");
        const auto o = a ? doc.resolve(*a) : nullptr;
        return o && o->as_array() ? *o->as_array() : Array{};
    };
    // A direct element is wrapped in a shared copy, so both kinds can be handled through the same
    // pointer type.
    const auto element = [&](const Object& e) -> quorvant_cos::document::ObjectPtr {
        return e.as_ref() ? doc.resolve(e) : std::make_shared<const Object>(e);
    };

    // Nothing is changed before every chosen annotation has passed.
    for (std::uint64_t p : pages) {
        for (const Object& e : annots_of(all[p].dict)) {
            const auto o = element(e);
            const Dict* a = annot_dict(o);
            if (!a || hidden(doc, *a) || !selected(doc, *a, which, fields)) continue;
            auto c = quorvant_fonts::undrawn_mark(*a);
            // A comment without an appearance gets one drawn later, so its text is checked now for
            // characters that drawing would fail on. Widgets are never redrawn here, so the check
            // does not apply to them.
            if (!c && !is_widget(*a) && !appearance(doc, *a)) {
                if (const auto u = quorvant_annot::appearance::undrawable_text(*a)) c = u->character;
            }
            if (c) return std::unexpected(undrawn_error(is_widget(*a), p, *c));
        }
    }

    std::uint64_t drawn = 0;
    RefSet removed_widgets;
    for (std::uint64_t p : pages) {
        const auto& page = all[p];
        const Object* annots_entry = page.dict.get("Annots");
        const auto annots_obj = annots_entry ? doc.resolve(*annots_entry) : nullptr;
        if (!annots_obj || !annots_obj->as_array()) continue;
        // A copy, because the document changes while the list is walked several times below.
        // `removed_at` also relies on its positions staying the same.
        const Array annots = *annots_obj->as_array();
        const auto existing = xobject_names(doc, page.dict);

        for (const Object& e : annots) {
            const auto ref = e.as_ref();
            // Only an annotation with an object of its own can be given an appearance, as
            // set_appearance takes a reference.
            if (!ref) continue;
            const auto o = doc.resolve(e);
            static const Dict kEmpty;
            const Dict& a = annot_dict(o) ? *annot_dict(o) : kEmpty;
            if (is_widget(a) || !selected(doc, a, which, fields) || hidden(doc, a) || appearance(doc, a)) continue;
            // A comment that cannot be drawn afresh is handled as one without an appearance.
            (void)quorvant_annot::draw::set_appearance(doc, *ref);
        }

        std::string content;
        std::vector<std::pair<std::string, ObjRef>> added;
        std::unordered_set<std::string> added_names;
        std::uint32_t counter = 0;
        RefSet removed;
        // Chosen annotations that stay because they have no appearance; the pass over popups and
        // replies must not take them.
        RefSet left_alone;
        // Direct elements have no reference to be known by, so they are recorded by their position
        // in the array.
        std::unordered_set<std::size_t> removed_at;
        const auto remove = [&](const Object& e, std::size_t at, bool widget) {
            if (const auto r = e.as_ref()) {
                removed.insert(*r);
                // Collected across all pages, because prune_fields runs once at the end and a
                // field may have widgets on several pages.
                if (widget) removed_widgets.insert(*r);
            } else {
                removed_at.insert(at);
            }
        };
        for (std::size_t at = 0; at < annots.size(); ++at) {
            const Object& e = annots[at];
            const auto o = element(e);
            const Dict* a = annot_dict(o);
            if (!a || !selected(doc, *a, which, fields) || hidden(doc, *a)) continue;
            const bool widget = is_widget(*a);
            const auto r = rect_of(doc, *a);
            const auto ap = appearance(doc, *a);
            if (!ap) {
                // An empty field without an appearance shows nothing, so it can go undrawn. A
                // field that does hold a value stays, since removing it would lose what was
                // entered, and so does a comment.
                if (widget && !has_value(doc, *a)) {
                    remove(e, at, true);
                } else if (const auto ref = e.as_ref()) {
                    left_alone.insert(*ref);
                }
                continue;
            }
            const auto m = r ? placement(doc, *ap, *r) : std::nullopt;
            // An appearance with no usable box, or an annotation without a usable /Rect, cannot be
            // drawn. A widget is removed all the same; a comment is not removed here.
            if (!m) {
                if (widget) remove(e, at, true);
                continue;
            }
            std::string name;
            do {
                name = fmt::format("QVFl{}", counter++);
            } while (existing.contains(name) || added_names.contains(name));
            // q and Q enclose each drawing so that its `cm` does not carry over to the next one.
            content += fmt::format("q {} {} {} {} {} {} cm /{} Do Q\n", marks::n((*m)[0]),
                                   marks::n((*m)[1]), marks::n((*m)[2]), marks::n((*m)[3]),
                                   marks::n((*m)[4]), marks::n((*m)[5]), name);
            added_names.insert(name);
            added.emplace_back(std::move(name), *ap);
            ++drawn;
            remove(e, at, widget);
        }
        // With nothing to remove, nothing was drawn either, so the page needs no rewriting.
        if (removed.empty() && removed_at.empty()) continue;

        // Popups and replies leave with what they belong to, in one pass in array order.
        for (const Object& e : annots) {
            const auto ref = e.as_ref();
            if (!ref || left_alone.contains(*ref)) continue;
            const auto o = doc.get(ref->num);
            const Dict* a = annot_dict(o);
            if (!a) continue;
            const auto parent = a->reference("Parent");
            if (parent && removed.contains(*parent) && a->name("Subtype") == std::optional<std::string_view>("Popup")) {
                // Inserting during the walk lets a chain go in one sweep: a reply to a reply
                // leaves too if the one it answers stands earlier in the array.
                removed.insert(*ref);
            } else if (const auto irt = a->reference("IRT"); irt && removed.contains(*irt)) {
                removed.insert(*ref);
            }
        }

        // May be empty although something was removed, when the page only lost widgets that were
        // not drawn. Then only /Annots changes.
        if (!content.empty()) {
            // The page receives its own copy with the new forms added, so a resource dictionary
            // shared with other pages is not altered. The copy starts from the page as it was
            // listed, hence it is written before the content is placed.
            Dict resources = dict_copy(doc, page.dict.get("Resources"));
            Dict xobjects = dict_copy(doc, resources.get("XObject"));
            for (auto& [name, form] : added) xobjects.set(name, Object(form));
            resources.set("XObject", Object(std::move(xobjects)));
            if (auto w = write_page(doc, page.id, [&](Dict& d) { d.set("Resources", Object(std::move(resources))); }); !w) {
                return std::unexpected(w.error());
            }
            const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
            if (auto placed = place::place_tagged(doc, page.id, "Flattened", bytes, false); !placed) {
                return std::unexpected(placed.error());
            }
        }

        Array kept;
        for (std::size_t at = 0; at < annots.size(); ++at) {
            if (removed_at.contains(at)) continue;
            if (const auto r = annots[at].as_ref(); r && removed.contains(*r)) continue;
            kept.push_back(annots[at]);
        }
        const auto cur = doc.get(page.id.num);
        const Dict* pd = annot_dict(cur);
        const auto annots_ref = pd ? pd->reference("Annots") : std::nullopt;
        const auto target = annots_ref ? doc.get(annots_ref->num) : nullptr;
        // An /Annots array in its own object is replaced there, even by an empty one, and the page
        // keeps its reference. Otherwise the entry is written on the page, or dropped when nothing
        // is left.
        if (annots_ref && target && target->as_array()) {
            doc.set(annots_ref->num, annots_ref->generation, Object(std::move(kept)));
        } else if (auto w = write_page(doc, page.id, [&](Dict& d) {
                       if (kept.empty()) {
                           d.remove("Annots");
                       } else {
                           d.set("Annots", Object(std::move(kept)));
                       }
                   });
                   !w) {
            return std::unexpected(w.error());
        }
    }

    if (auto pruned = prune_fields(doc, pages, which, fields, removed_widgets); !pruned) {
        return std::unexpected(pruned.error());
    }
    return drawn;
}

Result<std::uint64_t> flatten_which(Document& doc, std::span<const std::uint64_t> pages,
                                    FlattenWhich which, bool fields) {
    // All or nothing for the caller: on an error the clone is thrown away and `doc` stays as it
    // was.
    Document work = doc.clone();
    auto drawn = flatten_in(work, pages, which, fields);
    if (drawn) doc = std::move(work);
    return drawn;
}

}  // namespace quorvant_edit::flatten
