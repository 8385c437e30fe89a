// `qv-bench edit [--rotate DEG] [--pages first|all] [--times N] [--password P]
// [--save [--out DIR]] FILE...`:
// prepares and adopts each file as the window does, applies one page rotation with its refresh,
// and undoes it. --times N applies the rotation N times before the undo, so rss_kb shows what a
// long history holds (`apply_ms` is then the total, `history` the undo entries kept). With --save the rotated document is saved between the two as the window saves
// (save_bytes, check_save, the write, mark_saved), and the written file is opened again in a
// fresh session to check the turned page; the file goes to DIR, or to a temporary file removed
// afterwards.

#include <fmt/core.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench.hpp"

#ifdef QV_HAVE_QUORVANT_ENGINE
#include <unistd.h>

#include "quorvant_engine/session.hpp"

namespace qv_bench {
namespace {

std::optional<std::string> save_road(const Args& args, quorvant_engine::Session& session,
                                     quorvant_engine::doc_state::DocId id,
                                     const std::string& file, std::size_t opened_size,
                                     std::int64_t turned_from, std::int64_t degrees,
                                     Fields& fields) {
    namespace fs = std::filesystem;
    const double t0 = now_ms();
    auto bytes = session.save_bytes(id);
    if (!bytes) return bytes.error().message();
    const double t1 = now_ms();
    if (auto checked = session.check_save(id, *bytes); !checked) return checked.error().message();
    const double t2 = now_ms();
    const bool keep = args.get("--out").has_value();
    const fs::path out = keep ? fs::path(*args.get("--out")) / fs::path(file).filename()
                              : fs::temp_directory_path() /
                                    fmt::format("qv-bench-save-{}.pdf", ::getpid());
    {
        std::ofstream stream(out, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>((*bytes)->data()),
                     static_cast<std::streamsize>((*bytes)->size()));
        if (!stream) return "cannot write " + out.string();
    }
    const double t3 = now_ms();
    if (auto marked = session.mark_saved(id, *bytes, out.string()); !marked)
        return marked.error().message();
    const double t4 = now_ms();
    // Read back as a user would: the written file in a fresh session.
    bool verified = false;
    {
        quorvant_engine::Session fresh;
        if (auto again = read_file_bytes(out.string())) {
            auto reopened = fresh.open(out.string(), out.string(), again, args.get("--password"));
            if (reopened) {
                const auto& info = fresh.find(*reopened).value()->info;
                const auto expected = ((turned_from + degrees) % 360 + 360) % 360;
                verified = !info.pages.empty() && info.pages[0].rotation == expected;
            }
        }
    }
    const double t5 = now_ms();
    if (!keep) fs::remove(out);
    fields.emplace_back("save_ms", fmt::format("{:.1f}", t1 - t0));
    fields.emplace_back("check_ms", fmt::format("{:.1f}", t2 - t1));
    fields.emplace_back("mark_ms", fmt::format("{:.1f}", t4 - t3));
    fields.emplace_back("readback_ms", fmt::format("{:.1f}", t5 - t4));
    fields.emplace_back("bytes", std::to_string((*bytes)->size()));
    fields.emplace_back("appended", std::to_string(static_cast<std::int64_t>((*bytes)->size()) -
                                                   static_cast<std::int64_t>(opened_size)));
    fields.emplace_back("verified", verified ? "1" : "0");
    return std::nullopt;
}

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
    const auto turned_from = doc.info.pages.empty() ? 0 : doc.info.pages[0].rotation;
    std::int64_t times = 1;
    if (auto t = args.get("--times")) times = std::max<std::int64_t>(1, std::stoll(*t));
    for (std::int64_t i = 0; i < times; ++i) {
        auto applied = session.apply(id, rotate);
        if (!applied) return applied.error().message();
    }
    const double after_apply = now_ms();
    const auto& held = session.find(id).value()->editor;
    const auto history = held ? held->undo.size() : 0;
    Fields saving;
    if (args.has("--save")) {
        auto saved = save_road(args, session, id, file, buf->size(), turned_from, degrees, saving);
        if (saved) return saved;
    }
    const double before_undo = now_ms();
    auto undone = session.undo(id);
    if (!undone) return undone.error().message();
    const double end = now_ms();
    fields.emplace_back("pages", std::to_string(pages));
    fields.emplace_back("open_ms", fmt::format("{:.1f}", opened - start));
    fields.emplace_back("apply_ms", fmt::format("{:.1f}", after_apply - opened));
    fields.emplace_back("undo_ms", fmt::format("{:.1f}", end - before_undo));
    fields.emplace_back("ms", fmt::format("{:.1f}", end - start));
    if (times > 1) fields.emplace_back("history", std::to_string(history));
    fields.insert(fields.end(), saving.begin(), saving.end());
    return std::nullopt;
}

const Registrar kEdit{{.name = "edit",
                       .usage = "[--rotate DEG] [--pages first|all] [--times N] [--password P] "
                                "[--save [--out DIR]] FILE...",
                       .valued_options = {"--rotate", "--pages", "--times", "--password", "--out"},
                       .run_file = edit_file,
                       .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
