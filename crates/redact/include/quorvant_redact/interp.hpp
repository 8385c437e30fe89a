#pragma once
// The redaction content interpreter: walks one page's content operator by operator under the
// page's mark rectangles and rebuilds only the content streams it changes. Glyphs under a mark
// disappear while every later glyph keeps its place, painted paths and inline images under a
// mark go, shadings are clipped away from every mark, image XObjects are cleared pixel by pixel
// or removed whole, and content of hidden optional-content layers can be dropped. A count-only
// pass changes nothing and counts what is still under the marks.
//
// Nothing here returns an error value: every failure travels in `Output` and the caller
// decides. The caller holds the document exclusively for the whole pass (images are added).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorvant_content/matrix.hpp"
#include "quorvant_content/op.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_redact/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document
namespace quorvant_fonts::pdf {
struct Metrics;
}  // namespace quorvant_fonts::pdf

namespace quorvant_redact::interp {

using quorvant_content::Matrix;
using quorvant_content::Op;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::budget::DecodeBudget;
using Metrics = quorvant_fonts::pdf::Metrics;

// Deepest q nesting followed; deeper content can't be placed and reads as unreadable.
inline constexpr std::size_t kMaxSaveDepth = 65'536;
// Forms are entered while the scope's depth is at most this; deeper ones go whole.
inline constexpr std::uint64_t kMaxFormDepth = 49;
// Limits of one walk over a visibility expression.
inline constexpr std::uint32_t kMaxExpressionDepth = 64;
inline constexpr std::uint32_t kExpressionNodes = 4'096;

// Strict overlap: touching edges do not overlap; NaN never does.
bool overlaps(const Area& a, const Area& b);
// Whether applying a mark removes a glyph of this box (at least 0.01 wide and high): the two
// overlap by more than a fifth of the glyph, or more than one unit, on both axes. Redaction
// tools that show a mark's outline use it too, so that what shows is what goes.
bool glyph_under(const Area& glyph, const Area& mark);

// One interpretation of one page with everything it draws, in one pass. Borrowed fields must
// outlive the scope.
struct Scope {
    // Sanitize hidden-text mode: text is judged against this box instead of the marks.
    std::optional<Area> area;
    std::span<const Area> marks;
    RedactReport& stats;
    std::vector<std::string> issued;
    // XObjects with a direct /OC dictionary: whether it is hidden, by the XObject's reference.
    std::unordered_map<ObjRef, bool> layer_cache;
    std::unordered_set<ObjRef> hidden_groups;
    // Hidden groups that content kept visible still names.
    std::unordered_set<ObjRef> keep;
    // layer_hidden's verdict per optional-content reference.
    std::unordered_map<ObjRef, bool> verdicts;
    std::unordered_map<std::string, std::shared_ptr<const Metrics>> fonts;
    // Form copies made on this page, by the form and the copy's content and XObject changes:
    // a form drawn again with the same outcome draws the same copy.
    std::map<std::pair<ObjRef, std::string>, ObjRef> form_copies;
    DecodeBudget& budget;
    std::uint64_t hidden_count = 0;
    std::uint64_t depth = 0;
    bool count_only = true;
    bool drop_hidden_layers = false;
    // Set while text of a hidden layer is shown: every glyph goes, its advance stays.
    bool hide_all_text = false;

    // The pipeline's scope of one page: count-only for the re-check, off for the apply pass.
    Scope(std::span<const Area> page_marks, RedactReport& counters, DecodeBudget& page_budget,
          bool count_only_pass = true)
        : marks(page_marks), stats(counters), budget(page_budget), count_only(count_only_pass) {}

    // The box lies inside one mark with a tolerance of 0.01 on every side.
    static bool covered(std::span<const Area> marks, const Area& box);

    // Whether content governed by the optional-content value (a group or membership
    // dictionary, direct or by reference) is hidden. Always false unless drop_hidden_layers.
    bool layer_hidden(const quorvant_cos::document::Document& doc, const Object& value);

    enum class Visibility : std::uint8_t { On, Off, Undecidable };
    using Path = std::unordered_set<ObjRef>;
    Visibility visibility_expression(const quorvant_cos::document::Document& doc,
                                     const Object& expr, std::uint32_t level, Path& path,
                                     std::uint32_t& nodes) const;
    // Cautious: true when the expression may depend on a hidden group.
    bool expression_mentions_hidden(const quorvant_cos::document::Document& doc,
                                    const Object& expr, std::uint32_t level, Path& path,
                                    std::uint32_t& nodes) const;
    // Every hidden group the expression names; false when the walk could not be completed.
    static bool collect_hidden_expression_groups(const quorvant_cos::document::Document& doc,
                                                 const Object& expr,
                                                 const std::unordered_set<ObjRef>& hidden,
                                                 std::uint32_t level, Path& path,
                                                 std::uint32_t& nodes,
                                                 std::unordered_set<ObjRef>& out);
};

// The part of the graphics state the walk follows; q saves it whole, Q restores it.
struct Gs {
    std::shared_ptr<const Metrics> font;
    Matrix ctm;
    double font_size = 0;
    double char_spacing = 0;
    double word_spacing = 0;
    std::int64_t render_mode = 0;
    double h_scale = 1.0;
    double leading = 0;
    double rise = 0;
    double line_width = 1.0;
    bool vertical = false;

    // The state content starts from: fallback metrics, identity CTM.
    static Gs initial();
};

// A form XObject replaced by a rewritten copy, with the marked-content identifiers touched.
struct Copy {
    ObjRef old_ref;
    ObjRef new_ref;
    // Marked content of the copy that differs from the form's, and what now paints nothing.
    std::set<std::int64_t> changed;
    std::set<std::int64_t> emptied;
};

struct Output {
    // One per input piece: new bytes for a piece that changed, nothing to keep its stream
    // (always nothing in the count-only pass).
    std::vector<std::optional<std::vector<std::uint8_t>>> contents;
    // XObjects added under fresh names; the caller writes them into the XObject resources.
    std::vector<std::pair<std::string, ObjRef>> added_xobjects;
    // Graphics states whose soft-mask group was rewritten, added under fresh names; the caller
    // writes them into the ExtGState resources.
    std::vector<std::pair<std::string, ObjRef>> added_ext_gstates;
    // XObject names no longer drawn here (removed or replaced) and the objects behind them.
    std::vector<std::string> dropped_names;
    std::vector<ObjRef> dropped_refs;
    std::vector<Object> retired;
    std::vector<Copy> copies;
    std::optional<quorvant_cos::CosError> error;
    // Count-only: items still found under the marks.
    std::uint64_t findings = 0;
    // Apply: vertical-writing text was shown on a page with marks.
    bool vertical_text = false;
    // The content could not be read whole (skipped bytes, too deep q nesting).
    bool unreadable = false;
};

// An operator list being rebuilt for one piece.
struct OpList {
    std::vector<Op> ops;
    bool changed = false;
};

// The state of one walk of one content (a page, or a form with a single piece).
struct Walk {
    Gs gs;
    std::vector<Gs> saved;
    Dict fonts;
    Dict ext_gstates;
    Dict xobjects;
    std::shared_ptr<const Metrics> fallback;
    Matrix tm;
    Matrix tlm;
    Output out;

    // q Q cm Tf gs.
    void graphics_state(const quorvant_cos::document::Document& doc, Scope& scope, const Op& op);
    // Tj TJ ' ": true when the operator stays as it is (nothing under a mark was hit, or the
    // count-only pass); false when its replacement was appended to `list`.
    bool show_text(Scope& scope, const Op& op, OpList& list);
    // sh: true when no mark clips it; false when q, the clips, sh and Q were appended.
    static bool shading(const Gs& gs, std::span<const Area> marks, const Op& op, OpList& list);
};

// The page's content: `pieces` are its decoded streams in /Contents order, `resources` its
// resource dictionary.
Output process(quorvant_cos::document::Document& doc, Scope& scope,
               std::span<const std::vector<std::uint8_t>> pieces, const Dict& resources);
// The walk itself from a given graphics state.
Output process_from(quorvant_cos::document::Document& doc, Scope& scope,
                    std::span<const std::vector<std::uint8_t>> pieces, const Dict& resources,
                    const Gs& gs);

// The entry `key` of a resources dictionary, resolved: a copy of a dictionary (or a stream's
// dictionary); empty for anything else.
Dict res_dict(const quorvant_cos::document::Document& doc, const Dict& resources,
              std::string_view key);
// "QVRedacted{n}" with the first n, from the count already issued plus 1, that is neither a key
// of `xobjects` nor issued; recorded in the scope.
std::string fresh_name(Scope& scope, const Dict& xobjects);
// A Type0 font whose /Encoding is a name ending "-V" or an embedded CMap with /WMode 1.
bool is_vertical(const quorvant_cos::document::Document& doc, const Dict& font);

// A number as written back: an integer when whole and below 10^15 in magnitude, else a real
// rounded to 4 decimals (halves away from zero).
Object number(double v);

}  // namespace quorvant_redact::interp
