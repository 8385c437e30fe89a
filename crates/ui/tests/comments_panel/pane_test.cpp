// The Comments pane on the headless harness, read from the accessibility tree: empty states,
// groups and counts, search, collapsing and the reveal cue, card clicks, the editor and reply
// keys, the card menu and "Add a comment".

#include <algorithm>
#include <variant>

#include "pane_fixture.hpp"
#include "quorvant_ui/panels/comments_panel.hpp"

namespace comments_pane_test {

namespace pane_test {

namespace {

using Texts = std::vector<std::string>;
// Passed together with Enter in the editor tests, where the same key without it must not save.
constexpr qt::Modifiers kCtrl = qt::Modifiers::ctrl_only();

// Page 1: two notes by Ana and Bo with a reply and a state; page 3: an ink drawing.
inspect::DocInfo three_threads() {
    // Page 2 gets no annotation, so a test can also check that a page without cards has no group
    // header.
    inspect::DocInfo info = pages(3);
    // Five annotations give three cards: both replies answer {0, 0}, Ana's note, and the last of
    // them carries a state instead of text. The order matters, because the tests reach cards by
    // their place in the list (0 Ana, 1 Bo, 2 the drawing) and comments by zero-based page and
    // index, so the drawing is {2, 0}.
    info.annotations = {
        comment(0, 0, "Ana", "First point"),
        comment(0, 1, "Bo", "Second point"),
        reply_to(comment(0, 2, "Cy Dee", "I agree"), {0, 0}),
        reply_to(comment(0, 3, "Ana", ""), {0, 0}, "Accepted"),
        comment(2, 0, "", "", "Ink"),
    };
    return info;
}

// Null means either that nothing was posted or that the last edit is of another kind, so callers
// assert the pointer before reading it. It points into p.edits, so read it before the next action
// that may post an edit.
template <class T>
const T* last_edit(const Pane& p) {
    return p.edits.empty() ? nullptr : std::get_if<T>(&p.edits.back().value);
}

TEST(CommentsPane, EmptyDocumentShowsTheEmptyState) {
    // The sentence for an empty document does not depend on the permission. The hint and the field
    // do: a reader who may not annotate must not be told to pick a tool.
    for (bool can_edit : {true, false}) {
        SCOPED_TRACE(can_edit);
        Pane p(pages(2));
        p.can_annotate = can_edit;
        // The permission is set after the pane was built, so frames have to be drawn before the
        // tree can show it.
        p.h.run(2);
        EXPECT_TRUE(p.has_label("No comments yet."));
        EXPECT_EQ(p.has_label("Pick a tool in the quick bar, or type above."), can_edit);
        EXPECT_EQ(p.node(qt::Role::TextField, "Add a comment") != nullptr, can_edit);
        EXPECT_TRUE(p.cards().empty());
    }
}

TEST(CommentsPane, OnlyRepliesShowNoMatchAndNoGroups) {
    inspect::DocInfo info = pages(1);
    // Neither annotation starts a thread: the first answers {0, 5}, which is not in the document,
    // and the second answers {0, 0}, which is itself a reply. The document does hold annotations,
    // so the pane says that none match and not that there are none yet.
    info.annotations = {reply_to(comment(0, 0, "A", "x"), {0, 5}, "Marked"),
                        reply_to(comment(0, 1, "B", "y"), {0, 0})};
    Pane p(std::move(info));
    EXPECT_TRUE(p.has_label("No comments match."));
    EXPECT_EQ(p.node(qt::Role::Button, "Page 1"), nullptr);
    EXPECT_TRUE(p.cards().empty());
}

TEST(CommentsPane, CardsAreGroupedByPageWithTheirCounts) {
    Pane p(three_threads());
    // Each entry is the author, a colon and the text, so the drawing, which has neither, reads ":
    // ". Page 1 has four annotations but only two of them are cards, and its header counts those
    // two.
    EXPECT_EQ(p.card_texts(), (Texts{"Ana: First point", "Bo: Second point", ": "}));
    ASSERT_NE(p.node(qt::Role::Button, "Page 1"), nullptr);
    ASSERT_NE(p.node(qt::Role::Button, "Page 3"), nullptr);
    EXPECT_EQ(p.node(qt::Role::Button, "Page 2"), nullptr);
    EXPECT_TRUE(p.has_label("2"));  // page 1's thread tops
    // The reply is shown in its thread, the state record is not, and it gives the badge.
    EXPECT_TRUE(p.has_label("I agree"));
    EXPECT_TRUE(p.has_label("Accepted"));
    // The ink drawing without text shows its kind.
    EXPECT_TRUE(p.has_label("Drawing"));
    // With no text to read out, the accessible label is made from the kind of the comment and says
    // what a click does.
    EXPECT_EQ(p.card(2)->label, "Drawing \u2014 click to show it on the page");
}

TEST(CommentsPane, OtherSortOrdersGroupByTheirKeyAndIgnoreCollapsedPages) {
    using O = quorvant_ui::tools::comments::state::SortOrder;
    inspect::DocInfo info = pages(2);
    // "bo" and "Bo" differ only in case and sit on different pages, so the author order has to
    // bring them together across pages. One comment has no author, and one is a drawing among
    // notes.
    info.annotations = {comment(0, 0, "bo", "one"), comment(0, 1, "", "two"),
                        comment(1, 0, "Ana", "three", "Ink"), comment(1, 1, "Bo", "four")};
    // The Date row expects the later of these two first, then the earlier one, then the two
    // comments given no date here, in document order.
    info.annotations[0].modified = "2024-05-01 10:00";
    info.annotations[2].modified = "2024-05-02 09:00";
    struct Row {
        O order;
        Texts cards;
        Texts headers;  // present in the tree
    };
    // In the author order the comment without an author leads, and "bo" comes before "Bo". Plain
    // byte order would turn those two round, since 'B' is 0x42 and 'b' is 0x62. They still get a
    // header each. Within one type the document order holds: bo, the one without an author, Bo.
    // The Date row names no header, so none is checked for it.
    const Row rows[] = {
        {O::Author, {": two", "Ana: three", "bo: one", "Bo: four"}, {"Unknown author", "Ana", "bo", "Bo"}},
        {O::Date, {"Ana: three", "bo: one", ": two", "Bo: four"}, {}},
        {O::Type, {"Ana: three", "bo: one", ": two", "Bo: four"}, {"Drawing", "Note"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.order));
        Pane p(info);
        p.view.comments.sort = row.order;
        // Both pages are marked as collapsed, which would hide every card in page order. The other
        // orders have no page groups, so all four cards must still be listed.
        p.view.comments.collapsed_pages = {0, 1};
        p.h.run(2);
        EXPECT_EQ(p.card_texts(), row.cards);
        for (const std::string& h : row.headers) EXPECT_TRUE(p.has_label(h)) << h;
        EXPECT_EQ(p.node(qt::Role::Button, "Page 1"), nullptr);
    }
    // An empty author text sorts and is titled as no author.
    info.annotations[1].author = std::string();
    Pane p(info);
    p.view.comments.sort = O::Author;
    p.h.run(2);
    EXPECT_EQ(p.card_texts().front(), ": two");
    EXPECT_TRUE(p.has_label("Unknown author"));
}

// The counts of the pane's title and of each page say how many cards are listed, beside the
// whole number when the search hides some.
TEST(CommentsPane, SearchKeepsMatchingThreadsAndTheCountsSayHowManyShow) {
    struct Row {
        std::string query;
        Texts cards;
    };
    // The query is matched without trimming: " point" is found in both notes, while "point " is
    // found nowhere because both texts end at the "t". Only a query of nothing but blanks counts
    // as no search. "drawing" finds the ink comment through the name of its kind, and in spite of
    // the capital letter, as that comment has no text.
    const Row rows[] = {
        {"agree", {"Ana: First point"}},  // through its reply
        {"drawing", {": "}},
        {"   ", {"Ana: First point", "Bo: Second point", ": "}},
        {" point", {"Ana: First point", "Bo: Second point"}},
        {"point ", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        Pane p(three_threads());
        p.view.comments.search = row.query;
        p.h.run(2);
        EXPECT_EQ(p.card_texts(), row.cards);
        EXPECT_EQ(p.has_label("No comments match."), row.cards.empty());
        // Page 1's count can be read only while one of its cards is listed. "agree" leaves Ana's
        // card alone, giving "1 of 2"; with both cards shown it is a plain "2", even when the
        // search has hidden the drawing on page 3.
        if (!row.cards.empty() && row.cards[0] == "Ana: First point") {
            EXPECT_TRUE(p.has_label(row.cards.size() == 1 ? "1 of 2" : "2"));
        }
        // The title counts over the whole document: "agree" gives "1 of 3", "point " gives "0 of
        // 3", and the blank query, which hides nothing, gives "3" alone.
        const std::string title = row.cards.size() == 3 ? std::string("3")
                                                        : std::to_string(row.cards.size()) + " of 3";
        EXPECT_TRUE(p.has_label(title)) << title;
    }
}

TEST(CommentsPane, CollapsingHidesCardsAndTheRevealCueExpandsThePage) {
    Pane p(three_threads());
    p.click(qt::Role::Button, "Page 1");
    // The state holds zero-based page indices, so the button "Page 1" stores 0.
    EXPECT_EQ(p.view.comments.collapsed_pages, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(p.card_texts(), (Texts{": "}));
    // The header has to outlive its cards, since it is what the user clicks to open the page
    // again. Its expanded state is a set value of false here, not an absent one.
    ASSERT_NE(p.node(qt::Role::Button, "Page 1"), nullptr);
    EXPECT_EQ(p.node(qt::Role::Button, "Page 1")->expanded, std::optional<bool>(false));

    // A comment selected on the page while the search hides it: the cue waits.
    p.view.comments.search = "drawing";
    // This is Bo's note, hidden twice over: its page is collapsed and its text does not match
    // "drawing".
    p.view.selected_comment = quorvant_ui::canvas::SelectedComment{0, 1};
    p.view.reply_request = true;
    p.h.run(2);
    // The request must last until the card is really drawn. If it were spent now, nothing would be
    // left to bring the card up when the search closes.
    EXPECT_TRUE(p.view.reply_request);
    // Opening the page does not wait for the card, so only the search still stands in the way.
    EXPECT_TRUE(p.view.comments.collapsed_pages.empty());
    // Once the search is closed the card is drawn selected and the cue is spent.
    p.view.comments.search.reset();
    p.h.run(2);
    // With the search gone the card is drawn in this run, and the request is cleared so that it
    // acts once and not on every later frame.
    EXPECT_FALSE(p.view.reply_request);
    EXPECT_TRUE(p.card(1)->selected);
}

TEST(CommentsPane, AMegabyteTextIsShownCutAndTheCardStillWorks) {
    inspect::DocInfo info = pages(1);
    // Each added piece is 16 bytes long and holds two characters of two bytes each, so the loop
    // ends after 65,536 pieces at exactly 1,048,576 bytes.
    std::string huge;
    while (huge.size() < (1u << 20)) huge += "\xC3\xA9t\xC3\xA9 long text ";
    info.annotations = {comment(0, 0, "Ana", huge)};
    Pane p(std::move(info));
    const qt::AccessNode* card = p.card(0);
    ASSERT_NE(card, nullptr);
    EXPECT_LE(card->value_text.size(), 200u);
    // What is shown must be the plain beginning of the text, with no mark added at the cut.
    EXPECT_EQ(huge.compare(0, card->value_text.size(), card->value_text), 0);
    // The first byte left out must not be the inside of a character. UTF-8 continuation bytes have
    // 10 as their top bits: after a cut between 0xC3 and 0xA9 the next byte would give 0xA9 & 0xC0
    // = 0x80 and fail here.
    EXPECT_NE(static_cast<unsigned char>(huge[card->value_text.size()]) & 0xC0, 0x80u);  // whole characters
    p.click_card(0);
    p.h.run(2);
    // The card is looked up again, because the node found above dates from before the click and
    // these frames.
    EXPECT_TRUE(p.card(0)->selected);
    EXPECT_NE(p.node(qt::Role::TextField, "Add a reply"), nullptr);
}

TEST(CommentsPane, ClickSelectsShowsThePageAndEmptiesTheReplyDraft) {
    Pane p(three_threads());
    // This draft belongs to no card in particular. Selecting a card has to empty it, or text begun
    // for one comment could be posted as the answer to another.
    p.view.comments.reply_draft = "half a reply";
    p.click_card(2);
    ASSERT_TRUE(p.view.selected_comment);
    // The third card is the drawing on page 3, so the click has to reach across pages: page index
    // 2, first annotation there.
    EXPECT_EQ(*p.view.selected_comment, (quorvant_ui::canvas::SelectedComment{2, 0}));
    EXPECT_EQ(p.view.page, 2u);
    EXPECT_TRUE(p.view.comments.reply_draft.empty());
    EXPECT_TRUE(p.card(2)->selected);
    // Selecting changes only the view; no edit may reach the document's undo history through a
    // mere click.
    EXPECT_TRUE(p.edits.empty());
}

TEST(CommentsPane, HeaderButtonsOfASelectedCardNeitherReselectNorMove) {
    Pane p(three_threads());
    p.click_card(0);
    ASSERT_NE(p.node(qt::Role::Button, "Mark with checkmark"), nullptr);
    // A click on the card itself would bring the view back to page index 0. Moving away first
    // makes it visible if the click on a header button also reached the card below it.
    p.view.page = 1;  // the user scrolled away
    p.click(qt::Role::Button, "Mark with checkmark");
    const auto* mark = last_edit<ed::SetChecked>(p);
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->checked);
    // The checkmark is stored under the user's name and not under that of Ana, who wrote the note.
    EXPECT_EQ(mark->author, "Reviewer");
    EXPECT_EQ(p.view.page, 1u);
    p.click(qt::Role::Button, "More");
    EXPECT_NE(p.node(qt::Role::MenuItem, "Copy text"), nullptr);
    EXPECT_EQ(p.view.page, 1u);
}

TEST(CommentsPane, EditorSavesOnCtrlEnterOnlyAndEscapeCancels) {
    Pane p(three_threads());
    // The second click of the pair opens the editor, and the draft starts as the comment's current
    // text, so typing adds to it.
    p.click_card(1, 2);  // both clicks on the header row
    ASSERT_TRUE(p.view.comments.edit_draft);
    EXPECT_EQ(p.view.comments.edit_draft->text, "Second point");
    p.h.run(2);  // the editor took the keyboard
    p.h.type("!");
    p.key(qt::Key::Enter);  // a line break, not a save
    // If plain Enter saved, a comment of several lines could not be typed. The draft must still be
    // open at this point as well.
    EXPECT_TRUE(p.edits.empty());
    ASSERT_TRUE(p.view.comments.edit_draft);
    p.key(qt::Key::Enter, kCtrl);
    const auto* e = last_edit<ed::EditComment>(p);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->target.page, 0u);
    EXPECT_EQ(e->target.index, 1u);
    EXPECT_EQ(p.edits.back().label().text, "Edit comment");
    // Saving closes the editor, so a second Ctrl+Enter cannot post the same change again.
    EXPECT_FALSE(p.view.comments.edit_draft);
    // Typing went on after the text, and the plain Enter was a line break.
    EXPECT_EQ(e->text, "Second point!\n");

    // Escape cancels wherever the keyboard is.
    p.view.comments.edit_draft = quorvant_ui::tools::comments::state::EditDraft{0, 0, "x"};
    // This draft is set up directly on Ana's note, so Escape is tried on an editor that no double
    // click opened.
    p.view.comments.editor_focus = 1;
    p.h.run(2);
    p.key(qt::Key::Escape);
    EXPECT_FALSE(p.view.comments.edit_draft);
    // The one edit is the save from above; cancelling adds none.
    EXPECT_EQ(p.edits.size(), 1u);
}

TEST(CommentsPane, TheEditorFollowsItsCommentAndKeepsTheTextWhileTheCommentIsGone) {
    // Two named notes at different places; the second is being edited when an Undo of the
    // first one's adding takes the first away.
    inspect::DocInfo info = pages(1);
    info.annotations = {comment(0, 0, "Ana", "First point"), comment(0, 1, "Bo", "Second point")};
    info.annotations[0].name = "note-a";
    info.annotations[1].name = "note-b";
    // With a name and a place of their own the two notes can still be told apart when their
    // indices change.
    info.annotations[1].rect = {200, 500, 220, 520};
    // Copied before info is moved into the pane, because the last part of the test needs the note
    // exactly as it was to bring it back.
    const inspect::Annotation second = info.annotations[1];
    Pane p(std::move(info));
    p.click_card(1, 2);
    ASSERT_TRUE(p.view.comments.edit_draft);
    p.h.run(2);
    p.h.type(" more");

    // Bo's note moves from slot 1 to slot 0. Its index field is renumbered with it, so that the
    // list agrees with itself again.
    p.info.annotations.erase(p.info.annotations.begin());
    p.info.annotations[0].index = 0;
    p.h.run(2);
    ASSERT_TRUE(p.view.comments.edit_draft);
    EXPECT_EQ(p.view.comments.edit_draft->index, 0u) << "the editor moved with its comment";
    EXPECT_NE(p.node(qt::Role::TextField, "Edit comment"), nullptr);
    // The save must go to index 0. The old index 1 would now point past the end of a list that
    // holds one comment.
    p.key(qt::Key::Enter, kCtrl);
    const auto* e = last_edit<ed::EditComment>(p);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->target.index, 0u);
    // What was typed before the move is still there, so following the comment did not refill the
    // editor from the comment's own text.
    EXPECT_EQ(e->text, "Second point more");

    // Gone: no card holds the editor, the text is kept and returns with the comment.
    p.click_card(0, 2);
    ASSERT_TRUE(p.view.comments.edit_draft);
    // These words differ from the note's "Second point", so the check after its return can tell a
    // kept draft from one read anew from the comment.
    p.view.comments.edit_draft->text = "kept words";
    p.info.annotations.clear();
    p.h.run(2);
    ASSERT_TRUE(p.view.comments.edit_draft);
    // With no card to hold the editor the draft would be out of sight, so the pane offers a button
    // to drop it instead.
    EXPECT_EQ(p.node(qt::Role::TextField, "Edit comment"), nullptr);
    EXPECT_NE(p.node(qt::Role::Button, "Discard text"), nullptr);
    inspect::Annotation back = second;
    // The copy still has index 1 from the document with two notes, but it comes back as the only
    // one.
    back.index = 0;
    p.info.annotations = {back};
    p.h.run(2);
    // The button goes as soon as a card can hold the editor again, so the two are never shown
    // together here.
    EXPECT_EQ(p.node(qt::Role::Button, "Discard text"), nullptr);
    EXPECT_NE(p.node(qt::Role::TextField, "Edit comment"), nullptr);
    EXPECT_EQ(p.view.comments.edit_draft->text, "kept words");
    // Discarding while it is gone drops the text and posts nothing.
    p.info.annotations.clear();
    p.h.run(2);
    // The save above is already in the list, so the check compares with this count and not with
    // zero.
    const std::size_t edits = p.edits.size();
    p.click(qt::Role::Button, "Discard text");
    EXPECT_FALSE(p.view.comments.edit_draft);
    EXPECT_EQ(p.edits.size(), edits);
}

TEST(CommentsPane, DoubleClickOnTheBodyOfAnUnselectedCardDoesNotEdit) {
    Pane p(three_threads());
    const qt::AccessNode* n = p.card(0);
    ASSERT_NE(n, nullptr);
    // The spot is worked out once, 46 below the card's top edge and so under its header row. Both
    // clicks then land on the same point even if the card changes when the first one selects it.
    const qt::Vec2 body{n->bounds.min.x + 80, n->bounds.min.y + 46};
    p.h.click(body);
    p.h.click(body);
    p.h.run(2);
    // The first click selects the card. The second must not count as a double click that opens the
    // editor, which is what two clicks on the header row do.
    EXPECT_TRUE(p.view.selected_comment);
    EXPECT_FALSE(p.view.comments.edit_draft);
}

TEST(CommentsPane, ReplyBoxPostsTrimmedOnEnterButNotWithShiftOrAlt) {
    Pane p(three_threads());
    p.click_card(1);
    const qt::AccessNode* post = p.node(qt::Role::Button, "Post");
    ASSERT_NE(post, nullptr);
    // An empty draft has nothing to post, so the button is there but cannot be used until text is
    // typed.
    EXPECT_TRUE(post->disabled);
    p.type_into("Add a reply", "  Looks good  ");
    EXPECT_FALSE(p.node(qt::Role::Button, "Post")->disabled);
    // With Shift or Alt held, Enter must not send the reply. Any line break that these keys add
    // stands at the end of the draft, where trimming takes it off before the post.
    p.key(qt::Key::Enter, qt::Modifiers::shift_only());
    p.key(qt::Key::Enter, qt::Modifiers::alt_only());
    EXPECT_TRUE(p.edits.empty());
    p.key(qt::Key::Enter);
    const auto* r = last_edit<ed::Reply>(p);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->text, "Looks good");
    EXPECT_EQ(r->author, "Reviewer");
    EXPECT_EQ(r->target.index, 1u);
    // The draft is emptied once it is posted, so pressing Enter again does not send the same reply
    // twice.
    EXPECT_TRUE(p.view.comments.reply_draft.empty());
    // A blank draft posts nothing and stays.
    p.type_into("Add a reply", "   ");
    p.key(qt::Key::Enter);
    // Three spaces trim to nothing, so there is no reply to send. The draft is left as typed,
    // since only a real post empties it.
    EXPECT_EQ(p.edits.size(), 1u);
    EXPECT_EQ(p.view.comments.reply_draft, "   ");
}

TEST(CommentsPane, CardMenuEntriesAndTheirEnabling) {
    struct Row {
        const char* name;
        std::string subtype;
        bool locked;
        // The states expected of the two menu entries that depend on the comment: true where the
        // entry can be used.
        bool make_default, del;
    };
    // A lock stops the deletion but not the use of the note's look as the default. A stamp is the
    // other way round: it can be deleted, but there is no tool to take its properties.
    const Row rows[] = {
        {"a note", "Text", false, true, true},
        {"a locked note", "Text", true, true, false},
        {"a stamp has no tool", "Stamp", false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        inspect::DocInfo info = pages(1);
        info.annotations = {comment(0, 0, "Ana", "x", row.subtype)};
        info.annotations[0].locked = row.locked;
        Pane p(std::move(info));
        p.click_card(0);
        EXPECT_EQ(p.node(qt::Role::Image, "Locked") != nullptr, row.locked);
        p.click(qt::Role::Button, "More");
        Texts entries;
        for (const qt::AccessNode* n : p.h.tree().find_all(qt::Role::MenuItem)) entries.push_back(n->label);
        // Comparing the whole list fixes the order too, and shows that an entry that cannot be
        // used is greyed and not left out.
        EXPECT_EQ(entries, (Texts{"Edit", "Set status", "Mark with checkmark", "Copy text",
                                  "Properties\u2026", "Make Current Properties Default", "Delete"}));
        EXPECT_EQ(!p.node(qt::Role::MenuItem, "Make Current Properties Default")->disabled, row.make_default);
        EXPECT_EQ(!p.node(qt::Role::MenuItem, "Delete")->disabled, row.del);
        if (row.del) {
            p.click(qt::Role::MenuItem, "Delete");
            ASSERT_NE(last_edit<ed::DeleteComment>(p), nullptr);
            // The selection names a comment by page and index, so after the deletion it would
            // point at nothing or at whichever comment moves into that place.
            EXPECT_FALSE(p.view.selected_comment);
        }
    }
}

TEST(CommentsPane, SetStatusEntriesStoreTheirCodes) {
    using quorvant_annot::ReviewState;
    const std::pair<const char*, ReviewState> rows[] = {
        {"None", ReviewState::None},         {"Accepted", ReviewState::Accepted},
        {"Cancelled", ReviewState::Cancelled}, {"Completed", ReviewState::Completed},
        {"Rejected", ReviewState::Rejected}};
    for (const auto& [label, state] : rows) {
        SCOPED_TRACE(label);
        Pane p(three_threads());
        p.click_card(1);
        p.click(qt::Role::Button, "More");
        p.click(qt::Role::MenuItem, "Set status");
        Texts entries;
        // This collects the entries of the card menu and of its sub-menu alike, so the statuses
        // are looked up by position and the list is not compared as a whole.
        for (const qt::AccessNode* n : p.h.tree().find_all(qt::Role::MenuItem)) entries.push_back(n->label);
        // The sub-menu lists None, Accepted, Cancelled, Completed, Rejected in this order.
        std::vector<std::ptrdiff_t> at;
        // A status that is not found gets the position entries.size(), one past the last entry.
        for (const auto& r : rows)
            at.push_back(std::find(entries.begin(), entries.end(), r.first) - entries.begin());
        EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
        // Because the positions are sorted, the last is the largest. If it lies inside the list,
        // so do the others, and this one check proves that all five entries exist.
        EXPECT_LT(at.back(), static_cast<std::ptrdiff_t>(entries.size()));
        p.click(qt::Role::MenuItem, label);
        const auto* s = last_edit<ed::SetReviewState>(p);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->state, state);
        EXPECT_EQ(s->target.index, 1u);
        // The label shown for Undo names the status, as in "Set status Accepted", so steps for
        // different statuses can be told apart.
        EXPECT_EQ(p.edits.back().label().text, std::string("Set status ") + label);
    }
}

TEST(CommentsPane, AddACommentOnEnterOnlyWithTextAndKeepsTheDraftOtherwise) {
    inspect::DocInfo info = pages(2);
    // The second page is turned, and its size is given as the user sees it, 792 wide and 612 high.
    // A place worked out as if the page were upright would be wrong here.
    info.pages[1].rotation = 90;
    info.pages[1].size = {792, 612};
    Pane p(std::move(info));
    p.view.page = 1;
    p.type_into("Add a comment", "Check figure 3");
    // Leaving the field without Enter keeps the text.
    p.h.click({200, 800});
    p.h.run(2);
    EXPECT_TRUE(p.edits.empty());
    EXPECT_EQ(p.view.comments.new_comment_draft, "Check figure 3");
    // The field is clicked again because the click elsewhere took the keyboard away. The kept
    // draft is then posted as it stands.
    p.click(qt::Role::TextField, "Add a comment");
    p.key(qt::Key::Enter);
    ASSERT_EQ(p.edits.size(), 1u);
    EXPECT_EQ(p.edits[0].label().text, "Add sticky note");
    const auto* add = std::get_if<ed::AddAnnotation>(&p.edits[0].value);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->annotation.page, 1u);
    EXPECT_EQ(add->annotation.contents, "Check figure 3");
    EXPECT_EQ(add->annotation.author, "Reviewer");
    const auto* shape = std::get_if<quorvant_annot::shape::Note>(&add->annotation.shape);
    ASSERT_NE(shape, nullptr);
    // The expected spot comes from the pane's own function, so this proves only that the pane uses
    // it for the page in view. CommentsPaneReal checks the place itself against the saved file.
    const auto at = quorvant_ui::panels::comments_panel::note_point(p.info.pages[1]);
    EXPECT_DOUBLE_EQ(shape->position.first, at[0]);
    EXPECT_DOUBLE_EQ(shape->position.second, at[1]);
    EXPECT_TRUE(p.view.comments.new_comment_draft.empty());
    // Blank text: nothing, the draft stays.
    p.type_into("Add a comment", "  ");
    p.key(qt::Key::Enter);
    // Blanks alone make no note, and the draft is kept, the same rule as for the reply box.
    EXPECT_EQ(p.edits.size(), 1u);
    EXPECT_EQ(p.view.comments.new_comment_draft, "  ");
}

}  // namespace

}  // namespace pane_test

}  // namespace comments_pane_test

namespace comments_pane_test {

namespace pane_test {

namespace {

// The ticked state of a filter check box, read from the tree.
std::optional<bool> ticked(Pane& p, std::string_view label) {
    const qt::AccessNode* n = p.node(qt::Role::CheckBox, label);
    // No value means that there is no such box, for instance because the menu is closed. A
    // comparison with true or false then fails instead of taking the missing box for an unticked
    // one.
    return n ? n->toggled : std::nullopt;
}

TEST(CommentsPaneHeader, FilterMenuHidesByAuthorAndShowAllClearsIt) {
    Pane p(three_threads());
    const qt::AccessNode* button = p.node(qt::Role::Button, "Filter comments");
    ASSERT_NE(button, nullptr);
    // The button's selected state tells the user that a filter is at work even while the menu is
    // closed.
    EXPECT_FALSE(button->selected);
    p.click(qt::Role::Button, "Filter comments");
    // Replies are no values of their own: Cy Dee is not offered; the author-less drawing is.
    for (const char* label : {"Ana", "Bo", "Unknown author", "Note", "Drawing", "None", "Accepted",
                              "Completed", "No colour", "Checked", "Unchecked"})
        EXPECT_EQ(ticked(p, label), true) << label;
    EXPECT_EQ(p.node(qt::Role::CheckBox, "Cy Dee"), nullptr);
    // "Show all" is offered only while something is hidden.
    EXPECT_EQ(p.node(qt::Role::Button, "Show all"), nullptr);

    p.click(qt::Role::CheckBox, "Ana");
    // The state lists what is hidden and not what is shown, so an empty list lets everything
    // through and an author who turns up later is visible from the start.
    EXPECT_EQ(p.view.comments.hidden_authors, (Texts{"Ana"}));
    EXPECT_EQ(ticked(p, "Ana"), false);  // the menu stays open
    EXPECT_EQ(p.card_texts(), (Texts{"Bo: Second point", ": "}));
    // The counts follow the filter: two of three listed, one of page 1's two.
    EXPECT_TRUE(p.has_label("2 of 3"));
    EXPECT_TRUE(p.has_label("1 of 2"));
    EXPECT_TRUE(p.node(qt::Role::Button, "Filter comments")->selected);
    ASSERT_NE(p.node(qt::Role::Button, "Show all"), nullptr);

    // OR inside a group, AND across groups.
    p.click(qt::Role::CheckBox, "Unknown author");
    // The drawing has no author, so this box is the one that hides it.
    EXPECT_EQ(p.card_texts(), (Texts{"Bo: Second point"}));
    p.click(qt::Role::CheckBox, "Ana");
    // Ana's box is ticked again, but her thread has the status Accepted, so the status group alone
    // now hides it. The drawing is still held back by its author box, which leaves Bo.
    p.click(qt::Role::CheckBox, "Accepted");
    EXPECT_EQ(p.card_texts(), (Texts{"Bo: Second point"}));

    p.click(qt::Role::Button, "Show all");
    p.h.run(2);
    EXPECT_TRUE(p.view.comments.hidden_authors.empty() && p.view.comments.hidden_statuses.empty());
    EXPECT_EQ(p.card_texts().size(), 3u);
    EXPECT_FALSE(p.node(qt::Role::Button, "Filter comments")->selected);
    EXPECT_EQ(p.node(qt::Role::Button, "Show all"), nullptr);
}

// With more authors than the window has room for, the filter menu still hangs below its
// button inside the window, at the same place at every opening, and scrolls.
TEST(CommentsPaneHeader, ATallFilterMenuStaysInTheWindowBelowItsButton) {
    inspect::DocInfo info = pages(1);
    for (std::uint64_t i = 0; i < 60; ++i)
        info.annotations.push_back(comment(0, i, "Author " + std::to_string(100 + i), "note"));
    Pane p(info);
    // Empty during the first opening, so only the second one has a position to compare with.
    std::optional<float> first_top;
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        const qt::AccessNode* button = p.node(qt::Role::Button, "Filter comments");
        ASSERT_NE(button, nullptr);
        // Read before the menu opens, so that the heading can be compared with the button's own
        // lower edge.
        const float below = button->bounds.max.y;
        p.click(qt::Role::Button, "Filter comments");
        p.h.run(2);
        const qt::AccessNode* type = p.node(qt::Role::Label, "Type");
        ASSERT_NE(type, nullptr);
        EXPECT_GT(type->bounds.min.y, below);
        if (first_top) {
            EXPECT_EQ(type->bounds.min.y, *first_top);
        }
        first_top = type->bounds.min.y;
        // The menu's scrolling list (the one holding its first heading) ends inside the
        // 900-point window.
        const qt::AccessNode* list = nullptr;
        for (const qt::AccessNode* n : p.h.tree().find_all(qt::Role::ScrollArea)) {
            const bool holds = n->bounds.min.y <= type->bounds.min.y && n->bounds.max.y >= type->bounds.max.y &&
                               n->bounds.min.x <= type->bounds.min.x && n->bounds.max.x >= type->bounds.max.x;
            // The pane's own scroll area may lie around the same spot, so the lowest in height of
            // those that enclose the heading is taken as the menu's list.
            if (holds && (!list || n->bounds.height() < list->bounds.height())) list = n;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_LE(list->bounds.max.y, 900.0f);
        // A list squeezed to a strip would also end inside the window, so it must have a usable
        // height as well.
        EXPECT_GT(list->bounds.height(), 100.0f);
        EXPECT_NE(p.node(qt::Role::CheckBox, "Author 100"), nullptr);
        // The menu has to be closed here, or the click of the next round would meet it open and
        // would not test a fresh opening.
        p.h.key(qt::Key::Escape);
        p.h.run(2);
    }
}

TEST(CommentsPaneHeader, AHiddenAuthorStaysHiddenWhenItLeavesTheDocument) {
    Pane p(three_threads());
    p.view.comments.hidden_authors = {"Bo"};
    // Only this annotation goes; the other indices are left as they are, as nothing here looks a
    // comment up by them.
    p.info.annotations.erase(p.info.annotations.begin() + 1);  // Bo's note goes
    p.h.run(2);
    p.click(qt::Role::Button, "Filter comments");
    EXPECT_EQ(p.node(qt::Role::CheckBox, "Bo"), nullptr);
    // No card is affected by the filter now, but the hidden list still names Bo, so the button
    // goes on showing that a filter is set.
    EXPECT_TRUE(p.node(qt::Role::Button, "Filter comments")->selected);
    // Bo comes back and is hidden at once.
    p.info.annotations.push_back(comment(2, 1, "Bo", "Back again"));
    p.h.run(2);
    // The menu opened above is still up, so the box can be read without another click. It appears
    // unticked, because the hidden list was kept while Bo was away.
    EXPECT_EQ(ticked(p, "Bo"), false);
    for (const std::string& t : p.card_texts()) EXPECT_FALSE(t.starts_with("Bo:")) << t;
}

TEST(CommentsPaneHeader, MoreOptionsSortsCollapsesAndReturnsTheCommands) {
    using O = quorvant_ui::tools::comments::state::SortOrder;
    inspect::DocInfo info = three_threads();
    // Page 2 now holds a reply and nothing else, so it has no card of its own. "Collapse all
    // pages" must still take it in, which is why the expected set has all three indices.
    info.annotations.push_back(reply_to(comment(1, 0, "Bo", "Reply alone"), {0, 1}));
    Pane p(std::move(info));
    p.click(qt::Role::Button, "More options");
    ASSERT_NE(p.node(qt::Role::MenuItem, "Hide all comments"), nullptr);
    p.click(qt::Role::MenuItem, "Collapse all pages");
    EXPECT_EQ(p.view.comments.collapsed_pages, (std::vector<std::uint64_t>{0, 1, 2}));
    p.click(qt::Role::Button, "More options");
    p.click(qt::Role::MenuItem, "Expand all pages");
    EXPECT_TRUE(p.view.comments.collapsed_pages.empty());

    p.click(qt::Role::Button, "More options");
    p.click(qt::Role::RadioButton, "Author");
    EXPECT_EQ(p.view.comments.sort, O::Author);
    p.click(qt::Role::Button, "More options");
    // Collapsing belongs to page groups. Sorted by author there are none, so both entries are left
    // out of the menu and not merely greyed.
    EXPECT_EQ(p.node(qt::Role::MenuItem, "Collapse all pages"), nullptr);
    EXPECT_EQ(p.node(qt::Role::MenuItem, "Expand all pages"), nullptr);
    EXPECT_EQ(p.node(qt::Role::RadioButton, "Author")->toggled, true);
    EXPECT_EQ(p.node(qt::Role::RadioButton, "Page")->toggled, false);

    const std::pair<const char*, const char*> entries[] = {
        {"Hide all comments", "comment.hide_all"},
        {"Create PDF comment summary\u2026", "comment.summarize"},
        {"Export all to data file\u2026", "comment.export"},
        {"Import comments\u2026", "comment.import"},
        {"Flatten comments", "comment.flatten"},
    };
    for (const auto& [label, cmd] : entries) {
        // The menu is still open from the checks above when the first entry is tried. Choosing an
        // entry closes it, so the later rounds have to open it again.
        if (!p.node(qt::Role::MenuItem, label)) p.click(qt::Role::Button, "More options");
        p.click(qt::Role::MenuItem, label);
        ASSERT_FALSE(p.commands.empty()) << label;
        EXPECT_EQ(p.commands.back(), cmd);
        EXPECT_EQ(p.node(qt::Role::MenuItem, label), nullptr) << "the menu closes";
    }
    // One command for each of the five entries: sorting and collapsing change only the pane's own
    // state and send none.
    EXPECT_EQ(p.commands.size(), 5u);
    // The entry's wording follows this flag, which the test sets by hand, because choosing "Hide
    // all comments" above only put its command in the list.
    p.comments_hidden = true;
    p.click(qt::Role::Button, "More options");
    EXPECT_EQ(p.node(qt::Role::MenuItem, "Hide all comments"), nullptr);
    EXPECT_NE(p.node(qt::Role::MenuItem, "Show all comments"), nullptr);
    EXPECT_EQ(p.card_texts().size(), 3u);  // hidden on the pages, still listed
}

}  // namespace

}  // namespace pane_test

}  // namespace comments_pane_test
