// The page queries that go to the feature libraries: answers through fakes, the text of their
// errors, and what a document without an editor answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quorvant_edit/testing/fake.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_measure/testing/fake.hpp"
#include "quorvant_organize/testing/fake.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace {

using namespace quorvant_engine;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

doc_state::Bytes one_page() {
    auto text = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

TEST(PageQueries, AnswersComeFromTheLibrariesAndErrorsReadAsText) {
    auto edit = std::make_shared<NiceMock<quorvant_edit::testing::FakeService>>();
    auto measure = std::make_shared<NiceMock<quorvant_measure::testing::FakeService>>();
    auto organize = std::make_shared<NiceMock<quorvant_organize::testing::FakeService>>();
    auto services = Services::defaults();
    auto real = services.organize;
    services.edit = edit;
    services.measure = measure;
    services.organize = organize;
    ON_CALL(*organize, page_count).WillByDefault([real](const auto& d) { return real->page_count(d); });
    Session session(services);
    auto id = session.open("a.pdf", {}, one_page(), std::nullopt).value();
    auto& doc = *session.find(id).value();

    EXPECT_CALL(*edit, text_blocks(_, 0))
        .WillOnce(Return(quorvant_edit::Result<std::vector<quorvant_edit::TextBlock>>(
            std::vector<quorvant_edit::TextBlock>{{{1, 2, 3, 4}, true, "x"}})));
    // Asked twice, computed once: the second answer is the cached copy.
    EXPECT_EQ(queries::text_blocks(session.services(), doc, 0).size(), 1u);
    EXPECT_EQ(queries::text_blocks(session.services(), doc, 0).front().text, "x");
    EXPECT_CALL(*edit, text_blocks(_, 5))
        .WillOnce(Return(std::unexpected(quorvant_edit::EditError::page_index(5))));
    EXPECT_TRUE(queries::text_blocks(session.services(), doc, 5).empty());

    quorvant_organize::InitialView view;
    view.language = "de-DE";
    EXPECT_CALL(*organize, initial_view).WillOnce(Return(view));
    EXPECT_EQ(queries::initial_view(session.services(), doc).language, "de-DE");

    EXPECT_CALL(*measure, view_to_user(_, 0, quorvant_measure::Point{1, 2}))
        .WillOnce(Return(quorvant_measure::Point{3, 4}));
    EXPECT_EQ(queries::measurement_to_user(session.services(), doc, 0, {1, 2}).value(),
              (quorvant_measure::Point{3, 4}));
    EXPECT_CALL(*measure, user_to_view)
        .WillOnce(Return(std::unexpected(quorvant_measure::MeasureError::message_of("no viewport"))));
    EXPECT_EQ(queries::measurement_to_view(session.services(), doc, 0, {1, 2}).error(), "no viewport");
    EXPECT_CALL(*measure, scale_at_or(_, 0, _, "1 in = 1 ft", 12.0))
        .WillOnce(Return(quorvant_measure::Scale{"1 in = 1 ft", 12.0, "ft", 100}));
    EXPECT_EQ(queries::measurement_scale_or(session.services(), doc, 0, {0, 0}, "1 in = 1 ft", 12.0)
                  ->unit,
              "ft");

    // Without an editor.
    doc.editor.reset();
    doc.load_error = "broken";
    EXPECT_TRUE(queries::text_blocks(session.services(), doc, 0).empty());
    EXPECT_FALSE(queries::initial_view(session.services(), doc).language);
    EXPECT_EQ(queries::measurement_to_user(session.services(), doc, 0, {1, 2}).error(),
              "the document can't be read");
    EXPECT_EQ(queries::measurement_scale_or(session.services(), doc, 0, {1, 2}, "", 1).error(),
              "the document can't be read");
}

}  // namespace
