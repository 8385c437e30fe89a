// The floating layers over the column in the headless harness: the hover label (cut at 2,000
// characters), the page-size hint, the composer's placement per document and its commit.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "canvas/view_fixtures.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/frame_overlays.hpp"
#include "quorvant_ui/tools/page/frame_overlays.hpp"
#include "quorvant_ui/tools/comments/geometry.hpp"
#include "quorvant_ui/tools/comments/state.hpp"

namespace frame_test {

namespace {

namespace cv = quorvant_ui::canvas;
namespace tk = quorvant_toolkit;
namespace ins = quorvant_render::inspect;
namespace ed = quorvant_engine::edit;

// A composer that commits on its first frame, and a new comment maker that records its call.
struct CommitSeams final : cv::FloatingSeams {
    // Read again at each draw, so a test can change it between steps. Rig turns it off, and the
    // tests about committing turn it back on.
    bool commit = true;
    std::string made_text;
    cv::CommentGeometry made_geometry;
    // 255 means new_comment has not run. The commit tests set it back before each commit and can
    // then tell "created nothing" from a leftover tool number.
    std::uint8_t made_tool = 255;
    // Counts calls over the life of the object, not per step. It stays at 0 while a composer is
    // off screen, which is how the tests see that nothing was drawn.
    int composers_drawn = 0;
    void composer_contents(tk::Ui&, const quorvant_ui::tools::comments::state::CommentPrefs&,
                           std::string_view, cv::Composer&, bool& cancel,
                           bool& commit_out) override {
        ++composers_drawn;
        commit_out = commit;
        (void)cancel;
    }
    std::shared_ptr<const ed::Edit> new_comment(
        std::uint64_t, const quorvant_ui::tools::comments::state::CommentPrefs&, std::uint8_t tool,
        const cv::CommentGeometry& g, const std::string& text) override {
        made_tool = tool;
        made_text = text;
        made_geometry = g;
        // The tests need only a non-null edit here, and check the recorded arguments instead. It
        // also marks where an edit came from: a ReplaceText or EditComment in pending_edit cannot
        // be this one.
        return std::make_shared<const ed::Edit>(ed::DeleteComment{});
    }
};

TEST(FrameOverlays, HoverLabelIsCutAtTwoThousandCharacters) {
    EXPECT_EQ(cv::hover_text("short"), "short");
    // The limit itself: 2,000 characters pass unchanged, with no ellipsis added.
    const std::string exact(2000, 'x');
    EXPECT_EQ(cv::hover_text(exact), exact);
    // Multi-byte characters are never split.
    std::string long_text;
    // This character takes two bytes in UTF-8, so the text is 2,500 characters but 5,000 bytes. A
    // limit counted in bytes would keep only half as many.
    for (int i = 0; i < 2500; ++i) long_text += "\u00e9";
    const std::string cut = cv::hover_text(long_text);
    // 2,000 characters of two bytes plus the three-byte ellipsis give 4,003 bytes. The ellipsis
    // comes on top of the 2,000, not out of them.
    EXPECT_EQ(cut.size(), 2000u * 2 + 3);
    EXPECT_TRUE(cut.ends_with("\u00e9\u2026"));
}

TEST(FrameOverlays, PageSizeTextsAndWhereTheHintShows) {
    // The last argument picks the unit, and the number of decimals goes with it. There are 72
    // points to the inch, so 612 / 72 = 8.50 in, and 8.5 × 25.4 = 215.9 mm.
    EXPECT_EQ(cv::bars::page_size_text(612, 792, 0), "8.50 \u00d7 11.00 in");
    EXPECT_EQ(cv::bars::page_size_text(612, 792, 1), "215.9 \u00d7 279.4 mm");
    EXPECT_EQ(cv::bars::page_size_text(612, 792, 2), "21.59 \u00d7 27.94 cm");
    EXPECT_EQ(cv::bars::page_size_text(612, 792, 3), "612.0 \u00d7 792.0 pt");
    // The centre of this column is (400, 300). The hint belongs to the lower left: the two
    // accepted points lie there, and the column's own bottom-left corner counts as inside.
    const tk::Rect column{{0, 0}, {800, 600}};
    EXPECT_TRUE(cv::bars::page_size_hint_shown(column, {10, 500}));
    EXPECT_TRUE(cv::bars::page_size_hint_shown(column, {0, 600}));
    EXPECT_FALSE(cv::bars::page_size_hint_shown(column, {400, 500}));  // on the centre line
    // Far enough left, but only halfway down.
    EXPECT_FALSE(cv::bars::page_size_hint_shown(column, {10, 300}));
    // Low enough, but right of the centre line.
    EXPECT_FALSE(cv::bars::page_size_hint_shown(column, {500, 500}));
}

// Two views of one document, drawn one after the other in the same harness frame with a shared
// OverlayFrame and shared seams. Tests change the public fields and then call h->step(), which
// reads them afresh. The harness callback holds `this` and frame.info points at the member info,
// so a Rig has to stay where it was constructed.
struct Rig {
    // Declared before the views because members are initialised in this order and both views are
    // built from it.
    ins::DocInfo info = canvas_test::doc(2);
    cv::DocView a = canvas_test::view(info);
    cv::DocView b = cv::DocView::make(cv::DocId{2}, info, {});
    cv::OverlayFrame frame;
    CommitSeams seams;
    std::optional<cv::HoverLabel> hover;
    // Declared last, so it is destroyed first, while the views and seams its callback refers to
    // still exist.
    std::unique_ptr<tk::Harness> h;

    Rig() {
        frame.info = &info;
        frame.column = {{0, 0}, {800, 600}};
        frame.visible = frame.column;
        frame.page_pointer = true;
        // With commit off, a step draws the composer and leaves it open for the checks that
        // follow.
        seams.commit = false;
        // Only page 0 gets a mapping. A composer on page 1 therefore counts as out of view until a
        // test adds a mapping for it.
        for (cv::DocView* v : {&a, &b}) {
            cv::xform::PageXform xf;
            // The scale is 1: screen x = user x + 100 and screen y = 792 − user y. The usual
            // anchor (100, 700) lands at (200, 92). The page is taller than the 600-high column,
            // so anchors with user y below 192 fall under the visible part.
            xf.screen = {{100, 0}, {712, 792}};
            xf.view_size = {612, 792};
            xf.page_index = 0;
            v->page_xforms = {{0, xf}};
        }
        h = std::make_unique<tk::Harness>([this](tk::Ui& ui) {
            // Only the first view gets the hover label, so a lookup by its text has one label to
            // find.
            cv::frame_overlays(ui, a, frame, false, hover, seams);
            cv::frame_overlays(ui, b, frame, false, std::nullopt, seams);
        });
    }
};

TEST(FrameOverlays, LayersOfTwoDocumentsKeepTheirOwnIds) {
    Rig r;
    EXPECT_NE(cv::layer_id("comment-composer", cv::DocId{1}), cv::layer_id("comment-composer", cv::DocId{2}));
    r.a.composer = cv::Composer{.kind = cv::Composer::Kind::StickyNote, .text = "one", .page = 0, .point = {100, 700}};
    r.b.composer = cv::Composer{.kind = cv::Composer::Kind::StickyNote, .text = "two", .page = 0, .point = {100, 700}};
    r.hover = cv::HoverLabel{{300, 300}, "Go to page 2"};
    r.h->step();
    // One step draws both composers. With a shared layer id the two could mix up their state,
    // hence the checks that each text is unchanged.
    EXPECT_EQ(r.seams.composers_drawn, 2);
    EXPECT_EQ(r.a.composer->text, "one");
    EXPECT_EQ(r.b.composer->text, "two");
    EXPECT_FALSE(r.a.composer_off_screen);
    // The hover label is in the tree with its text.
    EXPECT_NO_THROW(r.h->get(tk::Role::Label, "Go to page 2"));
}

TEST(FrameOverlays, HoverLabelIsAsWideAsItsTextUpToItsWidth) {
    Rig r;
    const auto label_width = [&](const std::string& text) {
        r.hover = cv::HoverLabel{{100, 100}, text};
        r.h->step();
        // Looked up by the cut text, since that is what the label shows. The texts used here are
        // under 2,000 characters, so the cut leaves them as they are.
        const tk::AccessNode& n = r.h->get(tk::Role::Label, cv::hover_text(text));
        return n.bounds.width();
    };
    const float short_width = label_width("Go to page 2");
    // Loose bounds, because the exact width depends on the font. They only show that a short label
    // neither collapses nor takes the full width.
    EXPECT_GT(short_width, 10.0f);
    EXPECT_LT(short_width, 150.0f);
    // A long text wraps at the full width.
    for (const std::string& text : {std::string(400, 'w') + " " + std::string(400, 'w'),
                                    [] {
                                        // This text can wrap at its spaces. The other one has runs
                                        // of 400 letters without a space, which have to be broken
                                        // inside the run to stay within the width.
                                        std::string words;
                                        for (int i = 0; i < 60; ++i) words += "word ";
                                        return words;
                                    }()}) {
        // 320 is the widest a label may be. The lower bound of 280 leaves room for rows that break
        // a little before the edge.
        EXPECT_LE(label_width(text), 320.0f);
        EXPECT_GT(label_width(text), 280.0f);
    }
}

TEST(FrameOverlays, ComposerOutOfViewKeepsItsText) {
    Rig r;
    // Page 1 exists in the two-page document but has no entry in page_xforms, so the anchor has no
    // place on screen.
    r.a.composer = cv::Composer{.kind = cv::Composer::Kind::StickyNote, .text = "draft", .page = 1, .point = {100, 700}};
    r.h->step();
    EXPECT_TRUE(r.a.composer_off_screen);
    EXPECT_EQ(r.a.composer->text, "draft");
    EXPECT_EQ(r.seams.composers_drawn, 0);
    ASSERT_TRUE(r.a.composer);
    EXPECT_EQ(r.a.composer->text, "draft");
    // Its page comes into view again: shown.
    cv::xform::PageXform xf;
    xf.screen = {{100, 0}, {712, 792}};
    xf.view_size = {612, 792};
    xf.page_index = 1;
    // Page 1 takes the same screen rectangle as page 0, which puts the anchor back at (200, 92),
    // inside the visible part.
    r.a.page_xforms.push_back({1, xf});
    r.h->step();
    EXPECT_FALSE(r.a.composer_off_screen);
    EXPECT_EQ(r.seams.composers_drawn, 1);
    // An anchor scrolled out of the visible part: off screen, the text kept.
    r.a.composer->point = {100, 100};  // screen y 692
    // The visible part ends at y 600, so an anchor at 692 is below it although its page is still
    // mapped.
    r.frame.visible = {{0, 0}, {800, 600}};
    r.h->step();
    EXPECT_TRUE(r.a.composer_off_screen);
    EXPECT_EQ(r.a.composer->text, "draft");
}

TEST(FrameOverlays, CommitTrimsTrailingWhiteSpaceAndBuildsByKind) {
    Rig r;
    r.seams.commit = true;
    r.a.composer = cv::Composer{.kind = cv::Composer::Kind::StickyNote, .text = "  keep\t\n ", .page = 0, .point = {100, 700}};
    r.h->step();
    EXPECT_FALSE(r.a.composer);
    // Only the end is trimmed: the tab, newline and space go, while the two leading spaces stay.
    EXPECT_EQ(r.seams.made_text, "  keep");
    EXPECT_EQ(r.seams.made_geometry.kind, cv::CommentGeometry::Kind::Point);
    EXPECT_TRUE(r.a.comments.return_to_select);
    EXPECT_TRUE(r.a.pending_edit);
    // A replacement without kept quadrilaterals makes nothing and leaves the tool alone.
    r.a.pending_edit.reset();
    // Both were set by the first commit and are cleared here, so the checks below see only what
    // the second one does.
    r.a.comments.return_to_select = false;
    r.a.composer = cv::Composer{.kind = cv::Composer::Kind::ReplaceText, .text = "new", .page = 0, .point = {100, 700}};
    r.h->step();
    EXPECT_FALSE(r.a.composer);
    EXPECT_FALSE(r.a.pending_edit);
    EXPECT_FALSE(r.a.comments.return_to_select);
    // With them: the replace edit over the quadrilaterals.
    r.a.replace_quads = {{10, 20, 30, 20, 10, 10, 30, 10}};
    r.a.composer = cv::Composer{.kind = cv::Composer::Kind::ReplaceText, .text = "new ", .page = 0, .point = {100, 700}};
    r.h->step();
    ASSERT_TRUE(r.a.pending_edit);
    const auto* rep = std::get_if<ed::ReplaceText>(&r.a.pending_edit->value);
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->record.text, "new");
    ASSERT_EQ(rep->record.quads.size(), 1u);
    EXPECT_EQ(rep->record.quads[0][2], 30.0);
    // The commit uses the quadrilaterals up, so a later replacement cannot pick up an old
    // selection.
    EXPECT_TRUE(r.a.replace_quads.empty());
}

TEST(FrameOverlays, CommitOfEachKindGivesItsGeometry) {
    namespace geo = quorvant_ui::tools::comments::geometry;
    namespace tool = quorvant_ui::tools::comments::state::tool;
    using K = cv::Composer::Kind;
    Rig r;
    r.seams.commit = true;
    // Clears what the previous commit left, then opens the given composer and steps once. The seam
    // commits during that draw, so the composer must be gone when the step returns.
    const auto commit = [&](cv::Composer c) {
        r.seams.made_tool = 255;
        r.a.pending_edit.reset();
        r.a.comments.return_to_select = false;
        r.a.composer = std::move(c);
        r.h->step();
        EXPECT_FALSE(r.a.composer);
    };
    // A text box at the anchor, sized for its text at 12 points.
    commit({.kind = K::TextBox, .text = "box text\n", .page = 0, .point = {100, 700}});
    EXPECT_EQ(r.seams.made_tool, tool::kFreeText);
    EXPECT_EQ(r.seams.made_geometry.kind, cv::CommentGeometry::Kind::Box);
    // The text is trimmed before it is measured: the final newline would otherwise add an empty
    // row to the box.
    EXPECT_EQ(r.seams.made_geometry.box, geo::text_box_rect({100, 700}, "box text", 0, 12));
    EXPECT_EQ(r.seams.made_geometry.font_size, 12);
    EXPECT_TRUE(r.a.comments.return_to_select);
    // A dragged one keeps the dragged frame (grown for its text when needed).
    commit({.kind = K::TextBox, .text = "t", .page = 0, .point = {100, 700}, .corner = std::array<double, 2>{300, 500}});
    const auto& page = r.info.pages[0];
    EXPECT_EQ(r.seams.made_geometry.box,
              geo::drawn_text_box_rect(page, geo::drawn_box(page, {100, 700}, {300, 500}), "t", 12, 1));
    // A callout: the knee halfway between the box's nearer side and the tip.
    commit({.kind = K::Callout, .text = "c", .page = 0, .point = {300, 600}, .tip = {50, 400}});
    EXPECT_EQ(r.seams.made_tool, tool::kCallout);
    const auto box = geo::text_box_rect({300, 600}, "c", 0, 10);
    // The tip at x 50 is left of the box, so the left side is the nearer one. With the left side
    // at 300 the knee's x is (300 + 50) / 2 = 175.
    const double left = std::min(box[0], box[2]);
    EXPECT_EQ(r.seams.made_geometry.box, box);
    EXPECT_DOUBLE_EQ(r.seams.made_geometry.knee[0], (left + 50) / 2);
    // One row at 10 points is 10 × 1.2 + 6 = 18 high, so the box runs from 582 to 600 and the knee
    // sits at 591.
    EXPECT_DOUBLE_EQ(r.seams.made_geometry.knee[1], (box[1] + box[3]) / 2);
    EXPECT_EQ(r.seams.made_geometry.tip, (std::array<double, 2>{50, 400}));
    EXPECT_EQ(r.seams.made_geometry.font_size, 10);
    // Inserted text: the caret's box hangs below the anchor.
    commit({.kind = K::InsertedText, .text = "ins", .page = 0, .point = {200, 300}, .caret_size = 8});
    EXPECT_EQ(r.seams.made_tool, tool::kCaret);
    // The caret size of 8 gives a square centred on x 200, from 196 to 204, with its top at the
    // anchor's y of 300 and its bottom at 292.
    EXPECT_EQ(r.seams.made_geometry.box, (std::array<double, 4>{196, 292, 204, 300}));
    // Editing a comment changes its contents and creates nothing.
    commit({.kind = K::EditComment, .text = "new words \t", .page = 0, .point = {100, 700}, .comment = 3});
    // Still 255: new_comment was not called, and the edit below was built by the commit itself.
    EXPECT_EQ(r.seams.made_tool, 255);
    EXPECT_FALSE(r.a.comments.return_to_select);
    ASSERT_TRUE(r.a.pending_edit);
    const auto* e = std::get_if<ed::EditComment>(&r.a.pending_edit->value);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, "new words");
    EXPECT_EQ(e->target.page, 0u);
    EXPECT_EQ(e->target.index, 3u);
}

// The composer aims at its comment, not at a place in the page's list: a comment deleted or
// brought back meanwhile moves it, and the post follows it; a comment gone or of another kind
// gets no text, the composer stays open with what was typed and the toast says why.
TEST(FrameOverlays, EditingACommentFollowsItWhenOthersComeAndGo) {
    using K = cv::Composer::Kind;
    Rig r;
    r.seams.commit = true;
    const auto annot = [](std::uint64_t index, std::string subtype, std::optional<std::string> nm,
                          ins::Rect rect) {
        ins::Annotation a;
        a.index = index;
        a.subtype = std::move(subtype);
        a.name = std::move(nm);
        a.rect = rect;
        return a;
    };
    const ins::Annotation square = annot(0, "Square", "sq", {10, 10, 50, 50});
    // Has no name, so it has to be recognised by its other properties after its index changes.
    const ins::Annotation line = annot(1, "Line", std::nullopt, {100, 100, 300, 120});
    const ins::Annotation reply = annot(2, "Text", "state", {0, 0, 0, 0});
    r.info.annotations = {square, line, reply};
    // Opened on the line while it was at index 1, with its identity taken then. It is copied into
    // the view for each case, because a successful commit clears the view's composer.
    const cv::Composer opened{.kind = K::EditComment, .text = "measured", .page = 0,
                              .point = {100, 120}, .comment = 1,
                              .identity = cv::CommentIdentity::of(line)};
    struct Case {
        const char* what;
        std::vector<ins::Annotation> now;
        // The index the edit must target, or nothing when the commit has to be refused.
        std::optional<std::uint64_t> posted;
    };
    auto at = [](ins::Annotation a, std::uint64_t i) {
        a.index = i;
        return a;
    };
    // The line starts at index 1, moves to 0 when the square goes and to 2 when a circle comes in
    // front. In the last two cases index 1 is still occupied, by the reply or by an Ink with the
    // same rectangle, so an index alone would put the text on the wrong comment.
    const std::vector<Case> cases = {
        {"unchanged", {square, line, reply}, 1},
        {"the square deleted", {at(line, 0), at(reply, 1)}, 0},
        {"a comment added before it", {annot(0, "Circle", "new", {1, 1, 2, 2}), at(square, 1),
                                       at(line, 2), at(reply, 3)}, 2},
        {"it was deleted", {square, at(reply, 1)}, std::nullopt},
        {"another kind in its place", {square, annot(1, "Ink", std::nullopt, line.rect), reply},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.info.annotations = c.now;
        r.a.pending_edit.reset();
        r.a.pending_notice.reset();
        r.a.composer = opened;
        // Called directly, without a harness step, so only the commit is under test and no drawing
        // takes part.
        cv::commit_composer(r.a, r.frame, r.seams);
        if (c.posted) {
            EXPECT_FALSE(r.a.composer);
            ASSERT_TRUE(r.a.pending_edit);
            const auto* e = std::get_if<ed::EditComment>(&r.a.pending_edit->value);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->text, "measured");
            EXPECT_EQ(e->target.index, *c.posted);
            EXPECT_FALSE(r.a.pending_notice);
        } else {
            EXPECT_FALSE(r.a.pending_edit) << "nothing is posted to whatever took its place";
            ASSERT_TRUE(r.a.composer);
            EXPECT_EQ(r.a.composer->text, "measured");
            ASSERT_TRUE(r.a.pending_notice);
            EXPECT_EQ(*r.a.pending_notice, cv::kCommentGone);
        }
    }
}

TEST(FrameOverlays, CommentBeingEditedStaysWhilePartlyInView) {
    Rig r;
    ins::Annotation a;
    a.index = 0;
    a.subtype = "Square";
    // The visible part ends at y 600, so the top 58 points of this comment show and the rest is
    // below.
    a.rect = {100, 150, 300, 250};  // screen y 542 to 642
    r.info.annotations.push_back(a);
    r.frame.visible = {{0, 0}, {800, 600}};
    // The anchor (the comment's top-left) is below the visible part; the comment reaches in.
    r.a.composer = cv::Composer{.kind = cv::Composer::Kind::EditComment, .text = "x", .page = 0,
                                .point = {100, 100}, .comment = 0};
    r.h->step();
    // The anchor is at screen y 692, out of view, so it is the comment's rectangle that keeps the
    // composer shown.
    EXPECT_FALSE(r.a.composer_off_screen);
    EXPECT_EQ(r.seams.composers_drawn, 1);
    // Scrolled wholly out of view: off screen, its text kept.
    r.info.annotations[0].rect = {100, 50, 300, 100};  // screen y 692 to 742
    r.h->step();
    EXPECT_TRUE(r.a.composer_off_screen);
    EXPECT_EQ(r.a.composer->text, "x");
    // Another kind with the anchor out of view is not shown either.
    r.a.composer->kind = cv::Composer::Kind::TextBox;
    // Brings the rectangle back into view, so only the changed kind can explain the result: for a
    // text box the anchor alone decides.
    r.info.annotations[0].rect = {100, 150, 300, 250};
    r.h->step();
    EXPECT_TRUE(r.a.composer_off_screen);
}

TEST(FrameOverlays, DefaultComposerCancelsOnEscape) {
    ins::DocInfo info = canvas_test::doc(1);
    cv::DocView v = canvas_test::view(info);
    cv::xform::PageXform xf;
    xf.screen = {{100, 0}, {712, 792}};
    xf.view_size = {612, 792};
    v.page_xforms = {{0, xf}};
    v.composer = cv::Composer{.kind = cv::Composer::Kind::StickyNote, .text = "", .page = 0, .point = {100, 700}};
    cv::OverlayFrame frame;
    frame.info = &info;
    frame.column = frame.visible = {{0, 0}, {800, 600}};
    // The callback refers to v and frame by reference. Both are declared before the harness and so
    // outlive it.
    tk::Harness h([&](tk::Ui& ui) {
        cv::frame_overlays(ui, v, frame, false, std::nullopt, cv::default_floating_seams());
    });
    // The composer has to be drawn once before the key is sent, so that Escape reaches an open
    // composer.
    h.step();
    ASSERT_TRUE(v.composer);
    h.key(tk::Key::Escape);
    h.step();
    EXPECT_FALSE(v.composer);
    // Cancelling closes the composer without posting an edit.
    EXPECT_FALSE(v.pending_edit);
}

}  // namespace

}  // namespace frame_test
