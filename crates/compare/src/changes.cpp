// Changes from a diff: runs of removed and added words with their line boxes and the place of a
// missing side, and the report's text.

#include "quorvant_compare/compare.hpp"

#include <algorithm>
#include <cmath>
#include <map>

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

// How many words each page has.
std::map<std::size_t, std::size_t> words_per_page(std::span<const Word> words) {
    std::map<std::size_t, std::size_t> out;
    for (const auto& w : words) ++out[w.page];
    return out;
}

// The pages that keep most of their words together. The diff walks both documents forwards, so
// the (old page, new page) pairs of its kept words never go back on either side: a pair can
// follow another in a one-to-one pairing exactly when it comes after every pair sharing its
// old or its new page, and the heaviest such chain is found in one pass.
std::vector<PagePair> paired_pages(std::span<const Word> old_words, std::span<const Word> new_words,
                                   std::span<const Op> ops) {
    struct Shared {
        PagePair pair;
        std::size_t words = 0;
    };
    std::vector<Shared> shared;
    std::size_t i = 0, j = 0;
    for (const Op op : ops) {
        if (op == Op::Same) {
            if (i >= old_words.size() || j >= new_words.size()) break;
            const PagePair pair{old_words[i].page, new_words[j].page};
            if (shared.empty() || shared.back().pair != pair) shared.push_back({pair, 0});
            ++shared.back().words;
            ++i;
            ++j;
        } else if (op == Op::Removed) {
            ++i;
        } else {
            ++j;
        }
    }
    // Words of a page matched here and there by chance do not make it the same page.
    const auto old_counts = words_per_page(old_words), new_counts = words_per_page(new_words);
    std::erase_if(shared, [&](const Shared& s) {
        const std::size_t smaller =
            std::min(old_counts.at(s.pair.old_page), new_counts.at(s.pair.new_page));
        return s.words * 2 < smaller;
    });
    const std::size_t n = shared.size();
    // best[k]: the heaviest chain ending at pair k; prefix[k]: the heaviest among pairs < k.
    std::vector<std::size_t> best(n), from(n), prefix(n + 1, 0), prefix_at(n + 1, n);
    std::size_t first_old = 0, first_new = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && shared[k].pair.old_page != shared[k - 1].pair.old_page) first_old = k;
        if (k > 0 && shared[k].pair.new_page != shared[k - 1].pair.new_page) first_new = k;
        // Pairs are sorted on both sides, so those sharing neither page form a prefix.
        const std::size_t before = std::min(first_old, first_new);
        best[k] = shared[k].words + prefix[before];
        from[k] = prefix_at[before];
        prefix[k + 1] = prefix[k];
        prefix_at[k + 1] = prefix_at[k];
        if (best[k] > prefix[k + 1]) {
            prefix[k + 1] = best[k];
            prefix_at[k + 1] = k;
        }
    }
    std::vector<PagePair> out;
    for (std::size_t k = prefix_at[n]; k < n; k = from[k]) out.push_back(shared[k].pair);
    std::reverse(out.begin(), out.end());
    return out;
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
    out.pages = paired_pages(old_words, new_words, ops);
    return out;
}

std::vector<std::optional<std::size_t>> old_page_of(const Comparison& comparison,
                                                    std::size_t old_count, std::size_t new_count) {
    std::vector<std::optional<std::size_t>> out(new_count);
    std::size_t old_at = 0, new_at = 0;
    // The pages left over before (old_end, new_end), one to one from the first.
    auto fill = [&](std::size_t old_end, std::size_t new_end) {
        for (; old_at < old_end && new_at < new_end; ++old_at, ++new_at) out[new_at] = old_at;
        old_at = old_end;
        new_at = new_end;
    };
    for (const auto& [o, n] : comparison.pages) {
        // A pair that is out of order or past either end is not followed.
        if (o < old_at || n < new_at || o >= old_count || n >= new_count) continue;
        fill(o, n);
        out[n] = o;
        old_at = o + 1;
        new_at = n + 1;
    }
    fill(old_count, new_count);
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
