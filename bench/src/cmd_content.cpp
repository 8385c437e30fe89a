// `qv-bench content [--password P] FILE...`: joins the content streams of every page, tokenizes
// them and splices them back without replacements, checking that every stream comes back byte
// for byte. ms counts the tokenizing and splicing only, not opening or decoding.
//
//   pages=N ops=N skipped=N uncertain_images=N splice_identical=0|1 ms=T

#include "bench.hpp"

#include <fmt/core.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#if defined(QV_HAVE_QUORVANT_COS) && defined(QV_HAVE_QUORVANT_MODEL) &&                            \
    defined(QV_HAVE_QUORVANT_CONTENT)
#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::Object;
using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;

constexpr std::size_t kDecodeLimit = 256u << 20;

// The page's decoded content streams in /Contents order; undecodable ones are left out.
std::vector<std::vector<std::uint8_t>> content_streams(const Document& doc,
                                                       const quorvant_model::Page& page) {
    std::vector<std::vector<std::uint8_t>> out;
    const Object* contents = page.dict.get("Contents");
    if (contents == nullptr) return out;
    const auto resolved = doc.resolve(*contents);
    auto add = [&](const Object& value) {
        if (const auto* s = value.as_stream()) {
            if (auto d = s->decoded_within(kDecodeLimit)) out.push_back(std::move(*d));
        }
    };
    if (const auto* array = resolved->as_array()) {
        for (const auto& item : *array)
            add(*doc.resolve(item));
    } else {
        add(*resolved);
    }
    return out;
}

std::optional<std::string> content_of(const Args& args, const std::string& file, Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    Credentials cred;
    if (auto p = args.get("--password")) cred.password = *p;
    auto doc = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();

    std::size_t pages = 0, ops = 0, skipped = 0, uncertain = 0;
    bool identical = true;
    double ms = 0;
    for (const auto& page : quorvant_model::pages(*doc)) {
        ++pages;
        const auto parts = content_streams(*doc, page);
        const double start = now_ms();
        const auto joined = quorvant_content::Pieces::join(parts);
        const auto parsed = quorvant_content::parse_pieces(joined.bytes, joined.ends);
        const auto back = joined.splice({});
        ms += now_ms() - start;
        ops += parsed.ops.size();
        skipped += parsed.skipped;
        uncertain += parsed.uncertain_images;
        if (back != parts) identical = false;
    }
    fields.emplace_back("pages", std::to_string(pages));
    fields.emplace_back("ops", std::to_string(ops));
    fields.emplace_back("skipped", std::to_string(skipped));
    fields.emplace_back("uncertain_images", std::to_string(uncertain));
    fields.emplace_back("splice_identical", identical ? "1" : "0");
    fields.emplace_back("ms", fmt::format("{:.1f}", ms));
    return std::nullopt;
}

const Registrar kContent{{.name = "content",
                          .usage = "[--password P] FILE...",
                          .valued_options = {"--password"},
                          .run_file = content_of}};

} // namespace
} // namespace qv_bench
#endif
