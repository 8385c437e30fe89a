// Clearing one paragraph from a page for the editing preview, and reading a page as paragraphs
// in reading order for export.

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_content/pieces.hpp"
#include "quorvant_edit/indic.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/grouping.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/reading_lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "text/chars.hpp"

namespace quorvant_edit::text::blocks {

namespace {

using interp::Op;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using Document = quorvant_cos::document::Document;
using regions::grouping::group_layout;

// Serves two separate tasks on a page's text. clear_block finds one paragraph, replaces its
// showing operators with pen moves of the same length and writes the content back, so the text
// around it stays in place. reading_blocks_checked leaves the document alone: it walks the content
// into lines, tidies them, picks out table-of-contents entries and groups the rest into blocks.
// The two group lines differently, so the paragraph number given to clear_block counts the blocks
// of its own grouping, not the reading blocks.
constexpr const char* kGone = "the paragraph no longer exists";
constexpr const char* kClipping = "text used as a clipping path cannot be previewed for editing";
constexpr const char* kAdvance = "the paragraph's text advance cannot be previewed";

EditError blocks_error(const char* text) { return EditError::message_of(text); }

// The page's /Resources as a dictionary (a stream's dictionary counts), else an empty one.
Dict page_resources(const Document& doc, const quorvant_model::Page& page) {
    if (const Object* r = page.dict.get("Resources")) {
        const auto resolved = doc.resolve(*r);
        if (const Dict* d = resolved->as_dict()) return *d;
        if (const auto* s = resolved->as_stream()) return s->dict;
    }
    return {};
}

Op op_of(const char* name, std::vector<Object> operands = {}) {
    Op op;
    op.name = name;
    op.operands = std::move(operands);
    return op;
}

// What takes the place of a showing operator whose glyphs go: the pen moves by the run's own
// advance, and the line moves and spacings of the quote operators stay.
Result<std::vector<Op>> cleared(const interp::Shown& run, const Op& source) {
    const interp::Ts& s = *run.state;
    // Modes above 3 add glyphs to the clipping path, and taking them out would change what later
    // drawing shows.
    if (s.render > 3) return std::unexpected(blocks_error(kClipping));
    const double f = s.size * s.scale;
    // A TJ number n moves the pen by -n / 1000 * f. An advance of 30 at size 12 and scale 1 gives
    // n = -2500, which moves it 30 forward again.
    const double n = f == 0 ? 0.0 : -run.advance * 1000.0 / f;
    // With f at zero no TJ number can move the pen, so an advance that is not zero cannot be kept
    // and is refused; a zero advance passes with n = 0.
    if (!std::isfinite(n) || (f == 0 && run.advance != 0))
        return std::unexpected(blocks_error(kAdvance));
    std::vector<Op> list;
    // A quote operator with too few operands gets 0 for each spacing it lacks.
    const auto operand = [&](std::size_t i) {
        return i < source.operands.size() ? source.operands[i] : Object::integer(0);
    };
    if (source.name == "\"") {
        list.push_back(op_of("Tw", {operand(0)}));
        list.push_back(op_of("Tc", {operand(1)}));
    }
    // T* comes before the TJ, since it returns the pen to the line start and would undo the
    // advance.
    if (source.name == "\"" || source.name == "'") list.push_back(op_of("T*"));
    list.push_back(op_of("TJ", {Object(quorvant_cos::Array{interp::content_number(n)})}));
    return list;
}

bool white(char32_t c) { return interp::is_white(c); }

bool begins_white(std::string_view t) {
    if (t.empty()) return false;
    std::size_t n = 1;
    return white(chars::next(t, 0, n));
}

bool ends_white(std::string_view t) {
    if (t.empty()) return false;
    // Back up to the start of the last character.
    std::size_t i = t.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80 && t.size() - i < 4) --i;
    std::size_t n = 1;
    const char32_t c = chars::next(t, i, n);
    // The decoded character must reach exactly to the end, so a broken byte sequence there counts
    // as not white. For U+3000, three bytes long, the loop steps back two bytes and n is 3.
    return i + n == t.size() ? white(c) : false;
}

// Roman letters are accepted in either case and in any order, so "mix" passes as well as "xiv".
// The dot leader that contents_entry asks for keeps ordinary words out.
bool page_digit(char32_t c) {
    if (c >= '0' && c <= '9') return true;
    switch (c) {
    case 'C': case 'D': case 'I': case 'L': case 'M': case 'V': case 'X':
    case 'c': case 'd': case 'i': case 'l': case 'm': case 'v': case 'x': return true;
    default: return false;
    }
}

// A table-of-contents entry: a text with a letter, a dot leader of at least three dots ("…"
// counts three) and a page number of digits or Roman letters that is not the whole text.
bool contents_entry(std::string_view text) {
    // For "Intro ..... 12", `number` ends up at the 1, `leader` just after the "o" and `dots` at
    // 5, and the letters of "Intro" make it an entry.
    const auto decoded = chars::decode(text);
    const auto& c = decoded.chars;
    std::size_t end = c.size();
    while (end > 0 && white(c[end - 1])) --end;
    std::size_t number = end;
    while (number > 0 && page_digit(c[number - 1])) --number;
    // Fails when no page number ends the text, or when the page number is all there is.
    if (number == end || number == 0) return false;
    std::size_t leader = number;
    std::size_t dots = 0;
    // White characters between the dots are passed over without counting, so ". . . 12" has a
    // leader of three.
    while (leader > 0) {
        const char32_t ch = c[leader - 1];
        if (ch == '.') {
            dots += 1;
        } else if (ch == 0x2026) {
            dots += 3;
        } else if (!white(ch)) {
            break;
        }
        --leader;
    }
    // A `leader` of zero means that nothing stands before the dots.
    if (dots < 3 || leader == 0) return false;
    // "1.2 ... 5" is turned down here: the text before its leader has digits and a dot but no
    // letter.
    for (std::size_t i = 0; i < leader; ++i) {
        if (u_hasBinaryProperty(static_cast<UChar32>(c[i]), UCHAR_ALPHABETIC)) return true;
    }
    return false;
}

// The smaller of two sizes, one that is not a number giving way to the other.
double min_size(double a, double b) {
    // std::min alone would give a different answer depending on which argument is NaN. If both
    // are, the result is NaN and the comparison in same_baseline fails.
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

bool same_baseline(const TextLine& a, const TextLine& b) {
    // The heights may differ by less than a fifth of the smaller size: for sizes 10 and 12, by
    // less than 2.
    return regions::grouping::same_plane(a, b) &&
           std::fabs(a.start[1] - b.start[1]) < 0.2 * min_size(a.size, b.size);
}

std::string joined_text(std::span<const TextLine> group) {
    // The group must hold at least one line. Lines are joined in the order given, without sorting.
    std::string out = group.front().text;
    for (std::size_t i = 1; i < group.size(); ++i) {
        const TextLine& line = group[i];
        // A space goes in only where neither side has one and the gap is wide enough: more than
        // 1.2 for a line of size 10. Overlapping lines have a negative gap and are joined
        // directly.
        if (!ends_white(out) && !begins_white(line.text) &&
            line.bounds[0] - group[i - 1].bounds[2] > 0.12 * line.size) {
            out.push_back(' ');
        }
        out += line.text;
    }
    return out;
}

// A coordinate that is not a number leaves the union's as it was.
void unite(interp::Box& b, const interp::Box& o) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::isnan(o[i])) continue;
        if (std::isnan(b[i])) {
            b[i] = o[i];
        } else {
            // Entries 0 and 1 are the low edges and take the minimum; 2 and 3 are the high edges
            // and take the maximum.
            b[i] = i < 2 ? std::min(b[i], o[i]) : std::max(b[i], o[i]);
        }
    }
}

// Each call groups its lines on their own, so no block spans two calls. Line indices inside the
// blocks count from the start of the span passed in that call.
void append_grouped(std::vector<TextBlock>& out, std::span<const TextLine> lines) {
    if (lines.empty()) return;
    auto grouped = group_layout(lines, false);
    out.insert(out.end(), std::make_move_iterator(grouped.begin()),
               std::make_move_iterator(grouped.end()));
}

}  // namespace

Result<void> clear_block(Document& doc, std::uint64_t page, std::uint64_t paragraph) {
    auto page_lines = lines::text_lines(doc, page);
    if (!page_lines) return std::unexpected(std::move(page_lines).error());
    const auto blocks = group_layout(*page_lines, true);
    // `paragraph` counts from zero in the grouping made just above, and the page may have changed
    // since the caller got the number.
    if (paragraph >= blocks.size()) return std::unexpected(blocks_error(kGone));

    std::vector<TextLine> own;
    for (const std::size_t l : blocks[static_cast<std::size_t>(paragraph)].lines) {
        if (l < page_lines->size()) own.push_back((*page_lines)[l]);
    }
    // A single line with a font problem refuses the whole paragraph before anything is changed.
    for (const TextLine& line : own) {
        if (line.font_problem) return std::unexpected(EditError::message_of(*line.font_problem));
    }
    // Copies drawn over the paragraph go along with it; left in place, they would still show the
    // text.
    std::set<std::uint64_t> removal = rewrite::coincident_ops(*page_lines, own);
    for (const TextLine& line : own) removal.insert(line.ops.begin(), line.ops.end());

    auto record = lines::page_dict(doc, page);
    if (!record) return std::unexpected(std::move(record).error());
    quorvant_cos::budget::DecodeBudget budget;
    auto streams = lines::content_streams_within(doc, *record, budget);
    if (!streams) return std::unexpected(std::move(streams).error());
    const Dict resources = page_resources(doc, *record);
    const quorvant_content::Pieces pieces = lines::join(*streams);
    const quorvant_content::Parsed parsed =
        quorvant_content::parse_pieces(pieces.bytes, pieces.ends);

    // Without properties no ActualText merging happens, so each run stands for its own operator.
    interp::FontCache fonts;
    interp::Carry carry;
    auto runs = interp::interpret(doc, parsed.ops, resources, fonts, carry, nullptr, nullptr);
    if (!runs) return std::unexpected(std::move(runs).error());

    std::map<std::uint64_t, std::vector<Op>> replacements;
    for (const interp::Shown& run : *runs) {
        // Operators in `removal` that yield no run get no replacement and stay as they are.
        if (!removal.contains(run.op) || run.op >= parsed.ops.size()) continue;
        auto list = cleared(run, parsed.ops[static_cast<std::size_t>(run.op)]);
        if (!list) return std::unexpected(std::move(list).error());
        replacements[run.op] = std::move(*list);
    }

    const auto spliced = lines::splice(pieces, parsed.ops, [&](std::size_t i) {
        auto it = replacements.find(i);
        // An operator without a replacement gets an empty edit.
        if (it == replacements.end()) return lines::SpliceEdit{};
        return lines::SpliceEdit{std::move(it->second), false};
    });
    auto contents = lines::rewritten_contents(doc, *streams, spliced);
    if (!contents) return std::unexpected(std::move(contents).error());
    // The page's Contents entry is switched over last, so an earlier failure leaves it pointing at
    // the old content.
    auto updated = doc.update_dict(record->id.num, record->id.generation,
                                   [&](Dict& d) { d.set("Contents", std::move(*contents)); });
    if (!updated) return std::unexpected(EditError(std::move(updated).error()));
    return {};
}

Result<ReadingBlocks> reading_blocks_checked(const Document& doc, std::uint64_t page) {
    return reading_blocks_checked(doc, page, {});
}

Result<ReadingBlocks> reading_blocks_checked(const Document& doc, std::uint64_t page,
                                             const std::function<bool(double)>& going) {
    auto record = lines::page_dict(doc, page);
    if (!record) return std::unexpected(std::move(record).error());
    const Dict resources = page_resources(doc, *record);

    lines::reading_lines::Context ctx(doc);
    // Decoding the streams and walking them draw on the same limits in `ctx`, so the budget covers
    // the page as a whole.
    ctx.limits.going = going;
    auto streams = lines::content_streams_within(doc, *record, ctx.limits.budget);
    if (!streams) return std::unexpected(std::move(streams).error());
    // Segment numbers from the walk start after those of the page's own streams: with three
    // streams, 0 to 2 are theirs and the next is 3. The count has to be taken before the list is
    // cleared.
    ctx.next_segment = streams->size();
    const quorvant_content::Pieces pieces = lines::join(*streams);
    streams->clear();
    const quorvant_content::Parsed parsed =
        quorvant_content::parse_pieces(pieces.bytes, pieces.ends);

    interp::Carry carry;
    auto walked = lines::reading_lines::walk(ctx, parsed.ops, resources, carry,
                                             [&](std::uint64_t op) -> std::size_t {
                                                 if (op >= parsed.ops.size()) return 0;
                                                 return lines::stream_of(
                                                     pieces, parsed.ops[op].range.start);
                                             });
    if (!walked) return std::unexpected(std::move(walked).error());

    std::vector<TextLine> kept;
    kept.reserve(ctx.lines.size());
    for (TextLine& line : ctx.lines) {
        if (line.indic && !line.actual_text) {
            std::string logical = indic::to_logical(line.text);
            if (logical != line.text) {
                line.text = std::move(logical);
                // The runs belong to the text in its old order, so they are dropped when the order
                // changes. Text that was already logical keeps them.
                line.runs.clear();
            }
        }
        // White lines go before neighbours are compared, so they cannot split the parts of a
        // contents entry.
        if (chars::all_of(line.text, white)) continue;
        kept.push_back(std::move(line));
    }
    ctx.lines.clear();

    ReadingBlocks out;
    out.truncated = ctx.limits.truncated;
    const std::span<const TextLine> all(kept);
    std::size_t pending = 0;
    std::size_t i = 0;
    while (i < kept.size()) {
        // Each line is compared with the one before it, not with the first of the group, so small
        // steps in height can add up along a row.
        std::size_t end = i + 1;
        while (end < kept.size() && same_baseline(kept[end - 1], kept[end])) ++end;
        const auto group = all.subspan(i, end - i);
        std::string text = joined_text(group);
        if (contents_entry(text)) {
            // The waiting lines go out ahead of the entry, which keeps the reading order.
            append_grouped(out.blocks, all.subspan(pending, i - pending));
            // The entry starts as a copy of its first line; the text and bounds are then made to
            // cover the whole group, while the other fields stay those of that line.
            TextLine entry = group.front();
            entry.text = std::move(text);
            for (const TextLine& line : group.subspan(1)) unite(entry.bounds, line.bounds);
            append_grouped(out.blocks, std::span<const TextLine>(&entry, 1));
            pending = end;
        }
        // A group that is no entry stays pending, and its separate lines, not the joined text, are
        // grouped later.
        i = end;
    }
    // Groups what follows the last entry, or the whole page in one call when there was none.
    append_grouped(out.blocks, all.subspan(pending));
    return out;
}

}  // namespace quorvant_edit::text::blocks
