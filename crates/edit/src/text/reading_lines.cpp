/*
 * Turns the text runs of a content stream into lines, descending into form XObjects at the point
 * where they are painted. walk interprets one content, merges its runs with its form calls by
 * operator index and hands each run to add_run, which extends the last line in the context or
 * opens a new one. For a form call, enter has form_call look up and decode the form, then calls
 * walk again on its operators. The context carries lines, limits, form stack and font caches
 * through the recursion, while the budget and run allowance in Carry go down into a form and come
 * back. A name that yields no readable form is skipped without an error, but a stop request ends
 * the whole walk with one.
 */
#include "quorvant_edit/text/reading_lines.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "quorvant_content/pieces.hpp"
#include "text/line_join.hpp"

namespace quorvant_edit::text::lines {

using interp::Shown;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using Document = quorvant_cos::document::Document;

namespace {

// The dictionary a value stands for: a Dictionary, or a stream's dictionary.
const Dict* dict_of(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

bool is_number(const Object& o) {
    return o.kind() == Object::Kind::Integer || o.kind() == Object::Kind::Real;
}

// Exactly six finite numbers among the array's elements (others dropped).
std::optional<quorvant_content::Matrix> form_matrix(const Document& doc, const Object* entry) {
    // Elements that are not numbers don't spoil the array: [1 0 0 1 /X 5 7] still gives six
    // numbers. A seventh number, or fewer than six, gives no matrix, and form_call then uses the
    // CTM alone.
    if (!entry) return std::nullopt;
    const auto resolved = doc.resolve(*entry);
    const auto* array = resolved->as_array();
    if (!array) return std::nullopt;
    std::vector<double> numbers;
    for (const Object& item : *array) {
        const auto element = doc.resolve(item);
        if (!is_number(*element)) continue;
        if (numbers.size() == 6) return std::nullopt;
        numbers.push_back(*element->as_f64());
    }
    if (numbers.size() != 6) return std::nullopt;
    for (const double v : numbers) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    return quorvant_content::Matrix{numbers[0], numbers[1], numbers[2],
                                    numbers[3], numbers[4], numbers[5]};
}

}  // namespace

// Stopping is sticky: once the callback has answered false it is not asked again, and later calls
// return false at once. With no callback set, reading goes on.
bool keep_going(FormLimits& limits, double read) {
    if (limits.stopped) return false;
    if (limits.going && !limits.going(read)) limits.stopped = true;
    return !limits.stopped;
}

// Resolves the XObject table for a single lookup. A caller with many names should resolve it once
// and use the other overload, as walk does.
std::optional<FormCall> form_call(const Document& doc, const Dict& resources,
                                  std::string_view name, const quorvant_content::Matrix& ctm,
                                  std::span<const ObjRef> form_stack, FormLimits& limits) {
    const Object* xobjects_entry = resources.get("XObject");
    if (!xobjects_entry) return std::nullopt;
    const auto xobjects = doc.resolve(*xobjects_entry);
    return form_call(doc, resources, dict_of(*xobjects), name, ctm, form_stack, limits);
}

std::optional<FormCall> form_call(const Document& doc, const Dict& resources,
                                  const Dict* xobjects, std::string_view name,
                                  const quorvant_content::Matrix& ctm,
                                  std::span<const ObjRef> form_stack, FormLimits& limits) {
    // Reaching a limit does not return at once unless truncation is already recorded. The lookup
    // below goes on first, so that truncated is set only when a real form is left out, not for an
    // image, an unknown name or a form already open on the stack.
    const bool over = form_stack.size() >= kMaxFormDepth ||
                      limits.forms_entered >= kMaxFormsRead || limits.budget.remaining == 0;
    if (over && limits.truncated) return std::nullopt;

    if (!xobjects) return std::nullopt;
    const Object* entry = xobjects->get(name);
    if (!entry) return std::nullopt;
    const std::optional<ObjRef> reference = entry->as_ref();
    // Only an entry given by reference has an identity to compare with the open forms.
    if (reference) {
        for (const ObjRef& open : form_stack) {
            // A form that paints itself, directly or through others, is read once per chain.
            if (open == *reference) return std::nullopt;
        }
    }
    const auto resolved = doc.resolve(*entry);
    const auto* stream = resolved->as_stream();
    if (!stream) return std::nullopt;
    const Object* subtype = stream->dict.get("Subtype");
    if (!subtype || subtype->as_name() != std::optional<std::string_view>("Form")) {
        return std::nullopt;
    }
    if (over) {
        limits.truncated = true;
        return std::nullopt;
    }

    const auto matrix = form_matrix(doc, stream->dict.get("Matrix"));
    // Copied out, so that the FormCall holds its own dictionary.
    std::optional<Dict> own_resources;
    if (const Object* r = stream->dict.get("Resources")) {
        const auto res = doc.resolve(*r);
        if (const Dict* d = dict_of(*res)) own_resources = *d;
    }

    FormCall call;
    auto decoded = limits.budget.charge(*stream, SIZE_MAX, &quorvant_cos::Stream::decoded_within_counted);
    if (decoded) {
        // If decoding fails while budget remains, neither branch runs: the form is still returned
        // and counted, with empty content. Only a spent budget counts as truncation.
        call.content = std::move(*decoded);
    } else if (limits.budget.remaining == 0) {
        limits.truncated = true;
        return std::nullopt;
    }
    if (limits.forms_entered < UINT64_MAX) ++limits.forms_entered;
    call.own_resources = own_resources.has_value();
    // A form without a resource dictionary of its own is read with those of the content painting
    // it.
    call.resources = own_resources ? std::move(*own_resources) : resources;
    // The form's matrix applies first, then the CTM in force at the Do.
    call.matrix = matrix ? matrix->then(ctm) : ctm;
    call.reference = reference;
    return call;
}

namespace reading_lines {

namespace {

// The end of the last run one content's walk added, and that run's segment.
struct WalkPen {
    interp::Pen pen;
    std::size_t segment = 0;
};

// pen belongs to one walk and starts empty, so the first run of every content opens a new line. A
// later run joins only if it has the same segment, block, paint and direction as what came before
// and its position continues from the pen.
void add_run(Context& ctx, std::optional<WalkPen>& pen, const Shown& run, std::size_t segment) {
    const interp::Span span = run.span();
    const double gap = pen ? span.from - pen->pen.end : 0.0;
    bool join = pen && pen->segment == segment && !ctx.lines.empty();
    if (join) {
        const TextLine& line = ctx.lines.back();
        const bool same_object = run.object == pen->pen.object;
        const bool visible = !join_rules::is_blank(run.text);
        join = line.block == run.block && line.paint == run.paint && line.rtl == run.rtl &&
               (same_object || compatible_word(line, run));
        // Blank runs skip the font and look checks, so a space set in another font does not break
        // a line.
        if (join && visible) {
            join = join_rules::same_font(line, run, ctx.last_key) &&
                   join_rules::same_look(line, run);
        }
        if (join) join = pen->pen.continues(run, same_object ? 3.0 : 1.5);
    }
    if (join) {
        join_rules::append(ctx.lines.back(), run, gap);
    } else {
        ctx.lines.push_back(join_rules::new_line(run, segment));
        // Set only when a line opens, so later visible runs are compared with the key of the
        // line's first run, even after a blank run in another font was appended.
        ctx.last_key = run.font_key;
    }
    pen = WalkPen{join_rules::pen_after(run), segment};
}

}  // namespace

// Errors come from a stop request, from interpret or from a nested form. Lines added before an
// error stay in the context.
Result<void> walk(Context& ctx, std::span<const interp::Op> ops, const Dict& resources,
                  interp::Carry& carry, const SegmentRule& segment) {
    if (!keep_going(ctx.limits, ctx.read)) return std::unexpected(EditError::message_of(std::string(kStopped)));
    const Object* p = resources.get("Properties");
    const Dict properties = p ? ctx.doc->dict(*p).value_or(Dict{}) : Dict{};
    // Resolved once for every Do of this content: a table of thousands of images is not
    // looked up again at each of them.
    const Object* x = resources.get("XObject");
    const auto xobjects = x ? ctx.doc->resolve(*x) : nullptr;
    const Dict* table = xobjects ? dict_of(*xobjects) : nullptr;
    interp::FontCache unshared;
    // Without a key, the fonts are cached for this walk only. The reference is used before any
    // form is entered, since nested walks may add entries to ctx.fonts.
    interp::FontCache& fonts = ctx.fonts_key ? ctx.fonts[*ctx.fonts_key] : unshared;
    std::vector<interp::FormCall> calls;
    // The whole content is interpreted before any form is entered, so its own runs draw on carry
    // first and its forms get what is left.
    auto runs = interp::interpret(*ctx.doc, ops, resources, fonts, carry, &calls, &properties);
    if (!runs) return std::unexpected(std::move(runs).error());

    // The page's own content tells how far the reading is; a form's does not.
    const bool page_level = ctx.depth == 0;
    ++ctx.depth;
    const double steps = static_cast<double>(calls.size() + runs->size());
    std::size_t done = 0;
    const auto step = [&]() -> Result<void> {
        // With two forms and six runs on the page, steps is 8 and the first Do sets read to 0.125.
        // Walks inside that form report the same 0.125, since only depth 0 updates it.
        ++done;
        // Asked at every Do entered (each may be long) and every 64 runs.
        if (page_level && steps > 0) ctx.read = static_cast<double>(done) / steps;
        if (!keep_going(ctx.limits, ctx.read)) {
            return std::unexpected(EditError::message_of(std::string(kStopped)));
        }
        return {};
    };
    std::size_t next_call = 0;
    // Enters the pending forms whose operator comes before op, which keeps lines in painting
    // order. An empty op takes all that remain, for forms painted after the last run.
    const auto enter_before = [&](std::optional<std::uint64_t> op) -> Result<void> {
        while (next_call < calls.size() && (!op || calls[next_call].op < *op)) {
            const interp::FormCall& call = calls[next_call++];
            if (auto going = step(); !going) return going;
            auto entered = enter(ctx, resources, table, call.name, *call.state, carry);
            if (!entered) return entered;
        }
        return {};
    };
    const auto walked = [&]() -> Result<void> {
        std::optional<WalkPen> pen;
        for (const Shown& run : *runs) {
            if (auto entered = enter_before(run.op); !entered) return entered;
            // step() does its own counting, so with no forms the 64th run is the first to ask.
            // Both branches add exactly one to done.
            if (done % 64 == 63) {
                if (auto going = step(); !going) return going;
            } else {
                ++done;
            }
            add_run(ctx, pen, run, segment(run.op));
        }
        return enter_before(std::nullopt);
    }();
    // The loop runs inside a lambda so that depth is restored on its error paths too.
    --ctx.depth;
    return walked;
}

Result<void> enter(Context& ctx, const Dict& resources, const Dict* xobjects,
                   std::string_view name, const interp::Ts& at_do, interp::Carry& caller) {
    auto call = form_call(*ctx.doc, resources, xobjects, name, at_do.ctm, ctx.form_stack, ctx.limits);
    if (!call) return {};
    const quorvant_content::Parsed parsed = quorvant_content::parse_pieces(call->content, {});
    // Frees the decoded bytes before the recursion, so nested forms don't keep each level's buffer
    // alive. Nothing in parsed may point into them.
    call->content.clear();
    call->content.shrink_to_fit();

    interp::Carry carry;
    // The form starts from the caller's state at the Do, with only the CTM replaced.
    carry.state = at_do;
    carry.state.ctm = call->matrix;
    carry.budget = caller.budget;
    carry.runs_left = caller.runs_left;

    // Each entry takes a new number, so the same form painted twice gives two segments, and all
    // runs of one entry share theirs.
    const std::size_t form_segment = ctx.next_segment;
    if (ctx.next_segment < SIZE_MAX) ++ctx.next_segment;
    const bool pushed = call->reference.has_value();
    if (pushed) ctx.form_stack.push_back(*call->reference);
    // A form with resources of its own reads its fonts under its reference; one without them
    // reads the painting content's.
    const auto caller_fonts = ctx.fonts_key;
    // A form with its own resources but no reference clears the key, which makes walk use its
    // unshared cache.
    if (call->own_resources) ctx.fonts_key = call->reference;
    auto walked = walk(ctx, parsed.ops, call->resources, carry,
                       [form_segment](std::uint64_t) { return form_segment; });
    ctx.fonts_key = caller_fonts;
    if (!walked) return walked;
    // Hands back what the form left, so sibling forms draw on one total instead of each starting
    // afresh.
    caller.budget = carry.budget;
    caller.runs_left = carry.runs_left;
    if (pushed) ctx.form_stack.pop_back();
    return {};
}

}  // namespace reading_lines
}  // namespace quorvant_edit::text::lines
