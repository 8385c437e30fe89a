// The readers that keep a document's pages between walks (the comment list and the display
// update) give what a fresh read gives while the pages change under them: an edit on the first
// or the last page, comments added to a page's own list and to a list two pages share, pages
// added, removed and reordered, a list moved into an object of its own, a page that becomes a
// node of the tree, and states a copy goes back to, as an undo does.

#include "quorvant_annot/display_update.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/info.hpp"
#include "quorvant_annot/kept_summaries.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/writer/incremental.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace kept_pages_test {

namespace {

using namespace annot_test;
namespace draw = quorvant_annot::draw;
namespace info = quorvant_annot::info;
namespace lookup = quorvant_annot::lookup;

// Four pages under two nodes (the second node's /Kids an object of its own). Page 3 lists its
// comments directly; pages 4 and 6 share the list 20; page 7, the last, lists a link and a
// square. No comment has an appearance.
Doc four_pages() {
    return doc_of(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [8 0 R 9 0 R] /Count 4 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 8 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R] "
        ">> endobj\n"
        "4 0 obj << /Type /Page /Parent 8 0 R /MediaBox [0 0 612 792] /Annots 20 0 R >> endobj\n"
        "6 0 obj << /Type /Page /Parent 9 0 R /MediaBox [0 0 612 792] /Annots 20 0 R >> endobj\n"
        "7 0 obj << /Type /Page /Parent 9 0 R /MediaBox [0 0 612 792] /Annots [14 0 R 15 0 R] "
        ">> endobj\n"
        "8 0 obj << /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
        "9 0 obj << /Type /Pages /Parent 2 0 R /Kids 21 0 R /Count 2 >> endobj\n"
        "10 0 obj << /Type /Annot /Subtype /Square /Rect [10 700 60 740] /T (First) >> endobj\n"
        "11 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 10 10] >> endobj\n"
        "12 0 obj << /Type /Annot /Subtype /Circle /Rect [10 600 60 640] /T (Shared) >> endobj\n"
        "13 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 20 20] >> endobj\n"
        "14 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 30 30] >> endobj\n"
        "15 0 obj << /Type /Annot /Subtype /Square /Rect [10 100 60 140] /T (Last) >> endobj\n"
        "16 0 obj << /Type /Annot /Subtype /Circle /Rect [100 100 160 140] /T (Added) >> endobj\n"
        "17 0 obj << /Type /Page /MediaBox [0 0 612 792] /Annots [16 0 R] >> endobj\n"
        "20 0 obj [12 0 R 13 0 R] endobj\n"
        "21 0 obj [6 0 R 7 0 R] endobj\n");
}

void put(Doc& doc, std::uint32_t num, std::string_view dict) {
    doc.set(num, 0, Object(dict_of(dict)));
}

void put_value(Doc& doc, std::uint32_t num, std::string_view value) {
    const Dict holder = dict_of("<< /V " + std::string(value) + " >>");
    doc.set(num, 0, *holder.get("V"));
}

std::vector<std::uint8_t> written(const Doc& doc) {
    if (doc.edits().empty()) return *doc.file();
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;
    options.skip_unlinked = false;
    auto out = quorvant_cos::writer::write_incremental(doc, options);
    EXPECT_TRUE(out.has_value());
    return out ? std::move(*out) : std::vector<std::uint8_t>{};
}

// What the display bytes show: each page's annotations in order, each with its /Rect and the
// decoded content of its normal appearance (empty when it has none).
using Shown = std::vector<std::vector<std::tuple<ObjRef, Object, std::string>>>;

Shown shown(const std::vector<std::uint8_t>& bytes) {
    const Doc doc = open_bytes(std::string(bytes.begin(), bytes.end()));
    Shown out;
    const auto pages = lookup::page_refs(doc);
    EXPECT_TRUE(pages.has_value());
    if (!pages) return out;
    for (const ObjRef page : *pages) {
        auto& row = out.emplace_back();
        for (const Object& entry : lookup::annots(doc, page)) {
            const auto ref = entry.as_ref();
            if (!ref) continue;
            const Dict dict = lookup::annot_dict(doc, *ref);
            const Object* rect = dict.get("Rect");
            std::string look;
            if (const Object* ap = dict.get("AP")) {
                if (const auto ap_dict = doc.dict(*ap)) {
                    if (const Object* n = ap_dict->get("N")) {
                        const auto normal = doc.resolve(*n);
                        if (const auto* s = normal->as_stream()) look = content_of(*s);
                    }
                }
            }
            row.emplace_back(*ref, rect ? *rect : Object(), look);
        }
    }
    return out;
}

TEST(KeptPages, EveryPageChangeReadsAsAFreshReadDoes) {
    const Doc original = four_pages();
    Doc doc = original.clone();
    Doc before_add = original.clone();
    info::KeptSummaries rows;
    draw::DisplayUpdate update;
    draw::AppearanceCache cache;
    struct Step {
        const char* what;
        std::function<void(Doc&)> change;
    };
    const std::vector<Step> steps{
        {"first read", [](Doc&) {}},
        {"read again", [](Doc&) {}},
        {"a comment on the first page moves",
         [](Doc& d) {
             put(d, 10, "<< /Type /Annot /Subtype /Square /Rect [20 700 70 740] /T (First) >>");
         }},
        {"a comment on the last page moves",
         [](Doc& d) {
             put(d, 15, "<< /Type /Annot /Subtype /Square /Rect [20 100 70 140] /T (Last) >>");
         }},
        {"a comment joins the first page's own list",
         [&before_add](Doc& d) {
             before_add = d.clone();
             put(d, 3, "<< /Type /Page /Parent 8 0 R /MediaBox [0 0 612 792] "
                       "/Annots [10 0 R 11 0 R 16 0 R] >>");
         }},
        {"undo of the addition", [&before_add](Doc& d) { d = before_add.clone(); }},
        {"a comment joins the list two pages share",
         [](Doc& d) { put_value(d, 20, "[12 0 R 13 0 R 16 0 R]"); }},
        {"the shared comment changes",
         [](Doc& d) {
             put(d, 12, "<< /Type /Annot /Subtype /Circle /Rect [10 500 60 540] /T (Shared) >>");
         }},
        {"a page is added at the end", [](Doc& d) { put_value(d, 21, "[6 0 R 7 0 R 17 0 R]"); }},
        {"the first page is removed",
         [](Doc& d) { put(d, 8, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>"); }},
        {"the nodes swap",
         [](Doc& d) { put(d, 2, "<< /Type /Pages /Kids [9 0 R 8 0 R] /Count 4 >>"); }},
        {"the last page's list moves into an object of its own",
         [](Doc& d) {
             const ObjRef list = d.add(*dict_of("<< /V [15 0 R 14 0 R] >>").get("V"));
             put(d, 7, "<< /Type /Page /Parent 9 0 R /MediaBox [0 0 612 792] /Annots " +
                           std::to_string(list.num) + " 0 R >>");
         }},
        {"a page becomes a node over another page",
         [](Doc& d) {
             put(d, 4, "<< /Type /Pages /Parent 8 0 R /Kids [17 0 R] /Count 1 >>");
         }},
        {"back to the document as opened", [&original](Doc& d) { d = original.clone(); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(doc);
        EXPECT_EQ(rows.read(doc), info::summaries(doc));
        const auto file = written(doc);
        const auto kept = update.append(doc, cache, file);
        draw::DisplayUpdate fresh_update;
        draw::AppearanceCache fresh_cache;
        const auto fresh = fresh_update.append(doc, fresh_cache, file);
        ASSERT_EQ(kept.outcome, fresh.outcome);
        ASSERT_EQ(kept.outcome, draw::DisplayUpdate::Outcome::Appended);
        EXPECT_EQ(shown(kept.bytes), shown(fresh.bytes));
        if (std::string_view(step.what) == "read again") {
            // Nothing changed: every comment's part is copied, and no annotation read.
            EXPECT_EQ(update.written(), 0u);
            EXPECT_EQ(update.read(), 0u);
        }
    }
}

}  // namespace

}  // namespace kept_pages_test
