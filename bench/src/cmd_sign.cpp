// `qv-bench sign --id FILE [--visible PAGE] [--out FILE] FILE...`: signs each file with the
// digital ID (PKCS #12 or PEM) as an approval signature, invisible or drawn at (50, 50)-(250,
// 110) on page PAGE (1-based), and prints ms=T in_bytes=N out_bytes=N rss_kb=N.
// The ID's password is read from QV_BENCH_ID_PASSWORD (empty when unset), never from the
// command line. The signed file is written to --out when given.

#include "bench.hpp"

#include <fmt/core.h>

#include <cstdlib>
#include <fstream>

#if defined(QV_HAVE_QUORVANT_COS) && defined(QV_HAVE_QUORVANT_SIGN)
#include "quorvant_cos/document/document.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/pkcs12.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::document::Document;

std::optional<std::string> sign_file(const Args& args, const std::string& file, Fields& fields) {
    const auto id_path = args.get("--id");
    if (!id_path) return "--id FILE is required";
    const auto id_bytes = read_file_bytes(*id_path);
    if (!id_bytes) return "cannot read " + *id_path;
    const char* password = std::getenv("QV_BENCH_ID_PASSWORD");
    auto id = quorvant_sign::pkcs12::open(*id_bytes, password ? password : "");
    if (!id) return *id_path + ": " + id.error().message();

    const double start = now_ms();
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read " + file;
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return file + ": " + doc.error().message();
    quorvant_sign::SignOptions options;
    options.date = "D:20240131120501Z";
    if (const auto page = args.get("--visible")) {
        const auto n = std::stoull(*page);
        if (n < 1 || n > 0xffffffffULL) return "--visible takes a page number from 1";
        options.page = static_cast<std::uint32_t>(n - 1);
        options.rect = std::array<double, 4>{50, 50, 250, 110};
    }
    auto signed_file = quorvant_sign::pdf::sign_inner(*doc, *id, options);
    if (!signed_file) return file + ": " + signed_file.error().message();
    if (const auto out = args.get("--out")) {
        std::ofstream stream(*out, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(signed_file->data()),
                     static_cast<std::streamsize>(signed_file->size()));
        if (!stream) return "cannot write " + *out;
    }
    fields.emplace_back("ms", fmt::format("{:.1f}", now_ms() - start));
    fields.emplace_back("in_bytes", std::to_string(buf->size()));
    fields.emplace_back("out_bytes", std::to_string(signed_file->size()));
    return std::nullopt;
}

const Registrar kSign{{.name = "sign",
                       .usage = "--id FILE [--visible PAGE] [--out FILE] FILE...",
                       .valued_options = {"--id", "--out", "--visible"},
                       .run_file = sign_file,
                       .report_rss = true}};

} // namespace
} // namespace qv_bench
#endif
