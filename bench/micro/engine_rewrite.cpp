// Rewriting a paragraph through the session: `Session::apply` of "Edit text" with its refresh on
// the longest paragraph of pdfjs/tracemonkey.pdf page 1 that is written plainly, a word inserted
// in its middle and a sentence appended; undone between runs, the undo not timed.
//
//   bench_engine_rewrite [--benchmark_filter=...]

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_engine/session.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using quorvant_cos::document::Document;
namespace blocks = quorvant_edit::text::blocks;
namespace rewrite = quorvant_edit::text::rewrite;

std::string corpus_file(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::string(dir && *dir ? dir : QV_CORPUS_DIR) + "/" + rel;
}

std::vector<std::uint8_t> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Document open(const std::string& path) {
    auto d = Document::open_as(std::make_shared<const std::vector<std::uint8_t>>(read(path)), {},
                               Document::kMaxDecodeLimit);
    if (!d) std::abort();
    return std::move(*d);
}

std::string edited(const std::string& text) {
    std::vector<std::string> w;
    std::istringstream in(text);
    for (std::string s; in >> s;)
        w.push_back(s);
    w.insert(w.begin() + static_cast<std::ptrdiff_t>(w.size() / 2), "inserted");
    std::string out;
    for (const auto& s : w)
        out += (out.empty() ? "" : " ") + s;
    return out + " Here is one more sentence.";
}

// The longest paragraph of the page that the plain rewrite writes.
struct Target {
    Document doc;
    std::uint64_t page = 0;
    std::size_t paragraph = 0;
    std::string text;
};

std::optional<Target> plain_paragraph(Document doc, std::uint64_t page) {
    const auto paragraphs = blocks::text_blocks(doc, page);
    if (!paragraphs) return std::nullopt;
    std::optional<Target> best;
    for (std::size_t p = 0; p < paragraphs->size(); ++p) {
        const std::string text = edited((*paragraphs)[p].text);
        Document copy = doc.clone();
        if (!rewrite::rewrite_block(copy, page, p, text, {})) continue;
        if (!best || text.size() > best->text.size()) best = Target{doc, page, p, text};
    }
    return best;
}

const Target& tracemonkey() {
    static const Target t = *plain_paragraph(open(corpus_file("pdfjs/tracemonkey.pdf")), 0);
    return t;
}

void BM_RewriteThroughTheSession(benchmark::State& state) {
    const Target& t = tracemonkey();
    quorvant_engine::Session s;
    auto id = s.open("tracemonkey.pdf", {},
                     std::make_shared<const std::vector<std::uint8_t>>(
                         read(corpus_file("pdfjs/tracemonkey.pdf"))),
                     std::nullopt);
    if (!id) std::abort();
    for (auto _ : state) {
        auto applied = s.apply(
            *id, quorvant_engine::edit::RewriteParagraph{{}, t.text, {t.page, t.paragraph}});
        if (!applied) std::abort();
        state.PauseTiming();
        if (!s.undo(*id)) std::abort();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RewriteThroughTheSession)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
