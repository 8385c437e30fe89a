// The measurement library: snapping while the pointer moves, the page geometry it snaps to,
// and the listing of a document's measurements.
//
//   bench_measure [--benchmark_filter=...]
//
// BM_SnapBusyPage snaps with all four targets on the page of perf/pdf-spec-1-100.pdf with the
// most segments (QV_MEASURE_FILE names another file); BM_SnapAtTheLimit on a generated page of
// 20,000 segments. BM_GeometryBusyPage builds that page's geometry; BM_MutoolTrace runs
// `mutool draw -F trace` of the same page, which walks the same paths. BM_List lists a generated
// file of 10,000 measurements.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_measure/listing.hpp"
#include "quorvant_measure/measurement.hpp"
#include "quorvant_measure/snap.hpp"
#include "quorvant_model/page_tree.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Times snapping to page geometry, building that geometry, and listing measurements. The three
// benchmarks of a real page share busy(), which opens the file once and keeps the page with the
// most segments along with its geometry. The other two generate their input: a set of random
// segments, and a document of dimension lines built once. Input is prepared ahead of each timed
// loop. The mutool benchmark starts a child process, which gets this process's environ.
extern char** environ;

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::PdfString;
using quorvant_cos::document::Document;
using quorvant_measure::Geometry;
using quorvant_measure::Point;

// The environment variable wins over the corpus directory compiled in. Without either, the path is
// relative, so it depends on the directory the benchmark is started from.
std::string file_path() {
    if (const char* f = std::getenv("QV_MEASURE_FILE")) return f;
#ifdef QV_CORPUS_DIR
    return std::string(QV_CORPUS_DIR) + "/perf/pdf-spec-1-100.pdf";
#else
    return "../shared/corpus/perf/pdf-spec-1-100.pdf";
#endif
}

// A null doc means the file did not open, and users check it before touching the rest. The page
// index counts from 0.
struct Busy {
    std::unique_ptr<Document> doc;
    std::uint64_t page = 0;
    Geometry geometry;
};

// The first call pays for opening the file and building the geometry of every page. Callers test
// busy().doc before their loop, which keeps that cost out of the timing; a first call inside a
// loop would be measured with it.
const Busy& busy() {
    static const Busy b = [] {
        Busy out;
        std::ifstream in(file_path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
        auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
        if (!doc) return out;
        out.doc = std::make_unique<Document>(std::move(*doc));
        const auto count = quorvant_model::pages(*out.doc).size();
        for (std::uint64_t p = 0; p < count; ++p) {
            auto g = quorvant_measure::snap::geometry(*out.doc, p);
            // A page whose geometry cannot be built is passed over. The comparison is strict, so
            // the earliest page wins a tie: counts of 10, 40 and 40 select index 1. If no page has
            // segments, index 0 and an empty geometry remain.
            if (g && g->segments.size() > out.geometry.segments.size()) {
                out.geometry = std::move(*g);
                out.page = p;
            }
        }
        return out;
    }();
    return b;
}

// Pointer positions across a letter-sized page.
std::vector<Point> pointer_path() {
    // Fixed strides wrapped to 612 x 792 spread the points over the page and repeat exactly from
    // run to run. For i = 20, 740 % 612 gives x = 128.5 and 1060 % 792 gives y = 268.5.
    std::vector<Point> out;
    for (int i = 0; i < 256; ++i) out.push_back({(i * 37) % 612 + 0.5, (i * 53) % 792 + 0.5});
    return out;
}

void snap_over(benchmark::State& state, const Geometry& g) {
    const auto path = pointer_path();
    std::size_t i = 0;
    for (auto _ : state) {
        // The index runs on through the passes and wraps after 256 positions, so the figure
        // averages over places that are crowded and places that are empty.
        auto r = g.snap(path[i++ % path.size()], {true, true, true, true}, 8);
        benchmark::DoNotOptimize(r);
    }
    state.counters["segments"] = static_cast<double>(g.segments.size());
}

void BM_SnapBusyPage(benchmark::State& state) {
    if (!busy().doc) return state.SkipWithError("no file");
    snap_over(state, busy().geometry);
    // Shown counting from 1, as mutool and page numbers do.
    state.counters["page"] = static_cast<double>(busy().page + 1);
}
BENCHMARK(BM_SnapBusyPage)->Unit(benchmark::kMicrosecond);

void BM_SnapAtTheLimit(benchmark::State& state) {
    Geometry g;
    std::uint64_t seed = 12345;
    const auto next = [&] {
        // A linear congruential step whose unsigned overflow wraps modulo 2^64 by definition. The
        // fixed seed gives the same segments on each run.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the top 24 bits and divides by 2^24, giving a value from 0 up to but not including
        // 1: top bits of 0x800000 give 0.5.
        return static_cast<double>(seed >> 40) / static_cast<double>(1ULL << 24);
    };
    while (g.segments.size() < quorvant_measure::snap::kMaxSegments) {
        const Point a{next() * 612, next() * 792};
        // Each end lies within 20 units of the start on both axes: with a.first = 300 and a draw
        // of 0.75, b.first is 300 + 30 - 20 = 310. Braced initialisers evaluate left to right, so
        // the order of the draws is fixed.
        const Point b{a.first + next() * 40 - 20, a.second + next() * 40 - 20};
        g.segments.push_back({a, b});
        // Endpoints and midpoints are filled by hand to match the segments, two and one for each,
        // since no page is read here.
        g.endpoints.push_back(a);
        g.endpoints.push_back(b);
        g.midpoints.push_back({(a.first + b.first) / 2, (a.second + b.second) / 2});
    }
    snap_over(state, g);
}
BENCHMARK(BM_SnapAtTheLimit)->Unit(benchmark::kMicrosecond);

void BM_GeometryBusyPage(benchmark::State& state) {
    if (!busy().doc) return state.SkipWithError("no file");
    for (auto _ : state) {
        auto g = quorvant_measure::snap::geometry(*busy().doc, busy().page);
        benchmark::DoNotOptimize(g);
    }
}
BENCHMARK(BM_GeometryBusyPage)->Unit(benchmark::kMillisecond);

void BM_MutoolTrace(benchmark::State& state) {
    if (!busy().doc) return state.SkipWithError("no file");
    const std::string file = file_path();
    // mutool counts pages from 1, the index in Busy from 0.
    const std::string page = std::to_string(busy().page + 1);
    std::vector<std::string> args{"mutool", "draw", "-F", "trace", "-o", "/dev/null", file, page};
    std::vector<char*> argv;
    // The pointers lead into args, which has to stay unchanged while the loop uses argv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The trace itself goes to /dev/null through -o; this silences standard error as well.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, "mutool", &actions, nullptr, argv.data(), environ) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return state.SkipWithError("mutool missing");
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // Waits for the child, so that each pass covers a complete run and leaves no process
        // behind.
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_MutoolTrace)->Unit(benchmark::kMillisecond);

// 100 pages of 100 distance measurements each, stored as objects.
const Document& measured_file() {
    static const Document doc = [] {
        Document d = Document::new_empty();
        // One unit of default PDF space is 1/72 inch. The dictionary is made once and set on every
        // annotation.
        const auto scale = quorvant_measure::Scale::make("in", 2, 1.0 / 72)->dictionary().value();
        // Reserves the number of the page tree, which the pages name as /Parent before the list of
        // kids is complete.
        const auto pages_ref = d.add(Object(Dict{}));
        Array kids;
        for (int p = 0; p < 100; ++p) {
            Array annots;
            for (int i = 0; i < 100; ++i) {
                Dict a;
                a.set("Type", Object::name("Annot"));
                a.set("Subtype", Object::name("Line"));
                a.set("IT", Object::name("LineDimension"));
                // Each line runs 72 units across and 10 up, about 72.7 units long, or 1.01 inches
                // at 1/72 inch to the unit.
                a.set("L", Object(Array{Object(i), Object(0), Object(i + 72), Object(10)}));
                a.set("Measure", Object(scale));
                // The names m0 to m99 start again on each page, so they are distinct only within a
                // page.
                a.set("NM", Object(PdfString::text("m" + std::to_string(i))));
                a.set("QVMeasureLabel", Object(PdfString::text("wall")));
                annots.push_back(Object(d.add(Object(std::move(a)))));
            }
            Dict page;
            page.set("Type", Object::name("Page"));
            page.set("Parent", Object(pages_ref));
            page.set("MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)}));
            page.set("Annots", Object(std::move(annots)));
            kids.push_back(Object(d.add(Object(std::move(page)))));
        }
        Dict pages;
        pages.set("Type", Object::name("Pages"));
        pages.set("Kids", Object(std::move(kids)));
        // Has to agree with the bound of the page loop.
        pages.set("Count", Object(100));
        d.set(pages_ref.num, 0, Object(std::move(pages)));
        Dict catalog;
        catalog.set("Type", Object::name("Catalog"));
        catalog.set("Pages", Object(pages_ref));
        d.trailer_mut().set("Root", Object(d.add(Object(std::move(catalog)))));
        return d;
    }();
    return doc;
}

void BM_List(benchmark::State& state) {
    // Fetched ahead of the loop, so that building the 10,000 annotations is not timed.
    const Document& doc = measured_file();
    std::size_t found = 0;
    for (auto _ : state) {
        auto listing = quorvant_measure::list(doc);
        found = listing.measurements.size();
        benchmark::DoNotOptimize(listing);
    }
    state.counters["measurements"] = static_cast<double>(found);
}
BENCHMARK(BM_List)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
