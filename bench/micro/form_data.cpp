// Form data: the XML reader on a large XFDF file and the CSV export of a large form, each
// beside a peer tool doing the same work on the same file.
//
//   bench_form_data [--benchmark_filter=...]
//
// BM_XmlReaderXfdf parses a generated 50 MB XFDF text (its `fields` element holding about
// 200,000 fields in 100 groups) with the reader's import limits; BM_XmllintXfdf times
// `xmllint --noout --huge` on the same file. BM_ExportCsv writes the CSV export of a generated 5,000-field form opened once;
// BM_PdftkDump times `pdftk FILE dump_data_fields_utf8` on the same PDF. Compare the pairs'
// times as ratios.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_xfdf/table.hpp"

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

using quorvant_cos::document::Document;

std::filesystem::path temp(const char* name) {
    return std::filesystem::temp_directory_path() /
           ("qv-form-data-bench-" + std::to_string(getpid()) + "-" + name);
}

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Runs the command with its output thrown away; false when it failed.
bool run_quiet(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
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

const std::string& xfdf_text() {
    static const std::string text = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n"
                        "<fields>\n";
        // Long values keep the node count within the import limit of 2,000,000.
        const std::string filler(150, 'x');
        for (int i = 0; s.size() < 50'000'000; ++i) {
            s += "<field name=\"group" + std::to_string(i % 100) + "\"><field name=\"f" +
                 std::to_string(i) + "\"><value>value of field " + std::to_string(i) +
                 " &amp; more text &#233; " + filler + "</value></field></field>\n";
        }
        return s + "</fields>\n</xfdf>\n";
    }();
    return text;
}

void BM_XmlReaderXfdf(benchmark::State& state) {
    const std::string& text = xfdf_text();
    std::size_t nodes = 0;
    for (auto _ : state) {
        auto tree = quorvant_platform::xml::parse(text, {.max_nodes = 2'000'000,
                                                         .refuse_doctype = true});
        if (!tree) {
            state.SkipWithError(tree.error().c_str());
            return;
        }
        nodes = tree->size();
        benchmark::DoNotOptimize(tree);
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_XmlReaderXfdf)->Unit(benchmark::kMillisecond);

void BM_XmllintXfdf(benchmark::State& state) {
    const auto path = temp("big.xfdf");
    write(path, xfdf_text());
    for (auto _ : state) {
        if (!run_quiet({"xmllint", "--noout", "--huge", path.string()}))
            state.SkipWithError("xmllint failed");
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_XmllintXfdf)->Unit(benchmark::kMillisecond)->UseRealTime();

// A one-page form of 5,000 text fields with values, as a classic PDF file.
const std::string& form_bytes() {
    static const std::string pdf = [] {
        constexpr int kFields = 5000;
        std::string s = "%PDF-1.7\n";
        std::vector<std::size_t> offsets;
        auto obj = [&](const std::string& body) {
            offsets.push_back(s.size());
            s += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
        };
        std::string fields, annots;
        for (int i = 0; i < kFields; ++i) {
            fields += std::to_string(4 + i) + " 0 R ";
        }
        obj("<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>");
        obj("<< /Type /Pages /Kids [" + std::to_string(4 + kFields) + " 0 R] /Count 1 >>");
        obj("<< /Fields [" + fields + "] >>");
        for (int i = 0; i < kFields; ++i) {
            const double y = 10 + (i % 70) * 10;
            obj("<< /FT /Tx /T (field" + std::to_string(i) + ") /V (value, \"" + std::to_string(i) +
                "\") /Type /Annot /Subtype /Widget /Rect [10 " + std::to_string(y) + " 100 " +
                std::to_string(y + 8) + "] /P " + std::to_string(4 + kFields) + " 0 R >>");
        }
        obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + fields + "] >>");
        const std::size_t xref = s.size();
        s += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
        for (const std::size_t off : offsets) {
            std::string n = std::to_string(off);
            s += std::string(10 - n.size(), '0') + n + " 00000 n \n";
        }
        s += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
             " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return s;
    }();
    return pdf;
}

void BM_ExportCsv(benchmark::State& state) {
    const std::string& bytes = form_bytes();
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) {
        state.SkipWithError("does not open");
        return;
    }
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string csv = quorvant_xfdf::export_data(*doc, quorvant_xfdf::Format::Csv);
        size = csv.size();
        benchmark::DoNotOptimize(csv);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

void BM_PdftkDump(benchmark::State& state) {
    const auto path = temp("form.pdf");
    write(path, form_bytes());
    for (auto _ : state) {
        if (!run_quiet({"pdftk", path.string(), "dump_data_fields_utf8"}))
            state.SkipWithError("pdftk failed");
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_PdftkDump)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
