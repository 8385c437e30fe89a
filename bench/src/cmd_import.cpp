// `qv-bench import --source S [--pages R] [--at N] FILE...`: opens FILE and the source, imports
// the source's pages (R: one-based "first-last" or "a,b,c"; all pages without it) at position N
// (default: the end), merges equal resources among the new objects, and rewrites the whole file
// in memory with object streams. Bookmarks are not carried (the import and the merge are what
// is measured).

#include <fmt/core.h>

#include <charconv>
#include <limits>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_COS) && defined(QV_HAVE_QUORVANT_ORGANIZE)
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_organize/dedupe.hpp"
#include "quorvant_organize/import/import.hpp"
#include "quorvant_organize/pages.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::document::Document;

std::optional<std::uint64_t> spec_number(std::string_view s) {
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Zero-based pages of a one-based "first-last" or "a,b,c" list.
std::optional<std::vector<std::uint64_t>> page_list(std::string_view spec, std::uint64_t count) {
    std::vector<std::uint64_t> out;
    if (const auto dash = spec.find('-'); dash != std::string_view::npos) {
        const auto first = spec_number(spec.substr(0, dash));
        const auto last = spec_number(spec.substr(dash + 1));
        if (!first || !last || *first == 0 || *last < *first) return std::nullopt;
        for (std::uint64_t p = *first; p <= std::min(*last, count); ++p) out.push_back(p - 1);
        return out;
    }
    while (!spec.empty()) {
        const auto comma = spec.find(',');
        const auto n = spec_number(spec.substr(0, comma));
        if (!n || *n == 0) return std::nullopt;
        out.push_back(*n - 1);
        spec = comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 1);
    }
    return out;
}

std::optional<std::string> import_file(const Args& args, const std::string& file, Fields& fields) {
    const auto source_path = args.get("--source");
    if (!source_path) return "--source is required";
    auto buf = read_file_bytes(file);
    auto source_buf = read_file_bytes(*source_path);
    if (!buf || !source_buf) return "cannot read the files";
    const double start = now_ms();
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    auto source = Document::open_as(source_buf, {}, Document::kMaxDecodeLimit);
    if (!source) return source.error().message();
    auto count = quorvant_organize::pages::page_count(*source);
    if (!count) return count.error().message();
    std::vector<std::uint64_t> wanted;
    if (auto spec = args.get("--pages")) {
        auto parsed = page_list(*spec, *count);
        if (!parsed) return "--pages wants first-last or a,b,c";
        wanted = std::move(*parsed);
    } else {
        for (std::uint64_t i = 0; i < *count; ++i) wanted.push_back(i);
    }
    std::uint64_t at = std::numeric_limits<std::uint64_t>::max();
    if (auto a = args.get("--at")) {
        auto n = spec_number(*a);
        if (!n) return "--at wants a page position";
        at = *n;
    }

    const double opened = now_ms();
    const auto before = quorvant_organize::import::object_number_set(*doc);
    auto imported = quorvant_organize::import::import_pages_mapped(*doc, *source, wanted, at, false);
    if (!imported) return imported.error().message();
    const double imported_at = now_ms();
    quorvant_organize::dedupe::dedupe_resources(
        *doc, quorvant_organize::import::added_objects(*doc, before), true);
    const double deduped = now_ms();
    // Written as the application writes a whole file (object streams and a cross-reference
    // stream): without them the destination's own object streams come out as plain objects,
    // several times their stored size, and that, not the import, would be what is compared.
    quorvant_cos::writer::WriteOptions options;
    options.compact = true;
    auto bytes = quorvant_cos::writer::write_full(*doc, options);
    if (!bytes) return bytes.error().message();
    const double saved = now_ms();
    auto pages = quorvant_organize::pages::page_count(*doc);
    fields.emplace_back("pages", pages ? std::to_string(*pages) : "?");
    fields.emplace_back("import_ms", fmt::format("{:.1f}", imported_at - opened));
    fields.emplace_back("dedupe_ms", fmt::format("{:.1f}", deduped - imported_at));
    fields.emplace_back("save_ms", fmt::format("{:.1f}", saved - deduped));
    fields.emplace_back("bytes", std::to_string(bytes->size()));
    fields.emplace_back("ms", fmt::format("{:.1f}", saved - start));
    return std::nullopt;
}

const Registrar kImport{{.name = "import",
                         .usage = "--source S [--pages R] [--at N] FILE...",
                         .valued_options = {"--source", "--pages", "--at"},
                         .run_file = import_file,
                         .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
