// Measuring and moving the program's added items. Each item is a content stream of its own that
// opens with "q", then a cm placing it; its /QVAdded holds /Rect in the frame of /MoveOrigin (the
// placement the item had before its first move) or, for an item never moved, of that placement.
// A move rewrites only the cm and the two entries, so the item stays re-editable.

#include <cmath>
#include <map>
#include <set>

#include "objects/measure.hpp"
#include "quorvant_content/op.hpp"
#include "quorvant_edit/added/read.hpp"

namespace quorvant_edit::objects {

using quorvant_content::Matrix;
using quorvant_content::Op;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

namespace {

std::unexpected<EditError> added_error(const char* text) {
    return std::unexpected(EditError::message_of(text));
}

constexpr const char* kUnsupported = "an added item has an unsupported placement";
constexpr const char* kInvalid = "an added item has invalid geometry";
constexpr const char* kNoParameters = "an added item has no parameters";
constexpr const char* kTooLarge = "the added item move is too large";

bool finite_within(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }
bool finite_within(const Matrix& m, double limit) {
    return finite_within(m.a, limit) && finite_within(m.b, limit) && finite_within(m.c, limit) &&
           finite_within(m.d, limit) && finite_within(m.e, limit) && finite_within(m.f, limit);
}
double det(const Matrix& m) { return m.a * m.d - m.b * m.c; }
bool has_area(const Matrix& m) {
    const double d = det(m);
    return std::isfinite(d) && std::fabs(d) >= 1e-12;
}

std::optional<double> number(const Object& o) {
    if (o.kind() != Object::Kind::Integer && o.kind() != Object::Kind::Real) return std::nullopt;
    return o.as_f64();
}

std::optional<Matrix> cm_of(const Op& op) {
    const auto n = op.nums<6>();
    if (!n) return std::nullopt;
    return Matrix{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]};
}

Array reals(std::span<const double> values) {
    Array out;
    for (double v : values)
        out.push_back(Object::real(v));
    return out;
}

// The item's parameters and its rectangle in page space, read at its cm.
Result<AddedGeometry> measure_item(const Document& doc, ObjRef ref, const Matrix& placement,
                                   const Matrix& base) {
    AddedGeometry g;
    g.placement = placement;
    g.base = base;
    const auto object = doc.get(ref.num);
    const Dict* dict = object->as_dict();
    if (!dict && object->as_stream()) dict = &object->as_stream()->dict;
    if (!dict) return added_error(kNoParameters);
    const Object* params = dict->get("QVAdded");
    if (!params) return added_error(kNoParameters);
    const auto resolved = doc.resolve(*params);
    if (const auto* s = resolved->as_stream()) {
        g.properties = s->dict;
    } else if (const auto* d = resolved->as_dict()) {
        g.properties = *d;
    } else {
        return added_error(kNoParameters);
    }

    g.origin = placement;
    if (const Object* mo = g.properties.get("MoveOrigin")) {
        const auto value = doc.resolve(*mo);
        const auto* a = value->as_array();
        if (!a || a->size() != 6) return added_error(kInvalid);
        std::array<double, 6> n{};
        for (std::size_t i = 0; i < 6; ++i) {
            const auto v = number((*a)[i]);
            if (!v) return added_error(kInvalid);
            n[i] = *v;
        }
        g.origin = Matrix{n[0], n[1], n[2], n[3], n[4], n[5]};
    }
    const Object* rect = g.properties.get("Rect");
    if (!rect) return added_error("an added item has no rectangle");
    const auto rect_value = doc.resolve(*rect);
    const auto* r = rect_value->as_array();
    if (!r) return added_error("an added item has no rectangle");
    if (r->size() != 4) return added_error(kInvalid);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto v = number((*r)[i]);
        if (!v) return added_error(kInvalid);
        g.rect[i] = *v;
    }
    if (!finite_within(g.placement, 1e12) || !finite_within(g.origin, 1e12) ||
        !finite_within(g.base, 1e12))
        return added_error(kInvalid);
    for (double v : g.rect)
        if (!finite_within(v, 1e9)) return added_error(kInvalid);
    if (!(g.rect[2] > g.rect[0]) || !(g.rect[3] > g.rect[1])) return added_error(kInvalid);
    const auto box = g.origin.then(g.base).bbox({g.rect[0], g.rect[1], g.rect[2], g.rect[3]});
    g.bounds = {box.x0, box.y0, box.x1, box.y1};
    return g;
}

}  // namespace

namespace detail {

std::vector<added::Added> page_items(const Document& doc, std::uint64_t page) {
    auto scan = added::scan_markers(doc);
    std::vector<added::Added> out;
    for (auto& item : scan.items)
        if (item.page == page) out.push_back(std::move(item));
    return out;
}

Result<AddedPage> measure(const Document& doc, const text::lines::StreamList& streams,
                          const std::vector<added::Added>& items) {
    AddedPage out;
    if (items.empty()) return out;
    out.content = text::lines::join(streams);
    const auto ops = quorvant_content::parse_pieces(out.content.bytes, out.content.ends).ops;

    std::set<ObjRef> refs;
    for (const auto& item : items)
        refs.insert(item.stream);
    // Per added stream: the opening q (its operator position and the matrix in force there),
    // then what its cm measured.
    std::map<std::size_t, std::pair<std::size_t, Matrix>> opened;
    std::map<std::size_t, AddedGeometry> found;
    Matrix ctm;
    std::vector<Matrix> saved;
    const auto& content = out.content;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const Op& op = ops[k];
        const std::size_t s = content.piece_of(op.range.start);
        const std::size_t last =
            content.piece_of(op.range.end > op.range.start ? op.range.end - 1 : 0);
        const bool one_stream = s == last;
        bool is_added = false;
        if (s < streams.size()) {
            const auto ref = streams[s].entry.as_ref();
            is_added = ref && refs.contains(*ref);
        }
        if (is_added) {
            const auto open = opened.find(s);
            if (open == opened.end()) {
                if (!one_stream || op.name != "q") return added_error(kUnsupported);
                opened.emplace(s, std::pair{k, ctm});
            } else if (open->second.first + 1 == k) {
                if (!one_stream || op.name != "cm") return added_error(kUnsupported);
                const auto placement = cm_of(op);
                if (!placement) return added_error(kInvalid);
                auto g = measure_item(doc, *streams[s].entry.as_ref(), *placement,
                                      open->second.second);
                if (!g) return std::unexpected(std::move(g).error());
                g->stream = s;
                g->cm_op = k;
                found.insert_or_assign(s, std::move(*g));
            }
        }
        if (op.name == "cm") {
            if (const auto m = cm_of(op)) ctm = m->then(ctm);
        } else if (op.name == "q") {
            if (saved.size() >= kMaxDepth) return added_error("the page graphics state is nested too deeply");
            saved.push_back(ctm);
        } else if (op.name == "Q") {
            if (!saved.empty()) {
                ctm = saved.back();
                saved.pop_back();
            }
        }
    }
    if (found.size() != items.size()) return added_error("an added item has no placement");
    out.items.reserve(found.size());
    for (auto& [s, g] : found)
        out.items.push_back(std::move(g));
    return out;
}

}  // namespace detail

Result<AddedPage> added_geometry(const Document& doc, std::uint64_t page) {
    const auto items = detail::page_items(doc, page);
    if (items.empty()) return AddedPage{};
    auto streams = checked_streams(doc, page);
    if (!streams) return std::unexpected(std::move(streams).error());
    return detail::measure(doc, *streams, items);
}

Result<void> translate_added(Document& doc, std::uint64_t page,
                             std::span<const std::uint64_t> indices, double dx, double dy) {
    if (indices.empty()) return {};
    auto record = text::lines::page_dict(doc, page);
    if (!record) return std::unexpected(std::move(record).error());
    auto streams = checked_streams(doc, page);
    if (!streams) return std::unexpected(std::move(streams).error());
    auto measured = detail::measure(doc, *streams, detail::page_items(doc, page));
    if (!measured) return std::unexpected(std::move(measured).error());
    const auto& items = measured->items;
    const auto ops =
        quorvant_content::parse_pieces(measured->content.bytes, measured->content.ends).ops;

    std::vector<std::pair<std::uint64_t, Dict>> parameters;
    std::map<std::uint64_t, Op> replaced;
    for (const std::uint64_t index : indices) {
        if (index >= items.size()) return added_error("a selected added item no longer exists");
        const AddedGeometry& g = items[static_cast<std::size_t>(index)];
        const Matrix p = g.origin.then(g.base);
        if (!has_area(p) || !has_area(g.base)) return added_error("an added item has no area");
        // The offset taken back into /Rect's frame, and into the frame the cm is written in.
        const double dp = det(p);
        const double ux = (dx * p.d - dy * p.c) / dp, uy = (dy * p.a - dx * p.b) / dp;
        const std::array<double, 4> rect{g.rect[0] + ux, g.rect[1] + uy, g.rect[2] + ux,
                                         g.rect[3] + uy};
        for (double v : rect)
            if (!finite_within(v, 1e9)) return added_error(kTooLarge);
        if (!(rect[0] < rect[2]) || !(rect[1] < rect[3])) return added_error(kTooLarge);
        const Matrix& b = g.base;
        const double db = det(b);
        const double tx = (dx * b.d - dy * b.c) / db, ty = (dy * b.a - dx * b.b) / db;
        const Matrix moved{g.placement.a, g.placement.b, g.placement.c,
                           g.placement.d, g.placement.e + tx, g.placement.f + ty};
        if (!finite_within(moved, 1e12)) return added_error(kTooLarge);

        Dict params = g.properties;
        const std::array<double, 6> origin{g.origin.a, g.origin.b, g.origin.c,
                                           g.origin.d, g.origin.e, g.origin.f};
        params.set("MoveOrigin", Object(reals(origin)));
        params.set("Rect", Object(reals(rect)));
        parameters.emplace_back(g.stream, std::move(params));
        const std::array<double, 6> cm{moved.a, moved.b, moved.c, moved.d, moved.e, moved.f};
        replaced.insert_or_assign(g.cm_op, Op("cm", reals(cm)));
    }

    std::vector<quorvant_content::Replacement> edits;
    for (const auto& [at, op] : replaced) {
        if (at >= ops.size()) return added_error("an added item placement is missing");
        std::vector<std::uint8_t> text;
        quorvant_content::write_op(op, text);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        edits.push_back({ops[static_cast<std::size_t>(at)].range, std::move(text)});
    }
    const auto spliced = measured->content.splice(std::move(edits));
    auto contents = text::lines::rewritten_contents(doc, *streams, spliced);
    if (!contents) return std::unexpected(std::move(contents).error());
    std::vector<Object> list;
    if (const auto* a = contents->as_array()) {
        list = *a;
    } else {
        list.push_back(*contents);
    }
    for (auto& [stream, params] : parameters) {
        if (stream >= list.size()) return added_error("the added item stream is missing");
        const auto ref = list[static_cast<std::size_t>(stream)].as_ref();
        if (!ref) return added_error("the added item stream is missing");
        auto updated = doc.update_dict(ref->num, ref->generation,
                                       [&](Dict& d) { d.set("QVAdded", Object(params)); });
        if (!updated) return std::unexpected(EditError(std::move(updated).error()));
    }
    auto updated = doc.update_dict(record->id.num, record->id.generation,
                                   [&](Dict& d) { d.set("Contents", std::move(*contents)); });
    if (!updated) return std::unexpected(EditError(std::move(updated).error()));
    return {};
}

}  // namespace quorvant_edit::objects
