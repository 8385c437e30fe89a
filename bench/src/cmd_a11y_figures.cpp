// `qv-bench a11y-figures FILE...`: opens the file, then lists its figure tags with their areas
// and alternate texts, timed apart from the open; prints figures=N elements=N open_ms=T ms=T.

#include <fmt/core.h>

#include <string>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_A11Y)
#include "quorvant_a11y/alt.hpp"
#include "quorvant_cos/document/document.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::document::Document;

std::optional<std::string> figures_of(const Args&, const std::string& file, Fields& fields) {
    const auto opened_at = now_ms();
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    const auto start = now_ms();
    const auto figs = quorvant_a11y::alt::figures(*doc);
    const auto ms = now_ms() - start;
    std::size_t with_area = 0;
    for (const auto& f : figs) with_area += f.bounds ? 1 : 0;
    fields.emplace_back("figures", std::to_string(figs.size()));
    fields.emplace_back("with_area", std::to_string(with_area));
    fields.emplace_back("open_ms", fmt::format("{:.1f}", start - opened_at));
    fields.emplace_back("ms", fmt::format("{:.1f}", ms));
    return std::nullopt;
}

const Registrar kA11yFigures{{.name = "a11y-figures", .usage = "FILE...", .run_file = figures_of}};

}  // namespace
}  // namespace qv_bench
#endif
