/*
 * Walks the page tree depth first on an explicit stack and works out the box, turn and scale of
 * each page found. pages() goes from the trailer through the catalog to the tree's root and drains
 * a PageTree. On the way down each frame remembers which node last set each inheritable attribute;
 * values are copied only when a page is yielded. next() returns nothing both at the end and when a
 * limit is hit, so a cut walk looks like a shorter document.
 */
#include "quorvant_model/page_tree.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvant_model {

namespace {

using quorvant_cos::Object;
using quorvant_cos::document::ObjectPtr;

// Slots and Frame::inherited are indexed in this order and have the same length of 4.
constexpr const char* kInherited[4] = {"Resources", "MediaBox", "CropBox", "Rotate"};

// Stays at the maximum instead of wrapping, so a huge value cannot end up with a small weight.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

const Dict* dict_of(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

bool is_name(const Object* o, std::string_view n) {
    const auto v = o ? o->as_name() : std::nullopt;
    return v && *v == n;
}

// A tree's root with nothing in it but a count, or nothing at all, is an empty page tree: read as
// a page, its later edits would be written into the tree's own node.
bool holds_only_a_count(const Dict& d) {
    return std::all_of(d.begin(), d.end(), [](const auto& entry) { return entry.first == "Count"; });
}

}  // namespace

// Estimates the cost of a copy: 56 for each value plus the bytes of strings, names and keys, so an
// array of four integers weighs 56 + 4 * 56 = 280. References are not followed, so cycles through
// them cannot trap the recursion.
std::uint64_t weight(const Object& obj, unsigned depth) {
    if (depth > 256) return std::numeric_limits<std::uint64_t>::max();
    std::uint64_t w = 56;
    switch (obj.kind()) {
    case Object::Kind::String:
        return sat_add(w, obj.as_string()->bytes.size());
    case Object::Kind::Name:
        return sat_add(w, obj.as_name()->size());
    case Object::Kind::Array:
        for (const auto& e : *obj.as_array()) w = sat_add(w, weight(e, depth + 1));
        return w;
    case Object::Kind::Dictionary:
    case Object::Kind::Stream:
        for (const auto& [k, v] : *dict_of(obj))
            w = sat_add(sat_add(w, k.size()), weight(v, depth + 1));
        return w;
    case Object::Kind::Null:
    case Object::Kind::Boolean:
    case Object::Kind::Integer:
    case Object::Kind::Real:
    case Object::Kind::Reference:
        return w;
    }
    return w;
}

PageTree::PageTree(const Document& doc, ObjRef pages_root, std::uint64_t budget)
    : doc_(doc), budget_(budget) {
    Frame f;
    // Wrapping the root in an array lets it pass through the same checks as any kid. It also means
    // that a stack of size 1 marks the root in next().
    f.node = std::make_shared<const Object>(quorvant_cos::Array{Object(pages_root)});
    stack_.push_back(std::move(f));
}

std::optional<Page> PageTree::next() {
    while (!stack_.empty()) {
        Frame& top = stack_.back();
        const quorvant_cos::Array* kids = top.node->as_array();
        if (!kids) {
            const Dict* d = dict_of(*top.node);
            const Object* k = d ? d->get("Kids") : nullptr;
            kids = k ? k->as_array() : nullptr;
        }
        if (!kids || top.next >= kids->size()) {
            stack_.pop_back();
            continue;
        }
        // The index moves on before any check, so a kid that is skipped is not met again.
        const Object& kid = (*kids)[top.next++];
        const auto ref = kid.as_ref();
        if (!ref) continue;
        // Clearing the stack makes later calls return nothing too.
        if (visited_.size() > kMaxVisited) {
            stack_.clear();
            return std::nullopt;
        }
        // A reference seen before is skipped, which ends cycles and yields a page listed twice
        // only once.
        if (!visited_.insert(*ref).second) continue;
        const ObjectPtr obj = doc_.get(ref->num);
        const Dict* d = dict_of(*obj);
        if (!d) continue;
        Slot slots[4];
        // Starting from the parent's slots and overwriting with the node's own entries makes the
        // nearest holder win.
        std::copy(std::begin(top.inherited), std::end(top.inherited), std::begin(slots));
        for (int i = 0; i < 4; ++i)
            if (const Object* v = d->get(kInherited[i])) slots[i] = Slot{obj, weight(*v, 0)};
        const Object* kids_obj = d->get("Kids");
        // /Type /Pages always means a node. Otherwise a dictionary without /Kids is a page, except
        // a root holding only a count, and one with /Kids is a page only if its type says so.
        bool page = false;
        if (is_name(d->get("Type"), "Pages")) page = false;
        else if (!kids_obj && stack_.size() == 1 && holds_only_a_count(*d)) page = false;
        else if (!kids_obj) page = true;
        else page = is_name(d->get("Type"), "Page");
        if (!page) {
            Frame f;
            if (!kids_obj) {
                continue;
            } else if (kids_obj->as_array()) {
                f.node = obj;
            } else if (const auto kr = kids_obj->as_ref()) {
                f.node = doc_.get(kr->num);
            } else {
                continue;
            }
            std::copy(std::begin(slots), std::end(slots), std::begin(f.inherited));
            stack_.push_back(std::move(f));  // `top` is not used after this
            continue;
        }
        Page p;
        p.dict = *d;
        p.id = *ref;
        for (int i = 0; i < 4; ++i) {
            if (p.dict.get(kInherited[i]) || !slots[i].node) continue;
            const Dict* holder = dict_of(*slots[i].node);
            const Object* v = holder ? holder->get(kInherited[i]) : nullptr;
            if (!v) continue;
            // Checked before subtracting, since the budget is unsigned. Each page pays again for
            // what it inherits, and running out ends the walk instead of yielding a page with an
            // attribute missing.
            if (slots[i].weight > budget_) {
                stack_.clear();
                return std::nullopt;
            }
            budget_ -= slots[i].weight;
            p.dict.set(kInherited[i], *v);
        }
        return p;
    }
    return std::nullopt;
}

// A missing or unusable root, catalog or /Pages reference gives an empty list.
std::vector<Page> pages(const Document& doc) {
    std::vector<Page> out;
    const auto root = doc.trailer().reference("Root");
    if (!root) return out;
    const ObjectPtr cat = doc.get(root->num);
    const Dict* d = dict_of(*cat);
    if (!d) return out;
    const auto pr = d->reference("Pages");
    if (!pr) return out;
    PageTree tree(doc, *pr);
    while (auto p = tree.next()) out.push_back(std::move(*p));
    return out;
}

std::optional<Rect> rect(const Document& doc, const Object* obj) {
    if (!obj) return std::nullopt;
    const ObjectPtr arr = doc.resolve(*obj);
    const auto* a = arr->as_array();
    if (!a) return std::nullopt;
    double v[4] = {0, 0, 0, 0};
    std::size_t n = 0;
    for (const auto& e : *a) {
        const ObjectPtr r = doc.resolve(e);
        // Items that are not numbers are skipped, so [0 0 (a) 50 60] reads as 0 0 50 60; a fifth
        // number refuses the whole box.
        if (r->kind() != Object::Kind::Integer && r->kind() != Object::Kind::Real) continue;
        if (n == 4) return std::nullopt;
        v[n++] = *r->as_f64();
    }
    if (n != 4) return std::nullopt;
    for (double x : v)
        if (!std::isfinite(x)) return std::nullopt;
    return Rect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                std::max(v[1], v[3])};
}

Rect Page::crop(const Document& doc) const {
    const Rect media = rect(doc, dict.get("MediaBox")).value_or(Rect{0, 0, 612, 792});
    const auto cb = rect(doc, dict.get("CropBox"));
    if (!cb) return media;
    const Rect r{std::max(media.x0, cb->x0), std::max(media.y0, cb->y0),
                 std::min(media.x1, cb->x1), std::min(media.y1, cb->y1)};
    // A crop box that misses the media box or leaves no area is ignored.
    if (r.x0 < r.x1 && r.y0 < r.y1) return r;
    return media;
}

int Page::rotation(const Document& doc) const {
    const Object* o = dict.get("Rotate");
    if (!o) return 0;
    const ObjectPtr r = doc.resolve(*o);
    std::int64_t v = 0;
    if (r->kind() == Object::Kind::Integer || r->kind() == Object::Kind::Real)
        v = r->as_int().value_or(0);
    // The remainder keeps the sign in C++: -90 stays -90 and becomes 270 below, 450 gives 90, and
    // 45 is treated as no turn.
    std::int64_t m = v % 360;
    if (m < 0) m += 360;
    if (m % 90 != 0) return 0;
    return static_cast<int>(m);
}

double Page::user_unit(const Document& doc) const {
    const Object* o = dict.get("UserUnit");
    if (!o) return 1.0;
    const ObjectPtr r = doc.resolve(*o);
    const auto v = r->as_f64();
    // Written as a negation so that NaN also gives 1.
    if (!v || !(*v >= 1.0)) return 1.0;
    return std::min(*v, 75000.0);
}

std::pair<double, double> Page::display_size(const Document& doc) const {
    const Rect b = crop(doc);
    const double u = user_unit(doc);
    const double w = (b.x1 - b.x0) * u, h = (b.y1 - b.y0) * u;
    const int rot = rotation(doc);
    if (rot == 90 || rot == 270) return {h, w};
    return {w, h};
}

// For a turn of 90 and a box of 500 x 800 at the origin, the displayed corner (0, 0) maps to (500,
// 0) and (800, 0) to (500, 800).
Matrix Page::view_matrix(const Document& doc) const {
    const Rect b = crop(doc);
    Matrix m;
    switch (rotation(doc)) {
    case 90:
        m = Matrix{0, 1, -1, 0, b.x1, b.y0};
        break;
    case 180:
        m = Matrix{-1, 0, 0, -1, b.x1, b.y1};
        break;
    case 270:
        m = Matrix{0, -1, 1, 0, b.x0, b.y1};
        break;
    default:
        m = Matrix{1, 0, 0, 1, b.x0, b.y0};
        break;
    }
    const double u = user_unit(doc);
    // Only the four linear terms are divided; the offsets come from the box and are already in
    // user space.
    if (u != 1.0) {
        m.a /= u;
        m.b /= u;
        m.c /= u;
        m.d /= u;
    }
    return m;
}

}  // namespace quorvant_model
