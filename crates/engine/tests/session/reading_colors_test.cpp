// Reading colours on an open document: a change rebuilds the pool with them and raises the
// change counter; the same colours again, or an unknown document, change nothing.

#include <gtest/gtest.h>

#include "quorvant_engine/reading_colors.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace reading_colors_test {

namespace {

using namespace quorvant_engine;
using quorvant_engine::session::set_reading_colors;
using quorvant_render::reading::ReadingParams;

TEST(ReadingColors, AChangeRebuildsThePoolAndTheSameColoursDoNothing) {
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    Session session;
    auto id = session.open("a.pdf", std::nullopt,
                           std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end()),
                           std::nullopt);
    ASSERT_TRUE(id);
    auto& doc = **session.find(*id);
    // The pool and the counter as they were on opening: a different pool later shows a rebuild, an
    // equal one shows that the call did nothing.
    const auto first_pool = doc.pool;
    const auto changes = doc.changes;

    // The result says whether anything changed, not whether the call was valid: setting "none" on
    // a document without reading colours returns false.
    EXPECT_FALSE(set_reading_colors(session, *id, std::nullopt)) << "off is already off";
    EXPECT_EQ(doc.pool, first_pool);

    const ReadingParams white_on_black{{255, 255, 255}, {0, 0, 0}, false, true};
    EXPECT_TRUE(set_reading_colors(session, *id, white_on_black));
    EXPECT_EQ(doc.render_config.reading, white_on_black);
    EXPECT_NE(doc.pool, first_pool);
    EXPECT_EQ(doc.changes, changes + 1);
    // Reading colours are a matter of display, so the change counter moves while the document is
    // not marked as needing a save.
    EXPECT_FALSE(doc.modified) << "the document itself is unchanged";

    const auto second_pool = doc.pool;
    EXPECT_FALSE(set_reading_colors(session, *id, white_on_black));
    EXPECT_EQ(doc.pool, second_pool);
    EXPECT_EQ(doc.changes, changes + 1);

    // Either flag alone is a change.
    auto only_black = white_on_black;
    // Differs from the current setting in this one flag, with both colours equal, so a comparison
    // of the colours alone would miss it.
    only_black.only_black = true;
    EXPECT_TRUE(set_reading_colors(session, *id, only_black));
    EXPECT_TRUE(set_reading_colors(session, *id, std::nullopt));
    EXPECT_FALSE(doc.render_config.reading);
    // Three calls took effect: the first colours, the flag, and switching off. The repeated call
    // in between added nothing.
    EXPECT_EQ(doc.changes, changes + 3);

    // An id that the session never gave out: the call returns false.
    EXPECT_FALSE(set_reading_colors(session, doc_state::DocId{id->value + 100}, white_on_black));
}

}  // namespace

}  // namespace reading_colors_test
