// The rail's list logic over a test host with a fake item list: requests, selection and dots,
// keyboard moves and focus repair, repeated values and the footer panel.

#include "morvo_ui/panes/rail.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace rail_list_test {

namespace {

namespace qt = quorvant_toolkit;
using morvo_ui::panes::rail::Rail;
using morvo_ui::panes::rail::RailColors;
using morvo_ui::panes::rail::RailOutput;
using qt::Role;

// Runs the rail once a frame and checks the request it returns, the accessibility tree and the
// keyboard focus. Host passes in the items and the open value, logs a returned request and applies
// it to the open value only after the rail has been drawn, so selection and dots follow one frame
// later. That is why the tests send input, run two frames and then read the tree. Focus lives in
// the harness context under ids derived from the rail id and the panel value. The enumerators
// follow the order of Host's default items, because a test uses the value as an index.
enum class Panel : std::uint8_t { Alpha, Beta, Gamma, Delta };
using Item = morvo_ui::panes::rail::RailItem<Panel>;
using Request = morvo_ui::panes::rail::RailRequest<Panel>;

const RailColors kColors{qt::Color::rgb(250, 250, 250), qt::Color::rgb(90, 90, 90),
                         qt::Color::rgb(0, 110, 230), qt::Color::rgb(60, 60, 60)};
// A strip 44 wide and as high as the 800 by 600 window. With the footer's 120 taken off, 480
// remain for the items.
const qt::Rect kRailRect{{700, 0}, {744, 600}};
constexpr float kFooterHeight = 120;

qt::ImageSource icon() {
    static const char* svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
                             R"(<rect x="2" y="2" width="20" height="20" fill="#ffffff"/></svg>)";
    // The bytes are copied into a shared vector, and strlen leaves the terminating zero out of the
    // image data.
    return {"test://square.svg",
            std::make_shared<const std::vector<std::uint8_t>>(svg, svg + std::strlen(svg))};
}

Item make(Panel p, const char* label, bool dot = false, bool enabled = true) {
    Item i;
    i.icon = icon();
    i.label = label;
    // The dot itself is not looked for in the drawing: this text comes back as the button's
    // description, and the tests take an empty description to mean that no dot is shown.
    if (dot) i.badge_text = std::string("Has ") + label;
    i.badge = dot;
    i.enabled = enabled;
    i.value = p;
    return i;
}

// The host applies the request the way the side-panel host does: open shows, close hides.
struct Host {
    // Alpha and Beta carry a dot, Gamma and Delta do not. Position equals enumerator value until a
    // test inserts an item.
    std::vector<Item> items{make(Panel::Alpha, "Alpha", true), make(Panel::Beta, "Beta", true),
                            make(Panel::Gamma, "Gamma"), make(Panel::Delta, "Delta")};
    // Empty means that no panel is open.
    std::optional<Panel> open;
    std::vector<Request> requests;  // every request, one frame after another
    RailOutput<Panel> last;
    qt::Rect footer_used;
    // Read anew in each frame, so a test can change it before running the harness.
    qt::Rect rect = kRailRect;
    qt::Id rail_id = qt::Id::root().with("rail");
    // Declared last because its callback reaches the other members through this: they have to
    // exist before it and outlive it. For the same reason a Host has to stay where it was built.
    qt::Harness h{[this](qt::Ui& ui) {
                      ui.put(rect, [&](qt::Ui& strip) {
                          // The Rail object is a temporary made for this frame, so nothing can be
                          // kept in it; whatever lasts comes from the arguments or from the
                          // context.
                          last = Rail{}.show<Panel>(
                              strip, kColors, rail_id, items, open, [&](qt::Ui& foot) {
                                  // A footer built upwards from the bottom edge.
                                  const qt::Rect r{{foot.max_rect().min.x, foot.max_rect().max.y - kFooterHeight},
                                                   foot.max_rect().max};
                                  // Claims the last 120 points of the strip for the footer: 480 to
                                  // 600 in the default rail, 80 to 200 in the short one.
                                  foot.advance(r);
                                  footer_used = r;
                              });
                      });
                      if (last.request) {
                          // Runs after the rail was drawn, so this frame still shows the old open
                          // item.
                          requests.push_back(*last.request);
                          if (last.request->kind == Request::Kind::Open) open = last.request->value;
                          else open.reset();
                      }
                  },
                  {800, 600}};

    // Builds the id from the same rail id that is passed to show, so it matches the button the
    // rail draws for that value.
    qt::Id id(Panel p) const { return Rail::item_id(rail_id, p); }
    void focus(Panel p) {
        h.act(id(p), qt::AccessAction::Focus);
        // Lets the focus change land before the caller sends a key.
        h.step();
    }
    std::optional<qt::Id> focused() { return h.ctx().focused(); }
};

TEST(RailList, ActivationOpensClosesAndSwitchesInOneStep) {
    Host host;
    host.h.run(2);
    for (const char* label : {"Alpha", "Beta", "Gamma", "Delta"}) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(host.h.get(Role::Button, label).selected) << "nothing is open";
    }

    struct Step {
        const char* click;
        Request want;
        std::optional<Panel> open_after;
    };
    // The steps share one host and build on each other: nothing open, Gamma, Beta, nothing, Alpha.
    // Switching from Gamma to Beta gives a single open request, with no close request for Gamma.
    const Step steps[] = {
        {"Gamma", Request::open(Panel::Gamma), Panel::Gamma},   // hidden: any item opens
        {"Beta", Request::open(Panel::Beta), Panel::Beta},      // another item switches
        {"Beta", Request::close(Panel::Beta), std::nullopt},    // the open one closes
        {"Alpha", Request::open(Panel::Alpha), Panel::Alpha},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.click);
        host.requests.clear();
        host.h.click_node(Role::Button, s.click);
        // One frame turns the click into a request and a later one draws the new selection.
        // Counting over both also shows that the click is not reported twice.
        host.h.run(2);
        ASSERT_EQ(host.requests.size(), 1u) << "one request for one click";
        EXPECT_EQ(host.requests[0], s.want);
        EXPECT_EQ(host.open, s.open_after);
        // After a close the expected value is false for all four labels, and the empty optional is
        // not read because the test for it comes first.
        for (const char* label : {"Alpha", "Beta", "Gamma", "Delta"})
            EXPECT_EQ(host.h.get(Role::Button, label).selected,
                      s.open_after && std::string(label) == host.items[static_cast<std::size_t>(*s.open_after)].label)
                << label;
    }

    // Keyboard activation of the focused item is a click too.
    host.requests.clear();
    // Alpha is still open from the last step. The log was cleared before this call, so the single
    // request found below also shows that focusing alone requests nothing.
    host.focus(Panel::Delta);
    host.h.key(qt::Key::Enter);
    host.h.run(2);
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0], Request::open(Panel::Delta));
}

TEST(RailList, DotHidesOnTheOpenItemAndReturnsWhenAnotherOpens) {
    Host host;
    host.h.run(2);
    EXPECT_EQ(host.h.get(Role::Button, "Alpha").description, "Has Alpha");
    EXPECT_EQ(host.h.get(Role::Button, "Beta").description, "Has Beta");
    EXPECT_TRUE(host.h.get(Role::Button, "Gamma").description.empty()) << "no description, no dot";

    // Set directly, without a click, to show that the dot depends on the open value and not on an
    // activation.
    host.open = Panel::Alpha;
    host.h.run(2);
    EXPECT_TRUE(host.h.get(Role::Button, "Alpha").description.empty());
    EXPECT_EQ(host.h.get(Role::Button, "Beta").description, "Has Beta");

    host.open = Panel::Beta;  // a change made elsewhere shows on the next frame
    host.h.run(2);
    EXPECT_EQ(host.h.get(Role::Button, "Alpha").description, "Has Alpha");
    EXPECT_TRUE(host.h.get(Role::Button, "Beta").description.empty());
    // The rail does not answer a change of the open value with a request of its own.
    EXPECT_TRUE(host.requests.empty());
}

TEST(RailList, ArrowsMoveFocusBetweenEnabledItemsWithoutWrappingOrSelecting) {
    Host host;
    host.items[2].enabled = false;  // Gamma is skipped
    host.h.run(2);
    struct Row {
        Panel from;
        qt::Key key;
        Panel to;
    };
    // Each row sets its own starting focus, so the rows do not depend on their order although they
    // share a host.
    const Row rows[] = {
        {Panel::Alpha, qt::Key::ArrowUp, Panel::Alpha},    // first: Up stays
        {Panel::Delta, qt::Key::ArrowDown, Panel::Delta},  // last: Down stays
        {Panel::Alpha, qt::Key::ArrowDown, Panel::Beta},
        {Panel::Beta, qt::Key::ArrowDown, Panel::Delta},   // over the disabled item
        {Panel::Delta, qt::Key::ArrowUp, Panel::Beta},
    };
    for (const Row& r : rows) {
        // Only a number to tell the rows apart in a failure message.
        SCOPED_TRACE(static_cast<int>(r.from) * 10 + static_cast<int>(r.key));
        host.focus(r.from);
        // Without this check, a row that expects focus to stay could hide a focus that was never
        // set.
        ASSERT_EQ(host.focused(), host.id(r.from));
        host.h.key(r.key);
        host.h.run(2);
        EXPECT_EQ(host.focused(), host.id(r.to));
        // The rail reports the focused value itself, apart from the context's id; both have to
        // agree. The optional is checked before it is read.
        ASSERT_TRUE(host.last.focused);
        EXPECT_EQ(*host.last.focused, r.to);
    }
    EXPECT_TRUE(host.requests.empty()) << "moving focus selects nothing";
    EXPECT_FALSE(host.open);
}

TEST(RailList, FocusOnAnItemThatBecameDisabledMovesOn) {
    struct Row {
        const char* what;
        std::vector<bool> enabled;  // after the focused item is disabled
        Panel focused;
        Panel want;
    };
    // Gamma is disabled in both rows, so the search has to pass over it: forward from Beta to
    // Delta, and backward from Delta to Beta once nothing follows.
    const Row rows[] = {
        {"the next enabled item after it", {true, false, false, true}, Panel::Beta, Panel::Delta},
        {"else the last enabled one before it", {true, true, false, false}, Panel::Delta, Panel::Beta},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh host for each row, since a row changes both the enabled flags and the focus.
        Host host;
        host.h.run(2);
        host.focus(r.focused);
        ASSERT_EQ(host.focused(), host.id(r.focused));
        // Done only after the item has taken focus, so it is the focused item that becomes
        // disabled.
        for (std::size_t i = 0; i < 4; ++i) host.items[i].enabled = r.enabled[i];
        host.h.run(2);
        EXPECT_EQ(host.focused(), host.id(r.want));
        EXPECT_TRUE(host.requests.empty());
    }
}

TEST(RailList, RepeatedValueShowsOnceAsItsFirstOccurrence) {
    Host host;
    // The order is now Alpha, Gamma first, Beta, Gamma, Delta. Both Gamma entries have the same
    // value and so the same item id, which can stand for one button only; the earlier entry wins.
    host.items.insert(host.items.begin() + 1, make(Panel::Gamma, "Gamma first"));
    host.h.run(2);
    int gammas = 0;
    for (const auto& n : host.h.tree().nodes())
        if (n.role == Role::Button && (n.label == "Gamma" || n.label == "Gamma first")) ++gammas;
    EXPECT_EQ(gammas, 1);
    host.h.click_node(Role::Button, "Gamma first");
    host.h.run(2);
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0], Request::open(Panel::Gamma));
    EXPECT_TRUE(host.h.get(Role::Button, "Gamma first").selected);
}

TEST(RailList, ItemsStackAboveTheFooterFourPointsApart) {
    Host host;
    host.h.run(2);
    const qt::Rect a = host.h.get(Role::Button, "Alpha").bounds;
    const qt::Rect b = host.h.get(Role::Button, "Beta").bounds;
    // Four items of 32 with three gaps of 4 need 4 * 32 + 3 * 4 = 140, which fits the 480 above
    // the footer.
    EXPECT_EQ(a.size(), (qt::Vec2{32, 32}));
    EXPECT_FLOAT_EQ(b.min.y - a.max.y, 4);
    EXPECT_EQ(host.footer_used.max.y, kRailRect.max.y) << "the footer panel sits at the bottom";

    // A rail too short for its items keeps them in a scrolling column above the footer.
    Host short_rail;
    // Leaves 200 - 120 = 80 above the footer, less than the 140 the items need. Set before the
    // first frame, so the rail is short from the start.
    short_rail.rect = {{700, 0}, {744, 200}};
    short_rail.h.run(2);
    const qt::Rect column = short_rail.h.get(Role::ScrollArea, "").bounds;
    EXPECT_LE(column.max.y, short_rail.footer_used.min.y);
    EXPECT_EQ(short_rail.footer_used.max.y, 200);
    // The tree gives the item's place in the whole column, not cut to the visible part, so its
    // lower edge can lie past the column's.
    EXPECT_GT(short_rail.h.get(Role::Button, "Delta").bounds.max.y, column.max.y)
        << "the last item lies below the column's visible part";
}

}  // namespace

}  // namespace rail_list_test
