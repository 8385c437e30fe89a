// Moving paragraphs by wrapping each of their showing operators in a shift that is undone right
// after it, so that neither text matrices nor the operators that follow change.

#include "quorvant_content/pieces.hpp"
#include "quorvant_edit/text/grouping.hpp"
#include "quorvant_edit/text/rewrite.hpp"

#include "text/messages.hpp"

#include <cmath>
#include <map>

namespace quorvant_edit::text::rewrite {

namespace {

using interp::Op;
using quorvant_cos::Dict;
using quorvant_cos::Object;

// Moves the chosen paragraphs of a page by (dx, dy) by rewriting just the operators that show
// them. The page is read twice: once as lines, to turn paragraph numbers into operator indices,
// and once as single runs, to get each operator's matrix and text state. The indices tie the two
// reads together, so both must number the operators alike. From each run comes a list of operators
// that replaces its own, and the page's Contents entry is set after all the checks have passed.
std::unexpected<EditError> move_text_error(const char* message) {
    return std::unexpected(EditError::message_of(message));
}

// The dictionary `o` resolves to, or a stream's dictionary.
std::optional<Dict> dict_of(const quorvant_cos::document::Document& doc, const Object& o) {
    const auto resolved = doc.resolve(o);
    if (const Dict* d = resolved->as_dict()) return *d;
    if (const auto* s = resolved->as_stream()) return s->dict;
    return std::nullopt;
}

// An indirect reference is not followed, so it does not count as a number here.
bool is_number(const Object& o) {
    return o.kind() == Object::Kind::Integer || o.kind() == Object::Kind::Real;
}

Op moved_text_op(std::string name, std::vector<Object> operands = {}) {
    Op op;
    op.name = std::move(name);
    op.operands = std::move(operands);
    return op;
}

// A TJ array holding one number and no string moves the pen without showing a glyph. A positive
// number moves it back, a negative one forward, in thousandths of the font size.
Op shift(double k) {
    quorvant_cos::Array a;
    a.push_back(Object::real(k));
    return moved_text_op("TJ", {Object(std::move(a))});
}

} // namespace

Result<void> translate_blocks(quorvant_cos::document::Document& doc, std::uint64_t page,
                              std::span<const std::size_t> selected, double dx, double dy) {
    // An empty selection succeeds and leaves the document untouched.
    if (selected.empty()) return {};
    auto record = lines::page_dict(doc, page);
    if (!record) return std::unexpected(std::move(record).error());
    quorvant_cos::budget::DecodeBudget budget;
    auto streams = lines::content_streams_within(doc, *record, budget);
    if (!streams) return std::unexpected(std::move(streams).error());
    // The lines are read with marked-content properties, as the tools listed them.
    auto page_lines = lines::text_lines_in(doc, *record, true);
    if (!page_lines) return std::unexpected(std::move(page_lines).error());
    const auto blocks = regions::grouping::group_layout(*page_lines, true);

    // A set, so a paragraph selected twice, or an operator shared by two lines, is shifted once.
    std::set<std::uint64_t> wanted;
    for (std::size_t b : selected) {
        if (b >= blocks.size()) return move_text_error(messages::kNoParagraph);
        for (std::size_t l : blocks[b].lines) {
            if (l >= page_lines->size()) return move_text_error(messages::kNoLine);
            const TextLine& line = (*page_lines)[l];
            if (line.font_problem) {
                return std::unexpected(EditError::message_of(*line.font_problem));
            }
            wanted.insert(line.ops.begin(), line.ops.end());
        }
    }

    // Missing resources or fonts become empty dictionaries here; the first wanted run then fails
    // with kNoFont.
    Dict resources;
    if (const Object* r = record->dict.get("Resources"))
        resources = dict_of(doc, *r).value_or(Dict{});
    Dict fonts;
    if (const Object* f = resources.get("Font")) fonts = dict_of(doc, *f).value_or(Dict{});
    const quorvant_content::Pieces pieces = lines::join(*streams);
    const quorvant_content::Parsed parsed =
        quorvant_content::parse_pieces(pieces.bytes, pieces.ends);

    // Without properties no ActualText merging happens, so each run stands for its own operator.
    interp::FontCache cache;
    interp::Carry carry;
    auto runs = interp::interpret(doc, parsed.ops, resources, cache, carry, nullptr, nullptr);
    if (!runs) return std::unexpected(std::move(runs).error());

    std::map<std::uint64_t, std::vector<Op>> replacements;
    for (const interp::Shown& run : *runs) {
        if (!wanted.contains(run.op)) continue;
        const interp::Ts& s = *run.state;
        // Render modes 4 to 7 add the glyphs to the clipping path, so moving them would change
        // what later drawing shows.
        if (s.render >= 4) return move_text_error(messages::kMoveClipping);
        const Object* font = fonts.get(run.font_key);
        const auto font_dict = font ? dict_of(doc, *font) : std::nullopt;
        if (!font_dict) return move_text_error(messages::kNoFont);
        // In vertical writing a TJ number moves the pen down the column rather than along the
        // line, so the shift below would go the wrong way.
        auto vertical = vertical_encoding(doc, *font_dict);
        if (!vertical) return std::unexpected(std::move(vertical).error());
        if (*vertical) return move_text_error(messages::kMoveVertical);
        // Takes the page movement into text space. Only a to d are used, since a movement has no
        // origin: with a matrix that doubles sizes, dx = 10 gives tx = 5. A matrix without an
        // inverse is refused.
        const auto inverse = run.matrix.then(s.ctm).invert();
        if (!inverse) return move_text_error(messages::kNoArea);
        const double tx = inverse->a * dx + inverse->c * dy;
        const double ty = inverse->b * dx + inverse->d * dy;
        double k = 0.0;
        if (tx != 0) {
            const double w = s.size * s.scale;
            // Written as a negated comparison so that NaN is refused along with zero.
            if (!(std::fabs(w) > 1e-12)) return move_text_error(messages::kNoAdvance);
            // A TJ number n moves the pen by -n / 1000 * w, so tx = 5 with size 10 and scale 1
            // needs k = -500.
            k = -1000.0 * tx / w;
        }
        const double rise = s.rise + ty;
        for (double v : {k, rise, tx, ty}) {
            if (!std::isfinite(v) || std::fabs(v) > 1e12)
                return move_text_error(messages::kMoveTooLarge);
        }
        if (run.op >= parsed.ops.size()) return move_text_error(messages::kOpMissing);
        const Op& source = parsed.ops[run.op];
        std::vector<Op> list;
        Op showing;
        if (source.name == "\"" || source.name == "'") {
            if (source.name == "\"") {
                if (source.operands.size() < 2 || !is_number(source.operands[0]) ||
                    !is_number(source.operands[1])) {
                    return move_text_error(messages::kBadSpacing);
                }
                // The double quote operator sets both spacings for the text after it too, so they
                // are written out as operators that stay in force.
                list.push_back(moved_text_op("Tw", {source.operands[0]}));
                list.push_back(moved_text_op("Tc", {source.operands[1]}));
            }
            if (source.operands.empty()) return move_text_error(messages::kNoString);
            // The move to the next line must come before the shift, because T* puts the pen back
            // at the line start and would cancel it.
            list.push_back(moved_text_op("T*"));
            showing = moved_text_op("Tj", {source.operands.back()});
        } else {
            showing = source;
        }
        if (ty != 0) list.push_back(moved_text_op("Ts", {Object::real(rise)}));
        if (k != 0) list.push_back(shift(k));
        list.push_back(std::move(showing));
        // The opposite number takes the pen back, so text that follows on the same line starts
        // where it did.
        if (k != 0) list.push_back(shift(-k));
        if (ty != 0) list.push_back(moved_text_op("Ts", {Object::real(s.rise)}));
        replacements[run.op] = std::move(list);
    }
    // Each wanted operator must have produced a run; otherwise part of a paragraph would stay
    // behind, so the whole move is refused.
    if (replacements.size() != wanted.size()) return move_text_error(messages::kNotMovable);

    const auto spliced = lines::splice(pieces, parsed.ops, [&](std::size_t i) {
        auto it = replacements.find(i);
        if (it == replacements.end()) return lines::SpliceEdit{};
        // The list is moved out of the map, so an index can be given its replacement only once.
        return lines::SpliceEdit{std::move(it->second), false};
    });
    auto contents = lines::rewritten_contents(doc, *streams, spliced);
    if (!contents) return std::unexpected(std::move(contents).error());
    auto updated = doc.update_dict(record->id.num, record->id.generation,
                                   [&](Dict& d) { d.set("Contents", std::move(*contents)); });
    if (!updated) return std::unexpected(EditError(std::move(updated).error()));
    return {};
}

} // namespace quorvant_edit::text::rewrite
