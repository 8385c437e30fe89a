// `qv-bench open [--password P] FILE...`: opens each file, walks its page tree and loads every
// object. `open_ms` is the opening alone (the cross-reference chain, the security handler and the
// catalog check), `ms` all of it.

#include <fmt/core.h>

#include <fstream>
#include <iterator>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_COS) && defined(QV_HAVE_QUORVANT_MODEL)
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;

std::optional<std::string> open_file(const Args& args, const std::string& file, Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    const double start = now_ms();
    Credentials cred;
    if (auto p = args.get("--password")) cred.password = *p;
    auto doc = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    const double opened = now_ms();
    const auto pages = quorvant_model::pages(*doc);
    const auto nums = doc->object_numbers();
    for (std::uint32_t n : nums) (void)doc->get(n);
    fields.emplace_back("pages", std::to_string(pages.size()));
    fields.emplace_back("objects", std::to_string(nums.size()));
    fields.emplace_back("notes", std::to_string(doc->repair_notes().size()));
    fields.emplace_back("encrypted", doc->read_handler() ? "1" : "0");
    fields.emplace_back("ms", fmt::format("{:.1f}", now_ms() - start));
    fields.emplace_back("open_ms", fmt::format("{:.2f}", opened - start));
    return std::nullopt;
}

const Registrar kOpen{{.name = "open",
                       .usage = "[--password P] FILE...",
                       .valued_options = {"--password"},
                       .run_file = open_file,
                       .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
