// `qv-bench links [--password P] FILE...`: what "Create links from URLs" holds the frame for.
// Opens each file as the window does (the whole inspection included), then times, as the
// command runs them one after the other on the frame thread, the search of every page's text
// for unlinked web and mail addresses (`find_ms`, text extraction included) and the one edit
// that links them all with the new-link look (`apply_ms`); `held_ms` is their sum. The undo of
// the edit is timed apart (`undo_ms`). `found` counts the addresses, `boxes` their areas.

#include <fmt/core.h>

#include "bench.hpp"

#ifdef QV_HAVE_QUORVANT_ENGINE
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/view_settings.hpp"

namespace qv_bench {
namespace {

namespace edit = quorvant_engine::edit;

std::optional<std::string> links_file(const Args& args, const std::string& file, Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    quorvant_engine::Session session;
    const double start = now_ms();
    auto prepared = session.prepare_open(file, file, buf, args.get("--password"));
    if (!prepared) return prepared.error().message();
    auto id = session.adopt(std::move(*prepared));
    const double opened = now_ms();
    const std::uint64_t pages = session.find(id).value()->info.pages.size();

    auto found = quorvant_engine::session::find_urls(session, id);
    const double searched = now_ms();
    edit::CreateLinks create;
    // The look every new link gets: invisible, inverting when pressed, blue.
    create.style.border_width = 0;
    create.style.highlight = 1;
    create.style.colour = quorvant_annot::Rgb{0, 0, 1};
    std::uint64_t boxes = 0;
    for (auto& f : found) {
        quorvant_annot::NewLink link;
        link.page = f.page;
        link.rects.assign(f.boxes.begin(), f.boxes.end());
        boxes += link.rects.size();
        link.address = std::move(f.url);
        create.links.push_back(std::move(link));
    }
    const std::size_t n = create.links.size();
    double applied = searched;
    double undone = searched;
    if (n > 0) {
        auto r = session.apply(id, edit::Edit{std::move(create)});
        if (!r) return r.error().message();
        applied = now_ms();
        auto u = session.undo(id);
        if (!u) return u.error().message();
        undone = now_ms();
    }
    fields.emplace_back("pages", std::to_string(pages));
    fields.emplace_back("found", std::to_string(n));
    fields.emplace_back("boxes", std::to_string(boxes));
    fields.emplace_back("open_ms", fmt::format("{:.1f}", opened - start));
    fields.emplace_back("find_ms", fmt::format("{:.1f}", searched - opened));
    fields.emplace_back("apply_ms", fmt::format("{:.1f}", applied - searched));
    fields.emplace_back("held_ms", fmt::format("{:.1f}", applied - opened));
    fields.emplace_back("undo_ms", fmt::format("{:.1f}", undone - applied));
    return std::nullopt;
}

const Registrar kLinks{{.name = "links",
                        .usage = "[--password P] FILE...",
                        .valued_options = {"--password"},
                        .run_file = links_file,
                        .report_rss = true}};

}  // namespace
}  // namespace qv_bench
#endif
