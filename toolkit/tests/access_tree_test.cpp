// The accessibility tree as a container (lookups, growth, clearing that keeps buffers) and as
// the pass builds it: a tree rebuilt from recycled nodes reads the same as one built afresh.

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace access_tree_test {

namespace qt = quorvant_toolkit;
using qt::AccessNode;
using qt::AccessTree;
using qt::Id;
using qt::Role;

namespace {

AccessNode node(std::uint64_t id, std::uint64_t parent, Role role, std::string label) {
    AccessNode n;
    n.id = Id::from_value(id);
    n.parent = Id::from_value(parent);
    n.role = role;
    n.label = std::move(label);
    return n;
}

// Ids chosen to meet in the index: equal low bits, equal high bits, neighbours, and the
// largest value.
const std::vector<std::uint64_t> kAwkwardIds = {
    1, 2, 3, 0x100000000ull, 0x200000000ull, 0x300000000ull, 0xFFFFFFFF00000001ull,
    0xFFFFFFFFFFFFFFFFull, 64, 128, 192, 0x8000000000000000ull,
};

TEST(AccessTree, FindsEveryNodeThroughGrowthAndCollisions) {
    AccessTree t;
    t.add(node(0x77, 0, Role::Window, "root"));
    std::vector<std::uint64_t> ids = kAwkwardIds;
    // Enough nodes to grow the index several times over.
    for (std::uint64_t i = 0; i < 1000; ++i) ids.push_back(0x1000 + i * 0x10000);
    for (std::uint64_t id : ids) t.add(node(id, 0x77, Role::Button, std::to_string(id)));
    ASSERT_EQ(t.nodes().size(), ids.size() + 1);
    for (std::uint64_t id : ids) {
        SCOPED_TRACE(id);
        const AccessNode* n = t.get(Id::from_value(id));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->label, std::to_string(id));
    }
    EXPECT_EQ(t.get(Id::from_value(0x1008)), nullptr);
    EXPECT_EQ(t.get(Id::from_value(4)), nullptr);
    EXPECT_EQ(t.root()->children.size(), ids.size());
}

TEST(AccessTree, ClearForgetsEveryNodeAndBlankNodesCarryNothingOver) {
    AccessTree t;
    t.add(node(1, 0, Role::Window, "root"));
    AccessNode full = node(2, 1, Role::Slider, "a label longer than any short string buffer");
    full.description = "a description longer than any short string buffer";
    full.value_text = "a value text longer than any short string buffer";
    full.shortcut = "Ctrl+Shift+Alt+Something long";
    full.value = 3;
    full.min = 0;
    full.max = 10;
    full.step = 1;
    full.toggled = true;
    full.selected = full.disabled = full.focused = full.has_popup = true;
    full.expanded = false;
    full.access_key = U'x';
    full.orientation = qt::Orientation::Vertical;
    full.bounds = qt::Rect::from_min_size({1, 2}, {3, 4});
    full.actions = {qt::AccessAction::Click, qt::AccessAction::Increase};
    t.add(std::move(full));
    t.add(node(3, 2, Role::Label, "child"));

    t.clear();
    EXPECT_TRUE(t.nodes().empty());
    EXPECT_EQ(t.root(), nullptr);
    for (std::uint64_t id : {1, 2, 3}) EXPECT_EQ(t.get(Id::from_value(id)), nullptr) << id;

    // Every node handed out after the clear reads as a default one, whatever buffers it holds.
    const std::string fresh = [] {
        AccessTree f;
        f.add(AccessNode{});
        return f.to_json();
    }();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        AccessTree one;
        one.add(t.blank_node());
        EXPECT_EQ(one.to_json(), fresh);
        EXPECT_TRUE(one.nodes().front().children.empty());
    }
}

TEST(AccessTree, ReusedTreeAnswersAsAFreshOne) {
    // Rounds of different shapes built into one tree, cleared between rounds, each compared
    // with the same round built into a new tree.
    struct Round {
        int buttons;
        std::string prefix;
    };
    const std::vector<Round> rounds = {
        {300, "first"}, {3, "few"}, {0, "none"}, {700, "many more than before"}, {50, "x"},
    };
    AccessTree reused;
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.prefix);
        AccessTree fresh;
        reused.clear();
        for (AccessTree* t : {&reused, &fresh}) {
            AccessNode root = t->blank_node();
            root.id = Id::from_value(1);
            root.role = Role::Window;
            t->add(std::move(root));
            for (int b = 0; b < r.buttons; ++b) {
                AccessNode n = t->blank_node();
                n.id = Id::from_value(1000 + static_cast<std::uint64_t>(b) * 7919);
                n.parent = b % 3 == 0 ? Id::from_value(1)
                                      : Id::from_value(1000 + static_cast<std::uint64_t>(b - b % 3) * 7919);
                n.role = b % 2 ? Role::Button : Role::Label;
                n.label = r.prefix + " " + std::to_string(b);
                if (b % 5 == 0) n.actions.push_back(qt::AccessAction::Click);
                t->add(std::move(n));
            }
        }
        EXPECT_EQ(reused.to_json(), fresh.to_json());
        ASSERT_EQ(reused.nodes().size(), fresh.nodes().size());
        for (std::size_t i = 0; i < fresh.nodes().size(); ++i) {
            EXPECT_EQ(reused.nodes()[i].children, fresh.nodes()[i].children) << i;
            EXPECT_EQ(reused.get(fresh.nodes()[i].id), &reused.nodes()[i]) << i;
        }
    }
}

TEST(AccessTree, SameShapeRebuiltKeepsEachNodesBuffers) {
    // A tree rebuilt in the shape of the last pass hands every node the buffers it had then:
    // a long label, a parent's long list of children and the actions stay where they were,
    // so a still window's pass allocates nothing for them. Rounds that grow and shrink come
    // between, and each rebuilt tree still reads as one built afresh.
    auto build = [](AccessTree& t, int children, const std::string& label) {
        AccessNode root = t.blank_node();
        root.id = Id::from_value(1);
        root.role = Role::Window;
        // Copied in as the pass copies a widget's label: into the node's own buffer.
        const std::string title = "a window title longer than a short string " + label;
        root.label.assign(std::string_view(title));
        t.add(std::move(root));
        for (int c = 0; c < children; ++c) {
            AccessNode n = t.blank_node();
            n.id = Id::from_value(100 + static_cast<std::uint64_t>(c));
            n.parent = Id::from_value(1);
            n.role = Role::Button;
            const std::string text =
                label + " button " + std::to_string(c) + (c % 2 ? " with a long tail" : "");
            n.label.assign(std::string_view(text));
            n.actions.push_back(qt::AccessAction::Click);
            if (c % 3 == 0) n.actions.push_back(qt::AccessAction::Focus);
            t.add(std::move(n));
        }
    };
    struct Buffers {
        const char* label;
        const qt::AccessAction* actions;
        const Id* children;
    };
    auto buffers = [](const AccessTree& t) {
        std::vector<Buffers> out;
        for (const AccessNode& n : t.nodes()) {
            // A short label lives inside the node itself, which the tree may move.
            const bool own_buffer = n.label.size() > std::string().capacity();
            out.push_back({own_buffer ? n.label.data() : nullptr, n.actions.data(), n.children.data()});
        }
        return out;
    };
    struct Round {
        int children;
        std::string label;
    };
    const std::vector<Round> rounds = {{40, "same"}, {5, "fewer"}, {90, "more than before"}, {40, "same"}};
    AccessTree t;
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.label);
        t.clear();
        build(t, r.children, r.label);
        const std::vector<Buffers> before = buffers(t);
        t.clear();
        build(t, r.children, r.label);
        const std::vector<Buffers> after = buffers(t);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].label, before[i].label) << i;
            EXPECT_EQ(after[i].actions, before[i].actions) << i;
            EXPECT_EQ(after[i].children, before[i].children) << i;
        }
        AccessTree fresh;
        build(fresh, r.children, r.label);
        EXPECT_EQ(t.to_json(), fresh.to_json());
    }
}

TEST(AccessTree, CopiesAddedAtOnceReadAsNodesAddedOneByOne) {
    // A repeated region's nodes go in as copies: into a reused tree, behind a modal, with a
    // node reported twice and with parents inside and outside the copied run, the tree reads
    // as one whose nodes were added one by one.
    std::vector<AccessNode> run;
    for (int b = 0; b < 40; ++b) {
        AccessNode n;
        n.id = Id::from_value(500 + static_cast<std::uint64_t>(b));
        n.parent = Id::from_value(b % 4 == 0 ? 1 : 500 + static_cast<std::uint64_t>(b - b % 4));
        n.role = b % 2 ? Role::Button : Role::Label;
        n.label = "copied label long enough to leave the string's own buffer " + std::to_string(b);
        n.description = b % 3 ? "" : "described";
        if (b % 5 == 0) n.actions.push_back(qt::AccessAction::Click);
        n.bounds = {{static_cast<float>(b), 0}, {static_cast<float>(b) + 10, 5}};
        run.push_back(n);
    }
    AccessNode again = run[7]; // reported a second time
    again.label = "reported again";
    run.push_back(std::move(again));
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal);
        AccessTree copied;
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            AccessTree added;
            copied.clear();
            for (AccessTree* t : {&copied, &added}) {
                t->set_behind_modal(false);
                AccessNode root;
                root.id = Id::from_value(1);
                root.role = Role::Window;
                t->add(std::move(root));
                t->set_behind_modal(modal);
            }
            // A pass with fewer nodes between leaves spares of other sizes.
            const std::span<const AccessNode> given =
                pass == 1 ? std::span<const AccessNode>(run).first(5)
                          : std::span<const AccessNode>(run);
            copied.add_copies(given);
            for (const AccessNode& n : given)
                added.add(n);
            EXPECT_EQ(copied.to_json(), added.to_json());
            ASSERT_EQ(copied.nodes().size(), added.nodes().size());
            for (std::size_t i = 0; i < added.nodes().size(); ++i) {
                EXPECT_EQ(copied.nodes()[i].children, added.nodes()[i].children) << i;
                EXPECT_EQ(copied.get(added.nodes()[i].id), &copied.nodes()[i]) << i;
            }
        }
    }
}

TEST(AccessTree, CopiesKeptFromTheLastBuildReadAsCopiesMadeAfresh) {
    // A tree rebuilt pass after pass from runs given with a source (kept in place when the
    // same source gave the same node at the same place last time) reads in every pass as a
    // tree built afresh that pass with add, whatever changed between: a node changed after it
    // went in, the run moved, another run at its place, a node fewer, a modal, an id reported
    // twice, a build without the run, a blank node taken before the run and added after it.
    auto make_run = [](const std::string& label, std::size_t count) {
        std::vector<AccessNode> run;
        for (std::size_t b = 0; b < count; ++b) {
            AccessNode n;
            n.id = Id::from_value(500 + b);
            n.parent = Id::from_value(b % 4 == 0 ? 1 : 500 + b - b % 4);
            n.role = b % 2 ? Role::Button : Role::Label;
            n.label = label + " long enough to leave the string's own buffer " + std::to_string(b);
            n.description = b % 3 ? "" : "described";
            if (b % 5 == 0) n.actions.push_back(qt::AccessAction::Click);
            n.bounds = {{static_cast<float>(b), 0}, {static_cast<float>(b) + 10, 5}};
            run.push_back(std::move(n));
        }
        return run;
    };
    const std::vector<std::vector<AccessNode>> runs = {
        make_run("first", 30), make_run("second", 30), make_run("first", 29),
    };
    struct Pass {
        const char* what;
        int run = 0;  // index into runs, -1 for none
        std::uint64_t source = 1;
        bool node_before = false;  // one more node ahead of the run
        bool modal = false;
        bool reported_before = false;  // one of the run's ids added ahead of it
        bool blank_around = false;     // a blank node taken before the run, added after it
        int touched = -1;              // a node of the run changed through get_mut after it
    };
    const std::vector<Pass> passes = {
        {"first copy"},
        {"kept"},
        {"kept, one changed after", 0, 1, false, false, false, false, 5},
        {"the changed one again"},
        {"moved by a node ahead", 0, 1, true},
        {"back in place"},
        {"another run at its place", 1, 2},
        {"the first again"},
        {"a node fewer", 2, 3},
        {"the first again after that"},
        {"behind a modal", 0, 1, false, true},
        {"the modal gone"},
        {"an id reported ahead of it", 0, 1, false, false, true},
        {"kept after that"},
        {"a blank node taken around it", 0, 1, false, false, false, true},
        {"kept after the blank"},
        {"no run", -1},
        {"the run after a build without it"},
        {"kept at last"},
    };
    auto build = [&](AccessTree& t, const Pass& p, bool copies) {
        AccessNode root = t.blank_node();
        root.id = Id::from_value(1);
        root.role = Role::Window;
        t.add(std::move(root));
        if (p.node_before) t.add(node(2, 1, Role::Label, "ahead"));
        if (p.reported_before) t.add(node(503, 1, Role::Label, "reported ahead"));
        std::optional<AccessNode> around;
        if (p.blank_around) {
            around = t.blank_node();
            around->id = Id::from_value(3);
            around->parent = Id::from_value(500);
            around->label = "taken ahead, added after";
        }
        t.set_behind_modal(p.modal);
        if (p.run >= 0) {
            const std::vector<AccessNode>& run = runs[static_cast<std::size_t>(p.run)];
            if (copies) t.add_copies(run, p.source);
            else for (const AccessNode& n : run) t.add(n);
        }
        t.set_behind_modal(false);
        if (around) t.add(std::move(*around));
        if (p.touched >= 0) {
            // Appended to: a node kept with the change of an earlier pass would show it twice.
            if (AccessNode* n = t.get_mut(Id::from_value(500 + static_cast<std::uint64_t>(p.touched))))
                n->label += " changed";
        }
        // A node after the run whose parent is in it.
        t.add(node(4, 500, Role::Label, "after"));
    };
    // Kept nodes come from the build before the last as well: the context alternates two trees.
    for (const int trees : {1, 2}) {
        SCOPED_TRACE(trees);
        std::vector<AccessTree> kept(static_cast<std::size_t>(trees));
        for (std::size_t i = 0; i < passes.size(); ++i) {
            const Pass& p = passes[i];
            SCOPED_TRACE(p.what);
            AccessTree& t = kept[i % kept.size()];
            t.clear();
            AccessTree fresh;
            build(t, p, true);
            build(fresh, p, false);
            EXPECT_EQ(t.to_json(), fresh.to_json());
            ASSERT_EQ(t.nodes().size(), fresh.nodes().size());
            for (std::size_t n = 0; n < fresh.nodes().size(); ++n) {
                EXPECT_EQ(t.nodes()[n].children, fresh.nodes()[n].children) << n;
                EXPECT_EQ(t.get(fresh.nodes()[n].id), &t.nodes()[n]) << n;
            }
        }
    }
}

TEST(AccessTree, ClearingAnEmptyTreeKeepsItsNodesForTheNextBuild) {
    // The context clears a tree when it publishes it and again before it rebuilds it: the
    // second clear must leave every node's buffers for the build, a tree of many nodes too.
    AccessTree t;
    auto build = [&t] {
        AccessNode root = t.blank_node();
        root.id = Id::from_value(1);
        root.role = Role::Window;
        t.add(std::move(root));
        for (std::uint64_t c = 0; c < 300; ++c) {
            AccessNode n = t.blank_node();
            n.id = Id::from_value(100 + c);
            n.parent = Id::from_value(1);
            n.role = Role::Button;
            n.label.assign(std::string_view("a button label longer than a short string " + std::to_string(c)));
            t.add(std::move(n));
        }
    };
    build();
    std::vector<const char*> before;
    for (const AccessNode& n : t.nodes()) before.push_back(n.label.empty() ? nullptr : n.label.data());
    t.clear();
    t.clear();
    build();
    ASSERT_EQ(t.nodes().size(), before.size());
    for (std::size_t i = 1; i < before.size(); ++i) EXPECT_EQ(t.nodes()[i].label.data(), before[i]) << i;
}

TEST(AccessTree, PassesThatChangeTheirWidgetsPublishWhatEachPassDrew) {
    // A pass draws a varying set of widgets; the published tree matches that of a harness that
    // draws only that pass's set from the start.
    const std::vector<std::vector<std::string>> passes = {
        {"Open", "Save", "A button with a label longer than a short string"},
        {"Save"},
        {},
        {"Print", "Open", "Close", "Another button with a long enough label"},
        {"Open", "Save", "A button with a label longer than a short string"},
    };
    std::size_t current = 0;
    qt::Harness h([&](qt::Ui& ui) {
        for (const auto& label : passes[current]) ui.button(label);
    });
    for (current = 0; current < passes.size(); ++current) {
        SCOPED_TRACE(current);
        h.step();
        const std::vector<std::string> only = passes[current];
        qt::Harness fresh([&](qt::Ui& ui) {
            for (const auto& label : only) ui.button(label);
        });
        fresh.step();
        EXPECT_EQ(h.tree().to_json(), fresh.tree().to_json());
        EXPECT_EQ(h.tree().root()->children.size(), only.size());
        for (const auto& label : only) EXPECT_NE(h.tree().find(Role::Button, label), nullptr) << label;
        // Between passes the tree being built is empty, as it always was.
        EXPECT_TRUE(h.ctx().access().nodes().empty());
    }
}

}  // namespace

}  // namespace access_tree_test
