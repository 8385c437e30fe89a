// Combining, extracting and splitting: the split ranges, the grouping and ordering of a grouped
// combine, the combiner's steps, the print-standard carry and the Info and XObject clean-up of
// an extraction, over small documents and steps that record what they are asked.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "combine/support.hpp"
#include "quorvant_organize/info.hpp"
#include "quorvant_organize/pdfx.hpp"

namespace combine_test_file {

namespace {

using namespace combine_test;
using Ranges = cb::Ranges;

// Ranges are zero-based with the end left out, so each one starts where the previous one ended and
// the last ends at the page count.
TEST(SplitRanges, CoversEveryPageOnceInOrder) {
    struct Row {
        std::uint64_t pages;
        qo::SplitRule rule;
        Ranges want;
    };
    using Cuts = std::vector<std::uint64_t>;
    // A number is pages per part: 3 over 10 pages leaves a last part of one page, and 0 acts as 1.
    // A list holds cut positions: 5, 2, 2, 0, 12 is sorted, the repeat is dropped, and 0 and 12
    // fall away because they would cut at or beyond an end, leaving cuts at 2 and 5. No pages
    // gives no ranges under either rule.
    const Row rows[] = {
        {10, {std::uint64_t{3}}, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
        {3, {std::uint64_t{0}}, {{0, 1}, {1, 2}, {2, 3}}},
        {10, {std::uint64_t{10}}, {{0, 10}}},
        {10, {std::uint64_t{25}}, {{0, 10}}},
        {10, {Cuts{5, 2, 2, 0, 12}}, {{0, 2}, {2, 5}, {5, 10}}},
        {10, {Cuts{}}, {{0, 10}}},
        {10, {Cuts{9}}, {{0, 9}, {9, 10}}},
        {1, {Cuts{0, 1}}, {{0, 1}}},
        {0, {std::uint64_t{3}}, {}},
        {0, {Cuts{0, 1, 2}}, {}},
        // A huge count must not wrap past the page count.
        {5, {UINT64_MAX}, {{0, 5}}},
    };
    for (const Row& row : rows) {
        // Rows carry no name here, so their index in the table identifies them.
        SCOPED_TRACE(testing::Message() << row.pages << " pages, row " << (&row - rows));
        EXPECT_EQ(cb::split_ranges(row.pages, row.rule), row.want);
    }
}

// Titles of the recorded marks and the tag of the page each opens.
std::vector<std::pair<std::string, std::string>> marks_of(const RecordingSteps& steps,
                                                          const Document& doc) {
    // The recorded page references are object numbers in the combined result, so doc must be that
    // result and not one of the sources.
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& m : steps.marks) {
        auto held = doc.get(m.page.num);
        const Object* t = held->as_dict() ? held->as_dict()->get("Tag") : nullptr;
        // A page without a string /Tag shows as "?", so the comparison fails with a readable value
        // instead of stopping the run.
        out.emplace_back(m.title, t && t->as_string() ? t->as_string()->to_text() : "?");
    }
    return out;
}

TEST(CombineGrouped, ImportsEachGroupOnceAndOrdersPagesByItem) {
    const Document a = tagged("a", 3);
    const Document b = tagged("b", 2);
    using Marks = std::vector<std::pair<std::string, std::string>>;
    // Here pages is the order in the result, while imports holds one page list per group in the
    // order the steps were asked.
    struct Row {
        const char* what;
        std::vector<cb::CombineItem> items;
        std::vector<std::string> pages;
        std::vector<cb::Pages> imports;
        Marks marks;
    };
    // Items of one group are joined into a single import, in item order, but the result follows
    // the items. In the second row A asks for page 0 and C for 2 and 1 of the same source, so
    // group 1 imports {0, 2, 1}; B's two pages then stand between A's page and C's. A missing page
    // list means the whole source, an empty one means no pages. Only the first item's title
    // becomes the group's bookmark, which is why C has none.
    const Row rows[] = {
        {"one group, pages [2] then [0]",
         {{1, "first", &a, cb::Pages{2}}, {1, "second", &a, cb::Pages{0}}},
         {"a2", "a0"},
         {{2, 0}},
         {{"first", "a2"}}},
        {"A (group 1), B (group 2), C (group 1)",
         {{1, "A", &a, cb::Pages{0}}, {2, "B", &b, std::nullopt}, {1, "C", &a, cb::Pages{2, 1}}},
         {"a0", "b0", "b1", "a2", "a1"},
         {{0, 2, 1}, {0, 1}},
         {{"A", "a0"}, {"B", "b0"}}},
        {"page 0 twice in one group",
         {{1, "x", &a, cb::Pages{0}}, {1, "y", &a, cb::Pages{0}}},
         {"a0", "a0"},
         {{0, 0}},
         {{"x", "a0"}}},
        {"an empty list gives no pages and its group no bookmark",
         {{1, "A", &a, cb::Pages{1}}, {2, "B", &b, cb::Pages{}}},
         {"a1"},
         {{1}, {}},
         {{"A", "a1"}}},
        {"no items", {}, {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Declared inside the loop so that counts from one row do not carry into the next.
        RecordingSteps steps;
        auto out = cb::combine_grouped_with(row.items, false, steps);
        ASSERT_TRUE(out) << out.error().message();
        EXPECT_EQ(tags(out->document), row.pages);
        std::vector<cb::Pages> imported;
        for (const auto& i : steps.imports) imported.push_back(i.pages);
        EXPECT_EQ(imported, row.imports);
        EXPECT_EQ(marks_of(steps, out->document), row.marks);
        // Every group gives its attachments, pages or not; bookmarks and files are written once.
        EXPECT_EQ(steps.attachment_sources.size(), row.imports.size());
        EXPECT_EQ(steps.outlines_written, 1);
        EXPECT_EQ(steps.attachments_written, 1);
        EXPECT_TRUE(out->renames.empty());
    }
}

TEST(CombineGrouped, RepeatedPagesAreSeparatePageObjects) {
    const Document a = tagged("a", 1);
    RecordingSteps steps;
    auto out = cb::combine_grouped_with({{1, "x", &a, cb::Pages{0}}, {1, "y", &a, cb::Pages{0}}},
                                        false, steps);
    ASSERT_TRUE(out);
    auto list = qo::pages::walk(out->document);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    // The tags alone could not show this, since both read "a0". With a shared object, a change to
    // one copy would show on the other.
    EXPECT_NE((*list)[0].page, (*list)[1].page);
}

TEST(CombineGrouped, ChecksEveryItemBeforeImporting) {
    const Document a = tagged("a", 3);
    // This catalog has no /Pages, so even taking the whole source cannot work.
    const Document broken = open_body("1 0 obj << /Type /Catalog >> endobj\n");
    struct Row {
        const char* what;
        std::vector<cb::CombineItem> items;
        std::string message;
    };
    // In the first row item B lists 1, 7, 9 over three pages: 1 is fine and 7 is the first bad
    // index, reported as page 8. Item A is valid in both rows, yet must not be imported either.
    const Row rows[] = {
        {"a later item past the end",
         {{1, "A", &a, cb::Pages{0}}, {2, "B", &a, cb::Pages{1, 7, 9}}},
         "page 8 does not exist"},
        {"a source without a page tree",
         {{1, "A", &a, std::nullopt}, {2, "B", &broken, std::nullopt}},
         "the document has no page tree"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RecordingSteps steps;
        auto out = cb::combine_grouped_with(row.items, false, steps);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().message(), row.message);
        // The empty record shows that all items are checked up front, not each one just before its
        // own import.
        EXPECT_TRUE(steps.imports.empty());
    }
}

TEST(Combiner, AppendsSourcesInAddOrder) {
    const Document a = tagged("a", 2);
    const Document b = tagged("b", 1);
    RecordingSteps steps;
    // The combiner owns the Forwarding object, while the record stays in the local steps and can
    // be read after the combiner is used up.
    cb::Combiner combiner(std::make_unique<Forwarding>(steps));
    ASSERT_TRUE(combiner.add("A", a, std::nullopt));
    ASSERT_TRUE(combiner.add("B", b, std::nullopt));
    ASSERT_TRUE(combiner.add("A again", a, cb::Pages{1}));
    // An empty list is accepted: it adds no page and no bookmark, but the source is still asked
    // for its attachments, hence four attachment sources and three marks below.
    ASSERT_TRUE(combiner.add("nothing", b, cb::Pages{}));
    // Finishing needs an rvalue, so the combiner is given up here and takes no further sources.
    auto out = std::move(combiner).finish_with_renames();
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(tags(out->document), (std::vector<std::string>{"a0", "a1", "b0", "a1"}));
    // Unlike a grouped combine, each add that brings pages gets its own bookmark, even when the
    // same source comes back.
    EXPECT_EQ(marks_of(steps, out->document),
              (std::vector<std::pair<std::string, std::string>>{
                  {"A", "a0"}, {"B", "b0"}, {"A again", "a1"}}));
    EXPECT_EQ(steps.attachment_sources.size(), 4u);
    EXPECT_EQ(steps.outlines_written, 1);
    EXPECT_EQ(steps.attachments_written, 1);
}

TEST(Combiner, RefusesAPageListPastTheEndBeforeImporting) {
    const Document b = tagged("b", 2);
    RecordingSteps steps;
    cb::Combiner combiner(std::make_unique<Forwarding>(steps));
    // The error comes from add itself, not from finishing. Index 3 is the first one beyond the two
    // pages, so the message says page 4 and never gets to 9.
    auto bad = combiner.add("B", b, cb::Pages{1, 3, 0, 9});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "page 4 does not exist");
    EXPECT_TRUE(steps.imports.empty());
}

// The identification each combined source declares, and what the result declares.
TEST(CombineGrouped, KeepsThePrintStandardOnlyWhenEverySourceSharesIt) {
    const std::string x1 = "/GTS_PDFXVersion (PDF/X-1:2001)";
    const std::string x3 = "/GTS_PDFXVersion (PDF/X-3:2002)";
    const std::string intent =
        "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier "
        "(CGATS TR 001) >>]";
    // The catalog text goes to both sources, while each has its own Info text; an empty version
    // means the result must declare none.
    struct Row {
        const char* what;
        std::string first_info, second_info, catalog;
        std::optional<std::string> version;
    };
    // Order does not matter: one source without the entry drops it whether it comes first or
    // second.
    const Row rows[] = {
        {"both the same", x1, x1, {}, "PDF/X-1:2001"},
        {"both the same with output intents", x1, x1, intent, "PDF/X-1:2001"},
        {"different versions", x1, x3, {}, std::nullopt},
        {"one without", x1, "/Title (plain)", {}, std::nullopt},
        {"the first without", "/Title (plain)", x1, {}, std::nullopt},
        {"neither", "/Title (a)", "/Title (b)", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Document first = tagged("a", 1, row.first_info, row.catalog);
        const Document second = tagged("b", 1, row.second_info, row.catalog);
        RecordingSteps steps;
        auto out = cb::combine_grouped_with(
            {{1, "A", &first, std::nullopt}, {2, "B", &second, std::nullopt}}, false, steps);
        ASSERT_TRUE(out) << out.error().message();
        // Read back from the result's Info dictionary, so this covers what was written and not
        // only what was decided.
        EXPECT_EQ(qo::info(out->document, "GTS_PDFXVersion"), row.version);
        const auto standard = qo::pdfx::PrintStandard::of(out->document);
        // Both sources bring the same output intent, but the result must hold one, not two. Only
        // the second row has both a kept version and a catalog with intents, so the others expect
        // none.
        EXPECT_EQ(standard.intents.size(), row.version && !row.catalog.empty() ? 1u : 0u);
        // EXPECT_EQ lets the test go on after a mismatch, so the index below needs its own guard
        // against an empty list.
        if (!standard.intents.empty()) {
            EXPECT_EQ(standard.intents[0].condition, "CGATS TR 001");
        }
    }
}

TEST(ExtractPages, KeepsFourInfoEntriesAndNothingElse) {
    // The source carries more than an extraction may keep: Creator, Producer and a custom Info
    // entry, plus page labels and a page mode in the catalog.
    const Document source = tagged(
        "p", 3, "/Title (Manual) /Author (Ann) /Creator (Writer) /Producer (Maker) /Custom (x)",
        "/PageLabels << /Nums [0 << /S /r >>] >> /PageMode /UseThumbs");
    RecordingSteps steps;
    // Pages come out in the order asked for, so {2, 0} gives p2 before p0.
    auto out = cb::extract_pages(source, {2, 0}, steps);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(tags(*out), (std::vector<std::string>{"p2", "p0"}));
    EXPECT_EQ(qo::info(*out, "Title"), "Manual");
    EXPECT_EQ(qo::info(*out, "Author"), "Ann");
    EXPECT_EQ(qo::info(*out, "Creator"), std::nullopt);
    EXPECT_EQ(qo::info(*out, "Producer"), std::nullopt);
    EXPECT_EQ(qo::info(*out, "Custom"), std::nullopt);
    // An extraction writes the bookmarks it keeps through its own step and, unlike a combine, asks
    // no source for attachments.
    EXPECT_EQ(steps.kept_bookmarks_written, 1);
    EXPECT_TRUE(steps.attachment_sources.empty());
    auto catalog = out->get(out->root()->num);
    // The labels number pages by their position in the source, which no longer fits once pages are
    // picked and reordered.
    EXPECT_EQ(catalog->as_dict()->get("PageLabels"), nullptr);
    EXPECT_EQ(catalog->as_dict()->get("PageMode"), nullptr);

    // Index 1 exists and 3 does not, so one bad index refuses the whole list. The counts in steps
    // were checked before this second call reuses it.
    auto past = cb::extract_pages(source, {1, 3}, steps);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().message(), "page 4 does not exist");
}

// A one-page source whose own resources hold the images /A and /B, with `content` as its
// content stream.
Document two_images(const std::string& contents_entry, const std::string& content) {
    // The extra entry goes into the content stream's own dictionary, so a row can name a /Filter
    // that its bytes do not satisfy and make the content unreadable.
    return open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R"
        " /Resources << /XObject << /A 5 0 R /B 6 0 R >> >> >> endobj\n"
        "4 0 obj << " + contents_entry + " /Length {{len}} >>\nstream\n" + content +
        "\nendstream endobj\n"
        "5 0 obj << /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray"
        " /BitsPerComponent 8 /Length {{len}} >>\nstream\nA\nendstream endobj\n"
        "6 0 obj << /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray"
        " /BitsPerComponent 8 /Length {{len}} >>\nstream\nB\nendstream endobj\n");
}

std::vector<std::string> xobject_names(const Document& doc) {
    std::vector<std::string> out;
    auto list = qo::pages::walk(doc);
    EXPECT_TRUE(list && list->size() == 1);
    // The check above does not end the function, so a missing or empty page list returns no names
    // here and the caller's comparison fails.
    if (!list || list->empty()) return out;
    auto held = doc.get((*list)[0].page.num);
    const Object* res = held->as_dict()->get("Resources");
    // /Resources and /XObject may each be written directly or as a reference, so both are resolved
    // before their keys are read.
    auto res_held = doc.resolve(*res);
    const Object* xo = res_held->as_dict()->get("XObject");
    auto xo_held = doc.resolve(*xo);
    // Names come in the dictionary's own order, and the caller compares whole lists, so the order
    // counts too.
    for (const auto& [key, value] : *xo_held->as_dict()) out.push_back(std::string(key));
    return out;
}

TEST(ExtractPages, PrunesOnlyXObjectsThatReadableContentLeavesUndrawn) {
    using Names = std::vector<std::string>;
    struct Row {
        const char* what;
        std::string entry, content;
        Names kept;
    };
    // Only the first row loses an image: its content draws /A, so /B goes. Content that draws no
    // XObject at all keeps both, and so does content that claims FlateDecode but cannot be
    // decoded, since nothing then shows what is unused.
    const Row rows[] = {
        {"draws one of two", "", "q 10 0 0 10 0 0 cm /A Do Q", {"A"}},
        {"draws neither", "", "0 0 5 5 re f", {"A", "B"}},
        {"content cannot be decoded", "/Filter /FlateDecode", "not deflate data", {"A", "B"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Document source = two_images(row.entry, row.content);
        RecordingSteps steps;
        auto out = cb::extract_pages(source, {0}, steps);
        ASSERT_TRUE(out) << out.error().message();
        EXPECT_EQ(xobject_names(*out), row.kept);
    }
}

}  // namespace

namespace {

// Two pages, an outline whose second item links back to the first (a loop through /Next) and
// whose first item opens page 2, and an embedded-files tree whose kid is itself.
Document damaged_extras() {
    // Following /Next gives 6, 7, 6 and so on, and following /Kids from 8 leads back to 8, so
    // neither walk ends unless it remembers where it has been. The /Tag entries let the pages be
    // recognised after copying.
    return open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 5 0 R /Names << /EmbeddedFiles 8 0 R >>"
        " >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /Tag (p0) >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /Tag (p1) >> endobj\n"
        "5 0 obj << /Type /Outlines /First 6 0 R /Last 7 0 R /Count 2 >> endobj\n"
        "6 0 obj << /Title (Second page) /Parent 5 0 R /Next 7 0 R /Dest [4 0 R /Fit] >> endobj\n"
        "7 0 obj << /Title (Loop) /Parent 5 0 R /Next 6 0 R /Dest [3 0 R /Fit] >> endobj\n"
        "8 0 obj << /Kids [8 0 R] >> endobj\n");
}

// The titles of the top-level outline items of `doc` with the /Tag of the page each opens.
std::vector<std::string> top_bookmarks(const Document& doc) {
    std::vector<std::string> out;
    auto catalog = doc.get(doc.root()->num);
    const Object* outlines = catalog->as_dict()->get("Outlines");
    // A result without /Outlines has no bookmarks, which is a valid answer and not a failure.
    if (!outlines) return out;
    auto root = doc.resolve(*outlines);
    const Object* first = root->as_dict()->get("First");
    std::set<std::uint32_t> seen;
    // The walk ends at an item without /Next or at one already seen: insert reports false for a
    // repeated object number, so a loop from 6 to 7 and back would list two titles.
    for (auto at = first ? first->as_ref() : std::nullopt; at && seen.insert(at->num).second;) {
        auto item = doc.get(at->num);
        const Dict& d = *item->as_dict();
        std::string line = d.get("Title")->as_string()->to_text();
        // The page is added only when /Dest is, or refers to, an array whose first element is a
        // page reference; otherwise the title stands alone.
        if (const Object* dest = d.get("Dest"))
            if (auto arr = doc.resolve(*dest); arr->as_array() && !arr->as_array()->empty())
                if (auto page = (*arr->as_array())[0].as_ref()) {
                    auto p = doc.get(page->num);
                    line += " -> " + p->as_dict()->get("Tag")->as_string()->to_text();
                }
        out.push_back(line);
        const Object* next = d.get("Next");
        at = next ? next->as_ref() : std::nullopt;
    }
    return out;
}

TEST(LibrarySteps, DamagedOutlinesAndAttachmentsCarryLessButNeverFail) {
    const Document source = damaged_extras();
    // No recording steps are passed here, so the library's own steps read the damaged outline and
    // file tree.
    auto combined = cb::combine_grouped_with(
        {{1, "one", &source, std::nullopt}, {2, "two", &source, cb::Pages{1}}}, false);
    ASSERT_TRUE(combined) << combined.error().message();
    EXPECT_EQ(tags(combined->document), (std::vector<std::string>{"p0", "p1", "p1"}));
    // Only the two group titles appear at the top level; top_bookmarks does not look at what lies
    // below them. The second group takes page index 1 alone, so its bookmark opens a page tagged
    // p1.
    EXPECT_EQ(top_bookmarks(combined->document),
              (std::vector<std::string>{"one -> p0", "two -> p1"}));

    // Extracting the second page keeps the bookmark that opens it, and reads the loop once.
    auto extracted = cb::extract_pages(source, {1});
    ASSERT_TRUE(extracted) << extracted.error().message();
    EXPECT_EQ(tags(*extracted), (std::vector<std::string>{"p1"}));
    // "Loop" opens p0, which was not extracted, so it is dropped; "Second page" must open the new
    // copy of p1.
    EXPECT_EQ(top_bookmarks(*extracted), (std::vector<std::string>{"Second page -> p1"}));
}

}  // namespace

}  // namespace combine_test_file
