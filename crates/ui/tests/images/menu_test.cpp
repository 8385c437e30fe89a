// The page and comment context menus drawn headless and read from the accessibility tree:
// which menu shows, its entries in order with their separators and disabled states, and what
// a chosen entry asks for.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorvant_edit/testing/images.hpp"
#include "image_fakes.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/overlay_state.hpp"
#include "quorvant_ui/tools/page/page_menu.hpp"

namespace menu_test_file {

namespace {

namespace qt = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
namespace ed = quorvant_engine::edit;
namespace ri = quorvant_render::inspect;
using CA = quorvant_ui::tools::comments::menu::CanvasAction;
using images_test::PageList;
using Rows = std::vector<std::string>;

// One row per menu entry or separator: "label", "label (off)", "label [Ctrl+C]", "—".
Rows rows(const qt::AccessTree& tree) {
    Rows out;
    // Follows the order of the tree's nodes and skips other roles, so buttons inside a submenu
    // leave no row. Separators do take a row, which matters wherever a test indexes the result.
    for (const auto& n : tree.nodes()) {
        if (n.role == qt::Role::Separator) {
            out.push_back("\u2014");
        } else if (n.role == qt::Role::MenuItem) {
            std::string r = n.label;
            // The shortcut goes before the disabled mark, so an entry with both reads "Copy
            // [Ctrl+C] (off)".
            if (!n.shortcut.empty()) r += " [" + n.shortcut + "]";
            if (n.disabled) r += " (off)";
            out.push_back(r);
        }
    }
    return out;
}

// Page and index together identify an annotation, and selections and replies refer to that pair.
// The rectangle is the same for each one, as these tests select by key and not by position.
ri::Annotation annot(std::uint64_t page, std::uint64_t index, std::string subtype) {
    ri::Annotation a;
    a.page = page;
    a.index = index;
    a.subtype = std::move(subtype);
    a.rect = {10, 10, 50, 50};
    return a;
}

// A reply on page 0, by default to the comment with index 0. An empty state makes it an ordinary
// reply that carries no status.
ri::Annotation reply(std::uint64_t index, std::optional<std::string> state, std::uint64_t to = 0) {
    ri::Annotation a = annot(0, index, "Text");
    a.in_reply_to = ri::AnnotKey{0, to};
    a.state = std::move(state);
    return a;
}

// The menu inside a headless pass; every pass draws it again from the view, as the popup does.
struct Menu {
    cv::DocView view;
    ri::DocInfo info;
    cv::PageOut out;
    cv::PageMenuInputs in;
    std::vector<quorvant_forms::Field> fields;
    // Must stay declared before services, whose initialiser copies this pointer; members are
    // initialised in declaration order.
    std::shared_ptr<PageList> pages = std::make_shared<PageList>();
    quorvant_engine::Services services = images_test::image_services(pages);
    std::unique_ptr<quorvant_engine::Session> session;
    // The callback captures this and reads in, view and out anew on each pass, so a test changes
    // those members between passes. It also means a Menu must stay where it was built: a copy's
    // harness would still draw the first one.
    qt::Harness h{[this](qt::Ui& ui) { cv::page_context_menu(ui, in, view, out); }};

    // Starts with everything permitted, so a test switches off just the permission it is about.
    // The inputs point at this object's own info, fields and services, and later changes to those
    // are seen without setting the pointers again.
    Menu() {
        info.pages.resize(3);
        for (auto& p : info.pages) p.size = {612, 792};
        in.may_modify = in.may_copy = in.may_annotate = true;
        in.comment_author = "Ann";
        in.info = &info;
        in.form_fields = &fields;
        in.services = &services;
    }
    // A real engine document, for the image look-up.
    void with_document() {
        session = std::make_unique<quorvant_engine::Session>(services);
        // The page neither lists nor draws object 4. The object exists so that the document has a
        // real image behind the placement, which comes from the fake page list alone.
        const std::string pdf = quorvant_testkit::build_pdf(
            "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
            "4 0 obj << /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
            "/ColorSpace /DeviceGray /Length 4 >> stream\nabcd\nendstream endobj\n");
        auto id = session->open("d.pdf", std::nullopt,
                                std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end()),
                                std::nullopt);
        // A failed assertion returns from this helper only; the calling test carries on, without a
        // document in its inputs.
        ASSERT_TRUE(id) << id.error().message();
        in.document = *session->find(*id);
        // Places object 4, generation 0, in the square from 100 to 200 on both axes: the point
        // (150, 150) hits it and (300, 300) misses.
        pages->images = {quorvant_edit::testing::placed_image({100, 100, 200, 200}, std::pair{4u, std::uint16_t{0}}, false)};
    }
    // Returns a reference, so tests set and reset the selection through it as well as read it.
    std::optional<cv::SelectedComment>& selected() {
        return view.selected_comment;
    }
    Rows step() {
        h.step();
        return rows(h.tree());
    }
    // The text the last pass put on the clipboard.
    std::optional<std::string> clipboard_text() const {
        // Looks at the latest pass alone, so call it right after choose, before another step
        // replaces the output.
        for (const auto& c : h.output().platform.commands)
            if (c.kind == qt::WindowCommand::Kind::CopyText) return c.text;
        return std::nullopt;
    }
    // The menu code runs only within a pass, so one more follows the click before the test reads
    // out, view or the tree. Nothing is cleared here: a flag left in out by an earlier choice
    // stays unless the menu or the test resets it.
    void choose(std::string_view label) {
        h.click_node(qt::Role::MenuItem, label);
        h.step();
    }
};

// The copy entry as it shows with no text selected, or with copying not permitted.
const std::string kCtrlC = "Copy [Ctrl+C] (off)";

TEST(PageMenu, EmptySpaceOffersTheCommentEntries) {
    Menu m;
    m.view.context_point = cv::ContextPoint{0, 300, 300};
    EXPECT_EQ(m.step(), (Rows{kCtrlC, "\u2014", "Add a sticky note here", "Comments panel"}));
    // Annotations anywhere bring the flatten entry.
    m.info.annotations = {annot(2, 0, "Square")};
    // The square is on page 2 and the point on page 0: the entry depends on the whole document's
    // annotations, not on the page under the pointer.
    EXPECT_EQ(m.step(), (Rows{kCtrlC, "\u2014", "Add a sticky note here", "Comments panel", "\u2014",
                              "Flatten comments"}));
    // Without a context point there is nowhere to put a note.
    m.view.context_point.reset();
    EXPECT_EQ(m.step(), (Rows{kCtrlC, "\u2014", "Comments panel", "\u2014", "Flatten comments"}));
}

// Copy needs both selected text and the permission. The test turns the entry on with both present,
// then takes only the permission away.
TEST(PageMenu, CopyFollowsTheSelectedTextAndTheCopyPermission) {
    Menu m;
    namespace rt = quorvant_render::text;
    m.view.page_count = 1;
    // Selects everything in a one-page document. The text layer with its single glyph "a" is what
    // gives that selection some text.
    m.view.whole_document = true;
    m.view.render.text_layers[0] = std::make_shared<const rt::PageText>(
        std::vector<rt::TextGlyph>{rt::TextGlyph{"a", {0, 0, 1, 1}, {}, {1, 0}}},
        std::vector<std::uint32_t>{0}, std::vector<bool>{false});
    EXPECT_EQ(m.step().front(), "Copy [Ctrl+C]");
    m.choose("Copy");
    // Copying page text is a request left in out for the caller, whereas a comment's text goes
    // straight to the clipboard command.
    EXPECT_TRUE(m.out.copy_text);
    // Clears the request so that the next pass starts without the earlier choice.
    m.out = {};
    m.in.may_copy = false;
    EXPECT_EQ(m.step().front(), kCtrlC);
}

// The menu is redrawn each pass, so without a kept result it would query the page list each time.
// The test counts the queries in asked while the point stays, moves and becomes NaN.
TEST(PageMenu, AnImageUnderThePointIsLookedUpOncePerPoint) {
    Menu m;
    m.with_document();
    m.in.may_copy = false;  // the image entries stay: the copy itself refuses
    m.view.context_point = cv::ContextPoint{0, 150, 150};
    const Rows with_image{kCtrlC, "\u2014", "Copy Image", "Copy Image in Original Format", "\u2014",
                          "Add a sticky note here", "Comments panel"};
    EXPECT_EQ(m.step(), with_image);
    m.step();
    m.step();
    // Three passes with the same point, one query.
    EXPECT_EQ(m.pages->asked.size(), 1u);
    // Another point is looked up again; off the image the entries go.
    m.view.context_point = cv::ContextPoint{0, 300, 300};
    EXPECT_EQ(m.step(), (Rows{kCtrlC, "\u2014", "Add a sticky note here", "Comments panel"}));
    // A miss is a look-up too: the count rises even though no image is found.
    EXPECT_EQ(m.pages->asked.size(), 2u);
    // A NaN point never equals the kept one.
    m.view.context_point = cv::ContextPoint{0, std::numeric_limits<double>::quiet_NaN(), 150};
    m.step();
    m.step();
    // Both NaN passes query again, taking the count from 2 to 4.
    EXPECT_EQ(m.pages->asked.size(), 4u);

    // Back on the image, with a pass to redraw its entries before one is clicked.
    m.view.context_point = cv::ContextPoint{0, 150, 150};
    m.step();
    m.choose("Copy Image in Original Format");
    ASSERT_TRUE(m.out.canvas_action);
    const auto* c = std::get_if<CA::CopyImageOriginal>(&m.out.canvas_action->value);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->page, 0u);
    // The position in the page's image list, not the PDF object number, which is 4 here.
    EXPECT_EQ(c->image, 0u);
    // The general menu writes its action every frame: none in a frame without a choice.
    m.step();
    EXPECT_FALSE(m.out.canvas_action);
    m.choose("Copy Image");
    ASSERT_TRUE(m.out.canvas_action);
    EXPECT_TRUE(std::holds_alternative<CA::CopyImage>(m.out.canvas_action->value));
}

// The point lies on the placed image throughout, so the missing image entries are due to the
// selection and not to the position.
TEST(PageMenu, ASelectedCommentReplacesCopyAndTheImageEntries) {
    Menu m;
    m.with_document();
    m.view.context_point = cv::ContextPoint{0, 150, 150};
    m.info.annotations = {annot(0, 0, "Square")};
    m.selected() = cv::SelectedComment{0, 0};
    const Rows comment{"Edit text\u2026", "Reply", "Set status", "Colour", "Mark with checkmark",
                       "Copy text", "\u2014",
                       "Delete", "Properties\u2026", "Make Current Properties Default", "\u2014",
                       "Flatten comments"};
    EXPECT_EQ(m.step(), comment);
    // With a comment selected the page is not even queried for images.
    EXPECT_TRUE(m.pages->asked.empty());

    // A comment the inspection no longer lists, and a reply, are no target.
    const Rows fallback{"Add a sticky note here", "Comments panel", "\u2014", "Flatten comments"};
    // Index 7 matches no annotation, so the comment entries go. Copy and the image entries still
    // do not return, because a selection is set even though it leads nowhere.
    m.selected() = cv::SelectedComment{0, 7};
    EXPECT_EQ(m.step(), fallback);
    // This one is listed, as index 1, but it answers comment 0.
    m.info.annotations.push_back(reply(1, std::nullopt));
    m.selected() = cv::SelectedComment{0, 1};
    EXPECT_EQ(m.step(), fallback);
}

// Among the replies to the selected comment, the last "Marked" or "Unmarked" decides the entry;
// other states and stateless replies are passed over. Each row also carries a marked reply to a
// different comment, which must not leak in.
TEST(CommentMenu, TheCheckmarkReadsTheLastMarkingReply) {
    struct Row {
        const char* name;
        std::vector<std::optional<std::string>> states;
        const char* entry;
    };
    for (const Row& r : {Row{"no replies", {}, "Mark with checkmark"},
                         Row{"marked", {"Marked"}, "Remove checkmark"},
                         Row{"marked then unmarked", {"Marked", "Unmarked"}, "Mark with checkmark"},
                         Row{"review states don't count", {"Marked", "Accepted", std::nullopt},
                             "Remove checkmark"},
                         Row{"unmarked then marked", {"Unmarked", "Marked", "Rejected"},
                             "Remove checkmark"}}) {
        SCOPED_TRACE(r.name);
        Menu m;
        m.info.annotations = {annot(0, 0, "Text")};
        // The comment under test has index 0, so its replies count up from 1. With two states they
        // take 1 and 2, the unrelated comment gets 3 and the reply to it 4.
        std::uint64_t i = 1;
        for (const auto& s : r.states) m.info.annotations.push_back(reply(i++, s));
        // A reply to another comment does not count.
        m.info.annotations.push_back(annot(0, i, "Text"));
        m.info.annotations.push_back(reply(i + 1, "Marked", i));
        m.selected() = cv::SelectedComment{0, 0};
        // Row 4 is the checkmark entry, after Edit text, Reply, Set status and Colour.
        EXPECT_EQ(m.step()[4], r.entry);
        m.choose(r.entry);
        ASSERT_TRUE(m.out.canvas_action);
        const auto* e = std::get_if<CA::ApplyEdit>(&m.out.canvas_action->value);
        ASSERT_TRUE(e);
        const auto* set = std::get_if<ed::SetChecked>(&e->edit->value);
        ASSERT_TRUE(set);
        // The edit asks for the opposite of the present state: "Mark with checkmark" sends true,
        // "Remove checkmark" sends false.
        EXPECT_EQ(set->checked, std::string_view(r.entry) == "Mark with checkmark");
        EXPECT_EQ(set->author, "Ann");
        EXPECT_EQ(e->edit->label().text, r.entry);
    }
}

// Copying a comment's text and taking its properties as the default do not change the document, so
// both stay enabled with the two permissions off. Everything else in the comment menu is disabled
// but still shown, so the row order does not shift.
TEST(CommentMenu, WithoutTheAnnotatePermissionOnlyTheHarmlessEntriesStay) {
    Menu m;
    m.in.may_annotate = false;
    m.in.may_modify = false;
    m.info.annotations = {annot(0, 0, "Square")};
    m.selected() = cv::SelectedComment{0, 0};
    EXPECT_EQ(m.step(), (Rows{"Edit text\u2026 (off)", "Reply (off)", "Set status (off)",
                              "Colour (off)", "Mark with checkmark (off)",
                              "Copy text", "\u2014", "Delete (off)", "Properties\u2026 (off)",
                              "Make Current Properties Default", "\u2014",
                              "Flatten comments (off)"}));
    // Dropping the selection brings back the general menu, where opening the panel needs no
    // permission but adding a note does.
    m.selected().reset();
    m.view.context_point = cv::ContextPoint{0, 1, 1};
    EXPECT_EQ(m.step(), (Rows{kCtrlC, "\u2014", "Add a sticky note here (off)", "Comments panel",
                              "\u2014", "Flatten comments (off)"}));
    // Flatten follows the modify permission alone.
    m.in.may_modify = true;
    EXPECT_EQ(m.step().back(), "Flatten comments");
}

// Runs one menu through a series of choices, so each step relies on the view state left by the one
// before. The edits are only posted, never applied to info: the annotation is still listed after
// "Delete" has been chosen.
TEST(CommentMenu, LockedAndToolLessCommentsAndWhatEntriesAskFor) {
    Menu m;
    auto stamp = annot(0, 0, "Stamp");
    stamp.locked = true;
    stamp.contents = "approved";
    m.info.annotations = {stamp};
    m.selected() = cv::SelectedComment{0, 0};
    Rows got = m.step();
    EXPECT_EQ(got[3], "Colour");  // the library refuses a locked comment's colour later
    // Separators count in these indexes: row 6 is one, which puts Delete at 7 and the default
    // entry at 9.
    EXPECT_EQ(got[7], "Delete (off)");
    EXPECT_EQ(got[9], "Make Current Properties Default (off)");
    m.choose("Copy text");
    EXPECT_EQ(m.clipboard_text(), "approved");

    auto note = annot(0, 0, "Text");
    note.contents = "hello";
    // The note takes the stamp's page and index, so the selection made above now refers to the
    // note.
    m.info.annotations = {note};
    m.choose("Edit text\u2026");
    ASSERT_TRUE(m.view.composer);
    EXPECT_EQ(m.view.composer->kind, cv::Composer::Kind::EditComment);
    // Editing starts from the comment's present contents, not from an empty box.
    EXPECT_EQ(m.view.composer->text, "hello");
    EXPECT_TRUE(m.view.composer_off_screen);
    m.choose("Reply");
    // A reply takes two signals: the request in the view, and an action that opens the comments
    // panel.
    EXPECT_TRUE(m.view.reply_request);
    ASSERT_TRUE(m.out.canvas_action);
    EXPECT_TRUE(std::holds_alternative<CA::CommentsPanel>(m.out.canvas_action->value));
    m.choose("Make Current Properties Default");
    ASSERT_TRUE(m.view.make_default_request);
    m.choose("Properties\u2026");
    ASSERT_TRUE(m.out.canvas_action);
    EXPECT_TRUE(std::holds_alternative<CA::CommentProperties>(m.out.canvas_action->value));
    m.choose("Delete");
    // The selection is cleared at the moment of choosing, without waiting for the edit to be
    // carried out.
    EXPECT_FALSE(m.selected());
    ASSERT_TRUE(m.out.canvas_action);
    EXPECT_EQ(std::get<CA::ApplyEdit>(m.out.canvas_action->value).edit->label().text,
              "Delete comment");

    // A point on page 1, while the comment was on page 0, shows that the new note takes its page
    // from the point.
    m.view.context_point = cv::ContextPoint{1, 20, 30};
    m.step();  // the menu as the cleared selection shows it
    m.choose("Add a sticky note here");
    ASSERT_TRUE(m.view.composer);
    EXPECT_EQ(m.view.composer->kind, cv::Composer::Kind::StickyNote);
    EXPECT_EQ(m.view.composer->page, 1u);
    // Can be selected again because info still lists the note under this key.
    m.selected() = cv::SelectedComment{0, 0};
    m.step();
    m.choose("Flatten comments");
    EXPECT_FALSE(m.selected());
    const auto* flatten = std::get_if<ed::Flatten>(
        &std::get<CA::ApplyEdit>(m.out.canvas_action->value).edit->value);
    ASSERT_TRUE(flatten);
    // This entry flattens comments alone; form fields are left as they are.
    EXPECT_TRUE(flatten->comments);
    EXPECT_FALSE(flatten->fields);
}

// Checks that a choice in either submenu posts one edit aimed at the selected comment, and that
// the submenu closes afterwards.
TEST(CommentMenu, StatusAndColourPostTheirEdits) {
    struct Row {
        const char* status;
        quorvant_annot::ReviewState state;
    };
    using RS = quorvant_annot::ReviewState;
    for (const Row& r : {Row{"None", RS::None}, Row{"Accepted", RS::Accepted},
                         Row{"Cancelled", RS::Cancelled}, Row{"Completed", RS::Completed},
                         Row{"Rejected", RS::Rejected}}) {
        SCOPED_TRACE(r.status);
        Menu m;
        // Index 3 in a list of one: the comment has to be found by its key. Using the index as a
        // position in the vector would read past the end.
        m.info.annotations = {annot(0, 3, "Highlight")};
        m.selected() = cv::SelectedComment{0, 3};
        m.step();
        // The first choice only opens the submenu; the second picks the state within it.
        m.choose("Set status");
        m.choose(r.status);
        ASSERT_TRUE(m.out.canvas_action);
        const auto& e = std::get<CA::ApplyEdit>(m.out.canvas_action->value);
        const auto* set = std::get_if<ed::SetReviewState>(&e.edit->value);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->state, r.state);
        EXPECT_EQ(set->author, "Ann");
        EXPECT_EQ(set->target.page, 0u);
        EXPECT_EQ(set->target.index, 3u);
        // One further pass draws the menu after the choice. A state label still in the tree would
        // mean that the submenu had stayed open.
        m.step();
        EXPECT_TRUE(m.h.tree().find_by_label("Accepted").empty());  // the chain closed
    }

    Menu m;
    auto hl = annot(0, 3, "Highlight");
    // Matches the grid's "Gray", so that button must show as selected when the grid opens.
    hl.color = ri::Rgb{0.5f, 0.5f, 0.5f};
    m.info.annotations = {hl};
    m.selected() = cv::SelectedComment{0, 3};
    m.step();
    m.choose("Colour");
    // The grid is taller than the room below it: on its second pass it moves up into the
    // window, where the click finds it.
    m.h.step();
    EXPECT_TRUE(m.h.get(qt::Role::Button, "Gray").selected);
    m.h.click_node(qt::Role::Button, "Blue");
    m.h.step();
    ASSERT_TRUE(m.out.canvas_action);
    const auto& e = std::get<CA::ApplyEdit>(m.out.canvas_action->value);
    const auto* style = std::get_if<ed::SetCommentStyle>(&e.edit->value);
    ASSERT_TRUE(style);
    // Comparing the whole change, not just its colour, proves that the other style properties stay
    // unset and so are not overwritten.
    quorvant_annot::StyleChange only_colour;
    only_colour.color = quorvant_annot::Rgb{0.0, 0.47, 0.84};
    EXPECT_EQ(style->style, only_colour);
    EXPECT_EQ(style->target.index, 3u);
    m.step();
    EXPECT_TRUE(m.h.tree().find_by_label("Blue").empty());
}

// Link entries work through the view, with link_edit_request and pending_edit, and not through the
// action slot that the general menu uses.
TEST(PageMenu, TheLinkMenuActsOnItsTarget) {
    Menu m;
    m.view.link_tool.context = cv::LinkRef{1, 2};
    m.view.link_tool.selected = cv::LinkRef{1, 2};
    // Put there beforehand so that a menu which cleared or replaced the slot would be noticed.
    m.out.canvas_action = CA{CA::CommentsPanel{}};
    EXPECT_EQ(m.step(), (Rows{"Properties\u2026", "Delete", "\u2014", "Remove all links"}));
    // The link menu leaves the action slot alone.
    EXPECT_TRUE(m.out.canvas_action);
    m.in.may_modify = false;
    // Properties can still be opened without the modify permission; the two entries that remove
    // links cannot be used.
    EXPECT_EQ(m.step(), (Rows{"Properties\u2026", "Delete (off)", "\u2014", "Remove all links (off)"}));
    m.in.may_modify = true;
    m.choose("Properties\u2026");
    ASSERT_TRUE(m.view.link_edit_request);
    EXPECT_EQ(m.view.link_edit_request->link, 2u);
    m.choose("Delete");
    // Both references to the link go as soon as the edit is posted, so neither is left naming a
    // link that is about to disappear.
    EXPECT_FALSE(m.view.link_tool.context);
    EXPECT_FALSE(m.view.link_tool.selected);
    ASSERT_TRUE(m.view.pending_edit);
    const auto* d = std::get_if<ed::DeleteLink>(&m.view.pending_edit->value);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->page, 1u);
    EXPECT_EQ(d->index, 2u);
}

// Three stages: preparation mode with no current field shows the general menu, a current field
// brings the single-field menu, and a further selected widget adds the arranging entries.
TEST(PageMenu, FormPreparationMenuDependsOnItsSelection) {
    Menu m;
    m.in.form_prep_on = true;
    // No current field: the other menus.
    EXPECT_EQ(m.step().front(), kCtrlC);
    m.view.prepare.current = cv::WidgetRef{"name", 0};
    EXPECT_EQ(m.step(), (Rows{"Properties\u2026", "Duplicate\u2026", "\u2014", "Delete"}));
    // The selection holds the widgets besides the current one, so this single entry makes two
    // fields in all.
    m.view.prepare.selection = {cv::WidgetRef{"city", 0}};
    EXPECT_EQ(m.step(), (Rows{"Align", "Distribute", "Set Fields to Same Size", "\u2014",
                              "Properties\u2026", "Duplicate\u2026", "\u2014",
                              "Delete selected fields"}));
    m.in.may_modify = false;
    // Only Duplicate and Delete are disabled here; the arranging entries stay enabled without the
    // permission.
    EXPECT_EQ(m.step(), (Rows{"Align", "Distribute", "Set Fields to Same Size", "\u2014",
                              "Properties\u2026", "Duplicate\u2026 (off)", "\u2014",
                              "Delete selected fields (off)"}));
    m.in.may_modify = true;

    // Distribute with one widget besides the current one arranges nothing.
    std::vector<cv::ArrangeKind> asked;
    // Stands in for the arranging code: it records the kind asked for and returns null where there
    // is nothing to do. The edit it returns otherwise is just a marker.
    m.in.arrange = [&](const std::vector<quorvant_forms::Field>&, const cv::WidgetRef&,
                       const std::vector<cv::WidgetRef>& sel, cv::ArrangeKind kind) -> cv::SharedEdit {
        asked.push_back(kind);
        if (sel.size() < 2 && (kind == cv::ArrangeKind::DistributeHorizontally ||
                               kind == cv::ArrangeKind::DistributeVertically))
            return nullptr;
        return std::make_shared<const ed::Edit>(ed::DeleteField{"arranged"});
    };
    // An edit already waiting, to show what a null result does to it.
    m.view.pending_edit = std::make_shared<const ed::Edit>(ed::DeleteField{"older"});
    m.choose("Distribute");
    // Reads the tree directly, since choose has already run the pass that opens the submenu. Its
    // entries appear in line, right after their parent.
    EXPECT_EQ(rows(m.h.tree()), (Rows{"Align", "Distribute", "Horizontally", "Vertically",
                                      "Set Fields to Same Size", "\u2014", "Properties\u2026",
                                      "Duplicate\u2026", "\u2014", "Delete selected fields"}));
    m.choose("Horizontally");
    EXPECT_EQ(asked, std::vector<cv::ArrangeKind>{cv::ArrangeKind::DistributeHorizontally});
    // The selection holds only "city", so the callback returned null, and that null replaced the
    // waiting edit.
    EXPECT_FALSE(m.view.pending_edit);
    m.choose("Align");
    // Align itself is row 0, so its submenu starts at row 1 and row 5 is the fifth of its entries.
    EXPECT_EQ(rows(m.h.tree())[1], "Left");
    EXPECT_EQ(rows(m.h.tree())[5], "Center vertically");

    // A fresh popup, without the submenu open.
    Menu n;
    n.in.form_prep_on = true;
    n.view.prepare = m.view.prepare;
    n.step();
    n.choose("Duplicate\u2026");
    const auto* dup = std::get_if<cv::FieldRequest::Duplicate>(&n.out.field_request.value);
    ASSERT_TRUE(dup);
    // The request names the current field, "name", not the selected "city".
    EXPECT_EQ(dup->full_name, "name");
    // A second widget of the current field. With "name" 0 as current and "city" 0 already
    // selected, three widgets are now involved but only two field names.
    n.view.prepare.selection.push_back(cv::WidgetRef{"name", 1});
    n.choose("Delete selected fields");
    EXPECT_FALSE(n.view.prepare.current);
    EXPECT_TRUE(n.view.prepare.selection.empty());
    ASSERT_TRUE(n.view.pending_edit);
    // Widgets of one field count once: the three widgets make "Delete 2 fields".
    EXPECT_EQ(n.view.pending_edit->label().text, "Delete 2 fields");
}

}  // namespace

}  // namespace menu_test_file
