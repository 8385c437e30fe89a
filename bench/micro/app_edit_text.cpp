// The in-place paragraph editor: the layout of an open editor on a 300-word paragraph when
// nothing changed (the frame's cost with the layout cached), the first layout after a keystroke
// (edited spans, the layout description and the rows placed on the page's baselines), the
// engine's layout of a paragraph after a keystroke (tracemonkey's abstract), and
// installing a page's fonts, which runs when an editor opens (freeculture page 20, and a page
// that embeds a TrueType subset).
//
//   bench_app_edit_text [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_edit/service.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/previews.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/layout.hpp"

namespace {

namespace et = quorvant_ui::tools::edit_text_ui;
namespace lay = quorvant_ui::tools::edit_text_ui::layout;
namespace tk = quorvant_toolkit;
namespace tx = quorvant_toolkit::text;
using quorvant_ui::app::QuorvantApp;

// Without QV_CORPUS_DIR the path is relative to the working directory, so the program must then be
// started where ../shared/corpus resolves.
std::string corpus(const std::string& rel) {
#ifdef QV_CORPUS_DIR
    return std::string(QV_CORPUS_DIR) + "/" + rel;
#else
    return "../shared/corpus/" + rel;
#endif
}

// A page whose one paragraph holds 300 words in 30 rows of 12-point Helvetica.
std::string long_paragraph_pdf() {
    // TL sets the 14.4-point leading that each T* moves down by. The last row's baseline is 740 -
    // 29 * 14.4 = 322.4, so all 30 rows fit on the 792-point page.
    std::string content = "BT /F1 12 Tf 14.4 TL 72 740 Td";
    for (int row = 0; row < 30; ++row) {
        // The first row takes no T*, because Td has already put it at the top.
        content += row ? " T* (" : " (";
        // Words are numbered through the whole paragraph, so no two are alike: row 3, w 4 gives
        // word34.
        for (int w = 0; w < 10; ++w) content += (w ? " word" : "word") + std::to_string(row * 10 + w);
        content += ") Tj";
    }
    content += " ET";
    // An object's number is its position here plus one, and the references inside the strings
    // count on that: 3 is the font, 4 the page, 5 the content stream. Reordering the list breaks
    // them.
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
        "/Resources << /Font << /F1 3 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >> stream\n" + content + "\nendstream"};
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, since the cross-reference table must
        // point at the first byte of "N 0 obj". The first one is 9, the length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj " + objects[i] + " endobj\n";
    }
    const std::size_t xref = pdf.size();
    // The table has one entry more than there are objects, because entry 0 heads the free list;
    // /Size in the trailer counts it too.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        std::string n = std::to_string(off);
        // Each entry must be exactly 20 bytes, so the offset is padded to ten digits (9 becomes
        // 0000000009) and a space precedes the newline.
        pdf += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    pdf += "trailer << /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The document pointer is borrowed from the app's tab, so it is good only while `app` lives.
// Holding the app by unique_ptr keeps its address fixed when an Open is returned or moved.
struct Open {
    std::unique_ptr<QuorvantApp> app;
    std::vector<quorvant_edit::TextBlock> blocks;
    const quorvant_engine::document::Document* doc = nullptr;
};

Open open_bytes(const std::string& bytes, std::uint64_t page) {
    Open o;
    o.app = std::make_unique<QuorvantApp>(quorvant_ui::app::FrameServices{});
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    // A failed open returns with `doc` null and `blocks` empty; callers test one or the other
    // before going on.
    if (!o.app->open_bytes_with_focus("bench.pdf", shared, true)) return o;
    o.doc = o.app->tab_document(0);
    et::EditTextView st;
    if (o.doc) o.blocks = et::page_blocks(st, *o.doc, o.app->session.services(), page);
    return o;
}

// A file that cannot be opened gives an empty string, which install() reports as a missing corpus
// file.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A toolkit context with the text engine, whose passes run `work`.
struct Toolkit {
    // Declared before the harness so that it is already constructed, and empty, if a pass runs
    // early. The harness callback captures `this`, so a Toolkit must stay where it was built.
    std::function<void(tk::Context&)> work;
    tk::Harness h{[this](tk::Ui& ui) {
        if (work) work(ui.ctx());
    }};
    Toolkit() {
        h.ctx().set_label_painter(tk::make_text_label_painter(
            h.ctx(), std::make_shared<tx::Fonts>(tx::FontDefinitions::defaults())));
        // This pass runs with no work set, so setup done by a first pass stays out of the timings.
        h.step();
    }
};

// The page rectangle is a 612 by 792 page at 1.5 times its size (918 by 1188), and block edges are
// scaled alike: a left bound of 72 becomes 108. Vertical extents are a fixed 0 to 100. If no
// editor opens, a default LineEditor is returned.
et::LineEditor editor_on(Open& o, tk::Context* ctx, std::size_t index = 0) {
    et::PageContext pc;
    pc.ctx = ctx;
    pc.page_rect = {0, 0, 918, 1188};
    pc.visible_right = 918;
    pc.document = o.doc;
    pc.services = &o.app->session.services();
    std::vector<et::Box4> rects;
    for (const auto& b : o.blocks)
        rects.push_back({static_cast<float>(b.bounds[0]) * 1.5f, 0, static_cast<float>(b.bounds[2]) * 1.5f, 100});
    et::EditTextView st;
    et::open_editor(pc, o.blocks, rects, index, st);
    return st.open ? *st.open : et::LineEditor{};
}

void BM_UnchangedEditorFrame(benchmark::State& state) {
    Open o = open_bytes(long_paragraph_pdf(), 0);
    if (o.blocks.empty()) {
        state.SkipWithError("the paragraph was not read");
        return;
    }
    Toolkit t;
    // The timing loop sits inside the pass because the layout needs a live context. A benchmark
    // state can be looped over once per run, so the step below must call this a single time.
    t.work = [&](tk::Context& ctx) {
        const et::LineEditor e = editor_on(o, nullptr);
        (void)lay::editor_galley(ctx, e, e.text, 1.5f, 1000);  // fills the cache
        for (auto _ : state) benchmark::DoNotOptimize(lay::editor_galley(ctx, e, e.text, 1.5f, 1000));
    };
    t.h.step();
}
BENCHMARK(BM_UnchangedEditorFrame)->Unit(benchmark::kMicrosecond);

void BM_FirstFrameAfterAKeystroke(benchmark::State& state) {
    Open o = open_bytes(long_paragraph_pdf(), 0);
    if (o.blocks.empty()) {
        state.SkipWithError("the paragraph was not read");
        return;
    }
    Toolkit t;
    t.work = [&](tk::Context& ctx) {
        // The editor is kept across iterations, so its text grows by one character each time and
        // later iterations lay out slightly longer text.
        et::LineEditor e = editor_on(o, nullptr);
        int n = 0;
        for (auto _ : state) {
            // A new character each time, so nothing comes from the layout cache.
            e.text.insert(e.text.size() / 2, 1, static_cast<char>('a' + n++ % 26));
            benchmark::DoNotOptimize(lay::editor_galley(ctx, e, e.text, 1.5f, 700));
        }
    };
    t.h.step();
}
BENCHMARK(BM_FirstFrameAfterAKeystroke)->Unit(benchmark::kMillisecond);

// The engine's layout of the edited paragraph, which the editor's frame asks for once per
// keystroke to size its outline: tracemonkey's abstract with one more character each time.
void BM_EngineLayoutPerKeystroke(benchmark::State& state) {
    const std::string bytes = read(corpus("pdfjs/tracemonkey.pdf"));
    Open o = open_bytes(bytes, 0);
    // The block count stands for "not found". A missing file leaves no blocks, so 0 equals 0 and
    // the check below skips the benchmark; if several blocks match, the last wins.
    std::size_t abstract = o.blocks.size();
    for (std::size_t i = 0; i < o.blocks.size(); ++i)
        if (o.blocks[i].text.find("Dynamic languages such as JavaScript") != std::string::npos) abstract = i;
    if (abstract == o.blocks.size()) {
        state.SkipWithError("the abstract was not read");
        return;
    }
    et::LineEditor e = editor_on(o, nullptr, abstract);
    // Taken once before the loop, so working out the style is not timed.
    const auto style = e.style();
    int n = 0;
    for (auto _ : state) {
        e.text.insert(e.text.size() / 2, 1, static_cast<char>('a' + n++ % 26));
        // `abstract` must be the same index the editor was opened on, counted in the order
        // page_blocks returned.
        auto laid = quorvant_engine::text_preview::text_edit_layout(*o.doc, o.app->session.services(), 0,
                                                                    abstract, e.text, style);
        if (!laid) {
            state.SkipWithError(laid.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(laid);
    }
}
BENCHMARK(BM_EngineLayoutPerKeystroke)->Unit(benchmark::kMillisecond);

void install(benchmark::State& state, const std::string& file, std::uint64_t page) {
    const std::string bytes = read(corpus(file));
    if (bytes.empty()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    Open o = open_bytes(bytes, page);
    // Only the document is needed here, so a page without paragraphs can still be measured.
    if (!o.doc) {
        state.SkipWithError("the file did not open");
        return;
    }
    Toolkit t;
    // Lives outside the callback because the map is gone after each iteration. The count is
    // reported as a counter, so a run that installed nothing shows up as 0.
    std::size_t fonts = 0;
    t.work = [&](tk::Context& ctx) {
        for (auto _ : state) {
            // All iterations share one context, so from the second on the same page's fonts have
            // been through it before.
            const auto map = lay::install_source_fonts(ctx, o.doc, &o.app->session.services(), page);
            fonts = map.size();
        }
    };
    t.h.step();
    state.counters["fonts"] = static_cast<double>(fonts);
}

// Page indexes start at zero, so 19 is the twentieth page.
void BM_InstallFreeculturePage20(benchmark::State& state) { install(state, "pdfjs/freeculture.pdf", 19); }
BENCHMARK(BM_InstallFreeculturePage20)->Unit(benchmark::kMillisecond);

void BM_InstallTrueTypeSubsetPage(benchmark::State& state) { install(state, "pdfjs/issue17215.pdf", 0); }
BENCHMARK(BM_InstallTrueTypeSubsetPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
