// `qv-bench pdfa [--level 2b|3b] [--password P] [--convert [--out FILE]] FILE...`: opens each
// file and verifies it against PDF/A-2b (the default) or PDF/A-3b, as the PDF/A dialog's Verify
// does; the time covers opening and verifying. With --convert it converts instead, as "Save as
// PDF/A" does (the conversion verifies at its end), and writes the file in full; the time then
// covers opening, converting and writing, and `bytes` is the size written.

#include <fmt/core.h>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_COS) && defined(QV_HAVE_QUORVANT_PREFLIGHT)
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_preflight/convert.hpp"
#include "quorvant_preflight/verify.hpp"

#include <fstream>

namespace qv_bench {
namespace {

using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;

std::optional<std::string> pdfa_file(const Args& args, const std::string& file, Fields& fields) {
    quorvant_preflight::PdfaLevel level = quorvant_preflight::PdfaLevel::A2b;
    if (auto l = args.get("--level")) {
        if (*l == "3b") level = quorvant_preflight::PdfaLevel::A3b;
        else if (*l != "2b") return "--level takes 2b or 3b";
    }
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    const double start = now_ms();
    Credentials cred;
    if (auto p = args.get("--password")) cred.password = *p;
    auto doc = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    if (!args.has("--convert")) {
        const auto issues = quorvant_preflight::verify(*doc, level);
        const double end = now_ms();
        fields.emplace_back("findings", std::to_string(issues.size()));
        fields.emplace_back("ms", fmt::format("{:.1f}", end - start));
        return std::nullopt;
    }
    auto report = quorvant_preflight::convert(*doc, level);
    if (!report) return report.error().message();
    const double converted = now_ms();
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;  // as the engine writes a file in full
    auto written = quorvant_cos::writer::write_full(*doc, options);
    if (!written) return written.error().message();
    const double end = now_ms();
    fields.emplace_back("convert_ms", fmt::format("{:.1f}", converted - start));
    if (auto out = args.get("--out")) {
        std::ofstream f(*out, std::ios::binary);
        f.write(reinterpret_cast<const char*>(written->data()), static_cast<std::streamsize>(written->size()));
        if (!f) return "cannot write " + *out;
    }
    fields.emplace_back("changes", std::to_string(report->changes.size()));
    fields.emplace_back("findings", std::to_string(report->issues.size()));
    fields.emplace_back("bytes", std::to_string(written->size()));
    fields.emplace_back("ms", fmt::format("{:.1f}", end - start));
    return std::nullopt;
}

const Registrar kPdfa{{.name = "pdfa",
                       .usage = "[--level 2b|3b] [--password P] [--convert [--out FILE]] FILE...",
                       .valued_options = {"--level", "--password", "--out"},
                       .run_file = pdfa_file,
                       .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
