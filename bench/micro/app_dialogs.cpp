// The dialog host per frame: with nothing pending (the pass with and without the host, so the
// host's share is the difference), with the Properties dialog open on a 100-page document
// (its drafts and footer, and one frame of each tab, the Custom tab holding 256 entries), and
// the first frame of the dialog on a long document, drafts and revision scan included; the
// JavaScript Console with 10 and 100,000 output lines, and the Action Wizard's list with 50
// user actions; the PDF/A dialog with 40 findings listed on a document that declares its
// identification in a 1 MiB packet; the page marks dialog's watermark and header-and-footer
// kinds with their preview on a 100-page document, once the preview's thumbnail exists. CPU time
// per frame.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <chrono>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/dialog_host.hpp"
#include "quorvant_ui/workflows/optimize_run.hpp"
#include "quorvant_ui/workflows/space_audit.hpp"

namespace {

namespace qt = quorvant_toolkit;
using quorvant_ui::app::QuorvantApp;

std::string corpus_file(const std::string& name) {
#ifdef QV_CORPUS_DIR
    return std::string(QV_CORPUS_DIR) + "/" + name;
#else
    return "../shared/corpus/" + name;
#endif
}
std::string spec_file() { return corpus_file("perf/pdf-spec-1-100.pdf"); }

// The app with `file` open, or an error text.
std::optional<std::string> open_into(QuorvantApp& app, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "no file " + file;
    const std::string data{std::istreambuf_iterator<char>(in), {}};
    auto opened = app.open_bytes_with_focus(
        std::filesystem::path(file).filename().string(),
        std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end()), true);
    if (!opened) return opened.error();
    return std::nullopt;
}

void pass(benchmark::State& state, bool host) {
    QuorvantApp app;
    qt::Harness h([&](qt::Ui& ui) {
        if (host) quorvant_ui::dialogs::show(app, ui.ctx());
    });
    h.run(3);
    for (auto _ : state) benchmark::DoNotOptimize(&h.step());
}
void BM_EmptyPass(benchmark::State& state) { pass(state, false); }
void BM_ShowNothingPending(benchmark::State& state) { pass(state, true); }
BENCHMARK(BM_EmptyPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowNothingPending)->Unit(benchmark::kMicrosecond);

void BM_PropertiesOpen(benchmark::State& state) {
    const std::string file = spec_file();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        state.SkipWithError(("no file " + file).c_str());
        return;
    }
    const std::string data{std::istreambuf_iterator<char>(in), {}};
    QuorvantApp app;
    auto opened = app.open_bytes_with_focus(
        "pdf-spec-1-100.pdf", std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end()),
        true);
    if (!opened) {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    app.dialog = quorvant_ui::state::Dialog::properties(quorvant_ui::state::PropsTab::Description);
    qt::Harness h([&](qt::Ui& ui) { quorvant_ui::dialogs::show(app, ui.ctx()); }, {1440, 920});
    h.run(3);
    app.info_draft->values[0] += " (draft)";  // the footer then offers OK
    for (auto _ : state) benchmark::DoNotOptimize(&h.step());
    if (!app.dialog) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_PropertiesOpen)->Unit(benchmark::kMicrosecond);

using quorvant_ui::state::PropsTab;

void BM_PropertiesTab(benchmark::State& state) {
    const auto tab = static_cast<PropsTab>(state.range(0));
    QuorvantApp app;
    if (auto failed = open_into(app, spec_file())) {
        state.SkipWithError(failed->c_str());
        return;
    }
    app.dialog = quorvant_ui::state::Dialog::properties(tab);
    qt::Harness h([&](qt::Ui& ui) { quorvant_ui::dialogs::show(app, ui.ctx()); }, {1440, 920});
    h.run(3);
    if (!app.custom_draft) {
        state.SkipWithError("no drafts");
        return;
    }
    if (tab == PropsTab::Custom) {
        auto& entries = app.custom_draft->draft.entries;
        for (int i = static_cast<int>(entries.size()); i < 256; ++i) {
            entries.emplace_back("Key" + std::to_string(i), "A value of entry " + std::to_string(i));
        }
    }
    h.run(2);
    for (auto _ : state) benchmark::DoNotOptimize(&h.step());
    if (!app.dialog) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_PropertiesTab)
    ->ArgName("tab")
    ->DenseRange(0, 6)
    ->Unit(benchmark::kMicrosecond);

// From the dialog being asked for to its first frame drawn, on the long corpus document: the
// drafts are made again each time, the Advanced tab scans the file for its revisions and the
// Space Audit tab walks and measures every object.
void BM_PropertiesFirstFrameLong(benchmark::State& state) {
    const auto tab = static_cast<PropsTab>(state.range(0));
    QuorvantApp app;
    if (auto failed = open_into(app, corpus_file("long/pgfmanual.pdf"))) {
        state.SkipWithError(failed->c_str());
        return;
    }
    qt::Harness h([&](qt::Ui& ui) { quorvant_ui::dialogs::show(app, ui.ctx()); }, {1440, 920});
    h.run(3);
    for (auto _ : state) {
        state.PauseTiming();
        app.dialog.reset();
        app.info_draft.reset();
        app.view_draft.reset();
        app.custom_draft.reset();
        h.ctx().memory().clear_temp();
        h.step();
        state.ResumeTiming();
        app.dialog = quorvant_ui::state::Dialog::properties(tab);
        benchmark::DoNotOptimize(&h.step());
    }
    if (!app.dialog) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_PropertiesFirstFrameLong)
    ->ArgName("tab")
    ->Arg(static_cast<int>(PropsTab::Description))
    ->Arg(static_cast<int>(PropsTab::Advanced))
    ->Arg(static_cast<int>(PropsTab::SpaceAudit))
    ->Unit(benchmark::kMillisecond);

// The console draws only the output rows in view: a long session costs no more per frame.
void BM_JsConsoleOpen(benchmark::State& state) {
    QuorvantApp app;
    if (auto failed = open_into(app, spec_file())) {
        state.SkipWithError(failed->c_str());
        return;
    }
    for (std::int64_t i = 0; i < state.range(0); ++i)
        app.js_console.output.push_back("console line " + std::to_string(i) + " of the session");
    app.dialog = quorvant_ui::state::Dialog(quorvant_ui::state::DialogKind::JsConsole);
    qt::Harness h([&](qt::Ui& ui) { quorvant_ui::dialogs::show(app, ui.ctx()); }, {1440, 920});
    h.run(3);
    for (auto _ : state) benchmark::DoNotOptimize(&h.step());
    if (!app.dialog) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_JsConsoleOpen)->ArgName("lines")->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ActionWizardList(benchmark::State& state) {
    QuorvantApp app;
    for (int i = 0; i < 50; ++i) {
        quorvant_engine::actions::Action a;
        a.name = "Saved action " + std::to_string(i);
        a.description = "One of the user's own actions";
        a.steps = quorvant_engine::actions::Step::all();
        app.saved_actions.push_back(std::move(a));
    }
    app.action_wizard.selected = "Saved action 7";
    app.dialog = quorvant_ui::state::Dialog(quorvant_ui::state::DialogKind::ActionWizard);
    qt::Harness h([&](qt::Ui& ui) { quorvant_ui::dialogs::show(app, ui.ctx()); }, {1440, 920});
    h.run(3);
    for (auto _ : state) benchmark::DoNotOptimize(&h.step());
    if (!app.dialog) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_ActionWizardList)->Unit(benchmark::kMicrosecond);


// The PDF/A dialog's frame: 40 findings listed, and a document whose 1 MiB metadata packet
// declares PDF/A-2b and PDF/UA-1 (read once, then kept until the document changes).
void BM_PdfaDialog(benchmark::State& state) {
    std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/"
                      "22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/"
                      "pdfa/ns/id/\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\" pdfaid:part=\"2\" "
                      "pdfaid:conformance=\"B\" pdfuaid:part=\"1\"><x:note>";
    while (xmp.size() < (1u << 20)) xmp += "padding text of the packet ";
    xmp += "</x:note></rdf:Description></rdf:RDF></x:xmpmeta>";
    const std::string head = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>\nendobj\n"
                             "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                             "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\nendobj\n";
    std::string pdf = head + "4 0 obj\n<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) +
                      " >>\nstream\n" + xmp + "\nendstream\nendobj\n";
    const std::size_t xref = pdf.size();
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    QuorvantApp app;
    auto opened = app.open_bytes_with_focus(
        "declared.pdf", std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end()), true);
    if (!opened) {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    std::vector<quorvant_preflight::Issue> issues;
    for (std::size_t i = 0; i < 40; ++i)
        issues.push_back({"6.3.2", "A {} annotation isn't set to print, or is hidden", std::string("Widget"), i,
                          i % 2 == 0});
    app.pdfa.report = issues;
    app.dialog = quorvant_ui::state::Dialog(quorvant_ui::state::DialogKind::PdfA);
    qt::Harness h([&](qt::Ui& ui) { quorvant_ui::dialogs::show(app, ui.ctx()); }, {1440, 920});
    h.run(3);
    if (!app.pdfa.declared.part) {
        state.SkipWithError("the packet declares nothing");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(&h.step());
    if (!app.dialog) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_PdfaDialog)->Unit(benchmark::kMicrosecond);

void marks(benchmark::State& state, quorvant_ui::state::MarkKind kind) {
    QuorvantApp app;
    if (auto failed = open_into(app, spec_file())) {
        state.SkipWithError(failed->c_str());
        return;
    }
    auto& d = app.marks_draft;
    d.watermark.text = "CONFIDENTIAL";
    d.header_footer.texts[1] = "Quarterly report";
    d.header_footer.texts[4] = "Page <<1>> of <<n>>";
    d.header_footer.shrink = true;
    app.dialog = quorvant_ui::state::Dialog::marks(kind);
    qt::Harness h([&](qt::Ui& ui) { quorvant_ui::dialogs::show(app, ui.ctx()); }, {1440, 920});
    h.run(3);
    // The view's thumbnail of the page shown, as the view's render plan leaves it.
    auto& thumb = app.docs[0].render.thumbs[static_cast<std::uint32_t>(app.docs[0].page)];
    thumb.tex.id = 1;
    thumb.tex.width = 150;
    thumb.tex.height = 194;
    h.run(2);
    for (auto _ : state) benchmark::DoNotOptimize(&h.step());
    if (!app.dialog) state.SkipWithError("the dialog closed");
}
void BM_MarksWatermark(benchmark::State& state) { marks(state, quorvant_ui::state::MarkKind::Watermark); }
void BM_MarksHeaderFooter(benchmark::State& state) { marks(state, quorvant_ui::state::MarkKind::HeaderFooter); }
BENCHMARK(BM_MarksWatermark)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarksHeaderFooter)->Unit(benchmark::kMicrosecond);

// The PDF Optimizer with each of its four sections shown, and the Space Audit dialog once its
// rows are in, on pdf-spec-1-100.pdf: a frame each. The audit's own measuring runs before the
// loop and is reported apart (its first frame until the rows arrive).
void BM_OptimizerSection(benchmark::State& state) {
    QuorvantApp app;
    if (auto failed = open_into(app, spec_file())) {
        state.SkipWithError(failed->c_str());
        return;
    }
    app.optimizer->draft.section = static_cast<std::uint8_t>(state.range(0));
    app.dialog = quorvant_ui::state::Dialog(quorvant_ui::state::DialogKind::Optimize);
    qt::Harness h([&](qt::Ui& ui) { quorvant_ui::dialogs::show(app, ui.ctx()); }, {1440, 920});
    h.run(3);
    for (auto _ : state) benchmark::DoNotOptimize(&h.step());
    if (!app.dialog) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_OptimizerSection)->ArgName("section")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_SpaceAuditDialog(benchmark::State& state) {
    QuorvantApp app;
    if (auto failed = open_into(app, spec_file())) {
        state.SkipWithError(failed->c_str());
        return;
    }
    qt::Harness h([&](qt::Ui& ui) { quorvant_ui::dialogs::show(app, ui.ctx()); }, {1440, 920});
    h.run(2);
    app.dialog = quorvant_ui::state::Dialog(quorvant_ui::state::DialogKind::AuditSpace);
    const auto started = std::chrono::steady_clock::now();
    app.refresh_space_audit();
    int frames = 0;
    while (!(app.space_audit->rows_key && app.space_audit->rows_key == app.space_audit->asked) && frames < 20000) {
        h.step();
        app.doc_jobs_step(h.ctx());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++frames;
    }
    const double measured = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (!app.space_audit->rows_key) {
        state.SkipWithError("the audit did not answer");
        return;
    }
    h.run(3);
    for (auto _ : state) benchmark::DoNotOptimize(&h.step());
    state.counters["measuring_ms"] = measured;
    if (!app.dialog) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_SpaceAuditDialog)->Unit(benchmark::kMicrosecond);

// One poll of a running optimize job: a lock, a copy of the stage, the progress line.
void BM_PollOptimize(benchmark::State& state) {
    namespace ou = quorvant_ui::workflows::optimize_ui;
    QuorvantApp app;
    if (auto failed = open_into(app, spec_file())) {
        state.SkipWithError(failed->c_str());
        return;
    }
    auto record = std::make_shared<quorvant_core::Guarded<ou::OptimizeProgress>>();
    record->with_lock([](ou::OptimizeProgress& p) {
        p.stage = {quorvant_engine::optimizing::OptimizeStage::Kind::Image, 41, 180};
    });
    app.optimizer->job = ou::RunningJob{record, app.docs.front().doc, ou::kOptimized};
    for (auto _ : state) {
        app.poll_optimize();
        benchmark::DoNotOptimize(app.progress);
    }
    if (!app.optimizer->job) state.SkipWithError("the job ended");
    app.optimizer->job.reset();
}
BENCHMARK(BM_PollOptimize)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
