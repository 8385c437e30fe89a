// The pane chrome, bodies and focus tracking through a small host: request lists from the title
// bar and pane menu, the floating placement rule, docked bodies without a title bar, and which
// pane becomes the focused one by presses and by keyboard focus.

#include "morvo_ui/panes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "pane_host.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/region_replay.hpp"

namespace panes_test {

namespace {

namespace qt = quorvant_toolkit;
namespace panes = morvo_ui::panes;
using pane_test::Host;
using pane_test::Pane;
using qt::Rect;
using qt::Role;
using qt::Vec2;
using Request = panes::PaneRequest<Pane>;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(PaneLabels, Defaults) {
    auto l = panes::PaneLabels::defaults();
    const std::pair<const std::string&, const char*> rows[] = {
        {l.pane_options, "Pane options"}, {l.move_to_start, "Move to Start"},
        {l.move_to_end, "Move to End"},   {l.move_to_bottom, "Move to Bottom"},
        {l.float_pane, "Float"},          {l.close, "Close"},
        {l.move_pane, "Move {title} pane"}, {l.resize_pane, "Resize pane"},
    };
    for (const auto& [got, want] : rows) EXPECT_EQ(got, want);
}

TEST(FloatPlacement, Rule) {
    using P = panes::FloatPlacement;
    const Rect area{{0, 0}, {1000, 800}};
    struct Row {
        const char* name;
        Rect area;
        std::optional<P> remembered;
        P want;
    };
    const Row rows[] = {
        {"defaults, 75 % across and 30 % down, halves away from zero", area, std::nullopt,
         {{548, 96}, {270, 480}}},
        {"remembered 100 × 50 becomes 100 × 160", area, P{{kNan, kNan}, {100, 50}},
         {{675, 192}, {100, 160}}},
        {"wider than the area is cut to it", area, P{{kNan, kNan}, {1500, 300}}, {{0, 150}, {1000, 300}}},
        {"a tiny width is at least 1", area, P{{kNan, kNan}, {0.25f, 200}}, {{749, 180}, {1, 200}}},
        {"non-finite components fall back one by one", area, P{{kNan, 40}, {kNan, 500}},
         {{548, 40}, {270, 500}}},
        {"a remembered position is clamped into the area", area, P{{990, -30}, {270, 480}},
         {{730, 0}, {270, 480}}},
        {"an unusable area is (0, 0)–(270, 480)", Rect{{0, 0}, {kNan, 800}}, std::nullopt,
         {{0, 0}, {270, 480}}},
        {"an empty area too", Rect{{10, 10}, {10, 500}}, std::nullopt, {{0, 0}, {270, 480}}},
        {"an offset area", Rect{{100, 50}, {500, 650}}, std::nullopt, {{198, 86}, {270, 480}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(panes::float_placement(row.area, row.remembered), row.want);
    }
}

TEST(PaneChrome, DragAreaAndButtonsAreNamedAndCloseRequestsClose) {
    Host host;
    qt::Harness h([&](qt::Ui& ui) { host.ui(ui); }, {800, 600});
    h.step();
    const auto& drag = h.get(Role::Button, "Move Inspector pane");
    EXPECT_EQ(drag.bounds.min.y, host.frame.min.y + 4);
    EXPECT_EQ(drag.bounds.height(), 24);
    h.get(Role::Button, "Move Tools pane");
    h.click_node(Role::Button, "Close");  // the docked pane's comes first
    h.step();
    // The press also made the docked pane the focused one.
    ASSERT_EQ(host.requests.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Request::Focused>(host.requests[1].what));
    const auto* c = std::get_if<Request::Close>(&host.requests[0].what);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->pane, Pane::Tools);
}

// Opens the pane menu of the docked pane and returns the entries' labels.
std::vector<std::string> open_menu(qt::Harness& h) {
    h.click(h.tree().find_all(Role::Button)[1]->bounds.center());  // Tools: drag, menu, close
    h.step();
    h.step();
    std::vector<std::string> labels;
    for (const auto* n : h.tree().find_all(Role::MenuItem)) labels.push_back(n->label);
    return labels;
}

TEST(PaneChrome, PaneMenuOffersPlacesOnlyWhenMovable) {
    {
        Host host;
        qt::Harness h([&](qt::Ui& ui) { host.ui(ui); }, {800, 600});
        h.step();
        ASSERT_EQ(h.tree().find_all(Role::Button)[1]->label, "Pane options");
        EXPECT_EQ(open_menu(h), std::vector<std::string>{"Close"});
        h.click_node(Role::MenuItem, "Close");
        h.step();
        ASSERT_EQ(host.requests.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<Request::Close>(host.requests[0].what));
        h.step();
        EXPECT_TRUE(h.tree().find_all(Role::MenuItem).empty()) << "the menu closed";
    }
    Host host;
    host.content.can_move = true;
    host.area = {{0, 0}, {1000, 800}};
    qt::Harness h([&](qt::Ui& ui) { host.ui(ui); }, {1000, 800});
    h.step();
    EXPECT_EQ(open_menu(h), (std::vector<std::string>{"Move to Start", "Move to End", "Float", "Close"}));
    EXPECT_TRUE(h.get(Role::MenuItem, "Move to Start").selected);
    EXPECT_FALSE(h.get(Role::MenuItem, "Float").selected);
    // The current place appends nothing.
    h.click_node(Role::MenuItem, "Move to Start");
    h.step();
    EXPECT_TRUE(host.requests.empty());
    // "Float": a move to no place, then the rectangle of the placement rule.
    open_menu(h);
    h.click_node(Role::MenuItem, "Float");
    h.step();
    ASSERT_EQ(host.requests.size(), 2u);
    const auto* m = std::get_if<Request::Move>(&host.requests[0].what);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->place);
    EXPECT_EQ(m->pane, Pane::Tools);
    const auto* f = std::get_if<Request::FloatRect>(&host.requests[1].what);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->rect, (panes::FloatPlacement{{548, 96}, {270, 480}}));
    open_menu(h);
    h.click_node(Role::MenuItem, "Move to End");
    h.step();
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(std::get<Request::Move>(host.requests[0].what).place, panes::Place::End);
}

TEST(PaneFocus, PressesPickThePaneByTopmostLayer) {
    Host host;
    host.frame = {{100, 150}, {400, 450}};  // floating over the docked pane
    qt::Harness h([&](qt::Ui& ui) { host.ui(ui); }, {800, 600});
    h.run(2);
    struct Row {
        const char* name;
        Vec2 at;
        std::optional<std::uint64_t> want;
    };
    const Row rows[] = {
        {"the docked pane", {50, 500}, 1001},
        {"the floating pane over the docked one", {150, 300}, 2002},
        {"the host's layer outside every docked pane clears it", {600, 300}, std::nullopt},
        {"the docked pane again", {50, 100}, 1001},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        h.click(row.at);
        h.step();
        EXPECT_EQ(host.focus.focused, row.want);
    }
    // A press inside an open popup (the floating pane's menu) leaves it unchanged. The menu is
    // opened without a press: Tools, Tools' menu and close, its body, then Inspector's drag area
    // and menu button.
    h.act(h.tree().find_all(Role::Button)[5]->id, qt::AccessAction::Click);
    h.run(2);
    EXPECT_EQ(host.focus.focused, 1001u);
    h.click(h.get(Role::MenuItem, "Close").bounds.center());
    h.step();
    EXPECT_EQ(host.focus.focused, 1001u) << "a press in a popup changes nothing";
}

TEST(PaneFocus, TabIntoADockedBodyWithoutTitleFocusesThePane) {
    Host host;
    host.docked_title = false;
    host.floating_shown = false;
    qt::Harness h([&](qt::Ui& ui) { host.ui(ui); }, {800, 600});
    h.run(2);
    const auto& node = h.get(Role::Pane, "Tools");
    EXPECT_EQ(node.bounds, host.dock_rect());
    EXPECT_TRUE(node.supports(qt::AccessAction::Focus));
    EXPECT_FALSE(node.supports(qt::AccessAction::Click));
    EXPECT_FALSE(host.focus.focused);

    auto outlined = [&] {
        const qt::Color f = h.ctx().style().visuals.focus_ring;
        for (const auto& v : h.output().primitives.vertices) {
            if (v.color.r == f.r && v.color.g == f.g && v.color.b == f.b && v.pos.x <= 2) return true;
        }
        return false;
    };
    h.key(qt::Key::Tab);
    h.step();
    EXPECT_TRUE(h.ctx().has_focus(panes::body_id(1001)));
    EXPECT_EQ(host.focus.focused, 1001u) << "no press was needed";
    ASSERT_FALSE(host.all.empty());
    EXPECT_TRUE(std::holds_alternative<Request::Focused>(host.all.back().what));
    h.step();
    EXPECT_TRUE(outlined());
    // A widget inside the body has focus now: no outline around the pane.
    h.key(qt::Key::Tab);
    h.step();
    h.step();
    EXPECT_EQ(h.tree().get(*h.ctx().focused())->label, "Tools body");
    EXPECT_FALSE(outlined());
    EXPECT_EQ(host.focus.focused, 1001u);
}


// A title bar repeated from the pass before draws what a painted one draws, gives the same tree
// and hands out the same drag response; a change of what it shows, the pointer on it, its menu
// or the keyboard draws it afresh. Two windows run the same script, one painting every pass.
struct RepeatWindow {
    Host host;
    // A third bar in the host's layer, for its drag response.
    panes::Shown<Pane> third{3003, std::nullopt, std::nullopt, Pane::Inspector};
    qt::Response drag;
    qt::Harness h{[this](qt::Ui& ui) {
                      // The layer is in use before the docked title bar, as in a real window.
                      ui.painter().rect_filled(ui.max_rect(), {}, ui.style().visuals.panel_fill);
                      host.ui(ui);
                      ui.put(Rect{{420, 500}, {700, 524}}, [&](qt::Ui& u) {
                          drag = host.host.chrome(u, u.max_rect(), third, host.content,
                                                  pane_test::title_style(u.ctx().style(), host.rtl),
                                                  false, host.area, host.requests);
                      });
                  },
                  {800, 600}};
};

TEST(PaneChrome, ARepeatedTitleBarDrawsWhatAPaintedOneDraws) {
    struct Case {
        const char* what;
        std::function<void(RepeatWindow&)> change;
    };
    const std::vector<Case> cases = {
        {"idle", [](RepeatWindow&) {}},
        {"the titles", [](RepeatWindow& w) { w.host.content.suffix = " and more"; }},
        {"the move label", [](RepeatWindow& w) { w.host.host.labels.move_pane = "Drag the {title} pane"; }},
        {"the menu label", [](RepeatWindow& w) { w.host.host.labels.pane_options = "Options"; }},
        {"the close label", [](RepeatWindow& w) { w.host.host.labels.close = "Hide"; }},
        // The docked pane moves to the other side; the floating ones stay and only mirror.
        {"right to left", [](RepeatWindow& w) { w.host.rtl = true; }},
        {"pointer on a title", [](RepeatWindow& w) { w.h.move_to({450, 512}); }},
        {"pointer on a close button", [](RepeatWindow& w) { w.h.move_to(w.h.tree().find_all(Role::Button)[2]->bounds.center()); }},
        {"the menu opened, the pointer gone",
         [](RepeatWindow& w) {
             w.h.click(w.h.tree().find_all(Role::Button)[1]->bounds.center());
             w.h.move_to({790, 590});
         }},
        {"a key", [](RepeatWindow& w) { w.h.key(qt::Key::Tab); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RepeatWindow painted, repeated;
        qt::set_region_replay(painted.h.ctx(), false);
        std::uint32_t replayed = 0;
        for (int pass = 0; pass < 7; ++pass) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            if (pass == 3) {
                c.change(painted);
                c.change(repeated);
            }
            const qt::Primitives a = painted.h.step().primitives;
            const qt::Primitives b = repeated.h.step().primitives;
            ASSERT_EQ(a.vertices.size(), b.vertices.size());
            for (std::size_t i = 0; i < a.vertices.size(); ++i) {
                const qt::Vertex& x = a.vertices[i];
                const qt::Vertex& y = b.vertices[i];
                ASSERT_TRUE(x.pos.x == y.pos.x && x.pos.y == y.pos.y && x.uv.x == y.uv.x &&
                            x.uv.y == y.uv.y && x.color.r == y.color.r && x.color.g == y.color.g &&
                            x.color.b == y.color.b && x.color.a == y.color.a)
                    << "vertex " << i;
            }
            EXPECT_EQ(a.indices, b.indices);
            ASSERT_EQ(a.batches.size(), b.batches.size());
            for (std::size_t i = 0; i < a.batches.size(); ++i) {
                EXPECT_TRUE(a.batches[i].clip == b.batches[i].clip) << "batch " << i;
                EXPECT_EQ(a.batches[i].index_count, b.batches[i].index_count) << "batch " << i;
            }
            ASSERT_EQ(painted.h.tree().to_json(), repeated.h.tree().to_json());
            const qt::Response& p = painted.drag;
            const qt::Response& r = repeated.drag;
            EXPECT_TRUE(p.id == r.id && p.rect == r.rect && p.layer == r.layer &&
                        p.sense.click == r.sense.click && p.sense.drag == r.sense.drag &&
                        p.enabled == r.enabled && p.hovered == r.hovered &&
                        p.contains_pointer == r.contains_pointer && p.has_focus == r.has_focus &&
                        p.clicked() == r.clicked() && p.dragged() == r.dragged())
                << "the drag response";
            EXPECT_EQ(painted.host.all.size(), repeated.host.all.size()) << "the requests";
            replayed += qt::last_replay_counts(repeated.h.ctx()).replayed;
        }
        // The three bars in the still passes before the change at least.
        EXPECT_GE(replayed, 3u * 2u);
    }
}

}  // namespace

}  // namespace panes_test
