// Tagged placement: judging a page's content before something goes on top (`isolation`) and
// placing a stream on top (`place_tagged`), on a generated page of 1 MB of content in 50 streams
// and on the densest page of perf/pdf-spec-1-100.pdf; and `stamp` on every page of a generated
// 2,000-page document with the incremental save, beside qpdf overlaying the same stamp.
//
//   bench_edit_place [--benchmark_filter=...]
//
// BM_StampEveryPage and BM_QpdfOverlay each time the whole operation from the file's bytes to
// the saved file; their ratio is the figure to report. BM_QpdfVersion times qpdf's start alone.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/place.hpp"
#include "quorvant_model/page_tree.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using quorvant_cos::document::Document;
namespace place = quorvant_edit::place;

constexpr int kPages = 2000;
const std::string kStamp = "q 1 0 0 rg 20 20 20 20 re f Q\n";

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string corpus_file(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::string(dir && *dir ? dir : QV_CORPUS_DIR) + "/" + rel;
}

std::shared_ptr<const std::vector<std::uint8_t>> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
}

// A document of `pages` pages under one node, each drawing `streams` content streams of
// `per_stream` bytes of balanced operators at top level.
std::vector<std::uint8_t> generated(int pages, int streams, std::size_t per_stream) {
    Document doc = Document::new_empty();
    std::string chunk;
    while (chunk.size() < per_stream) chunk += "q 0.5 g 10 10 100 100 re f Q 1 0 0 1 1 1 cm ";
    chunk.resize(per_stream, ' ');
    const ObjRef pages_ref{1, 0};
    Array kids;
    for (int p = 0; p < pages; ++p) {
        Array contents;
        for (int s = 0; s < streams; ++s)
            contents.push_back(Object(doc.add(Object(Stream::flate({}, bytes_of(chunk))))));
        Dict page;
        page.set("Type", Object::name("Page"));
        page.set("Parent", Object(pages_ref));
        page.set("MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)}));
        page.set("Contents", Object(std::move(contents)));
        kids.push_back(Object(doc.add(Object(std::move(page)))));
    }
    Dict root;
    root.set("Type", Object::name("Pages"));
    root.set("Kids", Object(std::move(kids)));
    root.set("Count", Object(pages));
    doc.set(1, 0, Object(std::move(root)));
    auto written = quorvant_cos::writer::write_full(doc, {});
    if (!written) std::abort();
    return *written;
}

Document open(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    auto d = Document::open_as(std::move(bytes), {}, Document::kMaxDecodeLimit);
    if (!d) std::abort();
    return std::move(*d);
}

// The page of perf/pdf-spec-1-100.pdf with the most decoded content.
std::pair<Document, ObjRef> densest_spec_page() {
    Document doc = open(read(corpus_file("perf/pdf-spec-1-100.pdf")));
    ObjRef best{};
    std::size_t most = 0;
    for (const auto& page : quorvant_model::pages(doc)) {
        std::size_t total = 0;
        for (const Object& e : place::contents(doc, page.id)) {
            const auto s = doc.resolve(e);
            if (!s->as_stream()) continue;
            if (auto d = s->as_stream()->decoded_within(1u << 28)) total += d->size();
        }
        if (total > most) {
            most = total;
            best = page.id;
        }
    }
    return {std::move(doc), best};
}

std::pair<Document, ObjRef> generated_page() {
    Document doc = open(std::make_shared<const std::vector<std::uint8_t>>(generated(1, 50, 20'000)));
    return {std::move(doc), quorvant_model::pages(doc).at(0).id};
}

void isolation_on(benchmark::State& state, std::pair<Document, ObjRef> (*make)()) {
    auto [doc, page] = make();
    const auto list = place::contents(doc, page);
    for (auto _ : state) benchmark::DoNotOptimize(place::isolation(doc, list));
}

void place_on(benchmark::State& state, std::pair<Document, ObjRef> (*make)()) {
    auto [doc, page] = make();
    for (auto _ : state) {
        Document copy = doc;
        auto r = place::place_tagged(copy, page, "Added", bytes_of(kStamp), false);
        if (!r) state.SkipWithError("placing failed");
        benchmark::DoNotOptimize(r);
    }
}

BENCHMARK_CAPTURE(isolation_on, generated_1mb_50_streams, generated_page)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(isolation_on, densest_spec_page, densest_spec_page)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(place_on, generated_1mb_50_streams, generated_page)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(place_on, densest_spec_page, densest_spec_page)->Unit(benchmark::kMillisecond);

// The 2,000-page document and a one-page PDF of the same stamp, on disk for qpdf.
struct Files {
    std::string doc;
    std::string stamp;
    std::string out;
};

const Files& files() {
    static const Files f = [] {
        const auto dir = std::filesystem::temp_directory_path();
        const std::string tag = std::to_string(getpid());
        Files out{(dir / ("qv-place-bench-" + tag + ".pdf")).string(),
                  (dir / ("qv-place-stamp-" + tag + ".pdf")).string(),
                  (dir / ("qv-place-out-" + tag + ".pdf")).string()};
        const auto write = [](const std::string& path, const std::vector<std::uint8_t>& bytes) {
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        };
        write(out.doc, generated(kPages, 1, 400));
        Document stamp = Document::new_empty();
        Dict page;
        page.set("Type", Object::name("Page"));
        page.set("Parent", Object(ObjRef{1, 0}));
        page.set("MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)}));
        page.set("Contents", Object(stamp.add(Object(Stream::flate({}, bytes_of(kStamp))))));
        const ObjRef p = stamp.add(Object(std::move(page)));
        Dict root;
        root.set("Type", Object::name("Pages"));
        root.set("Kids", Object(Array{Object(p)}));
        root.set("Count", Object(1));
        stamp.set(1, 0, Object(std::move(root)));
        write(out.stamp, *quorvant_cos::writer::write_full(stamp, {}));
        return out;
    }();
    return f;
}

void BM_StampEveryPage(benchmark::State& state) {
    const Files& f = files();
    for (auto _ : state) {
        Document doc = open(read(f.doc));
        // One walk of the tree for the whole operation, as a mark on every page makes it.
        for (const auto& page : quorvant_model::pages(doc))
            if (!place::stamp(doc, page, "Watermark", bytes_of(kStamp))) state.SkipWithError("stamp failed");
        auto written = quorvant_cos::writer::write_incremental(doc, {});
        if (!written) state.SkipWithError("save failed");
        std::ofstream(f.out, std::ios::binary)
            .write(reinterpret_cast<const char*>(written->data()),
                   static_cast<std::streamsize>(written->size()));
    }
}
BENCHMARK(BM_StampEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime();

bool run_qpdf(std::vector<std::string> args) {
    args.insert(args.begin(), "qpdf");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "qpdf", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
}

void BM_QpdfOverlay(benchmark::State& state) {
    const Files& f = files();
    for (auto _ : state)
        if (!run_qpdf({f.doc, "--overlay", f.stamp, "--repeat=1", "--", f.out}))
            state.SkipWithError("qpdf failed");
}
BENCHMARK(BM_QpdfOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfVersion(benchmark::State& state) {
    for (auto _ : state)
        if (!run_qpdf({"--version"})) state.SkipWithError("qpdf failed");
}
BENCHMARK(BM_QpdfVersion)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    for (const auto& p : {files().doc, files().stamp, files().out}) std::filesystem::remove(p, ec);
    return 0;
}
