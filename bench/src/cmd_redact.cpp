// `qv-bench redact [--count-only] [--password P] FILE...`: the redaction content pass over every
// page with one mark per page, the middle third of its visible box; count-only reports what the
// pass finds under the marks, otherwise the apply pass rewrites the content (nothing saved).
// `qv-bench redact --tags FILE...`: the apply pass with a word-sized mark at the centre of every
// page, its new content stored, then the structure-tree clean-up of that page (`tags::touched`
// and `tags::clean_within`); `ms` times the clean-up alone.

#include <fmt/core.h>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_COS) && defined(QV_HAVE_QUORVANT_REDACT)
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_redact/tags.hpp"
#include "quorvant_redact/type3.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;

std::vector<std::uint8_t> joined(const std::vector<std::vector<std::uint8_t>>& pieces) {
    std::vector<std::uint8_t> out;
    for (const auto& p : pieces) {
        out.insert(out.end(), p.begin(), p.end());
        out.push_back('\n');
    }
    return out;
}

std::optional<std::string> tags_file(const Args& args, const std::string& file, Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    Credentials cred;
    if (auto p = args.get("--password")) cred.password = *p;
    auto doc = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    const auto pages = quorvant_model::pages(*doc);
    quorvant_redact::RedactReport stats;
    std::uint64_t changed = 0;
    std::uint64_t elements = 0;
    double spent = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto crop = pages[i].crop(*doc);
        const double cx = (crop.x0 + crop.x1) / 2.0;
        const double cy = (crop.y0 + crop.y1) / 2.0;
        const std::vector<quorvant_redact::Area> marks{{cx - 30, cy - 6, cx + 30, cy + 6}};
        quorvant_cos::budget::DecodeBudget budget;
        auto content = quorvant_redact::page_streams_within(*doc, pages[i].dict, i, budget);
        if (!content) continue;
        const quorvant_cos::Object* res = pages[i].dict.get("Resources");
        const auto resources =
            (res ? quorvant_redact::dict_copy_of(*doc, *res) : std::nullopt).value_or(quorvant_cos::Dict{});
        quorvant_redact::interp::Scope scope(marks, stats, budget, false);
        const auto out = quorvant_redact::interp::process(*doc, scope, content->bytes, resources);
        std::vector<std::vector<std::uint8_t>> now = content->bytes;
        for (std::size_t k = 0; k < now.size() && k < out.contents.size(); ++k)
            if (out.contents[k]) now[k] = *out.contents[k];
        const double start = now_ms();
        const auto t = quorvant_redact::tags::touched(*doc, resources, joined(content->bytes), joined(now));
        auto cleaned = quorvant_redact::tags::clean_within(*doc, pages[i].id, std::nullopt, t.changed,
                                                           t.emptied);
        spent += now_ms() - start;
        if (!cleaned) return cleaned.error().message();
        changed += t.changed.size();
        elements += *cleaned;
    }
    fields.emplace_back("pages", std::to_string(pages.size()));
    fields.emplace_back("glyphs", std::to_string(stats.glyphs_removed));
    fields.emplace_back("mcids_changed", std::to_string(changed));
    fields.emplace_back("elements", std::to_string(elements));
    fields.emplace_back("ms", fmt::format("{:.1f}", spent));
    return std::nullopt;
}

std::optional<std::string> redact_file(const Args& args, const std::string& file,
                                       Fields& fields) {
    if (args.has("--tags")) return tags_file(args, file, fields);
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    const double start = now_ms();
    Credentials cred;
    if (auto p = args.get("--password")) cred.password = *p;
    auto doc = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    const bool count_only = args.has("--count-only");
    const auto pages = quorvant_model::pages(*doc);
    quorvant_redact::RedactReport stats;
    std::uint64_t findings = 0;
    std::uint64_t unreadable = 0;
    std::uint64_t changed = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto crop = pages[i].crop(*doc);
        const double third = (crop.y1 - crop.y0) / 3.0;
        const std::vector<quorvant_redact::Area> marks{
            {crop.x0, crop.y0 + third, crop.x1, crop.y1 - third}};
        quorvant_cos::budget::DecodeBudget budget;
        auto content = quorvant_redact::page_streams_within(*doc, pages[i].dict, i, budget);
        if (!content) {
            ++unreadable;
            continue;
        }
        const quorvant_cos::Object* res = pages[i].dict.get("Resources");
        const auto resources = res ? quorvant_redact::dict_copy_of(*doc, *res) : std::nullopt;
        quorvant_redact::interp::Scope scope(marks, stats, budget, count_only);
        const auto out = quorvant_redact::interp::process(
            *doc, scope, content->bytes, resources.value_or(quorvant_cos::Dict{}));
        findings += out.findings;
        unreadable += out.unreadable ? 1 : 0;
        for (const auto& c : out.contents) changed += c.has_value() ? 1 : 0;
    }
    const double end = now_ms();
    fields.emplace_back("pages", std::to_string(pages.size()));
    if (count_only) {
        fields.emplace_back("findings", std::to_string(findings));
    } else {
        fields.emplace_back("glyphs", std::to_string(stats.glyphs_removed));
        fields.emplace_back("paths", std::to_string(stats.paths_removed));
        fields.emplace_back("images_cleared", std::to_string(stats.images_cleared));
        fields.emplace_back("streams", std::to_string(changed));
    }
    fields.emplace_back("unreadable", std::to_string(unreadable));
    fields.emplace_back("ms", fmt::format("{:.1f}", end - start));
    return std::nullopt;
}

// `qv-bench redact-type3 FILE...`: the apply pass on the first page (its changed content stored),
// then the document-wide Type 3 clean-up alone, which is what `ms` times.
std::optional<std::string> type3_file(const Args&, const std::string& file, Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    const auto pages = quorvant_model::pages(*doc);
    if (!pages.empty()) {
        const auto crop = pages[0].crop(*doc);
        const double third = (crop.y1 - crop.y0) / 3.0;
        const std::vector<quorvant_redact::Area> marks{
            {crop.x0, crop.y0 + third, crop.x1, crop.y1 - third}};
        quorvant_cos::budget::DecodeBudget budget;
        auto content = quorvant_redact::page_streams_within(*doc, pages[0].dict, 0, budget);
        if (!content) return content.error().message();
        const quorvant_cos::Object* res = pages[0].dict.get("Resources");
        const auto resources = res ? quorvant_redact::dict_copy_of(*doc, *res) : std::nullopt;
        quorvant_redact::RedactReport stats;
        quorvant_redact::interp::Scope scope(marks, stats, budget, false);
        const auto out = quorvant_redact::interp::process(
            *doc, scope, content->bytes, resources.value_or(quorvant_cos::Dict{}));
        quorvant_cos::Array entries;
        for (std::size_t i = 0; i < content->entries.size(); ++i) {
            if (i < out.contents.size() && out.contents[i])
                entries.push_back(quorvant_cos::Object(doc->add(quorvant_cos::Object(
                    quorvant_cos::Stream::flate(quorvant_cos::Dict{}, *out.contents[i])))));
            else
                entries.push_back(content->entries[i]);
        }
        const auto id = pages[0].id;
        if (!doc->update_dict(id.num, id.generation, [&](quorvant_cos::Dict& d) {
                d.set("Contents", quorvant_cos::Object(entries));
            }))
            return "the first page could not be stored";
        fields.emplace_back("glyphs", std::to_string(stats.glyphs_removed));
    }
    const double start = now_ms();
    const auto cleaned = quorvant_redact::type3::unlink_type3(*doc);
    const double end = now_ms();
    if (!cleaned) return cleaned.error().message();
    fields.emplace_back("pages", std::to_string(pages.size()));
    fields.emplace_back("ms", fmt::format("{:.1f}", end - start));
    return std::nullopt;
}

const Registrar kRedactType3{{.name = "redact-type3",
                              .usage = "FILE...",
                              .run_file = type3_file,
                              .report_rss = true}};

const Registrar kRedact{{.name = "redact",
                         .usage = "[--count-only | --tags] [--password P] FILE...",
                         .valued_options = {"--password"},
                         .run_file = redact_file,
                         .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
