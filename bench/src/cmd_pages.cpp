// `qv-bench pages FILE...`: the media box, crop box and rotation of every page, in the layout
// of `pdfinfo -box`, on standard output.

#include <fmt/core.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "bench.hpp"

#if defined(QV_HAVE_QUORVANT_COS) && defined(QV_HAVE_QUORVANT_MODEL)
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"

namespace qv_bench {
namespace {

using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;

// Returns the error text, or nullopt on success. Every error return comes before the single write
// at the end, so a file that fails puts no page lines on standard output.
std::optional<std::string> pages_of(const Args& args, const std::string& file, Fields& fields) {
    auto buf = read_file_bytes(file);
    if (!buf) return "cannot read the file";
    Credentials cred;
    if (auto p = args.get("--password")) cred.password = *p;
    auto doc = Document::open_as(buf, cred, Document::kMaxDecodeLimit);
    if (!doc) return doc.error().message();
    const auto pages = quorvant_model::pages(*doc);
    std::string out;
    // Raised at the top of the loop, so page numbers start at 1.
    int i = 0;
    for (const auto& p : pages) {
        ++i;
        // A page whose MediaBox gives no rectangle is reported as 0 0 612 792, which is US Letter
        // in points.
        const auto media =
            quorvant_model::rect(*doc, p.dict.get("MediaBox"))
                .value_or(quorvant_model::Rect{0, 0, 612, 792});
        const auto crop = p.crop(*doc);
        out += fmt::format("Page {:4d} rot:   {}\n", i, p.rotation(*doc));
        // The first coordinate is one column wider than the others: 0 and 612 print as "     0.00"
        // and "  612.00".
        out += fmt::format("Page {:4d} MediaBox: {:9.2f} {:8.2f} {:8.2f} {:8.2f}\n", i, media.x0,
                           media.y0, media.x1, media.y1);
        out += fmt::format("Page {:4d} CropBox:  {:9.2f} {:8.2f} {:8.2f} {:8.2f}\n", i, crop.x0,
                           crop.y0, crop.x1, crop.y1);
    }
    // Written by length in one call, after the loop has formatted every page.
    std::fwrite(out.data(), 1, out.size(), stdout);
    fields.emplace_back("pages", std::to_string(pages.size()));
    return std::nullopt;
}

const Registrar kPages{{.name = "pages",
                        .usage = "[--password P] FILE...",
                        .valued_options = {"--password"},
                        .run_file = pages_of,
                        .data_on_stdout = true}};

}  // namespace
}  // namespace qv_bench
#endif
