// The page readers: content streams, the resources' source, annotation lists and rectangles.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/redact.hpp"

namespace readers_test {

namespace {

using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_redact::Area;
using quorvant_redact::ResourceSource;
using redact_test::Doc;

const std::string kCatalog = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj";
// Names object 3 as the one page, so a store that uses this line has to define object 3 too.
const std::string kPages = "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj";

// The four numbers are sorted into lower and upper corners, so [612 792 0 0] gives the same area
// as [0 0 612 792]. A number given by reference counts like a direct one: 4 0 R stands for 612.
TEST(RectOf, FourFiniteNumbersNormalised) {
    const Doc doc = redact_test::doc_of({kCatalog, kPages,
                                         "3 0 obj << /Type /Page /Parent 2 0 R >> endobj",
                                         "4 0 obj 612 endobj"});
    struct Row {
        const char* text;
        // nullopt where the value isn't an array of four numbers. "[0 0 (x) 10 10]" has five
        // items, but the string is passed over and four numbers remain; "[0 0 10 10 10]" has five
        // numbers and gives nothing.
        std::optional<Area> want;
    };
    const std::vector<Row> rows = {
        {"[0 0 612 792]", Area{0, 0, 612, 792}},
        {"[612 792 0 0]", Area{0, 0, 612, 792}},
        {"[0 0 4 0 R 792]", Area{0, 0, 612, 792}},
        {"[0 0 10]", std::nullopt},
        {"[0 0 10 10 10]", std::nullopt},
        {"[0 0 (x) 10 10]", Area{0, 0, 10, 10}},
        {"(0 0 1 1)", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto bytes = std::string(row.text);
        // The value is stored as object 5 beside object 4, because the reference inside it must
        // resolve in the same document that rect_of is given.
        const Doc with = redact_test::doc_of(
            {kCatalog, kPages, "3 0 obj << /Type /Page /Parent 2 0 R >> endobj",
             "4 0 obj 612 endobj", "5 0 obj " + bytes + " endobj"});
        const auto value = with.get(5);
        EXPECT_EQ(quorvant_redact::rect_of(with, value.get()), row.want);
    }
    EXPECT_EQ(quorvant_redact::rect_of(doc, nullptr), std::nullopt);
}

// /Annots is a reference to the array here and is followed, while the array's own items come back
// as written: the first is still a reference and the second an inline dictionary.
// listed_annotations has just 5 0, since an inline annotation has no number to list.
TEST(AnnotsOf, ArraysOnlyReferencesKept) {
    const Doc doc = redact_test::doc_of({
        kCatalog, kPages,
        "3 0 obj << /Type /Page /Parent 2 0 R /Annots 4 0 R >> endobj",
        "4 0 obj [5 0 R << /Subtype /Text >>] endobj",
        "5 0 obj << /Subtype /Square >> endobj",
    });
    const auto page = quorvant_model::pages(doc).at(0);
    const auto entries = quorvant_redact::annots_of(doc, page.dict);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].as_ref(), (ObjRef{5, 0}));
    EXPECT_NE(entries[1].as_dict(), nullptr);
    EXPECT_EQ(quorvant_redact::listed_annotations(doc),
              (std::unordered_set<ObjRef>{ObjRef{5, 0}}));

    // An /Annots of the wrong type counts as no annotations, not as an error.
    quorvant_cos::Dict as_dict;
    as_dict.set("Annots", Object(quorvant_cos::Dict{}));
    EXPECT_TRUE(quorvant_redact::annots_of(doc, as_dict).empty());
}

// The result has one item for each entry of /Contents, so positions match the array. Object 9
// doesn't exist and reads as null, which yields an empty item in the middle instead of moving "1 1
// l" up.
TEST(PageStreams, EntriesAsWrittenAndWhatFails) {
    const std::string page = "3 0 obj << /Type /Page /Parent 2 0 R /Contents ";
    struct Row {
        const char* name;
        std::string contents;  // the page's /Contents value, "" for none
        // "no contents" has an empty list too, but with ok = true: a page without /Contents
        // succeeds with no streams.
        std::vector<std::string> bytes;  // empty with ok = false: fails
        bool ok = true;
    };
    const std::vector<Row> rows = {
        {"one stream", "4 0 R", {"0 0 m"}},
        {"a null in the middle", "[4 0 R 9 0 R 5 0 R]", {"0 0 m", "", "1 1 l"}},
        {"an explicit null", "[4 0 R null]", {"0 0 m", ""}},
        {"the array by reference", "8 0 R", {"0 0 m", "1 1 l"}},
        {"no contents", "", {}},
        {"a dictionary", "[4 0 R 6 0 R]", {}, false},
        {"an unsupported filter", "7 0 R", {}, false},
        {"damaged compressed data", "10 0 R", {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string page_obj =
            row.contents.empty() ? "3 0 obj << /Type /Page /Parent 2 0 R >> endobj"
                                 : page + row.contents + " >> endobj";
        const Doc doc = redact_test::doc_of({
            kCatalog, kPages, page_obj,
            "4 0 obj << /Length {{len}} >>\nstream\n0 0 m\nendstream\nendobj",
            "5 0 obj << /Length {{len}} >>\nstream\n1 1 l\nendstream\nendobj",
            "6 0 obj << /Length 3 >> endobj",
            "7 0 obj << /Length {{len}} /Filter /NoSuchFilter >>\nstream\nabc\nendstream\nendobj",
            "8 0 obj [4 0 R 5 0 R] endobj",
            // Valid zlib header, then garbage: a decoder recovers nothing whole from it.
            "10 0 obj << /Length {{len}} /Filter /FlateDecode >>\nstream\nx\x9c\xcb\x48\xcd\xc9"
            "\xc9\xd7\xff\xff\x11\x22\nendstream\nendobj",
        });
        const auto pages = quorvant_model::pages(doc);
        ASSERT_EQ(pages.size(), 1u);
        // The page index counts from zero and the message from one, so passing 6 must give "page
        // 7".
        const auto got = quorvant_redact::page_streams(doc, pages[0].dict, 6);
        if (!row.ok) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().message(),
                      "page 7 has content that can't be read, so it can't be redacted safely");
            continue;
        }
        ASSERT_TRUE(got) << got.error().message();
        // bytes and entries run in parallel, so they must have the same length even where an entry
        // is null.
        ASSERT_EQ(got->bytes.size(), row.bytes.size());
        ASSERT_EQ(got->entries.size(), row.bytes.size());
        for (std::size_t i = 0; i < row.bytes.size(); ++i)
            EXPECT_EQ(std::string(got->bytes[i].begin(), got->bytes[i].end()), row.bytes[i]);
    }
}

// The stream has 10 bytes and is listed twice, and it is charged both times: 20 in all. A budget
// of 15 runs out on the second, and one of 25 leaves 5.
TEST(PageStreams, TheBudgetIsShared) {
    const Doc doc = redact_test::doc_of({
        kCatalog, kPages, "3 0 obj << /Type /Page /Parent 2 0 R /Contents [4 0 R 4 0 R] >> endobj",
        "4 0 obj << /Length {{len}} >>\nstream\n0123456789\nendstream\nendobj",
    });
    const auto pages = quorvant_model::pages(doc);
    quorvant_cos::budget::DecodeBudget budget;
    budget.remaining = 15;
    // The failed call may have used up part of the budget, so it is set again before the next one.
    EXPECT_FALSE(quorvant_redact::page_streams_within(doc, pages[0].dict, 0, budget));
    budget.remaining = 25;
    EXPECT_TRUE(quorvant_redact::page_streams_within(doc, pages[0].dict, 0, budget));
    EXPECT_EQ(budget.remaining, 5u);
}

// The search climbs /Parent from the given node. Page 3 goes through 4, which has no /Resources,
// to 2, which has. A loop (5, 7, 9, 7) or a parent that is an array is Failed, while a chain that
// simply ends without resources is None.
TEST(ResourceSource, NearestAncestorNoneOrFailed) {
    const Doc doc = redact_test::doc_of({
        kCatalog,
        "2 0 obj << /Type /Pages /Kids [4 0 R 5 0 R 6 0 R 8 0 R] /Count 4 /Resources << >> >> endobj",
        "4 0 obj << /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >> endobj",
        "3 0 obj << /Type /Page /Parent 4 0 R >> endobj",
        // A page whose parent chain loops between two nodes.
        "5 0 obj << /Type /Page /Parent 7 0 R >> endobj",
        "7 0 obj << /Type /Pages /Parent 9 0 R >> endobj",
        "9 0 obj << /Type /Pages /Parent 7 0 R >> endobj",
        // Parents without resources, and a parent that is no dictionary.
        "6 0 obj << /Type /Page /Parent 10 0 R >> endobj",
        "10 0 obj << /Type /Pages >> endobj",
        "8 0 obj << /Type /Page /Parent 11 0 R >> endobj",
        "11 0 obj [1 2] endobj",
    });
    using K = ResourceSource::Kind;
    EXPECT_EQ(quorvant_redact::resource_source(doc, {3, 0}), (ResourceSource{K::Found, {2, 0}}));
    EXPECT_EQ(quorvant_redact::resource_source(doc, {5, 0}).kind, K::Failed);
    EXPECT_EQ(quorvant_redact::resource_source(doc, {6, 0}).kind, K::None);
    EXPECT_EQ(quorvant_redact::resource_source(doc, {8, 0}).kind, K::Failed);
    // Object 2 has /Resources of its own and still gives None, because the search starts at the
    // parent and not at the node itself.
    EXPECT_EQ(quorvant_redact::resource_source(doc, {2, 0}).kind, K::None);
}

// Only the top node has /Resources, so Found means that the whole chain was climbed. With a limit
// of 4, short_leaf would have 3 ancestors and the last node 5: one below the limit and one above
// it.
TEST(ResourceSource, AChainLongerThanTheLimitFails) {
    Doc doc = Doc::new_empty();
    ObjRef parent = doc.add(Object(quorvant_cos::Dict{}));
    {
        quorvant_cos::Dict top;
        top.set("Resources", Object(quorvant_cos::Dict{}));
        doc.set(parent.num, 0, Object(top));
    }
    ObjRef short_leaf;
    for (std::size_t i = 0; i < quorvant_redact::kMaxParents + 1; ++i) {
        quorvant_cos::Dict node;
        node.set("Parent", Object(parent));
        parent = doc.add(Object(node));
        // The node just added has i + 1 ancestors, so this picks the one with kMaxParents - 1 of
        // them.
        if (i + 1 == quorvant_redact::kMaxParents - 1) short_leaf = parent;
    }
    EXPECT_EQ(quorvant_redact::resource_source(doc, short_leaf).kind,
              ResourceSource::Kind::Found);
    EXPECT_EQ(quorvant_redact::resource_source(doc, parent).kind, ResourceSource::Kind::Failed);
}

// A reference is followed and a stream gives its dictionary. The copy is independent: setting K to
// 2 in it leaves the stored stream at 1. A number or a reference to nothing gives nullopt.
TEST(DictCopyOf, ResolvedDictionariesAndStreamsOnly) {
    const Doc doc = redact_test::doc_of({
        kCatalog, kPages, "3 0 obj << /Type /Page /Parent 2 0 R >> endobj",
        "4 0 obj << /Length {{len}} /K 1 >>\nstream\nx\nendstream\nendobj",
    });
    auto copy = quorvant_redact::dict_copy_of(doc, Object(ObjRef{4, 0}));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->integer("K"), 1);
    copy->set("K", Object(2));
    EXPECT_EQ(doc.get(4)->as_stream()->dict.integer("K"), 1);
    EXPECT_EQ(quorvant_redact::dict_copy_of(doc, Object(3)), std::nullopt);
    EXPECT_EQ(quorvant_redact::dict_copy_of(doc, Object(ObjRef{99, 0})), std::nullopt);
}

}  // namespace

}  // namespace readers_test
