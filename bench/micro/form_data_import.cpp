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

extern char** environ;

namespace {

using quorvant_cos::document::Document;

constexpr int kPages = 100;
constexpr int kFieldsPerPage = 50;

bool run_quiet(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A classic PDF file of kPages pages with kFieldsPerPage fields each.
std::string form_bytes() {
    std::string s = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    auto at = [&](int num, const std::string& body) {
        if (offsets.size() < static_cast<std::size_t>(num))
            offsets.resize(static_cast<std::size_t>(num));
        offsets[static_cast<std::size_t>(num - 1)] = s.size();
        s += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    // 1 catalog, 2 page tree, 3 form, 4 the check box appearance; page p at 5 + p × 51, its
    // fields after it.
    constexpr int kStride = 1 + kFieldsPerPage;
    std::string kids, fields;
    for (int p = 0; p < kPages; ++p) {
        const int page = 5 + p * kStride;
        kids += std::to_string(page) + " 0 R ";
        for (int f = 0; f < kFieldsPerPage; ++f) fields += std::to_string(page + 1 + f) + " 0 R ";
    }
    at(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>");
    at(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    at(3, "<< /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) >>");
    offsets.resize(4);
    offsets[3] = s.size();
    s += "4 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n";
    for (int p = 0; p < kPages; ++p) {
        const int page = 5 + p * kStride;
        std::string annots;
        for (int f = 0; f < kFieldsPerPage; ++f) {
            const int num = page + 1 + f;
            annots += std::to_string(num) + " 0 R ";
            const std::string name = "page" + std::to_string(p) + ".field" + std::to_string(f);
            const std::string widget = " /Type /Annot /Subtype /Widget /Rect [20 " +
                                       std::to_string(750 - (f % 25) * 28) + " 200 " +
                                       std::to_string(770 - (f % 25) * 28) + "] /P " +
                                       std::to_string(page) + " 0 R";
            switch (f % 5) {
            case 0:
                at(num, "<< /FT /Btn /T (" + name + ") /V /Yes /AS /Yes /AP << /N << /Yes 4 0 R "
                        "/Off 4 0 R >> >>" + widget + " >>");
                break;
            case 1:
                at(num, "<< /FT /Ch /Ff 2097152 /T (" + name +
                            ") /Opt [(red) (green) (blue)] /V [(red) (blue)]" + widget + " >>");
                break;
            case 2:
                at(num, "<< /FT /Tx /T (" + name + ") /V <FEFF00E9007400E9>" + widget + " >>");
                break;
            default:
                at(num, "<< /FT /Tx /T (" + name + ") /V (value " +
                            std::to_string(p * kFieldsPerPage + f) + " \\(with more\\))" +
                            widget + " >>");
                break;
            }
        }
        at(page,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
    }
    const std::size_t xref = s.size();
    s += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t off : offsets) {
        std::string n = std::to_string(off);
        s += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    s += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return s;
}

std::optional<Document> open(const std::string& bytes) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

const std::string& form() {
    static const std::string bytes = form_bytes();
    return bytes;
}

std::filesystem::path temp_path(const std::string& suffix) {
    return std::filesystem::temp_directory_path() /
           ("qv-import-bench-" + std::to_string(getpid()) + suffix);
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
