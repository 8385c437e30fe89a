// qv-bench print --layout size|2up|booklet|poster [--image DPI] [--password PW] [--out FILE]
//                FILE...
// Makes the print PDF of every page as the window's print does (Session open, then
// printing::print_pdf on Letter paper) and prints sheets=N ms=T bytes=B. ms covers opening the
// document and making the print file; --image prints the pages as pictures at DPI; --out writes
// the print file.
#if defined(QV_HAVE_QUORVANT_ENGINE)

#include <charconv>
#include <fstream>

#include "bench.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/print_doc.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_print/settings.hpp"

namespace qv_bench {
namespace {

namespace st = quorvant_print::settings;

std::optional<st::SheetLayout> layout_of(const std::string& name) {
    if (name == "size") return st::Size{};
    if (name == "2up") return st::Multiple{1, 2, 2};
    if (name == "booklet") return st::Booklet{};
    // 200 % of a Letter or A4 page covers three tiles by three on Letter paper.
    if (name == "poster") return st::Poster{200.0, 0.0, false};
    return std::nullopt;
}

std::optional<std::string> print_file(const Args& args, const std::string& file, Fields& fields) {
    const std::string layout_name = args.get("--layout").value_or("size");
    const auto layout = layout_of(layout_name);
    if (!layout) return "unknown layout " + layout_name + " (size, 2up, booklet or poster)";
    std::optional<double> dpi;
    if (auto text = args.get("--image")) {
        double v = 0;
        auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
        if (ec != std::errc() || end != text->data() + text->size()) return "bad --image value";
        dpi = v;
    }
    auto bytes = read_file_bytes(file);
    if (!bytes) return "cannot read the file";

    const auto start = now_ms();
    quorvant_engine::Session session;
    auto id = session.open("bench.pdf", {}, bytes, args.get("--password"));
    if (!id) return id.error().message();
    st::Settings settings;
    const auto count = session.find(*id).value()->info.pages.size();
    for (std::uint64_t i = 0; i < count; ++i) settings.pages.push_back(i);
    settings.sheet_layout = *layout;
    if (dpi) {
        settings.as_image = false;
        settings.image_dpi = *dpi;
    }
    auto printed = quorvant_engine::printing::print_pdf(session, *id, settings);
    if (!printed) return printed.error().message();
    const double ms = now_ms() - start;

    auto out = quorvant_cos::document::Document::open_as(
        std::make_shared<const std::vector<std::uint8_t>>(*printed), {},
        quorvant_cos::document::Document::kMaxDecodeLimit);
    if (!out) return out.error().message();
    std::int64_t sheets = 0;
    if (auto root = out->root())
        if (auto catalog = out->dict(quorvant_cos::Object(*root)))
            if (const auto* pages = catalog->get("Pages"))
                if (auto tree = out->dict(*pages)) sheets = tree->integer("Count").value_or(0);
    if (auto path = args.get("--out")) {
        std::ofstream file_out(*path, std::ios::binary);
        file_out.write(reinterpret_cast<const char*>(printed->data()),
                       static_cast<std::streamsize>(printed->size()));
        if (!file_out) return "cannot write " + *path;
    }
    fields.emplace_back("sheets", std::to_string(sheets));
    fields.emplace_back("ms", std::to_string(static_cast<long>(ms)));
    fields.emplace_back("bytes", std::to_string(printed->size()));
    return std::nullopt;
}

const Registrar kPrint{{.name = "print",
                        .usage = "--layout size|2up|booklet|poster [--image DPI] [--password PW] "
                                 "[--out FILE] FILE...",
                        .valued_options = {"--layout", "--image", "--password", "--out"},
                        .run_file = print_file,
                        .report_rss = true}};

}  // namespace
}  // namespace qv_bench

#endif
