// The time an autosave holds the frame (the engine's bytes of the changed document, both files
// written and flushed), beside copying the same bytes with cp and sync, for a 100-page manual
// of the corpus and a generated 1,000-page file. QV_CORPUS_DIR names the corpus folder.

#include <benchmark/benchmark.h>

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/persist/recovery.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using quorvant_ui::app::QuorvantApp;

fs::path temp_folder() {
    std::string tmpl = (fs::temp_directory_path() / "qv-bench-autosave-XXXXXX").string();
    return ::mkdtemp(tmpl.data());
}

// A PDF of `n` pages, each with a little text, with a correct cross-reference table.
std::string generated(int n) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    auto obj = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    obj("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    obj("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < n; ++i) {
        obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
            ">> >> /Contents " +
            std::to_string(5 + 2 * i) + " 0 R >>");
        const std::string text = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET";
        obj("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer << /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

fs::path source_file(int which, const fs::path& dir) {
    const fs::path target = dir / "doc.pdf";
    if (which == 0) {
        const char* corpus = std::getenv("QV_CORPUS_DIR");
        fs::copy_file(fs::path(corpus ? corpus : "../shared/corpus") / "perf/pdf-spec-1-100.pdf",
                      target, fs::copy_options::overwrite_existing);
    } else {
        std::ofstream(target, std::ios::binary) << generated(1000);
    }
    return target;
}

void Autosave(benchmark::State& state) {
    const fs::path dir = temp_folder();
    const fs::path file = source_file(static_cast<int>(state.range(0)), dir);
    QuorvantApp app;
    app.open_path(file.string());
    if (app.docs.empty()) {
        state.SkipWithError("the document did not open");
        return;
    }
    app.enable_recovery(quorvant_ui::persist::recovery::RecoveryStore(dir / "Recovery"));
    std::int64_t degrees = 90;
    for (auto _ : state) {
        state.PauseTiming();
        (void)app.apply_edit(quorvant_engine::edit::RotatePages{{0}, degrees});
        degrees = degrees == 90 ? -90 : 90;
        state.ResumeTiming();
        app.autosave_now();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(file)));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void CopyAndSync(benchmark::State& state) {
    const fs::path dir = temp_folder();
    const fs::path file = source_file(static_cast<int>(state.range(0)), dir);
    const std::string command = "cp '" + file.string() + "' '" + (dir / "copy.pdf").string() +
                                "' && sync '" + (dir / "copy.pdf").string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace

BENCHMARK(Autosave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CopyAndSync)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
