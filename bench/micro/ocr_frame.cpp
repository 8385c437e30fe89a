// Text recognition's share of a frame, and of a page job: poll_ocr while a page job runs (its
// worker held at the recognizer's loading), scan_to_read on a 1,000-page scan whose current page
// was already looked at, and the page job of a 10-page scan against Session's own recognition of
// the same pages on the calling thread (the system recognizer; the ratio is the job's overhead:
// its thread, the measuring on a copy, the poll and the frame's apply).

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/ocr.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ocr/ocr.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/workflows/ocr_ui.hpp"

namespace {

using quorvant_ui::app::QuorvantApp;
namespace ou = quorvant_ui::workflows::ocr_ui;

std::string corpus_file(const std::string& name) {
#ifdef QV_CORPUS_DIR
    return std::string(QV_CORPUS_DIR) + "/" + name;
#else
    return "../shared/corpus/" + name;
#endif
}

// `n` pages of 612 × 792, each covered by one shared picture.
std::string scan_pdf(std::size_t n) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> at;
    auto obj = [&](const std::string& body) {
        at.push_back(out.size());
        out += std::to_string(at.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::string kids;
    for (std::size_t i = 0; i < n; ++i) kids += std::to_string(5 + 2 * i) + " 0 R ";
    obj("<< /Type /Catalog /Pages 2 0 R >>");
    obj("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    obj("<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length 64 >>\nstream\n" + std::string(64, '\xFF') + "\nendstream");
    const std::string content = "q 612 0 0 792 0 0 cm /Im0 Do Q";
    obj("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    for (std::size_t i = 0; i < n; ++i) {
        obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 3 0 R >> >> "
            "/Contents 4 0 R >>");
        obj("<< >>");  // keeps the numbering of two objects a page
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(at.size() + 1) + "\n0000000000 65535 f \n";
    char line[24];
    for (const auto off : at) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer << /Size " + std::to_string(at.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

quorvant_engine::doc_state::Bytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// A recognizer loading that waits until the benchmark ends.
struct Held {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void release() {
        {
            std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
    }
};

void BM_PollRunningJob(benchmark::State& state) {
    QuorvantApp app;
    (void)app.open_bytes_with_focus("scan.pdf", bytes_of(scan_pdf(10)), true);
    auto held = std::make_shared<Held>();
    ou::state(app).load_engine = [held]() -> quorvant_core::Result<std::shared_ptr<const quorvant_ocr::Ocr>, std::string> {
        std::unique_lock lock(held->m);
        held->cv.wait(lock, [&] { return held->open; });
        return std::unexpected(std::string("stopped"));
    };
    app.start_ocr();
    for (auto _ : state) app.poll_ocr();
    held->release();
    while (ou::state(app).ocr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        app.poll_ocr();
    }
}
BENCHMARK(BM_PollRunningJob)->Unit(benchmark::kMicrosecond);

void BM_ScanToReadChecked(benchmark::State& state) {
    QuorvantApp app;
    (void)app.open_bytes_with_focus("long.pdf", bytes_of(scan_pdf(1000)), true);
    app.tool = quorvant_ui::state::ActiveTool{quorvant_ui::state::ActiveTool::Kind::EditText, 0};
    auto& view = app.docs.at(0);
    view.page = 500;
    view.auto_ocr_checked[500] = app.tab_document(0)->changes;
    for (auto _ : state) app.scan_to_read();
    if (ou::state(app).ocr) state.SkipWithError("the checked page was handed over");
}
BENCHMARK(BM_ScanToReadChecked)->Unit(benchmark::kMicrosecond);

// Ten copies of tracemonkey's first page scanned at 300 dpi, made once with the poppler and
// img2pdf tools; empty when they are missing.
const std::string& ten_page_scan() {
    static const std::string bytes = [] {
        const std::string dir = (std::filesystem::temp_directory_path() / "qv-bench-ocr-frame").string();
        std::filesystem::create_directories(dir);
        const std::string pdf = dir + "/scan10.pdf";
        if (!std::filesystem::exists(pdf)) {
            const std::string cmd = "pdftoppm -r 300 -f 1 -l 1 -png -singlefile '" +
                                    corpus_file("pdfjs/tracemonkey.pdf") + "' '" + dir + "/page' && img2pdf --imgsize 300dpi";
            std::string pages;
            for (int i = 0; i < 10; ++i) pages += " '" + dir + "/page.png'";
            if (std::system((cmd + pages + " -o '" + pdf + "'").c_str()) != 0) return std::string();
        }
        std::ifstream in(pdf, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    }();
    return bytes;
}

void BM_PageJobTenPages(benchmark::State& state) {
    const std::string& scan = ten_page_scan();
    if (scan.empty() || !quorvant_engine::ocr::available()) {
        state.SkipWithError("no scan or no recognizer");
        return;
    }
    (void)quorvant_engine::ocr::engine();  // loaded once, outside the timing
    for (auto _ : state) {
        state.PauseTiming();
        QuorvantApp app;
        (void)app.open_bytes_with_focus("scan.pdf", bytes_of(scan), true);
        state.ResumeTiming();
        app.start_ocr();
        while (ou::state(app).ocr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            app.poll_ocr();
        }
    }
}
BENCHMARK(BM_PageJobTenPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SessionRecognizeTenPages(benchmark::State& state) {
    const std::string& scan = ten_page_scan();
    if (scan.empty() || !quorvant_engine::ocr::available()) {
        state.SkipWithError("no scan or no recognizer");
        return;
    }
    (void)quorvant_engine::ocr::engine();
    for (auto _ : state) {
        state.PauseTiming();
        QuorvantApp app;
        (void)app.open_bytes_with_focus("scan.pdf", bytes_of(scan), true);
        state.ResumeTiming();
        quorvant_engine::ocr::OcrSettings settings;
        settings.skip_pages_with_text = true;
        auto done = quorvant_engine::ocr::recognize_text(app.session, app.docs.at(0).doc, {}, settings);
        if (!done) state.SkipWithError(done.error().c_str());
    }
}
BENCHMARK(BM_SessionRecognizeTenPages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
