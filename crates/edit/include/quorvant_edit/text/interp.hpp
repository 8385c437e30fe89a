#pragma once
// Page content read as text: one pass over a list of content operators (a page's streams joined,
// or a form's content) that follows the graphics and text state far enough to place every shown
// run exactly and to let a rewriter reproduce its look. It draws nothing and changes nothing.
//
// States are shared, not copied: a run holds handles to the state it was shown in, consecutive
// runs of one state share it, and a change copies the state first. So a page of a million runs
// or ten thousand saved states stays small. Any thread may call, each on its own values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorvant_content/matrix.hpp"
#include "quorvant_content/op.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"

namespace quorvant_edit::text::interp {

using quorvant_content::Matrix;
using quorvant_content::Op;
using Document = quorvant_cos::document::Document;
// (min x, min y, max x, max y)
using Box = std::array<double, 4>;
using Point = std::array<double, 2>;

// The limits of one page reading, its forms included.
inline constexpr std::uint64_t kTextBudget = 16'777'216;  // UTF-8 bytes of text
inline constexpr std::uint64_t kMaxRuns = 1'000'000;      // shown runs
inline constexpr std::size_t kMaxSaves = 10'000;          // open q without their Q

// An immutable list that every copy shares; equal when the items are. Changing means building a
// new list.
template <class T>
class Shared {
  public:
    Shared() = default;
    Shared(std::vector<T> items)  // NOLINT: a list converts implicitly
        : items_(items.empty() ? nullptr
                               : std::make_shared<const std::vector<T>>(std::move(items))) {}
    const std::vector<T>& get() const { return items_ ? *items_ : none(); }
    std::size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    const T& operator[](std::size_t i) const { return get()[i]; }
    typename std::vector<T>::const_iterator begin() const { return get().begin(); }
    typename std::vector<T>::const_iterator end() const { return get().end(); }
    friend bool operator==(const Shared& a, const Shared& b) {
        return a.items_ == b.items_ || a.get() == b.get();
    }

  private:
    static const std::vector<T>& none() {
        static const std::vector<T> nothing;
        return nothing;
    }
    std::shared_ptr<const std::vector<T>> items_;
};

// The transparency part of a state.
struct Gs {
    std::string blend = "Normal";  // "Compatible" is stored as "Normal"
    std::optional<quorvant_cos::Object> soft_mask;  // a Reference (unresolved) or a Dictionary
    double fill_alpha = 1.0;
    double stroke_alpha = 1.0;
    friend bool operator==(const Gs&, const Gs&) = default;
};

// The current font: its resource name and its measured metrics.
struct FontUse {
    std::string name;
    std::shared_ptr<const quorvant_fonts::pdf::Metrics> metrics;
    // The font's code-to-text map holds a character of U+0900-U+0D7F (Indic scripts).
    bool indic = false;
};

// The graphics and text state at one point of a content stream. Text-space values are as the
// content gives them.
struct Ts {
    // While the font writes vertically: each glyph's advance along the writing direction, in
    // units of the font size (-1 when the font gives none).
    std::optional<double> vertical;
    std::optional<double> line_width;
    Shared<Op> fill_ops;
    Gs transparency;
    Shared<Op> stroke_ops;
    // ExtGState names applied with gs, least recent first, each once, at most 32.
    Shared<std::string> ext_gstates;
    Shared<double> dash;  // at most 32 entries
    double dash_phase = 0.0;
    std::optional<FontUse> font;
    // The BaseFont of the current font when it is one of the program's own Type 3 fallbacks.
    std::optional<std::string> fallback_name;
    Matrix ctm;
    double size = 0.0;
    double char_spacing = 0.0;
    double word_spacing = 0.0;
    double scale = 1.0;  // Tz / 100
    double leading = 0.0;
    double rise = 0.0;
    // Tr; kUnknownRender when the mode was not given in a usable form.
    std::uint64_t render = 0;
    // Why the current font's vertical encoding cannot be followed.
    std::shared_ptr<const std::string> font_problem;
    std::uint64_t line_cap = 0;
};

inline constexpr std::uint64_t kUnknownRender = UINT64_MAX;

// The state an interpretation starts from and hands back. A page starts from Carry{}; a form
// from the state at its Do, with empty stacks and the caller's remaining budgets, which it hands
// back so that a page and its forms share one allowance that is never refilled.
struct Carry {
    Ts state;
    // States saved by q and not yet restored.
    std::vector<std::shared_ptr<const Ts>> stack;
    // Per open BDC/BMC: the op index of the innermost block-level sequence.
    std::vector<std::optional<std::uint64_t>> blocks;
    // Per open BDC/BMC: the optional-content key of a sequence tagged OC.
    std::vector<std::optional<std::string>> layers;
    // UTF-8 bytes of text still allowed.
    std::uint64_t budget = kTextBudget;
    // Shown runs still allowed.
    std::uint64_t runs_left = kMaxRuns;
};

// The marked-content stacks of a Carry, changed at BDC, BMC and EMC. Balance is not enforced:
// EMC on empty stacks pops nothing.
struct MarkedContent {
    // Pushes one entry on each stack for the BDC or BMC `op` at op index `index`.
    static void begin(Carry& carry, const Op& op, std::uint64_t index);
    static void end(Carry& carry);
};

// The optional-content keys of the open sequences tagged OC: a persistent stack, so that runs
// at one nesting share it and a push or a pop costs the same at any depth.
class Layers {
  public:
    Layers() = default;
    Layers push(std::string key) const;
    Layers pop() const;
    std::size_t size() const { return top_ ? top_->depth : 0; }
    bool empty() const { return top_ == nullptr; }
    // Outermost first.
    std::vector<std::string> keys() const;
    friend bool operator==(const Layers& a, const Layers& b);

  private:
    struct Node {
        std::string key;
        std::shared_ptr<const Node> parent;
        std::size_t depth = 1;
    };
    std::shared_ptr<const Node> top_;
};

// The painting part of a run. Copies share the layer list.
struct Paint {
    // Optional-content keys of the open sequences tagged OC, outermost first.
    Layers layers;
    std::string blend = "Normal";
    std::optional<quorvant_cos::Object> soft_mask;
    double fill_alpha = 1.0;
    double stroke_alpha = 1.0;
    friend bool operator==(const Paint&, const Paint&) = default;
};

// A run's place along its own baseline (page space).
struct Span {
    double dx = 1.0;
    double dy = 0.0;
    double from = 0.0;
    double to = 0.0;
    double offset = 0.0;
};

// One shown run: one Tj, TJ, ' or " that drew a non-empty string, or several merged under one
// ActualText. Positions and boxes are in page space.
struct Shown {
    std::shared_ptr<const Ts> state;         // as shown (after a "'s spacings)
    std::shared_ptr<const Ts> object_state;  // at the run's BT
    std::optional<std::uint64_t> block;
    std::vector<std::uint64_t> merged_ops;
    std::string text;
    std::vector<Box> word_boxes;
    std::string font_key;
    std::string base_font;
    Paint paint;
    std::optional<std::string> fallback_name;
    std::uint64_t op = 0;
    std::uint64_t glyphs = 0;
    double advance = 0.0;   // text space; vertical runs: the displacement times the scale
    double tracking = 0.0;  // typical gap between single-glyph runs of one line, or 0
    Matrix matrix;          // text matrix at the start
    Matrix line_matrix;
    std::uint64_t bt_op = 0;
    Box bounds{};
    Box oriented{};  // in the run's baseline frame
    Point start{};
    Point end{};
    std::uint64_t object = 0;  // BT operators met so far
    double size = 0.0;         // effective font size
    bool bold = false;
    bool italic = false;
    bool indic = false;
    bool mapped = true;
    bool rtl = false;
    bool actual_text = false;

    Span span() const;
};

// What a rewriter needs of a state to write text of the same look.
struct TextState {
    std::optional<double> line_width;
    Shared<Op> fill_ops;
    Shared<Op> stroke_ops;
    Shared<std::string> ext_gstates;
    Shared<double> dash;
    double dash_phase = 0.0;
    std::optional<std::string> font;  // resource name, lossy UTF-8
    double size = 0.0;
    double char_spacing = 0.0;
    double word_spacing = 0.0;
    double scale = 1.0;
    double leading = 0.0;
    double rise = 0.0;
    std::uint64_t render = 0;
    std::uint64_t line_cap = 0;

    static TextState of(const Ts& ts);
    // The operators that establish this state inside a new text object: Tf (with a font), Tc,
    // Tw, Tz, TL, Ts, then the fill colour.
    std::vector<Op> ops() const;
    // The operators that change the painting state from `base` (the state new text is written
    // in) to this one (the state of the text on the page).
    std::vector<Op> paint_ops(const TextState& base) const;
};

// The two states a text line keeps of its first run.
struct Origin {
    TextState state;
    TextState object_state;
};

// The end of a line being built.
struct Pen {
    std::uint64_t object = 0;
    double dx = 1.0;
    double dy = 0.0;
    double offset = 0.0;
    double end = 0.0;
    double size = 1.0;  // at least 1
    bool vertical = false;

    // Whether `run` continues the line ending here, with a gap below `factor` sizes.
    bool continues(const Shown& run, double factor) const;
};

// A number written into a content operator: an Integer when whole and below 1e15 in magnitude,
// otherwise a Real rounded half away from zero to four decimals.
quorvant_cos::Object content_number(double v);

// What the interpreter keeps of one font resource name.
struct FontEntry {
    std::shared_ptr<const quorvant_fonts::pdf::Metrics> metrics;
    bool indic = false;
    std::optional<std::string> fallback_name;
    std::optional<double> vertical;
    std::shared_ptr<const std::string> problem;
};
// One per resource dictionary read with (a page, or each form), filled on demand.
using FontCache = std::unordered_map<std::string, FontEntry>;

// A Do met while reading: its op index, the XObject name and the state at it.
struct FormCall {
    std::uint64_t op = 0;
    std::string name;
    std::shared_ptr<const Ts> state;
};

// Reads `ops` and returns one record per run in operator order (ActualText merges keep the first
// record's place). `form_calls`, when given, collects every Do with a name; `properties`, when
// given, is the /Properties dictionary and makes ActualText honoured. Fails with a message when
// the page's text or its runs exceed the carry's budgets, or its saved states nest past
// kMaxSaves; then the carry keeps its state and its stacks are left empty.
Result<std::vector<Shown>> interpret(const Document& doc, std::span<const Op> ops,
                                     const quorvant_cos::Dict& resources, FontCache& fonts,
                                     Carry& carry, std::vector<FormCall>* form_calls,
                                     const quorvant_cos::Dict* properties);

// The dash array and phase of a d operator or an ExtGState's /D: an Array of at most 32
// numbers and a number. Nothing otherwise.
struct DashPattern {
    std::vector<double> array;
    double phase = 0.0;
};
std::optional<DashPattern> dash_pattern(const Document& doc, const quorvant_cos::Object* array,
                                        const quorvant_cos::Object* phase);

// The gap at position n/3 of the list in ascending IEEE total order (reordering it in place),
// when there are at least 3, it is finite, above 0 and at most `limit`; else 0.
double typical_tracking(std::vector<double>& gaps, double limit);

// Unicode White_Space (the characters the tracking and word rules count as space).
bool is_white(char32_t c);

}  // namespace quorvant_edit::text::interp
