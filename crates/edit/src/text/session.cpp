// A paragraph edit from its first keystroke to its commit.

#include "quorvant_edit/text/session.hpp"

#include "quorvant_edit/bidi.hpp"
#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_edit/text/grouping.hpp"
#include "quorvant_edit/text/rewrite.hpp"

#include "text/chars.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace quorvant_edit::text::session {

namespace {

using Box = SessionLayout::Box;

// What tells a line of the rewritten paragraph from an untouched one: its text, font, size and
// colour, the numbers compared bit for bit, and its box (compared within `kSameBox`).
using LineKey = std::tuple<std::string, std::string, std::uint64_t, std::array<std::uint64_t, 3>>;

LineKey key_of(const TextLine& l) {
    std::array<std::uint64_t, 3> fill{};
    for (std::size_t i = 0; i < 3; ++i)
        fill[i] = std::bit_cast<std::uint64_t>(l.fill[i]);
    return {l.text, l.font_key, std::bit_cast<std::uint64_t>(l.size), fill};
}

// The text after a rewritten paragraph is placed again from numbers written to the content with
// a few decimals: an untouched line may move by that rounding, far below a visible distance.
constexpr double kSameBox = 0.01;

bool same_box(const Box& a, const Box& b) {
    for (std::size_t i = 0; i < 4; ++i)
        if (!(std::fabs(a[i] - b[i]) <= kSameBox) && !(a[i] == b[i])) return false;
    return true;
}

bool turned(const TextLine& l) {
    const double x = l.matrix.a * l.ctm.a + l.matrix.b * l.ctm.c;
    const double y = l.matrix.a * l.ctm.b + l.matrix.b * l.ctm.d;
    const double len = std::hypot(x, y);
    if (!std::isfinite(len) || !(len > 1e-9)) return false;
    return std::fabs(x / len - 1.0) >= 0.001 || std::fabs(y / len) >= 0.001;
}

// The smaller of the two; a not-a-number side leaves the other side's value.
double lower(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}
double upper(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}


// The characters of a text compared with what a page reads back: white characters left out and
// the Latin ligatures spelled out, each with the byte just past the character it came from.
struct Compared {
    std::vector<char32_t> chars;
    std::vector<std::size_t> after;
    std::vector<std::size_t> at;
    // A hyphen that ends a line of the text: the rewrite may join the word it broke.
    std::vector<bool> joinable;
};

Compared compared(std::string_view text) {
    static constexpr std::u32string_view kLetters[] = {U"ff", U"fi", U"fl", U"ffi", U"ffl", U"st", U"st"};
    Compared out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = 1;
        const char32_t c = chars::next(text, i, n);
        if (!interp::is_white(c)) {
            const std::u32string_view one(&c, 1);
            for (char32_t l : c >= 0xFB00 && c <= 0xFB06 ? kLetters[c - 0xFB00] : one) {
                out.chars.push_back(l);
                out.at.push_back(i);
                out.after.push_back(i + n);
                out.joinable.push_back(c == U'-' && i + 1 < text.size() && text[i + 1] == '\n');
            }
        }
        i += n;
    }
    return out;
}

// The rows the rewritten lines make, matched with the text they were written from; empty when
// they cannot all be matched. `written` are the new lines of the page.
std::vector<WrittenRow> written_rows(std::string_view text, std::vector<const TextLine*> written) {
    std::vector<WrittenRow> out;
    if (written.empty()) return out;
    for (const TextLine* l : written)
        if (turned(*l) || l->rtl || bidi::rtl_base(l->text) || !(l->size > 0)) return out;
    std::sort(written.begin(), written.end(), [](const TextLine* a, const TextLine* b) {
        if (a->start[1] != b->start[1]) return a->start[1] > b->start[1];
        return a->bounds[0] < b->bounds[0];
    });
    // Lines on one baseline (within a third of their size) are one row.
    std::vector<std::vector<const TextLine*>> rows;
    for (const TextLine* l : written) {
        if (!rows.empty() && std::fabs(rows.back().front()->start[1] - l->start[1]) < l->size / 3)
            rows.back().push_back(l);
        else
            rows.push_back({l});
    }
    const Compared want = compared(text);
    std::size_t k = 0;  // into want
    for (auto& row : rows) {
        std::sort(row.begin(), row.end(),
                  [](const TextLine* a, const TextLine* b) { return a->bounds[0] < b->bounds[0]; });
        std::string shown;
        std::vector<interp::Box> boxes;
        for (const TextLine* l : row) {
            shown += l->text;
            shown += ' ';
            boxes.insert(boxes.end(), l->word_boxes.begin(), l->word_boxes.end());
        }
        const Compared got = compared(shown);
        if (got.chars.empty()) continue;
        const std::size_t first = k;
        for (std::size_t j = 0; j < got.chars.size();) {
            if (k >= want.chars.size()) return {};
            if (got.chars[j] == want.chars[k]) {
                ++j;
                ++k;
            } else if (want.joinable[k]) {
                ++k;
            } else if (got.chars[j] == U'-' && j + 1 == got.chars.size()) {
                // A kept row's closing hyphen, left out of the text that joins the word.
                ++j;
            } else {
                return {};
            }
        }
        WrittenRow r;
        r.begin = want.at[first];
        r.end = want.after[k - 1];
        r.baseline = row.front()->start[1];
        // Word boxes that touch are pieces of one word (a kern or a change of face cut it).
        std::sort(boxes.begin(), boxes.end(),
                  [](const interp::Box& a, const interp::Box& b) { return a[0] < b[0]; });
        const double size = row.front()->size;
        std::vector<std::pair<double, double>> words;
        for (const auto& b : boxes) {
            if (!std::isfinite(b[0]) || !std::isfinite(b[2])) return {};
            if (!words.empty() && b[0] - words.back().second < 0.05 * size)
                words.back().second = std::max(words.back().second, b[2]);
            else
                words.emplace_back(b[0], b[2]);
        }
        if (words.empty()) return {};
        r.x0 = words.front().first;
        r.x1 = words.back().second;
        std::size_t count = 0;
        bool in_word = false;
        for (std::size_t i = r.begin; i < r.end;) {
            std::size_t n = 1;
            // A line feed after a hyphen inside a row is a word the rewrite joined.
            const bool white = interp::is_white(chars::next(text, i, n)) &&
                               !(text[i] == '\n' && i > r.begin && text[i - 1] == '-');
            if (!white && !in_word) ++count;
            in_word = !white;
            i += n;
        }
        if (count == words.size())
            for (const auto& w : words) r.words.push_back(w.first);
        out.push_back(std::move(r));
    }
    while (k < want.chars.size() && want.joinable[k]) ++k;
    if (k != want.chars.size()) return {};
    // Each row runs on to the next one's start, or to the line feed that ends it; an empty line
    // between two rows has no row to show it.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t next = i + 1 < out.size() ? out[i + 1].begin : text.size();
        const std::string_view gap = text.substr(out[i].end, next - out[i].end);
        const std::size_t feed = gap.find('\n');
        if (feed != std::string_view::npos && i + 1 < out.size() &&
            gap.find('\n', feed + 1) != std::string_view::npos)
            return {};
        out[i].end = feed == std::string_view::npos ? next : out[i].end + feed;
    }
    return out;
}

} // namespace

Result<TextSession> TextSession::open(const quorvant_cos::document::Document& doc,
                                      std::uint64_t page, std::size_t block_index) {
    auto read = lines::text_lines(doc, page);
    if (!read) return std::unexpected(std::move(read).error());
    auto paragraphs = regions::grouping::group_layout(*read, true);
    if (block_index >= paragraphs.size()) {
        return std::unexpected(EditError::message_of(
            fmt::format("page {} has no paragraph {}", page + 1, block_index + 1)));
    }
    return TextSession{
        doc.clone(), doc.read_state(), std::move(*read), std::move(paragraphs[block_index]),
        page,        block_index};
}

Result<std::optional<std::string>>
TextSession::commit_with_limit(quorvant_cos::document::Document& doc,
                               const std::optional<std::string>& text,
                               const blocks::BlockStyle& style) const {
    if (!read_state.matches(doc)) {
        return std::unexpected(
            EditError::message_of("the paragraph changed while it was being edited"));
    }
    return rewrite::rewrite_block_from(doc, page, lines, block_index, text, style);
}

Result<SessionLayout> TextSession::layout(const std::optional<std::string>& text,
                                          const blocks::BlockStyle& style) const {
    SessionLayout out;
    out.block_bounds = block.bounds;
    if (text && *text == block.line_text && style == blocks::BlockStyle{}) {
        out.bounds = block.bounds;
        return out;
    }

    std::map<LineKey, std::vector<Box>> untouched;  // the boxes of the lines of each key
    std::vector<bool> member(lines.size(), false);
    for (std::size_t i : block.lines) {
        if (i < member.size()) member[i] = true;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!member[i]) untouched[key_of(lines[i])].push_back(lines[i].bounds);
    }

    quorvant_cos::document::Document copy = document.clone();
    auto rewritten = rewrite::rewrite_block_from(copy, page, lines, block_index, text, style);
    if (!rewritten) return std::unexpected(std::move(rewritten).error());
    auto read = lines::text_lines(copy, page);
    if (!read) return std::unexpected(std::move(read).error());

    std::optional<Box> bounds;
    std::vector<const TextLine*> written;
    for (const TextLine& l : *read) {
        if (auto it = untouched.find(key_of(l)); it != untouched.end()) {
            auto& boxes = it->second;
            const auto same = std::find_if(boxes.begin(), boxes.end(),
                                           [&](const Box& b) { return same_box(b, l.bounds); });
            if (same != boxes.end()) {
                boxes.erase(same);
                continue;
            }
        }
        written.push_back(&l);
        Box b = l.bounds;
        if (!turned(l) && !l.word_boxes.empty()) {
            if (bidi::rtl_base(l.text)) {
                double least = l.word_boxes.front()[0];
                for (const auto& w : l.word_boxes)
                    least = lower(least, w[0]);
                if (least > b[0]) b[0] = least;
            } else {
                double most = l.word_boxes.front()[2];
                for (const auto& w : l.word_boxes)
                    most = upper(most, w[2]);
                if (most < b[2]) b[2] = most;
            }
        }
        if (!bounds) {
            bounds = b;
        } else {
            Box& u = *bounds;
            u = {lower(u[0], b[0]), lower(u[1], b[1]), upper(u[2], b[2]), upper(u[3], b[3])};
        }
    }
    out.bounds = bounds;
    out.rows = written_rows(text ? *text : block.line_text, std::move(written));
    if (bounds) {
        const Box& u = *bounds;
        const Box& k = block.bounds;
        out.grows =
            u[0] < k[0] - 0.5 || u[1] < k[1] - 0.5 || u[2] > k[2] + 0.5 || u[3] > k[3] + 0.5;
    }
    return out;
}

} // namespace quorvant_edit::text::session

namespace quorvant_edit::text::rewrite {

Result<std::optional<std::string>> rewrite_block(quorvant_cos::document::Document& doc,
                                                 std::uint64_t page, std::size_t paragraph,
                                                 std::optional<std::string> text,
                                                 const blocks::BlockStyle& style) {
    auto session = session::TextSession::open(doc, page, paragraph);
    if (!session) return std::unexpected(std::move(session).error());
    auto label = session->commit_with_limit(doc, text, style);
    if (!label) return std::unexpected(std::move(label).error());
    fallback::drop_unused_fallback_fonts(doc, page);
    return label;
}

} // namespace quorvant_edit::text::rewrite
