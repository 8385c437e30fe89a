// Making inherited resources explicit: by reference, one new object per inline dictionary,
// and a node's entry dropped only once no page inherits it.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_testkit/corpus.hpp"

namespace localize_test {

namespace {

using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using redact_test::Doc;
namespace tk = quorvant_testkit;

// A copy of the object's own /Resources value.
std::optional<Object> own(const Doc& doc, std::uint32_t num) {
    // Only the object itself is read and /Parent is not followed, so std::nullopt on a page means
    // it has no entry of its own, even if it inherits one. A missing object or one that is not a
    // dictionary gives std::nullopt as well.
    const auto o = doc.get(num);
    const Object* r = o && o->as_dict() ? o->as_dict()->get("Resources") : nullptr;
    if (!r) return std::nullopt;
    // The value is not resolved: a /Resources held by reference comes back as that reference, so
    // comparing two results shows whether two objects point at the same one. Being a copy, it can
    // be kept while the document changes.
    return *r;
}

// Node 2 holds `resources` for pages 3, 4 and 5; page 6 sits under node 7 (no resources) below
// node 2, two levels deep.
Doc inheriting(const std::string& resources) {
    // Page indexes follow /Kids, so 0, 1, 2 and 3 are objects 3, 4, 5 and 6. Index 2 has an entry
    // of its own, with an empty /Font, which hides the node's. Object 8 holds the same dictionary
    // that the first rows write inline, ready to be passed as `8 0 R`.
    return redact_test::doc_of({
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 7 0 R] /Count 4 /Resources " +
            resources + " >> endobj",
        "3 0 obj << /Type /Page /Parent 2 0 R >> endobj",
        "4 0 obj << /Type /Page /Parent 2 0 R >> endobj",
        "5 0 obj << /Type /Page /Parent 2 0 R /Resources << /Font << >> >> >> endobj",
        "7 0 obj << /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 1 >> endobj",
        "6 0 obj << /Type /Page /Parent 7 0 R >> endobj",
        "8 0 obj << /Font << /F1 9 0 R >> >> endobj",
        "9 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj",
    });
}

TEST(LocalizeResources, TheCasesOfSharing) {
    struct Row {
        const char* name;
        std::string resources;
        // Zero-based page indexes, passed on as they stand; they may repeat, be out of order or
        // lie past the last page.
        std::vector<std::uint64_t> pages;
        std::size_t new_objects;
        bool node_keeps;       // node 2 still has /Resources
        bool node_shares_new;  // ... and it is the new object
    };
    // Page index 3 decides the first two rows. With {0, 1} listed it still inherits, so node 2
    // keeps its entry; with {0, 1, 3} no page is left to inherit, since index 2 has its own, and
    // the entry goes. {2, 9} changes nothing: index 2 needs no entry and 9 is past the four pages.
    const std::vector<Row> rows = {
        {"inline, an unlisted page still inherits", "<< /Font << /F1 9 0 R >> >>", {0, 1}, 1,
         true, true},
        {"inline, every inheriting page listed", "<< /Font << /F1 9 0 R >> >>", {0, 1, 3}, 1,
         false, false},
        {"by reference, an unlisted page still inherits", "8 0 R", {0, 3}, 0, true, false},
        {"by reference, every inheriting page listed", "8 0 R", {3, 1, 0, 0}, 0, false, false},
        {"a page with its own, out of range and empty lists", "8 0 R", {2, 9}, 0, true, false},
        {"nothing listed", "<< /Font << >> >>", {}, 0, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Doc doc = inheriting(row.resources);
        // Both values are taken before the call, because it may replace or remove the entry on
        // node 2.
        const Object before_own = *own(doc, 5);
        const Object inherited = *own(doc, 2);
        const auto objects = doc.object_numbers().size();
        ASSERT_TRUE(quorvant_redact::localize_resources(doc, row.pages));
        // Two listed pages in the first row add one object, not two. A resource already held by
        // reference adds none, as the pages can point at object 8.
        EXPECT_EQ(doc.object_numbers().size(), objects + row.new_objects);
        EXPECT_EQ(*own(doc, 5), before_own);
        const auto pages = quorvant_model::pages(doc);
        std::optional<Object> value;
        for (std::uint64_t index : row.pages) {
            // Index 2 keeps its inline entry, so the reference checks below do not fit it;
            // `before_own` covers it instead.
            if (index >= pages.size() || index == 2) continue;
            const auto r = own(doc, pages[index].id.num);
            ASSERT_NE(r, std::nullopt) << index;
            ASSERT_TRUE(r->as_ref()) << index;
            // One shared value, holding the inherited dictionary's contents unchanged.
            if (value) {
                EXPECT_EQ(*r, *value);
            }
            value = *r;
            // A row by reference must give the page that same `8 0 R`. An inline row must give a
            // reference whose target equals the old inline dictionary.
            if (inherited.as_ref()) {
                EXPECT_EQ(*r, inherited);
            } else {
                EXPECT_EQ(*doc.resolve(*r), inherited);
            }
        }
        // No unlisted page gained an entry of its own.
        for (std::uint64_t index = 0; index < pages.size(); ++index) {
            const bool listed =
                std::find(row.pages.begin(), row.pages.end(), index) != row.pages.end();
            if (!listed && index != 2) {
                EXPECT_EQ(own(doc, pages[index].id.num), std::nullopt) << index;
            }
        }
        const auto node = own(doc, 2);
        EXPECT_EQ(node.has_value(), row.node_keeps);
        // `value` is set here: the row with node_shares_new lists pages 0 and 1, and both go
        // through the loop above. In the other rows that keep the entry, it must be unchanged,
        // whether `8 0 R` or inline.
        if (node && row.node_shares_new) {
            EXPECT_EQ(*node, *value);
        } else if (node) {
            EXPECT_EQ(*node, inherited);
        }
    }
}

TEST(LocalizeResources, ChainsThatCantBeFollowed) {
    // Page 3's /Parent loops (7 <-> 9); it still reads node 2's resources through the tree.
    // Page 4 inherits normally. Listing page 3 writes a new object for it alone.
    const std::vector<std::string> objects = {
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font << >> >> >> "
        "endobj",
        "3 0 obj << /Type /Page /Parent 7 0 R >> endobj",
        "4 0 obj << /Type /Page /Parent 2 0 R >> endobj",
        "7 0 obj << /Type /Pages /Parent 9 0 R >> endobj",
        "9 0 obj << /Type /Pages /Parent 7 0 R >> endobj",
    };
    Doc doc = redact_test::doc_of(objects);
    const auto count = doc.object_numbers().size();
    ASSERT_TRUE(quorvant_redact::localize_resources(doc, std::vector<std::uint64_t>{0}));
    // Node 2 is page 4's source too, so it must keep an entry while page 4, which was not listed,
    // gains none.
    EXPECT_EQ(doc.object_numbers().size(), count + 1);
    ASSERT_NE(own(doc, 3), std::nullopt);
    EXPECT_NE(own(doc, 2), std::nullopt);
    EXPECT_EQ(own(doc, 4), std::nullopt);

    // Page 4 listed, page 3 unlisted and unfollowable: node 2 keeps its entry, shared with the
    // new object.
    Doc other = redact_test::doc_of(objects);
    ASSERT_TRUE(quorvant_redact::localize_resources(other, std::vector<std::uint64_t>{1}));
    ASSERT_NE(own(other, 4), std::nullopt);
    ASSERT_NE(own(other, 2), std::nullopt);
    EXPECT_EQ(*own(other, 2), *own(other, 4));
    EXPECT_EQ(own(other, 3), std::nullopt);
}

TEST(LocalizeResources, RealFileDrawsTheSame) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("mutool") || !tk::tool_exists("qpdf")) GTEST_SKIP() << "peer tools";
    const std::string path = (tk::corpus_dir() / "qpdf/form-document-defaults.pdf").string();
    Doc doc = redact_test::open_bytes(redact_test::read(path));
    // Its pages repeat the node's /Resources; without their own copies they inherit it.
    const auto pages = quorvant_model::pages(doc);
    // The rest of the test indexes pages 0 to 2 and draws pages 1 to 3, so it stops here on any
    // other count.
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& p : pages) {
        auto changed = doc.update_dict(p.id.num, p.id.generation,
                                       [](quorvant_cos::Dict& d) { d.remove("Resources"); });
        ASSERT_TRUE(changed);
    }
    // The first page's parent stands for the node whose entry the checks below follow.
    const ObjRef node = *pages[0].dict.reference("Parent");
    tk::TempDir dir;
    // Writes the document, has qpdf check it, then draws its three pages at 72 dpi. The images
    // come back as raw bytes, so two results are equal only if the pages match byte for byte.
    // `name` keeps the files of one call apart from those of another, as in before1.pgm and
    // second1.pgm.
    auto draw = [&](const std::string& name, const Doc& d) {
        tk::write_file(dir.file(name + ".pdf"), redact_test::written(d));
        const auto check = tk::run_tool({"qpdf", "--check", dir.file(name + ".pdf")});
        EXPECT_EQ(check.exit_code, 0) << name << ": " << check.out << check.err;
        std::vector<std::string> out;
        for (int p = 1; p <= 3; ++p) {
            const auto png = dir.file(name + std::to_string(p) + ".pgm");
            const auto r = tk::run_tool({"mutool", "draw", "-q", "-r", "72", "-o", png,
                                         dir.file(name + ".pdf"), std::to_string(p)});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            out.push_back(tk::read_file(png));
        }
        return out;
    };
    // The drawing to compare with is made after the pages lost their own entries, so it shows them
    // with inherited resources.
    const auto before = draw("before", doc);
    const auto objects = doc.object_numbers().size();

    Doc second = doc.clone();
    ASSERT_TRUE(quorvant_redact::localize_resources(second, std::vector<std::uint64_t>{1}));
    // An unchanged object count and a page entry equal to the node's are what the by-reference
    // rows above expect too.
    EXPECT_EQ(second.object_numbers().size(), objects);
    EXPECT_EQ(own(second, pages[0].id.num), std::nullopt);
    EXPECT_EQ(own(second, pages[2].id.num), std::nullopt);
    ASSERT_NE(own(second, pages[1].id.num), std::nullopt);
    EXPECT_EQ(*own(second, pages[1].id.num), *own(second, node.num));
    EXPECT_EQ(draw("second", second), before);

    // This runs on the document already changed, where page 1 has its entry. Pages 0 and 2 were
    // the last to inherit, so the node's entry must now go.
    ASSERT_TRUE(quorvant_redact::localize_resources(second, std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(second.object_numbers().size(), objects);
    EXPECT_EQ(own(second, node.num), std::nullopt);
    for (const auto& p : pages) EXPECT_NE(own(second, p.id.num), std::nullopt);
    EXPECT_EQ(draw("all", second), before);
}

}  // namespace

}  // namespace localize_test
