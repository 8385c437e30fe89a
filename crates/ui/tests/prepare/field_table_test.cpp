// Tables of text fields: the draft and its cached cells, the column strip's arithmetic, the
// preview on the page, and the whole placing of a table in the window frame on a real form.

#include "dialogs/dialogs_fixture.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/tools/field_table_ui.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace field_table_test {

namespace {

using namespace dialogs_test;
namespace ft = quorvant_ui::tools::field_table_ui;
namespace ov = quorvant_ui::canvas::overlays;
namespace cv = quorvant_ui::canvas;
namespace tbl = quorvant_forms::table;

const quorvant_engine::scan_fields::Frame kLetter{{0, 0}, {612, 792}, {612, 792}, 0};

std::vector<std::string> names(const ft::Laid& laid) {
    std::vector<std::string> out;
    if (laid.cells)
        for (const auto& c : *laid.cells) out.push_back(c.name);
    return out;
}

TEST(FieldTableDraft, ANewDraftItsColumnsAndTheCachedCells) {
    ft::FieldTableDraft d = ft::new_draft("Table1", {}, 0, 7, {100, 100, 300, 220});
    auto laid = d.laid(kLetter, {});
    EXPECT_EQ(names(*laid), (std::vector<std::string>{"Table1_1", "Table1_2", "Table1_3", "Table1_4"}));
    ASSERT_TRUE(laid->edit);
    EXPECT_EQ(laid->edit->label().text, "Add text field table");
    // Unchanged settings give the same result; the page and the fields are not compared.
    EXPECT_EQ(d.laid(kLetter, {}), laid);
    EXPECT_EQ(d.laid({{0, 0}, {100, 100}, {100, 100}, 90}, {}), laid);

    // Columns 1 → 3 → 2: new patterns by position with the kept columns' mean width.
    d.table.columns[0].width = 2;
    d.table.set_columns(3, d.base_name);
    ASSERT_EQ(d.table.columns.size(), 3u);
    EXPECT_EQ(d.table.columns[1].name, "Table1_c2_N");
    EXPECT_EQ(d.table.columns[2].name, "Table1_c3_N");
    EXPECT_EQ(d.table.columns[2].width, 2);
    d.table.set_columns(2, d.base_name);
    ASSERT_EQ(d.table.columns.size(), 2u);
    const auto two = d.laid(kLetter, {});
    EXPECT_NE(two, laid);
    EXPECT_EQ(two->cells->size(), 8u);
    EXPECT_EQ(d.laid(kLetter, {}), two);
    // A NaN never matches: every call computes afresh.
    d.table.row_spacing = std::numeric_limits<double>::quiet_NaN();
    const auto nan = d.laid(kLetter, {});
    EXPECT_NE(d.laid(kLetter, {}), nan);
    d.table.row_spacing = 0;

    // An area too short for the rows: both results are the error.
    d.table.area = {100, 100, 300, 110};
    const auto low = d.laid(kLetter, {});
    ASSERT_FALSE(low->cells);
    ASSERT_FALSE(low->edit);
    EXPECT_EQ(low->cells.error().message(),
              "the rows are too short: make the area taller, or use fewer rows or less row spacing");
    // Names the document already has, or that two cells share, are the edit's errors.
    d.table.area = {100, 100, 300, 220};
    d.table.columns = {{"Total", 1}};
    d.table.rows = 1;
    quorvant_forms::Field total;
    total.name = "Total1";  // a pattern without a row number gets it appended
    const auto taken = d.laid(kLetter, {total});
    ASSERT_TRUE(taken->cells);
    ASSERT_FALSE(taken->edit);
    EXPECT_EQ(taken->edit.error().message(), "a field named \"Total1\" already exists");
    d.table.columns = {{"Same", 1}, {"Same", 1}};
    const auto same = d.laid(kLetter, {});
    ASSERT_FALSE(same->edit);
    EXPECT_EQ(same->edit.error().kind, tbl::TableError::Kind::DuplicateName);
    EXPECT_EQ(names(*same), (std::vector<std::string>{"Same1", "Same1"}));
}

TEST(FieldTableStrip, DividersKeepTheSumAndTheirLeastShare) {
    using Columns = std::vector<tbl::TableColumn>;
    const auto sum = [](const Columns& c) {
        double s = 0;
        for (const auto& x : c) s += x.width;
        return s;
    };
    struct Row {
        const char* what;
        std::size_t divider;
        double d;
        std::vector<double> want;  // the shares after
    };
    const Row rows[] = {
        // Pair 0.5 of the whole: the least is min(0.125, 0.04) = 0.04.
        {"far left stops at 0.04", 0, -5, {0.04, 0.46, 0.5}},
        {"far right stops at pair - 0.04", 0, 5, {0.46, 0.04, 0.5}},
        {"one arrow press", 1, 0.01, {0.25, 0.26, 0.49}},
        {"the other way", 1, -0.01, {0.25, 0.24, 0.51}},
        {"no movement", 0, 0, {0.25, 0.25, 0.5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Columns c{{"a", 1}, {"b", 1}, {"c", 2}};
        ft::move_divider(c, row.divider, row.d);
        EXPECT_NEAR(sum(c), 4, 1e-12);
        const auto s = ft::shares(c);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(s[i], row.want[i], 1e-12) << i;
    }
    // A narrow pair keeps a quarter of itself each.
    Columns narrow{{"a", 1}, {"b", 1}, {"c", 98}};
    ft::move_divider(narrow, 0, -1);
    EXPECT_NEAR(ft::shares(narrow)[0], 0.005, 1e-12);
    // Widths that sum to nothing or to no number are equal shares, and nothing moves.
    for (const double bad : {0.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
        Columns c{{"a", bad}, {"b", 0}};
        ft::move_divider(c, 0, 0.1);
        EXPECT_EQ(ft::shares(c), (std::vector<double>{0.5, 0.5}));
    }
    // Label sizes: 9 × the zoom held to 0.5…3, then to 7…13.
    EXPECT_EQ(ft::label_size(0.25f), 7);
    EXPECT_EQ(ft::label_size(0.5f), 7);
    EXPECT_EQ(ft::label_size(1), 9);
    EXPECT_NEAR(ft::label_size(13.0f / 9), 13, 1e-5);
    EXPECT_EQ(ft::label_size(3), 13);
    EXPECT_EQ(ft::column_label(0), "Column 1");
}

struct Recorder final : ov::OverlayPainter {
    struct Shape {
        qt::Rect r;
        cv::Rgba fill, stroke;
        float width;
    };
    std::vector<Shape> rects;
    std::vector<std::pair<std::string, qt::Rect>> texts;  // text and its clip
    void rect(qt::Rect r, float, cv::Rgba fill, float w, cv::Rgba stroke, ov::Place) override {
        rects.push_back({r, fill, stroke, w});
    }
    void circle(qt::Vec2, float, cv::Rgba, float, cv::Rgba) override {}
    std::optional<qt::Vec2> text_size(std::string_view text, float size) override {
        return qt::Vec2{static_cast<float>(text.size()) * size * 0.5f, size * 1.2f};
    }
    void text(qt::Vec2, std::string_view text, float, cv::Rgba, qt::Rect clip) override {
        texts.emplace_back(std::string(text), clip);
    }
};

TEST(FieldTablePreview, CellsWithTheirNamesOrTheReasonInRed) {
    ft::FieldTableDraft d = ft::new_draft("Table1", {}, 0, 0, {100, 100, 400, 300});
    d.table.columns = {{"Name_N", 3}, {"A_very_long_name_N", 0.3}};
    d.table.rows = 2;
    const auto laid = d.laid(kLetter, {});
    ASSERT_TRUE(laid->cells);
    // The page at 100 %: the screen rectangle is the page's size.
    Recorder rec;
    ft::paint_preview(rec, {{0, 0}, {612, 792}}, {612, 792}, 0, *laid);
    // The area's outline, then per cell a fill with its outline and, for wide cells, a label.
    ASSERT_GE(rec.rects.size(), 5u);
    EXPECT_EQ(rec.rects[0].stroke, ov::kAccent30);
    EXPECT_NEAR(rec.rects[0].r.min.x, 100, 1e-3);
    EXPECT_NEAR(rec.rects[0].r.max.y, 300, 1e-3);
    std::vector<std::string> labelled;
    for (const auto& [text, clip] : rec.texts) labelled.push_back(text);
    // The second column is about 27 points wide: wide enough; names are cut at their cells.
    EXPECT_EQ(labelled, (std::vector<std::string>{"Name_1", "A_very_long_name_1", "Name_2",
                                                  "A_very_long_name_2"}));
    for (const auto& [text, clip] : rec.texts) {
        const auto& cell = *std::find_if(laid->cells->begin(), laid->cells->end(),
                                         [&](const auto& c) { return c.name == text; });
        EXPECT_GE(clip.min.x, cell.rect[0] - 1e-3) << text;
        EXPECT_LE(clip.max.x, cell.rect[2] + 1e-3) << text;
    }
    // At a twentieth of the size the cells are too narrow for names.
    Recorder small;
    ft::paint_preview(small, {{0, 0}, {30.6f, 39.6f}}, {612, 792}, 0, *laid);
    EXPECT_TRUE(small.texts.empty());
    // Turned a quarter by the view, the area lies where the turned page shows it.
    Recorder turned;
    ft::paint_preview(turned, {{0, 0}, {792, 612}}, {612, 792}, 90, *laid);
    EXPECT_NEAR(turned.rects[0].r.min.x, 792 - 300, 1e-3);
    EXPECT_NEAR(turned.rects[0].r.min.y, 100, 1e-3);
    // Settings that cannot be laid out: a red outline and the reason in a red box.
    d.table.area = {100, 100, 400, 104};
    const auto low = d.laid(kLetter, {});
    Recorder error;
    ft::paint_preview(error, {{0, 0}, {612, 792}}, {612, 792}, 0, *low);
    ASSERT_EQ(error.rects.size(), 2u);
    EXPECT_EQ(error.rects[0].stroke, (cv::Rgba{209, 59, 59, 255}));
    EXPECT_EQ(error.rects[1].fill, (cv::Rgba{209, 59, 59, 255}));
    ASSERT_EQ(error.texts.size(), 1u);
    EXPECT_EQ(error.texts[0].first,
              "the rows are too short: make the area taller, or use fewer rows or less row spacing");
}

std::string corpus_bytes(const char* rel) {
    std::ifstream in(quorvant_testkit::corpus_dir() / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Page 1's place on the screen in the view's last frame.
const cv::xform::PageXform* first_page(const cv::DocView& view) {
    for (const auto& [p, x] : view.page_xforms)
        if (p == 0) return &x;
    return nullptr;
}

const qt::AccessNode* node(Fixture& f, qt::Role role, std::string_view label) {
    for (const auto& n : f.h->tree().nodes())
        if (n.role == role && n.label == label) return &n;
    return nullptr;
}

TEST(FieldTableWindow, ADraggedAreaBecomesSixNamedFieldsInOneStep) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    const auto id = f.open("form_two_pages.pdf", corpus_bytes("pdfjs/form_two_pages.pdf"));
    f.run(3);
    f.app->left_panel = st::LeftPanel::of_tool("form");
    f.app->left_panel_open = true;
    f.app->tool = st::ActiveTool{st::ActiveTool::Kind::Field, 1};  // the text-field table
    f.run(3);
    const auto& view = f.app->docs[*f.app->active];
    const cv::xform::PageXform* xf = first_page(view);
    ASSERT_TRUE(xf);
    const auto& doc = [&]() -> const quorvant_engine::document::Document& {
        return *f.app->tab_document(*f.app->active);
    };
    const std::size_t before = doc().fields->size();
    // A drag over an empty stretch of the page's top left, in screen points.
    const qt::Vec2 a{xf->screen.min.x + 40, xf->screen.min.y + 40};
    const qt::Vec2 b{a.x + 240, a.y + 90};
    f.h->press(a);
    f.run(2);
    for (int i = 1; i <= 4; ++i) {
        f.h->move_to({a.x + (b.x - a.x) * static_cast<float>(i) / 4, a.y + (b.y - a.y) * static_cast<float>(i) / 4});
        f.run(1);
    }
    f.h->release(b);
    f.run(3);
    auto& slot = ft::draft(f.h->ctx().memory());
    ASSERT_TRUE(slot) << f.app->toast.value_or("no draft");
    EXPECT_EQ(slot->page, 0u);
    EXPECT_TRUE(node(f, qt::Role::Window, "Text Field Table"));
    EXPECT_TRUE(node(f, qt::Role::Label, "4 fields"));
    const auto area = slot->table.area;

    // Three rows, two columns, a pattern per column, typed into the draft as the dialog does.
    slot->table.rows = 3;
    slot->table.set_columns(2, slot->base_name);
    slot->table.columns[0].name = "Name_N";
    slot->table.columns[1].name = "Amount_N";
    f.run(2);
    EXPECT_TRUE(node(f, qt::Role::Label, "6 fields"));
    EXPECT_TRUE(node(f, qt::Role::Label, "Name_1, Amount_1 \u2026 Amount_3"));
    EXPECT_TRUE(node(f, qt::Role::Splitter, "Column 1"));

    // A name the form already has ("Text1": the pattern "Text" and row 1) is refused in the
    // window and adds nothing.
    slot->table.columns[1].name = "Text";
    slot->table.rows = 1;
    f.run(2);
    const std::string clash = "a field named \"Text1\" already exists";
    EXPECT_TRUE(node(f, qt::Role::Label, clash));
    const auto* add = node(f, qt::Role::Button, "Add fields");
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->disabled);
    slot->table.columns[1].name = "Amount_N";
    slot->table.rows = 3;
    f.run(2);

    f.h->click_node(qt::Role::Button, "Add fields");
    ASSERT_TRUE(f.until([&] { return doc().fields->size() == before + 6; })) << f.app->toast.value_or("");
    f.run(2);
    EXPECT_FALSE(ft::draft(f.h->ctx().memory())) << "the draft ends with its fields";
    EXPECT_FALSE(node(f, qt::Role::Window, "Text Field Table"));

    // The cells lie inside the dragged area (page space, y down), as the page shows them.
    const auto& page = doc().info.pages[0];
    for (const char* name : {"Name_1", "Name_3", "Amount_1", "Amount_3"}) {
        const auto* field = [&]() -> const quorvant_forms::Field* {
            for (const auto& fl : *doc().fields)
                if (fl.name == name) return &fl;
            return nullptr;
        }();
        ASSERT_TRUE(field) << name;
        const auto& r = field->widgets.at(0).rect;
        const double y1 = page.visible_box.y1;
        const double top = y1 - r[3], bottom = y1 - r[1];
        EXPECT_GE(r[0], std::min(area[0], area[2]) - 0.01) << name;
        EXPECT_LE(r[2], std::max(area[0], area[2]) + 0.01) << name;
        EXPECT_GE(top, std::min(area[1], area[3]) - 0.01) << name;
        EXPECT_LE(bottom, std::max(area[1], area[3]) + 0.01) << name;
    }
    const auto undone = f.app->session.undo(id);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->text, "Add text field table");
    ASSERT_TRUE(f.until([&] { return doc().fields->size() == before; }));
    ASSERT_TRUE(f.app->session.redo(id));
    ASSERT_TRUE(f.until([&] { return doc().fields->size() == before + 6; }));

    // Saved, the file passes qpdf's check and lists the six new text fields.
    const auto bytes = f.app->session.save_bytes(id);
    ASSERT_TRUE(bytes);
    quorvant_testkit::TempDir dir;
    const std::string file = dir.file("table.pdf");
    quorvant_testkit::write_file(file, std::string_view(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size()));
    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", file});
    if (check.exit_code == -1) GTEST_SKIP() << "qpdf is not installed";
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto json = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=acroform", file});
    for (const char* name : {"Name_1", "Name_2", "Name_3", "Amount_1", "Amount_2", "Amount_3"})
        EXPECT_NE(json.out.find(std::string("\"fullname\": \"") + name + "\""), std::string::npos) << name;
}

TEST(FieldTableWindow, TheDraftGoesWithItsDocumentsChangesOrTheTool) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    f.open("form_two_pages.pdf", corpus_bytes("pdfjs/form_two_pages.pdf"));
    f.run(3);
    f.app->left_panel = st::LeftPanel::of_tool("form");
    f.app->left_panel_open = true;
    f.run(2);
    const auto& view = f.app->docs[*f.app->active];
    const auto* doc = f.app->tab_document(*f.app->active);
    const auto make = [&] {
        ft::draft(f.h->ctx().memory()) =
            ft::new_draft("Table1", view.doc, 0, doc->changes, {100, 100, 300, 200});
        f.run(2);
    };
    make();
    EXPECT_TRUE(node(f, qt::Role::Window, "Text Field Table"));
    // Escape with no text field focused ends it.
    f.h->key(qt::Key::Escape);
    f.run(2);
    EXPECT_FALSE(ft::draft(f.h->ctx().memory()));
    // So do "Cancel", leaving the form tool, and a page that is gone.
    make();
    f.h->click_node(qt::Role::Button, "Cancel");
    f.run(2);
    EXPECT_FALSE(ft::draft(f.h->ctx().memory()));
    make();
    f.app->left_panel_open = false;
    f.run(2);
    EXPECT_FALSE(ft::draft(f.h->ctx().memory()));
    f.app->left_panel_open = true;
    make();
    ft::draft(f.h->ctx().memory())->page = 99;
    f.run(2);
    EXPECT_FALSE(ft::draft(f.h->ctx().memory()));
    EXPECT_FALSE(node(f, qt::Role::Window, "Text Field Table"));
}

}  // namespace

namespace {

// On a page turned by its /Rotate, the fields land where the preview drew their cells.
TEST(FieldTableWindow, OnATurnedPageTheFieldsLandWhereThePreviewDrewThem) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    quorvant_testkit::TempDir dir;
    const std::string turned = dir.file("turned.pdf");
    ASSERT_EQ(quorvant_testkit::run_tool({"qpdf", "--rotate=+90",
                                          (quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf").string(),
                                          turned})
                  .exit_code,
              0);
    Fixture f;
    f.open("turned.pdf", quorvant_testkit::read_file(turned));
    f.run(3);
    f.app->left_panel = st::LeftPanel::of_tool("form");
    f.app->left_panel_open = true;
    f.run(3);
    const auto& view = f.app->docs[*f.app->active];
    const cv::xform::PageXform* xf = first_page(view);
    ASSERT_TRUE(xf);
    const auto* doc = f.app->tab_document(*f.app->active);
    ASSERT_EQ(doc->info.pages[0].rotation, 90);
    const std::size_t before = doc->fields->size();
    // An area in page space as displayed (the turned page is 792 wide).
    ft::draft(f.h->ctx().memory()) = ft::new_draft("Table1", view.doc, 0, doc->changes, {420, 60, 700, 200});
    ft::draft(f.h->ctx().memory())->table.rows = 3;
    ft::draft(f.h->ctx().memory())->table.set_columns(2, "Table1");
    f.run(2);
    const auto laid = ft::draft(f.h->ctx().memory())->cached;
    ASSERT_TRUE(laid && laid->cells && laid->edit);
    Recorder rec;
    ft::paint_preview(rec, xf->screen, xf->view_size, xf->rotation, *laid);
    std::vector<qt::Rect> drawn;
    for (const auto& s : rec.rects)
        if (s.fill == cv::Rgba{27, 52, 84, 89}) drawn.push_back(s.r);
    ASSERT_EQ(drawn.size(), 6u);

    f.h->click_node(qt::Role::Button, "Add fields");
    ASSERT_TRUE(f.until([&] {
        doc = f.app->tab_document(*f.app->active);
        return doc->fields->size() == before + 6;
    }));
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string& name = (*laid->cells)[i].name;
        const quorvant_forms::Field* field = nullptr;
        for (const auto& fl : *doc->fields)
            if (fl.name == name) field = &fl;
        ASSERT_TRUE(field) << name;
        const auto& r = field->widgets.at(0).rect;
        const qt::Rect on_screen = xf->user_rect(doc->info.pages, 0,
                                                 {static_cast<float>(r[0]), static_cast<float>(r[1]),
                                                  static_cast<float>(r[2]), static_cast<float>(r[3])});
        EXPECT_NEAR(on_screen.min.x, drawn[i].min.x, 1) << name;
        EXPECT_NEAR(on_screen.min.y, drawn[i].min.y, 1) << name;
        EXPECT_NEAR(on_screen.max.x, drawn[i].max.x, 1) << name;
        EXPECT_NEAR(on_screen.max.y, drawn[i].max.y, 1) << name;
    }
}

}  // namespace

}  // namespace field_table_test
