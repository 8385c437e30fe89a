#pragma once
// A page's text as a reader sees it: the lines its own content draws and, at each place where
// a form XObject is painted, the lines of that form, recursively, under limits on nesting, on
// the number of forms and on decoded bytes. The reading for export finishes these lines.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_content/matrix.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/text/interp.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/types.hpp"

namespace quorvant_edit::text::lines {

// Forms open at once (counted by the references being read), and forms read per page reading.
inline constexpr std::size_t kMaxFormDepth = 50;
inline constexpr std::uint64_t kMaxFormsRead = 50'000;

// What a walk through forms may still spend; shared by every form of one page reading.
struct FormLimits {
    // Charged with every form decoded.
    quorvant_cos::budget::DecodeBudget budget;
    std::uint64_t forms_entered = 0;  // saturating
    // A form was left unread at a limit. Once set, a form over a limit is passed over at once.
    bool truncated = false;
    // Asked now and then while the page is read, with the share of the page's own content read
    // so far (0 to 1); answering false stops the reading, which then fails with `kStopped`.
    std::function<bool(double read)> going;
    // `going` answered false.
    bool stopped = false;
};

// The error text of a reading stopped by its caller.
inline constexpr std::string_view kStopped = "the page reading was stopped";

// Asks the limits' `going` (when there is one) with `read` and keeps its answer; false once the
// reading is stopped.
bool keep_going(FormLimits& limits, double read);

// One painted form, ready to be read.
struct FormCall {
    // The decoded form stream; empty when it does not decode (with allowance left).
    std::vector<std::uint8_t> content;
    // The form's /Resources, or a copy of the painting content's when it has none.
    quorvant_cos::Dict resources;
    // Form space to page space: the form's /Matrix followed by the CTM at the Do.
    quorvant_content::Matrix matrix;
    std::optional<quorvant_cos::ObjRef> reference;
    // `resources` are the form's own.
    bool own_resources = false;
};

// The form that the Do of XObject `name` paints under `resources` at `ctm`, when it is one that
// may be read: not an image, not a form already open on `form_stack` (which then draws nothing
// and truncates nothing), and within the limits (otherwise `truncated` is set). Decoding is
// charged to the limits' budget and every form returned counts as entered.
std::optional<FormCall> form_call(const quorvant_cos::document::Document& doc,
                                  const quorvant_cos::Dict& resources, std::string_view name,
                                  const quorvant_content::Matrix& ctm,
                                  std::span<const quorvant_cos::ObjRef> form_stack,
                                  FormLimits& limits);
// The same with the resources' /XObject table already resolved (null when there is none): a
// content that paints many XObjects resolves its table once, not at every Do.
std::optional<FormCall> form_call(const quorvant_cos::document::Document& doc,
                                  const quorvant_cos::Dict& resources,
                                  const quorvant_cos::Dict* xobjects, std::string_view name,
                                  const quorvant_content::Matrix& ctm,
                                  std::span<const quorvant_cos::ObjRef> form_stack,
                                  FormLimits& limits);

namespace reading_lines {

// One page reading.
struct Context {
    explicit Context(const quorvant_cos::document::Document& d) : doc(&d) {}

    const quorvant_cos::document::Document* doc;
    // In reading order.
    std::vector<TextLine> lines;
    // References of the forms being read, outermost first.
    std::vector<quorvant_cos::ObjRef> form_stack;
    FormLimits limits;
    // The segment of the next form entered (starts past the page's content streams).
    std::size_t next_segment = 0;
    // The resource key of the first run of the last line, as shown (the lines keep it lossily).
    std::string last_key;
    // What the interpreter read of the fonts of each resource dictionary met: the page's, and
    // each form's own, by the form's reference. A form painted many times reads its fonts once.
    std::map<quorvant_cos::ObjRef, interp::FontCache> fonts;
    // Whose resources the content being walked uses; none for a form without a reference.
    std::optional<quorvant_cos::ObjRef> fonts_key = kPageFonts;
    // Contents being walked (0 while none is), and the share of the page's own content read.
    std::size_t depth = 0;
    double read = 0.0;
    static constexpr quorvant_cos::ObjRef kPageFonts{0, 0};
};

// The segment of the run shown by the operator at an op index of one content.
using SegmentRule = std::function<std::size_t(std::uint64_t op)>;

// Appends the lines that `ops` draws, each painted form's lines at the place of its Do, to the
// context's lines. The runs of each content are joined only among themselves, never reordered,
// and blank lines stay. The interpreter's errors (the page's text or its runs over the budgets
// that `carry` shares with every form) end the reading, as does the limits' `going` answering
// false (`kStopped`).
Result<void> walk(Context& ctx, std::span<const interp::Op> ops,
                  const quorvant_cos::Dict& resources, interp::Carry& carry,
                  const SegmentRule& segment);

// Reads the form that a Do of `name` paints (with the state `at_do`) into the context, when it
// may be read; `xobjects` is the resources' /XObject table, resolved. The text and run budgets
// are the caller's, handed back afterwards.
Result<void> enter(Context& ctx, const quorvant_cos::Dict& resources,
                   const quorvant_cos::Dict* xobjects, std::string_view name,
                   const interp::Ts& at_do, interp::Carry& caller);

}  // namespace reading_lines
}  // namespace quorvant_edit::text::lines
