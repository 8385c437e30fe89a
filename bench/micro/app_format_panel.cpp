// The Edit panel of the Tools pane: one frame of the Format text panel over an open paragraph
// editor with the page's font list already read (tracemonkey page 1), and one frame of the
// whole Edit panel with the add-text tool active. Both run on a text-engine toolkit context,
// as in the window.
//
//   bench_app_format_panel [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/panels/edit_panel.hpp"
#include "quorvant_ui/panels/format_text_ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/page_fonts.hpp"

namespace {

namespace et = quorvant_ui::tools::edit_text_ui;
namespace ftu = quorvant_ui::panels::format_text_ui;
namespace tk = quorvant_toolkit;
namespace tx = quorvant_toolkit::text;
using quorvant_ui::app::QuorvantApp;

// QV_CORPUS_DIR, when the build defines it, makes the path independent of where the program is
// started. Without it the path is relative to the working directory, so the program must run from
// a folder that has ../shared/corpus beside it.
std::string corpus(const std::string& rel) {
#ifdef QV_CORPUS_DIR
    return std::string(QV_CORPUS_DIR) + "/" + rel;
#else
    return "../shared/corpus/" + rel;
#endif
}

// Binary mode keeps the bytes as they are stored. A file that can't be opened gives an empty
// string and no error, which is what open_paper tests for.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Null stands for a missing or empty file as well as for a document the application would not
// open. Both benchmarks turn it into a skip with a message.
std::unique_ptr<QuorvantApp> open_paper() {
    auto app = std::make_unique<QuorvantApp>(quorvant_ui::app::FrameServices{});
    const std::string bytes = read(corpus("pdfjs/tracemonkey.pdf"));
    if (bytes.empty()) return nullptr;
    // The characters are copied into a shared, immutable byte vector, so the data no longer
    // depends on the local string.
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    if (!app->open_bytes_with_focus("tracemonkey.pdf", shared, true)) return nullptr;
    return app;
}

// Needs the harness's context, so it comes after the harness is built, and before the first step,
// so that the untimed frames already draw with this painter.
void text_engine(tk::Harness& h) {
    h.ctx().set_label_painter(
        tk::make_text_label_painter(h.ctx(), std::make_shared<tx::Fonts>(tx::FontDefinitions::defaults())));
}

void BM_FormatPanelOverAnEditor(benchmark::State& state) {
    auto app = open_paper();
    if (!app) {
        state.SkipWithError("tracemonkey did not open");
        return;
    }
    // Borrowed from the application: `app` is declared before the harness and so outlives the
    // frame function that uses the pointer.
    const auto* doc = app->tab_document(0);
    et::EditTextView st;
    const auto& blocks = et::page_blocks(st, *doc, app->session.services(), 0);
    if (blocks.empty()) {
        state.SkipWithError("no paragraph");
        return;
    }
    et::PageContext pc;
    pc.document = doc;
    pc.services = &app->session.services();
    // One box per paragraph, to match `blocks` index by index. The boxes keep their default value,
    // since no page is drawn here.
    const std::vector<et::Box4> rects(blocks.size());
    et::open_editor(pc, blocks, rects, 0, st);
    // Whether the editor opened is read from the view, not from a return value.
    if (!st.open) {
        state.SkipWithError("no editor");
        return;
    }
    const et::LineEditor editor = *st.open;
    // What the context block does every frame: the kept font list, the label, the panel.
    tk::Harness h(
        [&](tk::Ui& ui) {
            // The panel gets the format and a pointer to the paragraph, so it works on a fresh
            // copy and each frame starts from the same state. The copying is part of the measured
            // time.
            et::LineEditor copy = editor;
            const auto fonts = et::page_fonts(&ui.ctx(), *doc, app->session.services(), copy.page);
            std::vector<ftu::DocumentFontEntry> entries;
            for (const auto& f : *fonts) entries.push_back({f.resource, f.base_name});
            // Must come before `entries` is moved into the font list below.
            std::string label = quorvant_ui::panels::edit::editor_font_label(copy, entries);
            const auto r = ftu::panel(ui, quorvant_ui::theme::Tokens::get(ui.ctx()), copy.format, &copy.paragraph,
                                      ftu::FontList{std::move(label), std::move(entries)});
            benchmark::DoNotOptimize(r);
        },
        tk::Vec2{320, 900});
    text_engine(h);
    // Two untimed frames take the first-use work, such as reading the page's fonts, out of the
    // result.
    h.step();
    h.step();
    for (auto _ : state) h.step();
}
BENCHMARK(BM_FormatPanelOverAnEditor)->Unit(benchmark::kMicrosecond);

void BM_EditPanelFrame(benchmark::State& state) {
    auto app = open_paper();
    if (!app) {
        state.SkipWithError("tracemonkey did not open");
        return;
    }
    app->tool = quorvant_ui::state::ActiveTool{quorvant_ui::state::ActiveTool::Kind::AddText, 0};
    // Looked up once, outside the frame function, so the lookup is not part of the measured frame.
    const auto* group = quorvant_engine::catalog::group("edit");
    tk::Harness h(
        [&](tk::Ui& ui) {
            quorvant_ui::panels::edit::edit_panel(ui, app->workbench(), quorvant_ui::theme::Tokens::get(ui.ctx()), *group);
        },
        tk::Vec2{320, 1200});
    text_engine(h);
    h.step();
    h.step();
    for (auto _ : state) h.step();
}
BENCHMARK(BM_EditPanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
