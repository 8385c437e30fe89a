// A region's output given again from the last pass must be the output painting it would give:
// the same geometry, batches and accessibility tree, pass after pass, whatever happens around
// and inside it. Two windows run the same script, one repeating regions and one painting them,
// and every pass's output is compared.

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace region_replay_test {

namespace qt = quorvant_toolkit;
using qt::Role;

namespace {

// What the scene shows; a script changes it between passes.
struct Scene {
    std::string title = "Layers";
    float width = 300;
    bool spin = false;  // the target of an eased value inside the region
    bool big_text_outside = false;  // a label outside at a size that fills atlas pages
    bool checked = false;
    // A shape slot kept inside the region: 0 none, 1 filled inside it, 2 filled after it.
    int slot = 0;
    bool compact = false;      // the region leaves its checkbox out
    bool node_before = false;  // a node reported ahead of the region: its nodes move in the tree
    bool touch = false;        // a node of the region changed from outside after it
    bool modal = false;        // a modal over everything
    bool shape_before = false;  // one more shape ahead of the region: its vertices move
    bool many_after = false;    // enough shapes after it to move the layer's vertex buffer
};

qt::Mesh quad(qt::Rect r, qt::Color c) {
    qt::Mesh m;
    for (qt::Vec2 p : {r.min, qt::Vec2{r.max.x, r.min.y}, r.max, qt::Vec2{r.min.x, r.max.y}}) {
        m.vertices.push_back({p, {0, 0}, c});
    }
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

void draw_scene(qt::Ui& ui, Scene& s) {
    qt::ShapeSlot kept;
    if (s.modal) qt::modal(ui.ctx(), qt::Id::root().with("dialog"), [](qt::Ui& d) { d.label("Busy"); });
    if (s.node_before) {
        qt::AccessNode n = ui.ctx().access().blank_node();
        n.id = qt::Id::root().with("note");
        n.parent = qt::Id::root();
        n.role = Role::Label;
        n.label = "A note reported ahead of the panel";
        ui.ctx().access().add(std::move(n));
    }
    if (s.shape_before) ui.painter().rect_filled(qt::Rect::from_min_size({300, 2}, {4, 4}), {}, {20, 20, 20, 255});
    // A shape of the same clip and texture as the region's first: the two merge into one batch.
    ui.painter().rect_filled(qt::Rect::from_min_size({2, 2}, {4, 4}), {}, {90, 90, 90, 255});
    ui.put(qt::Rect::from_min_size({10, 10}, {s.width, 220}), [&](qt::Ui& panel) {
        const std::uint64_t key =
            qt::RegionKey{}.add(s.title).add(s.checked).add(s.spin).add(static_cast<std::uint64_t>(s.slot)).add(s.compact).value();
        qt::replay_region(panel, qt::Id::root().with("panel"), key, [&](qt::Ui& inner) {
            inner.painter().rect_filled(inner.max_rect(), qt::CornerRadius::same(4), {230, 232, 236, 255});
            if (s.slot != 0) {
                kept = inner.painter().reserve_slot(qt::kWhiteTexture, 4, 6);
                if (s.slot == 1) inner.painter().fill_slot(kept, quad({{12, 12}, {40, 30}}, {200, 40, 40, 255}));
            }
            inner.label(s.title);
            inner.button("Save");
            if (!s.compact) inner.checkbox(s.checked, "Snap to grid");
            inner.separator();
            inner.horizontal([&](qt::Ui& row) {
                row.label("Zoom");
                row.button("Fit");
            });
            const float v = inner.ctx().animate_bool(inner.make_id("spinner"), s.spin);
            inner.painter().rect_filled(qt::Rect::from_min_size(inner.cursor(), {40 * v + 1, 4}), {},
                                        {30, 90, 200, 255});
            inner.allocate_space({50, 6});
        });
    });
    if (s.slot == 2) ui.painter().fill_slot(kept, quad({{12, 12}, {40, 30}}, {40, 160, 40, 255}));
    if (s.many_after) {
        for (int i = 0; i < 3000; ++i) {
            const float x = static_cast<float>(i % 100) * 3, y = 300 + static_cast<float>(i / 100) * 3;
            ui.painter().rect_filled(qt::Rect::from_min_size({x, y}, {2, 2}), qt::CornerRadius::same(1),
                                     {static_cast<std::uint8_t>(i), 60, 60, 255});
        }
    }
    if (s.touch) {
        // Appended to: a node given again with the change of an earlier pass shows it twice.
        if (const qt::AccessNode* save = ui.ctx().access().find(Role::Button, "Save")) {
            ui.ctx().access().get_mut(save->id)->description += "changed from outside";
        }
    }
    ui.put(qt::Rect::from_min_size({400, 300}, {380, 280}), [&](qt::Ui& other) {
        other.button("Outside");
        if (s.big_text_outside) {
            for (int i = 0; i < 6; ++i) {
                other.label_sized(std::string(1, static_cast<char>('K' + i)) + "Wq", 260, {0, 0, 0, 255});
            }
        }
    });
}

// One window of the pair.
struct Window {
    Scene scene;
    std::shared_ptr<qt::text::Fonts> fonts = std::make_shared<qt::text::Fonts>();
    qt::Harness h{[this](qt::Ui& ui) { draw_scene(ui, scene); }};
    explicit Window(bool replay) {
        h.ctx().set_label_painter(qt::make_text_label_painter(h.ctx(), fonts));
        h.ctx().style_mut().animation_time = 0.1f;
        qt::set_region_replay(h.ctx(), replay);
    }
};

bool same_output(const qt::FullOutput& a, const qt::FullOutput& b, std::string& why) {
    const qt::Primitives& p = a.primitives;
    const qt::Primitives& q = b.primitives;
    if (p.vertices.size() != q.vertices.size() ||
        std::memcmp(p.vertices.data(), q.vertices.data(), p.vertices.size() * sizeof(qt::Vertex)) != 0) {
        why = "vertices";
        return false;
    }
    if (p.indices != q.indices) {
        why = "indices";
        return false;
    }
    if (p.batches.size() != q.batches.size()) {
        why = "batch count " + std::to_string(p.batches.size()) + " against " + std::to_string(q.batches.size());
        return false;
    }
    for (std::size_t i = 0; i < p.batches.size(); ++i) {
        const qt::ClippedBatch& x = p.batches[i];
        const qt::ClippedBatch& y = q.batches[i];
        if (!(x.clip == y.clip) || !(x.texture == y.texture) || x.index_offset != y.index_offset ||
            x.index_count != y.index_count || !(p.batch_layers[i] == q.batch_layers[i])) {
            why = "batch " + std::to_string(i);
            return false;
        }
    }
    if (a.repaint_after.has_value() != b.repaint_after.has_value()) {
        why = "repaint";
        return false;
    }
    return true;
}

struct Case {
    const char* name;
    // Applied to both windows before pass `at` of 8.
    int at;
    std::function<void(Window&)> change;
    // Whether the region may be repeated in the pass right after the change.
    bool replayed_after_change;
    // Passes of the eight that repeat the region.
    int min_repeats = 0;
    int max_repeats = 8;
};

TEST(RegionReplay, ARepeatedPassGivesWhatPaintingGives) {
    const qt::Vec2 inside{60, 40}, outside{600, 30};
    const std::vector<Case> cases = {
        {"still", 3, [](Window&) {}, true},
        {"pointer moves outside", 3, [&](Window& w) { w.h.move_to(outside); }, true},
        {"hovered", 3, [&](Window& w) { w.h.move_to(w.h.get(Role::Button, "Save").bounds.center()); }, false},
        {"pointer inside, not on a widget", 3, [&](Window& w) { w.h.move_to(inside); }, false},
        {"focused inside", 3,
         [](Window& w) { w.h.ctx().request_focus(w.h.get(Role::Button, "Save").id); }, false},
        {"key pressed", 3, [](Window& w) { w.h.key(qt::Key::A); }, false},
        {"key changed", 3, [](Window& w) { w.scene.title = "Bookmarks"; }, false},
        {"state under the key changed", 3, [](Window& w) { w.scene.checked = true; }, false},
        {"theme switched", 3, [](Window& w) { w.h.ctx().set_theme(qt::Theme::Dark); }, false},
        {"animation running", 3, [](Window& w) { w.scene.spin = true; }, false},
        {"resized", 3, [](Window& w) { w.scene.width = 260; }, false},
        {"atlas page dropped", 3,
         [](Window& w) {
             w.fonts->set_atlas_budget(0);
             w.scene.big_text_outside = true;
         },
         true},
        {"a slot kept and filled inside", 0, [](Window& w) { w.scene.slot = 1; }, false, 6},
        {"a slot kept inside and filled after", 0, [](Window& w) { w.scene.slot = 2; }, false, 0, 0},
        {"a node fewer", 3, [](Window& w) { w.scene.compact = true; }, false},
        {"moved in the tree, then back", 3, [](Window& w) { w.scene.node_before = true; }, true},
        {"a node changed from outside, then not", 3, [](Window& w) { w.scene.touch = true; }, true},
        {"a modal over it, then closed", 3, [](Window& w) { w.scene.modal = true; }, false},
        {"its vertices moved by a shape ahead, then back", 3, [](Window& w) { w.scene.shape_before = true; }, true},
        {"the layer's buffer moved by shapes after it, then not", 3, [](Window& w) { w.scene.many_after = true; },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window painted(false), repeated(true);
        int repeats = 0;
        for (int pass = 0; pass < 8; ++pass) {
            if (pass == c.at) {
                c.change(painted);
                c.change(repeated);
            }
            if (pass == c.at + 2) {
                // The eased value goes back, and what is around the region.
                for (Window* w : {&painted, &repeated}) {
                    w->scene.spin = false;
                    w->scene.node_before = w->scene.touch = w->scene.modal = false;
                    w->scene.shape_before = w->scene.many_after = false;
                }
            }
            const qt::FullOutput& a = painted.h.step();
            const qt::FullOutput& b = repeated.h.step();
            std::string why;
            ASSERT_TRUE(same_output(a, b, why)) << "pass " << pass << ": " << why;
            ASSERT_EQ(painted.h.tree().to_json(), repeated.h.tree().to_json()) << "pass " << pass;
            EXPECT_EQ(painted.h.ctx().focused(), repeated.h.ctx().focused());
            const qt::ReplayCounts n = qt::last_replay_counts(repeated.h.ctx());
            EXPECT_EQ(n.replayed + n.drawn, 1u);
            EXPECT_EQ(qt::last_replay_counts(painted.h.ctx()).replayed, 0u);
            if (pass == c.at) {
                EXPECT_EQ(n.replayed == 1, c.replayed_after_change) << "pass " << pass;
            }
            repeats += static_cast<int>(n.replayed);
        }
        // Before the change, every pass after the first repeats.
        EXPECT_GE(repeats, std::max(c.at - 1, c.min_repeats));
        EXPECT_LE(repeats, c.max_repeats);
    }
}

// Keyboard stops and eased values of a repeated region: Tab reaches its first button, and an
// eased value set moving after a second of repeated passes eases from rest instead of jumping.
TEST(RegionReplay, ARepeatedRegionKeepsItsKeyboardStopsAndEasesFromRest) {
    for (bool replay : {false, true}) {
        SCOPED_TRACE(replay ? "repeated" : "painted");
        Window w(replay);
        w.h.run(6);
        if (replay) {
            EXPECT_EQ(qt::last_replay_counts(w.h.ctx()).replayed, 1u);
        }
        w.h.key(qt::Key::Tab);
        w.h.step();
        ASSERT_TRUE(w.h.ctx().focused().has_value());
        EXPECT_EQ(*w.h.ctx().focused(), w.h.get(Role::Button, "Save").id);
        w.h.ctx().clear_focus();
        w.h.run(60);
        if (replay) {
            EXPECT_EQ(qt::last_replay_counts(w.h.ctx()).replayed, 1u);
        }
        w.scene.spin = true;
        const qt::FullOutput& out = w.h.step();
        // One pass of a tenth of a second's easing: still moving, so the next pass is wanted.
        ASSERT_TRUE(out.repaint_after.has_value());
        EXPECT_EQ(out.repaint_after->count(), 0);
    }
}

}  // namespace

}  // namespace region_replay_test
