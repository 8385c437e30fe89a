// The comment composer with its real contents in the headless harness: the keys that post,
// break lines and cancel, when "Post" may be used, the keyboard focus, and each kind's posted
// edit by value.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>

#include "canvas/view_fixtures.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/frame_overlays.hpp"
#include "quorvant_ui/tools/page/frame_overlays.hpp"
#include "quorvant_ui/tools/comments/composer.hpp"
#include "quorvant_ui/tools/comments/geometry.hpp"
#include "quorvant_ui/tools/comments/state.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"

namespace composer_test {

namespace {

namespace cv = quorvant_ui::canvas;
namespace tk = quorvant_toolkit;
namespace ins = quorvant_render::inspect;
namespace ed = quorvant_engine::edit;
namespace an = quorvant_annot;
namespace geo = quorvant_ui::tools::comments::geometry;
using quorvant_ui::tools::comments::CommentPrefs;
using quorvant_ui::tools::comments::CommentTool;
using K = cv::Composer::Kind;

// One document of two pages on screen at (100, 0), the first unturned, the second with
// /Rotate 90, and the real composer.
struct Rig {
    // Declared before view because members are initialised in declaration order and view is built
    // from info.
    ins::DocInfo info = canvas_test::doc(1);
    cv::DocView view = canvas_test::view(info);
    cv::OverlayFrame frame;
    CommentPrefs prefs;
    // Declared last, so it is destroyed first, while the members its frame callback uses still
    // exist. The callback holds this, so a Rig must stay where it was built.
    std::unique_ptr<tk::Harness> h;

    Rig() {
        info.pages.push_back(canvas_test::page(612, 792, 90));
        prefs.author = "Ada";
        // Each tool gets its own colour, which lets a test tell from a posted edit whose style was
        // applied. The null entry in each row leaves the optional second field unset.
        prefs.styles = {{CommentTool::Note, std::nullopt, {0.2, 0.4, 0.6}, 0.5, 1},
                        {CommentTool::Replace, std::nullopt, {1, 0, 0}, 1, 1},
                        {CommentTool::Caret, std::nullopt, {0, 0, 1}, 0.8, 1}};
        frame.info = &info;
        frame.prefs = &prefs;
        frame.column = frame.visible = {{0, 0}, {800, 600}};
        for (ins::PageIndex p : {0u, 1u}) {
            cv::xform::PageXform xf;
            // The quarter turn swaps the sides: page 1 is 792 wide (892 - 100) and 612 high on
            // screen. Both pages share the origin (100, 0) at one pixel per point, so user x 100
            // on page 0 lands at screen x 200.
            xf.screen = p == 0 ? tk::Rect{{100, 0}, {712, 792}} : tk::Rect{{100, 0}, {892, 612}};
            xf.view_size = p == 0 ? tk::Vec2{612, 792} : tk::Vec2{792, 612};
            xf.page_index = p;
            view.page_xforms.push_back({p, xf});
        }
        h = std::make_unique<tk::Harness>([this](tk::Ui& ui) {
            cv::frame_overlays(ui, view, frame, false, std::nullopt, cv::default_floating_seams());
        });
    }
    // Opens a composer and runs the frame in which its field takes the keyboard.
    void open(cv::Composer c) {
        // Replaces whatever composer was open, so one Rig can serve several in a row.
        view.composer = std::move(c);
        h->step();
        h->step();
    }
    // Null both when nothing was posted and when the pending edit is of another type, such as
    // ReplaceText or EditComment. The pointer refers into view.pending_edit and dangles once that
    // is reset or replaced, so read it before the next post.
    const an::NewAnnotation* added() const {
        if (!view.pending_edit) return nullptr;
        const auto* add = std::get_if<ed::AddAnnotation>(&view.pending_edit->value);
        return add ? &add->annotation : nullptr;
    }
};

TEST(Composer, EnterKeysPostBreakTheLineOrDoNothing) {
    const tk::Modifiers ctrl = tk::Modifiers::command_only();
    // Only the command modifier on its own posts. Adding Shift or Alt neither posts nor breaks the
    // line, so "note" stays unchanged.
    struct Row {
        const char* name;
        tk::Modifiers mods;
        bool posts;
        const char* text_after;  // when it does not post
    } rows[] = {
        {"Enter", {}, false, "note\n"},
        {"Ctrl+Enter", ctrl, true, ""},
        {"Shift+Ctrl+Enter", ctrl.plus(tk::Modifiers::shift_only()), false, "note"},
        {"Alt+Ctrl+Enter", ctrl.plus(tk::Modifiers::alt_only()), false, "note"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.open({.kind = K::StickyNote, .text = "note", .page = 0, .point = {100, 700}});
        // Puts the text cursor behind "note", so that a line break from plain Enter gives exactly
        // "note\n".
        r.h->key(tk::Key::End);
        r.h->key(tk::Key::Enter, row.mods);
        r.h->step();
        if (row.posts) {
            EXPECT_FALSE(r.view.composer);
            ASSERT_NE(r.added(), nullptr);
            EXPECT_EQ(r.added()->contents, "note");
        } else {
            ASSERT_TRUE(r.view.composer);
            EXPECT_EQ(r.view.composer->text, row.text_after);
            EXPECT_FALSE(r.view.pending_edit);
        }
    }
}

TEST(Composer, SubmitKeyWithEnterSubmitsTakesAPlainEnterOnlyWhileFocused) {
    // The frame callback captures these by reference: changing with_flag takes effect in the next
    // step, and result holds the answer of the latest frame only.
    bool with_flag = false, result = false;
    std::string text;
    tk::Id field;
    tk::Harness h([&](tk::Ui& ui) {
        // Must name the same field as id_salt("reply") below, since submit_key looks at the focus
        // of this id. The comparison with the accessibility node's id checks that they agree.
        field = ui.make_id("reply");
        // Runs before the field is shown, so it can take the Enter press out of the input first.
        // In the other order the field would already have added a line break to text.
        result = quorvant_ui::tools::comments::composer::submit_key(ui.ctx(), field, with_flag);
        tk::TextEdit::multi_line(text).id_salt("reply").label("Reply").show(ui);
    });
    h.step();
    h.key(tk::Key::Enter, tk::Modifiers::command_only());
    h.step();
    EXPECT_FALSE(result) << "not focused";
    EXPECT_EQ(h.get(tk::Role::TextField, "Reply").id, field);
    // Focus is given directly and a frame is run before the flag changes, so the plain Enter that
    // follows meets a focused field.
    h.ctx().request_focus(field);
    h.step();
    with_flag = true;
    h.key(tk::Key::Enter);
    h.step();
    EXPECT_TRUE(result);
    EXPECT_EQ(text, "") << "the press is taken from the field";
    // The flag is still set, yet Shift+Enter is not a submit: the press passes through to the
    // field and adds the line break.
    h.key(tk::Key::Enter, tk::Modifiers::shift_only());
    h.step();
    EXPECT_FALSE(result);
    EXPECT_EQ(text, "\n");
}

TEST(Composer, PostNeedsTextExceptWhenEditingAComment) {
    // White space alone counts as no text for a new note, while " x" is enough. An existing
    // comment may be emptied, so EditComment is postable with "" and " \n" alike.
    struct Row {
        K kind;
        const char* text;
        bool postable;
    } rows[] = {
        {K::StickyNote, "", false},
        {K::StickyNote, "  \n\t ", false},
        {K::TextBox, " x", true},
        {K::EditComment, "", true},
        {K::EditComment, " \n", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("text '") + row.text + "'");
        Rig r;
        r.open({.kind = row.kind, .text = row.text, .page = 0, .point = {100, 700}, .comment = 0});
        // Read before the key press, because a successful post clears view.composer and there
        // would be nothing left to dereference.
        EXPECT_EQ(quorvant_ui::tools::comments::composer::can_post(*r.view.composer), row.postable);
        r.h->key(tk::Key::Enter, tk::Modifiers::command_only());
        r.h->step();
        EXPECT_EQ(!r.view.composer, row.postable) << "Ctrl+Enter posts only what Post would";
        EXPECT_EQ(static_cast<bool>(r.view.pending_edit), row.postable);
    }
}

// Both ways out are tried on the same Rig. The edit is checked once at the end, which covers both
// since nothing resets it in between.
TEST(Composer, EscapeAnywhereAndCancelDropTheText) {
    Rig r;
    r.open({.kind = K::Callout, .text = "draft", .page = 0, .point = {200, 700}, .tip = {100, 600}});
    r.h->key(tk::Key::Escape);
    r.h->step();
    EXPECT_FALSE(r.view.composer);
    r.open({.kind = K::Callout, .text = "draft", .page = 0, .point = {200, 700}, .tip = {100, 600}});
    r.h->click_node(tk::Role::Button, "Cancel");
    r.h->step();
    EXPECT_FALSE(r.view.composer);
    EXPECT_FALSE(r.view.pending_edit);
}

TEST(Composer, ShowsAuthorTitleAndHintAndTakesTheKeyboardAgainAfterScrolling) {
    Rig r;
    r.open({.kind = K::InsertedText, .text = "", .page = 0, .point = {100, 700}, .caret_size = 10});
    EXPECT_NO_THROW(r.h->get(tk::Role::Label, "Ada"));
    EXPECT_NO_THROW(r.h->get(tk::Role::Label, "Inserted text"));
    const tk::AccessNode& field = r.h->get(tk::Role::TextField, "Text to insert");
    EXPECT_TRUE(r.h->ctx().has_focus(field.id));
    // 12 points right of the anchor's screen position (user x 100 → screen 200), as wide as
    // the content plus its margins.
    const tk::AccessNode& card = r.h->get(tk::Role::Group, "Inserted text");
    EXPECT_FLOAT_EQ(card.bounds.min.x, 212);
    EXPECT_FLOAT_EQ(card.bounds.width(), 260 + 24);
    r.h->type("abc");
    r.h->step();
    // Scrolled away: hidden, focus given up; back: shown with its text and focus.
    r.view.page_xforms.clear();
    // Drops the focus by hand, so the focus found after the return must have been requested again
    // by the composer. Its focus flag, checked below, carries that request while the card is
    // hidden.
    r.h->ctx().clear_focus();
    r.h->step();
    EXPECT_TRUE(r.view.composer_off_screen);
    EXPECT_TRUE(r.view.composer->focus);
    // A second Rig is built only for its page transforms, which equal those cleared above, so the
    // page comes back in the same place.
    Rig fresh;
    r.view.page_xforms = fresh.view.page_xforms;
    r.h->step();
    r.h->step();
    EXPECT_EQ(r.view.composer->text, "abc");
    EXPECT_TRUE(r.h->ctx().has_focus(r.h->get(tk::Role::TextField, "Text to insert").id));
}

TEST(Composer, EachKindPostsItsEditByValue) {
    Rig r;
    // Clears the edit and the return_to_select flag first, so the checks after each call see only
    // what this post produced. The false expected after EditComment depends on this.
    const auto post = [&](cv::Composer c) {
        r.view.pending_edit.reset();
        r.view.comments.return_to_select = false;
        r.open(std::move(c));
        r.h->key(tk::Key::Enter, tk::Modifiers::command_only());
        r.h->step();
        EXPECT_FALSE(r.view.composer);
    };

    // A sticky note at the anchor with the note tool's style and the author.
    post({.kind = K::StickyNote, .text = "  Looks good \n", .page = 0, .point = {100, 700}});
    ASSERT_NE(r.added(), nullptr);
    EXPECT_EQ(r.added()->page, 0u);
    EXPECT_EQ(r.added()->shape, an::Shape(an::shape::Note{an::NoteIcon::Comment, {100, 700}}));
    // Only the end is trimmed: the space and line break after "good" go, the two leading spaces
    // stay.
    EXPECT_EQ(r.added()->contents, "  Looks good");
    EXPECT_EQ(r.added()->author, "Ada");
    EXPECT_EQ(r.added()->color, (an::Rgb{0.2, 0.4, 0.6}));
    EXPECT_EQ(r.added()->opacity, 0.5);
    EXPECT_TRUE(r.view.comments.return_to_select);

    // On the turned page a text box is laid out for the turn; a callout as if unturned.
    post({.kind = K::TextBox, .text = "turned", .page = 1, .point = {100, 300}});
    ASSERT_NE(r.added(), nullptr);
    const auto* box = std::get_if<an::shape::TextBox>(&r.added()->shape);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->rect, geo::text_box_rect({100, 300}, "turned", 90, 12));
    // Makes sure the turn changes the rectangle at all. If both layouts were equal, the check
    // above would also pass for code that ignores the rotation.
    EXPECT_NE(box->rect, geo::text_box_rect({100, 300}, "turned", 0, 12));
    {
        // On screen the box starts at the click and extends to the right and downwards.
        quorvant_ui::tools::comments::state::PageCx pcx;
        pcx.page = 1;
        pcx.xf = r.view.page_xforms[1].second;
        pcx.info = &r.info;
        const tk::Vec2 at = pcx.to_screen({100, 300});
        // After the turn, the rectangle's lower left corner in user space need not be the upper
        // left on screen, so both corners are converted and the smaller and larger coordinates are
        // compared.
        const tk::Vec2 a = pcx.to_screen({box->rect[0], box->rect[1]});
        const tk::Vec2 b = pcx.to_screen({box->rect[2], box->rect[3]});
        EXPECT_NEAR(std::min(a.x, b.x), at.x, 0.5);
        EXPECT_NEAR(std::min(a.y, b.y), at.y, 0.5);
        EXPECT_GT(std::max(a.x, b.x), at.x + 20);
        EXPECT_GT(std::max(a.y, b.y), at.y + 5);
    }
    EXPECT_EQ(box->font_size, 12);
    EXPECT_TRUE(r.view.comments.return_to_select);

    // A callout whose tip lies under the box's middle: the knee halfway to the middle.
    const auto callout_box = geo::text_box_rect({100, 300}, "c", 0, 10);
    // The expected box is worked out before posting, because the tip is placed relative to its
    // middle.
    const double middle = (callout_box[0] + callout_box[2]) / 2;
    post({.kind = K::Callout, .text = "c", .page = 1, .point = {100, 300}, .tip = {middle - 1, 100}});
    ASSERT_NE(r.added(), nullptr);
    const auto* callout = std::get_if<an::shape::Callout>(&r.added()->shape);
    ASSERT_NE(callout, nullptr);
    EXPECT_EQ(callout->rect, callout_box);
    // With the tip at middle - 1, the knee's x is middle - 0.5. Its y is the box's mid-height, so
    // the last stretch to the box runs level.
    EXPECT_DOUBLE_EQ(callout->knee.first, (middle + middle - 1) / 2);
    EXPECT_DOUBLE_EQ(callout->knee.second, (callout_box[1] + callout_box[3]) / 2);
    EXPECT_EQ(callout->tip, (an::Point{middle - 1, 100}));
    EXPECT_EQ(callout->ending, an::LineEnding::OpenArrow);
    EXPECT_EQ(callout->font_size, 10);

    // Inserted text: the caret hangs below the anchor, the caret tool's style.
    post({.kind = K::InsertedText, .text = "ins", .page = 0, .point = {200, 300}, .caret_size = 8});
    ASSERT_NE(r.added(), nullptr);
    // With size 8 the caret is centred on x 200, from 196 to 204, and reaches from 292 up to the
    // anchor's y of 300.
    EXPECT_EQ(r.added()->shape, an::Shape(an::shape::Caret{{196, 292, 204, 300}}));
    EXPECT_EQ(r.added()->color, (an::Rgb{0, 0, 1}));

    // Replacement text: the strike-out in the Replace tool's look, the caret in the caret's.
    r.view.replace_quads = {{10, 20, 30, 20, 10, 10, 30, 10}};
    // The quads are set before posting, as a replacement also needs the text it strikes out. The
    // result is a ReplaceText edit, so added() would return null and the variant is read directly.
    post({.kind = K::ReplaceText, .text = "new", .page = 0, .point = {30, 720}});
    ASSERT_TRUE(r.view.pending_edit);
    const auto* rep = std::get_if<ed::ReplaceText>(&r.view.pending_edit->value);
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->record.author, "Ada");
    EXPECT_EQ(rep->record.strike_style.color, (an::Rgb{1, 0, 0}));
    // One edit carries two styles: the strike-out is red from the Replace entry, the caret blue at
    // opacity 0.8 from the Caret entry.
    EXPECT_EQ(rep->record.caret_style.color, (an::Rgb{0, 0, 1}));
    EXPECT_EQ(rep->record.caret_style.opacity, 0.8);
    EXPECT_EQ(r.view.pending_edit->label().text, "Replace text");

    // Editing a comment's text may clear it and leaves the tool alone.
    post({.kind = K::EditComment, .text = " \n", .page = 0, .point = {100, 700}, .comment = 2});
    ASSERT_TRUE(r.view.pending_edit);
    const auto* edit = std::get_if<ed::EditComment>(&r.view.pending_edit->value);
    ASSERT_NE(edit, nullptr);
    // The same trimming turns " \n" into an empty text, which is still posted for this kind.
    EXPECT_EQ(edit->text, "");
    EXPECT_EQ(edit->target.index, 2u);
    EXPECT_FALSE(r.view.comments.return_to_select);
}

}  // namespace

}  // namespace composer_test
