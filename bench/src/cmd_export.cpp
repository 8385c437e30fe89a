// qv-bench export --format png|jpeg|tiff|text [--dpi D] [--quality Q] [--workers N] [--out DIR]
//                 [--password PW] FILE...
// Exports every page as the export job of the window does (Exporter::images_on for pictures,
// Exporter::text_of for text) and prints pages=N workers=N ms=T pages_per_s=X. ms covers the
// whole export: reading the page sizes, parsing and every page, encoding included. With --out,
// pictures go to DIR/<stem>-<page>.<ext> and text to DIR/<stem>.txt; --workers replaces the
// worker count the machine gives.
#if defined(QV_HAVE_QUORVANT_RENDER) && defined(QV_HAVE_QUORVANT_ENGINE)

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "bench.hpp"
#include "quorvant_engine/export_job.hpp"
#include "quorvant_render/inspect_core.hpp"

namespace qv_bench {
namespace {

using namespace quorvant_engine::export_job;

// Runs one export per input file and reports its speed. The registrar at the end hands export_file
// to the bench, and export_file turns the options into a format code, dpi and quality, inspects
// the file for its page sizes, and builds an Exporter from them. Text then goes through one
// text_of call, while pictures go through images_on_with and a callback that writes each page.
// Failure is returned as a message and success as an empty optional, with the figures added to
// fields only at the end.
std::optional<double> number(const Args& args, std::string_view name) {
    auto text = args.get(name);
    if (!text) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return v;
}

std::optional<std::string> export_file(const Args& args, const std::string& file, Fields& fields) {
    const std::string format = args.get("--format").value_or("png");
    // The code and the extension must change together: 0 with png, 1 with jpg, 2 with tif. Text
    // passes the check below but uses neither.
    std::uint8_t code = 0;
    std::string ext = "png";
    if (format == "jpeg" || format == "jpg") {
        code = 1;
        ext = "jpg";
    } else if (format == "tiff" || format == "tif") {
        code = 2;
        ext = "tif";
    } else if (format != "png" && format != "text") {
        return "unknown format " + format + " (png, jpeg, tiff or text)";
    }
    const double dpi = number(args, "--dpi").value_or(150.0);
    // Clamping comes before the cast because converting a double outside the range of uint8_t is
    // undefined; 300 becomes 255 and 90.7 becomes 90.
    const auto quality = static_cast<std::uint8_t>(std::clamp(number(args, "--quality").value_or(90.0), 0.0, 255.0));
    auto bytes = read_file_bytes(file);
    if (!bytes) return "cannot read the file";
    const auto password = args.get("--password");
    // The clock starts after the file is in memory, so reading the input from disk is not timed.
    const auto start = now_ms();
    auto info = quorvant_render::inspect::core::inspect(bytes, password);
    if (!info) return info.error().message();
    ExportSource source;
    source.bytes = bytes;
    source.page_count = info->pages.size();
    // Sizes are pushed in page order, so index i here is the same page as index i in the list of
    // pages below.
    for (const auto& p : info->pages) source.page_sizes.push_back(p.size);
    if (password) source.config.password = std::make_shared<const std::string>(*password);
    auto exporter = Exporter::from_source(std::move(source));
    std::vector<std::uint64_t> pages(exporter.page_count());
    for (std::uint64_t i = 0; i < pages.size(); ++i) pages[i] = i;
    const auto out_dir = args.get("--out");
    const auto stem = std::filesystem::path(file).stem().string();
    // Text export leaves this at 1, which is what the workers field then reports.
    std::size_t workers = 1;
    if (format == "text") {
        auto text = exporter.text_of(pages);
        if (!text) return text.error();
        if (out_dir) {
            std::ofstream out(*out_dir + "/" + stem + ".txt", std::ios::binary);
            out << *text;
            // A failed open also puts the stream in a failed state, so this one test covers a
            // missing directory as well as a failed write.
            if (!out) return "cannot write into " + *out_dir;
        }
    } else {
        workers = exporter.image_workers(pages, dpi);
        // Zero and negative counts become 1 and fractions are cut, so 2.9 gives 2. A value that
        // does not parse keeps the machine's count.
        if (auto n = number(args, "--workers")) workers = static_cast<std::size_t>(std::max(*n, 1.0));
        auto done = exporter.images_on_with(
            pages, code, quality, dpi, workers,
            [&](std::uint64_t page,
                std::vector<std::uint8_t> image) -> quorvant_core::Result<void, std::string> {
                // Without --out the encoded image is dropped, so the time holds no disk writes.
                if (!out_dir) return {};
                // Page indices start at 0 but file names at 1: page 0 of report.pdf becomes
                // report-1.png.
                const auto path = *out_dir + "/" + stem + "-" + std::to_string(page + 1) + "." + ext;
                std::ofstream out(path, std::ios::binary);
                out.write(reinterpret_cast<const char*>(image.data()),
                          static_cast<std::streamsize>(image.size()));
                if (!out) return std::unexpected("cannot write " + path);
                return {};
            });
        if (!done) return done.error();
    }
    const auto ms = now_ms() - start;
    fields.emplace_back("pages", std::to_string(pages.size()));
    fields.emplace_back("workers", std::to_string(workers));
    fields.emplace_back("ms", std::to_string(static_cast<long>(ms)));
    char rate[32];
    // The rate uses the uncut time, unlike the ms field: 30 pages in 1500 ms give 30 * 1000 / 1500
    // = 20.00. The test avoids dividing by zero.
    const double per_s = ms > 0 ? static_cast<double>(pages.size()) * 1000.0 / ms : 0.0;
    auto written = std::to_chars(rate, rate + sizeof rate, per_s, std::chars_format::fixed, 2);
    // to_chars writes no terminating zero, so the string is built from the range it filled.
    fields.emplace_back("pages_per_s", std::string(rate, written.ptr));
    return std::nullopt;
}

const Registrar kExport{{.name = "export",
                         .usage = "--format png|jpeg|tiff|text [--dpi D] [--quality Q] "
                                  "[--workers N] [--out DIR] [--password PW] FILE...",
                         .valued_options = {"--format", "--dpi", "--quality", "--workers", "--out",
                                            "--password"},
                         .run_file = export_file,
                         .report_rss = true}};

}  // namespace
}  // namespace qv_bench

#endif
