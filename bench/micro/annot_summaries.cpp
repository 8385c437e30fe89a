// Comment summaries of a heavily commented file, and erasing across a long stroke.
//
//   bench_annot_summaries [--benchmark_filter=...]
//
// BM_Summaries lists the comments of a generated 1,000-page file holding 20,000 comments and
// 5,000 replies, on a document opened once; BM_QpdfJson times `qpdf --json` of the same file
// for comparison. BM_EraseInk erases with a 100-point eraser path across a 2,000-point stroke,
// on a fresh copy of the document each time.

#include "quorvant_annot/info.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_cos/document/document.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using quorvant_cos::document::Document;

// A file of the numbered objects (1 is the catalog) with its cross-reference table.
std::string pdf_of(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t o : offsets) {
        std::string digits = std::to_string(o);
        out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// 1,000 pages, each with 20 comments and 5 replies to its first five.
std::string commented_file() {
    constexpr int kPages = 1000;
    constexpr int kComments = 20;
    constexpr int kReplies = 5;
    constexpr int kPerPage = kComments + kReplies;
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int p = 0; p < kPages; ++p)
        kids += std::to_string(3 + p) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) +
                      " >>");
    const int first_annot = 3 + kPages;
    for (int p = 0; p < kPages; ++p) {
        std::string annots;
        for (int i = 0; i < kPerPage; ++i)
            annots += std::to_string(first_annot + p * kPerPage + i) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" +
                          annots + "] >>");
    }
    for (int p = 0; p < kPages; ++p) {
        for (int i = 0; i < kPerPage; ++i) {
            const int y = 700 - (i * 37) % 650;
            std::string d = "<< /Type /Annot /Subtype /" +
                            std::string(i % 3 == 0 ? "Text" : i % 3 == 1 ? "Square" : "Highlight") +
                            " /Rect [50 " + std::to_string(y) + " 150 " + std::to_string(y + 20) +
                            "] /C [1 0 0] /T (Reviewer " + std::to_string(i % 7) +
                            ") /Contents (Comment " + std::to_string(i) +
                            " on this page\\r\\nwith a second line) /M (D:20260102030405Z) /NM (c" +
                            std::to_string(p) + "-" + std::to_string(i) + ") /F 4";
            if (i >= kComments) {
                d += " /IRT " + std::to_string(first_annot + p * kPerPage + (i - kComments)) +
                     " 0 R /State (Accepted) /StateModel (Review)";
            }
            objects.push_back(d + " >>");
        }
    }
    return pdf_of(objects);
}

std::filesystem::path file_path() {
    return std::filesystem::temp_directory_path() /
           ("qv-summaries-bench-" + std::to_string(getpid()) + ".pdf");
}

const std::string& file_bytes() {
    static const std::string bytes = [] {
        std::string b = commented_file();
        std::ofstream(file_path(), std::ios::binary) << b;
        return b;
    }();
    return bytes;
}

std::optional<Document> open(const std::string& bytes) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

void BM_Summaries(benchmark::State& state) {
    auto doc = open(file_bytes());
    if (!doc) {
        state.SkipWithError("does not open");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        auto listed = quorvant_annot::info::summaries(*doc);
        rows = listed.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_Summaries)->Unit(benchmark::kMillisecond);

bool qpdf_json(const std::string& pdf) {
    std::vector<std::string> args = {"qpdf", "--json", pdf};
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

void BM_QpdfJson(benchmark::State& state) {
    (void)file_bytes();
    const std::string pdf = file_path().string();
    for (auto _ : state) {
        if (!qpdf_json(pdf)) state.SkipWithError("qpdf failed");
    }
}
BENCHMARK(BM_QpdfJson)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EraseInk(benchmark::State& state) {
    // A wave of 2,000 points and an eraser path of 100 points crossing it.
    std::string ink;
    for (int i = 0; i < 2000; ++i)
        ink += std::to_string(50 + i / 4) + "." + std::to_string(i % 4 * 25) + " " +
               std::to_string(400 + (i % 40) * 2) + " ";
    const std::string bytes = pdf_of({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Ink /Rect [0 0 612 792] /C [0 0 1] /InkList [[" + ink + "]] >>",
    });
    auto base = open(bytes);
    if (!base) {
        state.SkipWithError("does not open");
        return;
    }
    std::vector<quorvant_annot::Point> eraser;
    for (int i = 0; i < 100; ++i)
        eraser.emplace_back(100 + i * 3.0, 380 + (i % 10) * 10.0);
    const quorvant_annot::Meta meta{"", "D:20260102030405Z"};
    for (auto _ : state) {
        state.PauseTiming();
        Document doc = base->clone();
        state.ResumeTiming();
        auto erased = quorvant_annot::modify::erase_ink(doc, 0, 0, eraser, 2, meta);
        if (!erased) state.SkipWithError("erase failed");
        benchmark::DoNotOptimize(erased);
    }
}
BENCHMARK(BM_EraseInk)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove(file_path(), ec);
    return 0;
}
