// `qv-bench ocr [--dpi D] FILE...`: makes each file searchable as the action step does
// (Session::recognize_text, all pages, the default settings but the dpi) and prints the time,
// the words added, and the share of it spent rendering: the same job run again with a
// recognizer that reads nothing, so that only the page renders (and the copy of their pixels
// the recognizer makes) are left. The models are loaded before the clock starts, as a running
// program keeps them.

#include <fmt/core.h>

#include <charconv>
#include <filesystem>

#include "bench.hpp"

#ifdef QV_HAVE_QUORVANT_ENGINE
#include "quorvant_engine/ocr.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ocr/ocr.hpp"

namespace qv_bench {
namespace {

namespace ocr = quorvant_engine::ocr;

std::optional<std::string> ocr_file(const Args& args, const std::string& file, Fields& fields) {
    ocr::OcrSettings settings;
    if (auto d = args.get("--dpi")) {
        int dpi = 0;
        const auto [end, ec] = std::from_chars(d->data(), d->data() + d->size(), dpi);
        if (ec != std::errc() || end != d->data() + d->size() || dpi < 1) return "--dpi wants a whole number";
        settings.dpi = static_cast<float>(dpi);
    }
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    auto engine = ocr::engine();
    if (!engine) return engine.error();

    quorvant_engine::Session session;
    const double start = now_ms();
    auto id = session.open(std::filesystem::path(file).filename().string(), {}, buf, std::nullopt);
    if (!id) return id.error().message();
    auto results = ocr::recognize_text(session, *id, {}, settings);
    if (!results) return results.error();
    const double end = now_ms();
    std::size_t words = 0, pages = 0;
    for (const auto& p : *results) {
        words += p.words.size();
        pages += p.note ? 0 : 1;
    }

    // The renders alone, on a fresh copy of the file.
    quorvant_engine::Session again;
    auto second = again.open("again.pdf", {}, buf, std::nullopt);
    if (!second) return second.error().message();
    const auto blind = quorvant_ocr::Ocr::with_lines(
        [](auto, auto, auto, auto) { return std::vector<quorvant_ocr::Line>{}; });
    const double render_start = now_ms();
    auto job = ocr::ocr_job(again, *second, {}, settings);
    if (!job) return "no job";
    const auto rendered = ocr::run_job(blind, *job);
    const double render_end = now_ms();

    const double total = end - start;
    fields.emplace_back("pages", std::to_string(results->size()));
    fields.emplace_back("recognized", std::to_string(pages));
    fields.emplace_back("words", std::to_string(words));
    fields.emplace_back("ms", fmt::format("{:.1f}", total));
    fields.emplace_back("render_ms", fmt::format("{:.1f}", render_end - render_start));
    fields.emplace_back("render_share", fmt::format("{:.3f}", total > 0 ? (render_end - render_start) / total : 0.0));
    return std::nullopt;
}

const Registrar kOcr{{.name = "ocr",
                      .usage = "[--dpi D] FILE...",
                      .valued_options = {"--dpi"},
                      .run_file = ocr_file,
                      .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
