// One Inspector frame in the headless harness: the Bookmarks kind with an outline the size of
// a long standard's (40 chapters of 20 sections, 840 rows) fully expanded, with and without a
// bookmark search; the Search kind listing 2,000 results out of 2,500 matches; and the Pages
// kind of a 1,000-page document, its cells laid out with placeholders for the thumbnails.
// sign_panel: the Signatures kind with 200 listed signatures, 20 of them expanded; a frame of
// the certificate viewer on its Details page (both digests computed); the signature badges of a
// page with 50 signed widgets.
// BookmarksExpandFrame: the first frame of a fully opened outline of 10,000 bookmarks, each title
// met for the first time by a fresh text engine, in printable ASCII or in another script.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/document.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_sign/private_key.hpp"
#include "quorvant_sign/types.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/sign_ui/badges.hpp"
#include "quorvant_ui/tools/sign_ui/cert_viewer.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/panels/right.hpp"

namespace {

namespace qt = quorvant_toolkit;
namespace inspect = quorvant_render::inspect;
namespace right = quorvant_ui::panels::right;
namespace sp = quorvant_ui::panels::side_panels;

// Chapter c starts at page index c * 20 and its section s sits at c * 20 + s, so a chapter shares
// a page with its first section. The last section gets 39 * 20 + 19 = 799, the last of the 800
// pages; change the counts together or the bookmarks point past the end.
inspect::DocInfo long_outline() {
    inspect::DocInfo info;
    for (int p = 0; p < 800; ++p) {
        inspect::PageInfo pi;
        pi.label = std::to_string(p + 1);
        info.pages.push_back(pi);
    }
    for (std::uint64_t c = 0; c < 40; ++c) {
        inspect::OutlineItem chapter;
        chapter.title = std::to_string(c + 1) + " Chapter on document structure";
        chapter.page = c * 20;
        chapter.open = true;  // every row open, as "Expand all bookmarks" leaves them
        for (std::uint64_t s = 0; s < 20; ++s) {
            inspect::OutlineItem section;
            section.title = std::to_string(c + 1) + "." + std::to_string(s + 1) + " Objects and their syntax";
            section.page = c * 20 + s;
            chapter.children.push_back(section);
        }
        info.outline.push_back(chapter);
    }
    return info;
}

// Shared by the benchmarks of the right panel. `in` is held by reference and drawn again on each
// pass, so it and what its pointers name must outlive this call.
void frame(benchmark::State& state, right::FrameInput& in, const std::function<void(qt::Context&)>& before) {
    bool first = true;
    qt::Harness h(
        [&](qt::Ui& ui) {
            // The toolkit context is reached through the `Ui` here, so the caller's setup runs
            // inside the first pass, ahead of the panel that reads it. The flag keeps it from
            // being repeated in the timed frames.
            if (first) before(ui.ctx());
            first = false;
            // A fresh request object per pass keeps whatever the panel asks for from piling up;
            // nothing here acts on it.
            sp::InspectorRequests out;
            right::right_panel(ui, in, out);
        },
        {360, 900});
    // Three untimed frames take the setup and first-time work, so the loop measures a settled
    // panel.
    h.run(3);
    for (auto _ : state) h.step();
}

// `query` goes into the context before the first panel is drawn; the empty string stands for no
// search. "syntax" occurs in all 800 section titles and in no chapter title.
void BM_BookmarksExpanded(benchmark::State& state, const char* query) {
    const inspect::DocInfo info = long_outline();
    auto view = quorvant_ui::canvas::DocView::make(sp::DocId{1}, info, {});
    std::optional<quorvant_ui::panels::bookmarks::Rename> rename;
    right::FrameInput in;
    in.kind = quorvant_ui::state::RightPanel::Bookmarks;
    in.doc = view.doc;
    in.info = &info;
    in.view = &view;
    in.can_edit = true;
    in.rename = &rename;
    frame(state, in, [&](qt::Context& ctx) { right::set_bookmark_query(ctx, view.doc, query); });
}
BENCHMARK_CAPTURE(BM_BookmarksExpanded, no_query, "");
BENCHMARK_CAPTURE(BM_BookmarksExpanded, query, "syntax");

// The frame after "Expand all bookmarks" on an outline of 10,000 bookmarks (100 chapters of 99
// sections), with the program's faces and the system's fallbacks: every row is met for the
// first time, in a fresh text engine. Titles in printable ASCII or in another script.
std::string expand_title(std::string_view script, std::uint64_t c, std::uint64_t s) {
    const std::string n = std::to_string(c + 1) + "." + std::to_string(s + 1);
    if (script == "accented") return n + " M\u00e9thode et donn\u00e9es \u2014 \u00fcber";
    if (script == "cyrillic") return n + " \u041e\u0431\u0437\u043e\u0440 \u0441\u0442\u0440\u0443\u043a\u0442\u0443\u0440\u044b";
    if (script == "greek") return n + " \u0395\u03b9\u03c3\u03b1\u03b3\u03c9\u03b3\u03ae \u03ba\u03b1\u03b9 \u03b4\u03bf\u03bc\u03ae";
    if (script == "cjk") {
        // A different pair of ideographs in each section, as a real outline has.
        std::string t = n + " \u6587\u66f8\u306e\u69cb\u9020 ";
        // The second ideograph is 7919 code points after the first. The largest k used is 99 * 99
        // + 99 + 7919 = 17819, below 0x5000 = 20480, so the remainder does not wrap for this
        // outline.
        for (const std::uint64_t k : {c * 99 + s, c * 99 + s + 7919}) {
            const auto cp = static_cast<std::uint32_t>(0x4E00 + k % 0x5000);
            // UTF-8 written by hand in its three-byte form, which fits because the code points
            // stay within 0x4E00 to 0x9DFF. For k = 0, U+4E00 becomes E4 B8 80; for k = 7919,
            // U+6CEF becomes E6 B3 AF.
            t += static_cast<char>(0xE0 | (cp >> 12));
            t += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            t += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return t;
    }
    return n + " Objects and their syntax";
}

// Each iteration times a single step. The harness is first warmed on a one-row outline, then `in`
// is pointed at the big one, so the timed step is the first to see the full list.
void BM_BookmarksExpandFrame(benchmark::State& state, std::string_view script) {
    inspect::DocInfo info;
    for (int p = 0; p < 100; ++p) info.pages.push_back(inspect::PageInfo{});
    for (std::uint64_t c = 0; c < 100; ++c) {
        inspect::OutlineItem chapter;
        // The chapter takes section number 0 and its children 1 to 99, so the 100 rows of a
        // chapter are numbered without a clash.
        chapter.title = expand_title(script, c, 0);
        chapter.page = c;
        chapter.open = true;
        for (std::uint64_t s = 0; s < 99; ++s) {
            inspect::OutlineItem section;
            section.title = expand_title(script, c, s + 1);
            // The remainder keeps targets inside the 100 pages: chapter 99, section 98 gives 197 %
            // 100 = 97.
            section.page = (c + s) % 100;
            chapter.children.push_back(section);
        }
        info.outline.push_back(chapter);
    }
    inspect::DocInfo small;
    small.pages.resize(1);
    small.outline.push_back(inspect::OutlineItem{});
    // The same script as the big outline, so the warm-up frames already need the faces that script
    // uses. The string equals the big outline's first chapter title.
    small.outline.back().title = expand_title(script, 0, 0);
    // The font definitions are gathered once, before the loop; each iteration builds its own
    // `Fonts` from them, so no text state passes from one harness to the next.
    const auto defs = quorvant_ui::theme::installed_font_definitions(0);
    auto big_view = quorvant_ui::canvas::DocView::make(sp::DocId{1}, info, {});
    // A different document id from the big view, so the two outlines are told apart within one
    // harness.
    auto small_view = quorvant_ui::canvas::DocView::make(sp::DocId{2}, small, {});
    std::optional<quorvant_ui::panels::bookmarks::Rename> rename;
    right::FrameInput in;
    in.kind = quorvant_ui::state::RightPanel::Bookmarks;
    in.can_edit = true;
    in.rename = &rename;
    std::unique_ptr<qt::Harness> h;
    for (auto _ : state) {
        // The last harness goes, and the next is made, outside the timing.
        state.PauseTiming();
        h.reset();
        in.doc = small_view.doc;
        in.info = &small;
        in.view = &small_view;
        // The closure captures `in` by reference, which is what lets the assignments after the
        // warm-up change the document this harness draws without rebuilding it.
        h = std::make_unique<qt::Harness>(
            [&](qt::Ui& ui) {
                sp::InspectorRequests out;
                right::right_panel(ui, in, out);
            },
            qt::Vec2{360, 900});
        h->ctx().set_label_painter(
            qt::make_text_label_painter(h->ctx(), std::make_shared<qt::text::Fonts>(defs)));
        h->run(3);  // the faces loaded, one short outline drawn
        in.doc = big_view.doc;
        in.info = &info;
        in.view = &big_view;
        state.ResumeTiming();
        h->step();
    }
}
BENCHMARK_CAPTURE(BM_BookmarksExpandFrame, ascii, "ascii")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BookmarksExpandFrame, accented, "accented")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BookmarksExpandFrame, cyrillic, "cyrillic")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BookmarksExpandFrame, greek, "greek")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BookmarksExpandFrame, cjk, "cjk")->Unit(benchmark::kMillisecond);

void BM_SearchTwoThousandRows(benchmark::State& state) {
    inspect::DocInfo info;
    info.pages.resize(2);
    auto view = quorvant_ui::canvas::DocView::make(sp::DocId{1}, info, {});
    std::string words;
    // Each page gets the phrase 1,250 times, so "culture" occurs 2,500 times over the two pages.
    for (int i = 0; i < 1250; ++i) words += "free culture ";
    for (std::uint32_t p = 0; p < 2; ++p) {
        std::vector<quorvant_render::text::TextGlyph> glyphs;
        float x = 0;
        // One glyph per character, spaces included, in boxes 5 wide laid end to end on a single
        // line: 13 * 1250 = 16,250 glyphs a page.
        for (char c : words) {
            quorvant_render::text::TextGlyph g;
            g.text = std::string(1, c);
            g.box = {x, 0, x + 5, 10};
            glyphs.push_back(g);
            x += 5;
        }
        // Taken before the move below, since the vector's size can't be relied on afterwards. The
        // two companion vectors need one entry per glyph.
        const std::size_t n = glyphs.size();
        view.render.text_layers[p] = std::make_shared<const quorvant_render::text::PageText>(
            std::move(glyphs), std::vector<std::uint32_t>(n, 0), std::vector<bool>(n, false));
    }
    view.find = quorvant_ui::canvas::find::Find{};
    view.find->query = "culture";
    right::FrameInput in;
    in.kind = quorvant_ui::state::RightPanel::Search;
    in.doc = view.doc;
    in.info = &info;
    in.view = &view;
    frame(state, in, [](qt::Context&) {});
    // Read after the frames have run, so the report shows how many matches the view ended up
    // holding; 2,500 means the whole text was searched.
    state.counters["matches"] = static_cast<double>(view.find->matches.size());
}
BENCHMARK(BM_SearchTwoThousandRows);

void BM_PagesThousandPages(benchmark::State& state) {
    inspect::DocInfo info;
    for (int p = 0; p < 1000; ++p) {
        inspect::PageInfo pi;
        pi.label = std::to_string(p + 1);
        info.pages.push_back(pi);
    }
    auto view = quorvant_ui::canvas::DocView::make(sp::DocId{1}, info, {});
    // Places the view halfway through the document instead of at its first page.
    view.page = 500;
    right::FrameInput in;
    in.kind = quorvant_ui::state::RightPanel::Pages;
    in.doc = view.doc;
    in.info = &info;
    in.view = &view;
    in.can_edit = true;
    frame(state, in, [](qt::Context&) {});
}
BENCHMARK(BM_PagesThousandPages);

// Self-signed, so no issuer has to be made. The key is generated anew on each call, so two calls
// give different certificates; callers make one and copy it.
quorvant_sign::x509::Certificate bench_certificate() {
    auto key = quorvant_sign::keys::PrivateKey::generate_p256();
    const std::uint8_t serial[] = {7};
    return *quorvant_sign::x509::Certificate::self_signed(
        quorvant_sign::x509::Name::build("Bench Signer", "", "Example", "", "CH"), *key,
        quorvant_sign::der::Time{2024, 1, 1, 0, 0, 0}, 5, serial);
}

// Every tenth entry (9, 19, ...) is unsigned, statuses cycle through the values 0 to 2, and
// revisions fall from n to 1. One certificate serves as signer and chain throughout.
std::vector<quorvant_sign::SignatureInfo> bench_signatures(std::size_t n) {
    const auto cert = bench_certificate();
    std::vector<quorvant_sign::SignatureInfo> list(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto& s = list[i];
        s.field_name = "Signature" + std::to_string(i);
        s.is_signed = i % 10 != 9;
        s.revision = n - i;
        s.status = static_cast<quorvant_sign::SignatureStatus>(i % 3);
        s.signer_name = "Signer " + std::to_string(i);
        s.signer = cert;
        s.chain = {cert};
        s.page = i % 50;
        s.visible = true;
        // Column i % 5 and row i % 10 give ten distinct boxes, so i and i + 10 coincide. For i = 7
        // the box is x 230 to 330, y 500 to 550; the furthest ends at 550, 690, inside a 612 by
        // 792 page.
        s.rect = std::array<double, 4>{10.0 + static_cast<double>(i % 5) * 110, 10.0 + static_cast<double>(i % 10) * 70,
                                       110.0 + static_cast<double>(i % 5) * 110, 60.0 + static_cast<double>(i % 10) * 70};
        s.reason = "Approved";
        s.date = "D:20240101120000Z";
        s.details.push_back(quorvant_sign::pdf::types::Detail::plain(
            "The document has not been modified since it was signed."));
    }
    return list;
}

void BM_SignPanel(benchmark::State& state) {
    namespace pn = quorvant_ui::tools::sign_ui::panel;
    const auto list = bench_signatures(200);
    std::vector<std::string> expanded;
    // Rows are expanded by field name. Steps of ten pick indexes 0 to 190, 20 rows, all of them
    // signed.
    for (std::size_t i = 0; i < 200; i += 10) expanded.push_back(list[i].field_name);
    std::optional<pn::PanelAction> slot;
    qt::Harness h(
        [&](qt::Ui& ui) { pn::panel(ui, &list, expanded, quorvant_ui::theme::Tokens::get(ui.ctx()), slot); },
        {360, 900});
    h.run(3);
    for (auto _ : state) h.step();
}
BENCHMARK(BM_SignPanel)->Name("sign_panel/pane_200_rows_20_expanded");

void BM_SignCertViewerDetails(benchmark::State& state) {
    namespace pn = quorvant_ui::tools::sign_ui::panel;
    const auto cert = bench_certificate();
    // One certificate three times over stands in for a chain. The viewer lives outside the
    // closure, so its state carries from frame to frame.
    pn::CertViewer viewer{{cert, cert, cert}, 0, pn::CertTab::Details};
    std::vector<std::vector<std::uint8_t>> trusted;
    qt::Harness h(
        [&](qt::Ui& ui) {
            (void)pn::cert_viewer(ui, viewer, trusted, quorvant_ui::theme::Tokens::get(ui.ctx()));
        },
        {760, 700});
    h.run(3);
    for (auto _ : state) h.step();
}
BENCHMARK(BM_SignCertViewerDetails)->Name("sign_panel/viewer_details");

// Counts what a page's badges would paint.
struct CountingPainter final : quorvant_ui::canvas::overlays::OverlayPainter {
    std::size_t shapes = 0;
    void rect(qt::Rect, float, quorvant_ui::canvas::Rgba, float,
              quorvant_ui::canvas::Rgba, quorvant_ui::canvas::overlays::Place) override {
        ++shapes;
    }
    void circle(qt::Vec2, float, quorvant_ui::canvas::Rgba, float,
                quorvant_ui::canvas::Rgba) override {}
    void icon(qt::Vec2, std::string_view, float, quorvant_ui::canvas::Rgba) override { ++shapes; }
};

void BM_SignBadges(benchmark::State& state) {
    auto list = bench_signatures(50);
    // Overrides the helper's spread over pages and its unsigned entries, so all 50 land on page 0
    // as signed. It must come before the list is moved into the document, where it becomes const.
    for (auto& s : list) {
        s.page = 0;
        s.is_signed = true;
    }
    quorvant_engine::document::Document doc;
    doc.signatures = std::make_shared<const std::vector<quorvant_sign::SignatureInfo>>(std::move(list));
    inspect::DocInfo info;
    inspect::PageInfo page;
    page.visible_box = {0, 0, 612, 792};
    info.pages = {page};
    quorvant_ui::canvas::PaintCx cx;
    cx.frame.document = &doc;
    cx.frame.info = &info;
    cx.pointer_pos = qt::Vec2{300, 300};
    quorvant_ui::canvas::xform::PageXform xf;
    // The screen rectangle has the page's own size, so one point maps to one unit.
    xf.screen = qt::Rect{{0, 0}, {612, 792}};
    xf.view_size = {612, 792};
    CountingPainter painter;
    for (auto _ : state) {
        quorvant_ui::tools::sign_ui::badges::paint(painter, cx, xf);
        // The count grows across iterations; it is used only to keep the painting calls from being
        // optimized away.
        benchmark::DoNotOptimize(painter.shapes);
    }
}
BENCHMARK(BM_SignBadges)->Name("sign_panel/badges_50_widgets");

}  // namespace

BENCHMARK_MAIN();
