// `qv-bench xfa-open FILE...`: opens each file as the window does; for a dynamic XFA form that is
// the layout, the writing of its pages and fields, the redraw of every field and the reopening
// of the written copy (`open_ms`). `pages` and `fields` are what the open shows; bench/
// compare-xfa.sh sets it beside pdf.js's layout of the same file. With `--fields` the line ends
// with `names=`, the fields' full names in the open's order, each once, joined by "|".

#include <fmt/core.h>

#include "bench.hpp"

#include <string_view>
#include <unordered_set>

#ifdef QV_HAVE_QUORVANT_ENGINE
#include "quorvant_engine/session.hpp"

namespace qv_bench {
namespace {

std::optional<std::string> xfa_open(const Args& args, const std::string& file, Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    quorvant_engine::Session session;
    const double start = now_ms();
    auto id = session.open(file, {}, buf, std::nullopt);
    const double opened = now_ms();
    if (!id) return id.error().message();
    const auto& doc = *session.find(*id).value();
    fields.emplace_back("open_ms", fmt::format("{:.1f}", opened - start));
    fields.emplace_back("pages", std::to_string(doc.info.pages.size()));
    fields.emplace_back("fields", std::to_string(doc.info.fields.size()));
    fields.emplace_back("laid_out", doc.xfa_report ? "yes" : "no");
    // Why a form was not laid out: the open's notes, on one line.
    if (!doc.xfa_report) {
        std::string notes;
        for (const auto& note : doc.info.notes) notes += (notes.empty() ? "" : " | ") + note;
        if (!notes.empty()) fields.emplace_back("notes", "\"" + notes + "\"");
    }
    if (args.has("--fields")) {
        // A field with several widgets is listed once.
        std::string names;
        std::unordered_set<std::string_view> seen;
        for (const auto& f : doc.info.fields) {
            if (!seen.insert(f.name).second) continue;
            names += (names.empty() ? "" : "|") + f.name;
        }
        fields.emplace_back("names", "\"" + names + "\"");
    }
    return std::nullopt;
}

const Registrar kXfaOpen{{.name = "xfa-open",
                          .usage = "[--fields] FILE...",
                          .run_file = xfa_open,
                          .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
