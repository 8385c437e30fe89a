// The paragraph colour sampler on rendered fixture pages, and the redaction check through
// Session::apply with a fake redaction library over real renders.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/testing/fake.hpp"
#include "quorvant_engine/pixel_checks.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_redact/testing/fake.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace pixel_checks_test {

namespace {

using namespace quorvant_engine;
using ::testing::_;
using ::testing::NiceMock;
using quorvant_cos::Object;

doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// One US Letter page whose content stream (object 5) is `content`.
std::string page_with(const std::string& content, const std::string& page_entries = "") {
    return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R )" + page_entries + R"( /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents [5 0 R] >> endobj
4 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> endobj
5 0 obj << /Length {{len}} >>
stream
)" + content + R"(
endstream
endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

quorvant_cos::document::Document open_doc(const std::string& pdf) {
    return quorvant_cos::document::Document::open_as(as_bytes(pdf), {}, 1ULL << 30).value();
}

quorvant_render::inspect::PageInfo letter() {
    quorvant_render::inspect::PageInfo page;
    page.visible_box = {0, 0, 612, 792};
    page.size = {612, 792};
    return page;
}

quorvant_edit::TextBlock block(double x0, double y0, double x1, double y1,
                               std::string text = "text") {
    quorvant_edit::TextBlock b;
    b.text = std::move(text);
    b.bounds = {x0, y0, x1, y1};
    return b;
}

void expect_colour(const scan_colours::Colour& got, scan_colours::Colour want) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1.0 / 255) << "channel " << k;
}

TEST(ScanColours, BlackTextOnWhite) {
    auto doc = open_doc(page_with("BT /F1 36 Tf 100 700 Td (Hello World) Tj ET"));
    auto sampled = scan_colours::sample(doc, letter(), 0, block(100, 692, 330, 728), std::nullopt);
    ASSERT_TRUE(sampled);
    expect_colour(sampled->first, {1, 1, 1});
    expect_colour(sampled->second, {0, 0, 0});
}

TEST(ScanColours, ColouredTextOnAColouredBackground) {
    // Blue text on a dark-yellow band: both are found, and the text keeps its colour because
    // it is far darker than the band.
    auto doc = open_doc(page_with("0.8 0.8 0 rg 50 650 400 120 re f "
                                  "0 0 0.6 rg BT /F1 36 Tf 100 700 Td (Hello World) Tj ET"));
    auto sampled = scan_colours::sample(doc, letter(), 0, block(100, 692, 330, 728), std::nullopt);
    ASSERT_TRUE(sampled);
    expect_colour(sampled->first, {0.8, 0.8, 0});
    EXPECT_NEAR(sampled->second[2], 0.6, 0.02);
    EXPECT_LT(sampled->second[0], 0.02);
}

TEST(ScanColours, LightGreyTextBecomesBlack) {
    auto doc = open_doc(page_with("0.8 g BT /F1 36 Tf 100 700 Td (Hello World) Tj ET"));
    auto sampled = scan_colours::sample(doc, letter(), 0, block(100, 692, 330, 728), std::nullopt);
    ASSERT_TRUE(sampled);
    expect_colour(sampled->first, {1, 1, 1});
    expect_colour(sampled->second, {0, 0, 0});
}

TEST(ScanColours, TurnedPageMapsTheParagraphIntoTheDisplayedPage) {
    // The same text on a page turned by 90: its user-space rectangle must be found on the
    // displayed (landscape) page.
    auto doc = open_doc(page_with("BT /F1 36 Tf 100 700 Td (Hello World) Tj ET", "/Rotate 90"));
    auto page = letter();
    page.rotation = 90;
    page.size = {792, 612};
    auto sampled = scan_colours::sample(doc, page, 0, block(100, 692, 330, 728), std::nullopt);
    ASSERT_TRUE(sampled);
    expect_colour(sampled->second, {0, 0, 0});
}

TEST(ScanColours, LargeParagraphIsSampledBelowTheTileCap) {
    const double w = 612 + 8, h = 792 + 8;
    const double s = scan_colours::scale_for(w, h);
    EXPECT_LT(s, 3.0);
    EXPECT_LE(std::floor(w * s) * std::floor(h * s), 4'000'000.0);
    EXPECT_NEAR(w * h * s * s, 4'000'000.0, 1.0);
    EXPECT_EQ(scan_colours::scale_for(100, 100), 3.0);
    auto doc = open_doc(page_with("BT /F1 36 Tf 100 700 Td (Hello World) Tj ET"));
    EXPECT_TRUE(scan_colours::sample(doc, letter(), 0, block(0, 0, 612, 792), std::nullopt));
}

TEST(ScanColours, NothingForBadGeometryOrPages) {
    auto doc = open_doc(page_with("BT /F1 36 Tf 100 700 Td (Hello World) Tj ET"));
    const double nan = std::nan("");
    EXPECT_FALSE(scan_colours::sample(doc, letter(), 0, block(nan, 692, 330, 728), std::nullopt));
    EXPECT_FALSE(scan_colours::sample(doc, letter(), 0, block(100, 700, 330, 700), std::nullopt));
    // Entirely off the page: an empty tile.
    EXPECT_FALSE(scan_colours::sample(doc, letter(), 0, block(900, 900, 1000, 1000), std::nullopt));
    EXPECT_FALSE(scan_colours::sample(doc, letter(), 3, block(100, 692, 330, 728), std::nullopt));
}

TEST(ScanColours, EmptyRingIsWhiteAndEmptyInsideIsBlack) {
    // A 1 × 1 tile whose one pixel is inside: no ring sample.
    std::vector<std::uint8_t> grey{128, 128, 128, 255};
    auto [bg, text] = scan_colours::colours_of(grey, 1, 1, 0, 0, 1.0, {0, 0}, {1, 1});
    expect_colour(bg, {1, 1, 1});
    expect_colour(text, {128 / 255.0, 128 / 255.0, 128 / 255.0});
    // Its pixel lies in the ring only: no text sample, and the background is the pixel.
    auto [bg2, text2] = scan_colours::colours_of(grey, 1, 1, 0, 0, 1.0, {0.6, 0.6}, {5, 5});
    expect_colour(bg2, {128 / 255.0, 128 / 255.0, 128 / 255.0});
    expect_colour(text2, {0, 0, 0});
}

// ---- through apply ----

struct SessionWith {
    std::shared_ptr<NiceMock<quorvant_edit::testing::FakeService>> edit =
        std::make_shared<NiceMock<quorvant_edit::testing::FakeService>>();
    std::shared_ptr<NiceMock<quorvant_redact::testing::FakeService>> redact =
        std::make_shared<NiceMock<quorvant_redact::testing::FakeService>>();
    std::unique_ptr<Session> session;
    doc_state::DocId id;
    explicit SessionWith(const std::string& pdf) {
        auto services = Services::defaults();
        services.edit = edit;
        services.redact = redact;
        session = std::make_unique<Session>(services);
        id = session->open("fixture.pdf", {}, as_bytes(pdf), std::nullopt).value();
    }
    document::Document& doc() { return *session->find(id).value(); }

    // Lists `blocks` as page 1's paragraphs and records the style of each rewrite asked for.
    void list_paragraphs(std::vector<quorvant_edit::TextBlock> blocks) {
        ON_CALL(*edit, text_blocks(_, 0))
            .WillByDefault(::testing::Return(
                quorvant_edit::Result<std::vector<quorvant_edit::TextBlock>>(std::move(blocks))));
        ON_CALL(*edit, rewrite_block)
            .WillByDefault([this](auto&, auto, auto, const std::string&,
                                  const quorvant_edit::BlockStyle& style) -> quorvant_edit::Result<void> {
                seen.push_back(style);
                return {};
            });
    }
    std::vector<quorvant_edit::BlockStyle> seen;
};

TEST(ScanColours, ApplyCompletesTheStyleWhereNoCoverIsGiven) {
    SessionWith s(page_with("0.8 0.8 0 rg 50 650 400 120 re f "
                            "0 0 0 rg BT /F1 36 Tf 100 700 Td (Hello World) Tj ET"));
    s.list_paragraphs({block(100, 692, 330, 728), block(100, 600, 200, 620, "below")});
    const auto& seen = s.seen;
    edit::RewriteParagraph rewrite;
    rewrite.text = "Hi";
    rewrite.block = {0, 0};
    ASSERT_TRUE(s.session->apply(s.id, rewrite));
    // A given text colour is kept; the cover is still sampled.
    rewrite.style.color = quorvant_edit::Rgb{1, 0, 0};
    ASSERT_TRUE(s.session->apply(s.id, rewrite));
    // A given cover: nothing sampled.
    rewrite.style.cover = quorvant_edit::Rgb{0, 1, 0};
    rewrite.style.color.reset();
    ASSERT_TRUE(s.session->apply(s.id, rewrite));
    // Every listed paragraph is sampled (this one lies on white paper); one past the list is
    // not.
    rewrite.style = {};
    rewrite.block = {0, 1};
    ASSERT_TRUE(s.session->apply(s.id, rewrite));
    rewrite.block = {0, 7};
    ASSERT_TRUE(s.session->apply(s.id, rewrite));

    ASSERT_EQ(seen.size(), 5u);
    // The measured black is the paragraph's own fill: the fill stays as it is.
    ASSERT_TRUE(seen[0].cover);
    expect_colour(*seen[0].cover, {0.8, 0.8, 0});
    EXPECT_FALSE(seen[0].color);
    expect_colour(*seen[1].cover, {0.8, 0.8, 0});
    EXPECT_EQ(seen[1].color, (quorvant_edit::Rgb{1, 0, 0}));
    EXPECT_EQ(seen[2].cover, (quorvant_edit::Rgb{0, 1, 0}));
    EXPECT_FALSE(seen[2].color);
    ASSERT_TRUE(seen[3].cover);
    expect_colour(*seen[3].cover, {1, 1, 1});
    EXPECT_FALSE(seen[4].cover);
    EXPECT_FALSE(seen[4].color);
}

TEST(ScanColours, AMeasuredTextColourReplacesOnlyAFillItIsFarFrom) {
    // Small black text measures a little grey from its anti-aliased letters; blue text that the
    // paragraph lists as black (a fill its reader could not tell) measures blue.
    SessionWith s(page_with("0 0 0 rg BT /F1 4 Tf 100 700 Td (small black letters) Tj ET "
                            "0 0 1 rg BT /F1 36 Tf 100 600 Td (Blue) Tj ET"));
    s.list_paragraphs({block(100, 699, 140, 704), block(100, 592, 200, 628, "Blue")});
    const auto& seen = s.seen;
    edit::RewriteParagraph rewrite;
    rewrite.text = "Hi";
    for (std::uint64_t index : {0, 1}) {
        rewrite.block = {0, index};
        ASSERT_TRUE(s.session->apply(s.id, rewrite));
    }
    const auto measured = scan_colours::sample(s.doc().editor->doc, letter(), 0,
                                               block(100, 699, 140, 704), std::nullopt);
    ASSERT_TRUE(measured);
    EXPECT_GT(measured->second[0], 0.0) << "the small letters should measure lighter than black";
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].color);
    ASSERT_TRUE(seen[1].color);
    expect_colour(*seen[1].color, {0, 0, 1});
}

// ---- the redaction check ----

const std::string kSecretAndPublic = "BT /F1 24 Tf 100 700 Td (Secret) Tj ET\n"
                                     "BT /F1 24 Tf 100 600 Td (Public) Tj ET";

quorvant_redact::Mark mark_over(std::uint64_t page, quorvant_redact::Area area) {
    quorvant_redact::Mark m;
    m.page = page;
    m.annot = {40, 0};
    m.areas = {area};
    return m;
}

quorvant_redact::CheckedMarks marks_of(quorvant_redact::Mark m) {
    return quorvant_redact::CheckedMarks{{std::move(m)}, {}};
}

quorvant_redact::Mark secret_mark(std::uint64_t page = 0) {
    return mark_over(page, {95, 690, 200, 725});
}

Object content_stream(const std::string& text) {
    quorvant_cos::Dict dict;
    dict.set("Length", static_cast<std::int64_t>(text.size()));
    return Object(quorvant_cos::Stream::from_raw(std::move(dict),
                                                 std::vector<std::uint8_t>(text.begin(), text.end())));
}

struct Redaction : ::testing::Test {
    SessionWith s{page_with(kSecretAndPublic)};
    void SetUp() override {
        ON_CALL(*s.redact, marks_checked).WillByDefault(::testing::Return(marks_of(secret_mark())));
    }
    // The redaction library's stand-in: replaces the page's text by `remaining` and, when
    // `overlay` is set, draws that text over the mark in a content stream of its own.
    void redaction_leaves(const std::string& remaining, const std::string& overlay = {}) {
        ON_CALL(*s.redact, apply)
            .WillByDefault([=](quorvant_redact::Doc& d, const auto&)
                               -> quorvant_redact::Result<quorvant_redact::RedactReport> {
                d.set(5, 0, content_stream(remaining));
                quorvant_redact::RedactReport report;
                report.marks = 1;
                report.pages = 1;
                if (!overlay.empty()) {
                    auto ref = d.add(content_stream(overlay));
                    auto changed = d.update_dict(3, 0, [&](quorvant_cos::Dict& page) {
                        page.get_mut("Contents")->as_array_mut()->push_back(Object(ref));
                    });
                    EXPECT_TRUE(changed);
                    report.stamps.push_back(ref);
                }
                return report;
            });
    }
};

TEST_F(Redaction, TextLeftUnderAMarkFailsAndChangesNothing) {
    redaction_leaves(kSecretAndPublic);
    auto bytes = s.doc().bytes;
    auto e = s.session->apply(s.id, edit::ApplyRedactions{});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().kind, EditError::Kind::Redact);
    // Each letter left is an item; the message says where they are and what they read.
    EXPECT_EQ(e.error().message(),
              "redaction could not be verified: 6 item(s) were still found under the marks (on "
              "page 1: \"Secret\"), so nothing was changed");
    EXPECT_TRUE(s.doc().editor->undo.empty());
    EXPECT_EQ(s.doc().bytes, bytes);
    EXPECT_FALSE(s.doc().modified);
}

TEST_F(Redaction, RemovedTextPasses) {
    redaction_leaves("BT /F1 24 Tf 100 600 Td (Public) Tj ET");
    EXPECT_TRUE(s.session->apply(s.id, edit::ApplyRedactions{}));
    EXPECT_EQ(s.doc().editor->undo.size(), 1u);
}

TEST_F(Redaction, TheOverlayIsNotCounted) {
    redaction_leaves("BT /F1 24 Tf 100 600 Td (Public) Tj ET",
                     "BT /F1 24 Tf 100 700 Td (XXXXXX) Tj ET");
    EXPECT_TRUE(s.session->apply(s.id, edit::ApplyRedactions{}));
    // The overlay stays in the committed document.
    auto page = s.doc().editor->doc.get(3);
    EXPECT_EQ(page->as_dict()->get("Contents")->as_array()->size(), 2u);
}

TEST_F(Redaction, OverlayTextNotReportedAsOneCountsAsSurviving) {
    // The same drawing without the report's reference: the check cannot tell it from text
    // the rewrite missed.
    redaction_leaves("BT /F1 24 Tf 100 600 Td (Public) Tj ET\nBT /F1 24 Tf 100 700 Td (XXXXXX) Tj ET");
    auto e = s.session->apply(s.id, edit::ApplyRedactions{});
    ASSERT_FALSE(e);
    EXPECT_THAT(e.error().message(), ::testing::HasSubstr(": 6 item(s)"));
    EXPECT_THAT(e.error().message(), ::testing::HasSubstr("(on page 1: \"XXXXXX\")"));
}

TEST_F(Redaction, PagesOutsideTheEditsListAreNotChecked) {
    redaction_leaves(kSecretAndPublic);
    EXPECT_TRUE(s.session->apply(s.id, edit::ApplyRedactions{std::vector<std::uint64_t>{4}}));
}

TEST_F(Redaction, AnUnreadablePageNamesItsNumber) {
    ON_CALL(*s.redact, marks_checked)
        .WillByDefault(::testing::Return(marks_of(secret_mark(5))));
    redaction_leaves(kSecretAndPublic);
    auto e = s.session->apply(s.id, edit::ApplyRedactions{});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message(),
              "page 6 has content that can't be read, so it can't be redacted safely");
}

TEST_F(Redaction, AGlyphLessThanHalfUnderTheMarkIsNotFound) {
    // The mark covers only the left third of the "S" of "Secret".
    ON_CALL(*s.redact, marks_checked)
        .WillByDefault(::testing::Return(marks_of(mark_over(0, {95, 690, 105, 725}))));
    redaction_leaves(kSecretAndPublic);
    EXPECT_TRUE(s.session->apply(s.id, edit::ApplyRedactions{}));
}

// Items are glyphs, not words: the space left before a removed word, which a reader joins to
// the next word, is no leftover, and a word partly under a mark counts only its letters there.
TEST_F(Redaction, LettersAreCountedAndSpacesAreNot) {
    ON_CALL(*s.redact, marks_checked)
        .WillByDefault(::testing::Return(marks_of(mark_over(0, {95, 690, 200, 725}))));
    redaction_leaves("BT /F1 24 Tf 100 700 Td [( ) -4000 (de)] TJ ET\n"
                     "BT /F1 24 Tf 100 600 Td (Public) Tj ET");
    EXPECT_TRUE(s.session->apply(s.id, edit::ApplyRedactions{}));

    ON_CALL(*s.redact, marks_checked)
        .WillByDefault(::testing::Return(marks_of(mark_over(0, {95, 690, 180, 725}))));
    redaction_leaves("BT /F1 24 Tf 150 700 Td (Secret) Tj ET");
    auto e = s.session->apply(s.id, edit::ApplyRedactions{});
    ASSERT_FALSE(e);
    EXPECT_THAT(e.error().message(), ::testing::HasSubstr(": 2 item(s)"));
    EXPECT_THAT(e.error().message(), ::testing::HasSubstr("(on page 1: \"Se\")"));
}

}  // namespace

}  // namespace pixel_checks_test
