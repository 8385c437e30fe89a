// FDF field values: the export of a generated 5,000-field form beside `pdftk FILE generate_fdf`
// of the same form, and the reading of pdftk's FDF back into value pairs.
//
//   bench_form_data_fdf [--benchmark_filter=...]
//
// The form has 100 pages with 50 fields each: text fields (some with UTF-16 values), check
// boxes and multiple-selection lists. BM_ExportFdf writes the FDF file of the fields;
// BM_PdftkGenerateFdf times pdftk on the same PDF (a Java runtime starts each time), so the two
// compare as a ratio. BM_WalkFdf opens pdftk's FDF, finds its FDF dictionary and walks its
// /Fields with one read budget, as the import does.

#include "form_data_fixture.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfdf/fdf.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using quorvant_cos::document::Document;
using form_data_bench::form;
using form_data_bench::open;
using form_data_bench::run_quiet;

std::filesystem::path temp_path(const std::string& suffix) {
    return form_data_bench::temp_path("qv-fdf-bench-", suffix);
}

void BM_ExportFdf(benchmark::State& state) {
    auto doc = open(form());
    if (!doc) {
        state.SkipWithError("does not open");
        return;
    }
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = quorvant_xfdf::fdf::export_fdf(*doc, false, true, "bench.pdf");
        if (!bytes) {
            state.SkipWithError("export failed");
            return;
        }
        size = bytes->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["KB"] = static_cast<double>(size) / 1e3;
}
BENCHMARK(BM_ExportFdf)->Unit(benchmark::kMillisecond);

void BM_PdftkGenerateFdf(benchmark::State& state) {
    const auto pdf = temp_path(".pdf");
    const auto fdf = temp_path("-out.fdf");
    {
        std::ofstream out(pdf, std::ios::binary);
        out << form();
    }
    for (auto _ : state) {
        if (!run_quiet({"pdftk", pdf.string(), "generate_fdf", "output", fdf.string()}))
            state.SkipWithError("pdftk failed");
    }
    std::filesystem::remove(pdf);
    std::filesystem::remove(fdf);
}
BENCHMARK(BM_PdftkGenerateFdf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WalkFdf(benchmark::State& state) {
    const auto pdf = temp_path("-walk.pdf");
    const auto fdf = temp_path("-walk.fdf");
    {
        std::ofstream out(pdf, std::ios::binary);
        out << form();
    }
    const bool made = run_quiet({"pdftk", pdf.string(), "generate_fdf", "output", fdf.string()});
    std::string bytes;
    if (made) {
        std::ifstream in(fdf, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(pdf);
    std::filesystem::remove(fdf);
    if (!made) {
        state.SkipWithError("pdftk failed");
        return;
    }
    std::size_t pairs = 0;
    for (auto _ : state) {
        auto doc = open(bytes);
        if (!doc) {
            state.SkipWithError("does not open");
            return;
        }
        const auto body = quorvant_xfdf::fdf::fdf_body(*doc);
        const quorvant_cos::Object* fields = body ? body->get("Fields") : nullptr;
        const auto list = fields ? doc->resolve(*fields) : nullptr;
        if (!list || !list->as_array()) {
            state.SkipWithError("no /Fields");
            return;
        }
        quorvant_xfdf::Values out;
        std::vector<quorvant_cos::ObjRef> ancestors;
        quorvant_xfdf::fdf::ReadBudget budget;
        if (!quorvant_xfdf::fdf::walk_fdf(*doc, *list->as_array(), "", out, 0, ancestors,
                                          budget)) {
            state.SkipWithError("walk failed");
            return;
        }
        pairs = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_WalkFdf)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
