// Fonts for new page text: building Type 3 fallback fonts for 240 distinct Cyrillic and Greek
// characters (`type3_font`), replacing a line of the perf/pdf-spec-1-100.pdf page with the most
// text lines (`replace_line`, which reads the page's lines and then its content), and the
// clean-up of unused fallback fonts on a page that paints 4,096 forms
// (`drop_unused_fallback_fonts`).
//
//   bench_edit_fonts [--benchmark_filter=...]

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/parser.hpp"
#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/script.hpp"
#include "quorvant_model/page_tree.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Document;
namespace fallback = quorvant_edit::text::fallback;
namespace lines = quorvant_edit::text::lines;
namespace rewrite = quorvant_edit::text::rewrite;

std::string corpus_file(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    // An empty variable falls back to the folder compiled in, as a missing one does.
    return std::string(dir && *dir ? dir : QV_CORPUS_DIR) + "/" + rel;
}

Document open_bytes(std::vector<std::uint8_t> bytes) {
    auto d = Document::open_as(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)),
                               {}, Document::kMaxDecodeLimit);
    if (!d) std::abort();
    return std::move(*d);
}

Document open(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return open_bytes(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                                std::istreambuf_iterator<char>()));
}

// Reads the one object at the start of the text and does not check what follows it. Text that does
// not parse ends the program, so this suits only the fixed text built here.
Object parse(std::string_view text) {
    quorvant_cos::parser::Lexer lx(text, 0);
    auto v = lx.object();
    if (!v) std::abort();
    return std::move(*v);
}

// The object numbers matter: the forms benchmark below changes and reads the page as object 3. New
// objects are added after opening, so they need no place in this text.
const std::string kOnePage =
    "%PDF-1.7\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

void BM_Type3Font240CyrillicGreek(benchmark::State& state) {
    // Characters one compiled-in face covers all of (Inter), so that a face is found for them.
    std::string text;
    int n = 0;
    // The range holds 448 code points, from the Greek block through the Cyrillic Supplement, and
    // the loop ends early once 240 are found. The counter reports n, so a smaller set would show.
    for (char32_t c = 0x0370; c <= 0x052F && n < 240; ++c) {
        // Code points for which the face has no glyph, such as unassigned ones, do not count
        // towards the 240.
        if (!quorvant_fonts::script::japanese_glyph_from(quorvant_fonts::morvo::INTER_REGULAR_FACE,
                                                         c))
            continue;
        quorvant_core::utf8::append(text, c);
        ++n;
    }
    const Document base = open_bytes({kOnePage.begin(), kOnePage.end()});
    for (auto _ : state) {
        Document doc = base;
        // The font dictionary starts empty in each round, as the document copy does, so no font
        // built in an earlier round can be used again.
        Dict fonts;
        auto fb = fallback::type3_font(doc, fonts, text, false);
        if (!fb) {
            state.SkipWithError(fb.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(fb->names.size());
    }
    state.counters["characters"] = n;
}
BENCHMARK(BM_Type3Font240CyrillicGreek)->Unit(benchmark::kMillisecond);

void BM_ReplaceLineDensestSpecPage(benchmark::State& state) {
    const Document base = open(corpus_file("perf/pdf-spec-1-100.pdf"));
    std::size_t best = 0;
    std::size_t most = 0;
    const std::size_t count = quorvant_model::pages(base).size();
    for (std::size_t p = 0; p < count; ++p) {
        // Pages whose lines cannot be read are passed over, and of equal pages the first is kept.
        // This search is outside the timing.
        auto l = lines::text_lines(base, p);
        if (l && l->size() > most) {
            most = l->size();
            best = p;
        }
    }
    const auto page_lines = lines::text_lines(base, best);
    // The middle line is replaced: for 80 lines this is index 40.
    const std::size_t line = most / 2;
    // The new text is longer than the old and differs from it, so the call has a real change to
    // make.
    const std::string text = (*page_lines)[line].text + " more";
    for (auto _ : state) {
        // Each round must replace the original line; on a shared document the second round would
        // find the new text already there.
        Document doc = base;
        auto got = rewrite::replace_line(doc, best, line, text);
        if (!got) {
            state.SkipWithError(got.error().message().c_str());
            return;
        }
    }
    state.counters["lines"] = static_cast<double>(most);
}
BENCHMARK(BM_ReplaceLineDensestSpecPage)->Unit(benchmark::kMillisecond);

void BM_DropUnusedFallback4096Forms(benchmark::State& state) {
    Document base = open_bytes({kOnePage.begin(), kOnePage.end()});
    std::string xobjects = "<<";
    std::string content;
    for (int i = 0; i < 4096; ++i) {
        // The forms get no /Resources of their own, so the name F1 has to be found in those of the
        // page that paints them.
        const std::string body = "BT /F1 9 Tf (x) Tj ET";
        Dict d;
        d.set("Type", Object::name("XObject"));
        d.set("Subtype", Object::name("Form"));
        const auto ref = base.add(Object(quorvant_cos::Stream::from_raw(
            std::move(d), std::vector<std::uint8_t>(body.begin(), body.end()))));
        // The number comes from the reference that add returned, so each name points to its own
        // form object: /Fm0 to the first and /Fm4095 to the last.
        xobjects += " /Fm" + std::to_string(i) + " " + std::to_string(ref.num) + " 0 R";
        content += "/Fm" + std::to_string(i) + " Do\n";
    }
    xobjects += " >>";
    const auto contents = base.add(Object(quorvant_cos::Stream::from_raw(
        Dict{}, std::vector<std::uint8_t>(content.begin(), content.end()))));
    // The forms select only F1, and the page content selects no font at all, so QVLat is the
    // unused fallback font that the clean-up is after.
    const Object resources = parse(
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /QVLat << /Type "
        "/Font /Subtype /Type3 /Name /QVLatin >> >> /XObject " +
        xobjects + " >>");
    // Object 3, generation 0, is the page of kOnePage. The update comes last because it needs the
    // references to the forms and the content stream.
    if (!base.update_dict(3, 0, [&](Dict& d) {
            d.set("Resources", resources);
            d.set("Contents", Object(contents));
        })) {
        std::abort();
    }
    for (auto _ : state) {
        // The clean-up changes the document, so a fresh copy gives each round the unused font
        // again.
        Document doc = base;
        // The 0 is the page index, while the 3 in the next line is the same page's object number.
        fallback::drop_unused_fallback_fonts(doc, 0);
        benchmark::DoNotOptimize(doc.get(3));
    }
}
BENCHMARK(BM_DropUnusedFallback4096Forms)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
