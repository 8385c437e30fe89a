// The comment summaries kept between reads equal a fresh read of every document state: values
// held in objects of their own, replies whose parent changes or moves, chains of references,
// annotations listed twice or written directly in /Annots, and states a copy goes back to.

#include "quorvant_annot/info.hpp"
#include "quorvant_annot/kept_summaries.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kept_summaries_test {

namespace {

using namespace annot_test;
namespace info = quorvant_annot::info;

// Two pages. Page 3 lists a square whose /Contents is object 30, a parent note, its reply, a
// chain (13 holds only a reference to 31), a link, a square written directly in the array and
// the first square again; page 4's /Annots is object 20, naming a square whose /C is object 32.
Doc two_pages() {
    return doc_of(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R "
        "12 0 R 13 0 R 14 0 R << /Subtype /Square /Rect [0 0 5 5] /T (Direct) >> 10 0 R] >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 20 0 R >> endobj\n"
        "10 0 obj << /Type /Annot /Subtype /Square /Rect [10 700 60 740] /T (Ana) /NM (a1) "
        "/Contents 30 0 R /P 3 0 R >> endobj\n"
        "11 0 obj << /Type /Annot /Subtype /Text /Rect [10 600 30 620] /NM (p1) /T (Bo) "
        "/Contents (Parent) /Popup 16 0 R >> endobj\n"
        "12 0 obj << /Type /Annot /Subtype /Text /Rect [10 500 30 520] /NM (r1) /IRT 11 0 R "
        "/Contents (Reply) /M (D:20260102030405Z) >> endobj\n"
        "13 0 obj 31 0 R endobj\n"
        "14 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 10 10] >> endobj\n"
        "15 0 obj << /Type /Annot /Subtype /Square /Rect [10 300 60 340] /C 32 0 R >> endobj\n"
        "16 0 obj << /Type /Annot /Subtype /Popup /Parent 11 0 R /Rect [0 0 1 1] >> endobj\n"
        "20 0 obj [15 0 R 16 0 R] endobj\n"
        "30 0 obj (Indirect note) endobj\n"
        "31 0 obj << /Type /Annot /Subtype /Circle /Rect [10 400 60 440] /T (Chained) >> endobj\n"
        "32 0 obj [0 1 0] endobj\n");
}

void put(Doc& doc, std::uint32_t num, std::string_view dict) { doc.set(num, 0, Object(dict_of(dict))); }

void put_value(Doc& doc, std::uint32_t num, std::string_view value) {
    const Dict holder = dict_of("<< /V " + std::string(value) + " >>");
    doc.set(num, 0, *holder.get("V"));
}

TEST(KeptSummaries, EveryStateReadsAsAFreshReadDoes) {
    const Doc original = two_pages();
    Doc doc = original.clone();
    info::KeptSummaries kept;
    struct Step {
        const char* what;
        std::function<void(Doc&)> change;
    };
    const std::vector<Step> steps{
        {"first read", [](Doc&) {}},
        {"read again", [](Doc&) {}},
        {"the indirect contents change", [](Doc& d) { put_value(d, 30, "(Changed note)"); }},
        {"the parent's name changes",
         [](Doc& d) {
             put(d, 11, "<< /Type /Annot /Subtype /Text /Rect [10 600 30 620] /NM (p2) /T (Bo) "
                        "/Contents (Parent) >>");
         }},
        {"the parent moves to the end of the list",
         [](Doc& d) {
             put(d, 3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R "
                       "12 0 R 13 0 R 14 0 R 10 0 R 11 0 R] >>");
         }},
        {"the chain's end changes",
         [](Doc& d) {
             put(d, 31, "<< /Type /Annot /Subtype /Circle /Rect [10 410 60 450] /T (Moved) >>");
         }},
        {"the chain points elsewhere", [](Doc& d) { put_value(d, 13, "15 0 R"); }},
        {"the indirect colour changes", [](Doc& d) { put_value(d, 32, "[1 0 0]"); }},
        {"the link becomes a comment",
         [](Doc& d) { put(d, 14, "<< /Type /Annot /Subtype /Ink /Rect [0 0 10 10] /T (Was link) >>"); }},
        {"a comment changes its own dictionary",
         [](Doc& d) {
             put(d, 10, "<< /Type /Annot /Subtype /Square /Rect [10 100 60 140] /T (Ana) /NM (a1) "
                        "/Contents 30 0 R >>");
         }},
        {"the parent is deleted", [](Doc& d) { d.free(11, 0); }},
        {"the second page goes",
         [](Doc& d) {
             put(d, 2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
         }},
        {"back to the document as opened", [&original](Doc& d) { d = original.clone(); }},
        {"the pages swap",
         [](Doc& d) { put(d, 2, "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 2 >>"); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(doc);
        const auto fresh = info::summaries(doc);
        ASSERT_FALSE(fresh.empty());
        EXPECT_EQ(kept.read(doc), fresh);
        if (std::string_view(step.what) == "read again") {
            // The parent and the reply come from what was kept; the square with indirect
            // contents, the chain and the direct entry are read every time.
            EXPECT_EQ(kept.reused(), 2u);
            EXPECT_EQ(kept.fresh(), 5u);
        }
    }
}

// A copy of the kept rows starts empty, and a moved-from one reads as a new one.
TEST(KeptSummaries, CopiesStartEmpty) {
    const Doc doc = two_pages();
    info::KeptSummaries kept;
    (void)kept.read(doc);
    info::KeptSummaries copy = kept;
    EXPECT_EQ(copy.read(doc), info::summaries(doc));
    EXPECT_EQ(copy.reused(), 0u);
    info::KeptSummaries moved = std::move(kept);
    EXPECT_EQ(moved.read(doc), info::summaries(doc));
    EXPECT_EQ(moved.reused(), 2u);
    EXPECT_EQ(kept.read(doc), info::summaries(doc));  // NOLINT(bugprone-use-after-move)
}

}  // namespace

}  // namespace kept_summaries_test
