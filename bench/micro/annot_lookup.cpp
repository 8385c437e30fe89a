// The annotation library's page walk and drawing.
//
//   bench_annot_lookup [--benchmark_filter=...]
//
// BM_PageRefs opens a generated 2,000-page file and walks its page tree, as
// `qpdf --show-npages` opens and counts it; BM_QpdfShowNpages times that command on the same
// file and BM_QpdfVersion the start of the qpdf process alone, so the difference of the two is
// qpdf's own work. BM_BuildHighlight draws a highlight over 20 quadrilaterals.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;

constexpr int kPages = 2000;

// A balanced tree of 2,000 pages, 50 to a node.
const std::vector<std::uint8_t>& generated_file() {
    static const std::vector<std::uint8_t> bytes = [] {
        Document doc = Document::new_empty();
        Array nodes;
        for (int n = 0; n < kPages / 50; ++n) {
            const ObjRef node = doc.add(Object(Dict{}));
            Array kids;
            for (int p = 0; p < 50; ++p) {
                Dict page;
                page.set("Type", Object::name("Page"));
                page.set("Parent", Object(node));
                page.set("MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)}));
                kids.push_back(Object(doc.add(Object(std::move(page)))));
            }
            Dict d;
            d.set("Type", Object::name("Pages"));
            d.set("Parent", Object(ObjRef{1, 0}));
            d.set("Kids", Object(std::move(kids)));
            d.set("Count", Object(50));
            doc.set(node.num, 0, Object(std::move(d)));
            nodes.push_back(Object(node));
        }
        Dict root;
        root.set("Type", Object::name("Pages"));
        root.set("Kids", Object(std::move(nodes)));
        root.set("Count", Object(kPages));
        doc.set(1, 0, Object(std::move(root)));
        auto written = quorvant_cos::writer::write_full(doc, {});
        if (!written) std::abort();
        return *written;
    }();
    return bytes;
}

std::filesystem::path file_path() {
    return std::filesystem::temp_directory_path() /
           ("qv-annot-bench-" + std::to_string(getpid()) + ".pdf");
}

// The generated file on disk, written on first use and removed when the program ends.
const std::string& generated_path() {
    static const std::string path = [] {
        const auto p = file_path();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(generated_file().data()),
                   static_cast<std::streamsize>(generated_file().size()));
        return p.string();
    }();
    return path;
}

void BM_PageRefs(benchmark::State& state) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(generated_file());
    for (auto _ : state) {
        auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
        auto pages = quorvant_annot::lookup::page_refs(*doc);
        if (!pages || pages->size() != kPages) state.SkipWithError("wrong page count");
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(BM_PageRefs)->Unit(benchmark::kMillisecond);

// Runs qpdf with its output thrown away; false when it failed.
bool run_qpdf(std::vector<std::string> args) {
    args.insert(args.begin(), "qpdf");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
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
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_QpdfShowNpages(benchmark::State& state) {
    const std::string path = generated_path();
    for (auto _ : state) {
        if (!run_qpdf({"--show-npages", path})) state.SkipWithError("qpdf failed");
    }
}
BENCHMARK(BM_QpdfShowNpages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfVersion(benchmark::State& state) {
    for (auto _ : state) {
        if (!run_qpdf({"--version"})) state.SkipWithError("qpdf failed");
    }
}
BENCHMARK(BM_QpdfVersion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildHighlight(benchmark::State& state) {
    Dict annot;
    annot.set("Subtype", Object::name("Highlight"));
    annot.set("Rect", Object(Array{Object(0), Object(0), Object(500), Object(700)}));
    annot.set("C", Object(Array{Object(1), Object(1), Object(0)}));
    Array quads;
    for (int i = 0; i < 20; ++i) {
        const double top = 700 - 30.0 * i;
        for (const double v : {50.0, top, 450.5, top, 50.0, top - 14.25, 450.5, top - 14.25})
            quads.push_back(Object::real(v));
    }
    annot.set("QuadPoints", Object(std::move(quads)));
    for (auto _ : state) {
        auto stream = quorvant_annot::appearance::build(annot);
        benchmark::DoNotOptimize(stream);
    }
}
BENCHMARK(BM_BuildHighlight)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove(file_path(), ec);
    return 0;
}
