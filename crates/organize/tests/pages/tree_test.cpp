// Writing the page tree back flat, and recovering a lost one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_organize/pages.hpp"
#include "support.hpp"

namespace tree_test {

namespace {

using namespace organize_test;
namespace pages = quorvant_organize::pages;

// Root with Rotate 90, MediaBox and Resources and a wrong Count; an intermediate node with a
// CropBox; page 5 with its own Rotate and Resources.
const char* kNested =
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Rotate 90 /MediaBox [0 0 100 100] /Resources << /Font << >> >>"
    " /Count 99 /Kids [3 0 R 4 0 R] >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
    "4 0 obj << /Type /Pages /Parent 2 0 R /CropBox [0 0 50 50] /Kids [5 0 R 6 0 R] >> endobj\n"
    "5 0 obj << /Type /Page /Parent 4 0 R /Rotate 180 /Resources << /X 1 >> >> endobj\n"
    "6 0 obj << /Type /Page /Parent 4 0 R >> endobj\n";

TEST(Rebuild, FlattensAndBringsInheritedAttributesDown) {
    auto doc = open_body(kNested);
    auto before = pages::walk(doc);
    ASSERT_TRUE(before);
    ASSERT_TRUE(pages::rebuild(doc, *before));

    Dict root = dict(doc, 2);
    EXPECT_EQ(*root.get("Kids"), Object(quorvant_cos::Array{Object(ObjRef{3, 0}),
                                                            Object(ObjRef{5, 0}),
                                                            Object(ObjRef{6, 0})}));
    EXPECT_EQ(root.integer("Count"), 3);
    EXPECT_EQ(root.name("Type"), "Pages");
    for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate", "Parent"})
        EXPECT_EQ(root.get(key), nullptr) << key;
    EXPECT_EQ(dict(doc, 3).integer("Rotate"), 90);
    EXPECT_EQ(dict(doc, 5).integer("Rotate"), 180);
    EXPECT_EQ(*dict(doc, 5).get("Resources"), Object(make_dict({{"X", Object(1)}})));
    EXPECT_TRUE(dict(doc, 6).get("CropBox"));
    for (std::uint32_t n : {3u, 5u, 6u})
        EXPECT_EQ(dict(doc, n).reference("Parent"), (ObjRef{2, 0})) << n;

    // Every page keeps what was in force for it, now from itself.
    auto after = pages::walk(doc);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), before->size());
    for (std::size_t i = 0; i < after->size(); ++i) {
        EXPECT_EQ((*after)[i].page, (*before)[i].page);
        EXPECT_EQ((*after)[i].inherited, (*before)[i].inherited) << i;
    }
}

TEST(Rebuild, AFlatTreeIsNotStoredAgain) {
    // Once flat, a second rebuild with the same order changes no object: the change map holds
    // the very objects of the first rebuild.
    auto doc = open_body(kNested);
    ASSERT_TRUE(pages::rebuild(doc, *pages::walk(doc)));
    const auto first = doc.edits();
    ASSERT_TRUE(pages::rebuild(doc, *pages::walk(doc)));
    ASSERT_EQ(doc.edits().size(), first.size());
    for (const auto& [num, slot] : doc.edits()) {
        const auto& was = std::get<quorvant_cos::document::Slot::Set>(first.at(num).value);
        const auto& now = std::get<quorvant_cos::document::Slot::Set>(slot.value);
        EXPECT_EQ(was.object.get(), now.object.get()) << num;
    }

    // A file already flat: moving a page stores the root alone.
    auto flat = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                          "2 0 obj << /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >> endobj\n"
                          "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
                          "4 0 obj << /Type /Page /Parent 2 0 R >> endobj\n");
    ASSERT_TRUE(pages::move_pages(flat, {1}, 0));
    EXPECT_EQ(page_nums(flat), (std::vector<std::uint32_t>{4, 3}));
    EXPECT_EQ(flat.modified_objects(), std::vector<std::uint32_t>{2});
}

TEST(Rebuild, ACatalogNamingAPageGetsARootOfItsOwn) {
    auto doc = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Page /MediaBox [0 0 10 10] >> endobj\n");
    ASSERT_EQ(page_nums(doc), std::vector<std::uint32_t>{2});
    auto added = pages::insert_blank_page(doc, 0, 20, 30);
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_EQ(page_nums(doc), (std::vector<std::uint32_t>{added->num, 2}));
    auto root = dict(doc, 1).reference("Pages");
    ASSERT_TRUE(root);
    EXPECT_NE(root->num, 2u);
    EXPECT_EQ(dict(doc, 2).name("Type"), "Page");
    EXPECT_EQ(dict(doc, 2).reference("Parent"), root);
}

TEST(Rebuild, RefusesObjectsThatAreNotDictionaries) {
    const std::string objects = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                "3 0 obj << /Type /Page >> endobj\n"
                                "7 0 obj 42 endobj\n";
    auto bad_page = open_body(objects + "2 0 obj << /Type /Pages /Kids [3 0 R] >> endobj\n");
    std::vector<pages::PageEntry> list{{ObjRef{3, 0}, {}}, {ObjRef{7, 0}, {}}};
    EXPECT_EQ(pages::rebuild(bad_page, list).error().message(), "object 7 0 R is not a dictionary");
    auto bad_root = open_body(objects + "2 0 obj [3 0 R] endobj\n");
    EXPECT_EQ(pages::rebuild(bad_root, {list.data(), 1}).error().message(),
              "object 2 0 R is not a dictionary");
    auto no_tree = open_body("1 0 obj << /Type /Catalog /Pages << /Kids [] >> >> endobj\n");
    EXPECT_EQ(pages::rebuild(no_tree, {}).error().message(), "the document has no page tree");
}

// Pages 3 and 4 inside object stream 12, which lies before page 2; the catalog's Pages names
// a missing object. Object 5 is the cross-reference stream that locates 3 and 4.
std::string lost_tree_file() {
    const std::string o3 = "<< /Type /Page /MediaBox [0 0 30 30] >>";
    const std::string o4 = "<< /Type /Page /MediaBox [0 0 40 40] >>";
    const std::string head = "3 0 4 " + std::to_string(o3.size() + 1) + " ";
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 20 0 R >> endobj\n"
        "12 0 obj << /Type /ObjStm /N 2 /First " + std::to_string(head.size()) +
        " /Length {{len}} >>\nstream\n" + head + o3 + " " + o4 +
        "\nendstream endobj\n"
        "2 0 obj << /Type /Page /MediaBox [0 0 20 20] >> endobj\n"
        "6 0 obj << /Type /Pages /Kids [2 0 R] >> endobj\n"
        "5 0 obj << /Type /XRef /W [1 2 1] /Size 13 /Index [3 2] /Length 8 >>\nstream\n"
        "\x02\x00\x0c\x00\x02\x00\x0c\x01\nendstream endobj\n"
        "{{xref}}trailer << /Size 21 /Root 1 0 R /XRefStm {{off:5}} >>\n"
        "startxref\n{{startxref}}\n%%EOF\n");
}

TEST(RecoverPageTree, PlacesPageObjectsInFileOrder) {
    auto doc = open_bytes(lost_tree_file());
    ASSERT_EQ(pages::page_count(doc).value(), 0u);
    // A page made in memory sorts after every page of the file.
    ObjRef made = doc.add(Object(make_dict({{"Type", Object::name("Page")}})));
    auto placed = pages::recover_page_tree(doc);
    ASSERT_TRUE(placed) << placed.error().message();
    EXPECT_EQ(*placed, 4u);
    EXPECT_EQ(page_nums(doc), (std::vector<std::uint32_t>{3, 4, 2, made.num}));
    auto root = dict(doc, 1).reference("Pages");
    ASSERT_TRUE(root);
    EXPECT_GT(root->num, made.num);
    EXPECT_EQ(dict(doc, root->num).integer("Count"), 4);
    // The old node is left as it was, unreferenced.
    EXPECT_FALSE(doc.is_edited(6));
}

TEST(RecoverPageTree, ChangesNothingWhenThereIsNothingToDo) {
    auto intact = open_body(kNested);
    EXPECT_EQ(pages::recover_page_tree(intact).value(), 0u);
    EXPECT_TRUE(intact.edits().empty());
    auto no_pages = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                              "2 0 obj << /Type /Pages /Kids [] >> endobj\n"
                              "3 0 obj << /Type /Pagex >> endobj\n");
    EXPECT_EQ(pages::recover_page_tree(no_pages).value(), 0u);
    EXPECT_TRUE(no_pages.edits().empty());
    auto no_root = open_body("1 0 obj << /Type /Catalog >> endobj\n"
                             "3 0 obj << /Type /Page >> endobj\n");
    no_root.trailer_mut().set("Root", Object::integer(1));
    EXPECT_EQ(pages::recover_page_tree(no_root).error().message(), "the document has no page tree");
}

TEST(RecoverPageTree, ARootThatCountsPagesButListsNoneGetsOneBlankPage) {
    struct Row {
        const char* name;
        std::string root;
        std::int64_t width, height;
    };
    const Row rows[] = {
        {"only a count", "<< /Count 1 >>", 612, 792},
        {"a typed node of three", "<< /Type /Pages /Count 3 /MediaBox [0 0 200 300] >>", 200, 300},
        {"a media box of the wrong shape", "<< /Type /Pages /Count 2 /MediaBox [0 0 200] >>", 612, 792},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto doc = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj " + r.root +
                             " endobj\n");
        const Object before = *doc.get(2);
        ASSERT_EQ(pages::page_count(doc).value(), 0u);
        ASSERT_EQ(pages::recover_page_tree(doc).value(), 1u);
        const auto nums = page_nums(doc);
        ASSERT_EQ(nums.size(), 1u);
        const auto page = dict(doc, nums[0]);
        const auto* box = page.get("MediaBox") ? page.get("MediaBox")->as_array() : nullptr;
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->size(), 4u);
        EXPECT_EQ((*box)[2].as_f64(), static_cast<double>(r.width));
        EXPECT_EQ((*box)[3].as_f64(), static_cast<double>(r.height));
        // The damaged node is not written into: the catalog names a fresh root.
        EXPECT_EQ(*doc.get(2), before);
        EXPECT_FALSE(doc.is_edited(2));
        EXPECT_NE(dict(doc, 1).reference("Pages")->num, 2u);
    }
    // No count, a count of zero, or kids that list nothing: nothing is made.
    for (const char* root : {"<< >>", "<< /Count 0 >>", "<< /Type /Pages /Kids [] /Count 1 >>"}) {
        SCOPED_TRACE(root);
        auto doc = open_body(std::string("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj ") +
                             root + " endobj\n");
        EXPECT_EQ(pages::recover_page_tree(doc).value(), 0u);
        EXPECT_TRUE(doc.edits().empty());
    }
}

TEST(PageWalk, StopsAfterAMillionNodes) {
    // 16 × 65,536 distinct references to empty Pages nodes between two pages: the walk ends
    // once a million nodes were visited, with the first page found and the last not reached.
    std::string kids = "100 0 R ";
    kids.reserve(12'000'000);
    for (int num = 3; num < 19; ++num)
        for (int gen = 0; gen < 65536; ++gen)
            kids += std::to_string(num) + " " + std::to_string(gen) + " R ";
    kids += "101 0 R";
    std::string body = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [" + kids + "] >> endobj\n";
    for (int num = 3; num < 19; ++num)
        body += std::to_string(num) + " 0 obj << /Type /Pages /Kids [] >> endobj\n";
    body += "100 0 obj << /Type /Page >> endobj\n101 0 obj << /Type /Page >> endobj\n";
    auto doc = open_body(body);
    EXPECT_EQ(page_nums(doc), std::vector<std::uint32_t>{100});
}

TEST(PageWalk, IndexOfAPageIsItsPlaceInTheWalk) {
    // A repeated kid and a kid that is no dictionary are passed over as the walk does.
    auto doc = open_body(std::string(kNested).replace(
        std::string(kNested).find("[5 0 R 6 0 R]"), 13, "[3 0 R 9 0 R 5 0 R 6 0 R]"));
    const auto nums = page_nums(doc);
    ASSERT_EQ(nums, (std::vector<std::uint32_t>{3, 5, 6}));
    for (std::size_t i = 0; i < nums.size(); ++i)
        EXPECT_EQ(pages::index_of(doc, {nums[i], 0}).value(), std::optional<std::uint64_t>(i));
    EXPECT_EQ(pages::index_of(doc, {4, 0}).value(), std::nullopt);  // a node, not a page
    EXPECT_EQ(pages::index_of(doc, {3, 1}).value(), std::nullopt);
}

}  // namespace

}  // namespace tree_test
