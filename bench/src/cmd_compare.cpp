// qv-bench compare --against NEW [--dpi D] FILE...
// Opens FILE (the old version) and NEW in one session and compares them as the compare screen
// does: the words (Session::compare), then the rendered pages (Session::compare_visual at D dpi,
// 72 without it). One status line per pair: changes=N old_words=N new_words=N text_ms=T
// regions=N visual_ms=T ms=T (opening both files excluded).
#if defined(QV_HAVE_QUORVANT_ENGINE)

#include <charconv>

#include "bench.hpp"
#include "quorvant_engine/session.hpp"

namespace qv_bench {
namespace {

std::string fixed(double v) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, ec == std::errc() ? end : buf);
}

std::optional<std::string> compare_file(const Args& args, const std::string& file, Fields& fields) {
    const auto against = args.get("--against");
    if (!against) return "--against is required";
    float dpi = 72;
    if (const auto text = args.get("--dpi")) {
        const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), dpi);
        if (ec != std::errc() || end != text->data() + text->size()) return "--dpi wants a number";
    }
    auto old_bytes = read_file_bytes(file);
    auto new_bytes = read_file_bytes(*against);
    if (!old_bytes || !new_bytes) return "cannot read the files";
    quorvant_engine::Session session;
    auto old_id = session.open("old.pdf", {}, old_bytes, {});
    if (!old_id) return old_id.error().message();
    auto new_id = session.open("new.pdf", {}, new_bytes, {});
    if (!new_id) return new_id.error().message();

    const double start = now_ms();
    auto compared = session.compare(*old_id, *new_id);
    if (!compared) return compared.error().message();
    const double text_done = now_ms();
    auto regions = session.compare_visual(*old_id, *new_id, dpi);
    if (!regions) return regions.error().message();
    const double visual_done = now_ms();

    fields.emplace_back("changes", std::to_string(compared->changes.size()));
    fields.emplace_back("old_words", std::to_string(compared->old_words));
    fields.emplace_back("new_words", std::to_string(compared->new_words));
    fields.emplace_back("text_ms", fixed(text_done - start));
    fields.emplace_back("regions", std::to_string(regions->size()));
    fields.emplace_back("visual_ms", fixed(visual_done - text_done));
    fields.emplace_back("ms", fixed(visual_done - start));
    return std::nullopt;
}

const Registrar kCompare{{.name = "compare",
                          .usage = "--against NEW [--dpi D] FILE...",
                          .valued_options = {"--against", "--dpi"},
                          .run_file = compare_file,
                          .report_rss = true}};

}  // namespace
}  // namespace qv_bench

#endif
