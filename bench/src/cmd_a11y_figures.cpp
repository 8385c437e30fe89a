// `qv-bench a11y-figures FILE...`: opens the file, then lists its figure tags with their areas
// and alternate texts, timed apart from the open; prints figures=N elements=N open_ms=T ms=T.
// `qv-bench a11y-tags FILE...`: opens the file, then lists its structure tags, its headings and
// the content of the hundredth tag (the last one when there are fewer), each timed apart from
// the open; prints tags=N headings=N content=N open_ms=T tags_ms=T headings_ms=T content_ms=T.

#include <fmt/core.h>

#include <algorithm>
#include <string>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_A11Y)
#include "quorvant_a11y/alt.hpp"
#include "quorvant_a11y/headings.hpp"
#include "quorvant_a11y/tags.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::document::Document;

// The file opened, with the time the open took in `fields`; or why it could not be.
quorvant_core::Result<Document, std::string> opened(const std::string& file, Fields& fields) {
    const auto opened_at = now_ms();
    auto buf = read_file_bytes(file);
    if (!buf) return std::unexpected(std::string("cannot read the file"));
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return std::unexpected(doc.error().message());
    fields.emplace_back("open_ms", fmt::format("{:.1f}", now_ms() - opened_at));
    return std::move(*doc);
}

std::optional<std::string> figures_of(const Args&, const std::string& file, Fields& fields) {
    Fields opening;
    auto doc = opened(file, opening);
    if (!doc) return doc.error();
    const auto start = now_ms();
    const auto figs = quorvant_a11y::alt::figures(*doc);
    const auto ms = now_ms() - start;
    std::size_t with_area = 0;
    for (const auto& f : figs) with_area += f.bounds ? 1 : 0;
    fields.emplace_back("figures", std::to_string(figs.size()));
    fields.emplace_back("with_area", std::to_string(with_area));
    fields.insert(fields.end(), opening.begin(), opening.end());
    fields.emplace_back("ms", fmt::format("{:.1f}", ms));
    return std::nullopt;
}

std::optional<std::string> tags_of(const Args&, const std::string& file, Fields& fields) {
    Fields opening;
    auto doc = opened(file, opening);
    if (!doc) return doc.error();
    const auto start = now_ms();
    const auto list = quorvant_a11y::tags::tags(*doc);
    const auto listed = now_ms();
    const auto heads = quorvant_a11y::headings::headings(*doc);
    const auto headed = now_ms();
    std::size_t items = 0;
    if (!list.empty()) {
        const auto& tag = list[std::min<std::size_t>(99, list.size() - 1)];
        if (auto content = quorvant_a11y::tags::tag_content(*doc, tag.id.num, tag.id.generation))
            items = content->size();
    }
    const auto contented = now_ms();
    fields.emplace_back("tags", std::to_string(list.size()));
    fields.emplace_back("headings", std::to_string(heads.size()));
    fields.emplace_back("content", std::to_string(items));
    fields.insert(fields.end(), opening.begin(), opening.end());
    fields.emplace_back("tags_ms", fmt::format("{:.1f}", listed - start));
    fields.emplace_back("headings_ms", fmt::format("{:.1f}", headed - listed));
    fields.emplace_back("content_ms", fmt::format("{:.1f}", contented - headed));
    return std::nullopt;
}

const Registrar kA11yFigures{{.name = "a11y-figures", .usage = "FILE...", .run_file = figures_of}};
const Registrar kA11yTags{{.name = "a11y-tags", .usage = "FILE...", .run_file = tags_of}};

}  // namespace
}  // namespace qv_bench
#endif
