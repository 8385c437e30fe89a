// Converting picked files to PDF, combining files by group, field conflicts and the comment
// summary, with fakes of the creation, page-organization and print libraries over real files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_create/testing/fake.hpp"
#include "quorvant_engine/conversion.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_organize/testing/fake.hpp"
#include "quorvant_print/testing/fake.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace conversion_test {

namespace {

using namespace quorvant_engine;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using quorvant_create::SourceKind;

// Each call copies the characters into a new shared buffer. Comparing two such values compares
// pointers, not contents, so a test that checks for the same bytes must keep one result and reuse
// it.
doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

doc_state::Bytes corpus_bytes(const std::string& rel) {
    return as_bytes(quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string()));
}

// The object numbers and the 612 by 792 page are written by hand, while the double-brace markers
// stand for the cross-reference table, size and offset that the builder fills in. Editing an
// object therefore needs no recount of offsets.
doc_state::Bytes one_page() {
    return as_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
}

// The faked creation calls return plain byte vectors, not shared buffers, so this copies the
// contents out. The pointer must not be null.
std::vector<std::uint8_t> vec(const doc_state::Bytes& b) { return *b; }

// The fakes and the session's services share ownership of the same objects, so an expectation set
// on a member after construction still governs what the session calls. NiceMock keeps calls
// without an expectation from printing warnings.
struct Fakes {
    std::shared_ptr<NiceMock<quorvant_create::testing::FakeService>> create =
        std::make_shared<NiceMock<quorvant_create::testing::FakeService>>();
    std::shared_ptr<NiceMock<quorvant_organize::testing::FakeService>> organize =
        std::make_shared<NiceMock<quorvant_organize::testing::FakeService>>();
    std::shared_ptr<NiceMock<quorvant_print::testing::FakeService>> print =
        std::make_shared<NiceMock<quorvant_print::testing::FakeService>>();
    std::unique_ptr<Session> session;
    // `real_print`: page ranges go through the print library itself.
    explicit Fakes(bool real_print = false) {
        auto services = Services::defaults();
        // The default library has to be saved before the fake takes its slot. The lambda below
        // captures this pointer by value, which keeps the real library alive for as long as the
        // fake may forward to it.
        auto real = services.organize;
        services.create = create;
        services.organize = organize;
        // With real_print set, the print member still exists but is not connected to the session,
        // so expectations on it would never be met.
        if (!real_print) services.print = print;
        // Page counts stay real: write_new reads the written file back against them.
        ON_CALL(*organize, page_count).WillByDefault([real](const quorvant_organize::Doc& d) {
            return real->page_count(d);
        });
        // Built last, so that the session receives the services with the replacements already in
        // place.
        session = std::make_unique<Session>(services);
    }
};

TEST(Conversion, NamesDecideTheKindAndTheTitle) {
    QV_REQUIRE_CORPUS();
    Fakes f;
    // These bytes have no PDF header, so accepting them under the first name shows that the name
    // alone decides here. The same bytes under .bin are refused.
    const auto scan = as_bytes("not a pdf at all");
    // Nothing recognised: a name ending in .pdf in any case passes the bytes through.
    EXPECT_CALL(*f.create, source_kind).WillRepeatedly(Return(std::nullopt));
    auto pdf = sources::as_pdf(*f.session, "Scan.PDF", scan);
    ASSERT_TRUE(pdf);
    // Both sides are shared pointers, so this checks that the very same buffer is handed back, not
    // an equal copy.
    EXPECT_EQ(*pdf, scan);
    auto bin = sources::as_pdf(*f.session, "Scan.bin", scan);
    ASSERT_FALSE(bin);
    EXPECT_EQ(bin.error().message(),
              "couldn't use Scan.bin: this file type can't be converted; use a PDF, an image or a "
              ".txt file");

    // A text file is titled by its name without the last extension.
    ::testing::Mock::VerifyAndClearExpectations(f.create.get());
    const auto made = vec(one_page());
    // With the earlier catch-all expectation cleared, a query for any other name matches nothing
    // and fails the test.
    EXPECT_CALL(*f.create, source_kind(std::string("notes.v2.txt"), _))
        .WillOnce(Return(SourceKind::Text));
    EXPECT_CALL(*f.create, decode_text).WillOnce(Return("hello"));
    // Only the last extension goes: notes.v2.txt gives the title notes.v2, not notes. The text
    // argument must be what decode_text returned, which ties the two steps together.
    EXPECT_CALL(*f.create, from_text("notes.v2", "hello", 612.0, 792.0, 11.0))
        .WillOnce(Return(made));
    auto text = sources::convert_to_pdf(*f.session, "notes.v2.txt", as_bytes("hello"));
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(text->first, SourceKind::Text);
    // Written anew and read back: a whole PDF of the same single page.
    auto reread = quorvant_cos::document::Document::open_as(text->second, {}, 1ULL << 30);
    ASSERT_TRUE(reread);
    // The organize fake forwards this count to the real library, so the number comes from the
    // reread file and not from a canned answer.
    EXPECT_EQ(f.session->services().organize->page_count(*reread).value(), 1u);
}

TEST(Conversion, PdfSourcesAreCheckedAndFailuresAreNamed) {
    QV_REQUIRE_CORPUS();
    Fakes f;
    // The fake reports a PDF whatever the name or bytes, so the outcomes below depend on what
    // happens when the file is opened.
    ON_CALL(*f.create, source_kind).WillByDefault(Return(SourceKind::Pdf));
    const auto locked = corpus_bytes("pdfjs/issue21579.pdf");
    EXPECT_EQ(sources::convert_to_pdf(*f.session, "issue21579.pdf", locked).error().message(),
              "couldn't use issue21579.pdf: it is password-protected");
    const auto plain = one_page();
    // Pointer equality again: a PDF that opens without trouble comes back as the buffer that was
    // passed in, not rewritten.
    EXPECT_EQ(sources::convert_to_pdf(*f.session, "minimal.pdf", plain)->second, plain);
    // A crash inside a creation step is reported without its own text.
    ON_CALL(*f.create, source_kind).WillByDefault(Return(SourceKind::Image));
    // gmock uses the newest matching default, so each later ON_CALL replaces the one before. The
    // lambda spells out its return type because a body that only throws would otherwise be deduced
    // as void.
    ON_CALL(*f.create, from_images_with_resolution)
        .WillByDefault([](auto&, auto) -> quorvant_create::Result<std::vector<std::uint8_t>> {
            throw std::runtime_error("decoder blew up");
        });
    EXPECT_EQ(sources::convert_to_pdf(*f.session, "x.png", plain).error().message(),
              "couldn't use x.png: the file could not be read");
    // A creation error passes through as it is.
    ON_CALL(*f.create, from_images_with_resolution)
        .WillByDefault(Return(std::unexpected(quorvant_create::CreateError::message_of("bad image"))));
    auto e = sources::convert_to_pdf(*f.session, "x.png", plain);
    // The kind stays Create, so a caller can tell an error returned by the library from an
    // exception, which becomes the general message above.
    EXPECT_EQ(e.error().kind, EditError::Kind::Create);
}

TEST(Combine, ItemsOfOneGroupShareOneOpenedFile) {
    QV_REQUIRE_CORPUS();
    Fakes f;
    quorvant_testkit::TempDir dir;
    const auto twenty = (quorvant_testkit::corpus_dir() / "qpdf/20-pages.pdf").string();
    // The fake combine step below needs a document it can open without a password, so qpdf first
    // writes a decrypted copy of the same file.
    ASSERT_EQ(quorvant_testkit::run_tool({"qpdf", "--password=user", "--decrypt", twenty,
                                          dir.file("plain.pdf")}).exit_code, 0);
    const auto plain = as_bytes(quorvant_testkit::read_file(dir.file("plain.pdf")));
    const auto minimal = one_page();
    const auto encrypted = corpus_bytes("qpdf/20-pages.pdf");
    // Each item is a name, its bytes and an optional page range. The three ranges cover one padded
    // with spaces, one that is blank and one that is absent.
    std::vector<sources::CombineItem> items{{"a.pdf", encrypted, "  2-3 "},
                                            {"b.pdf", minimal, "   "},
                                            {"a.pdf", encrypted, std::nullopt}};
    // Groups and passwords run parallel to the items by index. Items 0 and 2 share group 7, and an
    // empty entry leaves an item on its own.
    std::vector<std::optional<std::uint64_t>> groups{7, std::nullopt, 7};
    // The third item's wrong password is never tried: it reuses the first item's document.
    std::vector<std::optional<std::string>> passwords{"user", std::nullopt, "wrong"};
    // The range arrives trimmed, along with the page count of 20, and the result is zero-based:
    // pages 2-3 become indexes 1 and 2. WillOnce also means that the blank and absent ranges must
    // not get here, nor may the refused run at the end, which has to fail on opening before it
    // reads any range.
    EXPECT_CALL(*f.print, select_pages(20u, std::optional<std::string_view>("2-3"), _,
                                       quorvant_print::range::Subset::All, false))
        .WillOnce(Return(quorvant_print::Pages{1, 2}));
    std::vector<quorvant_organize::CombineItem> seen;
    EXPECT_CALL(*f.organize, combine_grouped_with(_, false))
        .WillOnce([&](const std::vector<quorvant_organize::CombineItem>& parts, bool)
                      -> quorvant_organize::Result<std::pair<quorvant_organize::Doc,
                                                             quorvant_organize::Renames>> {
            // Keeps what was handed to the library, so that the sources, groups and pages can be
            // checked after the call returns.
            seen = parts;
            auto doc = quorvant_cos::document::Document::open_as(plain, {}, 1ULL << 30).value();
            return std::pair{std::move(doc), quorvant_organize::Renames{{"name", "name#1"}}};
        });
    auto combined = sources::combine_grouped_reporting(*f.session, items, groups, passwords, false);
    ASSERT_TRUE(combined) << combined.error().message();
    ASSERT_EQ(seen.size(), 3u);
    // The same source in items 0 and 2 proves that the file was opened once for the group. Item 1
    // must differ, or the check would also pass if everything shared one document.
    EXPECT_EQ(seen[0].source, seen[2].source);
    EXPECT_NE(seen[0].source, seen[1].source);
    EXPECT_EQ(seen[0].group, seen[2].group);
    EXPECT_EQ(seen[0].pages, (quorvant_organize::Pages{1, 2}));
    EXPECT_FALSE(seen[1].pages);  // only spaces: every page
    EXPECT_FALSE(seen[2].pages);
    // The rename list made up by the fake has to come through to the caller unchanged.
    EXPECT_EQ(combined->second, (sources::Renames{{"name", "name#1"}}));

    // Without the group, the third item opens by itself and its password is wrong.
    groups = {7, std::nullopt, std::nullopt};
    auto refused = sources::combine_grouped(*f.session, items, groups, passwords);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "couldn't use a.pdf: the password is wrong");
}

TEST(Combine, RangesAreReadByThePrintLibrary) {
    QV_REQUIRE_CORPUS();
    // True leaves the default print library connected, so the range text is really parsed here.
    Fakes f(true);
    const auto three = corpus_bytes("qpdf/form-document-defaults.pdf");
    std::vector<quorvant_organize::CombineItem> seen;
    // One call is allowed, so the failing range further down must be refused before anything is
    // combined.
    EXPECT_CALL(*f.organize, combine_grouped_with(_, false))
        .WillOnce([&](const std::vector<quorvant_organize::CombineItem>& parts, bool)
                      -> quorvant_organize::Result<std::pair<quorvant_organize::Doc,
                                                             quorvant_organize::Renames>> {
            seen = parts;
            auto doc = quorvant_cos::document::Document::open_as(three, {}, 1ULL << 30).value();
            return std::pair{std::move(doc), quorvant_organize::Renames{}};
        });
    // Empty group and password lists are accepted: the single item is then ungrouped and opens
    // without a password.
    auto combined = sources::combine_grouped(*f.session, {{"f.pdf", three, " 2-1 "}}, {}, {});
    ASSERT_TRUE(combined) << combined.error().message();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].pages, (quorvant_organize::Pages{1, 0}));  // page 2, then page 1

    // A range that fails names its item.
    auto e = sources::combine_grouped(*f.session, {{"m.pdf", three, "1, 9"}}, {}, {});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().kind, EditError::Kind::Print);
    EXPECT_THAT(e.error().message(),
                ::testing::HasSubstr("m.pdf: page 9 is out of range (1\u20133)"));
}

TEST(Combine, FieldConflictsKeepTheirPositions) {
    QV_REQUIRE_CORPUS();
    Fakes f;
    const auto minimal = one_page();
    EXPECT_CALL(*f.organize, combine_field_conflicts)
        .WillOnce([](const std::vector<const quorvant_organize::Doc*>& docs) {
            // The junk item cannot be opened, so two documents reach the library instead of three.
            // EXPECT is used because ASSERT returns without a value and would not compile in a
            // lambda that returns one.
            EXPECT_EQ(docs.size(), 2u);
            return std::vector<quorvant_organize::Renames>{{{"a", "a#1"}}, {{"b", "b#2"}}};
        });
    auto lists = sources::combine_field_conflicts(
        *f.session, {{"one.pdf", minimal, {}}, {"junk.pdf", as_bytes("junk"), {}}, {"two.pdf", minimal, {}}},
        {});
    // The two answers are spread back over three positions: the first goes to item 0, the second
    // to item 2, and the unreadable item 1 gets an empty list. Checking the size first keeps the
    // indexing below in bounds.
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0], (sources::Renames{{"a", "a#1"}}));
    EXPECT_TRUE(lists[1].empty());
    EXPECT_EQ(lists[2], (sources::Renames{{"b", "b#2"}}));
}

TEST(Combine, FieldConflictsOfRealFormsThroughTheLibrary) {
    QV_REQUIRE_CORPUS();
    Session session(Services::defaults());
    const auto form = corpus_bytes("qpdf/resolved-field-conflicts.pdf");
    // The same form is given three times with junk in between. The first copy keeps its names, so
    // a field x would stay x there, become x-1 in the second copy and x-2 in the third.
    auto lists = sources::combine_field_conflicts(
        session, {{"a.pdf", form, {}}, {"junk.pdf", as_bytes("junk"), {}}, {"b.pdf", form, {}},
                  {"c.pdf", form, {}}},
        {});
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_TRUE(lists[0].empty());
    EXPECT_TRUE(lists[1].empty());
    // An empty list would let the loop below pass without checking anything, and the equal sizes
    // on the next line make it valid to index both lists with one counter.
    ASSERT_FALSE(lists[2].empty());
    ASSERT_EQ(lists[3].size(), lists[2].size());
    // Each later copy counts from 1 again and skips the names the copy before it took.
    for (std::size_t i = 0; i < lists[2].size(); ++i) {
        EXPECT_EQ(lists[2][i].second, lists[2][i].first + "-1");
        EXPECT_EQ(lists[3][i].second, lists[3][i].first + "-2");
    }
}

TEST(Combine, SummaryOfCommentsIsTitledByTheDocument) {
    QV_REQUIRE_CORPUS();
    Fakes f;
    auto id = f.session->open("notes.pdf", {}, one_page(), std::nullopt).value();
    // The title is built from the name given to open. A single call is allowed, so the unknown id
    // below must be rejected before any text is turned into a PDF.
    EXPECT_CALL(*f.create, from_text_escaped("Summary of Comments on notes.pdf", _, 612.0, 792.0, 11.0))
        .WillOnce(Return(vec(one_page())));
    EXPECT_TRUE(sources::summarize_comments(*f.session, id, 0));
    // The session has handed out one id, and adding 99 gives a value that belongs to no open
    // document.
    EXPECT_EQ(sources::summarize_comments(*f.session, doc_state::DocId{id.value + 99}, 0).error().kind,
              EditError::Kind::NoSuchDocument);
}

// With the real creation library: the summary of a file with comments is a PDF that peer tools
// read, titled by the document.
TEST(Combine, SummaryOfARealFileIsAReadablePdf) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdftotext") || !quorvant_testkit::tool_exists("qpdf"))
        GTEST_SKIP() << "pdftotext or qpdf missing";
    auto session = std::make_unique<Session>(Services::defaults());
    auto id = session->open("tracemonkey_with_annotations.pdf", {},
                            corpus_bytes("pdfjs/tracemonkey_with_annotations.pdf"), std::nullopt);
    ASSERT_TRUE(id);
    auto summary = sources::summarize_comments(*session, *id, 0);
    ASSERT_TRUE(summary) << summary.error().message();
    quorvant_testkit::TempDir dir;
    const auto file = dir.file("summary.pdf");
    // The length is passed explicitly because PDF data can contain zero bytes, which would cut
    // short a plain C string.
    quorvant_testkit::write_file(file, std::string_view(reinterpret_cast<const char*>((*summary)->data()),
                                                        (*summary)->size()));
    EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", file}).exit_code, 0);
    const auto text = quorvant_testkit::run_tool({"pdftotext", file, "-"}).out;
    // Position 0 means that the extracted text starts with the title, which is stricter than
    // finding it somewhere on the page.
    EXPECT_EQ(text.find("Summary of Comments on tracemonkey_with_annotations.pdf"), 0u) << text;
    // The file's one comment with contents (its FreeText, as qpdf lists it).
    EXPECT_NE(text.find("Hello World"), std::string::npos) << text;
    const auto info = quorvant_testkit::run_tool({"pdfinfo", file}).out;
    const auto title = info.find("Title:");
    ASSERT_NE(title, std::string::npos) << info;
    // The 6 is the length of "Title:". Skipping the padding spaces after it gives the start of the
    // value, and the expected title must begin exactly there, so a match in a later field does not
    // count.
    EXPECT_EQ(info.find("Summary of Comments on tracemonkey_with_annotations.pdf", title),
              info.find_first_not_of(' ', title + 6)) << info;
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
}

}  // namespace

}  // namespace conversion_test
