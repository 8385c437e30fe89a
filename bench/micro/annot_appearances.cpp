// Filling in missing appearances for display.
//
//   bench_annot_appearances [--benchmark_filter=...]
//
// BM_MissingFirst draws every appearance of a generated 100-page file holding 2,000
// annotations of every drawn kind without /AP, with an empty cache each time; BM_MissingCached
// takes them all from a cache filled once. BM_NothingMissing runs over
// pdfjs/tracemonkey_with_annotations.pdf, whose annotations all have their appearance, beside
// BM_OpenTracemonkey, the open of the same file alone.

#include "quorvant_annot/draw.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/parser.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;
namespace draw = quorvant_annot::draw;

// The benchmarks expect kPages * kPerPage appearance builds, so these must match what generated()
// adds. The page height also limits kPerPage: 20 annotations make five rows, the last from y 620
// to 680 on a 792-high page, and a sixth row would end at 830, past the top edge.
constexpr int kPages = 100;
constexpr int kPerPage = 20;

// One annotation of each kind, cycled; placed in a grid on the page.
const char* const kKinds[] = {
    "/Subtype /Square /C [1 0 0] /IC [1 1 0]",
    "/Subtype /Circle /C [0 0 1]",
    "/Subtype /Line /C [1 0 0] /L [X0 Y0 X1 Y1] /LE [/OpenArrow /ClosedArrow] /Cap true "
    "/Contents (12 cm)",
    "/Subtype /Polygon /C [0 0.5 0] /Vertices [X0 Y0 X1 Y0 X1 Y1]",
    "/Subtype /Polygon /C [0.8 0 0] /BE << /S /C /I 1 >> /Vertices [X0 Y0 X1 Y0 X1 Y1 X0 Y1]",
    "/Subtype /PolyLine /C [0 0 1] /Vertices [X0 Y0 X1 Y1 X0 Y1] /LE [/Circle /Square]",
    "/Subtype /Ink /C [0.5 0 0.5] /InkList [[X0 Y0 X1 Y1 X0 Y1 X1 Y0 X0 Y0]]",
    "/Subtype /Text /Name /Comment",
    "/Subtype /FileAttachment /Name /Paperclip",
    "/Subtype /Stamp /QVStamp true /Name /Approved /QVByLine (By Ada)",
    "/Subtype /Stamp /Name /TopSecret",
    "/Subtype /FreeText /DA (0 0 1 rg /Helv 9 Tf) /Border [0 0 1] "
    "/Contents (A text box with a few words that wrap onto more than one line)",
    "/Subtype /Highlight /C [1 1 0] /QuadPoints [X0 Y1 X1 Y1 X0 Y0 X1 Y0]",
    "/Subtype /Caret /C [0 0 1] /Sy /P",
};

// Works on its own copy, so the templates in kKinds stay intact. Each placeholder is exactly two
// characters, which is why the replacement length is 2. Searching again from the start ends
// because the decimal text put in never contains a placeholder.
std::string replaced(std::string text, double x0, double y0, double x1, double y1) {
    const std::pair<const char*, double> keys[] = {{"X0", x0}, {"Y0", y0}, {"X1", x1}, {"Y1", y1}};
    for (const auto& [key, v] : keys) {
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key))
            text.replace(at, 2, std::to_string(v));
    }
    return text;
}

Dict parsed(const std::string& text) {
    quorvant_cos::parser::Lexer lexer(text, 0);
    auto object = lexer.object();
    // A malformed entry in kKinds stops the whole program here, before anything is timed.
    if (!object || object->as_dict() == nullptr) std::abort();
    return *object->as_dict();
}

// The document is built on the first call and then shared, so both callers fetch it ahead of their
// timed loops. A run filtered to the tracemonkey benchmarks never builds it.
const Document& generated() {
    static const Document doc = [] {
        Document d = Document::new_empty();
        Array kids;
        // Runs on across pages instead of restarting. With 14 kinds and 20 places, page 0 ends on
        // kind 5 and page 1 starts on kind 6, so pages differ in their mix.
        std::size_t kind = 0;
        for (int p = 0; p < kPages; ++p) {
            Array annots;
            for (int i = 0; i < kPerPage; ++i) {
                // Four columns, with the integer division i / 4 giving the row. For i = 7 that is
                // column 3, row 1: x0 = 455, y0 = 170, x1 = 585, y1 = 230, still inside the
                // 612-wide page.
                const double x0 = 20 + (i % 4) * 145;
                const double y0 = 20 + (i / 4) * 150;
                const double x1 = x0 + 130;
                const double y1 = y0 + 60;
                std::string text = "<< /Type /Annot ";
                text += replaced(kKinds[kind++ % std::size(kKinds)], x0, y0, x1, y1);
                text += " /Rect [" + std::to_string(x0) + " " + std::to_string(y0) + " " +
                        std::to_string(x1) + " " + std::to_string(y1) + "] >>";
                annots.push_back(Object(d.add(Object(parsed(text)))));
            }
            Dict page;
            page.set("Type", Object::name("Page"));
            // Refers to object 1 before the page tree root is stored there. The root has to wait
            // until kids holds every page.
            page.set("Parent", Object(ObjRef{1, 0}));
            page.set("MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)}));
            page.set("Annots", Object(std::move(annots)));
            kids.push_back(Object(d.add(Object(std::move(page)))));
        }
        Dict root;
        root.set("Type", Object::name("Pages"));
        root.set("Kids", Object(std::move(kids)));
        root.set("Count", Object(kPages));
        d.set(1, 0, Object(std::move(root))); // the page tree root of a new document
        return d;
    }();
    return doc;
}

void BM_MissingFirst(benchmark::State& state) {
    const Document& doc = generated();
    for (auto _ : state) {
        // Declared inside the loop so that no iteration finds appearances built by an earlier one.
        draw::AppearanceCache cache;
        auto copy = draw::with_missing_appearances_cached(doc, cache);
        // Checking the build count as well as the result catches a kind that was silently left
        // out, which would make the time look better than it is.
        if (!copy || cache.builds() != kPages * kPerPage) state.SkipWithError("not all drawn");
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_MissingFirst)->Unit(benchmark::kMillisecond);

void BM_MissingCached(benchmark::State& state) {
    const Document& doc = generated();
    draw::AppearanceCache cache;
    (void)draw::with_missing_appearances_cached(doc, cache);
    for (auto _ : state) {
        auto copy = draw::with_missing_appearances_cached(doc, cache);
        // The count must still be the 2,000 of the filling call above, which shows that the timed
        // calls built nothing new.
        if (!copy || cache.builds() != kPages * kPerPage) state.SkipWithError("cache missed");
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_MissingCached)->Unit(benchmark::kMillisecond);

std::shared_ptr<const std::vector<std::uint8_t>> tracemonkey() {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    // The environment variable, read at run time, takes precedence over the directory compiled in
    // as a macro of the same name.
    const std::filesystem::path path = std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / "pdfjs" /
                                       "tracemonkey_with_annotations.pdf";
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be read yields an empty vector and no message here.
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
}

// The baseline for BM_NothingMissing: subtracting this time leaves the cost of finding that no
// appearance is missing.
void BM_OpenTracemonkey(benchmark::State& state) {
    const auto bytes = tracemonkey();
    for (auto _ : state) {
        auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
        if (!doc) state.SkipWithError("does not open");
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_OpenTracemonkey)->Unit(benchmark::kMillisecond);

void BM_NothingMissing(benchmark::State& state) {
    const auto bytes = tracemonkey();
    for (auto _ : state) {
        auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
        if (!doc) state.SkipWithError("does not open");
        draw::AppearanceCache cache;
        auto copy = draw::with_missing_appearances_cached(*doc, cache);
        // The test is the reverse of the one in BM_MissingFirst: an empty result is the expected
        // outcome here, and a copy means that some annotation was taken to lack its appearance.
        if (copy) state.SkipWithError("a copy was made");
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_NothingMissing)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
