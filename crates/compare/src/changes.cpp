// Changes from a diff: runs of removed and added words with their line boxes and the place of a
// missing side, and the report's text.

#include "quorvant_compare/compare.hpp"

#include <cmath>

#include <fmt/core.h>

namespace quorvant_compare {

namespace {

// Whether a word continues the box: on its line, close enough after it and not left of it.
bool joins(const Rect& box, const Rect& word) {
    const double h = word[3] - word[1];
    // fmax drops a NaN height, as a missing measure should not split a line.
    const bool same_line = std::fmax(h, 1.0) * 0.5 > std::fabs(box[1] - word[1]);
    const bool close = word[0] - box[2] < std::fmax(h, 4.0) * 2.0;
    const bool not_left = word[0] >= box[0] - 1.0;
    return same_line && close && not_left;
}

}  // namespace

std::string_view display_name(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::Inserted: return "Inserted";
    case ChangeKind::Deleted: return "Deleted";
    case ChangeKind::Replaced: return "Replaced";
    }
    return "Replaced";
}

Side side(std::span<const Word* const> words, const Word* neighbour) {
    Side out;
    std::size_t length = 0;
    for (const Word* w : words) length += w->text.size() + 1;
    out.text.reserve(length);
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (k > 0) out.text += ' ';
        out.text += words[k]->text;
    }
    if (!words.empty())
        out.page = words.front()->page;
    else if (neighbour)
        out.page = neighbour->page;
    if (words.empty() && neighbour) out.at = neighbour->rect;
    for (const Word* w : words) {
        const Rect& r = w->rect;
        if (!out.boxes.empty() && joins(out.boxes.back(), r)) {
            // fmin and fmax keep the box's value against a NaN of the word.
            Rect& b = out.boxes.back();
            b = {std::fmin(b[0], r[0]), std::fmin(b[1], r[1]), std::fmax(b[2], r[2]),
                 std::fmax(b[3], r[3])};
        } else {
            out.boxes.push_back(r);
        }
    }
    return out;
}

Comparison compare(std::span<const Word> old_words, std::span<const Word> new_words) {
    std::vector<std::uint64_t> a, b;
    a.reserve(old_words.size());
    b.reserve(new_words.size());
    for (const auto& w : old_words) a.push_back(hash(w.text));
    for (const auto& w : new_words) b.push_back(hash(w.text));
    std::vector<Op> ops;
    ops.reserve(a.size() + b.size());
    diff(a, b, ops, 0);

    Comparison out;
    out.old_words = old_words.size();
    out.new_words = new_words.size();
    // The word after a run, else the last word, else none.
    auto neighbour = [](std::span<const Word> list, std::size_t at) -> const Word* {
        if (list.empty()) return nullptr;
        return at < list.size() ? &list[at] : &list.back();
    };
    std::size_t i = 0, j = 0;
    std::vector<const Word*> taken_old, taken_new;
    for (std::size_t o = 0; o < ops.size();) {
        if (ops[o] == Op::Same) {
            ++i;
            ++j;
            ++o;
            continue;
        }
        taken_old.clear();
        taken_new.clear();
        for (; o < ops.size() && ops[o] != Op::Same; ++o) {
            if (ops[o] == Op::Removed)
                taken_old.push_back(&old_words[i++]);
            else
                taken_new.push_back(&new_words[j++]);
        }
        Change change;
        change.kind = taken_old.empty()   ? ChangeKind::Inserted
                      : taken_new.empty() ? ChangeKind::Deleted
                                          : ChangeKind::Replaced;
        change.old_side = side(taken_old, neighbour(old_words, i));
        change.new_side = side(taken_new, neighbour(new_words, j));
        out.changes.push_back(std::move(change));
    }
    return out;
}

std::string report(const Comparison& comparison, std::string_view old_name,
                   std::string_view new_name) {
    std::size_t replaced = 0, inserted = 0, deleted = 0;
    for (const auto& c : comparison.changes) {
        switch (c.kind) {
        case ChangeKind::Replaced: ++replaced; break;
        case ChangeKind::Inserted: ++inserted; break;
        case ChangeKind::Deleted: ++deleted; break;
        }
    }
    std::string out = fmt::format(
        "Compare Report\n\nOld file: {}\nNew file: {}\n\n{} changes: {} replaced, {} inserted, "
        "{} deleted.\n",
        old_name, new_name, comparison.changes.size(), replaced, inserted, deleted);
    if (comparison.changes.empty()) {
        out += "\nThe documents' text is identical.\n";
        return out;
    }
    std::size_t k = 0;
    for (const auto& c : comparison.changes) {
        out += fmt::format("\n{}. {} (old page {}, new page {})\n", ++k, display_name(c.kind),
                           c.old_side.page + 1, c.new_side.page + 1);
        if (!c.old_side.text.empty()) out += fmt::format("   Old: {}\n", c.old_side.text);
        if (!c.new_side.text.empty()) out += fmt::format("   New: {}\n", c.new_side.text);
    }
    return out;
}

}  // namespace quorvant_compare
