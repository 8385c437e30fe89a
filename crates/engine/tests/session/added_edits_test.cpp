// Added text boxes through the session with the real editing library: added, saved, reopened in
// a fresh session, moved and restyled in place, deleted with their fonts, and undone.

#include "quorvant_edit/added/store.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
namespace added = quorvant_edit::added;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

added::Content::Text box(std::string text, double top) {
    added::Content::Text t;
    t.text = std::move(text);
    t.rect = {40, top - 40, 300, top};
    return t;
}

const quorvant_cos::document::Document& working(Session& s, doc_state::DocId id) {
    return (*s.find(id))->editor->doc;
}

std::vector<ObjRef> contents(const quorvant_cos::document::Document& doc, ObjRef page) {
    std::vector<ObjRef> out;
    const auto p = doc.get(page.num);
    if (const auto* a = p->as_dict()->get("Contents")->as_array())
        for (const Object& e : *a)
            out.push_back(e.as_ref().value_or(ObjRef{}));
    return out;
}

TEST(AddedEdits, SavedReopenedEditedDeletedAndUndone) {
    QV_REQUIRE_CORPUS();
    const auto text = tk::read_file((tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string());
    Session first;
    auto id = first.open(
        "tracemonkey.pdf", {},
        std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()), std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    const std::vector<added::Content> items{box("Invoice 2024 – €99", 780),
                                            box("مرحبا بالعالم", 700)};
    for (const auto& c : items) {
        auto applied = first.apply(*id, edit::AddText{c, 0});
        ASSERT_TRUE(applied) << applied.error().message();
    }
    ASSERT_EQ((*first.find(*id))->markers(first.services())->items.size(), 2u);
    auto saved = first.save_bytes(*id);
    ASSERT_TRUE(saved) << saved.error().message();
    tk::TempDir dir;
    tk::write_file(dir.file("added.pdf"), std::string((*saved)->begin(), (*saved)->end()));
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", dir.file("added.pdf")}).exit_code, 0);

    Session second;
    auto again = second.open("added.pdf", {}, *saved, std::nullopt);
    ASSERT_TRUE(again) << again.error().message();
    const auto scan = (*second.find(*again))->markers(second.services());
    ASSERT_EQ(scan->items.size(), 2u);
    EXPECT_EQ(scan->items[0].content.text()->text, "Invoice 2024 – €99");
    EXPECT_EQ(scan->items[1].content.text()->text, "مرحبا بالعالم");
    const ObjRef page = quorvant_model::pages(working(second, *again))[0].id;
    const Object page_before = *working(second, *again).get(page.num);
    const auto order = contents(working(second, *again), page);

    // Moved and restyled: the same stream object, in the same place.
    added::Content moved = scan->items[1].content.with_rect({60, 100, 320, 160});
    moved.text_mut()->colour = {0.8, 0, 0};
    ASSERT_TRUE(second.apply(*again, edit::UpdateAddedContent{moved, 0, 1}));
    const auto rescanned = (*second.find(*again))->markers(second.services());
    ASSERT_EQ(rescanned->items.size(), 2u);
    EXPECT_EQ(rescanned->items[1].stream, scan->items[1].stream);
    EXPECT_EQ(rescanned->items[1].content.text()->colour, (added::types::Rgb{0.8, 0, 0}));
    EXPECT_EQ(contents(working(second, *again), page), order);

    // Deleted: exactly its entry leaves /Contents, and its shaped-text fonts leave /Font.
    const auto own = added::store::own_fonts(working(second, *again), scan->items[1].stream);
    ASSERT_FALSE(own.empty());
    ASSERT_TRUE(second.apply(*again, edit::DeleteAddedContent{0, 1}));
    auto expected = order;
    std::erase(expected, scan->items[1].stream);
    EXPECT_EQ(contents(working(second, *again), page), expected);
    {
        const auto& doc = working(second, *again);
        const auto fonts =
            doc.dict(*doc.dict(*doc.get(page.num)->as_dict()->get("Resources"))->get("Font"));
        ASSERT_TRUE(fonts);
        for (const auto& name : own)
            EXPECT_FALSE(fonts->get(name)) << name;
        EXPECT_TRUE(fonts->get("QVFHelvetica"));
    }
    EXPECT_EQ((*second.find(*again))->markers(second.services())->items.size(), 1u);

    // Undoing both edits gives the page object back as it was read.
    ASSERT_TRUE(second.undo(*again));
    ASSERT_TRUE(second.undo(*again));
    EXPECT_EQ(*working(second, *again).get(page.num), page_before);
    EXPECT_EQ((*second.find(*again))->markers(second.services())->items, scan->items);
}

} // namespace
