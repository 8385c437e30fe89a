// The pointer on the widgets of a real form (qpdf/form-document-defaults.pdf, read by the
// engine, shown in a real view): which widget is hit, the cursor and tooltip there, and what a
// press or a click leaves in the view.

#include <gtest/gtest.h>

#include <variant>

#include "forms_window.hpp"
#include "quorvant_engine/edit.hpp"

namespace page_input_test {

namespace {

using namespace forms_test;
namespace ed = quorvant_engine::edit;
using quorvant_forms::FieldKind;
using tk::CursorIcon;

constexpr const char* kForm = "qpdf/form-document-defaults.pdf";

// Owns the window and everything the facts handed to page_input refer to. The Window is settled by
// the time the constructor body runs, so page_xforms describes a drawn frame. If page 0 were not
// among the pages shown, xf would keep its default value and no point computed from it would mean
// anything.
struct Page {
    Window w{kForm};
    quorvant_ui::canvas::xform::PageXform xf;
    std::vector<fu::Transition> moves;

    Page() {
        for (const auto& [p, x] : w.view().page_xforms)
            if (p == 0) xf = x;
    }
    // Takes the field itself, not its name, so a test can measure an altered copy as well as the
    // document's own field. The page index is fixed at 0, whatever the widget's own page says.
    tk::Rect rect_of(const fu::Field& f, std::size_t widget = 0) {
        const auto& r = f.widgets.at(widget).rect;
        return xf.user_rect(w.doc().info.pages, 0,
                            {static_cast<float>(r[0]), static_cast<float>(r[1]),
                             static_cast<float>(r[2]), static_cast<float>(r[3])});
    }
    // Facts for a pointer resting at p. Press and click flags keep their defaults, so a test sets
    // those it needs. The facts hold a pointer to xf and must not outlive this Page.
    fu::PageFacts at(tk::Vec2 p, bool may_fill = true) {
        fu::PageFacts f;
        f.xf = &xf;
        f.pages = w.doc().info.pages;
        f.hover = p;
        f.transitions = moves;
        f.may_fill = may_fill;
        return f;
    }
    // A completed click in one frame.
    fu::PageFacts click(tk::Vec2 p, bool may_fill = true) {
        // Set before at() reads moves; the other way round, the facts would carry the transitions
        // of the previous call.
        moves = {{true, p}, {false, p}};
        fu::PageFacts f = at(p, may_fill);
        f.clicked = true;
        return f;
    }
};

TEST(FormPageInput, HitTestCursorAndTooltip) {
    // Stands before Page, because building its Window already reads the form from the corpus.
    QV_REQUIRE_CORPUS();
    Page pg;
    ASSERT_TRUE(pg.xf.screen.width() > 0) << "page 1 is shown";
    const fu::Fields real = pg.w.fields();
    // Measured once on the real fields. The variants below change flags, tooltips and pages but no
    // rectangle, so the same two points serve every row.
    const tk::Rect text = pg.rect_of(pg.w.field("Text Box 1"));
    const tk::Rect box = pg.rect_of(pg.w.field("Check Box 1"));

    // Variants of the real fields: a tooltip, a read-only copy, a hidden one, one on no page.
    fu::Fields tipped = real;
    fu::Fields read_only = real;
    fu::Fields hidden = real;
    fu::Fields unplaced = real;
    // The outer spaces show that the answer carries the tooltip exactly as the field has it; the
    // blank variant below holds nothing but white space and must give no tooltip at all.
    for (auto& f : tipped)
        if (f.name == "Text Box 1") f.tooltip = "  Your name  ";
    for (auto& f : read_only)
        if (f.name == "Check Box 1") f.flags |= fu::flag::kReadOnly;
    for (auto& f : hidden)
        if (f.name == "Check Box 1") f.widgets[0].hidden = true;
    for (auto& f : unplaced)
        if (f.name == "Check Box 1") f.widgets[0].page.reset();
    fu::Fields blank_tip = real;
    for (auto& f : blank_tip)
        if (f.name == "Text Box 1") f.tooltip = " \t ";

    // One pointer position over one variant of the fields, with the answer expected there. An
    // empty cursor or tooltip means that page_input must leave it unset.
    struct Row {
        const char* name;
        const fu::Fields* fields;
        tk::Vec2 at;
        bool may_fill;
        fu::Hit hit;
        std::optional<CursorIcon> cursor;
        std::optional<std::string> tooltip;
    };
    // Screen y grows downwards, so this is 3 units inside the lower left corner of the page. The
    // point after it lies level with the page but 5 units to its left.
    const tk::Vec2 blank{pg.xf.screen.min.x + 3, pg.xf.screen.max.y - 3};
    const tk::Vec2 outside{pg.xf.screen.min.x - 5, pg.xf.screen.min.y + 5};
    // A widget under a resting pointer is Hovering even when it cannot be filled; the NotAllowed
    // cursor alone tells the difference. The hidden and the unplaced check box are tried at the
    // very point where the real one is hit, so None there comes from the widget's state and not
    // from its position.
    const Row rows[] = {
        {"off the page", &real, outside, true, fu::Hit::None, {}, {}},
        {"on the page, no widget", &real, blank, true, fu::Hit::None, {}, {}},
        {"a text field", &real, text.center(), true, fu::Hit::Hovering, CursorIcon::Text, {}},
        {"the widget's corner counts", &real, text.min, true, fu::Hit::Hovering, CursorIcon::Text, {}},
        {"a check box", &real, box.center(), true, fu::Hit::Hovering, CursorIcon::PointingHand, {}},
        {"filling not allowed", &real, text.center(), false, fu::Hit::Hovering, CursorIcon::NotAllowed, {}},
        {"a read-only field", &read_only, box.center(), true, fu::Hit::Hovering, CursorIcon::NotAllowed, {}},
        {"a hidden widget is never hit", &hidden, box.center(), true, fu::Hit::None, {}, {}},
        {"nor one without a page", &unplaced, box.center(), true, fu::Hit::None, {}, {}},
        {"the untrimmed tooltip", &tipped, text.center(), true, fu::Hit::Hovering, CursorIcon::Text, "  Your name  "},
        {"a blank tooltip shows nothing", &blank_tip, text.center(), true, fu::Hit::Hovering, CursorIcon::Text, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Without transitions each row is a pure hover, with no press that could open an editor.
        pg.moves.clear();
        const fu::PageAnswer a = fu::page_input(pg.w.view(), *r.fields, pg.at(r.at, r.may_fill));
        EXPECT_EQ(a.hit, r.hit);
        EXPECT_EQ(a.cursor, r.cursor);
        EXPECT_EQ(a.tooltip, r.tooltip);
    }
}

TEST(FormPageInput, OverlappingWidgetsGoToTheFirstField) {
    QV_REQUIRE_CORPUS();
    Page pg;
    // Check Box 3 moved over Check Box 1: the field that comes first in field order wins.
    fu::Fields fields = pg.w.fields();
    // A Check Box 3 that is not found leaves third at 0 and fails the assertion below. That
    // assertion also guards the rotation further down, which needs first before third: with the
    // boxes at 0 and 2, the order 1, 2, 3 becomes 3, 1, 2.
    std::size_t first = 0, third = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == "Check Box 1") first = i;
        if (fields[i].name == "Check Box 3") third = i;
    }
    ASSERT_LT(first, third);
    // With equal rectangles the click lies inside both widgets, which leaves field order as the
    // thing that decides.
    fields[third].widgets[0].rect = fields[first].widgets[0].rect;
    const tk::Vec2 p = pg.rect_of(fields[first]).center();
    fu::page_input(pg.w.view(), fields, pg.click(p));
    ASSERT_TRUE(pg.w.view().forms.focus);
    EXPECT_EQ(pg.w.view().forms.focus->field_name, "Check Box 1");

    // Moved to the front of the list, Check Box 3 wins instead.
    std::rotate(fields.begin() + static_cast<std::ptrdiff_t>(first), fields.begin() + static_cast<std::ptrdiff_t>(third),
                fields.begin() + static_cast<std::ptrdiff_t>(third) + 1);
    // Drops the focus left by the first click, so the second starts from the same state and its
    // result depends on the new order alone.
    pg.w.view().forms = {};
    fu::page_input(pg.w.view(), fields, pg.click(p));
    ASSERT_TRUE(pg.w.view().forms.focus);
    EXPECT_EQ(pg.w.view().forms.focus->field_name, "Check Box 3");
}

TEST(FormPageInput, APressOpensATextEditorAtOnceAndTheClickOnlyAsksForTheKeyboard) {
    QV_REQUIRE_CORPUS();
    Page pg;
    // A reference into the view: it shows what page_input writes, and assigning to it resets the
    // view's own form state.
    auto& forms = pg.w.view().forms;
    const fu::Fields& fields = pg.w.fields();
    // Off the centre by 3, so that the caret check below tells the pointer's position from the
    // middle of the widget.
    const tk::Vec2 p = pg.rect_of(pg.w.field("Text Box 1")).center() + tk::Vec2{3, 0};

    // The press alone, with neither a release nor the clicked flag: the editor has to open before
    // the click is complete.
    pg.moves = {{true, p}};
    fu::PageFacts press = pg.at(p);
    press.primary_down_on_page = true;
    EXPECT_EQ(fu::page_input(pg.w.view(), fields, press).hit, fu::Hit::Taken);
    ASSERT_TRUE(forms.focus);
    EXPECT_EQ(forms.focus->field_name, "Text Box 1");
    EXPECT_EQ(forms.focus->caret_at, p);
    EXPECT_TRUE(forms.pressing);

    // The release that completes the click: the editor is there already, it takes the keys.
    forms.focus->wants_focus = false;
    // Marks this editor. One opened anew would not carry this text, and wants_focus, cleared just
    // above, can be true afterwards only if the release set it.
    forms.focus->text = "typed";
    pg.moves = {{false, p}};
    fu::PageFacts release = pg.at(p);
    release.clicked = true;
    EXPECT_EQ(fu::page_input(pg.w.view(), fields, release).hit, fu::Hit::Taken);
    ASSERT_TRUE(forms.focus);
    EXPECT_TRUE(forms.focus->wants_focus);
    EXPECT_EQ(forms.focus->text, "typed") << "the same editor, not a new one";

    // A press on the other text field commits the typing first.
    forms = {};
    // The pending edit lives in the view and not in forms, so clearing forms does not remove it;
    // an edit left here would pass for the one expected below.
    pg.w.view().pending_edit.reset();
    forms.focus = fu::open_focus(pg.w.field("Check Box 2"), 0);
    const fu::Field& text = pg.w.field("Text Box 1");
    forms.focus = fu::open_focus(text, 0);
    forms.focus->text = "new text";
    // The field name matches the pressed field but the widget index does not, 5 against 0, so the
    // press counts as leaving the editor: its text is committed and a new focus opens on widget 0.
    forms.focus->widget = 5;  // elsewhere in the field: not this widget
    pg.moves = {{true, p}};
    fu::page_input(pg.w.view(), fields, press);
    ASSERT_TRUE(pg.w.view().pending_edit);
    const auto* fill = std::get_if<ed::FillIn>(&pg.w.view().pending_edit->value);
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->field, "Text Box 1");
    ASSERT_TRUE(forms.committed);
    EXPECT_EQ(forms.committed->text, "new text");
    ASSERT_TRUE(forms.focus);
    EXPECT_EQ(forms.focus->widget, 0u);
}

// Sends the same click at the same place while the kind, the permission and the read-only state
// vary, and checks which request, notice or focus is left in the view.
TEST(FormPageInput, WhatAClickDoesByFieldKind) {
    QV_REQUIRE_CORPUS();
    Page pg;
    const fu::Fields real = pg.w.fields();
    // The real check box's place, worn by fields of every other kind.
    auto as_kind = [&](FieldKind kind) {
        // Each call starts from a fresh copy of the real fields, so no case sees the changes of
        // another. The rectangle stays, which keeps p on the widget for every kind.
        fu::Fields out = real;
        for (auto& f : out) {
            if (f.name != "Check Box 1") continue;
            f.kind = kind;
            if (kind == FieldKind::PushButton) f.button = quorvant_forms::af::ButtonAction{
                quorvant_forms::af::ButtonAction::Named{"NextPage"}};
            if (kind == FieldKind::List || kind == FieldKind::Combo)
                f.options = {{"a", "A"}, {"b", "B"}};
        }
        return out;
    };
    const tk::Vec2 p = pg.rect_of(pg.w.field("Check Box 1")).center();
    auto& view = pg.w.view();

    // Focus, notices and the toggle and button requests are all kept in forms, so it is cleared
    // before a case that must not see the last one's result. sign_field_request and pending_edit
    // lie outside it and need their own reset.
    view.forms = {};
    fu::page_input(view, real, pg.click(p));
    ASSERT_TRUE(view.forms.focus);
    EXPECT_TRUE(view.forms.toggle_requested) << "a check box asks the editors to toggle";
    // The click leaves a request and no edit; page_input does not change the value itself.
    EXPECT_FALSE(view.pending_edit);

    view.forms = {};
    fu::page_input(view, real, pg.click(p, false));
    EXPECT_EQ(view.forms.field_notice, (fu::FieldNotice{fu::FieldNotice::Kind::FillingNotAllowed, {}}));
    EXPECT_FALSE(view.forms.focus);

    view.forms = {};
    auto signature = as_kind(FieldKind::Signature);
    // The permission is tested before the kind: without it the signature field gives the same
    // notice as the check box and asks for no signing. The same click with permission then names
    // the field to sign.
    fu::page_input(view, signature, pg.click(p, false));
    EXPECT_EQ(view.forms.field_notice, (fu::FieldNotice{fu::FieldNotice::Kind::FillingNotAllowed, {}}))
        << "also on a signature field";
    EXPECT_FALSE(view.sign_field_request);
    fu::page_input(view, signature, pg.click(p));
    EXPECT_EQ(view.sign_field_request, "Check Box 1");
    view.sign_field_request.reset();

    view.forms = {};
    auto read_only = real;
    // Read-only is set here on the single widget, where the hover test sets the flag on the whole
    // field. The notice names the field, unlike the one for filling not allowed, whose name is
    // empty.
    for (auto& f : read_only)
        if (f.name == "Check Box 1") f.widgets[0].read_only = true;
    fu::page_input(view, read_only, pg.click(p));
    EXPECT_EQ(view.forms.field_notice, (fu::FieldNotice{fu::FieldNotice::Kind::ReadOnly, "Check Box 1"}));

    view.forms = {};
    auto button = as_kind(FieldKind::PushButton);
    fu::page_input(view, button, pg.click(p));
    ASSERT_TRUE(view.forms.pending_button);
    EXPECT_EQ(view.forms.pending_button->first, "Check Box 1");
    EXPECT_FALSE(view.forms.focus) << "a button takes no focus";
    // The same button without an action: the click is answered with a notice instead of a pending
    // button.
    for (auto& f : button) f.button.reset();
    view.forms = {};
    fu::page_input(view, button, pg.click(p));
    EXPECT_EQ(view.forms.field_notice, (fu::FieldNotice{fu::FieldNotice::Kind::NoAction, "Check Box 1"}));

    // A combo box keeps an open focus (its typing stays); a list box always commits and reopens.
    auto combo = as_kind(FieldKind::Combo);
    view.forms = {};
    view.forms.focus = fu::open_focus(combo[0], 0);
    for (const auto& f : combo)
        if (f.name == "Check Box 1") view.forms.focus = fu::open_focus(f, 0);
    // A marker that a reopened focus would lose. It survives the click on the combo box, while the
    // marker set for the list box below must be gone.
    view.forms.focus->text = "kept";
    fu::page_input(view, combo, pg.click(p));
    ASSERT_TRUE(view.forms.focus);
    EXPECT_EQ(view.forms.focus->text, "kept");
    auto list = as_kind(FieldKind::List);
    view.forms.focus->text = "dropped";
    fu::page_input(view, list, pg.click(p));
    ASSERT_TRUE(view.forms.focus);
    EXPECT_NE(view.forms.focus->text, "dropped");
}

TEST(FormPageInput, AListRowClickAfterTypingKeepsBoth) {
    QV_REQUIRE_CORPUS();
    Page pg;
    fu::Fields fields = pg.w.fields();
    for (auto& f : fields) {
        if (f.name != "Check Box 1") continue;
        f.kind = FieldKind::List;
        f.options = {{"a", "A"}, {"b", "B"}};
        f.widgets[0].list_rows.reset();
        // Moves the top edge and keeps the bottom, since y grows upwards in page units. The height
        // of exactly 40 is what the scale below relies on.
        f.widgets[0].rect[3] = f.widgets[0].rect[1] + 40;  // room for two rows
    }
    // Points into fields, so the list must not grow or be reordered while it is used. It is looked
    // up after the loop has set the new height, which rect_of then measures.
    const fu::Field* list = nullptr;
    for (const auto& f : fields)
        if (f.name == "Check Box 1") list = &f;
    auto& view = pg.w.view();
    view.forms.focus = fu::open_focus(pg.w.field("Text Box 1"), 0);
    view.forms.focus->text = "typed first";
    const tk::Rect r = pg.rect_of(*list);
    // The first row starts 2 units below the top edge.
    const float scale = r.height() / 40;
    fu::page_input(view, fields, pg.click({r.center().x, r.min.y + 4 * scale}));
    ASSERT_TRUE(view.pending_edit);
    const auto* batch = std::get_if<ed::Batch>(&view.pending_edit->value);
    ASSERT_TRUE(batch) << "one step for the typing and the row";
    EXPECT_EQ(batch->label, "Fill in Check Box 1");
    // The typing comes first and the row second, in the order the user made them.
    ASSERT_EQ(batch->edits.size(), 2u);
    EXPECT_EQ(std::get<ed::FillIn>(batch->edits[0].value).field, "Text Box 1");
    const auto& pick = std::get<ed::FillIn>(batch->edits[1].value);
    // The choice carries the option's value "a", the first of its pair, and not the label "A".
    EXPECT_EQ(pick.value, quorvant_forms::FieldValue(quorvant_forms::FieldValue::Choice{{"a"}}));

    // Without typing before it, the row is the edit alone; the same row again makes none.
    view.pending_edit.reset();
    view.forms = {};
    fu::page_input(view, fields, pg.click({r.center().x, r.min.y + 4 * scale}));
    ASSERT_TRUE(view.pending_edit);
    EXPECT_TRUE(std::holds_alternative<ed::FillIn>(view.pending_edit->value));
    view.pending_edit.reset();
    // The earlier choice was only left pending and never reached this copy of the fields, so the
    // value is set by hand before the row is clicked again.
    for (auto& f : fields)
        if (f.name == "Check Box 1") f.value = {"a"};
    fu::page_input(view, fields, pg.click({r.center().x, r.min.y + 4 * scale}));
    EXPECT_FALSE(view.pending_edit) << "the choice is unchanged";
}

}  // namespace

}  // namespace page_input_test
