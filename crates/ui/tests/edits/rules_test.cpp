// The rules of an applied edit: how much of the view it redraws (by edit kind, never by label),
// what it selects afterwards, and the text of its failure; then the same rules on real
// documents through apply_edit.

#include "edits_fixture.hpp"
#include "quorvant_testkit/corpus.hpp"

#include <map>
#include <set>
#include <utility>

namespace rules_test {

namespace {

using namespace edits_test;
using quorvant_ui::editing::Fields;
using quorvant_ui::editing::Refresh;
using quorvant_ui::editing::RefreshFacts;
using quorvant_ui::editing::WidgetPages;
namespace editing = quorvant_ui::editing;

// Expands the index pack into one value-initialised edit for each alternative of the variant, in
// the variant's order. A new kind of edit therefore joins the table without being listed here, as
// long as it can be built from empty braces.
template <std::size_t... I>
std::vector<ed::Edit> every_kind(std::index_sequence<I...>) {
    return {ed::Edit(std::variant_alternative_t<I, ed::Variant>{})...};
}

// The names have to match kind_name exactly. A kind in neither this set nor the next is expected
// to redraw the whole view: with 21 names here and 10 there, that is 66 of the 97.
const std::set<std::string_view> kOnePageKinds = {
    "AddAnnotation",  "DeleteComment",      "EditComment",       "Reply",
    "SetReviewState", "MoveComment",        "ReshapeComment",    "ResizeComment",
    "SetCommentStyle", "SetCommentFill",    "SetCommentFontSize", "SetCommentInfo",
    "EditTextLine",   "RewriteParagraph",   "EditImage",         "MoveObjects",
    "AddText",        "AddImage",           "UpdateAddedContent", "DeleteAddedContent",
    "ReplaceAddedImage"};
// These edits do not name their page. Which pages to redraw is worked out later by plan_refresh,
// from the fields that changed.
const std::set<std::string_view> kFormKinds = {
    "FillIn",         "ClearForm",       "AddField",       "ChangeFieldProperties",
    "SetButtonImage", "DuplicateField",  "DeleteField",    "SetFieldScript",
    "RunJavaScript",  "SetCalculationOrder"};

TEST(RefreshScope, EveryEditKindAsATable) {
    const auto edits = every_kind(std::make_index_sequence<ed::kEditKinds>{});
    // The fixed count makes a new kind fail here, so that whoever adds it decides which list it
    // belongs to; otherwise it would pass unnoticed as a whole-view edit.
    ASSERT_EQ(edits.size(), 97u);
    RefreshFacts same;  // known before, page count unchanged, no XFA
    same.pages_before = same.pages_after = 4;
    for (const auto& edit : edits) {
        const std::string_view kind = ed::kind_name(edit);
        SCOPED_TRACE(std::string(kind));
        // A default Refresh stands for the whole view, so a kind on neither list keeps it. The
        // page is 0 because the edits are value-initialised. AddAnnotation counts as a one-page
        // kind here through its default shape; with a stamp or picture shape it redraws
        // everything, as the next test shows.
        Refresh want;  // the whole view
        if (kOnePageKinds.contains(kind)) want = {Refresh::Kind::Page, 0};
        if (kFormKinds.contains(kind)) want = {Refresh::Kind::FormPages, 0};
        EXPECT_EQ(editing::refresh_scope(edit, same), want);
        EXPECT_EQ(editing::is_form_edit(edit), kFormKinds.contains(kind));

        // A form edit refreshes its pages only when nothing else about the document moved;
        // the one-page edits do not look at the facts at all.
        for (int changed = 0; changed < 4; ++changed) {
            // Each round starts from a fresh copy and alters one fact, so any one of the four has
            // to be enough by itself to widen a form edit to the whole view.
            RefreshFacts f = same;
            if (changed == 0) f.known_before = false;
            if (changed == 1) f.pages_after = 5;
            if (changed == 2) f.xfa_before = true;
            if (changed == 3) f.xfa_after = true;
            const Refresh got = editing::refresh_scope(edit, f);
            if (kOnePageKinds.contains(kind)) {
                EXPECT_EQ(got, (Refresh{Refresh::Kind::Page, 0}));
            } else {
                // This covers the form kinds and the whole-view kinds alike: no change in the
                // facts may narrow a refresh.
                EXPECT_EQ(got, Refresh{}) << "facts changed: " << changed;
            }
        }
    }
}

// Every label the one-page list names, mapped to the edit kind that carries it; the page the
// refresh names is the edit's own.
TEST(RefreshScope, TheLabelsOfTheOnePageListAndTheirPages) {
    auto note = [](quorvant_annot::Shape shape) {
        quorvant_annot::NewAnnotation a;
        a.shape = std::move(shape);
        a.page = 3;
        return ed::AddAnnotation{a};
    };
    // Everything here sits on page 3 and not 0, so a refresh that fell back to the default page
    // would fail.
    const ed::AnnotAddress at{3, 1};
    // The kind number alone picks the label: 0 moves, 1 rotates, 4 crops.
    auto image = [](std::uint8_t kind) {
        ed::EditImage x;
        x.change.kind = kind;
        x.page = 3;
        return x;
    };
    // The cast relies on the order of the ReviewState values: 0 to 4 must stay None, Accepted,
    // Rejected, Cancelled, Completed, or the labels in the table no longer match.
    auto state = [&](std::uint8_t s) {
        return ed::SetReviewState{"", at, static_cast<quorvant_annot::ReviewState>(s)};
    };
    // A list of pairs and not a map, because labels repeat: four kinds of edit share "Change
    // comment properties". The reverse happens too, as one object gives "Move object" and two give
    // "Move objects".
    const std::vector<std::pair<std::string, ed::Edit>> rows = {
        {"Add rectangle", note(quorvant_annot::shape::Square{})},
        {"Add text box", note(quorvant_annot::shape::TextBox{})},
        {"Add highlight", note(quorvant_annot::shape::Markup{})},
        {"Delete comment", ed::DeleteComment{at}},
        {"Edit comment", ed::EditComment{"x", at}},
        {"Reply", ed::Reply{"x", "me", at}},
        {"Set status None", state(0)},
        {"Set status Accepted", state(1)},
        {"Set status Rejected", state(2)},
        {"Set status Cancelled", state(3)},
        {"Set status Completed", state(4)},
        {"Move comment", ed::MoveComment{at, {1, 1}}},
        {"Reshape comment", ed::ReshapeComment{{}, at}},
        {"Resize comment", ed::ResizeComment{{}, at}},
        {"Change comment properties", ed::SetCommentStyle{{}, at}},
        {"Change comment properties", ed::SetCommentFill{{}, at}},
        {"Change comment properties", ed::SetCommentFontSize{at, 9}},
        {"Change comment properties", ed::SetCommentInfo{{}, {}, at, {}}},
        {"Edit text", ed::EditTextLine{"x", {3, 0}}},
        {"Edit text", ed::RewriteParagraph{{}, "x", {3, 2}}},
        {"Move image", image(0)},
        {"Rotate image", image(1)},
        {"Flip image", image(3)},
        {"Crop image", image(4)},
        {"Replace image", image(5)},
        {"Delete image", image(6)},
        {"Move object", ed::MoveObjects{{quorvant_edit::ObjectTarget::block(0)}, 3, {}}},
        {"Move objects", ed::MoveObjects{{quorvant_edit::ObjectTarget::block(0), quorvant_edit::ObjectTarget::image(1)}, 3, {}}},
        {"Add text", ed::AddText{{}, 3}},
        {"Add image", ed::AddImage{{}, "a.png", nullptr, 3}},
        {"Edit content", ed::UpdateAddedContent{{}, 3, 0}},
        {"Delete content", ed::DeleteAddedContent{3, 0}},
        {"Replace image", ed::ReplaceAddedImage{"a.png", nullptr, 3, 0}},
    };
    // Default facts will do for both tables: the one-page edits ignore them, and the rest redraw
    // the whole view whatever they say.
    RefreshFacts f;
    for (const auto& [label, edit] : rows) {
        SCOPED_TRACE(label);
        EXPECT_EQ(edit.label().text, label);
        EXPECT_EQ(editing::refresh_scope(edit, f), (Refresh{Refresh::Kind::Page, 3}));
    }

    // Not on the list: a stamp (either kind of stamp), and the structure tree's move, which
    // shares the object move's label but moves no page content.
    const std::vector<std::pair<std::string, ed::Edit>> whole = {
        {"Add stamp", note(quorvant_annot::shape::Stamp{})},
        {"Add stamp", note(quorvant_annot::shape::Picture{})},
        {"Add stamp", ed::AddPictureStamp{"s", {}, "", 3, {}}},
        {"Move object", ed::MoveTag{}},
    };
    for (const auto& [label, edit] : whole) {
        SCOPED_TRACE(label);
        EXPECT_EQ(edit.label().text, label);
        EXPECT_EQ(editing::refresh_scope(edit, f), Refresh{});
    }
}

TEST(RefreshScope, TheFormListByItsLabels) {
    const std::vector<std::pair<std::string_view, ed::Edit>> rows = {
        {"Fill in {name}", ed::FillIn{"a", {}}},
        {"Clear form", ed::ClearForm{}},
        {"Add field", ed::AddField{}},
        {"Change field properties", ed::ChangeFieldProperties{}},
        {"Set the image of {name}", ed::SetButtonImage{"a", nullptr}},
        {"Duplicate field", ed::DuplicateField{}},
        {"Delete field", ed::DeleteField{}},
        {"Edit script of {name}", ed::SetFieldScript{"a", "K", {}}},
        {"Run JavaScript", ed::RunJavaScript{}},
        {"Set calculation order", ed::SetCalculationOrder{}},
    };
    for (const auto& [label, edit] : rows) {
        SCOPED_TRACE(std::string(label));
        // Compares the label's template and not its finished text, in which the field's name would
        // have taken the place of {name}.
        EXPECT_EQ(edit.label().template_text, label);
        EXPECT_TRUE(editing::is_form_edit(edit));
    }
}

// pdfjs/form_two_pages.pdf has one text field on each page. A value changed on the second page
// redraws that page alone, and marks its widget; with an XFA report the whole view.
TEST(PlanRefresh, AFieldChangedOnTheSecondPageRedrawsThatPageOnly) {
    QV_REQUIRE_CORPUS();
    App a;
    const DocId id = a.open("form_two_pages.pdf",
                            quorvant_testkit::read_file(
                                (quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf")
                                    .string()));
    // Both the facts and the page numbers below rest on two pages, so the test stops here if the
    // file opens differently.
    ASSERT_EQ(a.pages(id), 2u);
    // The field lists stand in for the form library's until it reads this file's fields.
    Fields before(2), after;
    before[0].name = "first";
    before[1].name = "second";
    after = before;
    after[1].value = {"typed"};
    std::map<std::string, std::uint64_t> page_of = {{"first", 0}, {"second", 1}};
    // Pairs the fields by position and reports each one that is new or has another value. The size
    // check has to come first, or a longer second list would read past the end of the first. Both
    // names are in page_of; the [] lookup would silently place an unknown one on page 0.
    auto widget_pages = [&](const Fields& b, const Fields& x) -> std::optional<WidgetPages> {
        WidgetPages out;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (i >= b.size() || b[i].value != x[i].value) {
                out.emplace_back(x[i].name, page_of[x[i].name]);
            }
        }
        return out;
    };
    // The edit itself carries an empty value, so the page can only come from comparing the two
    // lists.
    const ed::Edit fill = ed::FillIn{"second", {}};
    RefreshFacts facts;
    facts.pages_before = facts.pages_after = a.pages(id);
    auto plan = editing::plan_refresh(fill, facts, before, after, widget_pages);
    EXPECT_FALSE(plan.whole);
    // "first" is equal in both lists and is skipped; "second" went from nothing to "typed", so its
    // page, 1, is the only one redrawn.
    EXPECT_EQ(plan.pages, std::set<std::uint64_t>{1});
    EXPECT_EQ(plan.widgets, (WidgetPages{{"second", 1}}));

    facts.xfa_after = true;
    plan = editing::plan_refresh(fill, facts, before, after, widget_pages);
    EXPECT_TRUE(plan.whole);
    // A whole redraw already covers every widget, so none is marked separately.
    EXPECT_TRUE(plan.widgets.empty());

    // Pages that cannot be told (the default until form filling lands) redraw everything.
    facts.xfa_after = false;
    // The facts are back to those of the first plan, so the missing answer alone forces the whole
    // view.
    plan = editing::plan_refresh(fill, facts, before, after,
                                 [](const Fields&, const Fields&) -> std::optional<WidgetPages> {
                                     return std::nullopt;
                                 });
    EXPECT_TRUE(plan.whole);
}

TEST(SelectionAfter, PageEditsSelectWhatTheyMade) {
    struct Row {
        const char* what;
        ed::Edit edit;
        std::uint64_t count;  // pages after the edit
        // No value means the selection is left as it was; an empty list means it is cleared.
        std::optional<std::vector<std::uint64_t>> want;
    };
    using V = std::vector<std::uint64_t>;
    // A move's target is a position in the document before the move. Taking pages 1 and 2 out
    // ahead of position 5 leaves 3, so they land on 3 and 4. A page named twice moves once. A
    // target past the end is held to it by the page count after the edit: a blank page at 99 with
    // 6 pages is page 5, and two copies placed at 9 with 7 pages start at 7 − 2 = 5.
    const Row rows[] = {
        {"delete", ed::DeletePages{{1, 2}}, 3, V{}},
        {"move 1, 2 of 5 to the end", ed::MovePages{{1, 2}, 5}, 5, V{3, 4}},
        {"move with a repeat", ed::MovePages{{1, 1, 2}, 0}, 5, V{0, 1}},
        {"move to the front", ed::MovePages{{3}, 0}, 5, V{0}},
        {"blank page", ed::InsertBlankPage{2}, 6, V{2}},
        {"blank page past the end", ed::InsertBlankPage{99}, 6, V{5}},
        {"duplicate placed", ed::DuplicatePages{5, {0, 1}}, 7, V{5, 6}},
        {"duplicate placed late", ed::DuplicatePages{9, {0, 1}}, 7, V{5, 6}},
        {"duplicate in place", ed::DuplicatePages{std::nullopt, {0}}, 6, std::nullopt},
        {"rotation", ed::RotatePages{{0}, 90}, 5, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(editing::selection_after(r.edit, r.count), r.want);
    }
}

// The page edits the engine carries out already, each from a fresh five-page document with
// page 0 selected; a refused one leaves the selection alone.
TEST(SelectionAfter, OnARealDocument) {
    struct Row {
        const char* what;
        ed::Edit edit;
        std::set<std::uint64_t> selected;
        std::vector<int> widths;  // empty: not checked
    };
    // Each page is told apart by its width, 600 for page 0 up to 604 for page 4, so the widths
    // show the order the engine really made and not just the selection the view computed.
    const Row rows[] = {
        {"move 1, 2 to the end", ed::MovePages{{1, 2}, 5}, {3, 4}, {600, 603, 604, 601, 602}},
        {"blank page", ed::InsertBlankPage{2}, {2}, {}},
        {"duplicate at the end", ed::DuplicatePages{5, {0, 1}}, {5, 6}, {600, 601, 602, 603, 604, 600, 601}},
        {"delete", ed::DeletePages{{3, 4}}, {}, {600, 601, 602}},
        {"rotate", ed::RotatePages{{0}, 90}, {0}, {}},
    };
    int served = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new application for every row keeps one edit from changing the document the next one
        // starts with.
        App a;
        const DocId id = a.open("five.pdf", pdf_with_pages(5));
        auto& view = a->docs[0];
        view.selected_pages = {0};
        const bool ok = a->apply_edit(r.edit);
        // The result has to agree with engine_serves both ways: an edit the engine should carry
        // out must not be refused, nor the reverse.
        EXPECT_EQ(ok, engine_serves(r.edit, 5));
        if (!ok) {
            EXPECT_EQ(view.selected_pages, std::set<std::uint64_t>{0});
            EXPECT_EQ(a.pages(id), 5u);
            continue;
        }
        ++served;
        // The rotation row expects {0} because an edit without a selection of its own keeps the
        // earlier one, while the deletion empties it.
        EXPECT_EQ(view.selected_pages, r.selected);
        // The view keeps its own page count, which has to follow the engine's after pages are
        // added or removed.
        EXPECT_EQ(view.page_count, a.pages(id));
        if (!r.widths.empty()) {
            EXPECT_EQ(a.widths(id), r.widths);
        }
    }
    // Without this the test would still pass if every row were refused, having checked no new
    // selection at all.
    EXPECT_GE(served, 1);
}

TEST(FailureText, TheObjectMoveSpeaksToUsers) {
    const ed::Edit move = ed::MoveObjects{{quorvant_edit::ObjectTarget::block(0), quorvant_edit::ObjectTarget::block(1)}, 0, {}};
    // Two of the engine's reasons have a sentence of their own; any other reason for an object
    // move, such as the missing content stream below, falls back to the general advice.
    EXPECT_EQ(editing::failure_text(move, "text used as a clipping path cannot be moved in a group"),
              "Text used as a clipping path cannot be moved with this selection.");
    EXPECT_EQ(editing::failure_text(move, "vertical text cannot be moved in a group"),
              "Vertical text cannot be moved with this selection.");
    EXPECT_EQ(editing::failure_text(move, "the page has no content stream"),
              "These objects could not be moved. Select them again and try a smaller move.");
    // The structure tree's move carries the same label and keeps the engine's text.
    EXPECT_EQ(editing::failure_text(ed::MoveTag{}, "no such element"), "no such element");
}

TEST(FailureText, ARefusedEditNamesItselfAndItsReason) {
    App a;
    EXPECT_FALSE(a->apply_edit(ed::RotatePages{{0}, 90})) << "no tab";
    // With no document open the edit is refused silently: it returns false and leaves no message.
    EXPECT_FALSE(a->toast);

    a.open("two.pdf", pdf_with_pages(2));
    // Not carried out by the engine yet: its own text stands behind the object move's.
    EXPECT_FALSE(a->apply_edit(ed::MoveObjects{{quorvant_edit::ObjectTarget::block(0), quorvant_edit::ObjectTarget::block(1)}, 1, {4, 4}}));
    // The message is the edit's label, " failed: " and the failure text. Two targets make the
    // label plural.
    EXPECT_EQ(a.toast(), "Move objects failed: These objects could not be moved. Select them "
                         "again and try a smaller move.");
    EXPECT_FALSE(a->apply_edit(ed::RotatePages{{7}, 90}));
    // Page 7 does not exist in a document of two pages. The reason is the engine's own wording, so
    // only the start is compared, and the length check below makes sure that some reason follows
    // it.
    EXPECT_TRUE(a.toast().starts_with("Rotate page failed: ")) << a.toast();
    EXPECT_GT(a.toast().size(), std::string("Rotate page failed: ").size());
}

TEST(CodePoint, FourUpperCaseDigitsAtLeast) {
    // Short values are padded with zeros, 41 to 0041 and E9 to 00E9, while 1F600 already has five
    // digits and keeps them all.
    EXPECT_EQ(editing::code_point(U'A'), "U+0041");
    EXPECT_EQ(editing::code_point(U'\u00e9'), "U+00E9");
    EXPECT_EQ(editing::code_point(U'\U0001F600'), "U+1F600");
    // U+00E9 needs two bytes: its upper bits, 3, go into C0 to give C3, and its lower six, 29,
    // into 80 to give A9. U+1F600 lies above FFFF and takes four.
    EXPECT_EQ(editing::utf8(U'\u00e9'), "\xC3\xA9");
    EXPECT_EQ(editing::utf8(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

}  // namespace

}  // namespace rules_test
