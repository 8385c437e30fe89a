// The editors over a focused widget in a headless window: the text size rule, the keys that
// commit, discard and walk on, do-not-scroll fitting, the list box's arrow keys, the combo box's
// choice list, and the month arithmetic of the date calendar. Hand-made fields on one page
// shown 1:1, so that each rule is seen on its own.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <variant>

#include "canvas/view_fixtures.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace editors_test {

namespace {

namespace cv = quorvant_ui::canvas;
namespace ed = quorvant_engine::edit;
namespace fu = quorvant_ui::tools::forms_ui;
namespace ins = quorvant_render::inspect;
namespace tk = quorvant_toolkit;
using quorvant_forms::FieldKind;
using quorvant_forms::FieldValue;

// Every character 0.5 em wide, lines 1.2 em high.
tk::Vec2 fake_measure(std::string_view text, float size) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return {0.5f * size * static_cast<float>(n), 1.2f * size};
}

fu::Field text_field(std::string name, std::array<double, 4> rect, std::uint32_t flags = 0,
                     std::string da = "/Helv 0 Tf 0 g") {
    fu::Field f;
    f.name = std::move(name);
    f.kind = FieldKind::Text;
    f.flags = flags;
    f.da = std::move(da);
    quorvant_forms::Widget w;
    w.page = 0;
    w.rect = rect;
    w.tab_index = 0;
    f.widgets.push_back(w);
    return f;
}

TEST(FormTextSize, DefaultAppearanceAndAutomaticSizes) {
    const std::array<double, 4> box{0, 0, 200, 20};
    struct Case {
        const char* what;
        std::string da;
        std::array<double, 4> rect;
        std::uint32_t flags;
        std::string text;
        double size;
    } cases[] = {
        {"size 0 is automatic: (20 - 6) / 1.15 clamped to 12", "/Helv 0 Tf 0 g", box, 0, "", 12},
        {"the size before Tf", "/Helv 9 Tf 0 g", box, 0, "", 9},
        {"at most 300", "/Helv 500 Tf 0 g", box, 0, "", 300},
        {"only the first Tf", "/Helv 9 Tf /Cour 14 Tf 0 g", box, 0, "", 9},
        {"a size that is no number is automatic", "/Helv x Tf 0 g", box, 0, "", 12},
        {"a low box: (10 - 6) / 1.15 clamped to 4", "/Helv 0 Tf", {0, 0, 200, 10}, 0, "", 4},
        // 20 characters at 12 are 120 wide in a 44-wide box: 44 × 12 / 120.
        {"a long text shrinks", "/Helv 0 Tf", {0, 0, 50, 20}, 0, "abcdefghijklmnopqrst", 4.4},
        {"but never below 4", "/Helv 0 Tf", {0, 0, 20, 20}, 0, "abcdefghijklmnopqrst", 4},
        // A comb field measures the empty text.
        {"comb", "/Helv 0 Tf", {0, 0, 50, 20}, fu::flag::kComb, "abcdefghijklmnopqrst", 12},
        // Two lines of 14.4 fit 30 - 6 = 24 only at 10 (2 × 1.2 × 10 = 24).
        {"multi-line steps down by 0.5", "/Helv 0 Tf", {0, 0, 200, 30}, fu::flag::kMultiline, "a\nb", 10},
        {"multi-line stops at 4", "/Helv 0 Tf", {0, 0, 200, 8}, fu::flag::kMultiline, "a\nb\nc", 4},
    };
    for (const Case& c : cases) {
        fu::Field f = text_field("T", c.rect, c.flags, c.da);
        if (c.flags & fu::flag::kComb) f.max_len = 5;
        EXPECT_NEAR(fu::field_text_size(f, 0, c.text, fake_measure), c.size, 1e-9) << c.what;
    }
}

TEST(FormCalendar, MonthGridsAndBrowsing) {
    struct Case {
        std::int64_t year, month;
        std::uint32_t blanks, days;
    } cases[] = {
        {2024, 2, 4, 29},   // a leap February from Thursday, the fifth column
        {2023, 2, 3, 28},   // from Wednesday, the fourth column
        {1900, 2, 4, 28},   // a century is no leap year
        {2000, 2, 2, 29},   // but every fourth one is
        {2023, 7, 6, 31},   // Saturday the 1st: 37 cells, six rows
        {2025, 7, 2, 31},
        {-1, 1, 5, 31},     // before year 0, proleptic
        {2024, 13, 0, 31},  // no such month
        {2024, 0, 0, 31},
        {2147483647, 12, 0, 31},  // Sunday, by the weekday sum in 64 bits
    };
    for (const auto& c : cases) {
        const fu::MonthGrid g = fu::month_grid(c.year, c.month);
        EXPECT_EQ(g.blanks, c.blanks) << c.year << "-" << c.month;
        EXPECT_EQ(g.days, c.days) << c.year << "-" << c.month;
    }
    EXPECT_EQ((fu::month_grid(2023, 7).blanks + 31 + 6) / 7, 6u);

    using YM = fu::YearMonth;
    EXPECT_EQ(fu::next_month({2025, 7}), (YM{2025, 8}));
    EXPECT_EQ(fu::next_month({2025, 12}), (YM{2026, 1}));
    EXPECT_EQ(fu::previous_month({2025, 1}), (YM{2024, 12}));
    // Both ends of the 32-bit year hold.
    EXPECT_EQ(fu::next_month({2147483647, 12}), (YM{2147483647, 12}));
    EXPECT_EQ(fu::previous_month({-2147483647 - 1, 1}), (YM{-2147483647 - 1, 1}));
}

// One 612 × 792 page on screen 1:1 at (100, 50): screen x = user x + 100, y = 842 − user y.
struct Stage {
    ins::DocInfo info = canvas_test::doc(1);
    cv::DocView view = canvas_test::view(info);
    cv::xform::PageXform xf;
    fu::Fields fields;
    std::vector<ed::Edit> edits;  // the applied edits, in order
    std::unique_ptr<tk::Harness> h;

    Stage() {
        xf.screen = {{100, 50}, {712, 842}};
        xf.view_size = {612, 792};
        h = std::make_unique<tk::Harness>(
            [this](tk::Ui& ui) {
                view.page_xforms = {{0, xf}};
                fu::OverlayFacts f;
                f.fields = &fields;
                f.pages = info.pages;
                f.today = {2025, 7, 9};
                f.primary_down = ui.ctx().input().pointer.is_down(tk::PointerButton::Primary);
                fu::overlay(ui, view, f);
                if (view.pending_edit) {
                    edits.push_back(*view.pending_edit);
                    view.pending_edit.reset();
                }
            },
            tk::Vec2{1000, 1000});
    }
    tk::Rect screen(const fu::Field& f) const {
        const auto& r = f.widgets[0].rect;
        return {{static_cast<float>(r[0]) + 100, 842 - static_cast<float>(r[3])},
                {static_cast<float>(r[2]) + 100, 842 - static_cast<float>(r[1])}};
    }
    void focus(const std::string& name, bool select_all = false) {
        for (const auto& f : fields)
            if (f.name == name) view.forms.focus = fu::open_focus(f, 0);
        view.forms.focus->select_on_open = select_all;
        h->run(2);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& e : edits) {
            const auto* fill = std::get_if<ed::FillIn>(&e.value);
            if (!fill) continue;
            if (const auto* t = std::get_if<FieldValue::Text>(&fill->value)) out.push_back(fill->field + "=" + t->text);
            if (const auto* c = std::get_if<FieldValue::Choice>(&fill->value))
                out.push_back(fill->field + "=" + (c->items.empty() ? std::string() : c->items.front()));
        }
        return out;
    }
};

TEST(FormTextEditor, SitsOverTheWidgetAndCommitsOrDiscards) {
    Stage s;
    s.fields = {text_field("name", {100, 700, 300, 720}),
                text_field("notes", {100, 500, 300, 600}, fu::flag::kMultiline),
                text_field("pin", {100, 400, 300, 420}, fu::flag::kPassword)};
    s.fields[2].max_len = 4;
    s.fields[1].widgets[0].tab_index = 1;
    s.fields[2].widgets[0].tab_index = 2;

    // The editor lies on the widget's top-left corner and is named after the field.
    s.focus("name");
    const tk::AccessNode& node = s.h->get(tk::Role::TextField, "name");
    EXPECT_EQ(node.bounds.min, s.screen(s.fields[0]).min);
    EXPECT_GE(node.bounds.height(), s.screen(s.fields[0]).height());

    // Escape throws the typing away.
    s.h->type("dropped");
    s.h->step();
    EXPECT_EQ(s.view.forms.focus->text, "dropped");
    s.h->key(tk::Key::Escape);
    s.h->run(2);
    EXPECT_FALSE(s.view.forms.focus);
    EXPECT_TRUE(s.edits.empty());

    // Enter in a single-line editor commits.
    s.focus("name");
    s.h->type("Ada");
    s.h->step();
    s.h->key(tk::Key::Enter);
    s.h->run(2);
    EXPECT_FALSE(s.view.forms.focus);
    EXPECT_EQ(s.texts(), (std::vector<std::string>{"name=Ada"}));

    // In a multi-line editor Enter is a line break; Tab commits and walks on.
    s.fields[0].value = {"Ada"};
    s.focus("notes");
    s.h->type("one");
    s.h->step();
    s.h->key(tk::Key::Enter);
    s.h->step();
    s.h->type("two");
    s.h->step();
    ASSERT_TRUE(s.view.forms.focus);
    EXPECT_EQ(s.view.forms.focus->text, "one\ntwo");
    s.h->key(tk::Key::Tab);
    s.h->run(2);
    EXPECT_EQ(s.texts().back(), "notes=one\ntwo");
    ASSERT_TRUE(s.view.forms.focus);
    EXPECT_EQ(s.view.forms.focus->field_name, "pin");

    // A password editor masks and keeps the character limit; Shift+Tab walks back.
    s.h->type("123456");
    s.h->step();
    EXPECT_EQ(s.view.forms.focus->text, "1234");
    EXPECT_EQ(s.h->get(tk::Role::TextField, "pin").value_text, "");
    s.h->key(tk::Key::Tab, tk::Modifiers::shift_only());
    s.h->run(2);
    EXPECT_EQ(s.texts().back(), "pin=1234");
    ASSERT_TRUE(s.view.forms.focus);
    EXPECT_EQ(s.view.forms.focus->field_name, "notes");
    EXPECT_EQ(s.view.forms.focus->text, "") << "the stage's fields keep their old values";
}

TEST(FormTextEditor, AClickElsewhereCommitsButNotIntoTheCalendar) {
    Stage s;
    s.fields = {text_field("when", {100, 700, 300, 720})};
    s.fields[0].actions.format = quorvant_forms::af::Format::Date{"mm/dd/yyyy"};
    s.focus("when");
    // Empty: the calendar opens on today's month.
    ASSERT_TRUE(s.view.forms.focus->shown_month);
    EXPECT_EQ(*s.view.forms.focus->shown_month, (fu::YearMonth{2025, 7}));
    ASSERT_TRUE(s.view.forms.focus->calendar_rect);
    const tk::Rect cal = *s.view.forms.focus->calendar_rect;
    EXPECT_GE(cal.min.y, s.screen(s.fields[0]).max.y + 2);

    s.h->type("01/05/2024");
    s.h->run(2);
    EXPECT_EQ(*s.view.forms.focus->shown_month, (fu::YearMonth{2024, 1})) << "follows the typed date";
    // Browsing leaves the typed month while the text stays.
    s.h->click_node(tk::Role::Button, "\u203a");
    s.h->run(2);
    EXPECT_EQ(*s.view.forms.focus->shown_month, (fu::YearMonth{2024, 2}));
    for (int i = 0; i < 2; ++i) {
        s.h->click_node(tk::Role::Button, "\u2039");
        s.h->run(2);
    }
    EXPECT_EQ(*s.view.forms.focus->shown_month, (fu::YearMonth{2023, 12}));
    // Clicks into the calendar keep the editor open, and its typing goes on.
    const tk::Rect now = *s.view.forms.focus->calendar_rect;
    s.h->click({now.max.x - 4, now.min.y + 4});
    s.h->run(2);
    ASSERT_TRUE(s.view.forms.focus);
    EXPECT_TRUE(s.edits.empty());
    // Text that does not parse leaves the month where it was.
    s.h->key(tk::Key::A, tk::Modifiers::ctrl_only());
    s.h->type("soon");
    s.h->run(2);
    ASSERT_EQ(s.view.forms.focus->text, "soon");
    EXPECT_EQ(*s.view.forms.focus->shown_month, (fu::YearMonth{2023, 12}));
    // A click on the page away from both commits.
    s.h->click({900, 900});
    s.h->run(2);
    EXPECT_FALSE(s.view.forms.focus);
    EXPECT_EQ(s.texts(), (std::vector<std::string>{"when=soon"}));
}

TEST(FormTextEditor, CalendarPickWritesThePatternAndCommits) {
    Stage s;
    s.fields = {text_field("when", {100, 700, 300, 720})};
    s.fields[0].actions.format = quorvant_forms::af::Format::Date{"d mmm yyyy"};
    s.focus("when");
    s.h->type("5 Jan 2024");
    s.h->run(2);
    EXPECT_TRUE(s.h->get(tk::Role::Button, "5").selected);
    EXPECT_FALSE(s.h->get(tk::Role::Button, "6").selected);
    s.h->click_node(tk::Role::Button, "\u203a");
    s.h->run(2);
    EXPECT_FALSE(s.h->get(tk::Role::Button, "5").selected) << "February holds no typed day";
    s.h->click_node(tk::Role::Button, "29");
    s.h->run(2);
    EXPECT_FALSE(s.view.forms.focus);
    EXPECT_EQ(s.texts(), (std::vector<std::string>{"when=29 Feb 2024"}));

    // "Today" picks the session's day.
    s.focus("when");
    s.h->click_node(tk::Role::Button, "Today");
    s.h->run(2);
    EXPECT_EQ(s.texts().back(), "when=9 Jul 2025");
}

TEST(FormListBox, ArrowKeysStepTheSelection) {
    Stage s;
    fu::Field list = text_field("pick", {100, 600, 300, 700});
    list.kind = FieldKind::List;
    list.options = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
    s.fields = {list};
    s.focus("pick");
    // No value: Up stays on row 0 and makes nothing; Down selects row 1.
    s.h->key(tk::Key::ArrowUp);
    s.h->run(2);
    EXPECT_TRUE(s.edits.empty());
    s.h->key(tk::Key::ArrowDown);
    s.h->run(2);
    EXPECT_EQ(s.texts(), (std::vector<std::string>{"pick=b"}));
    // From the last value, Down stops at the last option.
    s.fields[0].value = {"c"};
    s.h->key(tk::Key::ArrowDown);
    s.h->run(2);
    EXPECT_EQ(s.texts().size(), 1u);
    s.h->key(tk::Key::ArrowUp);
    s.h->run(2);
    EXPECT_EQ(s.texts().back(), "pick=b");
    // A click away closes it.
    s.h->click({900, 900});
    s.h->run(2);
    EXPECT_FALSE(s.view.forms.focus);
}

TEST(FormComboBox, ChoiceListAndEditableText) {
    Stage s;
    fu::Field combo = text_field("size", {100, 700, 300, 720});
    combo.kind = FieldKind::Combo;
    combo.options = {{"s", "Small"}, {"m", "Medium"}};
    combo.value = {"m"};
    s.fields = {combo};
    s.focus("size");
    const tk::AccessNode& row = s.h->get(tk::Role::ListItem, "Medium");
    EXPECT_TRUE(row.selected);
    EXPECT_GE(row.bounds.width(), 160.0f);
    EXPECT_GE(row.bounds.min.y, s.screen(s.fields[0]).max.y + 2);
    s.h->click_node(tk::Role::ListItem, "Small");
    s.h->run(2);
    EXPECT_FALSE(s.view.forms.focus) << "a pick closes the focus";
    EXPECT_EQ(s.texts(), (std::vector<std::string>{"size=s"}));

    // Editable: Escape never commits; Enter does.
    s.fields[0].flags = fu::flag::kEdit;
    s.focus("size", true);
    s.h->type("Huge");
    s.h->step();
    EXPECT_EQ(s.view.forms.focus->text, "Huge");
    s.h->key(tk::Key::Escape);
    s.h->run(2);
    EXPECT_FALSE(s.view.forms.focus);
    EXPECT_EQ(s.texts().size(), 1u);
    s.focus("size", true);
    s.h->type("Huge");
    s.h->step();
    s.h->key(tk::Key::Enter);
    s.h->run(2);
    EXPECT_EQ(s.texts().back(), "size=Huge");
    // And on a click elsewhere.
    s.focus("size", true);
    s.h->type("Tiny");
    s.h->step();
    s.h->click({900, 950});
    s.h->run(2);
    EXPECT_EQ(s.texts().back(), "size=Tiny");
}

}  // namespace

}  // namespace editors_test
