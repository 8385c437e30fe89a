// New documents from others, each written in full:
//   `qv-bench combine FILE...`             every file into one (one line for the whole run)
//   `qv-bench extract --pages R [--out FILE] FILE...`   pages R ("3,1,2" or "5-9", from 1) of
//                                          each file (the last written to FILE when named)
//   `qv-bench split --every N FILE...`     each file into parts of N pages
// Each prints pages=N ms=T out_bytes=N rss_kb=N (out_bytes: all parts together).

#include <fmt/core.h>

#include <charconv>
#include <fstream>
#include <sys/resource.h>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_COS) && defined(QV_HAVE_QUORVANT_ORGANIZE)
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_organize/import/combine.hpp"
#include "quorvant_organize/pages.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::document::Document;
namespace cb = quorvant_organize::import::combine;

// Both results report failure the same way: an empty optional, with the reason in `error`, naming
// the file. `error` is left untouched on success, so callers read it only after an empty result.
std::optional<Document> open_file(const std::string& file, std::string& error) {
    auto buf = read_file_bytes(file);
    if (!buf) {
        error = "cannot read " + file;
        return std::nullopt;
    }
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) {
        error = file + ": " + doc.error().message();
        return std::nullopt;
    }
    // `doc` carries either a document or an error and is not the optional returned here, so the
    // document is moved out of it explicitly.
    return std::move(*doc);
}

// The whole text has to be one unsigned decimal number. "12" gives 12, while "", "+5", "-5", " 5",
// "5x" and a value beyond 64 bits give nothing.
std::optional<std::uint64_t> item_number(std::string_view text) {
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// "3,1,2" or "5-9": pages from 1, as zero-based indices.
std::optional<cb::Pages> parse_pages(std::string_view text) {
    // Order and duplicates are kept: "3,1,2" becomes 2, 0, 1. Empty text gives an empty list, and
    // so does not count as an error.
    cb::Pages out;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // The rest is cut off before the item is checked. A trailing comma leaves nothing to read
        // and is accepted, but "1,,2" yields an empty item, which item_number refuses.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        const auto dash = item.find('-');
        auto first = item_number(item.substr(0, dash));
        auto last = dash == std::string_view::npos ? first : item_number(item.substr(dash + 1));
        // `*last < *first` is tested before the subtraction, which is unsigned and would wrap for
        // "9-5". The limit applies to each item: "1-1000001" passes, "1-1000002" does not.
        if (!first || !last || *first == 0 || *last < *first || *last - *first > 1'000'000)
            return std::nullopt;
        // Both ends are included, so "5-9" adds 4 to 8. Page 0 was refused above, which keeps `p -
        // 1` from wrapping. The document's page count is unknown here, so numbers past its end are
        // passed on to extract_pages.
        for (std::uint64_t p = *first; p <= *last; ++p) out.push_back(p - 1);
    }
    return out;
}

// Writes in full and returns the size (the bytes also to `out` when named); an error message
// in `error` on failure.
std::optional<std::size_t> written(const Document& doc, std::string& error,
                                   const std::optional<std::string>& out = std::nullopt) {
    auto bytes = quorvant_cos::writer::write_full(doc, {});
    if (!bytes) {
        error = bytes.error().message();
        return std::nullopt;
    }
    if (out) {
        std::ofstream stream(*out, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(bytes->data()),
                     static_cast<std::streamsize>(bytes->size()));
        if (!stream) {
            error = "cannot write " + *out;
            return std::nullopt;
        }
    }
    return bytes->size();
}

std::optional<std::string> extract_file(const Args& args, const std::string& file,
                                        Fields& fields) {
    // Without --pages the first page is taken. The list is parsed before the clock starts and
    // before the file is read.
    auto pages = parse_pages(args.get("--pages").value_or("1"));
    if (!pages) return "--pages wants pages from 1 such as 3,1,2 or 5-9";
    std::string error;
    // The clock starts ahead of open_file, so `ms` includes reading the file from disk, and also
    // the write to --out when given.
    const double start = now_ms();
    auto doc = open_file(file, error);
    if (!doc) return error;
    auto made = cb::extract_pages(*doc, *pages);
    if (!made) return made.error().message();
    auto size = written(*made, error, args.get("--out"));
    if (!size) return error;
    // Counts the pages asked for, repeats included: "3,3" reports 2.
    fields.emplace_back("pages", std::to_string(pages->size()));
    fields.emplace_back("ms", fmt::format("{:.1f}", now_ms() - start));
    fields.emplace_back("out_bytes", std::to_string(*size));
    return std::nullopt;
}

std::optional<std::string> split_file(const Args& args, const std::string& file,
                                      Fields& fields) {
    auto every = item_number(args.get("--every").value_or("1"));
    if (!every) return "--every wants a page count";
    std::string error;
    const double start = now_ms();
    auto doc = open_file(file, error);
    if (!doc) return error;
    auto count = quorvant_organize::pages::page_count(*doc);
    if (!count) return count.error().message();
    std::size_t total = 0;
    const auto ranges = cb::split_ranges(*count, quorvant_organize::SplitRule{*every});
    // Each range is zero-based and excludes its end, unlike the lists of parse_pages: (4, 8) takes
    // indices 4 to 7, which are pages 5 to 8.
    for (const auto& [a, b] : ranges) {
        cb::Pages pages;
        for (std::uint64_t p = a; p < b; ++p) pages.push_back(p);
        auto part = cb::extract_pages(*doc, pages);
        if (!part) return part.error().message();
        // No output name is passed, so a part is only built in memory and measured. It is released
        // before the next one is made, while the source document stays open for all of them.
        auto size = written(*part, error);
        if (!size) return error;
        total += *size;
    }
    fields.emplace_back("pages", std::to_string(*count));
    fields.emplace_back("parts", std::to_string(ranges.size()));
    fields.emplace_back("ms", fmt::format("{:.1f}", now_ms() - start));
    fields.emplace_back("out_bytes", std::to_string(total));
    return std::nullopt;
}

// Runs once for all the files and prints its own result line, returning 2 for wrong usage, 1 for a
// failure and 0 for success. One unreadable file ends the whole run.
int combine_all(const Args& args) {
    if (args.files.empty()) {
        fmt::print(stderr, "usage: qv-bench combine FILE...\n");
        return 2;
    }
    std::string error;
    const double start = now_ms();
    std::vector<Document> docs;
    for (const auto& file : args.files) {
        auto doc = open_file(file, error);
        if (!doc) {
            fmt::print("combine error={}\n", error);
            return 1;
        }
        docs.push_back(std::move(*doc));
    }
    // The items hold pointers into `docs`, so they are built only once it is full: a later
    // push_back could reallocate the vector and leave them dangling.
    std::vector<cb::CombineItem> items;
    for (std::size_t i = 0; i < docs.size(); ++i)
        items.push_back({i, args.files[i], &docs[i], std::nullopt});
    auto made = cb::combine_grouped_with(items, false);
    if (!made) {
        fmt::print("combine error={}\n", made.error().message());
        return 1;
    }
    auto size = written(made->document, error);
    if (!size) {
        fmt::print("combine error={}\n", error);
        return 1;
    }
    // A failed count does not fail the run; the line then shows pages=0.
    auto pages = quorvant_organize::pages::page_count(made->document);
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    fmt::print("combine files={} pages={} ms={:.1f} out_bytes={} rss_kb={}\n", args.files.size(),
               pages ? *pages : 0, now_ms() - start, *size, usage.ru_maxrss);
    return 0;
}

// `run_whole` hands over the full file list at once, where `run_file` below works on one file and
// fills in fields. combine prints rss_kb itself, so it does not set `report_rss`.
const Registrar kCombine{{.name = "combine", .usage = "FILE...", .run_whole = combine_all}};
const Registrar kExtract{{.name = "extract",
                          .usage = "--pages R [--out FILE] FILE...",
                          .valued_options = {"--pages", "--out"},
                          .run_file = extract_file,
                          .report_rss = true}};
const Registrar kSplit{{.name = "split",
                        .usage = "--every N FILE...",
                        .valued_options = {"--every"},
                        .run_file = split_file,
                        .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
