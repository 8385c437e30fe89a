// Replies, review states, text replacements and deleting comments with what belongs to them.

#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_cos/writer/incremental.hpp"

#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace replies_test {

namespace {

using namespace annot_test;
namespace lookup = quorvant_annot::lookup;
namespace modify = quorvant_annot::modify;
namespace tk = quorvant_testkit;
using quorvant_annot::AnnotError;
using quorvant_annot::Meta;
using quorvant_annot::ReviewState;
using quorvant_annot::TextReplacement;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The first part ends up as the /NM of the new annotation, the second as its date.
const Meta kMeta{"reply-1", "D:20260102030405Z"};

// One page (object 3) whose /Annots is `annots`, with the extra objects after it.
Doc page_doc(std::string_view annots, std::string_view objects) {
    // Objects 1 to 3 are taken, so the extra ones must use other numbers; the tests start at 10.
    std::string text = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                       "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots " +
                       std::string(annots) + " >> endobj\n" + std::string(objects);
    return doc_of(text);
}

// Comparing the written form also tells types apart: (Ann) is a string, /Comment a name.
std::string text_of(const Object& value) {
    std::vector<std::uint8_t> out;
    quorvant_cos::writer::serialize(value, out);
    return std::string(out.begin(), out.end());
}

std::string entry(const Dict& d, std::string_view key) {
    const Object* v = d.get(key);
    return v ? text_of(*v) : "<absent>";
}

// The page's /Annots as written: "10 0 R" for references, the subtype of direct dictionaries.
std::vector<std::string> listed(const Doc& doc) {
    // A direct dictionary appears by its /NM, for instance direct (d1), since it has no object
    // number. Entries of other kinds are left out, and the generation is written as 0 whatever it
    // is.
    std::vector<std::string> out;
    for (const Object& e : lookup::annots(doc, {3, 0})) {
        if (const auto r = e.as_ref()) {
            out.push_back(std::to_string(r->num) + " 0 R");
        } else if (const Dict* d = lookup::dict_of(e)) {
            out.push_back("direct " + entry(*d, "NM"));
        }
    }
    return out;
}

// The entry has to be a reference, because the result of as_ref is used without a test. The
// dictionary is returned by value, so it can be compared with the state after a later change.
Dict at(const Doc& doc, std::size_t position) {
    const auto entries = lookup::annots(doc, {3, 0});
    return lookup::annot_dict(doc, *entries.at(position).as_ref());
}

// This needs qpdf, so a caller tests for the tool first. The checks use EXPECT because ASSERT
// can't be used in a function that returns a value.
nlohmann::json qpdf_objects(const Doc& doc, tk::TempDir& dir) {
    const auto bytes = quorvant_cos::writer::write_incremental(doc, {}).value();
    const std::string path = dir.file("out.pdf");
    tk::write_file(path, std::string(bytes.begin(), bytes.end()));
    const auto check = tk::run_tool({"qpdf", "--check", path});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto r = tk::run_tool({"qpdf", "--json=2", "--json-key=qpdf", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // In version 2 of qpdf's JSON the second element of the list holds the objects, under keys
    // such as obj:3 0 R.
    return nlohmann::json::parse(r.out)["qpdf"][1];
}

TEST(Reply, CopiesRectAndColourAndLeavesTheCommentAlone) {
    Doc doc = page_doc("[10 0 R 11 0 R]",
                       "10 0 obj << /Type /Annot /Subtype /Square /Rect [10 20 30 40] /C [1 0 0] "
                       "/F 128 >> endobj\n"
                       "11 0 obj << /Type /Annot /Subtype /Popup /Rect [0 0 5 5] >> endobj\n");
    // Taken before the reply, so that the comparison further down shows the original unchanged.
    const Dict before = at(doc, 0);
    // A lock does not stop a reply.
    const auto position = modify::reply(doc, 0, 0, "looks good", "Ann", kMeta, std::nullopt);
    ASSERT_TRUE(position) << position.error().message();
    // The list had two entries, so the reply is appended at position 2 and the earlier positions
    // stay valid.
    EXPECT_EQ(*position, 2u);
    const Dict r = at(doc, 2);
    std::vector<std::string> keys;
    for (const auto& [k, v] : r)
        keys.push_back(k);
    // ElementsAre fixes the order of the keys as well. /State, /StateModel and /Subj are absent
    // since no state was passed.
    EXPECT_THAT(keys, ElementsAre("Type", "Subtype", "Rect", "Contents", "T", "M", "CreationDate",
                                  "NM", "P", "F", "IRT", "Name", "C", "AP"));
    EXPECT_EQ(entry(r, "Rect"), "[10 20 30 40]");
    EXPECT_EQ(entry(r, "IRT"), "10 0 R");
    // The reply gets its own flags; the lock, 128, is not taken over from the original.
    EXPECT_EQ(entry(r, "F"), "28");
    EXPECT_EQ(entry(r, "Name"), "/Comment");
    EXPECT_EQ(entry(r, "C"), "[1 0 0]");
    EXPECT_EQ(entry(r, "Contents"), "(looks good)");
    EXPECT_EQ(r.get("State"), nullptr);
    EXPECT_EQ(r.get("Subj"), nullptr);
    // The appearance is a stream reached through /AP and /N, and its empty /BBox leaves nothing to
    // draw.
    const auto normal = doc.resolve(*doc.dict(*r.get("AP"))->get("N"));
    ASSERT_NE(normal->as_stream(), nullptr);
    EXPECT_EQ(entry(normal->as_stream()->dict, "BBox"), "[0 0 0 0]");
    EXPECT_EQ(at(doc, 0), before);

    // Position 1 holds the pop-up, which is turned down for its kind, while the lock at position 0
    // was no obstacle.
    const auto to_popup = modify::reply(doc, 0, 1, "x", "Ann", kMeta, std::nullopt);
    ASSERT_FALSE(to_popup);
    EXPECT_EQ(to_popup.error().message(), "pop-ups can't be replied to");
}

TEST(Reply, ReviewStatesNameTheirStateAndAuthor) {
    // An empty author is written as unknown in the sentence, but /T is then left out rather than
    // set to unknown. None is a state like the others and still makes a reply.
    const std::vector<std::tuple<ReviewState, std::string, std::string, std::string>> rows = {
        {ReviewState::Accepted, "Ann", "(Accepted set by Ann)", "(Ann)"},
        {ReviewState::None, "Ann", "(None set by Ann)", "(Ann)"},
        {ReviewState::Completed, "", "(Completed set by unknown)", "<absent>"},
    };
    for (const auto& [state, author, contents, t] : rows) {
        SCOPED_TRACE(contents);
        Doc doc = page_doc("[10 0 R]", "10 0 obj << /Type /Annot /Subtype /Text >> endobj\n");
        ASSERT_TRUE(modify::set_review_state(doc, 0, 0, state, author, kMeta));
        // The comment is at 0, so the state is found at 1 as a reply of its own.
        const Dict r = at(doc, 1);
        EXPECT_EQ(entry(r, "Contents"), contents);
        EXPECT_EQ(entry(r, "T"), t);
        EXPECT_EQ(entry(r, "State"),
                  "(" + std::string(quorvant_annot::review_state_name(state)) + ")");
        EXPECT_EQ(entry(r, "StateModel"), "(Review)");
        EXPECT_EQ(entry(r, "Subj"), "(Status)");
        // A comment without /Rect gives its reply zeros.
        EXPECT_EQ(entry(r, "Rect"), "[0 0 0 0]");
    }
}

TEST(TextReplacement, CaretSitsAtTheEndOfTheLastQuadAndGroupsWithTheStrikeOut) {
    struct Row {
        quorvant_annot::Quad quad;
        std::string rect;
    };
    // The caret is a square whose side is 0.6 times the height of the quad, held between 4 and 24.
    // It is centred on the right end, and 0.6 of it hangs below the lower edge. For height 12 the
    // side is 7.2: x runs from 200 - 3.6 to 200 + 3.6 and y from 700 - 4.32 to 700 + 2.88. Height
    // 2 would give 1.2 and is raised to 4; height 50 would give 30 and is cut to 24.
    const std::vector<Row> rows = {
        {{100, 700, 200, 700, 100, 712, 200, 712}, "[196.4 695.68 203.6 702.88]"},
        {{100, 700, 200, 700, 100, 702, 200, 702}, "[198 697.6 202 701.6]"},   // size 4
        {{100, 700, 200, 700, 100, 750, 200, 750}, "[188 685.6 212 709.6]"},   // size 24
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rect);
        Doc doc = page_doc("[]", "");
        TextReplacement request;
        // The first quad lies elsewhere on the page to show that the caret goes by the last one.
        request.quads = {{0, 0, 10, 0, 0, 10, 10, 10}, row.quad};
        request.text = "new words";
        request.author = "Ann";
        request.strike_style.color = {1, 0, 0};
        // The request carries two Metas because the strike-out and the caret are separate
        // annotations, each with its own /NM.
        request.strike_meta = {"strike", std::nullopt};
        request.caret_meta = {"caret", std::nullopt};
        const auto strike = modify::add_text_replacement(doc, request);
        ASSERT_TRUE(strike) << strike.error().message();
        // The returned position is that of the strike-out; the caret follows it directly.
        EXPECT_EQ(*strike, 0u);
        ASSERT_EQ(listed(doc).size(), 2u);
        const Dict s = at(doc, 0);
        const Dict c = at(doc, 1);
        EXPECT_EQ(entry(s, "Subtype"), "/StrikeOut");
        EXPECT_EQ(entry(s, "IT"), "/StrikeOutTextEdit");
        EXPECT_EQ(entry(s, "NM"), "(strike)");
        EXPECT_EQ(entry(c, "Subtype"), "/Caret");
        EXPECT_EQ(entry(c, "Rect"), row.rect);
        // The number of the new object is read back from the list, so the test does not depend on
        // which one is given out.
        EXPECT_EQ(entry(c, "IRT"), listed(doc)[0]);
        EXPECT_EQ(entry(c, "RT"), "/Group");
        EXPECT_EQ(entry(c, "Subj"), "(Replace Text)");
        EXPECT_EQ(entry(c, "Contents"), "(new words)");
        EXPECT_EQ(entry(c, "NM"), "(caret)");
    }
    Doc doc = page_doc("[]", "");
    // A request without quads has no text to strike out and no place for the caret, so it is
    // refused.
    const auto refused = modify::add_text_replacement(doc, TextReplacement{});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "select the text to replace first");
}

// A note with its pop-up, replies, a reply to a reply with its own pop-up, a reply stored
// directly, an unrelated comment, a loop of replies and a locked comment.
constexpr std::string_view kThreadObjects =
    "10 0 obj << /Type /Annot /Subtype /Text /Popup 11 0 R >> endobj\n"
    "11 0 obj << /Type /Annot /Subtype /Popup /Parent 10 0 R >> endobj\n"
    "12 0 obj << /Type /Annot /Subtype /Text /IRT 10 0 R >> endobj\n"
    "13 0 obj << /Type /Annot /Subtype /Text /IRT 12 0 R /Popup 14 0 R >> endobj\n"
    "14 0 obj << /Type /Annot /Subtype /Popup /Parent 13 0 R >> endobj\n"
    "15 0 obj << /Type /Annot /Subtype /Square >> endobj\n"
    "16 0 obj << /Type /Annot /Subtype /Text /IRT 17 0 R >> endobj\n"
    "17 0 obj << /Type /Annot /Subtype /Text /IRT 16 0 R >> endobj\n"
    "18 0 obj << /Type /Annot /Subtype /Square /F 128 >> endobj\n"
    "19 0 obj << /Type /Annot /Subtype /Popup >> endobj\n";
// The tests go by position, counted from 0: 10 at 0, 15 at 1, 11 at 2, 12 at 3, d1 at 4, 13 at 5,
// 16 at 6, 14 at 7, 17 at 8, 18 at 9, d2 at 10 and 19 at 11. Replies and pop-ups are mixed with
// unrelated entries, so a deletion can't just cut out one run of the list.
constexpr std::string_view kThreadAnnots =
    "[10 0 R 15 0 R 11 0 R 12 0 R << /Subtype /Text /IRT 10 0 R /NM (d1) >> 13 0 R 16 0 R "
    "14 0 R 17 0 R 18 0 R << /Subtype /Text /F 128 /Popup 19 0 R /NM (d2) >> 19 0 R]";

TEST(DeleteAnnotation, RemovesTheThreadOfThePageAndKeepsTheRestInOrder) {
    struct Row {
        std::uint64_t position;
        std::vector<std::string> kept;
    };
    // Position 0 is object 10. With it go its pop-up 11, its replies 12 and d1, then 13 as a reply
    // to 12, and 14 as the pop-up of 13. One pass over direct replies would not be enough, because
    // 13 names only 12.
    const std::vector<Row> rows = {
        {0, {"15 0 R", "16 0 R", "17 0 R", "18 0 R", "direct (d2)", "19 0 R"}},
        // The loop ends, and both of its members go.
        {6, {"10 0 R", "15 0 R", "11 0 R", "12 0 R", "direct (d1)", "13 0 R", "14 0 R", "18 0 R",
             "direct (d2)", "19 0 R"}},
        // A reply takes only its own replies and pop-ups, never the comment it answers.
        {3, {"10 0 R", "15 0 R", "11 0 R", "direct (d1)", "16 0 R", "17 0 R", "18 0 R",
             "direct (d2)", "19 0 R"}},
        // A locked direct dictionary goes whatever its flags, with its pop-up.
        {10, {"10 0 R", "15 0 R", "11 0 R", "12 0 R", "direct (d1)", "13 0 R", "16 0 R", "14 0 R",
              "17 0 R", "18 0 R"}},
        // A direct dictionary without a pop-up goes alone.
        {4, {"10 0 R", "15 0 R", "11 0 R", "12 0 R", "13 0 R", "16 0 R", "14 0 R", "17 0 R",
             "18 0 R", "direct (d2)", "19 0 R"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        // Every row starts from a fresh document, since a deletion shifts the positions.
        Doc doc = page_doc(kThreadAnnots, kThreadObjects);
        const auto objects = doc.object_numbers().size();
        ASSERT_TRUE(modify::delete_annotation(doc, 0, row.position));
        EXPECT_THAT(listed(doc), ElementsAreArray(row.kept));
        // Only the list changes: the removed annotations stay in the document as objects that the
        // page no longer names.
        EXPECT_EQ(doc.object_numbers().size(), objects);
    }

    Doc doc = page_doc(kThreadAnnots, kThreadObjects);
    // Position 9 is the locked object 18, page 1 does not exist, and 12 is one past the last
    // entry. The lock counts for a referenced comment only; the direct dictionary at position 10
    // has the same flag and was deleted above.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> refused = {{0, 9}, {1, 0}, {0, 12}};
    for (const auto& [page, position] : refused) {
        const auto r = modify::delete_annotation(doc, page, position);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(),
                  position == 9  ? "the comment is locked"
                  : page == 1    ? AnnotError::no_page(1).message()
                                 : AnnotError::no_comment(0, 12).message());
    }
}

TEST(DeleteAnnotation, SavedFileListsTheKeptEntriesAndDropsAnEmptyDirectList) {
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    tk::TempDir dir;
    Doc doc = page_doc(kThreadAnnots, kThreadObjects);
    ASSERT_TRUE(modify::delete_annotation(doc, 0, 0));
    const auto saved = qpdf_objects(doc, dir);
    const auto& page = saved["obj:3 0 R"]["value"];
    // This has to be an ASSERT, as reading a missing key from a const json value is undefined.
    ASSERT_TRUE(page.contains("/Annots"));
    std::vector<std::string> kinds;
    for (const auto& e : page["/Annots"]) {
        // qpdf writes a reference as a string such as 15 0 R, which is looked up under obj:15 0 R.
        // A direct dictionary is already the value.
        const auto& v = e.is_string() ? saved["obj:" + e.get<std::string>()]["value"] : e;
        // Names keep their slash and text strings get the prefix u:, so d2 shows as /Textu:d2.
        kinds.push_back(v.value("/Subtype", "") + v.value("/NM", ""));
    }
    EXPECT_THAT(kinds, ElementsAre("/Square", "/Text", "/Text", "/Square", "/Textu:d2", "/Popup"));

    // The only entry goes, and a direct list then goes with its key rather than staying as an
    // empty array.
    Doc last = page_doc("[<< /Subtype /Square >>]", "");
    ASSERT_TRUE(modify::delete_annotation(last, 0, 0));
    EXPECT_FALSE(qpdf_objects(last, dir)["obj:3 0 R"]["value"].contains("/Annots"));

    // An indirect list is emptied in place.
    Doc indirect = page_doc("20 0 R", "20 0 obj [<< /Subtype /Square >>] endobj\n");
    ASSERT_TRUE(modify::delete_annotation(indirect, 0, 0));
    EXPECT_EQ(text_of(*indirect.get(20)), "[]");
}

TEST(GoesWith, ReferencesAndDirectRepliesOfTheSet) {
    // For a reference only membership in the set counts, as no document is passed to look up its
    // object. A direct dictionary belongs when its /IRT or /Parent names a member.
    const std::unordered_set<ObjRef> set{{10, 0}};
    EXPECT_TRUE(modify::goes_with(Object(ObjRef{10, 0}), set));
    EXPECT_FALSE(modify::goes_with(Object(ObjRef{11, 0}), set));
    EXPECT_TRUE(modify::goes_with(Object(dict_of("<< /IRT 10 0 R >>")), set));
    EXPECT_TRUE(modify::goes_with(Object(dict_of("<< /Parent 10 0 R >>")), set));
    EXPECT_FALSE(modify::goes_with(Object(dict_of("<< /IRT 11 0 R >>")), set));
    EXPECT_FALSE(modify::goes_with(Object(ObjRef{10, 0}), {}));
}

TEST(Reply, CorpusFreeTextGetsAReplyAndAnAcceptedStateThatQpdfReads) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    Doc doc = open_corpus("pdfjs/tracemonkey_with_annotations.pdf");
    const auto pages = lookup::page_refs(doc).value();
    std::optional<std::pair<std::uint64_t, std::uint64_t>> free_text;
    // The search ends at the first match: the break leaves the inner loop, the test of free_text
    // the outer one.
    for (std::size_t p = 0; p < pages.size() && !free_text; ++p) {
        const auto entries = lookup::annots(doc, pages[p]);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto object = doc.resolve(entries[i]);
            const Dict* d = lookup::dict_of(*object);
            // A direct dictionary is passed over, because the replies are told later by the
            // reference to their target.
            if (d && d->name("Subtype") == std::string_view("FreeText") && entries[i].as_ref()) {
                free_text = {p, i};
                break;
            }
        }
    }
    ASSERT_TRUE(free_text);
    const auto [page, index] = *free_text;
    const ObjRef target = *lookup::annots(doc, pages[page])[index].as_ref();
    ASSERT_TRUE(modify::reply(doc, page, index, "a reply", "Ann", kMeta, std::nullopt));
    // The index still holds after the first reply, which was appended behind the existing entries.
    ASSERT_TRUE(modify::set_review_state(doc, page, index, ReviewState::Accepted, "Ann", kMeta));

    const auto bytes = quorvant_cos::writer::write_incremental(doc, {}).value();
    tk::TempDir dir;
    const std::string path = dir.file("replied.pdf");
    tk::write_file(path, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", path}).exit_code, 0);
    const auto r = tk::run_tool({"qpdf", "--json=2", "--json-key=qpdf", path});
    const auto objects = nlohmann::json::parse(r.out)["qpdf"][1];
    // Built in the form in which qpdf writes a reference, so that /IRT can be compared as a
    // string.
    const std::string target_text = std::to_string(target.num) + " " +
                                    std::to_string(target.generation) + " R";
    int replies = 0;
    int states = 0;
    for (const auto& [key, object] : objects.items()) {
        // An object with no value key, such as a stream, becomes null here and is skipped below.
        const auto& v = object.contains("value") ? object["value"] : nlohmann::json();
        // The test for an object comes first because value() throws on any other type.
        if (!v.is_object() || v.value("/IRT", "") != target_text) continue;
        ++replies;
        EXPECT_EQ(v.value("/F", 0), 28);
        if (v.contains("/State")) {
            ++states;
            EXPECT_EQ(v["/State"], "u:Accepted");
            EXPECT_EQ(v["/StateModel"], "u:Review");
            EXPECT_EQ(v["/Subj"], "u:Status");
        }
    }
    // The plain reply and the state both point to the target, and only the second has a /State.
    // The counts hold as long as the corpus comment has no replies of its own.
    EXPECT_EQ(replies, 2);
    EXPECT_EQ(states, 1);
}

} // namespace

}  // namespace replies_test
