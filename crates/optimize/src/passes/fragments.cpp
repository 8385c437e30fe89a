// Fragment merging. The page's operators are scanned once for runs of q / cm / Do / Q groups
// placing upright image strips; a run of four or more that forms one column becomes one merged
// image. A work counter bounds the scan, so a page of long runs that never form a column costs
// at most a fixed multiple of its operator count before the rest is copied unlooked.

#include "quorvant_optimize/fragments.hpp"

#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_filters/filters.hpp"
#include "quorvant_optimize/images.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace quorvant_optimize::fragments {

namespace {

using quorvant_cos::CosError;
using quorvant_cos::object::Array;
using quorvant_cos::object::Stream;

constexpr std::uint64_t kMinWork = 65'536;
// How far b and c may stray from zero before a placement counts as rotated or skewed.
constexpr double kUpright = 0.000000001;
// The largest 32-bit unsigned value. Row figures are held to it before they are converted from
// double to an integer.
constexpr double kMaxSide = 4'294'967'295.0;
// Checked before the sample buffer is allocated; at three components per pixel it allows 240
// million bytes.
constexpr std::uint64_t kMaxPixels = 80'000'000;
constexpr std::size_t kMinRun = 4;

const Dict* dict_in(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const Stream* s = o.as_stream()) return &s->dict;
    return nullptr;
}

Dict* dict_in_mut(Object& o) {
    if (Dict* d = o.as_dict_mut()) return d;
    if (Stream* s = o.as_stream_mut()) return &s->dict;
    return nullptr;
}

// Saturates so that the work counter cannot wrap round to a small value and slip back under its
// limit.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

double height_of(const Fragment& f) {
    return f.y1 - f.y0;
}

// The smaller height; the first one's when the second is not a number.
double smaller_height(const Fragment& first, const Fragment& second) {
    const double a = height_of(first), b = height_of(second);
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

// Whether a content list names a stream the program placed itself (a page mark or an added
// item): those are found again by their tag, which a rewritten content stream would lose.
bool carries_marks(const Doc& doc, const Object& contents) {
    // Contents may be one stream or an array of them; a single tagged stream in the array is
    // enough.
    const auto resolved = doc.resolve(contents);
    auto tagged = [&](const Object& item) {
        const auto obj = doc.resolve(item);
        const Stream* s = obj->as_stream();
        return s && s->dict.get("QVMark") != nullptr;
    };
    if (const Array* arr = resolved->as_array())
        return std::any_of(arr->begin(), arr->end(), tagged);
    return tagged(contents);
}

// Stores a changed copy of object `ref`; the not-a-dictionary error when it is none.
template <class Fn> Result<void> rewrite(Doc& doc, ObjRef ref, Fn&& change) {
    // The change is made on a copy and stored last, so an object that is no dictionary leaves the
    // document untouched. Copying the whole object keeps a stream's data along with its
    // dictionary.
    Object copy = *doc.get(ref.num);
    Dict* d = dict_in_mut(copy);
    if (!d) return std::unexpected(OptimizeError::from_cos(CosError::not_dictionary(ref)));
    change(*d);
    doc.set(ref.num, ref.generation, std::move(copy));
    return {};
}

// Changes the XObject dictionary where it stands, so others that refer to it gain the name as
// well.
Result<void> put_in_xobjects(Doc& doc, ObjRef xobjects, std::string_view name, ObjRef image) {
    return rewrite(doc, xobjects, [&](Dict& x) { x.set(name, Object(image)); });
}

// Adds name → image to the page's resources as the page holds them.
Result<void> add_to_resources(Doc& doc, ObjRef page, std::string_view name, ObjRef image) {
    const auto page_obj = doc.get(page.num);
    const Dict* pd = dict_in(*page_obj);
    if (!pd) return std::unexpected(OptimizeError::from_cos(CosError::not_dictionary(page)));
    const Object* res = pd->get("Resources");
    // Three cases follow: resources held directly in the page, resources held by reference, and
    // none on the page. In the first two an XObject held by reference is updated as its own
    // object, because add_xobject does not follow references and would start an empty dictionary
    // in its place.
    if (res && res->as_dict()) {
        const Dict& resources = *res->as_dict();
        if (const auto x = resources.reference("XObject"))
            return put_in_xobjects(doc, *x, name, image);
        Dict copy = resources;
        add_xobject(copy, name, image);
        return rewrite(doc, page, [&](Dict& p) { p.set("Resources", Object(std::move(copy))); });
    }
    if (const auto r = res ? res->as_ref() : std::nullopt) {
        const auto res_obj = doc.get(r->num);
        const Dict* rd = dict_in(*res_obj);
        if (!rd) return std::unexpected(OptimizeError::from_cos(CosError::not_dictionary(*r)));
        if (const auto x = rd->reference("XObject")) return put_in_xobjects(doc, *x, name, image);
        return rewrite(doc, *r, [&](Dict& d) { add_xobject(d, name, image); });
    }
    // Inherited or no resources: the page gets its own, the parent's are never changed.
    Dict own = images::page_resources(doc, page).value_or(Dict{});
    // The inherited XObject is copied in as a direct dictionary first. Left as a reference,
    // add_xobject would find no dictionary in it and the names the page already draws would be
    // lost.
    if (const auto x = own.reference("XObject")) {
        const auto x_obj = doc.get(x->num);
        const Dict* xd = dict_in(*x_obj);
        own.set("XObject", Object(xd ? *xd : Dict{}));
    }
    add_xobject(own, name, image);
    return rewrite(doc, page, [&](Dict& p) { p.set("Resources", Object(std::move(own))); });
}

struct Run {
    std::vector<Fragment> fragments;
    // Index of the operator after the last accepted group, or the start index when no group was
    // accepted.
    std::size_t end = 0;
    Object color_space;
    int components = 0;
};

// Gathers strip runs from the operators. It holds references only, so the document, the operators
// and the XObject dictionary must outlive it.
class PageScan {
  public:
    PageScan(const Doc& doc, const std::vector<Op>& ops, const Dict& xobjects)
        : doc_(doc), ops_(ops), xobjects_(xobjects) {}

    // The groups from `start` that qualify as strips of one run; with `chain`, each also
    // continues the column of the one before it in the direction the first pair sets.
    Run collect(std::size_t start, bool chain) {
        // Without chain the strips may come in any order, as stacked() sorts them later. With
        // chain the run stops at the first strip that breaks the column: for two side-by-side
        // columns of five drawn one after the other, the loose run has ten strips and the chained
        // one five.
        Run run;
        run.end = start;
        std::size_t at = start;
        int direction = 0; // 1 downward, -1 upward
        while (auto g = group_at(ops_, ops_.size(), at)) {
            const StripImage* strip = strip_of(g->name);
            if (!strip) break;
            const Matrix& m = g->matrix;
            // Mirrored, rotated and skewed placements end the run. The negated form makes a NaN
            // entry end it too.
            if (!(std::abs(m.b) <= kUpright && std::abs(m.c) <= kUpright && m.a > 0 && m.d > 0))
                break;
            // The first strip fixes the colour space and component count, since the merged image
            // can carry just one of each.
            if (run.fragments.empty()) {
                run.color_space = strip->color_space;
                run.components = strip->components;
            } else if (!(strip->color_space == run.color_space) ||
                       strip->components != run.components) {
                break;
            }
            // An upright matrix maps the unit square to a box: a = 200, d = 50, e = 10, f = 700
            // gives x from 10 to 210 and y from 700 to 750.
            const Fragment f{m.e,          m.f,          m.e + m.a,    m.f + m.d,
                             strip->image, strip->width, strip->height};
            if (chain && !run.fragments.empty()) {
                const Fragment& p = run.fragments.back();
                // The side edges may differ by a thousandth of the width, with a floor of 0.001
                // units, and the touching edges by one percent of the smaller height.
                const double x_tol = std::max(std::abs(m.a), 1.0) * 0.001;
                const double y_tol = 0.01 * smaller_height(p, f);
                if (!(std::abs(p.x0 - f.x0) <= x_tol && std::abs(p.x1 - f.x1) <= x_tol)) break;
                // Downward means the previous strip's bottom meets this one's top; upward is the
                // reverse. The first pair settles the direction and later strips must keep to it.
                const bool down = std::abs(p.y0 - f.y1) <= y_tol;
                const bool up = std::abs(f.y0 - p.y1) <= y_tol;
                if (direction == 0) {
                    if (down)
                        direction = 1;
                    else if (up)
                        direction = -1;
                    else
                        break;
                } else if ((direction == 1 && !down) || (direction == -1 && !up)) {
                    break;
                }
            }
            run.fragments.push_back(f);
            at = g->next;
            run.end = at;
        }
        return run;
    }

  private:
    // Caches the verdict on a name, refusals included, so overlapping scans do not examine the
    // same image again. The returned pointer stays valid because unordered_map does not move its
    // elements when it grows.
    const StripImage* strip_of(const std::string& name) {
        auto it = strips_.find(name);
        if (it == strips_.end())
            it = strips_.emplace(name, fragment_image(doc_, xobjects_, name)).first;
        return it->second ? &*it->second : nullptr;
    }

    const Doc& doc_;
    const std::vector<Op>& ops_;
    const Dict& xobjects_;
    std::unordered_map<std::string, std::optional<StripImage>> strips_;
};

struct Merged {
    // The image goes with the page coordinates of its top and bottom edges, from which merge_page
    // builds the matrix that draws it.
    Stream image;
    double top = 0, bottom = 0;
};

// The sorted fragments' pixels joined into one white-backed image.
std::optional<Merged> build(const Doc& doc, const std::vector<Fragment>& fragments,
                            const Object& color_space, int n) {
    // Expects at least one fragment, sorted from the top down as stacked() leaves them. The merged
    // image takes the widest strip's width and the highest density in rows per unit, so no strip
    // is reduced in width and the vertical scale follows the finest one.
    std::uint32_t w = 0;
    double v = 0;
    for (const Fragment& f : fragments) {
        w = std::max(w, f.width);
        const double density = static_cast<double>(f.height) / height_of(f);
        if (!std::isnan(density)) v = std::max(v, density);
    }
    const double top = fragments.front().y1;
    const double bottom = fragments.back().y0;
    // Four strips 50 units high with 100 rows each have a density of 2, so 200 units of column
    // become 400 rows.
    const double h_real = std::round((top - bottom) * v);
    // This must precede the cast, as converting a non-finite or out-of-range double to an integer
    // is undefined.
    if (!std::isfinite(h_real) || h_real < 1 || h_real > kMaxSide) return std::nullopt;
    const auto h = static_cast<std::uint64_t>(h_real);
    if (std::uint64_t{w} * h > kMaxPixels) return std::nullopt;
    const std::size_t row = static_cast<std::size_t>(w) * static_cast<std::size_t>(n);
    // Rows that no strip covers, such as a thin gap inside the tolerance, keep the value 255.
    std::vector<std::uint8_t> buffer(row * h, 255);
    // Maps a page height to a row counted from the top: with top 700 and density 2, y = 650 is row
    // 100. Two strips sharing an edge get the same row for it, so rounding opens no gap between
    // them.
    auto row_of = [&](double y) -> std::optional<std::uint64_t> {
        const double r = std::round((top - y) * v);
        if (std::isnan(r)) return std::nullopt;
        return std::min<std::uint64_t>(static_cast<std::uint64_t>(std::clamp(r, 0.0, kMaxSide)), h);
    };
    for (const Fragment& f : fragments) {
        const auto r0 = row_of(f.y1), r1 = row_of(f.y0);
        if (!r0 || !r1) return std::nullopt;
        // A strip too thin to reach a whole row at this density has nothing to copy.
        if (*r0 >= *r1) continue;
        const auto obj = doc.get(f.image.num);
        const Stream* s = obj->as_stream();
        if (!s) return std::nullopt;
        auto samples = images::pixels(doc, *s, n);
        // One byte per component. Fewer samples than the dictionary's width and height call for
        // abandon the merge.
        const std::size_t expected =
            static_cast<std::size_t>(f.width) * f.height * static_cast<std::size_t>(n);
        if (!samples || samples->size() < expected) return std::nullopt;
        const auto rows = static_cast<std::uint32_t>(*r1 - *r0);
        // Strips narrower than the widest, or with a row count other than the one rounding gave
        // them, are scaled to fit their slot.
        if (f.width != w || f.height != rows) {
            samples = images::resample(*samples, n, f.width, f.height, w, rows);
            if (!samples || samples->size() < row * rows) return std::nullopt;
        }
        // Without resampling, row * rows equals the expected size checked above; with it, the
        // result was checked against the same product. The copy ends within the buffer because
        // row_of never returns more than h.
        std::memcpy(buffer.data() + *r0 * row, samples->data(), row * rows);
    }
    Dict d;
    d.set("Type", Object::name("XObject"));
    d.set("Subtype", Object::name("Image"));
    d.set("Width", Object::integer(w));
    d.set("Height", Object::integer(static_cast<std::int64_t>(h)));
    d.set("ColorSpace", color_space);
    d.set("BitsPerComponent", Object::integer(8));
    return Merged{Stream::flate(std::move(d), buffer), top, bottom};
}

} // namespace

// Matches q, one or more cm, Do and Q with nothing else between them. For q cm Do Q at index 5 the
// result's next index is 9.
std::optional<Group> group_at(std::span<const Op> ops, std::size_t count, std::size_t index) {
    count = std::min(count, ops.size());
    if (index >= count || ops[index].name != "q") return std::nullopt;
    Matrix m;
    bool any_cm = false;
    for (std::size_t k = index + 1; k < count; ++k) {
        const Op& op = ops[k];
        if (op.name == "cm") {
            const auto next = Matrix::from_operands(op.operands);
            if (!next) return std::nullopt;
            // Successive cm operators accumulate, the newest applying first, as they do when the
            // content is drawn.
            m = next->then(m);
            any_cm = true;
        } else if (op.name == "Do") {
            if (!any_cm || op.operands.empty()) return std::nullopt;
            const auto name = op.operands.front().as_name();
            if (!name) return std::nullopt;
            if (k + 1 >= count || ops[k + 1].name != "Q") return std::nullopt;
            return Group{m, k + 2, std::string(*name)};
        } else {
            // Any other operator disqualifies the group, because a merge replaces its whole
            // operator range and that operator's effect would be lost.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Decides whether a named XObject can be a strip: an unmasked image with 8 bits per component, a
// decodable stream, a known component count and usable dimensions.
std::optional<StripImage> fragment_image(const Doc& doc, const Dict& xobjects,
                                         std::string_view name) {
    const auto ref = xobjects.reference(name);
    if (!ref) return std::nullopt;
    const auto obj = doc.get(ref->num);
    const Stream* s = obj->as_stream();
    if (!s) return std::nullopt;
    const Dict& d = s->dict;
    if (d.name("Subtype") != "Image") return std::nullopt;
    const Object* bpc = d.get("BitsPerComponent");
    const auto bits = bpc ? bpc->as_f64() : std::nullopt;
    if (!bits || *bits != 8.0) return std::nullopt;
    // The merged image has no mask of its own, so a strip's mask would vanish in the merge.
    if (d.get("Mask") || d.get("SMask")) return std::nullopt;
    if (const Object* mask = d.get("ImageMask"); mask && mask->as_bool() == true)
        return std::nullopt;
    if (!images::decodable(doc, *s)) return std::nullopt;
    const Object* cs = d.get("ColorSpace");
    if (!cs) return std::nullopt;
    const auto n = images::components(doc, *cs);
    if (!n) return std::nullopt;
    const auto w = d.integer("Width"), h = d.integer("Height");
    // Both sides must fit 32 bits, as they are narrowed to that just below.
    if (!w || !h || *w < 1 || *h < 1 || *w > 4'294'967'295 || *h > 4'294'967'295)
        return std::nullopt;
    return StripImage{*cs, *ref, static_cast<std::uint32_t>(*w), static_cast<std::uint32_t>(*h),
                      *n};
}

// Tests whether the fragments form one column and leaves them sorted from the top down, the order
// build() relies on. A false result may come after the sort, so the caller must not count on the
// original order then.
bool stacked(std::vector<Fragment>& fragments) {
    if (fragments.empty()) return false;
    const Fragment first = fragments.front();
    const double w = first.x1 - first.x0;
    // Rejects a NaN, infinite or non-positive width before it is used to set the tolerance.
    if (!(std::isfinite(w) && w > 0)) return false;
    const double tol = std::max(w, 1.0) * 0.001;
    for (const Fragment& f : fragments)
        if (!(std::abs(f.x0 - first.x0) <= tol && std::abs(f.x1 - first.x1) <= tol && f.y1 > f.y0))
            return false;
    // The total order of floats keeps the comparator a strict weak order whatever the values.
    std::stable_sort(fragments.begin(), fragments.end(), [](const Fragment& a, const Fragment& b) {
        // Higher top edges come first, and strips with equal tops keep their drawing order.
        return std::strong_order(a.y1, b.y1) > 0;
    });
    for (std::size_t k = 1; k < fragments.size(); ++k) {
        const Fragment& upper = fragments[k - 1];
        const Fragment& lower = fragments[k];
        // Neighbours may gap or overlap by one percent of the smaller height: 0.4 units for strips
        // 50 and 40 high.
        if (!(std::abs(upper.y0 - lower.y1) <= 0.01 * smaller_height(upper, lower))) return false;
    }
    return true;
}

void add_xobject(Dict& resources, std::string_view name, ObjRef ref) {
    Dict x;
    // Existing entries are kept only when the dictionary is held directly; callers deal with an
    // XObject reference beforehand.
    if (const Object* old = resources.get("XObject"))
        if (const Dict* d = dict_in(*old)) x = *d;
    x.set(name, Object(ObjRef{ref.num, 0}));
    resources.set("XObject", Object(std::move(x)));
}

// Returns how many fragments were merged, with zero meaning the page was left as it was. New
// operators are collected in out, and Contents is replaced once the scan is over, so returning
// early leaves the old content in place.
Result<std::uint64_t> merge_page(Doc& doc, ObjRef page, OptimizeReport& report,
                                 Progress& progress) {
    std::vector<Op> ops;
    Dict xobjects;
    {
        const auto page_obj = doc.get(page.num);
        const Dict* pd = dict_in(*page_obj);
        if (!pd) return std::uint64_t{0};
        const Object* contents = pd->get("Contents");
        if (!contents || carries_marks(doc, *contents)) return std::uint64_t{0};
        quorvant_cos::budget::DecodeBudget budget;
        const auto bytes = images::content_bytes(doc, *contents, budget);
        if (!bytes) return std::uint64_t{0};
        auto parsed = quorvant_content::parse_pieces(*bytes, {});
        // The page is written back from the parsed operators, so anything the parser skipped would
        // be dropped from it.
        if (parsed.skipped != 0) return std::uint64_t{0};
        ops = std::move(parsed.ops);
        if (const auto res = images::page_resources(doc, page))
            if (const Object* x = res->get("XObject")) {
                const auto resolved = doc.resolve(*x);
                if (const Dict* xd = dict_in(*resolved)) xobjects = *xd;
            }
    }

    const std::size_t n_ops = ops.size();
    // 1,000 operators get the floor of 65,536 and 10,000 get 160,000. Without a limit, a long run
    // that forms no column would be gathered again from each of its groups, at a cost growing with
    // the square of its length.
    const std::uint64_t limit = std::max<std::uint64_t>(kMinWork, 16 * std::uint64_t{n_ops});
    std::uint64_t work = 0;
    std::uint64_t counter = 0;
    std::uint64_t sum = 0;
    std::vector<Op> out;
    out.reserve(n_ops);
    PageScan scan(doc, ops, xobjects);
    std::size_t i = 0;
    while (i < n_ops) {
        if (work > limit) {
            out.insert(out.end(), ops.begin() + static_cast<std::ptrdiff_t>(i), ops.end());
            break;
        }
        Run run = scan.collect(i, false);
        // The extra one charges for the attempt itself, so positions where no group starts count
        // as well.
        work = add_sat(work, run.fragments.size() + 1);
        bool column = run.fragments.size() >= kMinRun && stacked(run.fragments);
        if (run.fragments.size() >= kMinRun && !column) {
            // The loose run may hold a column followed by other strips, so a second pass takes
            // just the leading part that chains.
            run = scan.collect(i, true);
            work = add_sat(work, 2 * run.fragments.size() + 2);
            column = run.fragments.size() >= kMinRun && stacked(run.fragments);
        }
        if (!column) {
            // Only one operator is passed over, so a later group of the same run can still begin a
            // column.
            out.push_back(ops[i]);
            ++i;
            continue;
        }
        // Asked before the costly pixel work, which makes each merge a point where the user can
        // cancel.
        if (!progress.report(Stage::merging_fragments()))
            return std::unexpected(OptimizeError::cancelled());
        auto merged = build(doc, run.fragments, run.color_space, run.components);
        if (!merged) {
            // The run's operators are copied whole and the scan resumes after them, so a column
            // that cannot be built is not tried again from its second strip.
            out.insert(out.end(), ops.begin() + static_cast<std::ptrdiff_t>(i),
                       ops.begin() + static_cast<std::ptrdiff_t>(run.end));
            i = run.end;
            continue;
        }
        const ObjRef image = doc.add(Object(std::move(merged->image)));
        std::string name;
        // The counter restarts for each page, so the loop steps over names already present, such
        // as those a page sharing the same resources received earlier.
        do {
            ++counter;
            name = "QVMerged" + std::to_string(counter);
        } while (xobjects.get(name));
        // Keeps the local dictionary in step with the document, so the next name search sees this
        // one as taken.
        xobjects.set(name, Object(image));
        if (auto added = add_to_resources(doc, page, name, image); !added)
            return std::unexpected(added.error());
        ++report.merged_images;
        sum += run.fragments.size();

        const Fragment& f0 = run.fragments.front();
        out.emplace_back("q", std::vector<Object>{});
        // Scales the unit square to the column and moves it there: x and width come from the
        // topmost strip, y and height from the whole column.
        out.emplace_back("cm", std::vector<Object>{
                                   Object::real(f0.x1 - f0.x0), Object::integer(0),
                                   Object::integer(0), Object::real(merged->top - merged->bottom),
                                   Object::real(f0.x0), Object::real(merged->bottom)});
        out.emplace_back("Do", std::vector<Object>{Object::name(name)});
        out.emplace_back("Q", std::vector<Object>{});
        i = run.end;
    }
    if (sum == 0) return std::uint64_t{0};

    const auto bytes = quorvant_content::serialize_ops(out);
    // The content goes into a new object and the old streams are not altered, so another page that
    // uses them still draws the same.
    const ObjRef content = doc.add(Object(Stream::flate(Dict{}, bytes)));
    if (auto stored = rewrite(doc, page, [&](Dict& p) { p.set("Contents", Object(content)); });
        !stored)
        return std::unexpected(stored.error());
    return sum;
}

} // namespace quorvant_optimize::fragments
