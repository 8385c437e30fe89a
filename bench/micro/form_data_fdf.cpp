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
           ("qv-fdf-bench-" + std::to_string(getpid()) + suffix);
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
