// `qv-bench dedupe [--password P] [--out DIR] FILE...`: opens each file and merges equal
// resources over all of its objects, as the optimize job does before its rewrite; no save
// unless --out names a folder for the full rewrite (to look at with peer tools).

#include <fmt/core.h>

#include <filesystem>
#include <fstream>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_COS) && defined(QV_HAVE_QUORVANT_ORGANIZE)
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_organize/dedupe.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;

std::optional<std::string> dedupe_file(const Args& args, const std::string& file,
                                        Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    const double start = now_ms();
    Credentials cred;
    if (auto p = args.get("--password")) cred.password = *p;
    auto doc = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    std::vector<quorvant_cos::ObjRef> refs;
    for (std::uint32_t n : doc->object_numbers()) refs.push_back({n, doc->generation(n)});
    const auto outcome = quorvant_organize::dedupe::dedupe_resources_measured(*doc, refs, false);
    const double end = now_ms();
    if (auto dir = args.get("--out")) {
        auto bytes = quorvant_cos::writer::write_full(*doc, {});
        if (!bytes) return bytes.error().message();
        const auto out = std::filesystem::path(*dir) / std::filesystem::path(file).filename();
        std::ofstream stream(out, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(bytes->data()),
                     static_cast<std::streamsize>(bytes->size()));
        if (!stream) return "cannot write " + out.string();
    }
    fields.emplace_back("objects", std::to_string(refs.size()));
    fields.emplace_back("candidates", std::to_string(outcome.candidates));
    fields.emplace_back("merged", std::to_string(outcome.freed));
    fields.emplace_back("passes", std::to_string(outcome.passes));
    fields.emplace_back("ms", fmt::format("{:.1f}", end - start));
    return std::nullopt;
}

const Registrar kDedupe{{.name = "dedupe",
                         .usage = "[--password P] [--out DIR] FILE...",
                         .valued_options = {"--password", "--out"},
                         .run_file = dedupe_file,
                         .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
