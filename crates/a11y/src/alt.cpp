/*
 * Lists the structure elements and figures of a tagged document, sets or removes a figure's
 * alternate text, and turns tagged content into artifacts. Work starts from the structure tree
 * root: elements flattens the tree into a list, and the MCIDs in an element's /K tie it to BDC
 * operators in the page content. The figure listing gathers the wanted MCIDs first and then walks
 * the content of each page concerned once. The artifact edits change the page content first, then
 * the parent tree, and then the parent's kids.
 */
#include "quorvant_a11y/alt.hpp"

#include "text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "quorvant_content/matrix.hpp"
#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/parallel_read.hpp"
#include "quorvant_model/page_tree.hpp"

namespace quorvant_a11y::alt {

namespace {

using quorvant_content::Matrix;
using quorvant_content::Op;
using quorvant_cos::Array;
using quorvant_cos::budget::DecodeBudget;

// The limit is tested before an element is added, so a listing can end one above it. The
// read-ahead tests it between levels and can overshoot by a whole level.
constexpr std::size_t kMaxListed = 1'000'000;
// Bounds the chain of role mappings, so a cycle such as A to B to A ends after 12 steps with the
// name reached by then.
constexpr int kMaxRoleSteps = 12;

// Role mapping stops at the first of these names. The comparison is exact, including case.
constexpr std::array<std::string_view, 57> kStandard{
    "Document", "DocumentFragment", "Part", "Art", "Sect", "Div", "BlockQuote", "Caption",
    "TOC", "TOCI", "Index", "NonStruct", "Private", "Aside", "Title", "FENote", "P", "H",
    "H1", "H2", "H3", "H4", "H5", "H6", "L", "LI", "Lbl", "LBody", "Table", "TR", "TH", "TD",
    "THead", "TBody", "TFoot", "Span", "Quote", "Note", "Reference", "BibEntry", "Code", "Link",
    "Annot", "Ruby", "RB", "RT", "RP", "Warichu", "WT", "WP", "Figure", "Formula", "Form",
    "Sub", "Em", "Strong", "Artifact"};

using detail::dict_like;

// The value of `key`, references followed, when dictionary-like.
const Dict* resolved_dict(const Document& doc, const Dict& d, std::string_view key,
                          quorvant_cos::document::ObjectPtr& hold) {
    // The returned pointer lies inside the object that `hold` keeps alive, so the caller must keep
    // `hold` for as long as it uses the dictionary.
    const Object* v = d.get(key);
    if (!v) return nullptr;
    hold = doc.resolve(*v);
    return hold ? dict_like(*hold) : nullptr;
}

// Returns a copy, because the holder ends with this function. Without a role map the result is
// empty, and standard then gives type names back unchanged.
Dict role_map_of(const Document& doc, const Dict& root) {
    quorvant_cos::document::ObjectPtr hold;
    if (const Dict* m = resolved_dict(doc, root, "RoleMap", hold)) return *m;
    return {};
}

// Number and generation must both match; a direct object never matches.
bool refers_to(const Object& o, ObjRef r) {
    auto ref = o.as_ref();
    return ref && *ref == r;
}

// Whether the element's /S, a Name written directly, maps to Figure.
bool is_figure(const Document& doc, const Dict& role_map, const Dict& element) {
    auto s = element.name("S");
    // With a role map entry from Picture to Figure, an element whose /S is Picture counts as a
    // figure too.
    return s && standard(doc, role_map, *s) == "Figure";
}

// Grows `into` edge by edge to cover `box`: indices 0 and 1 keep the smaller value, 2 and 3 the
// larger. Merging {5, -2, 20, 8} into {0, 0, 10, 10} gives {0, -2, 20, 10}. The first box is taken
// whole, NaN edges included.
void merge(std::optional<Bounds>& into, const Bounds& box) {
    if (!into) {
        into = box;
        return;
    }
    auto& b = *into;
    for (int i = 0; i < 4; ++i) {
        const double v = box[i];
        if (std::isnan(v)) continue;
        // Comparisons with NaN are false, so std::min and std::max would keep returning a NaN
        // first argument. The edge is therefore replaced outright by the first real value.
        if (std::isnan(b[i])) {
            b[i] = v;
            continue;
        }
        b[i] = i < 2 ? std::min(b[i], v) : std::max(b[i], v);
    }
}

Bounds of_rect(const quorvant_content::Rect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

// Maps a point as a row vector times the matrix. With a = d = 2, b = c = 0, e = 10 and f = 20, the
// point (3, 4) becomes (16, 28).
std::pair<double, double> apply(const Matrix& m, double x, double y) {
    return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

// The box around `points`; NaN coordinates take no part.
Bounds box_of(const std::vector<std::pair<double, double>>& points) {
    // Starting with inverted limits lets the first usable coordinate set both edges of its axis,
    // so the single point (3, 4) gives {3, 4, 3, 4}.
    constexpr double kMax = std::numeric_limits<double>::max();
    Bounds b{kMax, kMax, -kMax, -kMax};
    for (auto [x, y] : points) {
        if (!std::isnan(x)) b[0] = std::min(b[0], x), b[2] = std::max(b[2], x);
        if (!std::isnan(y)) b[1] = std::min(b[1], y), b[3] = std::max(b[3], y);
    }
    return b;
}

// Gives nothing both for an absent page reference and for a page that is not in the page list.
std::optional<std::size_t> index_of(const std::unordered_map<ObjRef, std::size_t>& map,
                                    const std::optional<ObjRef>& page) {
    if (!page) return std::nullopt;
    auto it = map.find(*page);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// emplace keeps an existing entry, so a page object listed twice maps to its first position.
std::unordered_map<ObjRef, std::size_t> page_index(const std::vector<quorvant_model::Page>& pages) {
    std::unordered_map<ObjRef, std::size_t> map;
    map.reserve(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) map.emplace(pages[i].id, i);
    return map;
}

// The figure-area walk of one page: MCID -> area painted inside its sequences.
std::unordered_map<std::int64_t, Bounds>
figure_areas(const Document& doc, const Dict& page, const std::unordered_set<std::int64_t>& wanted) {
    quorvant_cos::document::ObjectPtr res_hold;
    quorvant_cos::document::ObjectPtr xo_hold;
    Dict xobjects;
    if (const Dict* res = resolved_dict(doc, page, "Resources", res_hold)) {
        if (const Dict* xo = resolved_dict(doc, *res, "XObject", xo_hold)) xobjects = *xo;
    }
    const Dict properties = page_properties(doc, page);
    DecodeBudget budget;
    const auto bytes = page_content_within(doc, page, budget);
    const auto parsed = quorvant_content::parse_pieces(bytes, {});

    // The last matrix is the current one. The identity at the bottom is never popped, so back()
    // stays valid when the content has more Q than q.
    std::vector<Matrix> matrices{Matrix{}};
    std::vector<OpenMark> marks;
    // Counts the open marks whose MCID is wanted. Painting is measured while it is above zero, so
    // a plain BMC nested in a figure still contributes and content outside figures does not.
    std::size_t open_figures = 0;
    std::vector<std::pair<double, double>> points;
    std::unordered_map<std::int64_t, Bounds> areas;
    // A box goes to the innermost open mark only. close hands it outward when that mark ends,
    // which is how an enclosing figure receives it.
    const auto merge_innermost = [&](const Bounds& box) {
        if (!marks.empty()) merge(marks.back().bounds, box);
    };

    for (const Op& op : parsed.ops) {
        const std::string& n = op.name;
        // Bound anew for each operator, because q and Q change which matrix is last and growing
        // the vector may move them all.
        Matrix& ctm = matrices.back();
        if (n == "q") {
            matrices.push_back(ctm);
        } else if (n == "Q") {
            if (matrices.size() > 1) matrices.pop_back();
        } else if (n == "cm") {
            // The operand matrix applies first and the current one after it, so under a matrix
            // that doubles lengths, a cm that moves by 10 moves by 20 on the page.
            if (auto m = Matrix::from_operands(op.operands)) ctm = m->then(ctm);
        } else if (n == "m" || n == "l") {
            if (auto p = op.nums<2>()) points.push_back(apply(ctm, (*p)[0], (*p)[1]));
        } else if (n == "c") {
            // Takes the curve's end point, operands five and six; the control points do not enter
            // the box.
            if (auto p = op.nums<6>()) points.push_back(apply(ctm, (*p)[4], (*p)[5]));
        } else if (n == "re") {
            if (auto p = op.nums<4>()) {
                const auto [x, y, w, h] = *p;
                // All four corners are mapped, since under rotation any of them can be the
                // outermost. A quarter turn that sends (x, y) to (-y, x) turns the rectangle 0 0
                // 10 20 into {-20, 0, 0, 10}. Two opposite corners of that box then stand for the
                // rectangle.
                const Bounds b = box_of({apply(ctm, x, y), apply(ctm, x + w, y),
                                         apply(ctm, x, y + h), apply(ctm, x + w, y + h)});
                points.emplace_back(b[0], b[1]);
                points.emplace_back(b[2], b[3]);
            }
        } else if (n == "S" || n == "s" || n == "f" || n == "F" || n == "f*" || n == "B" ||
                   n == "B*" || n == "b" || n == "b*") {
            // What counts is whether a figure is open when the path is painted, not when its
            // points were collected. The points are dropped either way, so they cannot leak into
            // the next path.
            if (open_figures > 0 && !points.empty()) merge_innermost(box_of(points));
            points.clear();
        } else if (n == "n") {
            // n ends a path without painting it, as after setting a clip, so its points add no
            // area.
            points.clear();
        } else if (n == "BI") {
            // An image fills the unit square of the current matrix. After "200 0 0 100 50 60 cm"
            // its area is {50, 60, 250, 160}.
            if (open_figures > 0) merge_innermost(of_rect(ctm.bbox({0, 0, 1, 1})));
        } else if (n == "Do") {
            if (open_figures == 0 || op.operands.empty()) continue;
            auto name = op.operands[0].as_name();
            if (!name) continue;
            const Object* entry = xobjects.get(*name);
            // Streams are always indirect objects in PDF, so an entry that is not a reference
            // cannot be a usable XObject.
            if (!entry || !entry->as_ref()) continue;
            const auto obj = doc.get(entry->as_ref()->num);
            const auto* stream = obj ? obj->as_stream() : nullptr;
            if (stream && stream->dict.name("Subtype") == "Form") {
                const Object* bbox = stream->dict.get("BBox");
                const auto* arr = bbox ? bbox->as_array() : nullptr;
                const auto nums = arr ? quorvant_cos::object::f64s_of(*arr) : std::vector<double>{};
                // A form without a /BBox of exactly four numbers adds no area.
                if (nums.size() != 4) continue;
                // Stays the identity when /Matrix is absent or malformed.
                Matrix fm;
                if (const Object* mo = stream->dict.get("Matrix"); mo && mo->as_array()) {
                    if (auto m = Matrix::from_operands(*mo->as_array())) fm = *m;
                }
                // The form's own matrix applies before the page's. The whole /BBox counts as
                // painted, because the form's content is not walked.
                merge_innermost(of_rect(fm.then(ctm).bbox({nums[0], nums[1], nums[2], nums[3]})));
            } else {
                merge_innermost(of_rect(ctm.bbox({0, 0, 1, 1})));
            }
        } else if (n == "BMC") {
            // An empty mark is pushed so that the matching EMC closes this sequence and not the
            // figure around it.
            marks.push_back({});
        } else if (n == "BDC") {
            const auto mcid = bdc_mcid(doc, properties, op.operands);
            const bool fig = mcid && wanted.contains(*mcid);
            if (fig) ++open_figures;
            // The 0 used when there is no MCID cannot be confused with a real MCID 0, because
            // close reads the number only when the figure flag is set.
            marks.push_back({fig, mcid.value_or(0), std::nullopt});
        } else if (n == "EMC") {
            close(marks, open_figures, areas);
        }
    }
    while (!marks.empty()) close(marks, open_figures, areas);
    return areas;
}

// Reads `ref` again and applies `change` to its dictionary before storing it back.
template <class Fn>
quorvant_core::Result<void, CosError> update(Document& doc, ObjRef ref, Fn&& change) {
    return doc.update_dict(ref.num, ref.generation, std::forward<Fn>(change));
}

// The page list entry a structure page reference names.
const quorvant_model::Page* page_named(const std::vector<quorvant_model::Page>& pages,
                                       const std::optional<ObjRef>& ref) {
    // Null covers both a missing reference and a page outside the list. mark_decorative then
    // leaves page content alone, while mark_tag_artifact refuses.
    if (!ref) return nullptr;
    for (const auto& p : pages)
        if (p.id == *ref) return &p;
    return nullptr;
}

}  // namespace

bool is_standard_type(std::string_view name) {
    return std::find(kStandard.begin(), kStandard.end(), name) != kStandard.end();
}

// Returns a copy of the tree root's dictionary, so it needs no holder. A missing catalog and a
// /StructTreeRoot that is not dictionary-like both read as an untagged document.
std::optional<Dict> tree_root(const Document& doc) {
    const auto root = doc.root();
    if (!root) return std::nullopt;
    const auto catalog = doc.get(root->num);
    const Dict* cat = catalog ? dict_like(*catalog) : nullptr;
    if (!cat) return std::nullopt;
    quorvant_cos::document::ObjectPtr hold;
    if (const Dict* str = resolved_dict(doc, *cat, "StructTreeRoot", hold)) return *str;
    return std::nullopt;
}

// Follows the role map from name to name until it meets a standard type, a name without a mapping,
// a name mapped to itself or a value that is no name. Picture mapped to Image and Image mapped to
// Figure gives Figure. Standard types are tested before the map is consulted, so an entry that
// remaps one of them has no effect.
std::string standard(const Document& doc, const Dict& role_map, std::string_view type) {
    std::string current(type);
    for (int step = 0; step < kMaxRoleSteps; ++step) {
        if (is_standard_type(current)) return current;
        const Object* v = role_map.get(current);
        if (!v) return current;
        const auto mapped = doc.resolve(*v);
        const auto name = mapped ? mapped->as_name() : std::nullopt;
        if (!name || *name == current) return current;
        current = std::string(*name);
    }
    return current;
}

namespace {

// The references a /K value leads to, through arrays and direct elements, at most 64 deep.
void kid_refs(const Object& k, std::vector<std::uint32_t>& out) {
    std::vector<std::pair<const Object*, unsigned>> work{{&k, 0u}};
    while (!work.empty()) {
        const auto [o, depth] = work.back();
        work.pop_back();
        // References nested deeper are merely not read ahead; elements fetches from the document
        // what it does not find in the read-ahead.
        if (depth > 64) continue;
        if (auto ref = o->as_ref()) {
            out.push_back(ref->num);
        } else if (const auto* arr = o->as_array()) {
            for (auto it = arr->rbegin(); it != arr->rend(); ++it) work.push_back({&*it, depth + 1});
        } else if (const auto* d = o->as_dict()) {
            // Only a direct dictionary with /S is an element. Others, such as /MCR dictionaries,
            // are not followed.
            if (const Object* kids = d->get("S") ? d->get("K") : nullptr) work.push_back({kids, depth + 1});
        }
    }
}

// The tree is read ahead one level at a time, a wide level on a few threads, so the walk
// below finds its elements parsed and copied out: each element's dictionary, or none for an
// object that is no element.
using Ahead = std::unordered_map<std::uint32_t, std::optional<Dict>>;

Ahead read_ahead(const Document& doc, const Object& k) {
    namespace cd = quorvant_cos::document;
    constexpr std::size_t kWorthThreads = 256;
    Ahead got;
    std::vector<std::uint32_t> level;
    kid_refs(k, level);
    std::optional<cd::ParallelReader> lanes;
    // An empty result is stored as well. It tells elements that the object was read and is no
    // element, so it is skipped without a second read.
    auto element = [](const cd::ObjectPtr& o) -> std::optional<Dict> {
        const Dict* d = o ? dict_like(*o) : nullptr;
        if (!d || !d->get("S")) return std::nullopt;
        return *d;
    };
    while (!level.empty() && got.size() <= kMaxListed) {
        // std::unique removes only adjacent duplicates, hence the sort. Dropping numbers already
        // read is what ends cycles: a level of 7, 3, 7 becomes 3, 7, and only 7 remains if 3 was
        // read on an earlier level.
        std::sort(level.begin(), level.end());
        level.erase(std::unique(level.begin(), level.end()), level.end());
        std::erase_if(level, [&](std::uint32_t n) { return got.contains(n); });
        if (level.empty()) break;
        std::vector<std::optional<Dict>> read(level.size());
        if (level.size() < kWorthThreads) {
            for (std::size_t i = 0; i < level.size(); ++i) read[i] = element(doc.get(level[i]));
        } else {
            // One set of readers for every level: elements of neighbouring levels share object
            // streams, which are then inflated once rather than once a level.
            if (!lanes) lanes.emplace(doc, cd::read_lanes());
            // Each callback writes only its own slot of `read`, so the lanes need no lock. When
            // reading fails, this level's results are dropped and the earlier levels are returned.
            if (!lanes->read(level, [&](unsigned, std::size_t i, const cd::ObjectPtr& o) { read[i] = element(o); }))
                return got;  // out of memory: the walk reads what is missing
        }
        std::vector<std::uint32_t> next;
        for (std::size_t i = 0; i < level.size(); ++i) {
            // Kids are gathered before the dictionary is moved into `got` below, while `read[i]`
            // still holds it.
            if (read[i])
                if (const Object* kids = read[i]->get("K")) kid_refs(*kids, next);
            got.emplace(level[i], std::move(read[i]));
        }
        level = std::move(next);
    }
    return got;
}

}  // namespace

// Walks the tree depth first on its own stack and lists the indirect structure elements in
// document order. Each gets its own /Pg or the inherited one, its nearest indirect ancestor as
// parent, and its depth. An element written directly inside /K is not listed: its kids take over
// its page but keep the parent and depth they would have without it.
std::vector<Element> elements(const Document& doc) {
    std::vector<Element> out;
    const auto root = tree_root(doc);
    if (!root) return out;
    const Object* k = root->get("K");
    if (!k) return out;
    Ahead ahead = read_ahead(doc, *k);

    // Kids are taken by address: each lies in the root or in an element already listed, whose
    // dictionary keeps its entries in place when the listing grows.
    struct Item {
        const Object* kid = nullptr;
        std::optional<ObjRef> page;
        std::optional<ObjRef> parent;
        std::size_t depth = 0;
    };
    std::vector<Item> stack;
    stack.push_back({k, std::nullopt, std::nullopt, 0});
    std::unordered_set<ObjRef> visited;
    visited.reserve(ahead.size());
    out.reserve(std::min(ahead.size(), kMaxListed));
    const auto own_page = [](const Dict& d, const std::optional<ObjRef>& inherited) {
        if (auto pg = d.reference("Pg")) return std::optional<ObjRef>(*pg);
        return inherited;
    };
    while (!stack.empty()) {
        if (out.size() > kMaxListed) break;
        const Item item = stack.back();
        stack.pop_back();
        if (auto ref = item.kid->as_ref()) {
            // The reference is noted before its object is read, so a cycle ends here and an
            // element reached by two ways is listed only where the walk met it first.
            if (!visited.insert(*ref).second) continue;
            // An element read ahead is taken whole; one reached again under another generation
            // is read as any other.
            std::optional<Dict> taken;
            if (auto found = ahead.find(ref->num); found != ahead.end()) {
                if (!found->second) continue;
                taken = std::move(found->second);
                // The entry must go once its dictionary is moved out; otherwise a reference with
                // the same number and another generation would find an emptied dictionary.
                ahead.erase(found);
            } else {
                const auto obj = doc.get(ref->num);
                const Dict* d = obj ? dict_like(*obj) : nullptr;
                if (!d || !d->get("S")) continue;
                taken = *d;
            }
            // Must be worked out before the next line moves the dictionary away.
            const auto page = own_page(*taken, item.page);
            out.push_back({std::move(*taken), *ref, page, item.parent, item.depth});
            // Read from the listed dictionary and not from `taken`, because the pointer put on the
            // stack has to outlive this pass of the loop.
            if (const Object* kids = out.back().dict.get("K")) {
                const std::size_t depth =
                    item.depth == std::numeric_limits<std::size_t>::max() ? item.depth : item.depth + 1;
                stack.push_back({kids, page, *ref, depth});
            }
        } else if (const auto* arr = item.kid->as_array()) {
            // Pushed in reverse so that the first kid is popped first: for [A B] the walk lists A
            // and everything below it before B.
            for (auto it = arr->rbegin(); it != arr->rend(); ++it)
                stack.push_back({&*it, item.page, item.parent, item.depth});
        } else if (const auto* d = item.kid->as_dict()) {
            if (!d->get("S")) continue;
            const auto page = own_page(*d, item.page);
            if (const Object* kids = d->get("K")) stack.push_back({kids, page, item.parent, item.depth});
        }
    }
    return out;
}

namespace {

// Looks for a structure element in a /K value: a reference or direct dictionary counts by its /S,
// an array by any of its entries. Integer MCIDs and dictionaries without /S do not count.
bool child(const Document& doc, const Object& o) {
    if (auto ref = o.as_ref()) {
        const auto obj = doc.get(ref->num);
        const Dict* d = obj ? dict_like(*obj) : nullptr;
        return d && d->get("S");
    }
    if (const auto* d = o.as_dict()) return d->get("S") != nullptr;
    if (const auto* arr = o.as_array()) {
        for (const auto& e : *arr)
            if (child(doc, e)) return true;
    }
    return false;
}

}  // namespace

bool has_child_structure(const Document& doc, const Dict& element) {
    const Object* k = element.get("K");
    return k && child(doc, *k);
}

// Collects the element's own MCIDs in kid order, duplicates included, from integers and direct
// /MCR dictionaries. References are not followed, so [3 <</Type /MCR /MCID 7>> 12 0 R] gives 3 and
// 7.
std::vector<std::int64_t> mcids(const Dict& element) {
    std::vector<std::int64_t> out;
    const Object* k = element.get("K");
    if (!k) return out;
    const auto take = [&](const Object& o) {
        if (o.kind() == Object::Kind::Integer) {
            out.push_back(*o.as_int());
        } else if (const auto* d = o.as_dict(); d && d->name("Type") == "MCR") {
            if (const Object* m = d->get("MCID"))
                if (auto v = m->as_int()) out.push_back(*v);
        }
    };
    if (const auto* arr = k->as_array()) {
        for (const auto& e : *arr) take(e);
    } else {
        take(*k);
    }
    return out;
}

std::optional<std::int64_t> bdc_mcid(const Document& doc, const Dict& properties,
                                     const std::vector<Object>& operands) {
    if (operands.size() < 2) return std::nullopt;
    const Object& second = operands[1];
    quorvant_cos::document::ObjectPtr hold;
    const Dict* d = nullptr;
    // The property list of BDC is either written inline or named through the page's /Properties.
    // With MC0 naming <</MCID 5>>, the operands /Figure /MC0 give 5.
    if (auto name = second.as_name()) {
        const Object* v = properties.get(*name);
        if (!v) return std::nullopt;
        hold = doc.resolve(*v);
        d = hold ? dict_like(*hold) : nullptr;
    } else {
        d = second.as_dict();
    }
    if (!d) return std::nullopt;
    const Object* m = d->get("MCID");
    return m ? m->as_int() : std::nullopt;
}

// Returns a copy that outlives both holders. When the page has no property lists it is empty, and
// bdc_mcid then finds no MCID behind a name operand.
Dict page_properties(const Document& doc, const Dict& page) {
    quorvant_cos::document::ObjectPtr res_hold;
    quorvant_cos::document::ObjectPtr prop_hold;
    if (const Dict* res = resolved_dict(doc, page, "Resources", res_hold)) {
        if (const Dict* p = resolved_dict(doc, *res, "Properties", prop_hold)) return *p;
    }
    return {};
}

// Joins the content streams that decode within the budget and skips the others. That suits
// measuring, where a lost stream only means less area; mark_tag_artifact decodes for itself
// because it writes the result back.
std::vector<std::uint8_t> page_content_within(const Document& doc, const Dict& page,
                                              DecodeBudget& budget) {
    std::vector<std::uint8_t> out;
    const Object* contents = page.get("Contents");
    if (!contents) return out;
    for (auto& r : budget.decode_contents(doc, *contents)) {
        if (!r) continue;
        out.insert(out.end(), r->begin(), r->end());
        // Keeps tokens of neighbouring streams apart: one ending in "q" followed by one starting
        // with "Q" would otherwise read as "qQ".
        out.push_back(' ');
    }
    return out;
}

// Ends the innermost mark. A figure's box is recorded under its MCID, and every box, figure or
// not, is also merged into the mark around it, so nested painting reaches the outer figure. An EMC
// without an open mark does nothing.
void close(std::vector<OpenMark>& stack, std::size_t& open_figures,
           std::unordered_map<std::int64_t, Bounds>& areas) {
    if (stack.empty()) return;
    OpenMark mark = std::move(stack.back());
    stack.pop_back();
    if (mark.figure && open_figures > 0) --open_figures;
    if (!mark.bounds) return;
    if (mark.figure) {
        // One MCID may be opened several times on a page; its area then covers all of those
        // sequences.
        auto it = areas.find(mark.mcid);
        if (it == areas.end()) {
            areas.emplace(mark.mcid, *mark.bounds);
        } else {
            std::optional<Bounds> b = it->second;
            merge(b, *mark.bounds);
            it->second = *b;
        }
    }
    if (!stack.empty()) merge(stack.back().bounds, *mark.bounds);
}

// Works in three passes: collect the figures and the MCIDs wanted on each page, walk the content
// of those pages, then join alternate text and areas into the result. The result follows the order
// of the structure tree.
std::vector<Figure> figures(const Document& doc) {
    std::vector<Figure> out;
    const auto root = tree_root(doc);
    if (!root) return out;
    const Dict role_map = role_map_of(doc, *root);
    const auto pages = quorvant_model::pages(doc);
    const auto index = page_index(pages);

    struct Kept {
        // Points into `all`, which must stay unchanged while `kept` is in use.
        const Element* element;
        std::optional<std::size_t> page;
        std::vector<std::int64_t> ids;
    };
    const auto all = elements(doc);
    std::vector<Kept> kept;
    std::unordered_map<std::size_t, std::unordered_set<std::int64_t>> wanted;
    for (const auto& e : all) {
        if (!is_figure(doc, role_map, e.dict)) continue;
        Kept k{&e, index_of(index, e.page), mcids(e.dict)};
        // A figure without a listed page asks for no content walk and ends up without bounds.
        if (k.page) wanted[*k.page].insert(k.ids.begin(), k.ids.end());
        kept.push_back(std::move(k));
    }
    std::unordered_map<std::size_t, std::unordered_map<std::int64_t, Bounds>> areas;
    for (const auto& [page, ids] : wanted) areas.emplace(page, figure_areas(doc, pages[page].dict, ids));

    out.reserve(kept.size());
    for (const auto& k : kept) {
        Figure f{k.element->id, k.page, std::nullopt, std::nullopt};
        if (const Object* alt = k.element->dict.get("Alt")) {
            const auto v = doc.resolve(*alt);
            // An /Alt that does not resolve to a string reads as no alternate text.
            if (const auto* s = v ? v->as_string() : nullptr) f.alt = s->to_text();
        }
        if (k.page) {
            const auto& map = areas[*k.page];
            // The areas of all the figure's MCIDs are united. The bounds stay empty when none of
            // them painted anything measured.
            for (auto id : k.ids) {
                auto it = map.find(id);
                if (it != map.end()) merge(f.bounds, it->second);
            }
        }
        out.push_back(std::move(f));
    }
    return out;
}

// Finds the object by number alone; the generation takes no part in the test. An untagged document
// is reported before the element is looked at. The returned dictionary is a copy, so later edits
// to the document do not change it.
quorvant_core::Result<Dict, AltError> check_figure(const Document& doc, std::uint32_t num,
                                                   std::uint16_t) {
    const auto root = tree_root(doc);
    if (!root) return std::unexpected(AltError::no_tags());
    const Dict role_map = role_map_of(doc, *root);
    const auto obj = doc.get(num);
    const Dict* d = obj ? dict_like(*obj) : nullptr;
    if (!d || !is_figure(doc, role_map, *d)) return std::unexpected(AltError::not_figure(num));
    return *d;
}

namespace {

using detail::decode_at;
using detail::unicode_space;

}  // namespace

// Returns a view into `s`, which must outlive it. The text is decoded forward one character at a
// time, and `end` moves only past characters that are not spaces. For "  a b " the start is 2 and
// the end moves to 3 and then to 5, which gives "a b"; a blank text gives an empty view.
std::string_view trim_unicode(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t len = 1;
        if (!unicode_space(decode_at(s, start, len))) break;
        start += len;
    }
    std::size_t end = start;
    std::size_t i = start;
    while (i < s.size()) {
        std::size_t len = 1;
        const bool space = unicode_space(decode_at(s, i, len));
        i += len;
        if (!space) end = i;
    }
    return s.substr(start, end - start);
}

// Absent, empty and blank text all remove /Alt; other text is stored trimmed. The figure test
// comes first, so a refused element is not touched.
Result<AltError> set_alt(Document& doc, std::uint32_t num, std::uint16_t generation,
                         const std::optional<std::string>& text) {
    if (auto fig = check_figure(doc, num, generation); !fig) return std::unexpected(fig.error());
    const std::string_view trimmed = text ? trim_unicode(*text) : std::string_view{};
    auto r = doc.update_dict(num, generation, [&](Dict& d) {
        if (trimmed.empty()) {
            d.remove("Alt");
        } else {
            d.set("Alt", Object(quorvant_cos::object::PdfString::text(trimmed)));
        }
    });
    if (!r) return std::unexpected(AltError::from(r.error()));
    return {};
}

// Blanks the element's references in the parent tree entry stored under `key`. They become null
// and are not erased, because a page's array is indexed by MCID and later entries would shift: [5
// 0 R 6 0 R 7 0 R] without object 6 becomes [5 0 R null 7 0 R]. When there is no /ParentTree
// reference or no /Nums array to edit, the call succeeds without a change.
Result<AltError> clear_parent_tree(Document& doc, std::int64_t key, std::uint32_t num,
                                   std::uint16_t generation) {
    const auto root = tree_root(doc);
    if (!root) return {};
    const auto tree_ref = root->reference("ParentTree");
    if (!tree_ref) return {};
    const auto tree = doc.get(tree_ref->num);
    const Dict* td = tree ? dict_like(*tree) : nullptr;
    const Object* nums_obj = td ? td->get("Nums") : nullptr;
    const Array* nums = nums_obj ? nums_obj->as_array() : nullptr;
    if (!nums) return {};
    const ObjRef element{num, generation};
    Array out = *nums;
    const auto clear = [&](Array& arr) {
        for (auto& e : arr)
            if (refers_to(e, element)) e = Object::null();
    };
    // /Nums alternates keys and values, so the walk goes by pairs, and the bound keeps a last key
    // without a value from being read past the end.
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        const auto k = out[i].as_int();
        if (!k || *k != key) continue;
        Object& value = out[i + 1];
        if (auto* arr = value.as_array_mut()) {
            clear(*arr);
        } else if (auto ref = value.as_ref()) {
            const auto target = doc.get(ref->num);
            if (const auto* held = target ? target->as_array() : nullptr) {
                // The resolved object is read-only here, so the array is changed in a copy and
                // stored back under its own number. A direct array is edited inside `out` instead.
                Array changed = *held;
                clear(changed);
                doc.set(ref->num, ref->generation, Object(std::move(changed)));
            }
        }
    }
    auto r = update(doc, *tree_ref, [&](Dict& d) { d.set("Nums", Object(std::move(out))); });
    if (!r) return std::unexpected(AltError::from(r.error()));
    return {};
}

// Rewrites the figure's marked content as artifacts and then takes the figure out of its parent's
// /K. Without MCIDs, a listed page or usable contents, the content step is skipped and only the
// parent is changed.
Result<AltError> mark_decorative(Document& doc, std::uint32_t num, std::uint16_t generation) {
    auto fig = check_figure(doc, num, generation);
    if (!fig) return std::unexpected(fig.error());
    const Dict& figure = *fig;
    const ObjRef self{num, generation};
    const auto ids = mcids(figure);
    const std::unordered_set<std::int64_t> wanted(ids.begin(), ids.end());

    // The figure's own /Pg wins. An inherited page is known only to the full tree walk, so that
    // walk is made only when /Pg is missing.
    std::optional<ObjRef> page_ref = figure.reference("Pg");
    if (!page_ref) {
        for (const auto& e : elements(doc)) {
            if (e.id == self) {
                page_ref = e.page;
                break;
            }
        }
    }
    const auto pages = quorvant_model::pages(doc);
    const quorvant_model::Page* page = page_named(pages, page_ref);
    const Object* contents_value = page ? page->dict.get("Contents") : nullptr;
    const auto contents = contents_value ? doc.resolve(*contents_value) : nullptr;
    if (page && !wanted.empty() && contents && (contents->as_array() || contents->as_stream())) {
        // A single stream becomes a one-entry array so that both forms of /Contents take the same
        // path. Keeping the original entries lets unchanged streams stay as they are.
        const Array entries = contents->as_array() ? *contents->as_array() : Array{*contents_value};
        DecodeBudget budget;
        const Dict properties = page_properties(doc, page->dict);
        // Links a decoded piece to its place in /Contents, since entries that are no streams are
        // skipped. With a stream, a null and a stream, piece 1 belongs to entry 2.
        struct Remembered {
            std::size_t entry;
            quorvant_cos::document::ObjectPtr stream;
        };
        std::vector<Remembered> kept;
        std::vector<std::vector<std::uint8_t>> decoded;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto obj = doc.resolve(entries[i]);
            const auto* s = obj ? obj->as_stream() : nullptr;
            if (!s) continue;
            auto bytes = budget.charge(*s, SIZE_MAX, &quorvant_cos::object::Stream::decoded_within_counted);
            if (!bytes) {
                if (budget.remaining == 0 || budget.streams_left == 0)
                    return std::unexpected(AltError::too_much_content());
                // A stream that fails to decode while budget remains joins as an empty piece,
                // which keeps `decoded` and `kept` in step.
                decoded.emplace_back();
            } else {
                decoded.push_back(std::move(*bytes));
            }
            kept.push_back({i, std::move(obj)});
        }
        // The streams are parsed as one text because an operator and its operands may lie in
        // different streams; the recorded ends allow cutting the text apart again.
        const auto pieces = quorvant_content::Pieces::join(decoded);
        const auto parsed = quorvant_content::parse_pieces(pieces.bytes, pieces.ends);
        std::vector<quorvant_content::Replacement> replacements;
        static constexpr std::string_view kArtifact = "/Artifact BMC";
        for (const Op& op : parsed.ops) {
            if (op.name != "BDC") continue;
            const auto id = bdc_mcid(doc, properties, op.operands);
            if (!id || !wanted.contains(*id)) continue;
            // Only the opening operator is replaced. Its EMC stays and closes the new BMC, so the
            // nesting is unchanged.
            replacements.push_back({op.range, {kArtifact.begin(), kArtifact.end()}});
        }
        bool changed = false;
        Array next = entries;
        if (!replacements.empty()) {
            const auto rebuilt = pieces.splice(std::move(replacements));
            for (std::size_t p = 0; p < kept.size() && p < rebuilt.size(); ++p) {
                // An unchanged piece keeps its original stream object.
                if (rebuilt[p] == decoded[p]) continue;
                Dict d = kept[p].stream->as_stream()->dict;
                // These entries describe the old encoded bytes and would be wrong for the new
                // data.
                d.remove("Length");
                d.remove("Filter");
                d.remove("DecodeParms");
                // Added as a new object and not written over the old one, so another page that
                // shares the stream keeps its content.
                const ObjRef added =
                    doc.add(Object(quorvant_cos::object::Stream::flate(std::move(d), rebuilt[p])));
                next[kept[p].entry] = Object(added);
                changed = true;
            }
        }
        if (changed) {
            Object value = next.size() == 1 ? next[0] : Object(std::move(next));
            auto r = update(doc, page->id, [&](Dict& d) { d.set("Contents", std::move(value)); });
            if (!r) return std::unexpected(AltError::from(r.error()));
            // /StructParents is the page's key in the parent tree. The entry is cleared only after
            // the content was changed, since the marks are gone only then.
            if (auto key = page->dict.integer("StructParents")) {
                if (auto c = clear_parent_tree(doc, *key, num, generation); !c) return c;
            }
        }
    }

    // Out of its parent's kids.
    const auto parent_ref = figure.reference("P");
    if (!parent_ref) return {};
    const auto parent = doc.get(parent_ref->num);
    const Dict* pd = parent ? dict_like(*parent) : nullptr;
    const Object* k = pd ? pd->get("K") : nullptr;
    if (!k) return {};
    std::optional<Object> new_k;
    // A figure that was the only kid leaves an empty array, so /K stays present.
    if (refers_to(*k, self)) {
        new_k = Object(Array{});
    } else if (const auto* arr = k->as_array()) {
        Array kept;
        kept.reserve(arr->size());
        for (const auto& e : *arr)
            if (!refers_to(e, self)) kept.push_back(e);
        new_k = Object(std::move(kept));
    }
    // A parent that does not list the figure in a form handled above needs no edit, and that
    // counts as success. remove_from_parent refuses in the same case.
    if (!new_k) return {};
    auto r = update(doc, *parent_ref, [&](Dict& d) { d.set("K", std::move(*new_k)); });
    if (!r) return std::unexpected(AltError::from(r.error()));
    return {};
}

// Takes the element out of its parent's /K, but only when the listing is unambiguous: an array
// must name it exactly once, and a single value must be the reference itself. The tests run before
// the one update, so a refusal changes nothing.
Result<ArtifactError> remove_from_parent(Document& doc, std::uint32_t parent_num,
                                         std::uint16_t parent_generation, std::uint32_t num,
                                         std::uint16_t generation) {
    using K = ArtifactError::Kind;
    const ObjRef self{num, generation};
    const auto parent = doc.get(parent_num);
    const Dict* pd = parent ? dict_like(*parent) : nullptr;
    const Object* k = pd ? pd->get("K") : nullptr;
    if (!k) return std::unexpected(ArtifactError::of(K::NoParent));
    Object new_k;
    if (const auto* arr = k->as_array()) {
        const auto count = std::count_if(arr->begin(), arr->end(),
                                         [&](const Object& e) { return refers_to(e, self); });
        if (count != 1) return std::unexpected(ArtifactError::of(K::ParentListing));
        Array kept;
        for (const auto& e : *arr)
            if (!refers_to(e, self)) kept.push_back(e);
        new_k = Object(std::move(kept));
    } else if (refers_to(*k, self)) {
        new_k = Object(Array{});
    } else {
        return std::unexpected(ArtifactError::of(K::NoParent));
    }
    auto r = doc.update_dict(parent_num, parent_generation,
                             [&](Dict& d) { d.set("K", std::move(new_k)); });
    if (!r) return std::unexpected(ArtifactError::from(r.error()));
    return {};
}

// Turns the content of a tag without child elements into artifacts and unlinks the tag. The
// element, its page and its content are tested before the first write. Then the page content, the
// parent tree, the parent's /K and the tag's own /P are changed in that order.
Result<ArtifactError> mark_tag_artifact(Document& doc, std::uint32_t num,
                                        std::uint16_t generation) {
    using K = ArtifactError::Kind;
    if (!tree_root(doc)) return std::unexpected(ArtifactError::of(K::NoTags));
    const ObjRef self{num, generation};
    std::optional<Element> tag;
    // The tree walk proves that the object is a reachable tag, matching number and generation, and
    // also supplies the page it inherits.
    for (auto& e : elements(doc)) {
        if (e.id == self) {
            tag = std::move(e);
            break;
        }
    }
    if (!tag) return std::unexpected(ArtifactError::not_structure_tag(num));
    // Unlinking a tag that has child elements would cut them off from the tree along with it.
    if (has_child_structure(doc, tag->dict)) return std::unexpected(ArtifactError::of(K::HasChildren));
    const auto ids = mcids(tag->dict);
    // A set, so that an MCID listed twice counts once when compared with `found` below.
    std::unordered_set<std::int64_t> wanted(ids.begin(), ids.end());
    if (wanted.empty()) return std::unexpected(ArtifactError::of(K::NoDirectContent));
    const auto pages = quorvant_model::pages(doc);
    const quorvant_model::Page* page = page_named(pages, tag->page);
    if (!page) return std::unexpected(ArtifactError::of(K::NoPage));

    // The page is written anew from its decoded content, so every stream must decode: one left
    // out would take what it draws off the page for good.
    std::vector<std::uint8_t> joined;
    if (const Object* contents = page->dict.get("Contents")) {
        DecodeBudget budget;
        for (auto& r : budget.decode_contents(doc, *contents)) {
            if (!r) return std::unexpected(ArtifactError::of(K::PageTooComplex));
            joined.insert(joined.end(), r->begin(), r->end());
            joined.push_back(' ');
        }
    }
    auto parsed = quorvant_content::parse_pieces(joined, {});
    if (parsed.ops.empty()) return std::unexpected(ArtifactError::of(K::ContentNotFound));
    std::unordered_set<std::int64_t> found;
    for (Op& op : parsed.ops) {
        if (op.name != "BDC" || op.operands.size() < 2) continue;
        // Only a property list written inline is read here, unlike in bdc_mcid. An MCID given
        // through a /Properties name is not matched and leads to ContentNotFound.
        const Dict* d = op.operands[1].as_dict();
        const Object* m = d ? d->get("MCID") : nullptr;
        const auto id = m ? m->as_int() : std::nullopt;
        if (!id || !wanted.contains(*id)) continue;
        found.insert(*id);
        op = Op("BMC", {Object::name("Artifact")});
    }
    // `found` holds wanted MCIDs only, so equal sizes mean that each was seen. Wanting 2 and 3 but
    // finding only 2 gives 1 against 2, and the edit is refused before anything is stored.
    if (found.size() != wanted.size()) return std::unexpected(ArtifactError::of(K::ContentNotFound));

    const auto bytes = quorvant_content::serialize_ops(parsed.ops);
    // The whole page content becomes one new stream. The old stream objects are not edited, so
    // other pages that use them are unaffected.
    const ObjRef stream = doc.add(Object(quorvant_cos::object::Stream::flate(Dict{}, bytes)));
    if (auto r = update(doc, page->id, [&](Dict& d) { d.set("Contents", Object(stream)); }); !r)
        return std::unexpected(ArtifactError::from(r.error()));
    if (auto key = page->dict.integer("StructParents")) {
        if (auto c = clear_parent_tree(doc, *key, num, generation); !c)
            return std::unexpected(ArtifactError::parent_tree(c.error().message()));
    }
    const auto parent = tag->dict.reference("P");
    if (!parent) return std::unexpected(ArtifactError::of(K::NoParent));
    if (auto r = remove_from_parent(doc, parent->num, parent->generation, num, generation); !r)
        return r;
    // Done last, after the parent has let go of the tag, so that no link is left in either
    // direction.
    if (auto r = update(doc, self, [](Dict& d) { d.remove("P"); }); !r)
        return std::unexpected(ArtifactError::from(r.error()));
    return {};
}

}  // namespace quorvant_a11y::alt
