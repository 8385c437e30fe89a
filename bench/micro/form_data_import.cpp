// Importing form data: pdftk's FDF of a generated 5,000-field form imported into that form,
// beside `pdftk FORM fill_form DATA.fdf output OUT.pdf` on the same files, and the table of 200
// filled copies of the form read and merged as the engine's merge of data files does.
//
//   bench_form_data_import [--benchmark_filter=...]
//
// The form has 100 pages with 50 fields each: text fields (some with UTF-16 values), check
// boxes and multiple-selection lists. BM_ImportFdf imports the FDF into a fresh copy of the
// opened form through the form library (values set, appearances redrawn); BM_PdftkFillForm
// times pdftk (a Java runtime starts each time), so the two compare as a ratio.
// BM_MergeFilledCopies reads the values of 200 copies of the filled form and builds the CSV.

#include "form_data_fixture.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/library.hpp"
#include "quorvant_xfdf/import.hpp"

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
    return form_data_bench::temp_path("qv-import-bench-", suffix);
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The form and pdftk's FDF of it, written once for the whole run; empty paths when pdftk fails.
struct Files {
    std::filesystem::path pdf = temp_path(".pdf");
    std::filesystem::path fdf = temp_path(".fdf");
    std::filesystem::path out = temp_path("-out.pdf");
    bool made = false;
    Files() {
        std::ofstream(pdf, std::ios::binary) << form();
        made = run_quiet({"pdftk", pdf.string(), "generate_fdf", "output", fdf.string()});
    }
    ~Files() {
        std::filesystem::remove(pdf);
        std::filesystem::remove(fdf);
        std::filesystem::remove(out);
    }
};

const Files& files() {
    static const Files f;
    return f;
}

quorvant_xfdf::SharedBytes shared(const std::string& bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

void BM_ImportFdf(benchmark::State& state) {
    if (!files().made) {
        state.SkipWithError("pdftk failed");
        return;
    }
    const auto data = shared(read(files().fdf));
    const auto doc = open(form());
    if (!doc) {
        state.SkipWithError("does not open");
        return;
    }
    const auto forms = quorvant_forms::library_service();
    std::uint64_t values = 0;
    for (auto _ : state) {
        Document copy = doc->clone();
        const auto report = quorvant_xfdf::import(copy, data, *forms);
        if (!report) {
            state.SkipWithError(report.error().message().c_str());
            return;
        }
        values = report->values;
        benchmark::DoNotOptimize(copy);
    }
    state.counters["values"] = static_cast<double>(values);
}
BENCHMARK(BM_ImportFdf)->Unit(benchmark::kMillisecond);

void BM_PdftkFillForm(benchmark::State& state) {
    if (!files().made) {
        state.SkipWithError("pdftk failed");
        return;
    }
    for (auto _ : state) {
        if (!run_quiet({"pdftk", files().pdf.string(), "fill_form", files().fdf.string(), "output",
                        files().out.string()}))
            state.SkipWithError("pdftk failed");
    }
}
BENCHMARK(BM_PdftkFillForm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeFilledCopies(benchmark::State& state) {
    std::vector<quorvant_xfdf::SharedBytes> copies;
    for (int i = 0; i < 200; ++i) copies.push_back(shared(form()));
    std::size_t size = 0;
    for (auto _ : state) {
        std::vector<quorvant_xfdf::Values> tables;
        tables.reserve(copies.size());
        for (const auto& copy : copies) {
            auto values = quorvant_xfdf::data_values(copy);
            if (!values) {
                state.SkipWithError(values.error().message().c_str());
                return;
            }
            tables.push_back(std::move(*values));
        }
        const std::string csv = quorvant_xfdf::merge_csv(tables);
        size = csv.size();
        benchmark::DoNotOptimize(csv);
    }
    state.counters["KB"] = static_cast<double>(size) / 1e3;
}
BENCHMARK(BM_MergeFilledCopies)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
