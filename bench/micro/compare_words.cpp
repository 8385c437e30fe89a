// The word comparison beside GNU diff on the same words, one a line: two 100,000-word texts
// with 1 % of the words replaced at random places, and two unrelated 10,000-word texts. Words
// are drawn from a Zipf-like vocabulary, as in prose: a few very common, many seen once.
//
// Run: bench_compare_words --benchmark_min_time=2 ; the ratio of each Compare line to the
// DiffMinimal line of the same pair is the figure.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "quorvant_compare/compare.hpp"

// POSIX leaves the declaration of this variable to the program. diff_pair passes it on so that the
// child runs with the same environment.
extern char** environ;

namespace {

using quorvant_compare::Word;

constexpr std::size_t kVocabulary = 30'000;

// The seed is fixed, so each run with the same standard library gets the same words. The index at
// the end keeps them distinct even when the letters repeat: abc17 and abc902 differ.
std::vector<std::string> vocabulary() {
    std::vector<std::string> out;
    out.reserve(kVocabulary);
    std::mt19937 random(1);
    std::uniform_int_distribution<int> letter('a', 'z'), length(2, 10);
    for (std::size_t i = 0; i < kVocabulary; ++i) {
        std::string w;
        const int n = length(random);
        for (int k = 0; k < n; ++k) w += static_cast<char>(letter(random));
        out.push_back(w + std::to_string(i));
    }
    return out;
}

// The word at index i has the weight 1 / (i + 1), so the first is drawn twice as often as the
// second and 100 times as often as the hundredth. The vocabulary is static, so every text draws
// from the same one.
std::vector<Word> text(std::size_t count, std::uint32_t seed) {
    static const auto words = vocabulary();
    std::vector<double> weights(kVocabulary);
    for (std::size_t i = 0; i < kVocabulary; ++i) weights[i] = 1.0 / static_cast<double>(i + 1);
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    std::mt19937 random(seed);
    std::vector<Word> out;
    out.reserve(count);
    // Words are spread 400 to a page, so 100,000 of them fill pages 0 to 249, and all have the
    // same box.
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({words[pick(random)], i / 400, {0, 0, 10, 10}});
    return out;
}

// 1 % of the words replaced by words of the vocabulary, at random places.
std::vector<Word> edited(std::vector<Word> words, std::uint32_t seed) {
    // A text of 100,000 words gets 1,000 replacements. They are drawn with a different seed from
    // the places, and a place may come up twice, so slightly fewer words can end up changed.
    const auto replacements = text(words.size() / 100, seed + 1);
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> at(0, words.size() - 1);
    // Vocabulary words end in a digit, so the added x makes the new word differ from all of them;
    // a replacement can never equal the word it replaces.
    for (const auto& r : replacements) words[at(random)].text = r.text + "x";
    return words;
}

// The process id in the name keeps runs at the same time apart. The stream is closed on return, so
// the whole file is written before diff reads it.
std::string write_lines(const std::vector<Word>& words, const char* name) {
    const std::string path = std::string("/tmp/qv-bench-compare-") + std::to_string(getpid()) + "-" + name;
    std::ofstream out(path, std::ios::binary);
    for (const auto& w : words) out << w.text << '\n';
    return path;
}

// The same two texts in both forms: words for compare_pair and files for diff_pair. The files stay
// on disk until main removes them.
struct Pair {
    std::vector<Word> old_words, new_words;
    std::string old_path, new_path;
};

// Built at the first call and then kept. The benchmarks call it before their loops start, so
// generating the text and writing the files are not timed.
Pair& edited_pair() {
    static Pair p = [] {
        Pair q;
        q.old_words = text(100'000, 11);
        q.new_words = edited(q.old_words, 12);
        q.old_path = write_lines(q.old_words, "edited-old");
        q.new_path = write_lines(q.new_words, "edited-new");
        return q;
    }();
    return p;
}

Pair& unrelated_pair() {
    static Pair p = [] {
        Pair q;
        // Two seeds give unrelated sequences, but the vocabulary is the same, so common words
        // still turn up in both.
        q.old_words = text(10'000, 21);
        q.new_words = text(10'000, 22);
        q.old_path = write_lines(q.old_words, "unrelated-old");
        q.new_path = write_lines(q.new_words, "unrelated-new");
        return q;
    }();
    return p;
}

void compare_pair(benchmark::State& state, Pair& p) {
    std::size_t changes = 0;
    for (auto _ : state) {
        auto c = quorvant_compare::compare(p.old_words, p.new_words);
        changes = c.changes.size();
        benchmark::DoNotOptimize(c);
    }
    state.counters["changes"] = static_cast<double>(changes);
}

// The whole `diff --minimal` process, its output thrown away.
void diff_pair(benchmark::State& state, Pair& p) {
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Sends descriptor 1 of the child, its standard output, to /dev/null, so writing to a
        // terminal or file adds nothing to the time.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // argv needs pointers to mutable characters, which the string's own buffer gives, and the
        // list must end with a null pointer.
        std::string minimal = "--minimal";
        std::vector<char*> argv = {const_cast<char*>("diff"), minimal.data(),
                                   p.old_path.data(), p.new_path.data(), nullptr};
        pid_t pid = 0;
        // Looks diff up on the PATH and returns an error number, not -1, on failure.
        if (posix_spawnp(&pid, "diff", &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("diff could not be started");
            break;
        }
        int status = 0;
        // Holds the iteration until diff has ended, so its full run is timed, and collects the
        // child so that finished processes do not pile up.
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
    }
}

void BM_CompareEdited100k(benchmark::State& state) { compare_pair(state, edited_pair()); }
void BM_DiffMinimalEdited100k(benchmark::State& state) { diff_pair(state, edited_pair()); }
void BM_CompareUnrelated10k(benchmark::State& state) { compare_pair(state, unrelated_pair()); }
void BM_DiffMinimalUnrelated10k(benchmark::State& state) { diff_pair(state, unrelated_pair()); }

// The work of diff happens in another process, whose CPU time is not counted in this one.
// Wall-clock time on all four keeps the lines comparable.
BENCHMARK(BM_CompareEdited100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DiffMinimalEdited100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompareUnrelated10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DiffMinimalUnrelated10k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Written out in place of BENCHMARK_MAIN because the word files have to be removed after the last
// benchmark has run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If a filter left a pair unused, this call builds it first, so the paths are always set.
    for (Pair* p : {&edited_pair(), &unrelated_pair()}) {
        std::remove(p->old_path.c_str());
        std::remove(p->new_path.c_str());
    }
    return 0;
}
