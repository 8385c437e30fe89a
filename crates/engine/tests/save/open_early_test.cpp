// An open lists the signatures, reads the form's fields and draws missing appearances beside the
// page list, over copies of the store. What it keeps must equal what the same steps give when run
// afterwards on the document's own store, whether the open defers the inspection or not, and
// whatever a repair did to the store meanwhile.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quorvant_engine/open.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/service.hpp"
#include "quorvant_sign/testing/listing.hpp"
#include "save_support.hpp"
#include "xfa/fields.hpp"

namespace open_early_test {

namespace {

using namespace quorvant_engine;
using save_test::corpus;
using save_test::read_bytes;
using quorvant_sign::testing::same_listing;

TEST(OpenEarlyWork, SignaturesAndDrawnAppearancesEqualTheStepsRunAfterTheOpen) {
    QV_REQUIRE_CORPUS();
    struct Row {
        const char* file;
        std::optional<std::string> password;
    };
    const std::vector<Row> rows = {
        {"pdfjs/signed_verified.pdf", std::nullopt},          // signed
        {"pdfjs/160F-2019.pdf", std::nullopt},                // signed, with a form
        {"pdfjs/freetext_no_appearance.pdf", std::nullopt},   // a comment drawn at open
        {"qpdf/annotations-no-acroform.pdf", std::nullopt},
        {"pdfjs/issue17069.pdf", std::nullopt},               // encrypted, signed, comments
        {"pdfjs/xfa_filled_imm1344e.pdf", std::nullopt},      // a form laid out at open
        {"perf/pdf-spec-1-100.pdf", std::nullopt},            // thousands of links
        {"pdfjs/freeculture.pdf", std::nullopt},              // 352 pages: read in parts
        {"qpdf/digitally-signed.pdf", std::nullopt},          // damaged, repaired, signed
        {"pdfjs/bug854315.pdf", std::nullopt},                // signed
        {"pdfjs/annotation-square-circle.pdf", std::nullopt}, // damaged, comments
        {"pdfjs/comments.pdf", std::nullopt},                 // damaged, many comments
        {"pdfjs/annotation-choice-widget.pdf", std::nullopt}, // a form's widgets
        {"pdfjs/annotation-text-widget.pdf", std::nullopt},
    };
    std::size_t signed_rows = 0, drawn_rows = 0;
    for (bool defer : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.file) + (defer ? " (deferred)" : ""));
            Session session;
            session.defer_inspection = defer;
            auto id = session.open(row.file, std::nullopt, read_bytes(corpus(row.file)),
                                   row.password);
            ASSERT_TRUE(id) << id.error().message();
            const document::Document& doc = **session.find(*id);
            ASSERT_TRUE(doc.editor);
            ASSERT_TRUE(doc.signatures);
            // The steps on the document's own store, with fresh caches.
            quorvant_sign::TrustStore trust;
            quorvant_sign::DigestCache digests;
            auto listed = session.services().sign->list_cached(doc.editor->doc, doc.bytes, trust,
                                                               digests);
            EXPECT_TRUE(same_listing(*doc.signatures, listed));
            history::Editor scratch(doc.editor->doc);
            auto drawn = document::display_bytes(&scratch, doc.bytes, session.services());
            ASSERT_TRUE(doc.display_bytes && drawn);
            EXPECT_TRUE(*doc.display_bytes == *drawn) << "the bytes the pages are drawn from";
            EXPECT_EQ(doc.display_bytes.get() == doc.bytes.get(), drawn.get() == doc.bytes.get());
            // The appearances drawn at open are kept for the next drawing.
            EXPECT_EQ(doc.editor->annot_cache.size(), scratch.annot_cache.size());
            // The fields, and the recovery snapshot's password question answered as the walk of
            // every field and page annotation answers it.
            // (Buttons with XFA click scripts marked, as every read for the window is.)
            ASSERT_TRUE(doc.fields);
            auto read = quorvant_forms::read::fields_with_adopted(doc.editor->doc).fields;
            xfa::mark_script_buttons(doc.editor->doc, read);
            EXPECT_EQ(*doc.fields, read);
            const auto password = doc.password_cell.peek();
            ASSERT_TRUE(password) << "the first snapshot would walk the form";
            EXPECT_EQ(*password,
                      !session.services().forms->password_fields(doc.editor->doc).empty());
            // Whether the file holds added marks, answered by the window's open as a fresh scan
            // answers it: the first frame's menus ask, and would otherwise walk every page's
            // contents.
            if (defer) {
                const auto markers = doc.marker_cell.peek();
                ASSERT_TRUE(markers) << "the first frame's menus would walk every page";
                EXPECT_EQ(*markers, session.services().edit->scan_markers(doc.editor->doc));
            }
            if (!listed.empty()) ++signed_rows;
            if (drawn.get() != doc.bytes.get()) ++drawn_rows;
        }
    }
    EXPECT_GE(signed_rows, 4u) << "the table holds signed files";
    EXPECT_GE(drawn_rows, 2u) << "the table holds files with comments drawn at open";
}

// The same document opened many times at once, each open with its own threads: nothing is
// shared between opens that one of them changes.
TEST(OpenEarlyWork, OpensAtOnceEachKeepTheirOwnAnswers) {
    QV_REQUIRE_CORPUS();
    const auto bytes = read_bytes(corpus("pdfjs/160F-2019.pdf"));
    Session first;
    auto id = first.open("a", std::nullopt, bytes, std::nullopt);
    ASSERT_TRUE(id);
    const auto expected = *(*first.find(*id))->signatures;
    std::vector<std::thread> threads;
    std::vector<int> same(6, 0);
    for (std::size_t t = 0; t < same.size(); ++t) {
        threads.emplace_back([&, t] {
            Session session;
            auto opened = session.open("b", std::nullopt, bytes, std::nullopt);
            same[t] = opened && same_listing(*(*session.find(*opened))->signatures, expected);
        });
    }
    for (auto& t : threads) t.join();
    for (int s : same) EXPECT_TRUE(s);
}

}  // namespace

}  // namespace open_early_test
