// qv-bench words [--tables] [--images] [--password PW] FILE...
// Runs the engine's word-counting run over every page (the word count dialog's work) and prints
// pages=N words=N ms=T; the page count is read before the clock starts, as the dialog has it.
#if defined(QV_HAVE_QUORVANT_ENGINE) && defined(QV_HAVE_QUORVANT_RENDER)

#include <atomic>

#include "bench.hpp"
#include "quorvant_engine/word_count.hpp"
#include "quorvant_render/page_renderer.hpp"

namespace qv_bench {
namespace {

namespace wc = quorvant_engine::word_count;

std::optional<std::string> words_file(const Args& args, const std::string& file, Fields& fields) {
    auto bytes = read_file_bytes(file);
    if (!bytes) return "cannot read the file";
    wc::Run run;
    run.source.bytes = bytes;
    if (auto pw = args.get("--password")) run.source.config.password = std::make_shared<const std::string>(*pw);
    {
        auto parsed = quorvant_render::raster::parse(bytes, run.source.config.password.get());
        if (!parsed) return "the document could not be parsed";
        run.source.page_count = quorvant_render::raster::page_count(*parsed);
    }
    run.page_count = run.source.page_count;
    for (std::uint64_t i = 0; i < run.page_count; ++i) run.pages.push_back(i);
    run.options.tables = args.has("--tables");
    run.options.images = args.has("--images");
    std::atomic<std::uint64_t> progress{0};
    std::atomic<bool> cancel{false};
    run.progress = &progress;
    run.cancel = &cancel;
    const auto start = now_ms();
    const auto report = wc::count(run);
    const auto ms = now_ms() - start;
    if (!report) return report.error();
    fields.emplace_back("pages", std::to_string(report->pages.size()));
    fields.emplace_back("words", std::to_string(report->totals.words));
    fields.emplace_back("ms", std::to_string(static_cast<long>(ms)));
    return std::nullopt;
}

const Registrar kWords{{.name = "words",
                        .usage = "[--tables] [--images] [--password PW] FILE...",
                        .valued_options = {"--password"},
                        .run_file = words_file,
                        .report_rss = true}};

}  // namespace
}  // namespace qv_bench

#endif
