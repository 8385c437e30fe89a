// The resolution walk: every image placement the page content and its forms make, with the
// transformation matrix each is drawn under.

#include "quorvant_content/ops.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_filters/filters.hpp"
#include "quorvant_optimize/images.hpp"

#include <bit>
#include <cmath>
#include <limits>

namespace quorvant_optimize::images {

namespace {

// Caps the climb through Parent at 64 nodes, the page itself included, so a Parent chain that
// loops back still ends.
constexpr int kMaxPageNodes = 64;
constexpr double kMaxUserUnit = 75'000.0;
// Axis lengths at or below this are skipped by place, since dividing by them would give huge or
// infinite resolutions.
constexpr double kMinAxis = 0.000001;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The dictionary a value resolves to: a dictionary, or a stream's dictionary.
std::optional<Dict> dict_of(const Doc& doc, const Object* value) {
    if (!value) return std::nullopt;
    const auto resolved = doc.resolve(*value);
    if (const Dict* d = resolved->as_dict()) return *d;
    if (const Stream* s = resolved->as_stream()) return s->dict;
    return std::nullopt;
}

const Dict* dict_in(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const Stream* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// The q/Q stack of matrices, with runs of equal saved matrices kept as one entry: content of
// nothing but "q" operators costs a counter, not a matrix per operator.
class MatrixStack {
  public:
    // The stack starts with one entry of one copy and pop keeps the last matrix, so top() always
    // has an entry to read.
    explicit MatrixStack(const Matrix& m) : levels_{{m, 1}} {}
    const Matrix& top() const { return levels_.back().m; }
    void push() {
        ++levels_.back().copies;
        ++depth_;
    }
    // Only while two matrices remain: the outermost one is never popped.
    void pop() {
        if (depth_ < 2) return;
        // An entry is dropped with its last copy. A depth of at least two means another entry lies
        // below it when that happens.
        if (--levels_.back().copies == 0) levels_.pop_back();
        --depth_;
    }
    void set(const Matrix& m) {
        if (levels_.back().copies == 1) {
            levels_.back().m = m;
            return;
        }
        --levels_.back().copies;
        levels_.push_back({m, 1});
    }

  private:
    struct Level {
        Matrix m;
        std::uint64_t copies;
    };
    std::vector<Level> levels_;
    // Equals the sum of the copies in levels_, which is what lets pop tell the outermost matrix
    // apart without walking the entries.
    std::uint64_t depth_ = 1;
};

} // namespace

// Only the budget starts afresh for a page. The results, the memo and the repeat count carry on,
// as they belong to the whole walk.
void Walk::renew() {
    budget_ = quorvant_cos::budget::DecodeBudget{};
    budget_.streams_left = kFormWalksPerPage;
}

// Records the lowest resolution an image is drawn at. A 600 by 300 image under a = d = 144 covers
// two inches each way, giving 300 and 150 ppi, so 150 is kept unless another placement is lower.
void Walk::place(ObjRef ref, const Dict& image, const Matrix& m) {
    const std::int64_t w = image.integer("Width").value_or(0);
    const std::int64_t h = image.integer("Height").value_or(0);
    // The length of the transformed unit side, so rotation makes no difference: a = 0, b = 144
    // measures 144 just as a = 144, b = 0 does.
    const double x_len = std::sqrt(m.a * m.a + m.b * m.b);
    const double y_len = std::sqrt(m.c * m.c + m.d * m.d);
    // Written as a negated conjunction so that a NaN length fails the test and is skipped too.
    if (!(w > 0 && h > 0 && x_len > kMinAxis && y_len > kMinAxis)) return;
    const double x_ppi = static_cast<double>(w) / (x_len / 72.0);
    const double y_ppi = static_cast<double>(h) / (y_len / 72.0);
    // fmin takes the other value when one is not a number, so a NaN never replaces a number.
    const double r = std::fmin(x_ppi, y_ppi);
    auto it = result_.try_emplace(ref, kInf).first;
    it->second = std::fmin(it->second, r);
}

void Walk::content(std::span<const std::uint8_t> bytes, const Dict& resources,
                   const Matrix& matrix) {
    const std::optional<Dict> xobjects = dict_of(doc_, resources.get("XObject"));
    MatrixStack stack(matrix);
    quorvant_content::Ops ops(bytes);
    while (auto op = ops.next()) {
        const std::string& name = op->name;
        if (name == "q") {
            stack.push();
        } else if (name == "Q") {
            stack.pop();
        } else if (name == "cm") {
            // The operand matrix applies before the current one. Operands that do not form a
            // matrix leave the current matrix as it is.
            if (const auto m = Matrix::from_operands(op->operands)) stack.set(m->then(stack.top()));
        } else if (name == "Do") {
            if (!xobjects || op->operands.empty()) continue;
            const auto key = op->operands.front().as_name();
            if (!key) continue;
            // Results and open forms are keyed by object reference, so an XObject entry that is
            // not a reference is passed over.
            const auto ref = xobjects->reference(*key);
            if (!ref) continue;
            const auto target = doc_.get(ref->num);
            const Stream* s = target->as_stream();
            if (!s) continue;
            const auto subtype = s->dict.name("Subtype");
            if (!subtype) continue;
            if (*subtype == "Form") {
                form(*ref, *s, resources, stack.top());
            } else if (*subtype == "Image") {
                place(*ref, s->dict, stack.top());
            }
        }
    }
}

// Walks a form's content under its own matrix followed by the caller's. Hitting a limit or a
// decoding failure clears complete_, whereas a self-drawing form or a memo hit returns without
// doing so.
void Walk::form(ObjRef ref, const Stream& form, const Dict& caller_resources,
                const Matrix& matrix) {
    for (const ObjRef& open : stack_)
        if (open == ref) return; // a form drawing itself ends that branch
    if (stack_.size() >= static_cast<std::size_t>(kMaxFormDepth)) {
        complete_ = false;
        return;
    }
    Matrix form_matrix;
    if (const Object* m = form.dict.get("Matrix")) {
        const auto resolved = doc_.resolve(*m);
        if (const auto* arr = resolved->as_array())
            if (const auto read = Matrix::from_operands(*arr)) form_matrix = *read;
    }
    const Matrix inner = form_matrix.then(matrix);
    // The memo applies only to forms with their own resources. Without them names resolve through
    // the caller, so the same form under the same matrix may draw different images.
    const std::optional<Dict> own = dict_of(doc_, form.dict.get("Resources"));
    if (own) {
        // The offsets e and f are left out because resolution depends on a to d alone: a form
        // stamped at ten positions in one scale is walked once. Comparing bit patterns lets a NaN
        // match itself.
        auto key = std::make_tuple(
            ref, std::bit_cast<std::uint64_t>(inner.a), std::bit_cast<std::uint64_t>(inner.b),
            std::bit_cast<std::uint64_t>(inner.c), std::bit_cast<std::uint64_t>(inner.d));
        if (!memo_.insert(key).second) return;
    }
    // Tested after the memo, so only repeats that would really be walked again count towards the
    // limit.
    if (seen_.contains(ref)) {
        if (repeats_ >= kMaxRepeatedWalks) {
            complete_ = false;
            return;
        }
        ++repeats_;
    } else {
        seen_.insert(ref);
    }
    if (budget_.streams_left == 0) {
        complete_ = false;
        return;
    }
    --budget_.streams_left;
    auto decoded = budget_.charge_marked(form);
    if (!decoded || decoded->damaged) {
        complete_ = false;
        return;
    }
    // content() reads through a span, and nested forms decode further streams meanwhile, so this
    // local must own the bytes until the call returns.
    const std::vector<std::uint8_t> bytes = std::move(decoded->bytes);
    stack_.push_back(ref);
    content(bytes, own ? *own : caller_resources, inner);
    stack_.pop_back();
}

// After an incomplete walk an unseen placement could be the lowest for any image, so no recorded
// figure can be relied on and each becomes infinity. Images with no recorded placement have no
// entry.
Resolutions Walk::finish() && {
    if (!complete_)
        for (auto& [ref, r] : result_)
            r = kInf;
    return std::move(result_);
}

std::optional<Dict> page_resources(const Doc& doc, ObjRef page) {
    std::optional<ObjRef> node = page;
    for (int k = 0; k < kMaxPageNodes && node; ++k) {
        const auto obj = doc.get(node->num);
        const Dict* d = dict_in(*obj);
        if (!d) return std::nullopt;
        // The nearest node with a Resources entry decides, even when that entry does not resolve
        // to a dictionary; the climb does not go on past it.
        if (const Object* res = d->get("Resources")) return dict_of(doc, res);
        node = d->reference("Parent");
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> content_bytes(const Doc& doc, const Object& contents,
                                                       quorvant_cos::budget::DecodeBudget& budget) {
    std::vector<std::uint8_t> out;
    for (auto& entry : budget.content_entries(doc, &contents)) {
        if (entry.kind != quorvant_cos::budget::ContentEntry::Kind::Stream) continue;
        // Recovered bytes of a damaged stream would hide the placements after the damage.
        if (!entry.data || !*entry.data || (*entry.data)->damaged) return std::nullopt;
        const auto& bytes = (*entry.data)->bytes;
        out.insert(out.end(), bytes.begin(), bytes.end());
        // Separates the streams, so a "Q" ending one and a "q" opening the next are not read as
        // the single token "Qq".
        out.push_back(' ');
    }
    return out;
}

// One Walk serves the whole list of pages, so an image shared between them ends up with its lowest
// resolution across them.
Resolutions effective_resolutions(const Doc& doc, std::span<const ObjRef> pages) {
    Walk walk(doc);
    for (const ObjRef& page : pages) {
        const auto obj = doc.get(page.num);
        const Dict* d = dict_in(*obj);
        if (!d) continue;
        const Object* contents = d->get("Contents");
        if (!contents) continue;
        const Dict resources = page_resources(doc, page).value_or(Dict{});
        // Must come before content_bytes, which is given the same budget that the page's forms
        // then draw on.
        walk.renew();
        const auto bytes = content_bytes(doc, *contents, walk.budget());
        if (!bytes) {
            walk.incomplete();
            continue;
        }
        double unit = 1.0;
        if (const Object* u = d->get("UserUnit")) {
            const auto value = doc.resolve(*u)->as_f64();
            // A NaN or a value below 1 leaves the unit at 1, and 100000 is cut to 75000. With a
            // unit of 2, 300 pixels across 72 user units measure 150 ppi, not 300.
            if (value && *value >= 1.0) unit = std::min(*value, kMaxUserUnit);
        }
        walk.content(*bytes, resources, Matrix{unit, 0.0, 0.0, unit, 0.0, 0.0});
    }
    return std::move(walk).finish();
}

} // namespace quorvant_optimize::images
