// `qv-bench a11y-tags FILE...`: opens the file, then lists its structure tags, its headings and
// the content of the hundredth tag (the last one when there are fewer), each timed apart from
// the open; prints tags=N headings=N content=N open_ms=T tags_ms=T headings_ms=T content_ms=T.

#include <fmt/core.h>

#include <algorithm>
#include <string>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_A11Y)
#include "quorvant_a11y/headings.hpp"
#include "quorvant_a11y/tags.hpp"
#include "quorvant_cos/document/document.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::document::Document;

std::optional<std::string> tags_of(const Args&, const std::string& file, Fields& fields) {
    const auto opened_at = now_ms();
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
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
    fields.emplace_back("open_ms", fmt::format("{:.1f}", start - opened_at));
    fields.emplace_back("tags_ms", fmt::format("{:.1f}", listed - start));
    fields.emplace_back("headings_ms", fmt::format("{:.1f}", headed - listed));
    fields.emplace_back("content_ms", fmt::format("{:.1f}", contented - headed));
    return std::nullopt;
}

const Registrar kA11yTags{{.name = "a11y-tags", .usage = "FILE...", .run_file = tags_of}};

}  // namespace
}  // namespace qv_bench
#endif
