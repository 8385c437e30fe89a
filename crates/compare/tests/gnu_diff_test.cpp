// The word diff against GNU diff: real word lists (Poppler's text of corpus files, one word a
// line) with random edits kept within a middle the exact search covers; the removed and added
// words must number exactly the lines `diff --minimal` deletes and adds.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "quorvant_compare/compare.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace gnu_diff_test {

namespace {

namespace tk = quorvant_testkit;

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r' || c == '\v') {
            if (!word.empty()) out.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

std::string lines(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += w + "\n";
    return out;
}

// Inserts, deletes and replaces words at random inside a window of `span` words, so that the
// middle left after trimming the common ends stays within the exact search's bound.
std::vector<std::string> edited(const std::vector<std::string>& words, std::mt19937& random,
                                std::size_t span, int edits) {
    std::vector<std::string> out = words;
    std::uniform_int_distribution<std::size_t> start_at(0, words.size() - span);
    const std::size_t start = start_at(random);
    std::uniform_int_distribution<int> kind(0, 2);
    for (int e = 0; e < edits; ++e) {
        std::uniform_int_distribution<std::size_t> at(start, std::min(out.size() - 1, start + span - 1));
        const std::size_t i = at(random);
        // New words are either fresh or taken from elsewhere in the text, so that some match.
        std::uniform_int_distribution<std::size_t> any(0, words.size() - 1);
        const std::string fresh = (e % 2) ? "inserted" + std::to_string(e) : words[any(random)];
        switch (kind(random)) {
        case 0: out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), fresh); break;
        case 1: out.erase(out.begin() + static_cast<std::ptrdiff_t>(i)); break;
        default: out[i] = fresh; break;
        }
    }
    return out;
}

TEST(GnuDiff, RemovedAndAddedWordsMatchDiffMinimal) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"pdftotext", "diff"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    tk::TempDir dir;
    std::mt19937 random(244);
    int pairs = 0;
    for (const char* rel : {"pdfjs/tracemonkey.pdf", "perf/pdf-spec-1-100.pdf",
                            "perf/abuild-manual-1-100.pdf"}) {
        const auto pdf = (tk::corpus_dir() / rel).string();
        const auto text = tk::run_tool({"pdftotext", "-enc", "UTF-8", pdf, "-"});
        ASSERT_EQ(text.exit_code, 0) << text.err;
        const auto words = words_of(text.out);
        ASSERT_GT(words.size(), 3000u) << rel;
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::string(rel) + " round " + std::to_string(round));
            const std::size_t span = round == 0 ? 40 : round == 1 ? 400 : 1400;
            const int edits = round == 0 ? 3 : round == 1 ? 30 : round == 2 ? 60 : 200;
            const auto changed = edited(words, random, span, edits);
            tk::write_file(dir.file("old.txt"), lines(words));
            tk::write_file(dir.file("new.txt"), lines(changed));
            const auto d = tk::run_tool({"diff", "--minimal", dir.file("old.txt"), dir.file("new.txt")});
            ASSERT_LE(d.exit_code, 1) << d.err;
            std::size_t deleted = 0, added = 0;
            for (std::size_t at = 0; at < d.out.size();) {
                const auto end = d.out.find('\n', at);
                if (d.out[at] == '<') ++deleted;
                if (d.out[at] == '>') ++added;
                at = end == std::string::npos ? d.out.size() : end + 1;
            }
            std::vector<quorvant_compare::Word> a, b;
            for (const auto& w : words) a.push_back({w, 0, {}});
            for (const auto& w : changed) b.push_back({w, 0, {}});
            std::vector<std::uint64_t> da, db;
            for (const auto& w : a) da.push_back(quorvant_compare::hash(w.text));
            for (const auto& w : b) db.push_back(quorvant_compare::hash(w.text));
            std::vector<quorvant_compare::Op> ops;
            quorvant_compare::diff(da, db, ops, 0);
            const auto removed = std::count(ops.begin(), ops.end(), quorvant_compare::Op::Removed);
            const auto put_in = std::count(ops.begin(), ops.end(), quorvant_compare::Op::Added);
            EXPECT_GT(deleted + added, 0u);
            EXPECT_EQ(static_cast<std::size_t>(removed + put_in), deleted + added);
            // The changes hold those very words.
            const auto c = quorvant_compare::compare(a, b);
            std::size_t in_changes = 0;
            for (const auto& ch : c.changes)
                in_changes += words_of(ch.old_side.text).size() + words_of(ch.new_side.text).size();
            EXPECT_EQ(in_changes, deleted + added);
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, 12);
}

}  // namespace

}  // namespace gnu_diff_test
