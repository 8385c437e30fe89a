// qv-bench text-lines [--password PW] FILE...
// Reads every page as the text editing tools read it (the page's visual text lines with the
// operators that draw them) and prints pages=N lines=N ms=T slowest_ms=T (the slowest page, which
// is what a click on a page waits for).
#ifdef QV_HAVE_QUORVANT_EDIT

#include <algorithm>

#include "bench.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_model/page_tree.hpp"

namespace qv_bench {
namespace {

std::optional<std::string> text_lines_file(const Args& args, const std::string& file,
                                           Fields& fields) {
    auto bytes = read_file_bytes(file);
    if (!bytes) return "cannot read the file";
    const auto start = now_ms();
    quorvant_cos::document::Credentials credentials;
    if (auto pw = args.get("--password")) credentials.password = *pw;
    auto doc = quorvant_cos::document::Document::open_as(bytes, credentials,
                                                         quorvant_cos::document::Document::kMaxDecodeLimit);
    if (!doc) return "the document could not be opened: " + doc.error().message();
    const auto pages = quorvant_model::pages(*doc);
    std::size_t lines = 0;
    double slowest = 0;
    for (const auto& page : pages) {
        const auto page_start = now_ms();
        // A page that cannot be read counts as a page without lines.
        if (auto got = quorvant_edit::text::lines::text_lines_in(*doc, page, true)) {
            lines += got->size();
        }
        slowest = std::max(slowest, now_ms() - page_start);
    }
    const auto ms = now_ms() - start;
    fields.emplace_back("pages", std::to_string(pages.size()));
    fields.emplace_back("lines", std::to_string(lines));
    fields.emplace_back("ms", std::to_string(static_cast<long>(ms)));
    fields.emplace_back("slowest_ms", std::to_string(static_cast<long>(slowest)));
    return std::nullopt;
}

const Registrar kTextLines{{.name = "text-lines",
                            .usage = "[--password PW] FILE...",
                            .valued_options = {"--password"},
                            .run_file = text_lines_file,
                            .report_rss = true}};

}  // namespace
}  // namespace qv_bench

#endif  // QV_HAVE_QUORVANT_EDIT
