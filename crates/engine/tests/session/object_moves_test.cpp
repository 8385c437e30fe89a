// Moving a mixed selection of page objects through the session with the real editing library:
// listed by the page query, moved as one undoable edit, saved and checked by qpdf, listed again
// after reopening, and undone to the page's content as it was.

#include "quorvant_edit/added/store.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace object_moves_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
namespace added = quorvant_edit::added;
using quorvant_cos::Object;
using quorvant_edit::ObjectTarget;

// Adds a text box to a page, moves it together with existing blocks and an image, and compares
// listings taken before and after. The first session applies the edits and saves; a second one
// opens the saved bytes and has to list the same targets, with only the selected ones shifted. The
// second session then edits its own copy, so the undo at the end still acts on the first session's
// move. The page index counts from zero, so 1 is the second page.
constexpr std::uint64_t kPage = 1;

// Returns a reference into the session's editor, so the id must be open with an editor, and the
// result shows whatever edit was applied last.
const quorvant_cos::document::Document& working(Session& s, doc_state::DocId id) {
    return (*s.find(id))->editor->doc;
}

// A failed query is recorded as a test failure and gives an empty list, so callers check the size
// before they index.
std::vector<quorvant_edit::objects::EditableObject> listing(Session& s, doc_state::DocId id) {
    auto r = queries::editable_objects(s.services(), **s.find(id), kPage);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    return r ? *r : std::vector<quorvant_edit::objects::EditableObject>{};
}

// The page's /Contents value and the decoded bytes of every stream it names.
std::pair<Object, std::vector<std::string>> contents(const quorvant_cos::document::Document& doc) {
    const auto page = quorvant_model::pages(doc)[kPage];
    // The unresolved value is kept, so a comparison sees a changed reference or array even where
    // the decoded bytes are equal.
    const Object value = *page.dict.get("Contents");
    std::vector<std::string> data;
    const auto resolved = doc.resolve(value);
    std::vector<Object> entries;
    if (const auto* a = resolved->as_array()) {
        entries = *a;
    } else {
        // A single stream goes in as a list of one, still unresolved, so the loop below treats
        // both forms alike.
        entries.push_back(value);
    }
    for (const Object& e : entries) {
        const auto s = doc.resolve(e);
        // The operand of decltype is never evaluated, so the null stream is not followed there; it
        // only gives the type of the default value.
        const auto d = s->as_stream() ? s->as_stream()->decoded_strict()
                                      : decltype(s->as_stream()->decoded_strict()){};
        // A stream that fails to decode still gets a string, which keeps one string per entry.
        data.emplace_back(d ? std::string(d->begin(), d->end()) : "<none>");
    }
    return {value, data};
}

}  // namespace

TEST(ObjectMoves, MixedSelectionThroughTheSessionSavedAndUndone) {
    QV_REQUIRE_CORPUS();
    const auto raw = tk::read_file((tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string());
    Session session;
    auto id = session.open(
        "tracemonkey.pdf", {},
        std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()), std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    added::Content::Text box;
    box.text = "Reviewed";
    box.rect = {380, 700, 560, 740};
    ASSERT_TRUE(session.apply(*id, edit::AddText{box, kPage}));

    // Taken with the box already on the page: this is the state that undoing only the move must
    // bring back.
    const auto before = listing(session, *id);
    ASSERT_GT(before.size(), 5u);
    EXPECT_EQ(before[0].target, ObjectTarget::added_item(0));
    EXPECT_EQ(before[0].text, "Reviewed");
    std::vector<ObjectTarget> selection{ObjectTarget::added_item(0)};
    int paragraphs = 0;
    for (const auto& o : before) {
        if (o.target.kind == ObjectTarget::Kind::Image) selection.push_back(o.target);
        // Blocks 0 to 2 are passed over; the first two listed with an index of 3 or more are
        // taken.
        if (o.target.kind == ObjectTarget::Kind::Block && paragraphs < 2 && o.target.index > 2) {
            selection.push_back(o.target);
            ++paragraphs;
        }
    }
    ASSERT_EQ(selection.size(), 4u);  // the box, two paragraphs and the figure
    const auto old_contents = contents(working(session, *id));

    edit::Edit move = edit::MoveObjects{selection, kPage, {12, -8}};
    EXPECT_EQ(move.label().text, "Move objects");
    auto applied = session.apply(*id, move);
    ASSERT_TRUE(applied) << applied.error().message();
    // Only the /Contents value is compared, so the move has to change what the page refers to, not
    // just the bytes behind the same references.
    EXPECT_NE(contents(working(session, *id)).first, old_contents.first);

    auto saved = session.save_bytes(*id);
    ASSERT_TRUE(saved) << saved.error().message();
    tk::TempDir dir;
    tk::write_file(dir.file("moved.pdf"), std::string((*saved)->begin(), (*saved)->end()));
    // Without qpdf only this check is left out; the reopening below still runs.
    if (tk::tool_exists("qpdf")) {
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", dir.file("moved.pdf")}).exit_code, 0);
    }

    Session second;
    auto again = second.open("moved.pdf", {}, *saved, std::nullopt);
    ASSERT_TRUE(again) << again.error().message();
    const auto after = listing(second, *again);
    // The loop reads both lists with one index, so unequal lengths must end the test here.
    ASSERT_EQ(after.size(), before.size());
    const std::set<ObjectTarget> chosen(selection.begin(), selection.end());
    for (std::size_t i = 0; i < before.size(); ++i) {
        ASSERT_EQ(after[i].target, before[i].target);
        const bool moved = chosen.contains(before[i].target);
        // Even positions are x and odd ones y: bounds of 380, 700, 560, 740 would become 392, 692,
        // 572, 732 for a chosen object and stay the same for the others.
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(after[i].bounds[k],
                        before[i].bounds[k] + (moved ? (k % 2 == 0 ? 12.0 : -8.0) : 0.0), 1e-6);
    }
    // The added-content store still finds the box, and it opens for editing with its text.
    const auto scan = (*second.find(*again))->markers(second.services());
    ASSERT_EQ(scan->items.size(), 1u);
    EXPECT_EQ(scan->items[0].content.text()->text, "Reviewed");
    // Changes a copy; the document gets the new text only when the edit below is applied to item 0
    // of the page.
    auto edited = scan->items[0].content;
    edited.text_mut()->text = "Reviewed twice";
    ASSERT_TRUE(second.apply(*again, edit::UpdateAddedContent{edited, kPage, 0}));
    EXPECT_EQ(listing(second, *again)[0].text, "Reviewed twice");

    // One undo gives the page's content back byte for byte.
    ASSERT_TRUE(session.undo(*id));
    // Both the /Contents value and the decoded streams must match, so equal bytes under a
    // different reference would fail.
    EXPECT_EQ(contents(working(session, *id)), old_contents);
    EXPECT_EQ(listing(session, *id), before);
}

}  // namespace object_moves_test
