// Rewriting a paragraph: the live layout the editor asks for on every keystroke
// (`TextSession::layout` of a paragraph of pdfjs/tracemonkey.pdf page 1 with a word inserted and
// a sentence appended, and of a paragraph of the perf/pdf-spec-1-100.pdf page with the most text
// lines). The edit itself through the session is bench_engine_rewrite.
//
//   bench_edit_rewrite [--benchmark_filter=...]

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_edit/text/session.hpp"
#include "quorvant_model/page_tree.hpp"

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
namespace lines = quorvant_edit::text::lines;
namespace rewrite = quorvant_edit::text::rewrite;
namespace session = quorvant_edit::text::session;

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

const Target& densest_spec() {
    static const Target t = [] {
        Document doc = open(corpus_file("perf/pdf-spec-1-100.pdf"));
        std::size_t most = 0;
        std::uint64_t page = 0;
        const std::size_t count = quorvant_model::pages(doc).size();
        for (std::size_t p = 0; p < count; ++p) {
            auto l = lines::text_lines(doc, p);
            if (l && l->size() > most) {
                most = l->size();
                page = p;
            }
        }
        return *plain_paragraph(std::move(doc), page);
    }();
    return t;
}

void layout(benchmark::State& state, const Target& t) {
    for (auto _ : state) {
        auto s = session::TextSession::open(t.doc, t.page, t.paragraph);
        benchmark::DoNotOptimize(s->layout(t.text, {}));
    }
    state.counters["bytes"] = static_cast<double>(t.text.size());
}

void BM_LayoutTracemonkeyParagraph(benchmark::State& state) {
    layout(state, tracemonkey());
}
BENCHMARK(BM_LayoutTracemonkeyParagraph)->Unit(benchmark::kMillisecond);

void BM_LayoutDensestSpecParagraph(benchmark::State& state) {
    layout(state, densest_spec());
}
BENCHMARK(BM_LayoutDensestSpecParagraph)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
