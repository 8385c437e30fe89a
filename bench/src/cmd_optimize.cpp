// `qv-bench optimize [--preset standard|mobile] [--password P] [--out DIR] FILE...`: opens each
// file as the window does, runs the engine's optimize job with the preset's options (Standard by
// default) and writes the bytes to a file: in DIR under the input's name, or a temporary file
// removed afterwards. The time covers opening, the job and the write; `images` counts the images
// the job replaced.

#include <fmt/core.h>

#include <filesystem>
#include <fstream>

#include "bench.hpp"

#ifdef QV_HAVE_QUORVANT_ENGINE
#include <unistd.h>

#include "quorvant_engine/optimize_job.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_optimize/types.hpp"

namespace qv_bench {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> optimize_file(const Args& args, const std::string& file,
                                         Fields& fields) {
    auto kind = quorvant_optimize::Preset::Kind::Standard;
    if (auto p = args.get("--preset")) {
        if (*p == "mobile")
            kind = quorvant_optimize::Preset::Kind::Mobile;
        else if (*p != "standard")
            return "--preset takes standard or mobile";
    }
    const auto options = quorvant_optimize::Preset{kind}.options();
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    const double start = now_ms();
    quorvant_engine::Session session;
    std::optional<std::string> password;
    if (auto p = args.get("--password")) password = *p;
    auto id = session.open(fs::path(file).filename().string(), {}, buf, password);
    if (!id) return id.error().message();
    auto job = quorvant_engine::optimizing::optimize_job(session, *id, *options, {});
    if (!job) return job.error().message();
    auto out = std::move(*job).work([](const auto&) { return true; });
    if (!out) return out.error().message();

    fs::path target;
    bool temporary = false;
    if (auto dir = args.get("--out")) {
        target = fs::path(*dir) / fs::path(file).filename();
    } else {
        target = fs::temp_directory_path() / fmt::format("qv-bench-optimize-{}.pdf", getpid());
        temporary = true;
    }
    {
        std::ofstream stream(target, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(out->bytes->data()),
                     static_cast<std::streamsize>(out->bytes->size()));
        if (!stream) return "cannot write " + target.string();
    }
    const double end = now_ms();
    if (temporary) fs::remove(target);
    const auto& r = out->report;
    fields.emplace_back("bytes_in", std::to_string(buf->size()));
    fields.emplace_back("bytes_out", std::to_string(out->bytes->size()));
    fields.emplace_back("images", std::to_string(r.images_resampled + r.images_recompressed));
    // Images the run would have changed but left as they were, by why.
    static constexpr const char* kSkipNames[quorvant_optimize::kImageSkips] = {
        "colour_space", "decode", "mask", "bits", "filter", "too_large", "soft_mask", "unreadable"};
    for (std::size_t k = 0; k < quorvant_optimize::kImageSkips; ++k)
        if (r.images_skipped[k] > 0)
            fields.emplace_back(std::string("skipped_") + kSkipNames[k], std::to_string(r.images_skipped[k]));
    fields.emplace_back("ms", fmt::format("{:.1f}", end - start));
    return std::nullopt;
}

const Registrar kOptimize{{.name = "optimize",
                           .usage = "[--preset standard|mobile] [--password P] [--out DIR] FILE...",
                           .valued_options = {"--preset", "--password", "--out"},
                           .run_file = optimize_file,
                           .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
