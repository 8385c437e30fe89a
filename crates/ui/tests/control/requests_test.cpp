// The parameter readers on their own.

#include "quorvant_ui/control/requests.hpp"

#include "quorvant_toolkit/access.hpp"
#include "quorvant_ui/control/control.hpp"

#include <gtest/gtest.h>

namespace requests_test {

namespace {

namespace rq = quorvant_ui::control::requests;
namespace tk = quorvant_toolkit;
using nlohmann::json;

TEST(ControlRequests, OnlyParams) {
    struct Row {
        json params;
        std::vector<std::string_view> allowed;  // up to two
        std::string expected;
    };
    // Null stands for "no parameters" and passes only where none are allowed by name. An array is
    // refused even when empty. A surplus name is quoted with JSON escapes, so a quote or line
    // break in it cannot break up the message.
    const Row rows[] = {
        {nullptr, {}, ""},
        {json::object(), {}, ""},
        {nullptr, {"id"}, "ui.focus: params must be an object"},
        {json::array(), {}, "ui.focus: params must be an object"},
        {json{{"id", 1}}, {"id", "label"}, ""},
        {json{{"b\"\n", 1}}, {"id"}, "ui.focus: unknown parameter \"b\\\"\\n\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.params.dump());
        // The names go in as a braced list, whose length is fixed in the source, so each size has
        // its own call. A row with three names would be checked with the first two only.
        auto r = row.allowed.empty() ? rq::only_params(row.params, "ui.focus", {})
                 : row.allowed.size() == 1
                     ? rq::only_params(row.params, "ui.focus", {row.allowed[0]})
                     : rq::only_params(row.params, "ui.focus", {row.allowed[0], row.allowed[1]});
        EXPECT_EQ(r ? std::string() : r.error(), row.expected);
    }
}

TEST(ControlRequests, ButtonsAndModifiers) {
    EXPECT_EQ(*rq::pointer_button(nullptr, "ui.click"), tk::PointerButton::Primary);
    // A button that is not a string is treated as not given and falls back to the primary one; an
    // unknown name, in contrast, is refused by the click and drag tests.
    EXPECT_EQ(*rq::pointer_button(json{{"button", 2}}, "ui.click"), tk::PointerButton::Primary);
    EXPECT_EQ(*rq::pointer_button(json{{"button", "right"}}, "ui.click"), tk::PointerButton::Secondary);
    EXPECT_EQ(*rq::pointer_button(json{{"button", "middle"}}, "ui.click"), tk::PointerButton::Middle);

    struct Row {
        json value;
        tk::Modifiers expected;
        std::string error;
    };
    const tk::Modifiers ctrl = tk::Modifiers::command_only();
    // Several names lead to Ctrl, and naming one twice changes nothing. "mac_cmd" keeps a flag of
    // its own instead of becoming Ctrl. A bare string in place of the array holds no modifiers and
    // is no error, while an element that is no string is reported as an empty name.
    const Row rows[] = {
        {json::array({"cmd"}), ctrl, ""},
        {json::array({"command", "ctrl"}), ctrl, ""},
        {json::array({"control"}), ctrl, ""},
        {json::array({"mac_cmd"}), tk::Modifiers{false, false, false, true, false}, ""},
        {json::array({"option", "shift", "shift"}), tk::Modifiers{true, false, true, false, false}, ""},
        {json("cmd"), {}, ""},
        {json::array({"Ctrl"}), {}, "ui.key: unknown modifier \"Ctrl\" (command, shift, alt, ctrl)"},
        {json::array({nullptr}), {}, "ui.key: unknown modifier \"\" (command, shift, alt, ctrl)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value.dump());
        auto m = rq::modifiers("ui.key", &row.value);
        if (row.error.empty()) {
            ASSERT_TRUE(m) << m.error();
            EXPECT_EQ(*m, row.expected);
        } else {
            ASSERT_FALSE(m);
            EXPECT_EQ(m.error(), row.error);
        }
    }
    // A null pointer means the parameter was absent, which gives no modifiers rather than an
    // error.
    EXPECT_FALSE(rq::modifiers("ui.key", nullptr)->any());
}

TEST(ControlRequests, RegionsAndIds) {
    using R = std::array<float, 4>;
    // Elements that are not numbers are skipped before counting, so these five leave the four
    // needed.
    EXPECT_EQ(*rq::rect_param(json::array({0, "a", 0, 10, 10})), (R{0, 0, 10, 10}));
    EXPECT_EQ(*rq::rect_param(json::array({0.5, 1, 2, 3})), (R{0.5f, 1, 2, 3}));
    // In turn: no width, too few numbers, too many, no array, and a bottom edge at 0 above the top
    // edge at 1.
    for (const json& bad : {json::array({10, 0, 10, 10}), json::array({0, 0, 1}),
                            json::array({0, 0, 1, 1, 1}), json::object(), json::array({0, 1, 1, 0})}) {
        SCOPED_TRACE(bad.dump());
        ASSERT_FALSE(rq::rect_param(bad));
        EXPECT_EQ(rq::rect_param(bad).error(), "region must be [x0, y0, x1, y1] in points");
    }
    EXPECT_EQ(rq::widget_id(json("42")), 42u);
    EXPECT_EQ(rq::widget_id(json("+42")), 42u);
    EXPECT_EQ(rq::widget_id(json(42)), 42u);
    // The largest 64-bit value is still an id, as text or as a number; the list below has the next
    // one up, which must be refused and not wrap round to 0.
    EXPECT_EQ(rq::widget_id(json("18446744073709551615")), UINT64_MAX);
    EXPECT_EQ(rq::widget_id(json(UINT64_MAX)), UINT64_MAX);
    // Parsing takes the whole text: one plus and digits, with no sign besides, no blank and no
    // fraction. A plus alone has no digits and fails too.
    for (const json& bad : {json("-1"), json(""), json("+"), json("4.2"), json(4.2), json(-1),
                            json(" 4"), json("++4"), json("18446744073709551616"), json(nullptr)}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_FALSE(rq::widget_id(bad));
    }
}

// A stroke is two batches, the press and the release, so that they can be played in separate
// passes.
TEST(ControlRequests, KeyBatchesHoldTheModifiersAroundTheStroke) {
    auto plain = rq::key_batches(tk::Key::A, {});
    ASSERT_EQ(plain[0].size(), 1u);
    ASSERT_EQ(plain[1].size(), 1u);
    EXPECT_TRUE(std::get<tk::event::KeyChanged>(plain[0][0]).pressed);
    EXPECT_FALSE(std::get<tk::event::KeyChanged>(plain[1][0]).pressed);
    auto ctrl = rq::key_batches(tk::Key::S, tk::Modifiers::command_only());
    ASSERT_EQ(ctrl[0].size(), 2u);
    ASSERT_EQ(ctrl[1].size(), 2u);
    // Order matters within the batches: the modifiers go down ahead of the press and are let go
    // after the release, so both key events see Ctrl held.
    EXPECT_EQ(std::get<tk::event::Modifiers>(ctrl[0][0]).held, tk::Modifiers::command_only());
    EXPECT_EQ(std::get<tk::event::KeyChanged>(ctrl[0][1]).modifiers, tk::Modifiers::command_only());
    EXPECT_EQ(std::get<tk::event::KeyChanged>(ctrl[1][0]).modifiers, tk::Modifiers::command_only());
    EXPECT_FALSE(std::get<tk::event::Modifiers>(ctrl[1][1]).held.any());
}

// A label finds only widgets of the tree as inspect lists it: a node the pass left out of the
// tree (no parent reaches it) is neither clicked nor counted, so that a label inspect lists once
// is never refused as shared by two widgets.
TEST(ControlRequests, LabelsFindOnlyTheWidgetsOfTheTree) {
    // Built by hand, without a toolkit pass, so that it can hold a node the tree does not reach.
    quorvant_ui::control::Shared s;
    // Gives every node the same role and actions, so only the label and its place in the tree
    // decide whether it is found.
    auto node = [&](std::uint64_t id, std::string label, std::vector<std::uint64_t> children) {
        tk::AccessNode n;
        n.id = tk::Id::from_value(id);
        n.label = std::move(label);
        n.role = tk::Role::Button;
        n.actions = {tk::AccessAction::Click, tk::AccessAction::Focus};
        for (auto c : children) n.children.push_back(tk::Id::from_value(c));
        s.nodes[id] = std::move(n);
    };
    // The root holds 2 and 3, and 3 holds 4. Node 9 shares its label with 2 but is no one's child.
    node(1, "", {2, 3});
    node(2, "Fill & Sign", {});
    node(3, "Panel", {4});
    node(4, "Open", {});
    node(9, "Fill & Sign", {});  // kept from an earlier pass, in no list of children
    s.root = 1;
    // A search over all stored nodes would give 2 and 9 and so refuse the label as ambiguous.
    EXPECT_EQ(rq::clickable_by_label(s, "fill & sign"), std::vector<std::uint64_t>{2});
    EXPECT_EQ(rq::focusable_by_label(s, "Fill & Sign"), std::vector<std::uint64_t>{2});
    std::vector<std::pair<std::uint64_t, std::size_t>> shown;
    rq::for_each_shown(s, [&](std::uint64_t id, std::size_t depth, const tk::AccessNode&) {
        shown.emplace_back(id, depth);
    });
    // Pairs of id and depth: the root's children are at 1, and node 4, inside the panel, is at 2.
    // Node 9 does not appear.
    const std::vector<std::pair<std::uint64_t, std::size_t>> order{{2, 1}, {3, 1}, {4, 2}};
    EXPECT_EQ(shown, order) << "the tree's order, root left out";
    // Without a root nothing is reachable, so even a node that is still stored is not found.
    s.root.reset();
    EXPECT_TRUE(rq::clickable_by_label(s, "Open").empty());
}

// Lower-casing may change the length of the text: "İ" takes two bytes in UTF-8 and its result
// three, so a letter-by-letter replacement in place would not do.
TEST(ControlRequests, LowerCaseIsFullUnicode) {
    EXPECT_EQ(rq::lower("ÄBC"), "äbc");
    EXPECT_EQ(rq::lower("İ"), "i̇");  // one letter becomes two code points
}

}  // namespace

}  // namespace requests_test
