// `qv-bench export-workflow --kind image|text|all-images [--dpi D] [--format png|jpeg|tiff]
// --out DIR FILE...`: the Export screen's job as the window runs it on its thread
// (export_ui::run), headless: the file opened in a session, its snapshot taken, every page
// chosen, the files written into DIR. Prints pages=N ms=T (the job alone, from the snapshot to
// its sentence) and the sentence's first word.
//
// Built into the program qv-bench-app, which qv-bench runs for this subcommand.

#include "bench.hpp"

#include <fmt/format.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <string>

#include "quorvant_engine/session.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_ui/state/dialog.hpp"
#include "quorvant_ui/workflows/export_ui.hpp"
#include "quorvant_ui/workflows/files.hpp"

namespace qv_bench {
namespace {

namespace eu = quorvant_ui::workflows::export_ui;
using quorvant_ui::state::ExportKind;

std::optional<std::string> export_workflow(const Args& args, const std::string& file, Fields& fields) {
    const std::string kind = args.get("--kind").value_or("image");
    const std::string format = args.get("--format").value_or("png");
    const auto out = args.get("--out");
    if (!out) return "--out DIR is needed";
    double dpi = 150;
    if (auto text = args.get("--dpi")) {
        auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), dpi);
        if (ec != std::errc() || end != text->data() + text->size()) return "--dpi takes a number";
    }
    auto bytes = read_file_bytes(file);
    if (!bytes) return "cannot read the file";
    quorvant_engine::Session session;
    auto id = session.open(std::filesystem::path(file).filename().string(), file, bytes, std::nullopt);
    if (!id) return "cannot open the file";
    const auto* doc = *session.find(*id);

    const auto start = now_ms();
    eu::ExportJob job;
    job.source = quorvant_engine::export_job::export_source(*doc);
    job.stem = quorvant_ui::workflows::files::export_stem(doc->name);
    job.pages.resize(job.source.page_count);
    for (std::uint64_t i = 0; i < job.pages.size(); ++i) job.pages[i] = i;
    job.kind = kind == "text" ? ExportKind::Text : kind == "all-images" ? ExportKind::AllImages : ExportKind::Image;
    job.resolution = dpi;
    job.format = format == "jpeg" ? eu::kJpeg : format == "tiff" ? eu::kTiff : eu::kPng;
    job.folder = *out;
    job.folder_text = *out;
    job.images = session.services().exporting;
    const std::string sentence = eu::run(job);
    const auto ms = now_ms() - start;
    if (sentence.starts_with("Export stopped")) return sentence;
    fields.emplace_back("pages", std::to_string(job.pages.size()));
    fields.emplace_back("ms", fmt::format("{:.1f}", ms));
    fields.emplace_back("result", fmt::format("\"{}\"", sentence));
    return std::nullopt;
}

const Registrar kExportWorkflow{{.name = "export-workflow",
                                 .usage = "--kind image|text|all-images [--dpi D] [--format "
                                          "png|jpeg|tiff] --out DIR FILE...",
                                 .valued_options = {"--kind", "--format", "--dpi", "--out"},
                                 .run_file = export_workflow,
                                 .report_rss = true}};

}  // namespace
}  // namespace qv_bench
