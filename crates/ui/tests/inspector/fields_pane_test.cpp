// The Inspector's Fields kind on the headless harness: order and groups by page and tab
// position, the rows' widget keys, shortened values, and the clicks while a form is prepared
// (selection, properties, tab-order arrows) and while it is not (navigation only).

#include <map>
#include <variant>

#include <gtest/gtest.h>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/panels/right_panes.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace fields_pane_test {

namespace {

namespace qt = quorvant_toolkit;
namespace rt = quorvant_ui::panels::right;
namespace ins = quorvant_render::inspect;
namespace ed = quorvant_engine::edit;
using qt::Role;
using quorvant_ui::canvas::WidgetRef;

ins::Field record(std::string name, std::optional<std::uint64_t> page, bool rect = true) {
    ins::Field f;
    f.name = std::move(name);
    f.page = page;
    f.kind = ins::FieldKind::Text;
    if (rect) f.rect = ins::Rect{10, 20, 110, 40};
    return f;
}

quorvant_forms::Field form_field(std::string name, std::vector<std::pair<std::optional<std::uint64_t>, std::size_t>> widgets) {
    quorvant_forms::Field f;
    f.name = std::move(name);
    for (const auto& [page, tab] : widgets) {
        quorvant_forms::Widget w;
        w.page = page;
        w.tab_index = tab;
        f.widgets.push_back(w);
    }
    return f;
}

// Three pages; fields on pages 3 and 1, one without a page, one on a page past the list, one
// record without a form field, and a field whose widgets lie on pages 2 and 1.
struct Form {
    ins::DocInfo info;
    std::vector<quorvant_forms::Field> fields;
    Form() {
        for (const char* label : {"i", "ii", "iii"}) {
            ins::PageInfo p;
            p.label = label;
            info.pages.push_back(p);
        }
        info.fields = {record("p3", 2),      record("late", 0),   record("none", std::nullopt),
                       record("early", 0),   record("beyond", 9), record("orphan", 0),
                       record("two", 1),     record("norect", 0, false)};
        fields = {form_field("p3", {{2, 0}}),         form_field("late", {{0, 7}}),
                  form_field("none", {{std::nullopt, 0}}), form_field("early", {{0, 2}}),
                  form_field("beyond", {{9, 0}}),        form_field("two", {{2, 0}, {1, 3}}),
                  form_field("norect", {{0, 9}}),        form_field("early", {{0, 0}})};
    }
};

struct Pane {
    Form form;
    quorvant_ui::canvas::PrepareView view;
    std::optional<quorvant_ui::panels::side_panels::NavTarget> navigate;
    std::optional<ed::Edit> edit;
    std::optional<WidgetRef> result;
    bool preparing = true;
    qt::Harness h{[this](qt::Ui& ui) {
                      navigate.reset();
                      edit.reset();
                      result = rt::fields(ui, quorvant_ui::theme::Tokens::light(), form.info, form.fields, view,
                                          navigate, edit, preparing);
                  },
                  qt::Vec2{360, 900}};
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& n : h.tree().nodes())
            if (n.role == Role::ListItem || (n.role == Role::Label && (n.label.starts_with("Page ") || n.label == "Unplaced")))
                out.push_back(n.label);
        return out;
    }
    qt::Vec2 row(std::string_view name) const { return h.get(Role::ListItem, name).bounds.center(); }
    // A click with Shift or Ctrl held down around it, as the keyboard reports them.
    void click(std::string_view name, qt::Modifiers m = {}) {
        const qt::Key key = m.shift ? qt::Key::ShiftLeft : qt::Key::ControlLeft;
        const bool held = m.shift || m.ctrl;
        if (held) {
            h.key_down(key, m);
            h.step();
        }
        h.click(row(name), qt::PointerButton::Primary, m);
        h.step();
        if (held) {
            h.key_up(key, {});
            h.step();
        }
    }
};

}  // namespace

TEST(FieldsPane, GroupsByPageInTabOrderWithTheirKeys) {
    Form f;
    const auto groups = rt::field_groups(f.info, f.fields);
    std::vector<std::pair<std::optional<std::uint64_t>, std::vector<std::string>>> got;
    std::map<std::string, std::optional<WidgetRef>> keys;
    for (const auto& g : groups) {
        got.push_back({g.page, {}});
        for (const auto& r : g.rows) {
            got.back().second.push_back(f.info.fields[r.record].name);
            keys[f.info.fields[r.record].name] = r.key;
        }
    }
    using G = std::pair<std::optional<std::uint64_t>, std::vector<std::string>>;
    // Within page 1 the tab positions 2 and 7 order the rows whatever the inspection's order;
    // the record without a form field comes last; the first of two same-named fields counts.
    EXPECT_EQ(got, (std::vector<G>{{std::nullopt, {"none"}},
                                   {0, {"early", "late", "norect", "orphan"}},
                                   {1, {"two"}},
                                   {2, {"p3"}},
                                   {9, {"beyond"}}}));
    EXPECT_EQ(keys["two"], (WidgetRef{"two", 1})) << "its first widget on the record's page";
    EXPECT_EQ(keys["none"], (WidgetRef{"none", 0}));
    EXPECT_FALSE(keys["orphan"]);

    Pane p;
    p.preparing = false;
    p.h.run(2);
    EXPECT_EQ(p.rows(), (std::vector<std::string>{"Unplaced", "none", "Page i", "early", "late", "norect", "orphan",
                                                  "Page ii", "two", "Page iii", "p3", "Unplaced", "beyond"}));
    EXPECT_EQ(rt::short_value("123456789012345678"), "123456789012345678");
    EXPECT_EQ(rt::short_value("1234567890123456789"), "12345678901234567\xE2\x80\xA6");
    std::string accents;
    for (int i = 0; i < 18; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(rt::short_value(accents), accents)
        << "18 two-byte characters are shown whole";
}

TEST(FieldsPane, EmptyDocumentAndClicksThatOnlyNavigate) {
    Pane empty;
    empty.form.info.fields.clear();
    empty.h.run(2);
    EXPECT_NO_THROW(empty.h.get(Role::Label, "This document has no form fields."));
    EXPECT_FALSE(empty.result);

    Pane p;
    p.preparing = false;
    p.h.run(2);
    EXPECT_THROW(p.h.get(Role::Label, "Tab order: move a field with its arrows."), std::exception);
    EXPECT_THROW(p.h.get(Role::Button, "Earlier in tab order: early"), std::exception);
    p.click("p3");
    EXPECT_FALSE(p.view.current) << "no selection while not preparing";
    ASSERT_TRUE(p.navigate);
    const auto* area = std::get_if<quorvant_ui::panels::side_panels::NavTarget::Area>(&p.navigate->what);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->area.page, 2u);
    EXPECT_EQ(area->area.rect, (std::array<float, 4>{10, 20, 110, 40}));
}

TEST(FieldsPane, SelectionPropertiesAndTabOrderWhilePreparing) {
    Pane p;
    p.h.run(2);
    EXPECT_NO_THROW(p.h.get(Role::Label, "Tab order: move a field with its arrows."));
    EXPECT_NO_THROW(p.h.get(Role::Label, "0 selected"));
    // Records without a page carry no arrows.
    EXPECT_THROW(p.h.get(Role::Button, "Earlier in tab order: none"), std::exception);

    // A plain click selects only the row and shows it; a field without a rectangle selects
    // without navigating; Ctrl and Shift extend; a row without a key never selects.
    p.click("early");
    EXPECT_EQ(p.view.current, (WidgetRef{"early", 0}));
    EXPECT_TRUE(p.navigate);
    p.h.key_down(qt::Key::ControlLeft, qt::Modifiers{.ctrl = true});
    p.h.step();
    p.h.click(p.row("norect"), qt::PointerButton::Primary, qt::Modifiers{.ctrl = true});
    p.h.step();
    EXPECT_FALSE(p.navigate) << "no rectangle";
    p.h.key_up(qt::Key::ControlLeft, {});
    p.h.step();
    p.click("late", qt::Modifiers{.shift = true});
    EXPECT_EQ(p.view.current, (WidgetRef{"early", 0}));
    EXPECT_EQ(p.view.selection, (std::vector<WidgetRef>{{"norect", 0}, {"late", 0}}));
    p.click("orphan");
    EXPECT_EQ(p.view.current, (WidgetRef{"early", 0})) << "a row without a widget key";
    p.h.step();
    EXPECT_NO_THROW(p.h.get(Role::Label, "3 selected"));
    // Shift on the current widget with two further keys: the first of them becomes current.
    p.click("early", qt::Modifiers{.shift = true});
    EXPECT_EQ(p.view.current, (WidgetRef{"norect", 0}));
    EXPECT_EQ(p.view.selection, (std::vector<WidgetRef>{{"late", 0}}));
    // "Properties…" hands over the current widget.
    p.h.click_node(Role::Button, "Properties\xE2\x80\xA6");
    p.h.step();
    EXPECT_EQ(p.result, (WidgetRef{"norect", 0}));
    p.h.step();
    EXPECT_FALSE(p.result);

    // A double click on an unselected row makes it the only selection and asks for properties.
    std::optional<WidgetRef> asked;
    p.h.click(p.row("two"));
    p.h.step();
    p.h.click(p.row("two"));
    p.h.step();
    if (p.result) asked = p.result;
    EXPECT_EQ(asked, (WidgetRef{"two", 1}));
    EXPECT_EQ(p.view.current, (WidgetRef{"two", 1}));
    EXPECT_TRUE(p.view.selection.empty());

    // The arrows: the up arrow of the first field of a page still raises the edit.
    p.h.click_node(Role::Button, "Earlier in tab order: early");
    p.h.step();
    const ed::MoveInTabOrder* move = p.edit ? std::get_if<ed::MoveInTabOrder>(&p.edit->value) : nullptr;
    ASSERT_TRUE(move);
    EXPECT_EQ(move->field, "early");
    EXPECT_TRUE(move->earlier);
    EXPECT_FALSE(p.navigate) << "an arrow is not a click on the row";
    p.h.click_node(Role::Button, "Later in tab order: late");
    p.h.step();
    move = p.edit ? std::get_if<ed::MoveInTabOrder>(&p.edit->value) : nullptr;
    ASSERT_TRUE(move);
    EXPECT_EQ(move->field, "late");
    EXPECT_FALSE(move->earlier);
}

// A long form in a scrolled pane: only the rows in view are laid out as rows, and the ones out
// of view keep their room, so the rows in view sit where a pane showing every row puts them.
TEST(FieldsPane, RowsOutOfViewOnlyTakeTheirRoom) {
    ins::DocInfo info;
    std::vector<quorvant_forms::Field> fields;
    for (std::uint64_t page = 0; page < 30; ++page) {
        ins::PageInfo p;
        p.label = std::to_string(page + 1);
        info.pages.push_back(p);
        for (std::size_t i = 0; i < 20; ++i) {
            const std::string name = "f" + std::to_string(page) + "." + std::to_string(i);
            info.fields.push_back(record(name, page));
            fields.push_back(form_field(name, {{page, i}}));
        }
    }
    struct Scrolled {
        quorvant_ui::canvas::PrepareView view;
        std::optional<quorvant_ui::panels::side_panels::NavTarget> navigate;
        std::optional<ed::Edit> edit;
        qt::ScrollOutput out;
        qt::Harness h;
        Scrolled(const ins::DocInfo& info, const std::vector<quorvant_forms::Field>& fields, float height)
            : h([&info, &fields, this](qt::Ui& ui) {
                  navigate.reset();
                  out = qt::scroll_area(ui, qt::ScrollOptions{qt::Id::root().with("fields")}, [&](qt::Ui& in) {
                      (void)rt::fields(in, quorvant_ui::theme::Tokens::light(), info, fields, view, navigate, edit, true);
                  });
              },
              qt::Vec2{360, height}) {}
        // The rows in the tree, by name, with their top in the content (scrolling undone).
        std::map<std::string, float> tops() const {
            std::map<std::string, float> out_tops;
            for (const auto& n : h.tree().nodes())
                if (n.role == Role::ListItem) out_tops[n.label] = n.bounds.min.y + out.offset.y;
            return out_tops;
        }
    };
    Scrolled all(info, fields, 30000);
    all.h.run(3);
    const auto every = all.tops();
    ASSERT_EQ(every.size(), 600u) << "a pane tall enough shows every row";

    Scrolled pane(info, fields, 600);
    pane.h.run(3);
    EXPECT_EQ(pane.out.content_size.y, all.out.content_size.y);
    auto shown = pane.tops();
    EXPECT_LT(shown.size(), 30u) << "rows out of view are neither rows of the tree nor inputs";
    EXPECT_TRUE(shown.contains("f0.0"));
    EXPECT_THROW(pane.h.get(Role::Button, "Earlier in tab order: f29.19"), std::exception);

    // Scrolled to the middle and to the end, the rows in view are where the full pane has them.
    for (const int steps : {40, 400}) {
        for (int i = 0; i < steps; ++i) {
            pane.h.move_to({170, 300});
            pane.h.wheel({0, -10});
            pane.h.step();
        }
        pane.h.run(2);
        shown = pane.tops();
        ASSERT_FALSE(shown.empty());
        EXPECT_GT(pane.out.offset.y, 0.0f);
        for (const auto& [name, top] : shown) EXPECT_FLOAT_EQ(top, every.at(name)) << name;
        EXPECT_EQ(pane.out.content_size.y, all.out.content_size.y);
    }
    ASSERT_TRUE(shown.contains("f29.19")) << "the end of the list is reached";
    pane.h.click(pane.h.get(Role::ListItem, "f29.19").bounds.center());
    pane.h.step();
    ASSERT_TRUE(pane.navigate);
    const auto* area = std::get_if<quorvant_ui::panels::side_panels::NavTarget::Area>(&pane.navigate->what);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->area.page, 29u);
    EXPECT_EQ(pane.view.current, (WidgetRef{"f29.19", 0}));
}

}  // namespace fields_pane_test
