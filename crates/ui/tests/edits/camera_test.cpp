// Camera pages: the first enhancement opens the bar; a change of mode or strength replaces the
// session's own history entries, and only those. The enhancement itself is a fake that records
// its calls and leaves one "Enhance camera image" entry; the rotations are the engine's.

#include "edits_fixture.hpp"

#include <chrono>
#include <thread>

namespace camera_test {

namespace {

using namespace edits_test;
using quorvant_ui::canvas::CameraSelection;
using quorvant_ui::canvas::CameraSession;
using quorvant_ui::editing::Corners;
using quorvant_ui::editing::Seams;
namespace pa = quorvant_ui::canvas::page_action;
using Tool = quorvant_ui::state::ActiveTool;

struct Call {
    std::uint64_t page;
    Corners corners;
    int mode, level;
};

struct Camera {
    std::vector<Call> calls;
    bool fails = false;

    Seams seams() {
        Seams s;
        s.enhance_camera_page_at = [this](quorvant_engine::Session& session, DocId id,
                                          std::uint64_t page, const Corners& corners,
                                          std::uint8_t mode, std::uint8_t level)
            -> quorvant_core::Result<void, quorvant_engine::EditError> {
            calls.push_back({page, corners, mode, level});
            if (fails) return std::unexpected(quorvant_engine::EditError::other("blurred"));
            return session.apply(id, ed::Batch{"Enhance camera image", {}});
        };
        return s;
    }
};

// A three-page document with the bar open on page 1 after the first enhancement.
struct Bar {
    Camera camera;
    App a{camera.seams()};
    DocId id;

    Bar() {
        id = a.open("photo.pdf", pdf_with_pages(3));
        a->docs[0].camera_selection = CameraSelection{1, {{{0, 0}, {601, 0}, {601, 792}, {0, 792}}}};
        act(pa::kEnhanceCamera);
    }
    CameraSession& bar() { return a->docs[0].camera; }
    void act(std::uint8_t action, bool flag = false) {
        a->docs[0].page_action = action;
        a->docs[0].page_action_args.flag = flag;
        EXPECT_TRUE(a->process_pending_edits());
    }
    void change(std::uint8_t mode, std::uint8_t level) {
        bar().mode = mode;
        bar().level = level;
        act(pa::kCameraLevel);
    }
    int rotation(std::size_t page = 1) { return a.doc(id).info.pages[page].rotation; }
};

TEST(Camera, TheFirstEnhancementOpensTheBar) {
    Bar b;
    ASSERT_EQ(b.camera.calls.size(), 1u);
    const Call& c = b.camera.calls[0];
    EXPECT_EQ(c.page, 1u);
    EXPECT_EQ(c.mode, 1);
    EXPECT_EQ(c.level, 50);
    // View space has its origin at the displayed page's top left, user space at the bottom.
    EXPECT_NEAR(c.corners[0].first, 0, 1e-3);
    EXPECT_NEAR(c.corners[0].second, 792, 1e-3);
    EXPECT_NEAR(c.corners[2].first, 601, 1e-3);
    EXPECT_NEAR(c.corners[2].second, 0, 1e-3);

    EXPECT_FALSE(b.a->docs[0].camera_selection);
    const auto& bar = b.bar();
    EXPECT_TRUE(bar.open());
    EXPECT_EQ(bar.page, 1u);
    EXPECT_EQ(bar.steps, 1u);
    EXPECT_EQ(bar.turn, 0);
    EXPECT_EQ(bar.mode, 1);
    EXPECT_EQ(bar.level, 50);
    EXPECT_EQ(bar.applied_mode, 1);
    EXPECT_EQ(bar.applied_level, 50);
    EXPECT_EQ(b.a.history(b.id), std::vector<std::string>{"Enhance camera image"});
}

TEST(Camera, AFailedEnhancementSaysSoAndLeavesTheBarClosed) {
    App a;  // the engine's own operation, whose image work runs on a worker
    a.open("photo.pdf", pdf_with_pages(1));
    a->docs[0].camera_selection = CameraSelection{0, {}};
    a->enhance_camera(0);
    for (int i = 0; i < 3000 && !a->camera_runs.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        a->poll_camera_runs();
    }
    EXPECT_EQ(a.toast(), "Enhance camera image failed: the four corners must enclose an area "
                         "(a convex quadrilateral)");
    EXPECT_FALSE(a->docs[0].camera.open());
    EXPECT_TRUE(a->docs[0].camera_selection);

    a->docs[0].camera_selection = CameraSelection{5, {}};  // past the last page
    a->toast.reset();
    a->enhance_camera(0);
    a->enhance_camera(3);  // no such tab
    EXPECT_FALSE(a->toast);
}

TEST(Camera, ChangingTheModeTwiceLeavesOneEntry) {
    Bar b;
    b.change(2, 50);
    b.change(3, 50);
    EXPECT_EQ(b.a.history(b.id), std::vector<std::string>{"Enhance camera image"});
    ASSERT_EQ(b.camera.calls.size(), 3u);
    EXPECT_EQ(b.camera.calls[2].mode, 3);
    EXPECT_EQ(b.camera.calls[2].page, 1u);
    EXPECT_EQ(b.bar().applied_mode, 3);
    EXPECT_EQ(b.bar().steps, 1u);

    // After a turn: the enhancement and one rotation.
    b.act(pa::kTurnCamera, true);
    EXPECT_EQ(b.rotation(), 90);
    EXPECT_EQ(b.bar().steps, 2u);
    b.change(3, 80);
    b.change(0, 80);
    EXPECT_EQ(b.a.history(b.id), (std::vector<std::string>{"Enhance camera image",
                                                           "Rotate page"}));
    EXPECT_EQ(b.rotation(), 90);
    EXPECT_EQ(b.bar().steps, 2u);
    EXPECT_EQ(b.bar().applied_level, 80);
    EXPECT_EQ(b.bar().applied_mode, 0);
}

TEST(Camera, ThreeCounterClockwiseTurnsAreAppliedAsNinetyDegrees) {
    Bar b;
    for (int i = 0; i < 3; ++i) b.act(pa::kTurnCamera, false);
    EXPECT_EQ(b.bar().turn, -270);
    EXPECT_EQ(b.bar().steps, 4u);
    EXPECT_EQ(b.rotation(), 90);
    EXPECT_EQ(b.a.history(b.id).size(), 4u);

    b.change(1, 20);
    EXPECT_EQ(b.a.history(b.id), (std::vector<std::string>{"Enhance camera image",
                                                           "Rotate page"}));
    EXPECT_EQ(b.rotation(), 90);
    EXPECT_EQ(b.bar().steps, 2u);
    EXPECT_EQ(b.camera.calls.back().level, 20);
}

// The user's own edit on top of the history makes a change a no-op: whatever of the session
// was undone is redone, and the bar shows its previous choice again.
TEST(Camera, AnotherEditInBetweenMakesTheChangeANoOp) {
    Bar b;
    ASSERT_TRUE(b.a->apply_edit(ed::RotatePages{{0}, 90}));
    b.change(2, 30);
    EXPECT_EQ(b.camera.calls.size(), 1u);
    EXPECT_EQ(b.bar().mode, 1);
    EXPECT_EQ(b.bar().level, 50);
    EXPECT_EQ(b.a.history(b.id), (std::vector<std::string>{"Enhance camera image",
                                                           "Rotate page"}));
    EXPECT_EQ(b.rotation(0), 90);
    EXPECT_FALSE(b.a->toast);

    // With a turn of the session under the user's rotation: the user's entry matches the label
    // of a turn and is undone, the next one does not match, and it is redone.
    Bar t;
    t.act(pa::kTurnCamera, true);
    ASSERT_TRUE(t.a->apply_edit(ed::RotatePages{{0}, 180}));
    t.change(3, 50);
    EXPECT_EQ(t.camera.calls.size(), 1u);
    EXPECT_EQ(t.bar().mode, 1);
    EXPECT_EQ(t.a.history(t.id), (std::vector<std::string>{"Enhance camera image",
                                                           "Rotate page", "Rotate page"}));
    EXPECT_EQ(t.rotation(0), 180);
    EXPECT_EQ(t.rotation(1), 90);
}

// A failed re-enhancement leaves the page as it was before the session and reports it. The
// session then owns no entry any more: had it kept counting its two undone entries, the next
// change would undo the user's rotation and an earlier session's enhancement beneath them.
TEST(Camera, AFailedReEnhancementLeavesThePageAsBeforeTheSession) {
    Bar b;  // an earlier session on page 1
    b.act(pa::kCloseCamera);
    ASSERT_TRUE(b.a->apply_edit(ed::RotatePages{{0}, 90}));  // the user's own
    b.a->docs[0].camera_selection = CameraSelection{2, {}};
    b.act(pa::kEnhanceCamera);
    b.act(pa::kTurnCamera, true);
    const std::vector<std::string> before = {"Enhance camera image", "Rotate page"};
    auto with_session = before;
    with_session.insert(with_session.end(), {"Enhance camera image", "Rotate page"});
    ASSERT_EQ(b.a.history(b.id), with_session);

    b.camera.fails = true;
    b.change(2, 50);
    EXPECT_EQ(b.a.toast(), "Enhance camera image failed: blurred");
    EXPECT_EQ(b.a.history(b.id), before);
    EXPECT_EQ(b.rotation(2), 0);
    EXPECT_EQ(b.bar().mode, 1) << "the bar shows what is applied";
    EXPECT_EQ(b.bar().steps, 0u);

    b.camera.fails = false;
    b.change(2, 50);
    EXPECT_EQ(b.a.history(b.id), with_session);
    EXPECT_EQ(b.rotation(0), 90) << "the user's rotation stays";
    EXPECT_EQ(b.rotation(2), 90) << "the turn made on the bar is applied again";
    EXPECT_EQ(b.camera.calls.size(), 4u);
}

TEST(Camera, ClosingTheBarReturnsToSelectAndMayRunACommand) {
    Bar b;
    b.a->tool.kind = Tool::Kind::EnhanceCamera;
    b.a->docs[0].camera_selection = CameraSelection{0, {}};
    b.act(pa::kCloseCamera);
    EXPECT_FALSE(b.bar().open());
    EXPECT_FALSE(b.a->docs[0].camera_selection);
    EXPECT_EQ(b.a->tool.kind, Tool::Kind::Select);

    Bar c;
    c.a->tool.kind = Tool::Kind::Hand;
    c.a->docs[0].page_action_args.command = "page.crop";
    c.a->docs[0].page_action = pa::kCloseCameraThen;
    EXPECT_TRUE(c.a->process_pending_edits());
    EXPECT_FALSE(c.bar().open());
    EXPECT_EQ(c.a->tool.kind, Tool::Kind::Hand) << "another tool stays";
    EXPECT_EQ(*c.a.executed, std::vector<std::string>{"page.crop"});

    // Turning and changing with the bar closed do nothing.
    c.act(pa::kTurnCamera, true);
    c.change(2, 50);
    EXPECT_EQ(c.a.history(c.id), std::vector<std::string>{"Enhance camera image"});
}

}  // namespace

}  // namespace camera_test
