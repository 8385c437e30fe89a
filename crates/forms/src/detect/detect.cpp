// Field proposals from shapes and words.

#include "quorvant_forms/detect.hpp"

#include "quorvant_core/utf8.hpp"

#include "af/text.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <utility>

namespace quorvant_forms::detect {

namespace {

// Counted in decoded characters, not bytes, with the spaces between words included, so clean() can
// cut a long label in the middle of a word.
constexpr std::size_t kLabelChars = 40;

double width(const Rect& r) { return r[2] - r[0]; }
double height(const Rect& r) { return r[3] - r[1]; }
double mid(const Rect& r) { return (r[1] + r[3]) * 0.5; }

// IEEE 754 total order, so that NaN and negative zero sort the same way every time.
bool before(double a, double b) { return std::strong_order(a, b) < 0; }

bool underscores(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '_'; });
}

// "__" therefore stays among the label words, while "___" is treated as a blank to fill in.
bool is_blank_word(const Word& w) { return w.text.size() >= 3 && underscores(w.text); }

bool any_overlaps(std::span<const Word> words, const Rect& r) {
    return std::any_of(words.begin(), words.end(), [&](const Word& w) { return overlap(w.rect, r); });
}

std::vector<const Word*> by_x0(std::vector<const Word*> words) {
    std::stable_sort(words.begin(), words.end(),
                     [](const Word* a, const Word* b) { return before(a->rect[0], b->rect[0]); });
    return words;
}

std::string joined(const std::vector<const Word*>& words) {
    std::string out;
    for (const Word* w : words) {
        if (!out.empty()) out += ' ';
        out += w->text;
    }
    return out;
}

// Whether `d` continues a row of comb cells after `c`.
bool follows(const Rect& c, const Rect& d) {
    // The next cell must start within 1 unit of this one's right edge and match its top, bottom
    // and width to 0.5. Because is_cell() demands a width of at least 5, a follower starts at
    // least 4 units further right, so a chain of cells cannot loop back on itself.
    return std::abs(d[0] - c[2]) <= 1 && std::abs(d[1] - c[1]) <= 0.5 && std::abs(d[3] - c[3]) <= 0.5 &&
           std::abs(width(d) - width(c)) <= 0.5;
}

bool is_cell(const Rect& b) {
    const double w = width(b), h = height(b);
    return w >= 5 && w <= 30 && h >= 8 && h <= 40 && w <= h * 1.2;
}

// Whether `name` cannot be used beside the names already taken: the same name, or one that a
// taken name continues with ".", which would make it a parent of that field.
bool taken(std::string_view name, std::span<const std::string> names) {
    // With "a.b" taken, "a" is refused but "ab" is not. The reverse case, a new name below a taken
    // one, does not arise from detect(): clean() turns "." into a space, so the names it builds
    // hold no dots.
    return std::any_of(names.begin(), names.end(), [&](const std::string& t) {
        return t == name || (t.size() > name.size() && t.starts_with(name) && t[name.size()] == '.');
    });
}

} // namespace

bool overlap(const Rect& a, const Rect& b) {
    // Rectangles must share more than 1 unit in both directions. A right edge at 20 against a left
    // edge at 19 gives 19 > 19, which is no overlap, so neighbours that touch or share a border
    // can both become fields. A NaN coordinate compares false and so overlaps nothing.
    return a[2] - 1 > b[0] && b[2] - 1 > a[0] && a[3] - 1 > b[1] && b[3] - 1 > a[1];
}

// Punctuation other than "-" and "/" becomes a space and runs of spaces collapse, so "Date/Time:"
// gives "Date/Time". Text made of punctuation alone gives an empty string, which callers take as
// having no label.
std::string clean(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = af::text::next(text, pos);
        if (c == U'-' || c == U'/' || af::text::is_alnum(c))
            quorvant_core::utf8::append(kept, c);
        else
            kept += ' ';
    }
    std::string out;
    std::size_t chars = 0;
    for (const auto piece : af::text::words(kept)) {
        if (chars >= kLabelChars) break;
        if (!out.empty()) {
            out += ' ';
            ++chars;
        }
        for (std::size_t pos = 0; pos < piece.size() && chars < kLabelChars; ++chars) {
            const std::size_t start = pos;
            (void)af::text::next(piece, pos);
            out.append(piece.substr(start, pos - start));
        }
    }
    // After 39 characters the separating space uses up the limit and no letter follows it; the
    // trim removes that space.
    return std::string(af::text::trim(out));
}

// With `right` set, the label is looked for to the right alone. Otherwise the words to the left
// are tried first, and the nearest line above is used if they leave nothing after cleaning.
std::string label_for(std::span<const Word> label_words, const Rect& rect, bool right) {
    const double m = mid(rect);
    // A rectangle up to 10 units high accepts words whose middle is less than 7 units from its
    // own; one 20 high accepts less than 14.
    const double band = std::max(height(rect), 10.0) * 0.7;
    const auto on_row = [&](const Word& w) { return std::abs(mid(w.rect) - m) < band; };

    if (right) {
        std::vector<const Word*> near;
        for (const auto& w : label_words)
            if (on_row(w) && w.rect[0] >= rect[2] - 1 && w.rect[0] - rect[2] < 200) near.push_back(&w);
        std::vector<const Word*> taken_words;
        double edge = rect[2];
        for (const Word* w : by_x0(std::move(near))) {
            // The 24-unit limit applies to the first word too, measured from the rectangle. The
            // negated test also ends the chain when the previous word's right edge is NaN.
            if (!(w->rect[0] - edge <= 24)) break;
            taken_words.push_back(w);
            edge = w->rect[2];
        }
        return clean(joined(taken_words));
    }

    std::vector<const Word*> near;
    for (const auto& w : label_words)
        if (on_row(w) && w.rect[2] <= rect[0] + 1 && rect[0] - w.rect[2] < 250) near.push_back(&w);
    const auto sorted = by_x0(std::move(near));
    std::vector<const Word*> taken_words;
    double edge = rect[0];
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        const Word* w = *it;
        // detect() has already taken out the words of three or more underscores, so from there
        // this stops at "_", "__" or an empty word.
        if (underscores(w->text)) break;  // an empty word too
        // The nearest word is exempt from the gap limit, so a label may stand almost 250 units
        // away; the words before it must then follow within 24 units of one another.
        if (!taken_words.empty() && !(edge - w->rect[2] <= 24)) break;
        taken_words.insert(taken_words.begin(), w);
        edge = w->rect[0];
    }
    if (auto label = clean(joined(taken_words)); !label.empty()) return label;

    std::vector<const Word*> above;
    for (const auto& w : label_words)
        if (w.rect[1] >= rect[3] - 1 && w.rect[1] - rect[3] < 24 && w.rect[0] < rect[2] && w.rect[2] > rect[0] - 4)
            above.push_back(&w);
    if (above.empty()) return {};
    double reference = mid(above.front()->rect);
    // y grows upwards, so the smallest middle belongs to the line closest to the rectangle. Words
    // within 3 units of it form the label, and higher lines are left out.
    for (const Word* w : above)
        if (before(mid(w->rect), reference)) reference = mid(w->rect);
    std::vector<const Word*> line;
    for (const Word* w : above)
        if (std::abs(mid(w->rect) - reference) < 3) line.push_back(w);
    return clean(joined(by_x0(std::move(line))));
}

// The passes run in order of preference: underscores, combs, small squares, wide boxes,
// underlines. Since offer() refuses whatever overlaps an earlier admission, moving a pass changes
// which kind of field wins where shapes coincide. Sorting and naming come last, so that numbered
// names follow reading order.
std::vector<Candidate> detect(std::span<const Word> words, const Shapes& shapes, std::span<const Rect> occupied,
                              std::span<const std::string> taken_names) {
    std::vector<Word> labels;
    std::vector<const Word*> blanks;
    for (const auto& w : words) {
        if (is_blank_word(w))
            blanks.push_back(&w);
        else
            labels.push_back(w);
    }

    std::vector<Candidate> admitted;
    const auto offer = [&](CandidateKind kind, const Rect& rect, std::string label) {
        // A word or line with a NaN or infinite position takes no size test on the way here;
        // no field can be made on it.
        if (!std::all_of(rect.begin(), rect.end(), [](double v) { return std::isfinite(v); })) return;
        for (const auto& o : occupied)
            if (overlap(rect, o)) return;
        for (const auto& a : admitted)
            if (overlap(rect, a.rect)) return;
        admitted.push_back({kind, std::move(label), rect});
    };

    // Typed underscores.
    for (const Word* b : blanks) {
        // A word 12 units high gives a field of 16.8, and tall ones stop at 22. The field grows
        // upwards from the bottom of the underscores.
        const double h = std::min(std::max(std::max(height(b->rect), 10.0) * 1.4, 12.0), 22.0);
        const Rect r{b->rect[0], b->rect[1], b->rect[2], b->rect[1] + h};
        offer(CandidateKind::text(), r, label_for(labels, r, false));
    }

    // Rows of equal cells.
    std::vector<Rect> cells;
    for (const auto& b : shapes.boxes)
        if (is_cell(b)) cells.push_back(b);
    std::vector<std::pair<Rect, std::size_t>> combs;
    for (const auto& start : cells) {
        // A cell that continues another is skipped, so a row is walked once from its left end and
        // not again from its middle.
        if (std::any_of(cells.begin(), cells.end(), [&](const Rect& c) { return follows(c, start); })) continue;
        Rect last = start;
        std::size_t length = 1;
        while (length < cells.size()) {
            const auto next = std::find_if(cells.begin(), cells.end(), [&](const Rect& c) { return follows(last, c); });
            if (next == cells.end()) break;
            last = *next;
            ++length;
        }
        // A lone cell is no comb, but it can still be taken as a check box below. Duplicate boxes
        // may yield the same comb twice; offer() drops the second.
        if (length >= 2) combs.push_back({Rect{start[0], start[1], last[2], start[3]}, length});
    }
    for (const auto& [r, n] : combs)
        if (!any_overlaps(labels, r)) offer(CandidateKind::comb(n), r, label_for(labels, r, false));

    // Small squares.
    for (const auto& b : shapes.boxes) {
        const double w = width(b), h = height(b);
        // A box 10 by 12 passes with a ratio of 0.83; one 10 by 8 gives exactly 1.25 and fails.
        if (w >= 5 && w <= 20 && h >= 5 && h <= 20 && std::abs(w / h - 1) < 0.25)
            offer(CandidateKind::check_box(), b, label_for(labels, b, true));
    }

    // Wide empty boxes.
    for (const auto& b : shapes.boxes) {
        const double w = width(b), h = height(b);
        if (!(w >= 40 && h >= 12 && h <= 60) || any_overlaps(labels, b)) continue;
        auto label = label_for(labels, b, false);
        // The field is inset by 1 unit to stay off the drawn border, while the label is measured
        // from the full box.
        offer(CandidateKind::text(), Rect{b[0] + 1, b[1] + 1, b[2] - 1, b[3] - 1}, std::move(label));
    }

    // Underlines.
    for (const auto& l : shapes.lines) {
        if (!(l[2] - l[0] >= 40)) continue;
        // A line at y 100 gives a field from 101 to 117, resting just above the rule.
        const Rect r{l[0], l[1] + 1, l[2], l[1] + 17};
        if (any_overlaps(labels, r)) continue;
        offer(CandidateKind::text(), r, label_for(labels, r, false));
    }

    // Reading order: rows measured from their first proposal, then left to right.
    std::stable_sort(admitted.begin(), admitted.end(),
                     [](const Candidate& a, const Candidate& b) { return before(mid(b.rect), mid(a.rect)); });
    std::vector<std::pair<std::size_t, Candidate>> rows;
    rows.reserve(admitted.size());
    std::size_t row = 0;
    double reference = std::numeric_limits<double>::infinity();
    for (auto& c : admitted) {
        // Comparing with the row's first member stops a slow drift from merging rows: middles of
        // 700, 695 and 690 give two rows, as 690 is 10 below 700. The infinite start makes the
        // first proposal open a row.
        if (reference - mid(c.rect) > 8) {
            ++row;
            reference = mid(c.rect);
        }
        rows.emplace_back(row, std::move(c));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return before(a.second.rect[0], b.second.rect[0]);
    });

    // Names.
    std::vector<std::string> names(taken_names.begin(), taken_names.end());
    std::vector<Candidate> out;
    out.reserve(rows.size());
    for (auto& [r, c] : rows) {
        const std::string base = !c.name.empty() ? c.name
                                 : c.kind.kind == CandidateKind::Kind::CheckBox ? "Check Box"
                                                                                : "Text";
        std::string name = !c.name.empty() ? c.name : base + "1";
        // A repeated label "Name" becomes "Name2", whereas unlabelled fields count "Text1",
        // "Text2". Each chosen name joins `names`, so later proposals avoid it as well as the
        // names passed in.
        for (std::uint64_t counter = 2; taken(name, names); ++counter) name = base + std::to_string(counter);
        names.push_back(name);
        c.name = std::move(name);
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace quorvant_forms::detect
