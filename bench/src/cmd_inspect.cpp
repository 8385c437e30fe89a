// `qv-bench inspect [--password P] [--steps] FILE...`: inspects each file as the engine does when
// it opens one, and tells which reading of the structure served; --steps adds the time of the
// annotation and field steps alone (annots_ms=, fields_ms=), read again after the inspection.

#include <fmt/core.h>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_RENDER)
#include "quorvant_cos/document/document.hpp"
#include "quorvant_render/inspect/inspector.hpp"
#include "quorvant_render/inspect/structure.hpp"
#include "quorvant_render/inspect_core.hpp"

namespace qv_bench {
namespace {

namespace core = quorvant_render::inspect::core;
namespace ins = quorvant_render::inspect;

// The annotation and field steps alone, timed over the document store's structure; nothing
// when the store does not open the file.
void step_times(const core::SharedBytes& buf, const Args& args, Fields& fields) {
    quorvant_cos::document::Credentials cred;
    if (auto pw = args.get("--password")) cred.password = *pw;
    auto doc = quorvant_cos::document::Document::open_as(buf, cred, std::uint64_t{256} << 20);
    if (!doc) return;
    auto structure = ins::LazyStructure::build(std::move(*doc));
    if (!structure) return;
    ins::Inspector inspector(**structure);
    ins::DocInfo info;
    std::uint64_t allowance = ins::kTextAllowance;
    double start = now_ms();
    inspector.annotations(info, allowance);
    fields.emplace_back("annots_ms", fmt::format("{:.1f}", now_ms() - start));
    start = now_ms();
    inspector.fields(info);
    fields.emplace_back("fields_ms", fmt::format("{:.1f}", now_ms() - start));
    // Again, over objects the first run converted: the steps' own share.
    ins::DocInfo again;
    allowance = ins::kTextAllowance;
    start = now_ms();
    inspector.annotations(again, allowance);
    fields.emplace_back("annots_warm_ms", fmt::format("{:.1f}", now_ms() - start));
    start = now_ms();
    inspector.fields(again);
    fields.emplace_back("fields_warm_ms", fmt::format("{:.1f}", now_ms() - start));
}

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
    if (args.has("--steps")) step_times(buf, args, fields);
    return std::nullopt;
}

const Registrar kInspect{{.name = "inspect",
                          .usage = "[--password P] [--steps] FILE...",
                          .valued_options = {"--password"},
                          .run_file = inspect_file,
                          .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
