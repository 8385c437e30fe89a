// The form marks on a page through a recording painter: the focus frame, the fresh values of
// fields whose page is not drawn again yet (password bullets, the check mark, the radio dot, the
// list box scrolled to its selection), the hover outline and the field highlights.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "canvas/view_fixtures.hpp"
#include "quorvant_forms/af/format.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace marks_test {

namespace {

namespace cv = quorvant_ui::canvas;
namespace ov = quorvant_ui::canvas::overlays;
namespace fu = quorvant_ui::tools::forms_ui;
namespace ins = quorvant_render::inspect;
namespace tk = quorvant_toolkit;
using quorvant_forms::FieldKind;

struct Shape {
    std::string what;  // "rect", "circle" or "text"
    tk::Rect rect;
    float size = 0;    // corner, radius or text size
    cv::Rgba fill{};
    float width = 0;
    cv::Rgba stroke{};
    std::string text;
};

struct Recorder final : ov::OverlayPainter {
    std::vector<Shape> shapes;
    void rect(tk::Rect r, float corner, cv::Rgba fill, float w, cv::Rgba stroke, ov::Place) override {
        shapes.push_back({"rect", r, corner, fill, w, stroke, {}});
    }
    void circle(tk::Vec2 c, float radius, cv::Rgba fill, float w, cv::Rgba stroke) override {
        shapes.push_back({"circle", {c, c}, radius, fill, w, stroke, {}});
    }
    // Every character 0.5 em wide, lines 1.2 em high.
    std::optional<tk::Vec2> text_size(std::string_view text, float size) override {
        std::size_t n = 0;
        for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return tk::Vec2{0.5f * size * static_cast<float>(n), 1.2f * size};
    }
    void path(std::span<const tk::Vec2> points, bool, float w, cv::Rgba stroke) override {
        shapes.push_back({"path", {points.front(), points.back()}, 0, {}, w, stroke, {}});
    }
    void text(tk::Vec2 pos, std::string_view text, float size, cv::Rgba colour, tk::Rect) override {
        shapes.push_back({"text", {pos, pos}, size, colour, 0, {}, std::string(text)});
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& s : shapes)
            if (s.what == "text") out.push_back(s.text);
        return out;
    }
};

fu::Field field(std::string name, FieldKind kind, std::array<double, 4> rect) {
    fu::Field f;
    f.name = std::move(name);
    f.kind = kind;
    quorvant_forms::Widget w;
    w.page = 0;
    w.rect = rect;
    f.widgets.push_back(w);
    return f;
}

// One 612 × 792 page shown at twice its size at (0, 0).
struct Page {
    ins::DocInfo info = canvas_test::doc(1);
    cv::DocView view = canvas_test::view(info);
    cv::PaintCx cx;
    cv::xform::PageXform xf;
    Recorder rec;
    std::shared_ptr<std::vector<fu::Field>> fields = std::make_shared<std::vector<fu::Field>>();

    Page() {
        xf.screen = {{0, 0}, {1224, 1584}};
        xf.view_size = {612, 792};
        cx.frame.info = &info;
        view.highlight_fields = false;
    }
    void run() {
        rec.shapes.clear();
        cx.frame.form_fields = fields;
        fu::paint_marks(rec, view, cx, xf);
    }
    void fresh(const std::string& name) { view.changed_widgets.insert({name, 0}); }
};

constexpr cv::Rgba kValueBg{255, 255, 244, 255};

TEST(FormMarks, FreshValuesStandInForThePicture) {
    Page p;
    fu::Field pin = field("pin", FieldKind::Text, {100, 700, 300, 720});
    pin.flags = fu::flag::kPassword;
    pin.value = {"s\u00e9cret"};
    fu::Field off = field("agree", FieldKind::CheckBox, {100, 600, 120, 620});
    off.value = {"Off"};
    fu::Field on = field("sure", FieldKind::CheckBox, {200, 600, 220, 620});
    on.value = {"Yes"};
    fu::Field radio = field("r", FieldKind::Radio, {300, 600, 320, 620});
    radio.widgets[0].on_state = "A";
    radio.value = {"A"};
    fu::Field stale = field("stale", FieldKind::Text, {100, 500, 300, 520});
    stale.value = {"old"};
    *p.fields = {pin, off, on, radio, stale};
    for (const char* n : {"pin", "agree", "sure", "r"}) p.fresh(n);
    p.run();

    // One bullet per character, never the text; a check mark only when not Off; the dot.
    EXPECT_EQ(p.rec.texts(), (std::vector<std::string>{"\u2022\u2022\u2022\u2022\u2022\u2022"}));
    const auto marks = std::count_if(p.rec.shapes.begin(), p.rec.shapes.end(),
                                     [](const Shape& s) { return s.what == "path"; });
    EXPECT_EQ(marks, 1) << "the check box that is not Off";
    const auto backgrounds = std::count_if(p.rec.shapes.begin(), p.rec.shapes.end(), [](const Shape& s) {
        return s.what == "rect" && s.fill == kValueBg;
    });
    EXPECT_EQ(backgrounds, 4) << "every fresh widget, none for the field not changed";
    const auto dot = std::find_if(p.rec.shapes.begin(), p.rec.shapes.end(),
                                  [](const Shape& s) { return s.what == "circle"; });
    ASSERT_NE(dot, p.rec.shapes.end());
    EXPECT_EQ(dot->rect.min, (tk::Vec2{620, 364}));
    EXPECT_EQ(dot->size, 10) << "0.25 × 40, at twice the size";
    // The password text at 12 × 2 (a 20-unit box), clipped at 64 above.
    const auto bullets = std::find_if(p.rec.shapes.begin(), p.rec.shapes.end(),
                                      [](const Shape& s) { return s.what == "text"; });
    EXPECT_EQ(bullets->size, 24);
    EXPECT_EQ(bullets->rect.min, (tk::Vec2{203, 145})) << "left + 3, 1 below the top";
}

// A fresh value shows as the new appearance shows it: through the field's standard format,
// the value itself kept as typed; a custom format script runs only in the appearance.
TEST(FormMarks, AFreshValueShowsThroughItsStandardFormat) {
    namespace af = quorvant_forms::af;
    Page p;
    fu::Field money = field("money", FieldKind::Text, {100, 700, 300, 720});
    money.actions.format = af::Format::Number{2, 2, 2, "\xE2\x82\xAC", true};
    money.value = {"-1234.5"};
    fu::Field pin = field("pin", FieldKind::Text, {100, 650, 300, 670});
    pin.flags = fu::flag::kPassword;
    pin.actions.format = af::Format::Number{0, 0, 0, "", true};
    pin.value = {"12345"};
    fu::Field custom = field("custom", FieldKind::Text, {100, 600, 300, 620});
    custom.actions.format_script = "event.value = 'shown';";
    custom.value = {"typed"};
    *p.fields = {money, pin, custom};
    for (const char* n : {"money", "pin", "custom"}) p.fresh(n);
    p.run();
    // The password's bullets count the characters shown: "12,345".
    const std::string bullets = "\u2022\u2022\u2022\u2022\u2022\u2022";
    EXPECT_EQ(p.rec.texts(),
              (std::vector<std::string>{"(\xE2\x82\xAC" "1.234,50)", bullets, "typed"}));
}

TEST(FormMarks, ListBoxShowsItsSelectionAndNeverStallsOnABadLayout) {
    Page p;
    // Three rows fit (50 − 2) / 13.8; the only selection, row 5, shows in the bottom row.
    fu::Field list = field("list", FieldKind::List, {100, 600, 200, 650});
    for (int i = 0; i < 8; ++i) list.options.push_back({"e" + std::to_string(i), "Row " + std::to_string(i)});
    list.value = {"e5"};
    *p.fields = {list};
    p.fresh("list");
    p.run();
    EXPECT_EQ(p.rec.texts(), (std::vector<std::string>{"Row 3", "Row 4", "Row 5"}));
    EXPECT_EQ(fu::list_window(list, 0), (std::pair<std::uint64_t, std::uint64_t>{3, 3}));
    // Selections that span more rows than fit show the first at the top; the end never scrolls
    // past the last option.
    list.value = {"e1", "e6"};
    EXPECT_EQ(fu::list_window(list, 0).first, 1u);
    list.value = {"e7"};
    EXPECT_EQ(fu::list_window(list, 0).first, 5u);

    // 100,000 options with a row height of zero: one row, and the frame ends.
    fu::Field big = field("big", FieldKind::List, {100, 100, 200, 500});
    big.widgets[0].list_rows = quorvant_forms::appearance::ListRows{0, 2.0, 0.0, 12.0};
    big.options.reserve(100000);
    for (int i = 0; i < 100000; ++i) big.options.push_back({std::to_string(i), std::to_string(i)});
    *p.fields = {big};
    p.view.changed_widgets.clear();
    p.fresh("big");
    p.run();
    EXPECT_EQ(p.rec.texts(), (std::vector<std::string>{"0"}));
    // Negative and not-a-number row heights alike.
    for (const double h : {-5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        (*p.fields)[0].widgets[0].list_rows->row_height = h;
        p.run();
        EXPECT_LE(p.rec.texts().size(), 1u) << h;
    }
}

TEST(FormMarks, FocusHoverAndHighlights) {
    Page p;
    fu::Field text = field("name", FieldKind::Text, {100, 700, 300, 720});
    fu::Field locked = field("locked", FieldKind::Text, {100, 650, 300, 670});
    locked.flags = fu::flag::kReadOnly;
    fu::Field sig = field("sig", FieldKind::Signature, {100, 600, 300, 640});
    fu::Field radio = field("r", FieldKind::Radio, {400, 600, 420, 620});
    radio.flags = 0x2;  // required
    radio.widgets[0].round_shape = true;
    *p.fields = {text, locked, sig, radio};

    // The focus frame 1 outside, 2 points of accent blue.
    p.view.forms.focus = fu::open_focus(text, 0);
    p.run();
    ASSERT_EQ(p.rec.shapes.size(), 1u);
    EXPECT_EQ(p.rec.shapes[0].rect, (tk::Rect{{199, 143}, {601, 185}}));
    EXPECT_EQ(p.rec.shapes[0].width, 2.0f);
    p.view.forms.focus.reset();

    // Hover: a fillable field is outlined; a read-only one and a signature never.
    for (const auto& [at, n] : std::vector<std::pair<tk::Vec2, std::size_t>>{
             {{400, 160}, 1}, {{400, 260}, 0}, {{400, 340}, 0}}) {
        p.cx.pointer.hover = at;
        p.run();
        EXPECT_EQ(p.rec.shapes.size(), n) << at.y;
    }
    p.cx.pointer.hover.reset();

    // Highlights: every widget but the read-only one; the required radio as a red circle
    // outlined 2 points wide, its radius smaller by half that.
    p.view.highlight_fields = true;
    p.run();
    ASSERT_EQ(p.rec.shapes.size(), 4u);
    const Shape& ring = p.rec.shapes.back();
    EXPECT_EQ(ring.what, "circle");
    EXPECT_EQ(ring.stroke, (cv::Rgba{227, 34, 34, 255}));
    EXPECT_EQ(ring.width, 2.0f);
    EXPECT_EQ(ring.size, 19.0f);
    EXPECT_EQ(p.rec.shapes[0].fill, (cv::Rgba{21, 27, 46, 48}));
    EXPECT_EQ(p.rec.shapes[0].stroke, (cv::Rgba{110, 142, 245, 255}));
}

}  // namespace

}  // namespace marks_test
