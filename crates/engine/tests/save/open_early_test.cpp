// An open lists the signatures, reads the form's fields and draws missing appearances beside the
// page list, over copies of the store. What it keeps must equal what the same steps give when run
// afterwards on the document's own store, whether the open defers the inspection or not, and
// whatever a repair did to the store meanwhile.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quorvant_annot/types.hpp"
#include "quorvant_engine/comments.hpp"
#include "quorvant_engine/open.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/service.hpp"
#include "quorvant_sign/testing/listing.hpp"
#include "save_support.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "xfa/fields.hpp"

#include <fmt/format.h>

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


// `pages` pages of `links` link annotations each; with `undrawn`, page 1 also holds a square
// without an appearance, and with `field` a text field's widget listed by the form.
save_test::Bytes linked(int pages, int links, bool undrawn, bool field) {
    const int first_page = 4;
    const int annot_base = first_page + pages;
    std::string kids, objects;
    for (int p = 0; p < pages; ++p) {
        kids += fmt::format("{} 0 R ", first_page + p);
        std::string annots;
        for (int i = 0; i < links; ++i) annots += fmt::format("{} 0 R ", annot_base + p * links + i);
        if (p == 0 && undrawn) annots += "2 0 R ";
        if (p == 0 && field) annots += "3 0 R";
        objects += fmt::format("{} 0 obj << /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] "
                               "/Annots [{}] >> endobj\n",
                               first_page + p, annots);
    }
    for (int p = 0; p < pages; ++p)
        for (int i = 0; i < links; ++i)
            objects += fmt::format("{} 0 obj << /Type /Annot /Subtype /Link /Rect [72 {} 300 {}] "
                                   "/Border [0 0 0] /A << /S /URI /URI (https://example.org/{}/{}) "
                                   ">> >> endobj\n",
                                   annot_base + p * links + i, 700 - i * 20, 712 - i * 20, p, i);
    const int catalog = annot_base + pages * links;
    return save_test::bytes_of(quorvant_testkit::build_pdf(fmt::format(
        "%PDF-1.7\n1 0 obj << /Type /Pages /Kids [{}] /Count {} >> endobj\n"
        "2 0 obj << /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C [1 0 0] "
        "/Contents (Look) /T (Ana) >> endobj\n"
        "3 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Ana) "
        "/Rect [300 40 400 60] /DA (/Helv 10 Tf 0 g) >> endobj\n"
        "{}{} 0 obj << /Type /Catalog /Pages 1 0 R{} >> endobj\n"
        "{{{{xref}}}}trailer << /Size {{{{size}}}} /Root {} 0 R >>\nstartxref\n{{{{startxref}}}}\n"
        "%%EOF\n",
        kids, pages, objects, catalog, field ? " /AcroForm << /Fields [3 0 R] >>" : "", catalog)));
}

// A window's open of a document without fields answers without the form read, and of one with
// nothing to draw without the drawing walk: both run on after the answer. What they make still
// reaches every reader that uses it: the fields and the display bytes of the answer are a fresh
// read's; the form read's record of the annotations that are no widget reaches the first read
// of the form (which then fetches none of them), the drawing walk's kept update reaches the
// inspection that follows (and through it the first edit's drawing); after an edit the fields,
// the comments and the display bytes are a fresh read's, and the drawing walk's repairs are kept.
// The picture `q` from `pool`, waited for a while.
std::optional<quorvant_render::raster::RenderedPage> picture(
    quorvant_render::raster::pool::RenderPool& pool, const quorvant_render::raster::RenderRequest& q) {
    for (int i = 0; i < 2000; ++i) {
        while (auto got = pool.try_recv()) {
            if (got->request == q) return got;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// The opening page asked for as soon as the page list is read renders on the pool the document
// keeps, and only when that pool draws the bytes the document shows: a file whose comments are
// drawn at the open (other bytes shown) keeps no such request, and its pool draws the bytes
// shown. A guess for a page the file does not have, or none, asks for nothing. The guess is
// told whether the file has comments, whose panel narrows the page.
TEST(OpenEarlyWork, TheOpeningPageAskedForAtTheOpenIsDrawnFromTheBytesShown) {
    QV_REQUIRE_CORPUS();
    using quorvant_render::raster::RenderRequest;
    RenderRequest guess;
    guess.scale = 0.5f;
    guess.scale_key = 32768;
    struct Row {
        const char* file;
        std::optional<std::uint32_t> page;  // the page guessed; none: no guess
        bool kept;
        bool comments = false;
    };
    const std::vector<Row> rows = {
        {"pdfjs/tracemonkey.pdf", 0, true},
        {"pdfjs/tracemonkey.pdf", 3, true},
        {"pdfjs/annotation-line.pdf", 0, true, true},
        {"pdfjs/freetext_no_appearance.pdf", 0, false, true},  // its comment is drawn at the open
        {"pdfjs/tracemonkey.pdf", 1000000, false},
        {"pdfjs/tracemonkey.pdf", std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(fmt::format("{} page {}", row.file, row.page ? int(*row.page) : -1));
        Session session;
        session.defer_inspection = true;
        auto context = session.open_context();
        // Asked on a thread of its own, which may outlive this row.
        auto seen = std::make_shared<std::atomic<int>>(0);
        auto commented = std::make_shared<std::atomic<int>>(-1);
        RenderRequest q = guess;
        q.page_index = row.page.value_or(0);
        const bool give = row.page.has_value();
        context.first_render = [seen, commented, q, give](
                                   const quorvant_render::inspect::DocInfo& pages,
                                   const quorvant_cos::document::Document* store, bool,
                                   const std::function<bool(std::chrono::milliseconds)>&
                                       has_comments) {
            // The window's guess asks once it knows its size; here the survey is waited for.
            commented->store(has_comments(std::chrono::seconds(5)) ? 1 : 0);
            seen->fetch_add(!pages.pages.empty() && store ? 1 : 100);
            return give ? std::optional<RenderRequest>(q) : std::nullopt;
        };
        auto opened = context.prepare_open(row.file, std::nullopt, read_bytes(corpus(row.file)),
                                           std::nullopt);
        ASSERT_TRUE(opened) << opened.error().message();
        const document::Document& doc = *opened;
        ASSERT_TRUE(doc.pool);
        // The guess is asked for on a thread of its own: waited for here.
        std::optional<RenderRequest> kept;
        if (doc.first_request) {
            for (int i = 0; i < 2000; ++i) {
                {
                    std::lock_guard lock(doc.first_request->m);
                    if (doc.first_request->told) {
                        kept = doc.first_request->request;
                        break;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        ASSERT_EQ(kept.has_value(), row.kept);
        if (row.kept) {
            EXPECT_EQ(seen->load(), 1) << "asked once, with the pages and the store";
            EXPECT_EQ(commented->load(), row.comments ? 1 : 0);
        }
        if (!row.page || *row.page >= doc.info.pages.size()) continue;
        if (row.kept) {
            EXPECT_EQ(*kept, q);
        }
        // Whatever was asked ahead, the document's pool draws what a pool over the bytes shown
        // draws.
        if (!row.kept) doc.pool->set_queue({&q, 1});
        auto early = picture(*doc.pool, q);
        auto fresh_pool = document::start_pool(doc.display_bytes, doc.render_config);
        fresh_pool->set_queue({&q, 1});
        auto fresh = picture(*fresh_pool, q);
        ASSERT_TRUE(early && fresh);
        EXPECT_FALSE(early->error) << early->error.value_or("");
        EXPECT_EQ(early->width, fresh->width);
        EXPECT_EQ(early->height, fresh->height);
        EXPECT_TRUE(early->pixels == fresh->pixels) << "the picture of the bytes shown";
    }
}

TEST(OpenEarlyWork, JobsLeftRunningAfterTheAnswerReachTheirReaders) {
    struct Row {
        const char* name;
        bool undrawn;
        bool field;
        bool form_late;     // the answer leaves the form read running
        bool drawing_late;  // and the drawing of missing appearances
    };
    const std::vector<Row> rows = {
        {"links only", false, false, true, true},
        {"links and a square to draw", true, false, true, false},
        {"links and a field", false, true, false, false},
    };
    constexpr int kPages = 80, kLinks = 5;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Session session;
        session.defer_inspection = true;
        session.clock = [] { return std::int64_t{1'700'000'000}; };
        const auto file = linked(kPages, kLinks, row.undrawn, row.field);
        auto id = session.open("l.pdf", std::nullopt, file, std::nullopt);
        ASSERT_TRUE(id) << id.error().message();
        document::Document& doc = **session.find(*id);
        ASSERT_TRUE(doc.editor);
        EXPECT_EQ(doc.editor->pending_non_widgets != nullptr, row.form_late);
        EXPECT_EQ(doc.editor->pending_display != nullptr, row.drawing_late);
        // The answer's fields, signatures and display bytes: a fresh read's.
        auto read = quorvant_forms::read::fields_with_adopted(doc.editor->doc).fields;
        ASSERT_TRUE(doc.fields);
        EXPECT_EQ(*doc.fields, read);
        EXPECT_EQ(doc.fields->empty(), !row.field);
        ASSERT_TRUE(doc.signatures);
        EXPECT_TRUE(doc.signatures->empty());
        {
            history::Editor scratch(doc.editor->doc);
            auto drawn = document::display_bytes(&scratch, doc.bytes, session.services());
            ASSERT_TRUE(doc.display_bytes && drawn);
            EXPECT_TRUE(*doc.display_bytes == *drawn);
            EXPECT_EQ(doc.display_bytes.get() == doc.bytes.get(), !row.undrawn && !row.field);
        }
        // The form read's record reaches the first read of the form: every link passed over,
        // none fetched (a read through an empty record fetches each).
        {
            history::Editor copy = *doc.editor;
            auto& known = copy.kept_non_widgets();
            EXPECT_EQ(session.services().forms->fields_with_adopted_kept(copy.doc, known).fields,
                      read);
            if (row.form_late) {
                EXPECT_EQ(known.fetched(), 0u);
                EXPECT_GE(known.skipped(), std::size_t{kPages * kLinks});
            }
            // Taken once: the other copies read as a fresh record does, to the same fields.
            auto& own = doc.editor->kept_non_widgets();
            EXPECT_EQ(doc.editor->pending_non_widgets, nullptr);
            EXPECT_EQ(session.services().forms->fields_with_adopted_kept(doc.editor->doc, own).fields,
                      read);
            if (row.form_late) {
                EXPECT_GE(own.fetched(), std::size_t{kPages * kLinks});
            }
        }
        // The inspection takes in the drawing walk's kept update.
        session.complete_inspection(*id);
        EXPECT_EQ(doc.editor->pending_display, nullptr);
        // An edit: what it refreshes equals a fresh read of the edited document.
        quorvant_annot::NewAnnotation square;
        square.page = 1;
        square.shape = quorvant_annot::shape::Square{{100, 300, 400, 500}};
        square.author = "Kim";
        const auto applied = session.apply(*id, edit::Edit{edit::AddAnnotation{square}});
        ASSERT_TRUE(applied) << applied.error().message();
        auto after = quorvant_forms::read::fields_with_adopted(doc.editor->doc).fields;
        EXPECT_EQ(*doc.fields, after);
        EXPECT_EQ(doc.info.annotations, comments::comment_list(doc.editor->doc));
        history::Editor scratch(doc.editor->doc);
        auto drawn = document::display_bytes(&scratch, doc.bytes, session.services());
        ASSERT_TRUE(doc.display_bytes && drawn);
        EXPECT_TRUE(*doc.display_bytes == *drawn) << "the bytes the pages are drawn from";
        // The edit's drawing went through what the open's walk kept: it read the new comment,
        // not the 400 links again. (A file with fields draws another way, reading nothing here.)
        if (!row.field) {
            EXPECT_GE(doc.editor->display_update.read(), 1u);
            EXPECT_LE(doc.editor->display_update.read(), 3u);
        }
    }
}

}  // namespace

}  // namespace open_early_test
