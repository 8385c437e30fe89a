// `qv-bench autotag FILE [--out OUT]`: opens the file, tags its text automatically and saves it
// in full; prints the time of the edit and of the save apart, with the pages and paragraphs
// tagged. A refusal is printed as the error.

#include "bench.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <optional>
#include <string>

#if defined(QV_HAVE_QUORVANT_A11Y)
#include "quorvant_a11y/autotag.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::document::Document;

std::optional<std::string> autotag_file(const Args& args, const std::string& file, Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    const double start = now_ms();
    auto tagged = quorvant_a11y::autotag::autotag_text(*doc);
    if (!tagged) return tagged.error().message();
    const double edited = now_ms();
    auto bytes = quorvant_cos::writer::write_full(*doc, {});
    if (!bytes) return bytes.error().message();
    if (auto out = args.get("--out")) {
        std::FILE* f = std::fopen(out->c_str(), "wb");
        if (!f) return "cannot write " + *out;
        const bool full = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
        if (std::fclose(f) != 0 || !full) return "cannot write " + *out;
    }
    const double saved = now_ms();
    fields.emplace_back("pages", std::to_string(tagged->pages));
    fields.emplace_back("paragraphs", std::to_string(tagged->paragraphs));
    fields.emplace_back("edit_ms", fmt::format("{:.1f}", edited - start));
    fields.emplace_back("save_ms", fmt::format("{:.1f}", saved - edited));
    fields.emplace_back("ms", fmt::format("{:.1f}", saved - start));
    return std::nullopt;
}

const Registrar kAutotag{{.name = "autotag",
                          .usage = "[--out OUT] FILE",
                          .valued_options = {"--out"},
                          .run_file = autotag_file}};

} // namespace
} // namespace qv_bench
#endif
