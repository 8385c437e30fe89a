// Turning, cropping, replacing and deleting one listed image by rewriting the operators around
// its Do; every other byte of the page content stays.

#include <cmath>
#include <map>
#include <numbers>

#include <fmt/format.h>

#include "quorvant_cos/budget.hpp"
#include "quorvant_edit/images.hpp"

namespace quorvant_edit::images {

using quorvant_cos::Dict;
using quorvant_cos::Object;
namespace lines = text::lines;

namespace {

// Bound on matrix entries, crop edges and mapped clip corners, so a finite but enormous number is
// refused before it reaches the page content. NaN and infinity fail in_limit as well.
constexpr double kLimit = 1e12;
constexpr std::size_t kMaxOpenStates = 256;

EditError change_error(std::string text) { return EditError::message_of(std::move(text)); }

bool in_limit(double v) { return std::isfinite(v) && std::fabs(v) <= kLimit; }
bool in_limit(const Matrix& m) {
    return in_limit(m.a) && in_limit(m.b) && in_limit(m.c) && in_limit(m.d) && in_limit(m.e) &&
           in_limit(m.f);
}

Op cm_op(const Matrix& m) {
    return Op("cm", {Object::real(m.a), Object::real(m.b), Object::real(m.c), Object::real(m.d),
                     Object::real(m.e), Object::real(m.f)});
}

// The scope search uses this to tell whether a q ... Q pair holds anything besides the chosen
// image. "n" is left out because it ends a path without painting, so a pair with just a clip path
// and the image still qualifies.
bool draws(std::string_view n) {
    return n == "\"" || n == "'" || n == "B" || n == "F" || n == "S" || n == "b" || n == "f" ||
           n == "s" || n == "B*" || n == "BI" || n == "Do" || n == "TJ" || n == "Tj" ||
           n == "b*" || n == "f*" || n == "sh";
}
// Operators that end the current path. Unlike draws(), this includes "n", because a waiting W or
// W* takes effect whether or not the path is painted.
bool paints_path(std::string_view n) {
    return n == "B" || n == "F" || n == "S" || n == "b" || n == "f" || n == "n" || n == "s" ||
           n == "B*" || n == "b*" || n == "f*";
}
bool builds_path(std::string_view n) {
    return n == "c" || n == "l" || n == "m" || n == "v" || n == "y" || n == "re";
}

// The translation is chosen so that the centre maps to itself: a*cx + c*cy + e gives cx, and b*cx
// + d*cy + f gives cy.
Matrix around_centre(const Rect& r, double a, double b, double c, double d) {
    const double cx = (r.x0 + r.x1) / 2.0, cy = (r.y0 + r.y1) / 2.0;
    return Matrix{a, b, c, d, cx - a * cx - c * cy, cy - b * cx - d * cy};
}

// What happens at one operator: new operators put in front of it, or in its place.
using Plan = std::map<std::size_t, lines::SpliceEdit>;

// Applies the plan and stores the result as the page's Contents, with Resources when given. The
// plan's keys are indices into ops, so pieces and ops must both come from the same streams.
Result<void> write_back(Document& doc, ObjRef page, const lines::StreamList& streams,
                        const quorvant_content::Pieces& pieces, std::span<const Op> ops,
                        Plan plan, std::optional<Dict> resources = std::nullopt) {
    const auto spliced = lines::splice(pieces, ops, [&](std::size_t i) {
        auto it = plan.find(i);
        if (it == plan.end()) return lines::SpliceEdit{};
        return std::move(it->second);
    });
    auto contents = lines::rewritten_contents(doc, streams, spliced);
    if (!contents) return std::unexpected(std::move(contents).error());
    // Contents and Resources are set in one dictionary update, so a new image name and the
    // operator using it reach the page together. The contents are built first; a failure there
    // returns before the page dictionary is touched.
    auto updated = doc.update_dict(page.num, page.generation, [&](Dict& d) {
        d.set("Contents", std::move(*contents));
        if (resources) d.set("Resources", Object(std::move(*resources)));
    });
    if (!updated) return std::unexpected(EditError(std::move(updated).error()));
    return {};
}

// The stretch of operators an edit acts on, both ends included, with the matrix in force just
// before first. When first == last it is the Do alone; otherwise first is a q and last its
// matching Q.
struct Run {
    std::size_t first = 0;
    std::size_t last = 0;
    Matrix m;
};

// Falls back to the Do alone, under its listed ctm, when the image is clipped but no q ... Q pair
// can be taken as a unit. The operators must be parsed from the content the image was listed from,
// or op_index points elsewhere.
Result<Run> run_of(std::span<const Op> ops, const PageImage& image) {
    const auto n = static_cast<std::size_t>(image.op_index);
    auto scope = image_transform_scope(ops, n);
    if (!scope) return std::unexpected(std::move(scope).error());
    if (*scope) return Run{(*scope)->first, (*scope)->last, (*scope)->ctm};
    return Run{n, n, image.ctm};
}

Result<quorvant_model::Page> page_record(const Document& doc, std::uint64_t page) {
    return lines::page_dict(doc, page);
}

// The name to register a replacing image under: "QVImg{n}", unless another object holds it.
std::string free_name(const Document& doc, const Dict& table, ObjRef ref) {
    const std::string base = fmt::format("QVImg{}", ref.num);
    // A name is free when it is absent or already refers to this same object, so placing one image
    // twice reuses its entry. For object 12 the tries run QVImg12, QVImg12_2, QVImg12_3.
    auto taken = [&](const std::string& name) {
        const Object* v = table.get(name);
        if (!v) return false;
        auto r = v->as_ref();
        (void)doc;
        return !(r && *r == ref);
    };
    if (!taken(base)) return base;
    for (std::uint64_t k = 2;; ++k) {
        std::string name = fmt::format("{}_{}", base, k);
        if (!taken(name)) return name;
    }
}

// Returns a copy, so the caller can change it without touching the stored object.
std::optional<Dict> entry_dict(const Document& doc, const Object* value) {
    if (!value) return std::nullopt;
    auto obj = doc.resolve(*value);
    if (const auto* d = obj->as_dict()) return *d;
    if (const auto* s = obj->as_stream()) return s->dict;
    return std::nullopt;
}

}  // namespace

quorvant_content::Pieces joined(const lines::StreamList& streams) { return lines::join(streams); }

// The table rows are 0 to 3 quarter turns clockwise, with y pointing up. Flips act after the turn,
// on the page's axes, because they negate the terms of the new x (a, c) or the new y (b, d).
// Example: one turn of the box 0 0 100 50 gives (0 -1 1 0 25 75), so corner (0, 0) lands on (25,
// 75).
Matrix turn_about_centre(const Rect& r, std::int64_t quarter_turns, bool flip_h, bool flip_v) {
    static constexpr double table[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
    // A C++ remainder keeps the sign of the dividend, so 4 is added and the remainder taken again:
    // -1 becomes 3.
    const auto q = static_cast<std::size_t>(((quarter_turns % 4) + 4) % 4);
    double a = table[q][0], b = table[q][1], c = table[q][2], d = table[q][3];
    if (flip_h) {
        a = -a;
        c = -c;
    }
    if (flip_v) {
        b = -b;
        d = -d;
    }
    return around_centre(r, a, b, c, d);
}

// Positive angles turn clockwise like the quarter-turn table: 90 gives about (0, -1, 1, 0), and
// 450 is first reduced to 90.
std::optional<Matrix> turn_by_degrees(const Rect& r, double degrees) {
    if (!std::isfinite(degrees)) return std::nullopt;
    const double theta = std::fmod(degrees, 360.0) * std::numbers::pi / 180.0;
    return around_centre(r, std::cos(theta), -std::sin(theta), std::sin(theta), std::cos(theta));
}

// Finds what must be wrapped so that a clipped image and its clip move together. One forward scan
// follows the matrix, the clip and the open q states. An unclipped image yields its Do alone. A
// clipped one yields a q ... Q pair holding the image and no other drawing: the innermost whose q
// was reached with no clip set, else the outermost that qualifies, else nothing.
Result<std::optional<Scope>> image_transform_scope(std::span<const Op> ops, std::size_t target) {
    struct Open {
        Matrix ctm;
        std::size_t q_index = 0;
        bool clip_set = false;
        bool path_open = false;
        bool holds_target = false;
        bool holds_other = false;
    };
    std::vector<Open> open;
    Matrix ctm;
    // pending marks a W or W* whose path has not ended yet; the clip counts from the operator that
    // ends it.
    bool clip_set = false, path_open = false, pending = false, in_text = false;
    bool reached = false, clip_at_target = false;
    Matrix at_target;
    std::optional<Scope> clean, last;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        const std::string_view n = op.name;
        if (n == "q") {
            if (open.size() >= kMaxOpenStates) {
                return std::unexpected(
                    change_error("the image graphics state is too deeply nested to transform"));
            }
            open.push_back({ctm, i, clip_set, path_open, false, false});
        } else if (n == "Q") {
            // A Q with no open q is ignored. path_open is not restored, because the current path
            // is not part of the state that q and Q save.
            if (!open.empty()) {
                Open s = open.back();
                open.pop_back();
                ctm = s.ctm;
                clip_set = s.clip_set;
                // A q inside an unfinished path is passed over, since operators inserted there
                // would land in the middle of path construction. Pairs close from the inside out,
                // so the first clean match is the innermost, while last ends as the outermost.
                if (s.holds_target && !s.holds_other && !s.path_open) {
                    Scope found{s.q_index, i, s.ctm};
                    if (!s.clip_set && !clean) clean = found;
                    last = found;
                }
            }
        } else if (n == "cm") {
            if (auto v = op.nums<6>()) ctm = Matrix{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]}.then(ctm);
        } else if (n == "BT") {
            in_text = true;
        } else if (n == "ET") {
            in_text = false;
        } else if (n == "W" || n == "W*") {
            pending = true;
        }
        if (builds_path(n)) path_open = true;
        if (i == target) {
            // PDF does not allow q, Q or cm between BT and ET, so the operators an edit adds could
            // not go here.
            if (in_text) {
                return std::unexpected(
                    change_error("an image inside a text object cannot be transformed"));
            }
            // The states open at this moment are the ones that enclose the image. A later drawing
            // operator marks just those still open then, so a pair closed before it stays
            // eligible.
            for (Open& s : open) s.holds_target = true;
            reached = true;
            clip_at_target = clip_set;
            at_target = ctm;
        } else if (draws(n)) {
            for (Open& s : open) s.holds_other = true;
        }
        if (paints_path(n)) {
            if (pending) clip_set = true;
            pending = false;
            path_open = false;
        }
    }
    if (!reached) return std::unexpected(change_error("the image operation is missing"));
    if (!clip_at_target) return std::optional<Scope>(Scope{target, target, at_target});
    if (clean) return clean;
    return last;
}

// Recognises q, cm, the run, Q, which is the shape transform_image writes, so a repeated edit can
// fold into that cm instead of nesting deeper. The neighbours must be direct: the q just before
// and the Q just after ensure that the cm affects nothing but the run.
std::optional<std::pair<std::size_t, Matrix>> enclosing_transform(std::span<const Op> ops,
                                                                  std::size_t first,
                                                                  std::size_t last) {
    if (first < 2 || last + 1 >= ops.size()) return std::nullopt;
    if (ops[first - 2].name != "q" || ops[last + 1].name != "Q") return std::nullopt;
    const Op& cm = ops[first - 1];
    if (cm.name != "cm" || cm.operands.size() != 6) return std::nullopt;
    auto m = Matrix::from_operands(cm.operands);
    if (!m || !std::isfinite(m->a) || !std::isfinite(m->b) || !std::isfinite(m->c) ||
        !std::isfinite(m->d) || !std::isfinite(m->e) || !std::isfinite(m->f))
        return std::nullopt;
    return std::pair{first - 1, *m};
}

Result<void> transform_image(Document& doc, ObjRef page, const lines::StreamList& streams,
                             const PageImage& image, const Matrix& t) {
    if (!in_limit(t)) {
        return std::unexpected(
            change_error("the image transform must be finite and no larger than 1e12"));
    }
    const auto pieces = joined(streams);
    const auto parsed = quorvant_content::parse_pieces(pieces.bytes, pieces.ends);
    auto run = run_of(parsed.ops, image);
    if (!run) return std::unexpected(std::move(run).error());
    const Matrix& m = run->m;
    const double det = m.a * m.d - m.b * m.c;
    auto inverse = m.invert();
    if (!std::isfinite(det) || std::fabs(det) < 1e-12 || !inverse) {
        return std::unexpected(change_error("the image has no area"));
    }
    // t is given in page space, while a new cm acts ahead of the existing matrix m. Going through
    // m, then t, then m inverted gives an n that, placed before m, equals m followed by t.
    // Example: with m = (100 0 0 100 50 50) and t moving 10 to the right, n moves by 0.1.
    const Matrix n = m.then(t).then(*inverse);
    if (!in_limit(n)) return std::unexpected(change_error("the image transform is too large"));

    Plan plan;
    if (auto e = enclosing_transform(parsed.ops, run->first, run->last)) {
        // The run's matrix already contains this cm, so storing n followed by it needs no second
        // cm: q cm Do Q stays four operators however many transforms follow.
        const Matrix k = n.then(e->second);
        if (!in_limit(k)) return std::unexpected(change_error("the image transform is too large"));
        plan[e->first] = lines::SpliceEdit{{cm_op(k)}, false};
    } else if (run->first == run->last) {
        const Op& doop = parsed.ops[run->first];
        plan[run->first] =
            lines::SpliceEdit{{Op("q", {}), cm_op(n), Op(doop.name, doop.operands), Op("Q", {})}, false};
    } else {
        // With true the run's own q stays, after the inserted operators; with false the list takes
        // the operator's place.
        plan[run->first] = lines::SpliceEdit{{Op("q", {}), cm_op(n)}, true};
        // The run ends with its own Q; the closing Q goes right after it.
        plan[run->last] = lines::SpliceEdit{{Op("Q", {}), Op("Q", {})}, false};
    }
    return write_back(doc, page, streams, pieces, parsed.ops, std::move(plan));
}

Result<void> crop_image(Document& doc, ObjRef page, const lines::StreamList& streams,
                        const PageImage& image, const Rect& rect) {
    if (!in_limit(rect.x0) || !in_limit(rect.y0) || !in_limit(rect.x1) || !in_limit(rect.y1)) {
        return std::unexpected(change_error("the crop box must be finite and no larger than 1e12"));
    }
    const Rect r{std::min(rect.x0, rect.x1), std::min(rect.y0, rect.y1),
                 std::max(rect.x0, rect.x1), std::max(rect.y0, rect.y1)};
    if (r.x1 - r.x0 < 1e-6 || r.y1 - r.y0 < 1e-6) {
        return std::unexpected(change_error("the crop box has no area"));
    }
    const auto pieces = joined(streams);
    const auto parsed = quorvant_content::parse_pieces(pieces.bytes, pieces.ends);
    auto run = run_of(parsed.ops, image);
    if (!run) return std::unexpected(std::move(run).error());
    auto inverse = run->m.invert();
    if (!inverse) return std::unexpected(change_error("the image has no area"));
    const Matrix& v = *inverse;
    const std::array<std::array<double, 2>, 4> corners{
        {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}}};
    std::vector<Op> clip;
    // The corners go through the inverse of the matrix in force where the path is inserted. They
    // are mapped singly and joined by lines, since under a turned matrix the box is no longer an
    // upright rectangle there. Example: with (200 0 0 100 50 50) the page corner (150, 100)
    // becomes (0.5, 0.5).
    for (std::size_t k = 0; k < 4; ++k) {
        const double x = v.a * corners[k][0] + v.c * corners[k][1] + v.e;
        const double y = v.b * corners[k][0] + v.d * corners[k][1] + v.f;
        if (!in_limit(x) || !in_limit(y)) {
            return std::unexpected(
                change_error("the crop box is too large for the image's placement"));
        }
        clip.emplace_back(k == 0 ? "m" : "l", std::vector<Object>{Object::real(x), Object::real(y)});
    }
    clip.emplace_back("h", std::vector<Object>{});
    clip.emplace_back("W", std::vector<Object>{});
    clip.emplace_back("n", std::vector<Object>{});

    Plan plan;
    const auto& ops = parsed.ops;
    if (run->first == run->last) {
        std::vector<Op> list{Op("q", {})};
        list.insert(list.end(), clip.begin(), clip.end());
        list.emplace_back(ops[run->first].name, ops[run->first].operands);
        list.emplace_back("Q", std::vector<Object>{});
        plan[run->first] = lines::SpliceEdit{std::move(list), false};
    } else {
        // A crop written before: path construction, W or W*, then n, right inside the q.
        std::optional<std::size_t> old_end;
        // Example: in 0 q, 1 m, 2 to 4 l, 5 h, 6 W, 7 n, 8 Do, 9 Q, k stops at 6 and old_end is 7.
        std::size_t k = run->first + 1;
        while (k < run->last && (builds_path(ops[k].name) || ops[k].name == "h")) ++k;
        if (k > run->first + 1 && k + 1 < run->last && (ops[k].name == "W" || ops[k].name == "W*") &&
            ops[k + 1].name == "n")
            old_end = k + 1;
        if (old_end) {
            // Clips intersect, so if the old one stayed, a second crop could narrow the view but
            // not widen it. The new path takes the place of the first old operator and the rest
            // are dropped.
            plan[run->first + 1] = lines::SpliceEdit{std::move(clip), false};
            for (std::size_t j = run->first + 2; j <= *old_end; ++j) {
                plan[j] = lines::SpliceEdit{{}, false};
            }
        } else {
            // The clip goes right after the q, ahead of any cm inside the run, where the matrix
            // used for the corners still holds.
            plan[run->first + 1] = lines::SpliceEdit{std::move(clip), true};
        }
    }
    return write_back(doc, page, streams, pieces, ops, std::move(plan));
}

// Routes one edit to the code that plans it. index is the zero-based position in page_images, so
// it holds while the page content is unchanged; messages count from one. The content is parsed
// again here because the listing gives operator indices, not the operators.
Result<void> change_image(Document& doc, std::uint64_t page, std::uint64_t index,
                          const ImageChange& change) {
    auto listed = page_images(doc, page);
    if (!listed) return std::unexpected(std::move(listed).error());
    if (index >= listed->size()) {
        return std::unexpected(
            change_error(fmt::format("page {} has no image {}", page + 1, index + 1)));
    }
    const PageImage image = (*listed)[index];
    auto record = page_record(doc, page);
    if (!record) return std::unexpected(std::move(record).error());
    quorvant_cos::budget::DecodeBudget budget;
    auto streams = lines::content_streams_within(doc, *record, budget);
    if (!streams) return std::unexpected(std::move(streams).error());
    const auto pieces = joined(*streams);
    const auto parsed = quorvant_content::parse_pieces(pieces.bytes, pieces.ends);
    const auto at = static_cast<std::size_t>(image.op_index);
    // op_index comes from the listing's own parse, so it is checked against this one before an
    // operator is replaced.
    if (at >= parsed.ops.size() || parsed.ops[at].name != "Do") {
        return std::unexpected(change_error("the image operation is missing"));
    }
    const ObjRef page_ref = record->id;

    if (const auto* t = std::get_if<Transform>(&change)) {
        return transform_image(doc, page_ref, *streams, image, t->m);
    }
    if (const auto* c = std::get_if<Crop>(&change)) {
        return crop_image(doc, page_ref, *streams, image, c->rect);
    }
    Plan plan;
    if (const auto* r = std::get_if<Replace>(&change)) {
        // An Image fills the unit square while a Form has its own box and matrix, so swapping the
        // name alone would not keep the placement.
        if (image.is_form) {
            return std::unexpected(change_error(
                "grouped Form artwork can be moved, resized, rotated, flipped or deleted; "
                "replacing it with a bitmap is not supported"));
        }
        // The page's own resources are read unresolved from the stored page: an inherited
        // dictionary is copied onto the page, never changed where it is shared.
        Dict resources = entry_dict(doc, record->dict.get("Resources")).value_or(Dict{});
        Dict table = entry_dict(doc, resources.get("XObject")).value_or(Dict{});
        const std::string name = free_name(doc, table, r->image);
        // The old name stays in the table, because other operators may still draw with it.
        table.set(name, Object(r->image));
        resources.set("XObject", Object(std::move(table)));
        plan[at] = lines::SpliceEdit{{Op("Do", {Object::name(name)})}, false};
        return write_back(doc, page_ref, *streams, pieces, parsed.ops, std::move(plan),
                          std::move(resources));
    }
    // Deletion puts nothing in place of the Do; the operators around it and the image's entry in
    // Resources stay.
    plan[at] = lines::SpliceEdit{{}, false};
    return write_back(doc, page_ref, *streams, pieces, parsed.ops, std::move(plan));
}

}  // namespace quorvant_edit::images
