// The share of an inspection taken by page labels, the outline, page transitions, layers and
// fonts: the whole inspection of a file, and those five steps alone over a fresh structure of the
// same file (so both pay for converting the objects they touch). Files: the corpus's perf files,
// and a generated one with 10,000 outline items and a 100,000-page label tree.
//
//   bench_render_inspect_steps [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_render/inspect/inspector.hpp"
#include "quorvant_render/inspect/structure.hpp"
#include "quorvant_render/inspect_core.hpp"

namespace {

namespace inspect = quorvant_render::inspect;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Times a full inspection against five of its steps run alone, over two corpus files and a PDF
// assembled in memory. The buffers are loaded or built once, during static initialisation, and
// shared by pointer, so both benchmarks work on the same bytes. The full run is one library call;
// the partial run opens the document, builds its structure and prepares the result with the clock
// paused, then times the steps on that structure.
Bytes read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
}

// 100,000 pages in 1,000 leaves of a two-level page tree; a label tree of 1,000 kids with one
// range every 100 pages; 10,000 outline items, 100 top-level items of 99 children each.
Bytes generated() {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    // Appends one object and notes where its number starts, taken before the append because the
    // xref entry must point there. Numbers that are skipped keep offset 0.
    const auto obj = [&](std::size_t num, const std::string& body) {
        if (offsets.size() <= num) offsets.resize(num + 1, 0);
        offsets[num] = out.size();
        out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    constexpr std::size_t kLeaves = 1000, kPerLeaf = 100, kPages = kLeaves * kPerLeaf;
    // Object numbers form blocks: leaves from 10, pages from 1010, label leaves from 101010,
    // outline items from 102010 to 112009. References can thus be computed before their targets
    // are written.
    constexpr std::size_t kLeafBase = 10, kPageBase = kLeafBase + kLeaves;
    constexpr std::size_t kLabelBase = kPageBase + kPages;
    constexpr std::size_t kItemBase = kLabelBase + kLeaves;
    constexpr std::size_t kTop = 100, kChildren = 99;
    obj(1, "<< /Type /Catalog /Pages 2 0 R /PageLabels 3 0 R /Outlines 4 0 R >>");
    std::string kids;
    for (std::size_t l = 0; l < kLeaves; ++l) kids += std::to_string(kLeafBase + l) + " 0 R ";
    obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) +
               " /MediaBox [0 0 612 792] >>");
    std::string label_kids;
    for (std::size_t l = 0; l < kLeaves; ++l) label_kids += std::to_string(kLabelBase + l) + " 0 R ";
    obj(3, "<< /Kids [" + label_kids + "] >>");
    obj(4, "<< /Type /Outlines /First " + std::to_string(kItemBase) + " 0 R /Count 10000 >>");
    for (std::size_t l = 0; l < kLeaves; ++l) {
        std::string leaf_kids;
        for (std::size_t p = 0; p < kPerLeaf; ++p)
            leaf_kids += std::to_string(kPageBase + l * kPerLeaf + p) + " 0 R ";
        obj(kLeafBase + l, "<< /Type /Pages /Parent 2 0 R /Kids [" + leaf_kids + "] /Count " +
                               std::to_string(kPerLeaf) + " >>");
        // A label leaf holds a single key, so both limits equal it: leaf 7 starts at page index
        // 700 with the prefix "Part 7-" and lower-case roman numerals.
        const std::string start = std::to_string(l * kPerLeaf);
        obj(kLabelBase + l, "<< /Limits [" + start + " " + start + "] /Nums [" + start +
                                " << /S /r /P (Part " + std::to_string(l) + "-) >>] >>");
    }
    // Integer division finds the leaf: page 250 is object 1260 and gets parent 10 + 250 / 100 =
    // 12, whose /Kids run from 1210 to 1309.
    for (std::size_t p = 0; p < kPages; ++p)
        obj(kPageBase + p, "<< /Type /Page /Parent " +
                               std::to_string(kLeafBase + p / kPerLeaf) + " 0 R >>");
    // Item numbers: top-level item t is kItemBase + t * (kChildren + 1), its children follow it.
    for (std::size_t t = 0; t < kTop; ++t) {
        // For t = 1, self is 102110, the children are 102111 to 102209 and the next chapter is
        // 102210.
        const std::size_t self = kItemBase + t * (kChildren + 1);
        std::string body = "<< /Title (Chapter " + std::to_string(t) + ") /Parent 4 0 R /First " +
                           std::to_string(self + 1) + " 0 R /Last " +
                           std::to_string(self + kChildren) + " 0 R /Count 99 /Dest [" +
                           std::to_string(kPageBase + t * 1000) + " 0 R /Fit]";
        if (t + 1 < kTop) body += " /Next " + std::to_string(self + kChildren + 1) + " 0 R";
        obj(self, body + " >>");
        for (std::size_t c = 1; c <= kChildren; ++c) {
            std::string item = "<< /Title (Section " + std::to_string(t) + "." + std::to_string(c) +
                               ") /Parent " + std::to_string(self) + " 0 R /Dest [" +
                               std::to_string(kPageBase + t * 1000 + c) + " 0 R /XYZ 0 792 0]";
            if (c < kChildren) item += " /Next " + std::to_string(self + c + 1) + " 0 R";
            obj(self + c, item + " >>");
        }
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
    // Classic xref entries are exactly 20 bytes, so offsets are padded to ten digits: 1234 becomes
    // 0000001234. Numbers 5 to 9 are never written, still have offset 0 and go out as free
    // entries.
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        std::string n = std::to_string(offsets[i]);
        out += std::string(10 - n.size(), '0') + n + (offsets[i] ? " 00000 n \n" : " 00000 f \n");
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return std::make_shared<const std::vector<std::uint8_t>>(out.begin(), out.end());
}

// The call gets raw bytes, so opening the file is part of the time here, unlike in five_steps.
void whole(benchmark::State& state, Bytes bytes) {
    for (auto _ : state) {
        auto info = inspect::core::inspect(bytes, std::nullopt);
        if (!info) state.SkipWithError("inspection failed");
        benchmark::DoNotOptimize(info);
    }
}

// Document and structure are rebuilt in each round, because a reused structure could hand later
// rounds objects that are already converted. The rebuilding happens while the timer is paused.
void five_steps(benchmark::State& state, Bytes bytes) {
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = quorvant_cos::document::Document::open_as(bytes, {}, std::uint64_t{256} << 20);
        if (!doc) {
            state.SkipWithError("the store cannot open the file");
            break;
        }
        auto structure = inspect::LazyStructure::build(std::move(*doc));
        if (!structure) {
            state.SkipWithError("no structure");
            break;
        }
        inspect::Inspector ins(**structure);
        inspect::DocInfo info;
        // One slot per page, labelled "1" for index 0 and so on, is ready before the clock
        // resumes. Calling page_ids() here also keeps its cost out of the figure.
        info.pages.resize(ins.page_ids().size());
        for (std::size_t i = 0; i < info.pages.size(); ++i) info.pages[i].label = std::to_string(i + 1);
        auto cat = (*structure)->catalog();
        state.ResumeTiming();
        if (cat) {
            ins.page_labels(info, **cat);
            ins.outline(info, **cat);
            ins.transitions(info);
            ins.layers(info, **cat);
        }
        ins.fonts(info);
        benchmark::DoNotOptimize(info);
    }
}

// This initialiser runs before main, so the benchmarks are registered when the filter is applied.
// The files are therefore read and the large one built at each start, whatever the filter selects.
// The bound copies of Bytes keep the buffers alive after the lambda returns.
const bool kRegistered = [] {
    const std::string dir = std::string(QV_CORPUS_DIR) + "/perf/";
    for (const char* name : {"abuild-manual-1-100.pdf", "pdf-spec-1-100.pdf"}) {
        const Bytes bytes = read(dir + name);
        benchmark::RegisterBenchmark((std::string("whole/") + name).c_str(), whole, bytes)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("five_steps/") + name).c_str(), five_steps, bytes)
            ->Unit(benchmark::kMillisecond);
    }
    const Bytes big = generated();
    benchmark::RegisterBenchmark("whole/generated", whole, big)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("five_steps/generated", five_steps, big)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
