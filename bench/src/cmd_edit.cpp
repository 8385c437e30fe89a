// `qv-bench edit [--rotate DEG] [--pages first|all] [--password P] FILE...`: prepares and adopts
// each file as the window does, applies one page rotation with its refresh, and undoes it.

#include <fmt/core.h>

#include "bench.hpp"

#ifdef QV_HAVE_QUORVANT_ENGINE
#include "quorvant_engine/session.hpp"

namespace qv_bench {
namespace {

std::optional<std::string> edit_file(const Args& args, const std::string& file, Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    std::int64_t degrees = 90;
    if (auto r = args.get("--rotate")) degrees = std::stoll(*r);
    bool all = args.get("--pages").value_or("first") == "all";
    quorvant_engine::Session session;
    const double start = now_ms();
    auto prepared = session.prepare_open(file, file, buf, args.get("--password"));
    if (!prepared) return prepared.error().message();
    auto id = session.adopt(std::move(*prepared));
    const double opened = now_ms();
    auto& doc = *session.find(id).value();
    std::uint64_t pages = doc.info.pages.size();
    quorvant_engine::edit::RotatePages rotate{{}, degrees};
    if (all) {
        for (std::uint64_t i = 0; i < pages; ++i) rotate.pages.push_back(i);
    } else {
        rotate.pages.push_back(0);
    }
    auto applied = session.apply(id, rotate);
    if (!applied) return applied.error().message();
    const double after_apply = now_ms();
    auto undone = session.undo(id);
    if (!undone) return undone.error().message();
    const double end = now_ms();
    fields.emplace_back("pages", std::to_string(pages));
    fields.emplace_back("open_ms", fmt::format("{:.1f}", opened - start));
    fields.emplace_back("apply_ms", fmt::format("{:.1f}", after_apply - opened));
    fields.emplace_back("undo_ms", fmt::format("{:.1f}", end - after_apply));
    fields.emplace_back("ms", fmt::format("{:.1f}", end - start));
    return std::nullopt;
}

const Registrar kEdit{{.name = "edit",
                       .usage = "[--rotate DEG] [--pages first|all] [--password P] FILE...",
                       .valued_options = {"--rotate", "--pages", "--password"},
                       .run_file = edit_file,
                       .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
