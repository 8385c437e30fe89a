/*
 * Replays a page's content operators and turns each text-showing one into a run with its text,
 * word boxes, direction and paint. A reader walks the list once: graphics operators change a
 * copy-on-write state, text operators move the text matrix, and showing a string records a run
 * that shares the state of that moment. Marked content is tracked beside this, so runs know their
 * block and layers, and replacement text can fold several runs into one. State, saves, open marks
 * and limits come in through a carry and go back to it when the list ends, so one list can
 * continue where another stopped. The value types on top serve the later stages: they compare
 * layers, project runs onto lines and write a state back as operators.
 */
#include "quorvant_edit/text/interp.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "quorvant_core/utf8.hpp"
#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "text/chars.hpp"
#include "text/indic_map.hpp"
#include "text/messages.hpp"

namespace quorvant_edit::text::interp {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_fonts::pdf::Metrics;

// ---------------------------------------------------------------------------------------------
// Small values

Layers Layers::push(std::string key) const {
    // The new node points at the old top, so a push copies no keys and the list it was called on
    // stays valid and unchanged.
    Layers out;
    out.top_ = std::make_shared<const Node>(Node{std::move(key), top_, size() + 1});
    return out;
}

// Popping an empty list gives another empty list.
Layers Layers::pop() const {
    Layers out;
    if (top_) out.top_ = top_->parent;
    return out;
}

// The chain runs from the innermost layer outwards, so the vector is filled from its back and the
// outermost key ends up first.
std::vector<std::string> Layers::keys() const {
    std::vector<std::string> out(size());
    std::size_t i = out.size();
    for (const Node* n = top_.get(); n != nullptr; n = n->parent.get()) out[--i] = n->key;
    return out;
}

// Equal sizes are checked first, so both walks have the same number of nodes left at every step.
bool operator==(const Layers& a, const Layers& b) {
    if (a.size() != b.size()) return false;
    const Layers::Node* x = a.top_.get();
    const Layers::Node* y = b.top_.get();
    // Runs of one nesting share their nodes, so the walk stops at the first shared one.
    while (x != y) {
        // Nodes at different addresses can still hold equal keys, as when two lists were built
        // separately, so the keys decide until a shared node or the common end is reached.
        if (x == nullptr || y == nullptr || x->key != y->key) return false;
        x = x->parent.get();
        y = y->parent.get();
    }
    return true;
}

namespace {

// A vector through the linear part of a matrix.
Point linear(const Matrix& m, double u, double v) { return {u * m.a + v * m.c, u * m.b + v * m.d}; }

// Takes a position, so the translation e, f is added; directions go through linear, which leaves
// it out.
Point apply(const Matrix& m, double x, double y) {
    return {x * m.a + y * m.c + m.e, x * m.b + y * m.d + m.f};
}

// A zero, tiny or non-finite vector has no usable direction and becomes the x axis, so callers can
// project onto the result without checking it.
Point unit_or_x(Point v) {
    const double len = std::hypot(v[0], v[1]);
    if (std::isfinite(len) && len > 1e-9) return {v[0] / len, v[1] / len};
    return {1.0, 0.0};
}

Matrix translate(double x, double y) { return Matrix{1, 0, 0, 1, x, y}; }

// Inverted infinities: the first point widened into the box replaces all four limits, so no flag
// for an empty box is needed.
constexpr Box kEmptyBox{std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};

// NaN coordinates take no part.
void widen(Box& b, Point p) {
    // The axes are tested separately, so a point with one NaN coordinate still widens the box
    // along the other.
    if (!std::isnan(p[0])) {
        b[0] = std::min(b[0], p[0]);
        b[2] = std::max(b[2], p[0]);
    }
    if (!std::isnan(p[1])) {
        b[1] = std::min(b[1], p[1]);
        b[3] = std::max(b[3], p[1]);
    }
}

void widen(Box& b, const Box& other) {
    widen(b, Point{other[0], other[1]});
    widen(b, Point{other[2], other[3]});
}

Box box_of(std::span<const Point> pts) {
    Box b = kEmptyBox;
    for (const Point& p : pts) widen(b, p);
    return b;
}

// Accepts non-finite reals too; use finite_number where an infinity or NaN must not enter the
// state.
std::optional<double> number(const Object& o) {
    if (o.kind() != Object::Kind::Integer && o.kind() != Object::Kind::Real) return std::nullopt;
    return o.as_f64();
}

std::optional<double> finite_number(const Object& o) {
    auto v = number(o);
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

// An Integer, or a whole finite Real.
std::optional<std::int64_t> whole(const Object& o) {
    if (o.kind() == Object::Kind::Integer) return o.as_int();
    if (o.kind() == Object::Kind::Real) {
        const double v = *o.as_f64();
        if (std::isfinite(v) && std::floor(v) == v) return o.as_int();
    }
    return std::nullopt;
}

// A stream counts through its dictionary. The result points into the object passed in, so the
// caller has to keep that object alive while using it.
const Dict* dict_of(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// Builds the copy from the name and operands alone; nothing else an operator may hold is carried
// into the stored colour lists.
Op stored(const Op& op) {
    Op copy(op.name, op.operands);
    return copy;
}

// The two Arabic digit ranges are excluded first, although they lie inside the wider block below,
// because numbers are read left to right even within right-to-left text.
bool rtl_char(char32_t c) {
    if (c >= 0x0660 && c <= 0x0669) return false;
    if (c >= 0x06F0 && c <= 0x06F9) return false;
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFC) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF);
}

// Empty text is not white here, so a code that maps to an empty string still counts as a visible
// glyph and gets a word box.
bool all_white(std::string_view text) {
    return !text.empty() && chars::all_of(text, [](char32_t c) { return is_white(c); });
}

// Matches the standard names exactly. Other tags open no block of their own and take over the one
// around them.
bool is_block_tag(std::string_view t) {
    static constexpr std::string_view kTags[] = {"P",  "H",  "H1", "H2", "H3", "H4",
                                                 "H5", "H6", "LI", "TD", "TH"};
    return std::find(std::begin(kTags), std::end(kTags), t) != std::end(kTags);
}

// Nested ActualText replaces the inner text anyway; past this depth a span keeps no text, so
// that merging stays linear however deep a page nests them.
constexpr std::size_t kMaxTextSpans = 32;
// In bytes of the stored string. A longer replacement is ignored and the text of the glyphs
// stands.
constexpr std::size_t kMaxActualText = 4'000'000;

}  // namespace

// Includes the no-break spaces U+00A0 and U+202F, but not the zero-width space U+200B, since the
// range stops at U+200A.
bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Whole values are written as integers; the bound of 1e15 keeps the cast well inside 64 bits.
// Other values are rounded to four decimals, so 0.33333 becomes 0.3333.
Object content_number(double v) {
    if (std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 1e15) {
        return Object::integer(static_cast<std::int64_t>(v));
    }
    return Object::real(std::round(v * 10000.0) / 10000.0);
}

// Projects the run's start and end onto its own unit direction, giving positions along the line,
// and takes the signed distance across it as the offset. A horizontal run from (10, 700) to (60,
// 700) has direction (1, 0), from 10, to 60 and offset 700.
Span Shown::span() const {
    const Matrix& ctm = state->ctm;
    Point dir;
    if (state->vertical) {
        dir = linear(ctm, matrix.c, matrix.d);
        const double v = *state->vertical;
        // The sign of the vertical advance turns the matrix's y axis into the writing direction:
        // with an identity matrix and an advance of -1 the direction is (0, -1), down the page. A
        // NaN advance makes the vector NaN, which unit_or_x then turns into the x axis.
        const double sign = std::isnan(v) ? v : std::copysign(1.0, v);
        dir = {dir[0] * sign, dir[1] * sign};
    } else {
        dir = linear(ctm, matrix.a, matrix.b);
    }
    Span s;
    const Point u = unit_or_x(dir);
    s.dx = u[0];
    s.dy = u[1];
    s.from = s.dx * start[0] + s.dy * start[1];
    s.to = s.dx * end[0] + s.dy * end[1];
    s.offset = s.dx * start[1] - s.dy * start[0];
    return s;
}

// The run must point the same way, use the same writing mode, sit within 0.3 of the size across
// the line and start neither a full size behind the pen nor factor sizes ahead. With size 10 and
// factor 1.5 the gap must lie between -10 and 15 and the offset within 3. Any NaN fails a
// comparison, so such a run does not continue the line.
bool Pen::continues(const Shown& run, double factor) const {
    const Span s = run.span();
    const double gap = s.from - end;
    return std::fabs(s.dx - dx) < 0.001 && std::fabs(s.dy - dy) < 0.001 &&
           run.state->vertical.has_value() == vertical && gap > -size &&
           std::fabs(s.offset - offset) < 0.3 * size && gap < factor * size;
}

// Flattens the shared state into plain values that no longer depend on the reader. The line width
// stays unset if the content never set one, which paint_ops relies on.
TextState TextState::of(const Ts& ts) {
    TextState t;
    t.line_width = ts.line_width;
    t.fill_ops = ts.fill_ops;
    t.stroke_ops = ts.stroke_ops;
    t.ext_gstates = ts.ext_gstates;
    t.dash = ts.dash;
    t.dash_phase = ts.dash_phase;
    if (ts.font) t.font = quorvant_core::utf8::lossy(ts.font->name);
    t.size = ts.size;
    t.char_spacing = ts.char_spacing;
    t.word_spacing = ts.word_spacing;
    t.scale = ts.scale;
    t.leading = ts.leading;
    t.rise = ts.rise;
    t.render = ts.render;
    t.line_cap = ts.line_cap;
    return t;
}

// Gives the operators that set up text from any earlier state, so every spacing value is written
// even when it is zero. Stroke colour, graphics states, line width and render mode are left to
// paint_ops.
std::vector<Op> TextState::ops() const {
    std::vector<Op> out;
    if (font) out.emplace_back("Tf", std::vector<Object>{Object::name(*font), content_number(size)});
    out.emplace_back("Tc", std::vector<Object>{content_number(char_spacing)});
    out.emplace_back("Tw", std::vector<Object>{content_number(word_spacing)});
    // The state keeps the horizontal scale as a factor while the operator takes a percentage: 0.9
    // is written as 90.
    out.emplace_back("Tz", std::vector<Object>{content_number(scale * 100.0)});
    out.emplace_back("TL", std::vector<Object>{content_number(leading)});
    out.emplace_back("Ts", std::vector<Object>{content_number(rise)});
    for (const Op& op : fill_ops) out.push_back(op);
    return out;
}

// Gives only what differs from base. The named graphics states go first because they can change
// the line width, which is then written after them.
std::vector<Op> TextState::paint_ops(const TextState& base) const {
    std::vector<Op> out;
    std::size_t common = 0;
    // Both lists are in the order of application, so a shared prefix is already in effect. With
    // base A, B and this state A, C, only C is written.
    while (common < ext_gstates.size() && common < base.ext_gstates.size() &&
           ext_gstates[common] == base.ext_gstates[common]) {
        ++common;
    }
    const bool wrote_gs = common < ext_gstates.size();
    for (std::size_t i = common; i < ext_gstates.size(); ++i) {
        out.emplace_back("gs", std::vector<Object>{Object::name(ext_gstates[i])});
    }
    if (!(stroke_ops == base.stroke_ops)) {
        // No recorded stroke operator means the initial colour, so black is set explicitly to undo
        // the stroke colour of base.
        if (stroke_ops.empty()) {
            out.emplace_back("G", std::vector<Object>{Object::integer(0)});
        } else {
            for (const Op& op : stroke_ops) out.push_back(op);
        }
    }
    const double width = line_width.value_or(1.0);
    // An unset width counts as the default 1.0. After any gs the width is repeated even if it
    // equals the base, since that graphics state may have brought its own.
    if (wrote_gs || (base.line_width && *base.line_width != width) ||
        (!base.line_width && width != 1.0)) {
        out.emplace_back("w", std::vector<Object>{content_number(width)});
    }
    // Only the fill, stroke and fill-then-stroke modes are written; for a higher mode base's mode
    // stays in force.
    if (render <= 2 && render != base.render) {
        out.emplace_back("Tr", std::vector<Object>{Object::integer(static_cast<std::int64_t>(render))});
    }
    return out;
}

// Every mark pushes exactly one entry on both stacks, whatever its tag, so that end can pop one of
// each without knowing what it closes.
void MarkedContent::begin(Carry& carry, const Op& op, std::uint64_t index) {
    const auto tag = !op.operands.empty() ? op.operands[0].as_name() : std::nullopt;
    if (tag && is_block_tag(*tag)) {
        carry.blocks.emplace_back(index);
    } else {
        // A mark that is no block inherits the enclosing block, so text in a span inside a
        // paragraph still belongs to that paragraph.
        carry.blocks.push_back(carry.blocks.empty() ? std::nullopt : carry.blocks.back());
    }
    if (op.name == "BDC" && tag && *tag == "OC") {
        std::optional<std::string_view> key;
        if (op.operands.size() >= 2) key = op.operands[1].as_name();
        // A layer without a property name gets a key from its operator index, such as @42, so that
        // two such layers in one list do not compare equal.
        carry.layers.emplace_back(key ? std::string(*key) : "@" + std::to_string(index));
    } else {
        carry.layers.emplace_back(std::nullopt);
    }
}

// An end without a matching begin finds the stacks empty and changes nothing.
void MarkedContent::end(Carry& carry) {
    if (!carry.blocks.empty()) carry.blocks.pop_back();
    if (!carry.layers.empty()) carry.layers.pop_back();
}

// All or nothing: a missing operand, a non-finite or non-numeric entry, or more than 32 entries
// gives no pattern, and the callers then keep the dash they had. An empty array is valid and
// yields an empty pattern.
std::optional<DashPattern> dash_pattern(const Document& doc, const Object* array,
                                        const Object* phase) {
    if (array == nullptr || phase == nullptr) return std::nullopt;
    const auto arr = doc.resolve(*array);
    const auto* a = arr->as_array();
    if (a == nullptr || a->size() > 32) return std::nullopt;
    DashPattern out;
    for (const Object& e : *a) {
        const auto v = finite_number(*doc.resolve(e));
        if (!v) return std::nullopt;
        out.array.push_back(*v);
    }
    const auto p = finite_number(*doc.resolve(*phase));
    if (!p) return std::nullopt;
    out.phase = *p;
    return out;
}

// Takes the value a third of the way up the sorted gaps, so a minority of wide word gaps does not
// pull it up. For 0.5, 0.5, 4, 0.5, 0.5, 4 it picks index 2, which is 0.5. Fewer than three gaps
// give zero. The vector is reordered in place.
double typical_tracking(std::vector<double>& gaps, double limit) {
    if (gaps.size() < 3) return 0.0;
    // IEEE 754 totalOrder: the bit pattern, sign-flipped, orders every value including NaNs.
    const auto key = [](double v) {
        const auto bits = std::bit_cast<std::int64_t>(v);
        // For a negative value the shift yields a mask of every bit but the sign, so larger
        // magnitudes sort lower; positive values are unchanged. With a plain less-than, a NaN
        // would break the strict ordering that nth_element requires.
        return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
    };
    const auto nth = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 3);
    std::nth_element(gaps.begin(), nth, gaps.end(),
                     [&](double x, double y) { return key(x) < key(y); });
    const double t = *nth;
    // A typical gap that is zero, negative, not finite or above the limit is no letter spacing,
    // and callers then subtract nothing.
    return std::isfinite(t) && t > 0.0 && t <= limit ? t : 0.0;
}

// ---------------------------------------------------------------------------------------------
// The reader of one operator list

namespace {

// Reads one operator list once. Runs, saves and form calls hold pointers to the current state
// instead of copies, so every change has to go through mut, which separates the state first if
// anyone else holds it.
class Reader {
  public:
    Reader(const Document& doc, std::span<const Op> ops, const Dict& resources, FontCache& fonts,
           Carry& carry, std::vector<FormCall>* form_calls, const Dict* properties)
        : doc_(doc), ops_(ops), fonts_(fonts), carry_(carry), form_calls_(form_calls),
          properties_(properties) {
        // The resolved object is stored in a member because the returned dictionary points into it
        // and is used for as long as the reader lives.
        const auto sub = [&](const char* key, quorvant_cos::document::ObjectPtr& keep) -> const Dict* {
            const Object* v = resources.get(key);
            if (v == nullptr) return nullptr;
            keep = doc_.resolve(*v);
            return dict_of(*keep);
        };
        font_dict_ = sub("Font", font_keep_);
        gs_dict_ = sub("ExtGState", gs_keep_);
    }

    // Moves the carry's stacks in, replays the operators and moves everything back at the end. A
    // failure returns before that, leaving the carry with empty stacks and its earlier state, so
    // it cannot be used to continue reading.
    Result<std::vector<Shown>> run() {
        const auto start = std::make_shared<Ts>(carry_.state);
        cur_ = start;
        mut_ = start.get();
        object_state_ = cur_;
        stack_ = std::move(carry_.stack);
        blocks_ = std::move(carry_.blocks);
        layers_ = std::move(carry_.layers);
        carry_.stack.clear();
        carry_.blocks.clear();
        carry_.layers.clear();
        // Rebuilds the layer chain from the marks still open from before. From here on chain_
        // holds exactly the set entries of layers_, in order.
        for (const auto& l : layers_) {
            if (l) chain_ = chain_.push(*l);
        }
        for (std::size_t i = 0; i < ops_.size(); ++i) {
            if (const char* failure = step(ops_[i], i)) {
                return std::unexpected(EditError::message_of(failure));
            }
        }
        carry_.state = *cur_;
        carry_.stack = std::move(stack_);
        carry_.blocks = std::move(blocks_);
        carry_.layers = std::move(layers_);
        // Runs after the whole list has been read, since it compares neighbouring runs and merging
        // replacement text may still have removed some.
        track_single_glyphs();
        return std::move(out_);
    }

  private:
    // The current state, copied first when a run or a saved state shares it.
    Ts& mut() {
        // A use count of one means that only cur_ holds the state, so it can be changed in place.
        // Otherwise the change would show through in runs already recorded. A reference taken from
        // ts before this call may still name the old state.
        if (mut_ == nullptr || cur_.use_count() != 1) {
            auto copy = std::make_shared<Ts>(*cur_);
            mut_ = copy.get();
            cur_ = std::move(copy);
        }
        return *mut_;
    }
    const Ts& ts() const { return *cur_; }

    // Null, or the failure message.
    const char* step(const Op& op, std::size_t i) {
        const std::string& n = op.name;
        const auto& o = op.operands;
        const auto first = [&]() -> const Object* { return o.empty() ? nullptr : &o[0]; };
        if (n == "q") {
            if (stack_.size() >= kMaxSaves) return messages::kNestedTooDeeply;
            // A save only shares the pointer; the copy happens at the next change, if there is
            // one.
            stack_.push_back(cur_);
        } else if (n == "Q") {
            if (!stack_.empty()) {
                cur_ = std::move(stack_.back());
                stack_.pop_back();
                // The writable pointer belonged to the state just left. Clearing it forces a copy
                // before the next change to the restored one.
                mut_ = nullptr;
            }
        } else if (n == "cm") {
            if (auto m = op.nums<6>()) {
                const Matrix cm{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
                // The new matrix applies first and the earlier one after it, so nested transforms
                // build up from the inside out.
                mut().ctm = cm.then(ts().ctm);
            }
        } else if (n == "w") {
            if (const Object* f = first()) {
                if (auto v = finite_number(*f)) mut().line_width = *v;
            }
        } else if (n == "J") {
            if (const Object* f = first()) {
                if (auto v = whole(*doc_.resolve(*f)); v && *v >= 0 && *v <= 2) {
                    mut().line_cap = static_cast<std::uint64_t>(*v);
                }
            }
        } else if (n == "d") {
            if (auto p = dash_pattern(doc_, first(), o.size() >= 2 ? &o[1] : nullptr)) {
                Ts& t = mut();
                t.dash = std::move(p->array);
                t.dash_phase = p->phase;
            }
        } else if (n == "gs") {
            ext_gstate(op);
        } else if (n == "g" || n == "k" || n == "rg" || n == "cs") {
            // A device colour or a new colour space replaces everything recorded before, because
            // it fully determines the colour until the next change.
            mut().fill_ops = std::vector<Op>{stored(op)};
        } else if (n == "sc" || n == "scn") {
            // Keeps the colour space operator and replaces the components: after cs, scn 0.5 and
            // scn 0.7 the list is cs, scn 0.7. After rg there is no cs to keep and only the new
            // operator remains.
            mut().fill_ops = with_colour(ts().fill_ops, op, "cs");
        } else if (n == "G" || n == "K" || n == "RG" || n == "CS") {
            mut().stroke_ops = std::vector<Op>{stored(op)};
        } else if (n == "SC" || n == "SCN") {
            mut().stroke_ops = with_colour(ts().stroke_ops, op, "CS");
        } else if (n == "BT") {
            // Remembers the state in force where the text object opens; every run in it carries
            // this beside its own state.
            object_state_ = cur_;
            bt_op_ = i;
            ++object_;
            tm_ = tlm_ = Matrix{};
        } else if (n == "Tc" || n == "Tw" || n == "TL" || n == "Ts") {
            // A missing or non-numeric operand counts as zero here, while the double-quote
            // operator below leaves its spacing values alone in that case.
            const double v = first() ? number(*first()).value_or(0.0) : 0.0;
            Ts& t = mut();
            (n == "Tc" ? t.char_spacing : n == "Tw" ? t.word_spacing : n == "TL" ? t.leading : t.rise) = v;
        } else if (n == "Tz") {
            const auto v = first() ? number(*first()) : std::nullopt;
            mut().scale = v ? *v / 100.0 : 1.0;
        } else if (n == "Tr") {
            std::uint64_t mode = kUnknownRender;
            if (const Object* f = first()) {
                if (auto v = whole(*f); v && *v >= 0) mode = static_cast<std::uint64_t>(*v);
            }
            mut().render = mode;
        } else if (n == "Tf") {
            select_font(op);
        } else if (n == "Td" || n == "TD") {
            if (auto v = op.nums<2>()) {
                // TD also sets the leading to the negated y move: after 0 -14 TD the leading is
                // 14, and a later T* goes down another 14.
                if (n == "TD") mut().leading = -(*v)[1];
                // The move starts from the line matrix and not from tm_, which showing text has
                // already advanced along the line.
                tlm_ = translate((*v)[0], (*v)[1]).then(tlm_);
                tm_ = tlm_;
            }
        } else if (n == "Tm") {
            if (auto m = op.nums<6>()) {
                tm_ = tlm_ = Matrix{(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
            }
        } else if (n == "T*") {
            next_line();
        } else if (n == "Tj" || n == "TJ") {
            return show_text(op, i);
        } else if (n == "'") {
            next_line();
            return show_text(op, i);
        } else if (n == "\"") {
            // Spacing has to be set before the string is shown, as it takes part in the advance.
            // The string is the third operand, which is why show_text reads the last one.
            if (o.size() >= 1) {
                if (auto v = number(o[0])) mut().word_spacing = *v;
            }
            if (o.size() >= 2) {
                if (auto v = number(o[1])) mut().char_spacing = *v;
            }
            next_line();
            return show_text(op, i);
        } else if (n == "BDC" || n == "BMC") {
            begin_marked(op, i);
        } else if (n == "EMC") {
            return end_marked(i);
        } else if (n == "Do") {
            // Only the call and its state are noted; the name is not looked up here, so it may
            // belong to an image as well as a form.
            if (form_calls_ != nullptr && first() != nullptr) {
                if (auto name = first()->as_name()) {
                    form_calls_->push_back(FormCall{i, std::string(*name), cur_});
                }
            }
        }
        return nullptr;
    }

    // Builds a fresh list instead of editing the old one, which recorded runs may share.
    static std::vector<Op> with_colour(const Shared<Op>& old, const Op& op, std::string_view keep) {
        std::vector<Op> out;
        for (const Op& e : old) {
            if (e.name == keep) out.push_back(e);
        }
        out.push_back(stored(op));
        return out;
    }

    // The leading is a distance downwards in text space, hence the minus sign, and the line matrix
    // carries it through any rotation or scale.
    void next_line() {
        tlm_ = translate(0.0, -ts().leading).then(tlm_);
        tm_ = tlm_;
    }

    void ext_gstate(const Op& op) {
        if (op.operands.empty()) return;
        const auto name = op.operands[0].as_name();
        if (!name) return;
        {
            // The names stay unique and in order of last use: with A, B, applying A again gives B,
            // A. Past 32 the oldest is dropped. A name is recorded even if the resources do not
            // define it.
            std::vector<std::string> names;
            for (const auto& e : ts().ext_gstates) {
                if (e != *name) names.push_back(e);
            }
            if (names.size() >= 32) names.erase(names.begin());
            names.emplace_back(*name);
            mut().ext_gstates = std::move(names);
        }
        if (gs_dict_ == nullptr) return;
        const Object* entry = gs_dict_->get(*name);
        if (entry == nullptr) return;
        const auto resolved = doc_.resolve(*entry);
        const Dict* d = dict_of(*resolved);
        if (d == nullptr) return;
        const auto get = [&](const char* key) -> quorvant_cos::document::ObjectPtr {
            const Object* v = d->get(key);
            return v ? doc_.resolve(*v) : nullptr;
        };
        Ts& t = mut();
        if (auto v = get("ca")) {
            if (auto x = finite_number(*v)) t.transparency.fill_alpha = *x;
        }
        if (auto v = get("CA")) {
            if (auto x = finite_number(*v)) t.transparency.stroke_alpha = *x;
        }
        if (auto v = get("BM")) {
            std::optional<std::string> mode;
            if (auto nm = v->as_name()) {
                mode = std::string(*nm);
            } else if (const auto* a = v->as_array()) {
                // An array lists modes by preference; the first name in it is taken, without
                // testing whether the mode is known.
                for (const Object& e : *a) {
                    const auto r = doc_.resolve(e);
                    if (auto nm2 = r->as_name()) {
                        mode = std::string(*nm2);
                        break;
                    }
                }
            }
            // Compatible is the old name for Normal, so both are stored alike and do not split
            // runs by paint.
            if (mode) t.transparency.blend = *mode == "Compatible" ? "Normal" : *mode;
        }
        // The mask is kept as a reference where it is one, so comparing paints does not have to
        // compare whole mask dictionaries. A name, direct or behind the reference, means no mask
        // and clears the old one.
        if (const Object* sm = d->get("SMask")) {
            if (auto ref = sm->as_ref()) {
                const bool is_name = doc_.resolve(*sm)->as_name().has_value();
                t.transparency.soft_mask = is_name ? std::nullopt : std::optional<Object>(Object(*ref));
            } else if (sm->as_dict() != nullptr) {
                t.transparency.soft_mask = *sm;
            } else {
                t.transparency.soft_mask = std::nullopt;
            }
        }
        if (auto v = get("LW")) {
            if (auto x = finite_number(*v)) t.line_width = *x;
        }
        if (auto v = get("D")) {
            if (const auto* a = v->as_array(); a != nullptr) {
                const Object* arr = a->size() >= 1 ? &(*a)[0] : nullptr;
                const Object* ph = a->size() >= 2 ? &(*a)[1] : nullptr;
                if (auto p = dash_pattern(doc_, arr, ph)) {
                    t.dash = std::move(p->array);
                    t.dash_phase = p->phase;
                }
            }
        }
        if (auto v = get("LC")) {
            if (auto x = whole(*v); x && *x >= 0 && *x <= 2) t.line_cap = static_cast<std::uint64_t>(*x);
        }
    }

    // Looks a font up by its resource name and measures it on first use. The cache belongs to the
    // caller and is keyed by name alone, so it fits one resource dictionary: the same name
    // elsewhere could mean another font.
    const FontEntry& font_entry(const std::string& name) {
        if (auto it = fonts_.find(name); it != fonts_.end()) return it->second;
        FontEntry e;
        const Object* v = font_dict_ ? font_dict_->get(name) : nullptr;
        quorvant_cos::document::ObjectPtr resolved = v ? doc_.resolve(*v) : nullptr;
        const Dict* d = resolved ? dict_of(*resolved) : nullptr;
        const auto ref = v ? v->as_ref() : std::nullopt;
        if (d != nullptr && ref) {
            // One font object under many names is measured once.
            if (auto it = by_object_.find(*ref); it != by_object_.end()) {
                return fonts_.emplace(name, it->second).first->second;
            }
        }
        if (d != nullptr) {
            e.metrics = std::make_shared<const Metrics>(Metrics::from_dict(doc_, *d));
            e.indic = chars::maps_indic(*e.metrics);
            if (fallback::is_type3_fallback(*d)) e.fallback_name = e.metrics->name;
            auto vertical = rewrite::vertical_encoding(doc_, *d);
            if (!vertical) {
                // An unreadable encoding does not stop reading: the metrics stay usable and the
                // message travels with the state of each run in this font.
                e.problem = std::make_shared<const std::string>(vertical.error().message());
            } else if (*vertical) {
                e.vertical = vertical_advance(*d);
            }
            if (ref) by_object_.emplace(*ref, e);
        } else {
            static const auto fallback = std::make_shared<const Metrics>(Metrics::fallback());
            e.metrics = fallback;
        }
        return fonts_.emplace(name, std::move(e)).first->second;
    }

    // Returns the advance per glyph in ems from the second DW2 number, so -1000 gives -1.0, one
    // size downwards. Anything missing or malformed falls back to that same default of the format.
    double vertical_advance(const Dict& font) const {
        constexpr double kDefault = -1.0;
        const Object* df = font.get("DescendantFonts");
        if (df == nullptr) return kDefault;
        const auto arr = doc_.resolve(*df);
        const auto* a = arr->as_array();
        if (a == nullptr || a->empty()) return kDefault;
        const auto desc = doc_.resolve((*a)[0]);
        const Dict* dd = dict_of(*desc);
        if (dd == nullptr) return kDefault;
        const Object* dw2 = dd->get("DW2");
        if (dw2 == nullptr) return kDefault;
        const auto w = doc_.resolve(*dw2);
        const auto* wa = w->as_array();
        if (wa == nullptr || wa->size() < 2) return kDefault;
        const auto v = finite_number(*doc_.resolve((*wa)[1]));
        return v ? *v / 1000.0 : kDefault;
    }

    void select_font(const Op& op) {
        const auto& o = op.operands;
        // The size is taken even when the name is unusable; in that case the earlier font stays
        // selected at the new size.
        if (o.size() >= 2) {
            if (auto v = number(o[1])) mut().size = *v;
        }
        if (o.empty()) return;
        const auto name = o[0].as_name();
        if (!name) return;
        const std::string key(*name);
        const FontEntry& e = font_entry(key);
        Ts& t = mut();
        t.font = FontUse{key, e.metrics, e.indic};
        t.fallback_name = e.fallback_name;
        // With a font problem the text is read as horizontal, and the branch below removes a
        // problem left by the font before.
        if (e.problem) {
            t.vertical.reset();
            t.font_problem = e.problem;
        } else {
            t.vertical = e.vertical;
            t.font_problem.reset();
        }
    }

    // Whether the code counts as white space for word breaking and word spacing.
    static bool white_code(std::uint32_t code, std::size_t bytes,
                           const std::optional<std::string>& text) {
        // A one-byte 32 is white even if the font maps it to something else. A code of any length
        // whose text is white counts too, though word spacing is added for the one-byte 32 alone.
        if (bytes == 1 && code == 32) return true;
        return text && all_white(*text);
    }

    // What a code of the font shows: its text, its width and whether it is white space.
    struct Glyph {
        std::optional<std::string> text;
        double width = 0.0;
        bool white = false;
    };
    static Glyph read_glyph(const Metrics& m, std::uint32_t code, std::size_t bytes) {
        Glyph g{m.unicode.text(code), m.width(code), false};
        g.white = white_code(code, bytes, g.text);
        return g;
    }
    // A page shows the same few one-byte codes of a font thousands of times, and each look at
    // one goes through the font's maps: those of the font shown last are kept, the font held so
    // that its address names it while they are.
    struct GlyphMemo {
        std::shared_ptr<const Metrics> font;
        std::array<std::optional<Glyph>, 256> codes;
    };
    // The reference is good only until the next call: a longer code overwrites the single scratch
    // slot, and a change of font clears the table.
    const Glyph& glyph(const std::shared_ptr<const Metrics>& font, std::uint32_t code,
                       std::size_t bytes) {
        if (bytes != 1 || code > 255) {
            glyph_scratch_ = read_glyph(*font, code, bytes);
            return glyph_scratch_;
        }
        if (!glyph_memo_) glyph_memo_ = std::make_unique<GlyphMemo>();
        // Compares pointers, which is reliable because the memo holds the font and its address
        // cannot be reused meanwhile.
        if (glyph_memo_->font != font) {
            glyph_memo_->font = font;
            for (auto& g : glyph_memo_->codes) g.reset();
        }
        auto& g = glyph_memo_->codes[code];
        if (!g) g = read_glyph(*font, code, bytes);
        return *g;
    }

    // Works in two passes over the elements: the first finds the typical letter gap of a TJ array,
    // the second collects text, word extents and the total advance in text space. The matrix is
    // then moved and the run recorded in page space. Without a font nothing is shown and the
    // position does not change. Nothing here calls mut, so the reference to the state stays valid
    // throughout.
    const char* show_text(const Op& op, std::size_t i) {
        const Ts& t = ts();
        if (!t.font) return nullptr;
        const Metrics& m = *t.font->metrics;
        std::vector<const Object*> elements;
        if (op.name == "TJ") {
            if (!op.operands.empty()) {
                if (const auto* a = op.operands.back().as_array()) {
                    for (const Object& e : *a) elements.push_back(&e);
                }
            }
        } else if (!op.operands.empty()) {
            elements.push_back(&op.operands.back());
        }
        const double size = t.size;
        const double scale = t.scale;
        const bool vertical = t.vertical.has_value();

        // Tracking: the typical gap between the word glyphs of a kerned string.
        double tracking = 0.0;
        if (op.name == "TJ") {
            std::vector<double> gaps;
            double g = 0.0;
            bool prev_word = false;
            for (const Object* e : elements) {
                if (auto n = number(*e)) {
                    // Adjustments are in thousandths of the size and are subtracted: -250 at size
                    // 12 and scale 1 moves 3 units forward. Several in a row add up until the next
                    // glyph.
                    g += (*n / -1000.0) * size * scale;
                } else if (const auto* s = e->as_string()) {
                    for (const auto& part : m.codes(s->bytes)) {
                        const bool word = !glyph(t.font->metrics, part.code, part.bytes).white;
                        // A gap counts only between two word glyphs, so a move beside a space is
                        // ignored. Neighbours inside one string add a gap of zero; if these fill
                        // the lower third, as in ordinary kerned text, the tracking is zero.
                        if (word && prev_word) gaps.push_back(g);
                        g = 0.0;
                        prev_word = word;
                    }
                }
            }
            tracking = typical_tracking(gaps, size * std::fabs(scale) * 0.5);
        }

        std::string text;
        double x = 0.0;
        double y = 0.0;
        double h = 0.0;
        std::vector<std::pair<double, double>> words;
        bool open = false;
        bool mapped = true;
        bool any_string = false;
        std::uint64_t glyphs = 0;
        // A move wider than this reads as a word gap. Justified rows narrow their gaps well
        // below a space (0.197 em where the space is 0.25 em), while kerning rarely opens a
        // pair by more than a tenth of an em.
        const double limit = std::fabs(size * scale) * 0.15;
        const double v = vertical ? *t.vertical : 0.0;
        const auto ends_space = [&] { return !text.empty() && text.back() == ' '; };
        // Stretches the last word box while a word is open and otherwise starts a new one. The
        // ends are ordered first because a negative size or scale makes the advance run backwards.
        const auto extent = [&](double a, double b) {
            const double lo = std::min(a, b);
            const double hi = std::max(a, b);
            if (open && !words.empty()) {
                words.back().first = std::min(words.back().first, lo);
                words.back().second = std::max(words.back().second, hi);
            } else {
                words.emplace_back(lo, hi);
            }
        };
        for (const Object* e : elements) {
            if (auto n = number(*e)) {
                if (!vertical) {
                    const double d = (*n / -1000.0) * size * scale;
                    // The tracking is removed before the test, so letterspaced text does not fall
                    // apart. At size 10 the limit is 1.5: with tracking 1.2 a move of 1.4 leaves
                    // 0.2 and joins, while one of 3.5 leaves 2.3 and adds a space.
                    const double gap = d - tracking;
                    if (gap > limit && !ends_space()) text.push_back(' ');
                    // A large move backwards also ends the word box, since what follows lies
                    // elsewhere, but it adds no space to the text.
                    if (d < -limit || gap > limit) open = false;
                    x += d;
                } else {
                    const double a = (*n / -1000.0) * size;
                    // Vertical text runs towards negative y, so a gap is a negative move: an
                    // adjustment of 250 at size 12 gives -3, and 3 is more than 2.4, so a space is
                    // added.
                    if (-a > 0.2 * size && !ends_space()) text.push_back(' ');
                    if (std::fabs(a) > 0.2 * std::fabs(size)) open = false;
                    y += a;
                }
                continue;
            }
            const auto* s = e->as_string();
            if (s == nullptr) continue;
            // Empty strings do not count, so an operator holding nothing else moves the position
            // without leaving a run.
            if (!s->bytes.empty()) any_string = true;
            for (const auto& part : m.codes(s->bytes)) {
                if (glyphs != UINT64_MAX) ++glyphs;
                const Glyph& shown = glyph(t.font->metrics, part.code, part.bytes);
                const auto& unicode = shown.text;
                const bool white = shown.white;
                if (unicode) {
                    // The budget lives in the carry and is shared by all lists read with it. It is
                    // checked before the append, so the text cannot outgrow it and the subtraction
                    // cannot wrap.
                    if (carry_.budget < unicode->size()) return messages::kTextTooLarge;
                    carry_.budget -= unicode->size();
                    text += *unicode;
                } else {
                    // One code without text marks the whole run as not fully mapped, though the
                    // text of the other codes is kept.
                    mapped = false;
                }
                const double w = shown.width;
                const double spacing = part.bytes == 1 && part.code == 32 ? t.word_spacing : 0.0;
                if (!vertical) {
                    if (!white) {
                        // The box covers the glyph's own width; the character spacing that follows
                        // it is left out.
                        extent(x, x + w * size * scale);
                        open = true;
                    } else {
                        open = false;
                    }
                    // Both spacings are scaled along with the width. A width of 0.5 at size 12
                    // with character spacing 0.2 and scale 1 advances by 6.2.
                    x += (w * size + t.char_spacing + spacing) * scale;
                } else {
                    // Half the widest glyph so far. Vertical glyphs are centred on the line, so
                    // the boxes reach this far to either side.
                    h = std::max(h, std::fabs(w * size * scale) / 2.0);
                    if (!white) extent(y, y + v * size);
                    y += v * size + t.char_spacing + spacing;
                    open = !white;
                }
            }
        }

        const Matrix before = tm_;
        const Matrix page = before.then(t.ctm);
        // The matrix moves before the return below, so that a TJ with numbers alone still shifts
        // the text after it.
        tm_ = translate(vertical ? 0.0 : x, vertical ? y : 0.0).then(tm_);
        if (!any_string) return nullptr;
        if (carry_.runs_left == 0) return messages::kTextTooLarge;
        --carry_.runs_left;

        const double r = t.rise;
        // Gives the four page corners of a stretch of the run. Horizontal text spans the font's
        // descent to ascent around the rise; vertical text spans the half width on both sides. All
        // four are needed, as under rotation any of them can be an extreme.
        const auto quad = [&](double a, double b) -> std::array<Point, 4> {
            if (!vertical) {
                const double lo = r + size * m.descent;
                const double hi = r + size * m.ascent;
                return {apply(page, a, lo), apply(page, b, lo), apply(page, a, hi), apply(page, b, hi)};
            }
            return {apply(page, -h, r + a), apply(page, h, r + a), apply(page, -h, r + b),
                    apply(page, h, r + b)};
        };
        Shown run;
        run.state = cur_;
        run.object_state = object_state_;
        run.block = blocks_.empty() ? std::nullopt : blocks_.back();
        run.text = std::move(text);
        run.word_boxes.reserve(words.size());
        for (const auto& [lo, hi] : words) {
            const auto q = quad(lo, hi);
            run.word_boxes.push_back(box_of(q));
        }
        run.font_key = t.font->name;
        run.base_font = m.name;
        run.paint = current_paint();
        run.fallback_name = t.fallback_name;
        run.op = i;
        run.glyphs = glyphs;
        run.advance = vertical ? scale * y : x;
        run.matrix = before;
        run.line_matrix = tlm_;
        run.bt_op = bt_op_;
        const auto q = quad(0.0, vertical ? y : x);
        run.bounds = box_of(q);
        // The corners are turned into a frame whose x axis is the text direction, so the oriented
        // box fits slanted text tightly. Its coordinates belong to that frame and compare only
        // with runs of the same direction.
        const Point dir = unit_or_x(Point{page.a, page.b});
        std::array<Point, 4> turned;
        for (std::size_t k = 0; k < 4; ++k) {
            turned[k] = {q[k][0] * dir[0] + q[k][1] * dir[1], q[k][1] * dir[0] - q[k][0] * dir[1]};
        }
        run.oriented = box_of(turned);
        // This is the text-space point (0, rise) on the page, so start and end lie on the raised
        // baseline of the run.
        run.start = {page.e + r * page.c, page.f + r * page.d};
        const Matrix after = tm_.then(t.ctm);
        run.end = {after.e + r * after.c, after.f + r * after.d};
        run.object = object_;
        // The size as seen on the page: size 1 under a matrix scaling by 12 gives 12. A zero or
        // negative result falls back to the size as written.
        const double effective = size * std::hypot(page.c, page.d);
        run.size = effective > 0.0 ? effective : size;
        run.bold = m.bold;
        run.italic = m.italic;
        run.indic = t.font->indic;
        run.mapped = mapped;
        out_.push_back(std::move(run));
        return nullptr;
    }

    // Hands out the last paint while nothing in it has changed. Consecutive runs then share their
    // layer nodes, which lets comparing their layers stop at once.
    Paint current_paint() {
        const Gs& g = ts().transparency;
        if (!paint_ || !(paint_->layers == chain_) || paint_->blend != g.blend ||
            paint_->soft_mask != g.soft_mask || paint_->fill_alpha != g.fill_alpha ||
            paint_->stroke_alpha != g.stroke_alpha) {
            paint_ = Paint{chain_, g.blend, g.soft_mask, g.fill_alpha, g.stroke_alpha};
        }
        return *paint_;
    }

    void begin_marked(const Op& op, std::size_t i) {
        // Lends the two stacks to a temporary carry, so that the rules of MarkedContent apply here
        // without being written twice.
        Carry view;
        view.blocks = std::move(blocks_);
        view.layers = std::move(layers_);
        MarkedContent::begin(view, op, i);
        blocks_ = std::move(view.blocks);
        layers_ = std::move(view.layers);
        if (layers_.back()) chain_ = chain_.push(*layers_.back());

        // Stores the index of the first run the mark will cover. A span is pushed for every mark,
        // with or without replacement text, so each end finds its own begin.
        ActualSpan span{out_.size(), i, nullptr, nullptr};
        if (properties_ != nullptr && op.operands.size() >= 2 && text_spans_ < kMaxTextSpans) {
            const Object& p = op.operands[1];
            const Dict* d = nullptr;
            // The second operand is either a name in the property resources or an inline
            // dictionary. In the first case the resolved object is kept in the span, because the
            // text pointer leads into it.
            if (auto name = p.as_name()) {
                if (const Object* e = properties_->get(*name)) {
                    span.keep = doc_.resolve(*e);
                    d = dict_of(*span.keep);
                }
            } else {
                d = p.as_dict();
            }
            if (d != nullptr) {
                if (const Object* at = d->get("ActualText")) {
                    if (const auto* s = at->as_string(); s != nullptr && s->bytes.size() <= kMaxActualText) {
                        span.text = s;
                    }
                }
            }
        }
        if (span.text != nullptr) ++text_spans_;
        spans_.push_back(std::move(span));
    }

    const char* end_marked(std::size_t i) {
        // Has to come before the stacks are popped, as the top entry tells whether this mark had
        // added a layer.
        if (!layers_.empty() && layers_.back()) chain_ = chain_.pop();
        Carry view;
        view.blocks = std::move(blocks_);
        view.layers = std::move(layers_);
        MarkedContent::end(view);
        blocks_ = std::move(view.blocks);
        layers_ = std::move(view.layers);
        if (spans_.empty()) return nullptr;
        ActualSpan span = std::move(spans_.back());
        spans_.pop_back();
        if (span.text == nullptr) return nullptr;
        --text_spans_;
        // Replacement text with no run inside the mark has no position to stand at and is dropped.
        if (out_.size() <= span.records) return nullptr;
        std::string actual = span.text->to_text();
        // The replacement is text read from the page like any other.
        if (carry_.budget < actual.size()) return messages::kTextTooLarge;
        carry_.budget -= actual.size();

        // The first run of the span takes in the others and keeps its own font, state and matrix;
        // their operator indices, boxes and glyph counts are added to it.
        Shown& r = out_[span.records];
        for (std::size_t k = span.records + 1; k < out_.size(); ++k) {
            Shown& s = out_[k];
            // The sum stays at the maximum instead of wrapping round to a small count.
            r.glyphs = r.glyphs > UINT64_MAX - s.glyphs ? UINT64_MAX : r.glyphs + s.glyphs;
            r.merged_ops.push_back(s.op);
            r.merged_ops.insert(r.merged_ops.end(), s.merged_ops.begin(), s.merged_ops.end());
            widen(r.bounds, s.bounds);
            widen(r.oriented, s.oriented);
            r.word_boxes.insert(r.word_boxes.end(), s.word_boxes.begin(), s.word_boxes.end());
        }
        out_.resize(span.records + 1);
        // The opening and closing marks are listed too, after the merged show operators, so the
        // run names all operators its text came from.
        r.merged_ops.push_back(span.op);
        r.merged_ops.push_back(i);
        const bool rtl = chars::any_of(actual, rtl_char);
        r.text = std::move(actual);
        r.rtl = rtl;
        r.actual_text = true;
        // The merged run is laid out from the left to the right edge of its bounds, at the height
        // where the first run starts.
        r.start = {r.bounds[0], r.start[1]};
        r.end = {r.bounds[2], r.start[1]};
        // This factor turns text-space x into page x, so dividing by it brings the width back to
        // text space: bounds from 100 to 160 with a factor of 2 give an advance of 30. The floor
        // of 1e-6 keeps a quarter-turned run from dividing by zero.
        const double q = r.matrix.a * r.state->ctm.a + r.matrix.b * r.state->ctm.c;
        r.advance = (r.bounds[2] - r.bounds[0]) / std::max(std::fabs(q), 1e-6);
        return nullptr;
    }

    // Single-glyph runs that follow each other on one line (text set letter by letter) share
    // the typical gap between them, so that the line builder tells word gaps from tracking.
    void track_single_glyphs() {
        std::size_t m = 0;
        while (m < out_.size()) {
            std::size_t last = m;
            while (last + 1 < out_.size() && joins(out_[last], out_[last + 1])) ++last;
            if (last > m) {
                std::vector<double> gaps;
                for (std::size_t k = m; k < last; ++k) {
                    // Gaps beside white runs are word gaps and would distort the typical value.
                    if (blank(out_[k].text) || blank(out_[k + 1].text)) continue;
                    gaps.push_back(out_[k + 1].span().from - out_[k].span().to);
                }
                const Shown& head = out_[m];
                const double t =
                    typical_tracking(gaps, std::fabs(head.state->scale) * head.size * 0.5);
                // The value describes the gap before a run, so the first run of the chain keeps
                // what it had.
                for (std::size_t k = m + 1; k <= last; ++k) out_[k].tracking = t;
            }
            m = last + 1;
        }
    }

    static bool blank(std::string_view text) {
        return chars::all_of(text, [](char32_t c) { return is_white(c); });
    }

    // Tells whether two single glyphs can belong to one string set letter by letter: same font,
    // block, size, spacing, scale and direction, and close together. At size 12 the gap must lie
    // between -12 and 18 and the offset within 3.6. Sizes below 1 count as 1 here, so tiny text is
    // not held to vanishing tolerances.
    static bool joins(const Shown& a, const Shown& b) {
        if (a.glyphs != 1 || b.glyphs != 1 || a.font_key != b.font_key || a.block != b.block) {
            return false;
        }
        if (std::fabs(a.size - b.size) > 0.01) return false;
        if (a.state->char_spacing != b.state->char_spacing || a.state->scale != b.state->scale) {
            return false;
        }
        const Span sa = a.span();
        const Span sb = b.span();
        if (std::fabs(sa.dx - sb.dx) >= 0.001 || std::fabs(sa.dy - sb.dy) >= 0.001) return false;
        if (a.state->vertical.has_value() != b.state->vertical.has_value()) return false;
        const double z = std::max(a.size, 1.0);
        const double gap = sb.from - sa.to;
        return gap > -z && std::fabs(sb.offset - sa.offset) < 0.3 * z && gap < 1.5 * z;
    }

    struct ActualSpan {
        std::size_t records = 0;
        std::uint64_t op = 0;
        const quorvant_cos::PdfString* text = nullptr;  // lives as long as `keep` or the ops
        quorvant_cos::document::ObjectPtr keep;
    };

    const Document& doc_;
    std::span<const Op> ops_;
    FontCache& fonts_;
    Carry& carry_;
    std::vector<FormCall>* form_calls_;
    const Dict* properties_;
    quorvant_cos::document::ObjectPtr font_keep_;
    quorvant_cos::document::ObjectPtr gs_keep_;
    const Dict* font_dict_ = nullptr;
    const Dict* gs_dict_ = nullptr;
    // Lives as long as this reader, while the cache by name belongs to the caller and can outlast
    // it.
    std::map<quorvant_cos::ObjRef, FontEntry> by_object_;

    std::shared_ptr<const Ts> cur_;
    Ts* mut_ = nullptr;  // cur_ when it is this reader's own copy
    // The state at the last BT, or the state the list began with while no text object has opened.
    std::shared_ptr<const Ts> object_state_;
    std::vector<std::shared_ptr<const Ts>> stack_;
    std::vector<std::optional<std::uint64_t>> blocks_;
    std::vector<std::optional<std::string>> layers_;
    Layers chain_;
    std::optional<Paint> paint_;
    std::vector<ActualSpan> spans_;
    // Counts the open marks that hold replacement text; marks without it do not use up the depth
    // limit.
    std::size_t text_spans_ = 0;
    std::uint64_t bt_op_ = 0;
    // Goes up at each BT, so runs with equal numbers come from the same text object of this list;
    // zero means before the first one.
    std::uint64_t object_ = 0;
    Matrix tm_;
    Matrix tlm_;
    std::vector<Shown> out_;
    std::unique_ptr<GlyphMemo> glyph_memo_;
    Glyph glyph_scratch_;
};

}  // namespace

// Lists that continue one another must be given the same carry, in page order. A null form_calls
// skips noting calls, and null properties turns replacement text off, inline dictionaries
// included. After an error no runs are returned and the carry should not be used further.
Result<std::vector<Shown>> interpret(const Document& doc, std::span<const Op> ops,
                                     const Dict& resources, FontCache& fonts, Carry& carry,
                                     std::vector<FormCall>* form_calls, const Dict* properties) {
    Reader reader(doc, ops, resources, fonts, carry, form_calls, properties);
    return reader.run();
}

}  // namespace quorvant_edit::text::interp
