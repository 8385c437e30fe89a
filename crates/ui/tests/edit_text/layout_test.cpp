// The editor's text in the page's look: the starting format from font names, the page's fonts in
// the toolkit's set, and the rows of the layout on the page's own baselines. Real documents from
// the corpus are read and edited with the real engine.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "edit_text/paragraph_pdf.hpp"
#include "edits/edits_fixture.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/layout.hpp"

namespace layout_test {

namespace {

namespace et = quorvant_ui::tools::edit_text_ui;
namespace lay = quorvant_ui::tools::edit_text_ui::layout;
namespace tk = quorvant_toolkit;
namespace tx = quorvant_toolkit::text;
using quorvant_edit::added::Family;
using quorvant_edit::text::editor::TextEditorFont;

TEST(SourceLook, FamilyFlagsAndSizeFromTheFontName) {
    struct Row {
        const char* name;
        Family family;
        bool bold, italic;
    };
    const Row rows[] = {
        {"Helvetica-BoldOblique", Family::Helvetica, true, true},
        {"CourierNew,Bold", Family::Courier, true, false},
        {"TimesNewRomanPSMT", Family::Times, false, false},
        {"ArialMT", Family::Helvetica, false, false},
        // The monospace words come before "sans", "sans" before the serif words.
        {"DejaVuSansMono", Family::Courier, false, false},
        {"Microsoft Sans Serif", Family::Helvetica, false, false},
        {"ABCDEF+Garamond-Italic", Family::Times, false, true},
        {"Palatino-Demi", Family::Times, true, false},
        // URW's Times clone and TeX's faces, as the rewrite reads them.
        {"KUYGUP+NimbusRomNo9L-Regu", Family::Times, false, false},
        {"TACTGM+NimbusRomNo9L-Medi", Family::Times, true, false},
        {"NWBJZL+NimbusRomNo9L-MediItal", Family::Times, true, true},
        {"ABCDEF+CMBX10", Family::Times, true, false},
        {"CMTT9", Family::Courier, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const et::FormatValues f = lay::source_look(r.name, {0.2, 0.4, 0.6}, false, false, 10);
        EXPECT_EQ(f.family, r.family);
        EXPECT_EQ(f.bold, r.bold);
        EXPECT_EQ(f.italic, r.italic);
        EXPECT_EQ(f.colour, (std::array<double, 3>{0.2, 0.4, 0.6}));
        EXPECT_TRUE(f.text.empty());
        EXPECT_EQ(f.align, 0);
    }
    // The flags given stand whatever the name says.
    EXPECT_TRUE(lay::source_look("Arial", {0, 0, 0}, true, true, 10).bold);
    EXPECT_DOUBLE_EQ(lay::source_look("Arial", {0, 0, 0}, false, false, 11.95).size, 12.0);
    EXPECT_DOUBLE_EQ(lay::source_look("Arial", {0, 0, 0}, false, false, 11.94).size, 11.9);
}

TEST(SourceFonts, EachPageFontGetsAFamilyAndSubsetsOfOneFaceStandInForEachOther) {
    tx::FontDefinitions base;
    base.families[std::string(tx::kProportional)] = {"Inter", "Fallback"};
    base.faces["pdf-source-7"] = tx::FaceData::from_owned({1});
    base.families["pdf-source-7"] = {"pdf-source-7"};
    const std::vector<TextEditorFont> fonts{{"F1", "Garamond", {1, 2}},
                                            {"F2", "Arial", {3}},
                                            {"F9", "Garamond", {4}}};
    const lay::SourceFonts made = lay::with_source_fonts(base, fonts);
    EXPECT_EQ(made.families, (std::map<std::string, std::string>{
                                 {"F1", "pdf-source-0"}, {"F2", "pdf-source-1"}, {"F9", "pdf-source-2"}}));
    const auto& fam = made.definitions.families;
    // Behind a page font's own subsets comes the standard face of its look (the one the rewrite
    // draws its missing characters with), when its program is installed.
    const bool standard = made.definitions.faces.contains("pdf-standard-times");
    const auto with = [&](std::vector<std::string> chain, const char* face) {
        if (standard) chain.push_back(face);
        chain.push_back("Inter");
        chain.push_back("Fallback");
        return chain;
    };
    EXPECT_EQ(fam.at("pdf-source-0"), with({"pdf-source-0", "pdf-source-2"}, "pdf-standard-times"));
    EXPECT_EQ(fam.at("pdf-source-2"), with({"pdf-source-2", "pdf-source-0"}, "pdf-standard-times"));
    EXPECT_EQ(fam.at("pdf-source-1"), with({"pdf-source-1"}, "pdf-standard-helvetica"));
    if (standard) {
        EXPECT_EQ(fam.at("pdf-standard-courier-bold-italic"),
                  (std::vector<std::string>{"pdf-standard-courier-bold-italic", "Inter", "Fallback"}));
    }
    // The earlier installation's faces and families are gone.
    EXPECT_FALSE(fam.contains("pdf-source-7"));
    EXPECT_FALSE(made.definitions.faces.contains("pdf-source-7"));
    EXPECT_EQ(made.definitions.faces.size(), standard ? 15u : 3u);
    EXPECT_EQ(*made.definitions.faces.at("pdf-source-0").owned, (std::vector<std::uint8_t>{1, 2}));
}

// A toolkit context with the text engine, running `work` inside a pass.
struct Toolkit {
    std::function<void(tk::Context&)> work;
    tk::Harness h{[this](tk::Ui& ui) {
        if (work) work(ui.ctx());
    }};
    Toolkit() {
        h.ctx().set_label_painter(tk::make_text_label_painter(
            h.ctx(), std::make_shared<tx::Fonts>(tx::FontDefinitions::defaults())));
        h.step();
    }
    void run(std::function<void(tk::Context&)> w) {
        work = std::move(w);
        h.step();
        work = nullptr;
    }
};

// A document open in the application, and an editor opened on one of its paragraphs with the
// page shown at `scale` screen points per page point, its top left at (0, 0).
struct Opened {
    edits_test::App app;
    quorvant_ui::app::DocId id;
    std::vector<quorvant_edit::TextBlock> blocks;
    std::vector<et::Box4> rects;

    explicit Opened(const std::string& pdf, std::uint64_t page = 0, float scale = 2) : page_(page), scale_(scale) {
        id = app.open("doc.pdf", pdf);
        et::EditTextView st;
        blocks = et::page_blocks(st, doc(), services(), page);
        const float top = app.doc(id).info.pages[page].visible_box.y1;
        for (const auto& b : blocks)
            rects.push_back({static_cast<float>(b.bounds[0]) * scale, (top - static_cast<float>(b.bounds[3])) * scale,
                             static_cast<float>(b.bounds[2]) * scale, (top - static_cast<float>(b.bounds[1])) * scale});
    }
    quorvant_engine::document::Document& doc() { return app.doc(id); }
    const quorvant_engine::Services& services() { return app->session.services(); }
    et::LineEditor open(tk::Context* ctx, std::size_t index) {
        et::PageContext pc;
        pc.ctx = ctx;
        pc.page_rect = {0, 0, 612 * scale_, 792 * scale_};
        pc.visible_right = 612 * scale_;
        pc.document = &doc();
        pc.services = &services();
        pc.page = page_;
        et::EditTextView st;
        et::open_editor(pc, blocks, rects, index, st);
        EXPECT_TRUE(st.open);
        return st.open ? *st.open : et::LineEditor{};
    }
    std::uint64_t page_;
    float scale_;
};

// Page points from the paragraph's top of a galley's row baseline.
double baseline_of(const et::LineEditor& e, const tx::Row& row, float scale) {
    return e.block->first.bounds[3] - static_cast<double>(row.baseline / scale);
}

TEST(EditorGalley, UnchangedRowsSitOnTheirPageBaselinesAndNewOnesFollowThePitch) {
    Opened d(edit_text_test::paragraph_pdf(1, {"The first row of text", "and the second one", "then a third"}));
    ASSERT_EQ(d.blocks.size(), 1u);
    ASSERT_EQ(d.blocks[0].rows.size(), 3u);
    Toolkit t;
    t.run([&](tk::Context& ctx) {
        et::LineEditor e = d.open(&ctx, 0);
        ASSERT_TRUE(e.block);
        EXPECT_EQ(e.text, "The first row of text\nand the second one\nthen a third");
        EXPECT_TRUE(e.focus_pending);
        EXPECT_TRUE(e.multi_row);
        const auto& lines = e.block->second;
        const auto g = lay::editor_galley(ctx, e, e.text, 2, 10);  // unchanged: never wrapped
        ASSERT_EQ(g->rows.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const auto& first = lines[e.block->first.rows[k].front()];
            EXPECT_NEAR(baseline_of(e, g->rows[k], 2), first.start[1], 0.01);
            EXPECT_NEAR(g->rows[k].rect.x0, 0, 0.01);  // every row starts at the paragraph's left
        }
        EXPECT_NEAR(baseline_of(e, g->rows[1], 2) - baseline_of(e, g->rows[0], 2), -14.4, 0.01);

        // A fourth row goes one pitch below the third.
        const std::string four = e.text + "\nand a fourth";
        const auto g4 = lay::editor_galley(ctx, e, four, 2, 1000);
        ASSERT_EQ(g4->rows.size(), 4u);
        EXPECT_NEAR(baseline_of(e, g4->rows[3], 2), baseline_of(e, g4->rows[2], 2) - 14.4, 0.01);

        // Twice the size: ascents and descents double, the baselines stay.
        et::LineEditor big = e;
        big.format.size = 2 * e.format.size;
        const auto g2 = lay::editor_galley(ctx, big, big.text, 2, 10000);
        ASSERT_EQ(g2->rows.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(g2->rows[k].baseline, g->rows[k].baseline, 0.01);
            EXPECT_NEAR(g2->rows[k].baseline - g2->rows[k].rect.y0,
                        2 * (g->rows[k].baseline - g->rows[k].rect.y0), 0.01);
        }

        // Each unchanged row is as wide as the page row it stands for.
        for (std::size_t k = 0; k < 3; ++k) {
            const auto& first = lines[e.block->first.rows[k].front()];
            EXPECT_NEAR(g->rows[k].rect.width() / 2, first.bounds[2] - first.bounds[0], 1.5) << k;
        }
    });
}

TEST(EditorGalley, ACentredHeadingStaysCentredAndALeftParagraphDoesNot) {
    // "Short" and "Longer row here" in 12-point Helvetica, centred on x = 264.3.
    Opened c(edit_text_test::content_pdf(
        1, "BT /F1 12 Tf 250 700 Td (Short) Tj -29.4 -14.4 Td (Longer row here) Tj ET"));
    ASSERT_EQ(c.blocks.size(), 1u);
    Opened l(edit_text_test::paragraph_pdf(1, {"Short", "Longer row here"}));
    ASSERT_EQ(l.blocks.size(), 1u);
    Toolkit t;
    t.run([&](tk::Context& ctx) {
        et::LineEditor e = c.open(&ctx, 0);
        EXPECT_TRUE(lay::rows_centred(e.block->first, e.block->second));
        e.text += "!";  // changed: wrapped at the width given
        const float wrap = 400;
        const auto g = lay::editor_galley(ctx, e, e.text, 2, wrap);
        ASSERT_EQ(g->rows.size(), 2u);
        for (const auto& row : g->rows)
            EXPECT_NEAR(row.rect.x0, (wrap - row.rect.width()) / 2, 0.01);

        et::LineEditor left = l.open(&ctx, 0);
        EXPECT_FALSE(lay::rows_centred(left.block->first, left.block->second));
    });
}

TEST(EditorJob, AFaceChangeLeavesThePagesFontsAndTheFittingAlone) {
    Opened d(edit_text_test::paragraph_pdf(1, {"Plain words"}));
    Toolkit t;
    t.run([&](tk::Context& ctx) {
        et::LineEditor e = d.open(&ctx, 0);
        e.source_fonts = {{"F1", "pdf-source-0"}};
        tx::LayoutJob job = lay::editor_job(ctx, e, e.text, 2, 500);
        ASSERT_EQ(job.sections.size(), 1u);
        EXPECT_EQ(job.sections[0].format.font.family, "pdf-source-0");
        EXPECT_FLOAT_EQ(job.sections[0].format.font.size, 24);
        EXPECT_EQ(job.sections[0].format.italic_slant, 0);
        EXPECT_EQ(job.wrap.max_width, std::numeric_limits<float>::infinity());

        e.format.italic = true;
        e.format.bold = true;
        job = lay::editor_job(ctx, e, e.text, 2, 500);
        ASSERT_EQ(job.sections.size(), 1u);
        EXPECT_EQ(job.sections[0].format.font.family, lay::kSemibold);
        EXPECT_GT(job.sections[0].format.italic_slant, 0);
        EXPECT_EQ(job.sections[0].format.letter_spacing, 0);
        // The width given, with half a character of room for the fitted rows.
        EXPECT_FLOAT_EQ(job.wrap.max_width, 500 + 0.5f * e.font_px);

        // Without a paragraph: the whole text at the editor's size in the format's family.
        et::LineEditor bare;
        bare.format.family = Family::Courier;
        bare.font_px = 17;
        job = lay::editor_job(ctx, bare, "abc", 2, 500);
        ASSERT_EQ(job.sections.size(), 1u);
        EXPECT_EQ(job.sections[0].format.font, (tx::FontId{std::string(tx::kMonospace), 17}));
    });
}

// Every paragraph of a real page: the page's embedded faces installed (one family per listed
// font, usable from the next pass) and each unchanged row laid on its page baseline.
void every_paragraph(const char* file, std::uint64_t page, bool embeds_truetype) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    const std::string pdf = quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / file).string());
    Opened d(pdf, page, 1.5f);
    ASSERT_FALSE(d.blocks.empty());
    const auto listed = d.services().edit->text_editor_fonts(d.doc().editor->doc, page);
    ASSERT_TRUE(listed);
    std::set<std::string> resources;
    for (const auto& f : *listed) resources.insert(f.resource);
    if (embeds_truetype) {
        ASSERT_FALSE(resources.empty()) << "the page embeds TrueType faces";
    }
    Toolkit t;
    std::map<std::string, std::string> families;
    t.run([&](tk::Context& ctx) {
        for (std::size_t i = 0; i < d.blocks.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "paragraph " << i << ": " << d.blocks[i].text.substr(0, 40));
            et::LineEditor e = d.open(&ctx, i);
            EXPECT_EQ(e.source_fonts.size(), resources.size());
            for (const auto& [res, fam] : e.source_fonts) {
                EXPECT_TRUE(resources.contains(res));
                EXPECT_TRUE(fam.starts_with("pdf-source-"));
            }
            families = e.source_fonts;
            const float scale = 1.5f;
            const auto g = lay::editor_galley(ctx, e, e.text, scale, 1e6f);
            const auto& rows = e.block->first.rows;
            const auto& lines = e.block->second;
            std::size_t k = 0;
            for (const auto& row : rows) {
                if (row.empty() || row.front() >= lines.size()) continue;
                ASSERT_LT(k, g->rows.size());
                EXPECT_NEAR(baseline_of(e, g->rows[k], scale), lines[row.front()].start[1], 0.5) << "row " << k;
                ++k;
            }
        }
    });
    // Installed in one pass, there in the next.
    t.run([&](tk::Context& ctx) { EXPECT_TRUE(lay::fonts_ready(ctx, families)); });
}

// These two pages embed Type 1 programs only: nothing is installed and the text is shown in the
// toolkit's families, still on the page's baselines.
TEST(EditorOnRealPages, TracemonkeyPageOne) { every_paragraph("pdfjs/tracemonkey.pdf", 0, false); }
TEST(EditorOnRealPages, FreeculturePageTwenty) { every_paragraph("pdfjs/freeculture.pdf", 19, false); }
// An embedded TrueType subset (Arial Bold).
TEST(EditorOnRealPages, APageWithAnEmbeddedTrueTypeFace) {
    every_paragraph("pdfjs/issue17215.pdf", 0, true);
}

TEST(EditorOnRealPages, ARetypedParagraphIsSavedWithItsNewWords) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    if (!quorvant_testkit::tool_exists("pdftotext")) GTEST_SKIP() << "no pdftotext";
    const std::string pdf =
        quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string());
    Opened d(pdf, 0, 1.5f);
    // The abstract.
    std::size_t abstract = d.blocks.size();
    for (std::size_t i = 0; i < d.blocks.size(); ++i)
        if (d.blocks[i].text.find("Dynamic languages such as JavaScript") != std::string::npos) abstract = i;
    std::string seen;
    for (const auto& b : d.blocks) seen += "\n  " + b.text.substr(0, 60);
    ASSERT_LT(abstract, d.blocks.size()) << seen;
    et::LineEditor e = d.open(nullptr, abstract);
    e.text += " with more words";
    auto edit = et::finished_edit(e);
    ASSERT_TRUE(edit);
    ASSERT_TRUE(d.app->apply_edit(*edit)) << d.app.toast();
    EXPECT_EQ(d.app.history(d.id), std::vector<std::string>{"Edit text"});
    const auto saved = d.app->session.save_bytes(d.id);
    ASSERT_TRUE(saved);
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("out.pdf"),
                                 std::string_view(reinterpret_cast<const char*>((*saved)->data()), (*saved)->size()));
    const auto text = quorvant_testkit::run_tool({"pdftotext", "-f", "1", "-l", "1", dir.file("out.pdf"), "-"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_NE(text.out.find("with more"), std::string::npos);
    EXPECT_NE(text.out.find("words"), std::string::npos);
}

}  // namespace

}  // namespace layout_test
