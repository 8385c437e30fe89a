// The combo box through the headless harness: where the popup opens and that it stays there,
// the close rules, the content's height cap, the icon painter and the accessibility node.

#include "morvo_ui/combo.hpp"

#include <gtest/gtest.h>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace combo_test {

namespace {

namespace qt = quorvant_toolkit;
using morvo_ui::combo::CloseBehavior;
using morvo_ui::combo::ComboBox;
using qt::Rect;
using qt::Role;
using qt::Vec2;

// One combo box and its recorded results. Tests change the fields between steps to alter the next
// pass, then read back what that pass left. Declare it before the harness, whose callback holds a
// reference to it.
struct Screen {
    Vec2 at{20, 20};
    int rows = 5;
    std::string label = "Page box";
    CloseBehavior close = CloseBehavior::AnyClick;
    std::optional<float> height;
    bool ran = false;
    bool icon_open = false;
    qt::Response response;
    // The last row clicked, or -1 for none. It is not reset between passes, so a choice can be
    // checked after the list has closed.
    int chosen = -1;
    void ui(qt::Ui& ui) {
        ui.put(Rect::from_min_size(at, {300, 40}), [&](qt::Ui& u) {
            ComboBox c = ComboBox::with("box", label);
            c.selected_text("Crop box").close_behavior(close).icon(
                [&](const qt::Painter& p, Rect r, const qt::WidgetLook& look, bool open) {
                    icon_open = open;
                    morvo_ui::combo::paint_default_icon(p, r, look);
                });
            if (height) c.height(*height);
            auto out = c.show(u, [&](qt::Ui& list) {
                for (int i = 0; i < rows; ++i) {
                    if (list.button("Choice " + std::to_string(i)).clicked()) chosen = i;
                }
                return rows;
            });
            response = out.response;
            // The content returns a value only when it runs, so the presence of inner, not the
            // number in it, tells an open list from a closed one.
            ran = out.inner.has_value();
        });
    }
};

// Null when no menu is in the tree, so tests assert it before the first use. They ask again after
// further steps instead of keeping the pointer.
const qt::AccessNode* menu(const qt::Harness& h) {
    auto all = h.tree().find_all(Role::Menu);
    return all.empty() ? nullptr : all.front();
}

TEST(ComboBox, ReportsAComboBoxWhoseValueIsItsText) {
    Screen s;
    qt::Harness h([&](qt::Ui& ui) { s.ui(ui); }, {400, 300});
    h.step();
    const auto& n = h.get(Role::ComboBox, "Page box");
    EXPECT_EQ(n.value_text, "Crop box");
    EXPECT_TRUE(n.has_popup);
    EXPECT_EQ(n.expanded, false);
    EXPECT_EQ(n.bounds.width(), 100) << "the style's standard width";
    // With a label the response covers the button and the label.
    EXPECT_GT(s.response.rect.max.x, n.bounds.max.x);
    s.label = "";
    h.step();
    // The label used to find the node is gone, so it is looked up by role alone. The response now
    // covers just the button.
    EXPECT_EQ(s.response.rect, h.tree().find_all(Role::ComboBox).front()->bounds);
}

TEST(ComboBox, OpeningClickKeepsItOpenAndASecondClickClosesIt) {
    Screen s;
    qt::Harness h([&](qt::Ui& ui) { s.ui(ui); }, {400, 300});
    h.step();
    h.click_node(Role::ComboBox, "Page box");
    h.step();
    EXPECT_TRUE(s.ran);
    // Under AnyClick the opening click could itself count as a closing one. The extra passes would
    // bring that out.
    h.run(2);
    EXPECT_TRUE(s.ran) << "the opening click does not close it";
    EXPECT_TRUE(s.icon_open);
    EXPECT_EQ(h.get(Role::ComboBox, "Page box").expanded, true);
    ASSERT_TRUE(menu(h));
    EXPECT_GE(menu(h)->bounds.min.y, h.get(Role::ComboBox, "Page box").bounds.max.y);
    h.click_node(Role::ComboBox, "Page box");
    h.step();
    h.step();
    EXPECT_FALSE(s.ran);
    EXPECT_FALSE(s.icon_open);
}

TEST(ComboBox, CloseBehaviours) {
    struct Row {
        const char* name;
        CloseBehavior close;
        bool open_after_choice;
        bool open_after_outside;
    };
    // Each row is judged twice from an open list: after a click on a choice, then after a click
    // elsewhere. Only the closing differs, as the choice is taken under all three behaviours.
    const Row rows[] = {
        {"any click", CloseBehavior::AnyClick, false, false},
        {"click outside", CloseBehavior::ClickOutside, true, false},
        {"no clicks", CloseBehavior::NoClicks, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Screen s;
        s.close = row.close;
        qt::Harness h([&](qt::Ui& ui) { s.ui(ui); }, {400, 300});
        h.step();
        h.click_node(Role::ComboBox, "Page box");
        h.run(3);
        h.click_node(Role::Button, "Choice 2");
        h.run(2);
        EXPECT_EQ(s.chosen, 2);
        EXPECT_EQ(s.ran, row.open_after_choice);
        // A choice has closed the list under AnyClick. It is opened again, or the outside click
        // would have nothing to close and the check would prove nothing.
        if (!s.ran) {
            h.click_node(Role::ComboBox, "Page box");
            h.run(3);
        }
        // Near the far corner of the 400 × 300 screen, clear of the area given to the box, which
        // ends at 320 across and 60 down.
        h.click({390, 290});
        h.run(2);
        EXPECT_EQ(s.ran, row.open_after_outside);
        // Only the NoClicks row gets here with the list open, and Escape must close it even so.
        if (s.ran) {
            h.key(qt::Key::Escape);
            h.run(2);
            EXPECT_FALSE(s.ran) << "Escape closes it";
        }
    }
}

TEST(ComboBox, ArrowKeysMoveBetweenTheChoices) {
    Screen s;
    s.close = CloseBehavior::NoClicks;
    qt::Harness h([&](qt::Ui& ui) { s.ui(ui); }, {400, 300});
    h.step();
    h.click_node(Role::ComboBox, "Page box");
    h.run(3);
    // The label of the focused node, or an empty string when nothing has the focus or its id is
    // not in the tree.
    auto focused = [&]() -> std::string {
        auto f = h.ctx().focused();
        const qt::AccessNode* n = f ? h.tree().get(*f) : nullptr;
        return n ? n->label : "";
    };
    struct Row {
        std::vector<qt::Key> keys;
        const char* want;
    };
    // Each row goes on from the focus the last one left, so their order matters. Three Ups from
    // Choice 1 stop at 0 and six Downs from 0 stop at 4. With wrapping they would end at 3 and 1.
    const Row rows[] = {
        {{qt::Key::ArrowDown}, "Choice 0"},
        {{qt::Key::ArrowDown, qt::Key::ArrowDown}, "Choice 2"},
        {{qt::Key::ArrowUp}, "Choice 1"},
        {{qt::Key::ArrowUp, qt::Key::ArrowUp, qt::Key::ArrowUp}, "Choice 0"},
        {{qt::Key::ArrowDown, qt::Key::ArrowDown, qt::Key::ArrowDown, qt::Key::ArrowDown,
          qt::Key::ArrowDown, qt::Key::ArrowDown},
         "Choice 4"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.want);
        for (qt::Key k : row.keys) h.key(k);
        h.run(2);
        EXPECT_EQ(focused(), row.want);
    }
    // One Up from Choice 4 reaches Choice 3, and Enter on the focused row then counts as a click
    // on it.
    h.key(qt::Key::ArrowUp);
    h.step();
    h.key(qt::Key::Enter);
    h.step();
    EXPECT_EQ(s.chosen, 3);
}

// Tab and Shift+Tab with the list open: the list closes and the focus goes on to the control
// after the combo or back to the one before it, whether the list was opened with the pointer
// or from the keyboard and whether a row of the list had the focus.
TEST(ComboBox, TabAndShiftTabWithTheListOpenCloseItAndMoveOn) {
    struct Row {
        const char* name;
        bool by_key;     // opened with Space on the focused combo, not by a click
        bool into_list;  // Down moved the focus to the first row first
        qt::Modifiers mods;
        const char* want;
    };
    const Row rows[] = {
        {"click, Tab", false, false, {}, "After"},
        {"click, Shift+Tab", false, false, qt::Modifiers::shift_only(), "Before"},
        {"Space, Tab", true, false, {}, "After"},
        {"Space, Shift+Tab", true, false, qt::Modifiers::shift_only(), "Before"},
        {"row focused, Tab", false, true, {}, "After"},
        {"row focused, Shift+Tab", false, true, qt::Modifiers::shift_only(), "Before"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Screen s;
        s.at = {20, 60};
        qt::Harness h(
            [&](qt::Ui& ui) {
                auto button = [&](Vec2 at, const char* text) {
                    ui.put(Rect::from_min_size(at, {100, 30}), [&](qt::Ui& u) { (void)u.button(text); });
                };
                // The controls are added in the order Tab should visit them. After comes last
                // though it sits higher on the screen than the combo, which is moved down to 60 to
                // leave room for the two buttons.
                button({20, 20}, "Before");
                s.ui(ui);
                button({200, 20}, "After");
            },
            {400, 300});
        h.step();
        auto focused = [&]() -> std::string {
            auto f = h.ctx().focused();
            const qt::AccessNode* n = f ? h.tree().get(*f) : nullptr;
            return n ? n->label : "";
        };
        if (row.by_key) {
            // The first Tab lands on Before and the second on the combo.
            h.key(qt::Key::Tab);
            h.key(qt::Key::Tab);
            h.run(2);
            ASSERT_EQ(focused(), "Page box");
            h.key(qt::Key::Space);
        } else {
            h.click_node(Role::ComboBox, "Page box");
        }
        h.run(3);
        // Asserted first, because a list that never opened would pass the closing check further
        // down.
        ASSERT_TRUE(s.ran) << "the list is open";
        if (row.into_list) {
            h.key(qt::Key::ArrowDown);
            h.run(2);
            ASSERT_EQ(focused(), "Choice 0");
        }
        h.key(qt::Key::Tab, row.mods);
        h.run(3);
        EXPECT_EQ(focused(), row.want);
        EXPECT_FALSE(s.ran) << "the list closed";
        EXPECT_EQ(s.chosen, -1) << "nothing was chosen";
    }
}

TEST(ComboBox, NearTheBottomItOpensAboveAndStaysThere) {
    Screen s;
    // The box starts at 240 on a 300-point screen, so at most 60 points lie below its top, too few
    // for six rows, while 240 lie above.
    s.at = {20, 240};
    s.rows = 6;
    qt::Harness h([&](qt::Ui& ui) { s.ui(ui); }, {400, 300});
    h.step();
    h.click_node(Role::ComboBox, "Page box");
    h.run(4);
    const Rect button = h.get(Role::ComboBox, "Page box").bounds;
    ASSERT_TRUE(menu(h));
    Rect first = menu(h)->bounds;
    EXPECT_LE(first.max.y, button.min.y + 0.5f) << "above the button";
    // The content grows while open: the popup stays above, its bottom at the button.
    s.rows = 8;
    h.run(4);
    Rect grown = menu(h)->bounds;
    EXPECT_LE(grown.max.y, button.min.y + 0.5f);
    // y grows downwards, so a smaller top means that the two added rows pushed the popup upwards.
    EXPECT_LT(grown.min.y, first.min.y);
    // Closed and opened again near the top, it goes below.
    h.key(qt::Key::Escape);
    h.step();
    // Moved while the list is closed, since an open list keeps the side it opened on.
    s.at = {20, 20};
    h.step();
    h.click_node(Role::ComboBox, "Page box");
    h.run(4);
    EXPECT_GE(menu(h)->bounds.min.y, h.get(Role::ComboBox, "Page box").bounds.max.y - 0.5f);
}

TEST(ComboBox, ContentHeightIsCappedByTheRoomAndNeverNegative) {
    const qt::Style st;
    // The margin and the border are there at the top and at the bottom, so both count twice
    // against the content's height.
    const float frame = 2 * st.spacing.menu_margin + 2 * st.visuals.window_stroke.width;
    const Rect screen{{0, 0}, {400, 300}};
    const Rect button{{20, 240}, {120, 260}};
    using morvo_ui::combo::max_content_height;
    using morvo_ui::combo::Side;
    // The button leaves 240 points above it and 40 below. With the last flag off, the 200 asked
    // for stands whatever the room. With it on, the room on the chosen side is the cap: 40 below,
    // or 240 above when the first flag is set, which keeps 200 whole but cuts 500. The frame comes
    // off afterwards, and 5 points do not cover it, so the result stops at 0.
    EXPECT_EQ(max_content_height(st, 200, Side{{false, false}, false}, button, screen), 200 - frame);
    EXPECT_EQ(max_content_height(st, 200, Side{{false, false}, true}, button, screen), 40 - frame);
    EXPECT_EQ(max_content_height(st, 200, Side{{true, false}, true}, button, screen), 200 - frame);
    EXPECT_EQ(max_content_height(st, 500, Side{{true, false}, true}, button, screen), 240 - frame);
    EXPECT_EQ(max_content_height(st, 5, Side{{false, false}, true}, button, screen), 0);

    // A window too short for the list: the content scrolls, and the area is never negative.
    Screen s;
    s.at = {20, 10};
    s.rows = 20;
    qt::Harness h([&](qt::Ui& ui) { s.ui(ui); }, {400, 60});
    h.step();
    h.click_node(Role::ComboBox, "Page box");
    h.run(4);
    auto areas = h.tree().find_all(Role::ScrollArea);
    // One scroll area in the whole tree means that areas[0] belongs to the list.
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_GE(areas[0]->bounds.height(), 0);
    EXPECT_LE(areas[0]->bounds.height(), 60);
    EXPECT_TRUE(s.ran);
}

}  // namespace

}  // namespace combo_test
