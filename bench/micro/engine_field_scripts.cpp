// One fill-in edit through the session, with the field scripts it runs on the JavaScript host.
//
//   bench_engine_field_scripts [--benchmark_filter=...]
//
// BM_FillInScripted fills the first field of a generated form of 200 text fields, 100 of which
// have a custom calculate script reading that field and a custom format script, under a
// document-level script of about 20 KiB: one edit runs 100 calculations and their formats, each
// on a fresh interpreter after the document-level script. BM_FillIn160F fills N.REM1 of
// pdfjs/160F-2019.pdf (standard AF scripts only). Each iteration applies one edit; undoing it
// is left out of the time. process_cpu_ms is the CPU time of all threads for one edit; the wall
// time also holds the starts of the scripts' threads, which wait for a free processor on a
// busy machine.

#include "quorvant_engine/session.hpp"

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quorvant_engine;
using quorvant_forms::FieldValue;

std::filesystem::path corpus(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / rel;
}

// The CPU time of every thread of the process, in milliseconds: the scripts run on threads
// of their own, which the benchmark's CPU column leaves out.
double process_cpu() {
    timespec t{};
    (void)clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A PDF written out by hand with its cross-reference table.
std::string generated_form() {
    std::vector<std::string> objects;
    std::string field_refs;
    std::string doc_script;
    while (doc_script.size() < 20 * 1024)
        doc_script += "function helper" + std::to_string(doc_script.size()) +
                      "(a, b) { var s = 0; for (var i = 0; i < 3; ++i) s += a * i + b; return s; }\\n";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R /Names << /JavaScript << /Names "
                      "[(lib) << /S /JavaScript /JS (" + doc_script + ") >>] >> >> >>");
    objects.push_back("<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    objects.push_back("");  // the form, below
    objects.push_back("");  // the page, below
    std::string annots;
    for (int i = 0; i < 200; ++i) {
        const int num = 5 + i;
        const double x = (i % 10) * 55.0;
        const double y = (i / 10) * 35.0;
        std::string aa;
        if (i >= 100)
            aa = " /AA << /C << /S /JavaScript /JS (event.value = Number(this.getField\\(\"f0\"\\).value) + " +
                 std::to_string(i) + ";) >> /F << /S /JavaScript /JS (event.value = \"#\" + event.value;) >> >>";
        objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(i) +
                          ") /DA (/Helv 10 Tf 0 g) /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                          std::to_string(x + 50) + " " + std::to_string(y + 20) + "] /P 4 0 R" + aa + " >>");
        field_refs += std::to_string(num) + " 0 R ";
        annots += std::to_string(num) + " 0 R ";
    }
    std::string co;
    for (int i = 100; i < 200; ++i) co += std::to_string(5 + i) + " 0 R ";
    objects[2] = "<< /Fields [" + field_refs + "] /CO [" + co + "] /DA (/Helv 0 Tf 0 g) >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj " + objects[i] + " endobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const auto o : offsets) {
        std::string n = std::to_string(o);
        out += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    out += "trailer << /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void fill_repeatedly(benchmark::State& state, const std::string& bytes, const std::string& field) {
    Session session;
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto id = session.open("bench.pdf", std::nullopt, shared, std::nullopt);
    if (!id) {
        state.SkipWithError("the form did not open");
        return;
    }
    int n = 0;
    double process_cpu_ms = 0;
    for (auto _ : state) {
        const double cpu_before = process_cpu();
        auto applied = session.apply(*id, edit::FillIn{field, FieldValue::Text{std::to_string(1000 + n++)}});
        if (!applied) {
            state.SkipWithError(applied.error().message().c_str());
            return;
        }
        process_cpu_ms += process_cpu() - cpu_before;
        state.PauseTiming();
        (void)session.undo(*id);
        (void)session.take_js_output(*id);
        state.ResumeTiming();
    }
    state.counters["process_cpu_ms"] =
        benchmark::Counter(process_cpu_ms, benchmark::Counter::kAvgIterations);
}

void BM_FillInScripted(benchmark::State& state) { fill_repeatedly(state, generated_form(), "f0"); }
BENCHMARK(BM_FillInScripted)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillIn160F(benchmark::State& state) {
    std::ifstream in(corpus("pdfjs/160F-2019.pdf"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        state.SkipWithError("pdfjs/160F-2019.pdf is missing");
        return;
    }
    fill_repeatedly(state, bytes, "N.REM1");
}
BENCHMARK(BM_FillIn160F)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
