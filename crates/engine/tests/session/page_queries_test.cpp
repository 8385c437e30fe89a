// The page queries that go to the feature libraries: answers through fakes, the text of their
// errors, and what a document without an editor answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quorvant_a11y/rules.hpp"
#include "quorvant_edit/testing/fake.hpp"
#include "quorvant_engine/accessibility_fix.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_measure/testing/fake.hpp"
#include "quorvant_organize/testing/fake.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace page_queries_test {

namespace {

using namespace quorvant_engine;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

// The text is copied into a shared, constant vector, so the document's bytes don't depend on the
// string, which is often a temporary here.
doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// The page has neither /Contents nor /Resources. The last test on it relies on that: the real
// libraries find no objects and no paths on page 0, and page 1 is the first index that doesn't
// exist.
doc_state::Bytes one_page() {
    return bytes_of(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
}

// Two pages under a cropped tree node; the second has a trim box of its own. The Info title
// is only white space.
doc_state::Bytes two_pages() {
    // The first page inherits both boxes. The second replaces the media box but still inherits the
    // crop box, which reaches past it: [10 20 390 580] inside [0 0 200 300] leaves [10 20 200
    // 300]. Its trim box [5 5 500 100] is cut on the right only, to [5 5 200 100]; the left edge
    // stays at 5, outside the crop box, because clipping goes by the media box.
    return bytes_of(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 400 600] /CropBox [10 20 390 580] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /TrimBox [5 5 500 100] >> endobj
5 0 obj << /Title (  ) >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R /Info 5 0 R >>
startxref
{{startxref}}
%%EOF
)"));
}

TEST(PageQueries, AnswersComeFromTheLibrariesAndErrorsReadAsText) {
    auto edit = std::make_shared<NiceMock<quorvant_edit::testing::FakeService>>();
    auto measure = std::make_shared<NiceMock<quorvant_measure::testing::FakeService>>();
    auto organize = std::make_shared<NiceMock<quorvant_organize::testing::FakeService>>();
    auto services = Services::defaults();
    // Taken before the fake replaces it below, since afterwards this is the only handle on the
    // real library.
    auto real = services.organize;
    services.edit = edit;
    services.measure = measure;
    services.organize = organize;
    // The page count still comes from the real library, so the session sees the true number of
    // pages although the rest of this service is faked. The lambda holds the shared pointer by
    // value, which keeps the real service alive.
    ON_CALL(*organize, page_count).WillByDefault([real](const auto& d) { return real->page_count(d); });
    Session session(services);
    auto id = session.open("a.pdf", {}, one_page(), std::nullopt).value();
    // A reference to the session's own document, not a copy: dropping the editor further down
    // changes what the queries see.
    auto& doc = *session.find(id).value();

    quorvant_edit::TextBlock block;
    block.text = "x";
    block.bounds = {1, 2, 3, 4};
    // WillOnce without Times allows exactly one call. If the second query below reached the
    // library again, gmock would report an oversaturated call, and that is how the cache is
    // checked.
    EXPECT_CALL(*edit, text_blocks(_, 0))
        .WillOnce(Return(quorvant_edit::Result<std::vector<quorvant_edit::TextBlock>>(
            std::vector<quorvant_edit::TextBlock>{block})));
    // Asked twice, computed once: the second answer is the cached copy.
    EXPECT_EQ(queries::text_blocks(session.services(), doc, 0).size(), 1u);
    EXPECT_EQ(queries::text_blocks(session.services(), doc, 0).front().text, "x");
    // The matcher takes page 5 only, so this expectation doesn't disturb the one for page 0. The
    // error turns into an empty list, as this query's answer has no place for a message.
    EXPECT_CALL(*edit, text_blocks(_, 5))
        .WillOnce(Return(std::unexpected(quorvant_edit::EditError::no_page(5))));
    EXPECT_TRUE(queries::text_blocks(session.services(), doc, 5).empty());

    quorvant_organize::InitialView view;
    view.lang = "de-DE";
    EXPECT_CALL(*organize, initial_view).WillOnce(Return(view));
    EXPECT_EQ(queries::initial_view(session.services(), doc).lang, "de-DE");

    // The point returned differs from the point asked, so handing back the input instead of the
    // library's answer would fail.
    EXPECT_CALL(*measure, view_to_user(_, 0, quorvant_measure::Point{1, 2}))
        .WillOnce(Return(quorvant_measure::Point{3, 4}));
    EXPECT_EQ(queries::measurement_to_user(session.services(), doc, 0, {1, 2}).value(),
              (quorvant_measure::Point{3, 4}));
    // Unlike the text blocks, the measurement queries report failure: the library's message
    // arrives word for word.
    EXPECT_CALL(*measure, user_to_view)
        .WillOnce(Return(std::unexpected(quorvant_measure::MeasureError::message_of("no viewport"))));
    EXPECT_EQ(queries::measurement_to_view(session.services(), doc, 0, {1, 2}).error(), "no viewport");
    // The matchers on "ft" and 12.0 check that the caller's fallback unit and factor reach the
    // library unchanged.
    EXPECT_CALL(*measure, scale_at_or(_, 0, _, "ft", 12.0))
        .WillOnce(Return(quorvant_measure::Scale::make("ft", 2, 12.0).value()));
    EXPECT_EQ(queries::measurement_scale_or(session.services(), doc, 0, {0, 0}, "ft", 12.0)->unit,
              "ft");

    // Without an editor.
    doc.editor.reset();
    // The queries below answer with a fixed sentence or an empty value, and this stored text
    // appears in none of them.
    doc.load_error = "broken";
    // Page 0 was answered and cached above, yet the result is now empty: a cached answer isn't
    // given out once the editor is gone.
    EXPECT_TRUE(queries::text_blocks(session.services(), doc, 0).empty());
    EXPECT_FALSE(queries::initial_view(session.services(), doc).lang);
    EXPECT_EQ(queries::measurement_to_user(session.services(), doc, 0, {1, 2}).error(),
              "the document can't be read");
    EXPECT_EQ(queries::measurement_scale_or(session.services(), doc, 0, {1, 2}, "", 1).error(),
              "the document can't be read");
}

TEST(PageQueries, PageBoxesAreReadFromThePageTree) {
    Session session(Services::defaults());
    auto id = session.open("boxes.pdf", {}, two_pages(), std::nullopt).value();
    auto& doc = *session.find(id).value();
    using R = quorvant_organize::boxes::Rect;
    // The order is fixed: media box first, crop box second, trim box fourth. The third, fourth and
    // fifth take the crop box when the page tree doesn't set them, so this page shows it four
    // times.
    EXPECT_EQ(queries::page_boxes(session.services(), doc, 0),
              (std::vector<R>{{0, 0, 400, 600}, {10, 20, 390, 580}, {10, 20, 390, 580},
                              {10, 20, 390, 580}, {10, 20, 390, 580}}));
    // The inherited crop box and the page's own trim box are clipped to its media box.
    EXPECT_EQ(queries::page_boxes(session.services(), doc, 1),
              (std::vector<R>{{0, 0, 200, 300}, {10, 20, 200, 300}, {10, 20, 200, 300},
                              {5, 5, 200, 100}, {10, 20, 200, 300}}));
    // Without a page index the query gives one entry for each page.
    EXPECT_EQ(queries::page_boxes(session.services(), doc).size(), 2u);
    // Index 2 is the first one past the end, and it gives an empty list, not an error.
    EXPECT_TRUE(queries::page_boxes(session.services(), doc, 2).empty());

    // A library failure and a document without an editor give nothing.
    auto organize = std::make_shared<NiceMock<quorvant_organize::testing::FakeService>>();
    // These services are passed straight to the query while the session keeps the real ones. The
    // query must use what it is handed, and must ask again for page 0 although that was answered
    // above.
    auto services = Services::defaults();
    services.organize = organize;
    EXPECT_CALL(*organize, page_boxes)
        .WillOnce(Return(std::unexpected(quorvant_organize::OrganizeError::no_page_tree())));
    EXPECT_TRUE(queries::page_boxes(services, doc, 0).empty());
    doc.editor.reset();
    EXPECT_TRUE(queries::page_boxes(session.services(), doc, 0).empty());
}

TEST(PageQueries, EditableObjectsAndSnappingPathsReadErrorsAsText) {
    auto edit = std::make_shared<NiceMock<quorvant_edit::testing::FakeService>>();
    auto measure = std::make_shared<NiceMock<quorvant_measure::testing::FakeService>>();
    auto services = Services::defaults();
    services.edit = edit;
    services.measure = measure;
    Session session(services);
    auto id = session.open("a.pdf", {}, one_page(), std::nullopt).value();
    auto& doc = *session.find(id).value();

    quorvant_edit::objects::EditableObject picture{
        quorvant_edit::ObjectTarget::image(3), std::nullopt, "image", {1, 2, 3, 4}};
    EXPECT_CALL(*edit, editable_objects(_, 0))
        .WillOnce(Return(std::vector<quorvant_edit::objects::EditableObject>{picture}));
    EXPECT_EQ(queries::editable_objects(session.services(), doc, 0).value(),
              (std::vector<quorvant_edit::objects::EditableObject>{picture}));
    // The editing library's errors: a missing page counted from 1 (saturating), its own
    // message, the PDF error's text.
    const std::vector<std::pair<quorvant_edit::EditError, std::string>> errors{
        {quorvant_edit::EditError::no_page(5), "page 6 does not exist"},
        {quorvant_edit::EditError::no_page(UINT64_MAX), "page 18446744073709551615 does not exist"},
        {quorvant_edit::EditError::message_of("an object has invalid geometry"),
         "an object has invalid geometry"},
        {quorvant_cos::CosError::not_dictionary({7, 0}), "object 7 0 R is not a dictionary"},
    };
    // Each pass adds an expectation for the same call. gmock tries the newest first, so the
    // used-up ones from earlier passes don't get in the way. Page 0 already succeeded above, so
    // these errors show up only because the query asks the library every time. For the largest
    // index, adding one would wrap round to page 0; the number stays at its maximum.
    for (const auto& [error, text] : errors) {
        SCOPED_TRACE(text);
        EXPECT_CALL(*edit, editable_objects).WillOnce(Return(std::unexpected(error)));
        EXPECT_EQ(queries::editable_objects(session.services(), doc, 0).error(), text);
    }

    // The whole geometry is compared, so the truncated flag has to come through along with the
    // segments.
    quorvant_measure::Geometry paths;
    paths.segments.push_back({{0, 0}, {100, 0}});
    paths.truncated = true;
    EXPECT_CALL(*measure, geometry(_, 0)).WillOnce(Return(paths));
    EXPECT_EQ(queries::measurement_paths(session.services(), doc, 0).value(), paths);
    EXPECT_CALL(*measure, geometry(_, 4))
        .WillOnce(Return(std::unexpected(
            quorvant_measure::MeasureError::message_of("measurement page does not exist"))));
    EXPECT_EQ(queries::measurement_paths(session.services(), doc, 4).error(),
              "measurement page does not exist");

    // The default services list objects with the editing library itself (a page without
    // content has none); the snapping paths are read by the measurement library.
    auto defaults = Services::defaults();
    // The same document is now asked through other services; the picture listed by the fake must
    // not reappear.
    EXPECT_EQ(queries::editable_objects(defaults, doc, 0).value(),
              std::vector<quorvant_edit::objects::EditableObject>{});
    EXPECT_EQ(queries::measurement_paths(defaults, doc, 0).value(), quorvant_measure::Geometry{});
    EXPECT_EQ(queries::measurement_paths(defaults, doc, 1).error(),
              "measurement page does not exist");

    doc.editor.reset();
    EXPECT_EQ(queries::editable_objects(session.services(), doc, 0).error(),
              "the document can't be read");
    EXPECT_EQ(queries::measurement_paths(session.services(), doc, 0).error(),
              "the document can't be read");
}

// The fixes come back as edit values and are only inspected here, never applied, so the document
// changes between checks only where the test sets its fields itself.
TEST(AccessibilityFix, BuildsTheEditsOfTheThreeFixableRules) {
    using quorvant_a11y::Rule;
    auto organize = std::make_shared<NiceMock<quorvant_organize::testing::FakeService>>();
    auto services = Services::defaults();
    auto real = services.organize;
    services.organize = organize;
    ON_CALL(*organize, page_count).WillByDefault([real](const auto& d) { return real->page_count(d); });
    // Both settings differ from an empty view, so a fix that built its view from scratch instead
    // of from the current one would lose them and fail.
    quorvant_organize::InitialView current;
    current.navigation = quorvant_organize::Navigation::Bookmarks;
    current.lang = "fr";
    // A default action, not an expectation, because the view is read again for each language or
    // title fix.
    ON_CALL(*organize, initial_view).WillByDefault(Return(current));
    Session session(services);
    auto id = session.open("report.pdf.pdf", {}, two_pages(), std::nullopt).value();
    auto& doc = *session.find(id).value();
    const auto& sv = session.services();

    // Primary language: the current settings with the trimmed language.
    auto language = queries::accessibility_fix(sv, doc, Rule::PrimaryLanguage, "  de-DE \n");
    ASSERT_TRUE(language);
    EXPECT_EQ(language->label().text, "Change initial view");
    const auto& view = std::get<edit::SetInitialView>(language->value).view;
    EXPECT_EQ(view.lang, "de-DE");
    EXPECT_EQ(view.navigation, quorvant_organize::Navigation::Bookmarks);
    // A missing value and a blank one end alike: trimming " " leaves nothing, and the fix is
    // refused instead of clearing the language.
    for (const std::optional<std::string>& none : {std::optional<std::string>(), std::optional<std::string>(" ")})
        EXPECT_EQ(queries::accessibility_fix(sv, doc, Rule::PrimaryLanguage, none).error(),
                  "give the document language (for example en-US)");

    // Title: the value, else the stored title (here only white space), else the name without
    // its ".pdf" endings; then the title shown in the title bar.
    const auto title_of = [&](const std::optional<std::string>& value) {
        auto fix = queries::accessibility_fix(sv, doc, Rule::Title, value);
        EXPECT_TRUE(fix);
        const auto& batch = std::get<edit::Batch>(fix->value);
        EXPECT_EQ(fix->label().text, "Set document title");
        // The order matters to the checks below: the title entry comes first, the view second.
        EXPECT_EQ(batch.edits.size(), 2u);
        EXPECT_EQ(batch.edits[0].label().text, "Change Title");
        const auto& shown = std::get<edit::SetInitialView>(batch.edits[1].value).view;
        EXPECT_TRUE(shown.display_doc_title);
        // The view edit carries the whole view, so the language must survive a title fix. Without
        // an editor there is no current view to start from, and the language stays unset.
        EXPECT_EQ(shown.lang, doc.editor ? std::optional<std::string>("fr") : std::nullopt);
        const auto& entry = std::get<edit::SetInfoEntry>(batch.edits[0].value);
        EXPECT_EQ(entry.key, "Title");
        // The return type is deduced as a plain value, so the title is copied out before the local
        // fix it belongs to is destroyed.
        return entry.value;
    };
    EXPECT_EQ(title_of(" Annual report "), "Annual report");
    // The stored title is two spaces and counts as absent, so the name is used: "report.pdf.pdf"
    // loses both endings and becomes "report".
    EXPECT_EQ(title_of(std::nullopt), "report");
    doc.info.title = " Stored  title ";
    EXPECT_EQ(title_of(std::nullopt), " Stored  title ");  // exactly as stored
    doc.name = "Scan.PDF.pdf";
    doc.info.title.reset();
    // An empty value counts as none given, and with the stored title reset the name decides.
    // Endings are matched without regard to case: "Scan.PDF.pdf" becomes "Scan.PDF", then "Scan".
    EXPECT_EQ(title_of(""), "Scan");

    // Tab order: every page in structure order.
    auto tabs = queries::accessibility_fix(sv, doc, Rule::TabOrder, std::nullopt);
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->label().text, "Set tab order");
    // Page indexes count from 0, and both pages are listed although the caller named none.
    EXPECT_EQ(std::get<edit::SetTabOrder>(tabs->value).pages, (edit::Pages{0, 1}));
    EXPECT_EQ(std::get<edit::SetTabOrder>(tabs->value).order, 2);

    for (auto [rule, text] : {std::pair{Rule::TaggedPdf, "\"Tagged PDF\" has no automatic fix"},
                              std::pair{Rule::AppropriateNesting,
                                        "\"Appropriate nesting\" has no automatic fix"},
                              std::pair{Rule::ColorContrast, "\"Color contrast\" has no automatic fix"}}) {
        SCOPED_TRACE(text);
        // The value "x" makes no difference: a rule without a fix is refused by its quoted name.
        EXPECT_EQ(queries::accessibility_fix(sv, doc, rule, "x").error(), text);
    }

    // Without an editor the view starts with nothing set and the stored title is not read.
    doc.editor.reset();
    doc.info.title = "Kept aside";
    doc.name = "notes.pdf";
    auto bare = queries::accessibility_fix(sv, doc, Rule::PrimaryLanguage, "en");
    // The fake would still answer "fr" and the bookmarks panel, but the result holds the new
    // language alone.
    EXPECT_EQ(std::get<edit::SetInitialView>(bare->value).view, quorvant_organize::InitialView{.lang = "en"});
    // The stored title "Kept aside" is not blank, yet the name wins, which shows that the title is
    // passed over without an editor.
    EXPECT_EQ(title_of(std::nullopt), "notes");
}

}  // namespace

}  // namespace page_queries_test
