// `qv-bench redact [--count-only] [--password P] FILE...`: the redaction content pass over every
// page with one mark per page, the middle third of its visible box; count-only reports what the
// pass finds under the marks, otherwise the apply pass rewrites the content (nothing saved).

#include <fmt/core.h>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_COS) && defined(QV_HAVE_QUORVANT_REDACT)
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/redact.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;

std::optional<std::string> redact_file(const Args& args, const std::string& file,
                                       Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    const double start = now_ms();
    Credentials cred;
    if (auto p = args.get("--password")) cred.password = *p;
    auto doc = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    const bool count_only = args.has("--count-only");
    const auto pages = quorvant_model::pages(*doc);
    quorvant_redact::RedactReport stats;
    std::uint64_t findings = 0;
    std::uint64_t unreadable = 0;
    std::uint64_t changed = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto crop = pages[i].crop(*doc);
        const double third = (crop.y1 - crop.y0) / 3.0;
        const std::vector<quorvant_redact::Area> marks{
            {crop.x0, crop.y0 + third, crop.x1, crop.y1 - third}};
        quorvant_cos::budget::DecodeBudget budget;
        auto content = quorvant_redact::page_streams_within(*doc, pages[i].dict, i, budget);
        if (!content) {
            ++unreadable;
            continue;
        }
        const quorvant_cos::Object* res = pages[i].dict.get("Resources");
        const auto resources = res ? quorvant_redact::dict_copy_of(*doc, *res) : std::nullopt;
        quorvant_redact::interp::Scope scope(marks, stats, budget, count_only);
        const auto out = quorvant_redact::interp::process(
            *doc, scope, content->bytes, resources.value_or(quorvant_cos::Dict{}));
        findings += out.findings;
        unreadable += out.unreadable ? 1 : 0;
        for (const auto& c : out.contents) changed += c.has_value() ? 1 : 0;
    }
    const double end = now_ms();
    fields.emplace_back("pages", std::to_string(pages.size()));
    if (count_only) {
        fields.emplace_back("findings", std::to_string(findings));
    } else {
        fields.emplace_back("glyphs", std::to_string(stats.glyphs_removed));
        fields.emplace_back("paths", std::to_string(stats.paths_removed));
        fields.emplace_back("images_cleared", std::to_string(stats.images_cleared));
        fields.emplace_back("streams", std::to_string(changed));
    }
    fields.emplace_back("unreadable", std::to_string(unreadable));
    fields.emplace_back("ms", fmt::format("{:.1f}", end - start));
    return std::nullopt;
}

const Registrar kRedact{{.name = "redact",
                         .usage = "[--count-only] [--password P] FILE...",
                         .valued_options = {"--password"},
                         .run_file = redact_file,
                         .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
