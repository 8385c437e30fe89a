// `qv-bench inspect [--password P] FILE...`: inspects each file as the engine does when it opens
// one, and tells which reading of the structure served.

#include <fmt/core.h>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_RENDER)
#include "quorvant_render/inspect_core.hpp"

namespace qv_bench {
namespace {

namespace core = quorvant_render::inspect::core;

std::optional<std::string> inspect_file(const Args& args, const std::string& file, Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    const double start = now_ms();
    core::Pass pass = core::Pass::Base;
    auto info = core::inspect(buf, args.get("--password"), &pass);
    const double ms = now_ms() - start;
    if (!info) return info.error().message();
    fields.emplace_back("pages", std::to_string(info->pages.size()));
    fields.emplace_back("pass", pass == core::Pass::Store      ? "store"
                                : pass == core::Pass::Fallback ? "fallback"
                                                               : "base");
    fields.emplace_back("annots", std::to_string(info->annotations.size()));
    fields.emplace_back("fields", std::to_string(info->fields.size()));
    fields.emplace_back("fonts", std::to_string(info->fonts.size()));
    fields.emplace_back("attachments", std::to_string(info->attachments.size()));
    fields.emplace_back("ms", fmt::format("{:.1f}", ms));
    return std::nullopt;
}

const Registrar kInspect{{.name = "inspect",
                          .usage = "[--password P] FILE...",
                          .valued_options = {"--password"},
                          .run_file = inspect_file,
                          .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
