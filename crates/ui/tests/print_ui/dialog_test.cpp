// The Print dialog in the headless window with the real host, engine and print library: every
// row found and driven through the accessibility tree, the label areas measured on their
// worker, the preview planned from the sheets.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/print_spooler.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/dialogs/print.hpp"
#include "quorvant_ui/workflows/print_ui/body.hpp"
#include "quorvant_ui/workflows/print_ui/labels.hpp"

#include "print_fixture.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace dialog_test {

namespace {

namespace qt = quorvant_toolkit;
namespace pd = quorvant_ui::workflows::print_ui::draft;
namespace ps = quorvant_print::settings;
namespace lb = quorvant_ui::workflows::print_ui::labels;
using qt::Role;
using print_test::Gate;

// A PDF whose pages are `w` × `h` points and draw `contents[i]` (Helvetica as /F1).
std::string pdf_drawing(const std::vector<std::string>& contents, double w = 612, double h = 792) {
    std::string kids, objects;
    const int n = static_cast<int>(contents.size());
    for (int i = 0; i < n; ++i) {
        const int page = 4 + 2 * i, stream = page + 1;
        kids += std::to_string(page) + " 0 R ";
        objects += std::to_string(page) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                   std::to_string(w) + " " + std::to_string(h) +
                   "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                   std::to_string(stream) + " 0 R >> endobj\n" + std::to_string(stream) +
                   " 0 obj << /Length {{len}} >>\nstream\n" + contents[i] + "\nendstream\nendobj\n";
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" +
        kids + "] /Count " + std::to_string(n) +
        " >> endobj\n3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n" +
        objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The window with the real Print dialog, a document and a counter of the label measurements
// started.
struct DialogFixture : print_test::PrintFixture {
    std::atomic<int> measurements{0};
    Gate* hold = nullptr; // when set, measurements wait for it

    // Tall enough for the whole dialog and its longest drop-down.
    DialogFixture() : PrintFixture({1100, 1000}) {
        services().has_body = [](quorvant_ui::state::Dialog) { return false; };
        services().body = [](qt::Ui&, quorvant_ui::app::QuorvantApp&, quorvant_ui::state::Dialog,
                             quorvant_ui::dialogs::Pending&) -> std::optional<bool> {
            return std::nullopt;
        };
        auto& seams = app->print_tasks.seams;
        seams.start_thread = [this, start = seams.start_thread](std::string_view name,
                                                                std::function<void()> body) {
            if (name != "label areas") return start(name, std::move(body));
            ++measurements;
            // The gate is read here: the thread may start after the fixture has gone.
            return start(name, [gate = hold, body = std::move(body)] {
                if (gate) gate->wait();
                body();
            });
        };
    }

    void open_and_print(const std::string& bytes) {
        open("doc.pdf", bytes);
        run(2);
        open_print_and_list();
        run(2);
    }
    pd::PrintDraft& d() { return app->print_draft; }
    const qt::AccessNode& node(Role role, std::string_view label) { return h->get(role, label); }
    const qt::AccessNode* find(Role role, std::string_view label) {
        return h->tree().find(role, label);
    }
    void click(Role role, std::string_view label) {
        h->click_node(role, label);
        run(2);
    }
    // Opens the drop-down `name`, scrolls its list to the end when the line is below it, and
    // clicks the line `line`.
    void choose(std::string_view name, std::string_view line) {
        click(Role::ComboBox, name);
        const qt::Rect list = node(Role::MenuItem, line).bounds;
        for (const auto& n : h->tree().nodes()) {
            const qt::Rect r = n.bounds;
            if (n.role != Role::ScrollArea || r.min.x > list.min.x || r.max.x < list.max.x ||
                r.min.y > list.min.y || r.max.y >= list.max.y)
                continue;
            h->move_to(r.center());
            h->wheel({0, -40});
            run(2);
            break;
        }
        click(Role::MenuItem, line);
    }
    bool primary_enabled(std::string_view text) { return !node(Role::Button, text).disabled; }
    // Waits for the measurement of the current page list to come in.
    bool measured() {
        return until([&] { return !quorvant_ui::dialogs::measuring_labels(h->ctx()); });
    }
};

TEST(PrintDialog, WithoutAnActiveTabItClosesAndDrawsNothing) {
    DialogFixture f;
    f.open_and_print(print_test::pdf_with_pages(2));
    ASSERT_TRUE(f.app->dialog);
    EXPECT_TRUE(f.shows(Role::Button, "Save as PDF"));
    f.app->active.reset();
    f.step();
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.find(Role::Button, "Save as PDF"));
}

TEST(PrintDialog, AMissingDocumentDrawsNothingAndTheDialogStays) {
    DialogFixture f;
    f.open_and_print(print_test::pdf_with_pages(2));
    const auto real = f.app->docs[0].doc;
    f.app->docs[0].doc = quorvant_ui::app::DocId{real.value + 1000};
    f.run(2);
    EXPECT_TRUE(f.app->dialog);
    EXPECT_FALSE(f.find(Role::Button, "Save as PDF"));
    EXPECT_FALSE(f.find(Role::Label, "Print"));
    f.app->docs[0].doc = real;
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Button, "Save as PDF"));
}

// A range past the end shows the page error in the preview with no sheets, and printing waits
// until the range is fixed; the field takes text only while "Pages" is chosen.
TEST(PrintDialog, AnOutOfRangePageDisablesPrintingUntilFixed) {
    DialogFixture f;
    f.open_and_print(print_test::pdf_with_pages(12));
    const auto& field = f.node(Role::TextField, "Page range");
    EXPECT_TRUE(field.disabled);
    EXPECT_EQ(field.description, "1-12");
    EXPECT_TRUE(f.primary_enabled("Save as PDF"));

    f.click(Role::RadioButton, "Pages");
    EXPECT_EQ(f.d().range, pd::PageChoice::Pages);
    EXPECT_FALSE(f.node(Role::TextField, "Page range").disabled);
    f.click(Role::TextField, "Page range");
    f.h->type("99");
    f.run(2);
    EXPECT_EQ(f.d().range_text, "99");
    EXPECT_TRUE(f.find(Role::Label, "page 99 is out of range (1\u201312)"));
    EXPECT_TRUE(f.find(Role::Label, "No sheets"));
    EXPECT_FALSE(f.primary_enabled("Save as PDF"));

    f.h->key(qt::Key::Backspace);
    f.run(2);
    EXPECT_EQ(f.d().range_text, "9");
    EXPECT_TRUE(f.primary_enabled("Save as PDF"));
    EXPECT_TRUE(f.find(Role::Label, "Sheet 1 of 1"));
}

TEST(PrintDialog, CutAndStackRefusesTwoSidedSheets) {
    DialogFixture f;
    f.open_and_print(print_test::pdf_with_pages(4));
    f.click(Role::Button, "Multiple");
    EXPECT_EQ(f.d().mode, pd::PrintMode::Multiple);
    f.choose("Page order:", "Cut and stack");
    EXPECT_EQ(f.d().page_order, ps::PageOrder::CutAndStack);
    EXPECT_TRUE(f.find(Role::Label,
                       "Print single-sided. Keep the sheets in order, cut at the marks, then "
                       "stack the piles left to right, top to bottom."));
    EXPECT_TRUE(f.primary_enabled("Save as PDF"));

    f.choose("Two-sided:", "Flip on long edge");
    EXPECT_TRUE(f.find(Role::Label, std::string(pd::kCutAndStackTwoSided)));
    EXPECT_FALSE(f.primary_enabled("Save as PDF"));
    for (const std::string_view off : {"Off", "Printer default"}) {
        f.choose("Two-sided:", "Flip on long edge");
        f.choose("Two-sided:", off);
        EXPECT_TRUE(f.primary_enabled("Save as PDF")) << off;
        EXPECT_FALSE(f.find(Role::Label, std::string(pd::kCutAndStackTwoSided))) << off;
    }
}

// The primary button names the destination; without printers the note says why.
TEST(PrintDialog, ThePrimaryButtonFollowsTheDestination) {
    DialogFixture f;
    f.open_and_print(print_test::pdf_with_pages(2));
    EXPECT_TRUE(f.shows(Role::Button, "Save as PDF"));
    EXPECT_TRUE(f.find(Role::Label, std::string(quorvant_ui::workflows::print_ui::body::kNoPrinters)));

    f.printers = {{"Office", "Front office", true}};
    f.app->dialog.reset();
    f.open_print_and_list();
    f.run(2);
    EXPECT_TRUE(f.shows(Role::Button, "Print"));
    EXPECT_FALSE(f.find(Role::Button, "Save as PDF"));
    EXPECT_FALSE(f.find(Role::Label, std::string(quorvant_ui::workflows::print_ui::body::kNoPrinters)));
    f.choose("Printer:", "Save as PDF");
    EXPECT_FALSE(f.d().printer);
    EXPECT_TRUE(f.d().printer_chosen);
    EXPECT_TRUE(f.shows(Role::Button, "Save as PDF"));

    // The primary button hands the print over and closes; Cancel only closes.
    f.click(Role::Button, "Save as PDF");
    EXPECT_TRUE(f.until([&] { return !f.d().preparing && f.asked.size() == 1; }));
    f.app->open_print();
    f.run(2);
    f.click(Role::Button, "Cancel");
    EXPECT_FALSE(f.app->dialog);
    EXPECT_EQ(f.asked.size(), 1u);
}

// While the print PDF is made the primary button waits and says so; Cancel drops the print.
TEST(PrintDialog, PreparingThePrintAndCancellingIt) {
    DialogFixture f;
    Gate gate;
    std::atomic<bool> ended{false};
    f.hold_print_step(gate, &ended);
    f.open_and_print(print_test::pdf_with_pages(3));
    f.click(Role::Button, "Save as PDF");
    EXPECT_TRUE(f.d().preparing);
    EXPECT_TRUE(f.app->dialog);
    EXPECT_TRUE(f.node(Role::Button, "Save as PDF").disabled);
    EXPECT_TRUE(f.find(Role::Label, "Preparing the print\u2026"));
    EXPECT_FALSE(f.node(Role::Button, "Cancel").disabled);
    f.click(Role::Button, "Cancel");
    EXPECT_FALSE(f.app->dialog);
    gate.open();
    ASSERT_TRUE(f.until([&] { return ended.load(); }));
    f.run(3);
    EXPECT_TRUE(f.asked.empty()) << "no save dialog for a cancelled print";
}

TEST(PrintDialog, BookletHasNoTwoSidedRow) {
    DialogFixture f;
    f.open_and_print(print_test::pdf_with_pages(4));
    for (const std::string_view mode : {"Size", "Poster", "Multiple", "Booklet", "Label"}) {
        f.click(Role::Button, mode);
        EXPECT_EQ(f.find(Role::ComboBox, "Two-sided:") == nullptr, mode == "Booklet") << mode;
    }
}

// Label brings the label paper and leaving it takes the paper back, unless another paper was
// chosen meanwhile; choosing the label paper brings Label. Every mode change shows sheet 1.
TEST(PrintDialog, TheLabelPaperComesAndGoesWithTheLabelMode) {
    DialogFixture f;
    f.open_and_print(print_test::pdf_with_pages(4));
    f.click(Role::Button, "Multiple");
    f.d().preview_sheet = 1;
    f.click(Role::Button, "Label");
    EXPECT_EQ(f.d().paper, 19u);
    EXPECT_EQ(f.d().paper_before_label, 0u);
    EXPECT_EQ(f.d().preview_sheet, 0u);
    f.click(Role::Button, "Size");
    EXPECT_EQ(f.d().paper, 0u);
    EXPECT_FALSE(f.d().paper_before_label);

    f.click(Role::Button, "Label");
    f.choose("Paper:", "A4");
    f.click(Role::Button, "Size");
    EXPECT_EQ(f.d().paper, 4u) << "a paper chosen in Label stays";

    f.choose("Paper:", "4 x 6 in label (101.6 x 152.4 mm)");

    EXPECT_EQ(f.d().mode, pd::PrintMode::Label);
    EXPECT_EQ(f.d().paper_before_label, 4u);
    f.click(Role::Button, "Label");
    EXPECT_EQ(f.d().paper, 19u) << "clicking Label again keeps the label paper";
    EXPECT_EQ(f.d().paper_before_label, 4u);
    f.click(Role::Button, "Poster");
    EXPECT_EQ(f.d().paper, 4u);
}

TEST(PrintDialog, MatchPageAtFullSizeNeedsAKnownPaper) {
    DialogFixture f;
    f.open_and_print(print_test::pdf_with_pages(2));
    EXPECT_TRUE(f.find(Role::Label, "PDF page: 8.50 \u00d7 11.00 in"));
    f.click(Role::Button, "Poster");
    f.choose("Paper:", "A3");
    f.d().orientation = ps::Orientation::Landscape;
    f.d().preview_sheet = 3;
    ASSERT_FALSE(f.node(Role::Button, "Match page at 100%").disabled);
    f.click(Role::Button, "Match page at 100%");
    EXPECT_EQ(f.d().paper, 0u);
    EXPECT_EQ(f.d().mode, pd::PrintMode::Size);
    EXPECT_EQ(f.d().size_mode, ps::SizeMode::actual());
    EXPECT_EQ(f.d().orientation, ps::Orientation::Auto);
    EXPECT_EQ(f.d().preview_sheet, 0u);
    EXPECT_TRUE(f.find(Role::Label, "PDF scale: 100.00%"));

    DialogFixture odd;
    odd.open_and_print(pdf_drawing({""}, 500, 500));
    EXPECT_TRUE(odd.node(Role::Button, "Match page at 100%").disabled);
}

TEST(PrintDialog, SelectedPagesOnlyWithASelection) {
    DialogFixture f;
    f.open_and_print(print_test::pdf_with_pages(6));
    EXPECT_FALSE(f.find(Role::RadioButton, "Selected pages (2)"));
    f.app->dialog.reset();
    f.app->docs[0].selected_pages = {1, 4};
    f.open_print_and_list();
    f.run(2);
    const auto& radio = f.node(Role::RadioButton, "Selected pages (2)");
    EXPECT_EQ(radio.toggled, true);
    EXPECT_TRUE(f.find(Role::Label, "Sheet 1 of 2"));
    f.click(Role::RadioButton, "All");
    EXPECT_EQ(f.d().range, pd::PageChoice::All);
    f.click(Role::RadioButton, "Selected pages (2)");
    EXPECT_EQ(f.d().range, pd::PageChoice::SelectedPages);
}

// ADVANCED opens by itself only when printing as image is on the first time it shows; the
// resolution list follows the check box.
TEST(PrintDialog, TheAdvancedSection) {
    {
        DialogFixture f;
        f.open_and_print(print_test::pdf_with_pages(1));
        const auto& header = f.node(Role::Button, "ADVANCED");
        EXPECT_EQ(header.expanded, false);
        EXPECT_FALSE(f.find(Role::CheckBox, "Print as image"));
        f.click(Role::Button, "ADVANCED");
        EXPECT_EQ(f.node(Role::Button, "ADVANCED").expanded, true);
        EXPECT_TRUE(f.node(Role::ComboBox, "Resolution:").disabled);
        f.click(Role::CheckBox, "Print as image");
        EXPECT_TRUE(f.d().as_image);
        EXPECT_FALSE(f.node(Role::ComboBox, "Resolution:").disabled);
        f.choose("Resolution:", "600 dpi");
        EXPECT_EQ(f.d().image_dpi, 600.0);
    }
    DialogFixture f;
    f.d().as_image = true;
    f.open_and_print(print_test::pdf_with_pages(1));
    EXPECT_EQ(f.node(Role::Button, "ADVANCED").expanded, true);
    f.click(Role::Button, "ADVANCED");
    EXPECT_EQ(f.node(Role::Button, "ADVANCED").expanded, false) << "the toolkit keeps it shut";
    f.run(3);
    EXPECT_EQ(f.node(Role::Button, "ADVANCED").expanded, false);
}

// A sheet index left past the end by settings that shrank is brought back to the last sheet,
// and to the first when there are none.
TEST(PrintDialog, ThePreviewSheetIsClamped) {
    DialogFixture f;
    f.open_and_print(print_test::pdf_with_pages(5));
    f.d().preview_sheet = 9;
    f.run(2);
    EXPECT_EQ(f.d().preview_sheet, 4u);
    EXPECT_TRUE(f.find(Role::Label, "Sheet 5 of 5"));
    f.d().mode = pd::PrintMode::Multiple;
    f.d().pages_per_sheet = 4;
    f.run(2);
    EXPECT_EQ(f.d().preview_sheet, 1u);
    f.d().range = pd::PageChoice::Pages;
    f.d().range_text = "7";
    f.run(2);
    EXPECT_EQ(f.d().preview_sheet, 0u);
}

// Switching grey printing drops the preview pictures and asks for them in grey.
TEST(PrintDialog, ThePreviewIsPlannedFromTheShownSheets) {
    DialogFixture f;
    f.open_and_print(print_test::pdf_with_pages(8));
    f.d().mode = pd::PrintMode::Multiple;
    f.d().pages_per_sheet = 2;
    f.d().preview_sheet = 1;
    f.run(3);
    auto& cache = f.app->docs[0].render;
    const auto doc = f.app->docs[0].doc.value;
    auto gray = [&] { return quorvant_ui::dialogs::previews_gray(f.h->ctx(), doc); };
    // The print-preview requests handed to the render pool: their pages, and whether every one
    // carries the grey bit as `grey` says.
    auto asked = [&](bool grey) {
        std::set<std::uint32_t> pages;
        for (const auto& q : cache.render_queue) {
            if ((q.scale_key >> 60 & 1) == 0) continue;
            if ((q.scale_key >> 59 & 1) != (grey ? 1u : 0u)) return std::set<std::uint32_t>{};
            pages.insert(q.page_index);
        }
        for (const auto& [page, entry] : cache.print_previews) pages.insert(page);
        return pages;
    };
    // Sheet 2 and its neighbours: pages 3–4, 5–6 and 1–2.
    const std::set<std::uint32_t> shown{0, 1, 2, 3, 4, 5};
    EXPECT_TRUE(f.until([&] { return asked(false) == shown; }));
    EXPECT_FALSE(gray());
    f.click(Role::CheckBox, "Print in grayscale");
    EXPECT_TRUE(f.d().grayscale);
    EXPECT_TRUE(gray());
    EXPECT_TRUE(f.until([&] { return asked(true) == shown; }));
    f.d().preview_sheet = 3;
    EXPECT_TRUE(f.until([&] { return asked(true) == std::set<std::uint32_t>{4, 5, 6, 7}; }))
        << "the last sheet and the one before it";
}

// The pictures the preview asked for are kept while the dialog is open: the preview shows
// them rather than the page thumbnails, and once they are in the window asks for no more frames.
TEST(PrintDialog, ThePreviewKeepsItsPicturesAndTheWindowComesToRest) {
    DialogFixture f;
    f.open_and_print(print_test::pdf_with_pages(3));
    auto& cache = f.app->docs[0].render;
    ASSERT_TRUE(f.until([&] {
        return cache.print_previews.contains(0) && cache.print_previews.at(0).second.id != 0;
    }));
    EXPECT_TRUE(f.until([&] { return !f.step().repaint_after; })) << "the window never rests";
    EXPECT_TRUE(cache.print_previews.contains(0));
    for (const auto& q : cache.render_queue) EXPECT_EQ(q.scale_key >> 60 & 1, 0u) << q.page_index;
    // Closed, the dialog's pictures go.
    f.app->dialog.reset();
    f.run(3);
    EXPECT_TRUE(cache.print_previews.empty());
}

// ---- the label areas ----

TEST(PrintLabels, TheInkBoxOfAnImage) {
    // One black pixel at the top left of a 10 × 20 image of a 100 × 200 point page.
    std::vector<std::uint8_t> px(10 * 20 * 4, 255);
    px[0] = px[1] = px[2] = 0;
    const auto a = lb::ink_area(px, 10, 20, 100, 200);
    ASSERT_TRUE(a);
    EXPECT_DOUBLE_EQ(a->x0, -1.5);
    EXPECT_DOUBLE_EQ(a->x1, 10 + 1.5);
    EXPECT_DOUBLE_EQ(a->y0, 190 - 1.5);
    EXPECT_DOUBLE_EQ(a->y1, 200 + 1.5);

    struct Case {
        const char* what;
        std::uint8_t r, g, b, alpha;
        bool ink;
    };
    for (const Case c : {Case{"white", 255, 255, 255, 255, false},
                         Case{"every channel at 240", 240, 240, 240, 255, false},
                         Case{"one channel at 239", 240, 239, 240, 255, true},
                         Case{"black at alpha 16", 0, 0, 0, 16, false},
                         Case{"black at alpha 17", 0, 0, 0, 17, true}}) {
        std::vector<std::uint8_t> img(4 * 4 * 4, 255);
        img[20] = c.r, img[21] = c.g, img[22] = c.b, img[23] = c.alpha;
        EXPECT_EQ(lb::ink_area(img, 4, 4, 4, 4).has_value(), c.ink) << c.what;
    }
    EXPECT_FALSE(lb::ink_area(std::vector<std::uint8_t>(12, 0), 2, 2, 1, 1)) << "short image";
    EXPECT_FALSE(lb::ink_area({}, 0, 0, 1, 1));

    EXPECT_DOUBLE_EQ(lb::measure_scale(612, 792), 1000.0 / 792);
    EXPECT_DOUBLE_EQ(lb::measure_scale(100, 50), 4.0);
    EXPECT_DOUBLE_EQ(lb::measure_scale(20000, 100), 0.1);
}

// Pages measured from real renders: blank and faint pages get nothing, a mark gets its box, a
// page whose text runs upwards says so.
TEST(PrintLabels, MeasuredPages) {
    const std::string bytes = pdf_drawing({
        "",
        "0.95 0.95 0.95 rg 100 100 400 500 re f",
        "0 0 0 rg 0 772 20 20 re f",
        "0 0 0 rg 50 50 10 10 re f BT /F1 24 Tf 0 1 -1 0 300 100 Tm (Upward text here) Tj ET",
    });
    lb::Snapshot s;
    s.bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    s.sizes.assign(5, {612.0, 792.0});
    s.pages = {0, 1, 2, 3, 4};
    const lb::Areas areas = lb::measure(s);
    ASSERT_EQ(areas.size(), 5u);
    EXPECT_FALSE(areas[0]) << "blank";
    EXPECT_FALSE(areas[1]) << "drawn only in light grey";
    ASSERT_TRUE(areas[2]);
    const double px = 792.0 / 1000; // one pixel in points
    EXPECT_NEAR(areas[2]->x0, -1.5, px);
    EXPECT_NEAR(areas[2]->x1, 21.5, px);
    EXPECT_NEAR(areas[2]->y0, 770.5, px);
    EXPECT_NEAR(areas[2]->y1, 793.5, px);
    EXPECT_FALSE(areas[2]->text_up);
    ASSERT_TRUE(areas[3]);
    EXPECT_TRUE(areas[3]->text_up);
    EXPECT_FALSE(areas[4]) << "no such page";

    s.pages = {3};
    const lb::Areas only = lb::measure(s);
    EXPECT_FALSE(only[2]) << "an unlisted page is not measured";
    EXPECT_EQ(only[3], areas[3]);

    lb::Snapshot bad = s;
    bad.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'x'});
    EXPECT_EQ(lb::measure(bad), lb::Areas(5));
}

// The areas agree with the ink of another renderer's image at the same scale.
TEST(PrintLabels, AgreeWithAnotherRenderer) {
    QV_REQUIRE_CORPUS();
    const auto path = quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf";
    const std::string bytes = read_all(path);
    lb::Snapshot s;
    s.bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    s.sizes.assign(100, {612.0, 792.0});
    s.pages = {0, 9, 49};
    const lb::Areas areas = lb::measure(s);
    quorvant_testkit::TempDir dir;
    for (const std::uint64_t page : s.pages) {
        ASSERT_TRUE(areas[page]) << page;
        const double scale = lb::measure_scale(612, 792);
        const std::string png = dir.path() + "/p.png";
        const auto drawn = quorvant_testkit::run_tool(
            {"mutool", "draw", "-q", "-r", std::to_string(scale * 72), "-o", png, path.string(),
             std::to_string(page + 1)});
        ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
        auto img = quorvant_render::raster::read_image(png);
        ASSERT_TRUE(img);
        const auto theirs = lb::ink_area(img->rgba, img->width, img->height, 612, 792);
        ASSERT_TRUE(theirs) << page;
        const double tolerance = 2 / scale;
        EXPECT_NEAR(areas[page]->x0, theirs->x0, tolerance) << page;
        EXPECT_NEAR(areas[page]->y0, theirs->y0, tolerance) << page;
        EXPECT_NEAR(areas[page]->x1, theirs->x1, tolerance) << page;
        EXPECT_NEAR(areas[page]->y1, theirs->y1, tolerance) << page;
    }
}

// In Label mode the areas are measured on a worker for the first 50 printed pages; printing
// waits for them; the same pages in another order start nothing new.
TEST(PrintLabels, TheDialogMeasuresOnAWorker) {
    DialogFixture f;
    Gate gate;
    f.hold = &gate;
    std::vector<std::string> pages(60, "0 0 0 rg 100 100 50 50 re f");
    f.open_and_print(pdf_drawing(pages));
    f.click(Role::Button, "Label");
    EXPECT_EQ(f.measurements, 1);
    EXPECT_FALSE(f.primary_enabled("Save as PDF")) << "the areas are still coming";
    f.run(3);
    EXPECT_EQ(f.measurements, 1) << "one measurement per page list";
    gate.open();
    ASSERT_TRUE(f.measured());
    f.run(2);
    ASSERT_EQ(f.d().label_areas.size(), 60u);
    for (std::size_t i = 0; i < 60; ++i)
        EXPECT_EQ(f.d().label_areas[i].has_value(), i < 50) << i;
    EXPECT_EQ(f.d().label_pages->size(), 50u);
    EXPECT_TRUE(f.primary_enabled("Save as PDF"));
    EXPECT_TRUE(f.find(Role::Label, "Sheet 1 of 60"));

    f.d().range = pd::PageChoice::Pages;
    f.d().range_text = "3, 1-2, 2";
    f.run(2);
    EXPECT_EQ(f.measurements, 2);
    ASSERT_TRUE(f.measured());
    f.d().range_text = "2, 1, 3, 3";
    f.run(3);
    EXPECT_EQ(f.measurements, 2) << "the same pages in another order";
    EXPECT_EQ(f.d().label_pages, (std::vector<std::uint64_t>{0, 1, 2}));
}

// An answer for a page list no longer printed is dropped; the previous areas stay until the
// current one arrives.
TEST(PrintLabels, AnOutdatedAnswerIsDropped) {
    DialogFixture f;
    std::vector<std::string> pages(4, "0 0 0 rg 100 100 50 50 re f");
    f.open_and_print(pdf_drawing(pages));
    f.click(Role::Button, "Label");
    ASSERT_TRUE(f.measured());
    f.run(2);
    const auto first = f.d().label_areas;
    ASSERT_TRUE(first[3]);

    Gate gate;
    f.hold = &gate;
    f.d().range = pd::PageChoice::Pages;
    f.d().range_text = "1";
    f.run(2);
    EXPECT_EQ(f.measurements, 2);
    f.d().range_text = "2";
    f.run(2);
    EXPECT_EQ(f.measurements, 3);
    EXPECT_EQ(f.d().label_areas, first) << "kept while the new ones are measured";
    gate.open();
    ASSERT_TRUE(f.measured());
    f.run(2);
    EXPECT_EQ(f.d().label_pages, (std::vector<std::uint64_t>{1}));
    EXPECT_TRUE(f.d().label_areas[1]);
    EXPECT_FALSE(f.d().label_areas[0]) << "page 1's answer came too late";
}

// A document of `n` pages that each cost the label measurement a long while in a small file: a
// page draws a form 40 times, which draws another 40 times, which fills 40 small squares.
std::string slow_pdf(int n) {
    std::string squares = "0 0 0 rg\n";
    for (int i = 0; i < 40; ++i)
        squares += std::to_string(100 + 5 * i) + " 100 3 3 re f\n";
    std::string inner = "/A Do\n", outer = "/B Do\n";
    for (int i = 1; i < 40; ++i) {
        inner += "/A Do\n";
        outer += "/B Do\n";
    }
    std::string kids, pages;
    for (int i = 0; i < n; ++i) {
        kids += std::to_string(7 + i) + " 0 R ";
        pages += std::to_string(7 + i) +
                 " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                 "<< /XObject << /C 5 0 R >> >> /Contents 6 0 R >> endobj\n";
    }
    auto form = [](int num, const std::string& resources, const std::string& body) {
        return std::to_string(num) +
               " 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " +
               resources + " >> /Length {{len}} >>\nstream\n" + body + "\nendstream\nendobj\n";
    };
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) +
        " >> endobj\n" + form(3, "", squares) + form(4, "/XObject << /A 3 0 R >>", inner) +
        form(5, "/XObject << /B 4 0 R >>", outer) +
        "6 0 obj << /Length {{len}} >>\nstream\n/C Do\nendstream\nendobj\n" + pages +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// The label measurements of the helper below that have started and not yet ended.
std::atomic<int> measurements_running{0};

// Ends the helper's process with status 3, before the leak checker looks, when a measurement is
// still running as the process ends. Constructed before any test runs, so destroyed after every
// exit handler a test installed (among them the waits for the program's threads).
struct NothingLeftRunning {
    ~NothingLeftRunning() {
        if (measurements_running.load() == 0) return;
        std::fputs("a label measurement was still running as the process ended\n", stderr);
        std::_Exit(3);
    }
} nothing_left_running;

// Run by the test below in a process of its own: the program goes away while the label areas
// of a long document are being measured.
TEST(PrintLabelsHelper, DISABLED_GoesAwayWhileMeasuring) {
    DialogFixture f;
    auto& seams = f.app->print_tasks.seams;
    seams.start_thread = [start = seams.start_thread](std::string_view name,
                                                      std::function<void()> body) {
        if (name != "label areas") return start(name, std::move(body));
        ++measurements_running;
        const bool started = start(name, [body = std::move(body)]() mutable {
            body();
            body = nullptr;
            --measurements_running;
        });
        if (!started) --measurements_running;
        return started;
    };
    f.open_and_print(slow_pdf(50));
    f.click(Role::Button, "Label");
    ASSERT_EQ(f.measurements, 1);
    ASSERT_TRUE(quorvant_ui::dialogs::measuring_labels(f.h->ctx()));
}

// A measurement still running when the program goes away is stopped and waited for: nothing of
// it runs on over the rasteriser while the process ends, where the leak checker would report
// what it holds (and the rasteriser's statics going away under it could crash the exit).
TEST(PrintLabels, AMeasurementRunningAtExitIsStoppedAndWaitedFor) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (int run = 0; run < 3; ++run) {
        const auto r = quorvant_testkit::run_tool(
            {self, "--gtest_filter=PrintLabelsHelper.DISABLED_GoesAwayWhileMeasuring",
             "--gtest_also_run_disabled_tests"});
        EXPECT_EQ(r.exit_code, 0) << "run " << run << ":\n" << r.err;
        EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << "run " << run << ":\n"
                                                                  << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        if (HasFailure()) break;
    }
}

// ---- a real printer queue ----

// The private scheduler's queues through the dialog: the chooser lists them, Office takes a
// 2-up print of a 14-page document whose pages show their numbers.
TEST(PrintDialogSpooler, TwoUpToOffice) {
    QV_START_PRINT_SPOOLER(spooler);
    DialogFixture f;
    f.app->print_tasks.seams.list_printers = [] { return morvo_print::printers(); };
    quorvant_testkit::TempDir dir;
    const std::string sent = dir.file("sent.pdf");
    f.app->print_tasks.seams.submit =
        [sent, real = f.app->print_tasks.seams.submit](std::span<const std::uint8_t> pdf,
                                                       const morvo_print::Job& job,
                                                       const std::atomic<bool>& stop) {
            std::ofstream(sent, std::ios::binary)
                .write(reinterpret_cast<const char*>(pdf.data()),
                       static_cast<std::streamsize>(pdf.size()));
            return real(pdf, job, stop);
        };
    std::vector<std::string> pages;
    for (int i = 1; i <= 14; ++i)
        pages.push_back("BT /F1 96 Tf 250 350 Td (" + std::to_string(i) + ") Tj ET");
    f.open_and_print(pdf_drawing(pages));

    EXPECT_EQ(f.node(Role::ComboBox, "Printer:").value_text, "Lab");
    const qt::Rect chooser = f.node(Role::ComboBox, "Printer:").bounds;
    f.click(Role::ComboBox, "Printer:");
    std::vector<std::string> lines; // the pop-up's, under the box
    for (const auto* n : f.h->tree().find_all(Role::MenuItem))
        if (n->bounds.min.y >= chooser.max.y && n->bounds.min.x >= chooser.min.x - 16)
            lines.push_back(n->label);
    EXPECT_THAT(lines, testing::ElementsAre("Lab (default)", "Office", "Save as PDF"));
    f.click(Role::MenuItem, "Office");
    EXPECT_EQ(f.d().printer, "Office");
    f.click(Role::Button, "Multiple");
    f.choose("Pages per sheet:", "2");
    EXPECT_EQ(f.d().pages_per_sheet, 2u);
    EXPECT_TRUE(f.find(Role::Label, "Sheet 1 of 7"));

    const auto before = spooler.outputs();
    f.app->toast.reset();
    f.click(Role::Button, "Print");
    ASSERT_TRUE(f.until([&] { return !f.app->dialog && f.app->print_tasks.jobs.empty(); }));
    ASSERT_TRUE(f.app->toast);
    EXPECT_THAT(*f.app->toast, testing::MatchesRegex("Sent to Office: request id is Office-[0-9]+"));
    const auto file = spooler.wait_for_output(before, std::chrono::seconds(120));
    ASSERT_TRUE(file) << "no PDF came out";
    EXPECT_THAT(quorvant_testkit::run_tool({"pdfinfo", *file}).out,
                testing::ContainsRegex("Pages: +7\n"));
    // The printer's output draws text as shapes: the order is read from what went to lp.
    for (int sheet = 1; sheet <= 7; ++sheet) {
        const std::string text =
            quorvant_testkit::run_tool({"pdftotext", "-f", std::to_string(sheet), "-l",
                                        std::to_string(sheet), "-layout", sent, "-"})
                .out;
        EXPECT_THAT(text, testing::ContainsRegex(std::to_string(2 * sheet - 1) + " +" +
                                                 std::to_string(2 * sheet)))
            << "sheet " << sheet << ": " << text;
    }
}

} // namespace

}  // namespace dialog_test
