// Splitting and extracting from the working copy, with a fake page extraction that builds real
// n-page files, checked by reading the parts back with qpdf.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/split.hpp"
#include "quorvant_organize/testing/fake.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace split_test {

namespace {

using namespace quorvant_engine;
using ::testing::_;
using ::testing::NiceMock;
using quorvant_organize::SplitRule;

// Drives splitting, size-limited splitting, extraction, bookmark points and page filtering through
// a real Session whose organize service is a fake. The fixture opens an in-memory PDF, and its
// fake extraction ignores the source document: it records the requested pages and returns a fresh
// file with that many pages. Part counts and page ranges therefore test the splitting code, while
// qpdf counts the pages of the written parts. Results number a part's first and last page from
// one, whereas the requests reaching the service count from zero.
doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// n blank pages, the i-th carrying `weight` bytes of comment content to vary the sizes.
std::string pages_pdf(std::size_t n, std::size_t weight = 0) {
    // Objects 1 and 2 are the catalog and page tree, so page i takes object 3 + 2i and its content
    // stream the next number: page 0 is objects 3 and 4, page 1 is 5 and 6. Keep this in step with
    // the fixed "2 0 R" parent references.
    std::string kids, objects;
    for (std::size_t i = 0; i < n; ++i) {
        const auto page = 3 + 2 * i, content = page + 1;
        kids += std::to_string(page) + " 0 R ";
        objects += std::to_string(page) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                   std::to_string(300 + i) + " 400] /Contents " + std::to_string(content) +
                   " 0 R >> endobj\n" + std::to_string(content) +
                   " 0 obj << /Length {{len}} >>\nstream\n% " + std::string(weight, 'x') +
                   "\nendstream\nendobj\n";
    }
    // The double-brace marks are left for build_pdf to fill in, so a change of page count or
    // weight needs no hand-computed lengths or offsets.
    return quorvant_testkit::build_pdf("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                       "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " +
                                       std::to_string(n) + " >> endobj\n" + objects +
                                       "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
                                       "startxref\n{{startxref}}\n%%EOF\n");
}

quorvant_organize::Doc open_doc(const std::string& pdf) {
    return quorvant_cos::document::Document::open_as(as_bytes(pdf), {}, 1ULL << 30).value();
}

// The fake's default action captures `this` to append to `extracted`, so a Splitting has to stay
// where it was constructed.
struct Splitting {
    std::shared_ptr<NiceMock<quorvant_organize::testing::FakeService>> organize =
        std::make_shared<NiceMock<quorvant_organize::testing::FakeService>>();
    std::unique_ptr<Session> session;
    doc_state::DocId id;
    // One entry per extraction request, in call order and never cleared, so front() is the first
    // request of the whole test and back() the latest.
    std::vector<std::vector<std::uint64_t>> extracted;
    explicit Splitting(const std::string& pdf, std::optional<std::string> password = {},
                       std::size_t weight = 0) {
        auto services = Services::defaults();
        auto real = services.organize;
        services.organize = organize;
        // The default service is kept alive by this capture after the fake takes its place.
        // Counting has to be real, because a mock without an action would return a default value
        // instead of the opened file's page count.
        ON_CALL(*organize, page_count).WillByDefault([real](const quorvant_organize::Doc& d) {
            return real->page_count(d);
        });
        ON_CALL(*organize, extract_pages)
            .WillByDefault([this, weight](const quorvant_organize::Doc&, const quorvant_organize::Pages& p)
                               -> quorvant_organize::Result<quorvant_organize::Doc> {
                extracted.push_back(p);
                // Only the number of pages and the weight shape the result, so two requests for
                // equally many pages yield the same file content.
                return open_doc(pages_pdf(p.size(), weight));
            });
        session = std::make_unique<Session>(services);
        id = session->open("in.pdf", {}, as_bytes(pdf), password).value();
    }
};

int qpdf_pages(const doc_state::Bytes& bytes) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("p.pdf"), std::string(bytes->begin(), bytes->end()));
    auto r = quorvant_testkit::run_tool({"qpdf", "--show-npages", dir.file("p.pdf")});
    // A part that qpdf cannot read without complaint becomes -1, which no expected page count
    // equals; exit codes for warnings count as failure too.
    return r.exit_code == 0 ? std::stoi(r.out) : -1;
}

TEST(Split, EveryFourOfTenAndEveryZero) {
    Splitting s(pages_pdf(10));
    auto parts = splitting::split(*s.session, s.id, SplitRule{std::uint64_t{4}});
    ASSERT_TRUE(parts) << parts.error().message();
    ASSERT_EQ(parts->size(), 3u);
    // Ten pages in fours leave a short last part of two, rather than an error or a padded part.
    const std::pair<std::uint64_t, std::uint64_t> want[] = {{1, 4}, {5, 8}, {9, 10}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*parts)[i].first, want[i].first);
        EXPECT_EQ((*parts)[i].last, want[i].second);
        EXPECT_EQ(qpdf_pages((*parts)[i].bytes),
                  static_cast<int>(want[i].second - want[i].first + 1));
    }
    EXPECT_EQ(s.extracted.front(), (std::vector<std::uint64_t>{0, 1, 2, 3}));
    auto ones = splitting::split(*s.session, s.id, SplitRule{std::uint64_t{0}});
    ASSERT_TRUE(ones);
    // A step of zero behaves as one page per part, so it neither divides by zero nor loops
    // forever.
    EXPECT_EQ(ones->size(), 10u);
    // Cut points: out of range and repeated ones are ignored.
    auto cut = splitting::split(*s.session, s.id, SplitRule{std::vector<std::uint64_t>{7, 0, 3, 3, 12}});
    ASSERT_TRUE(cut);
    // From {7, 0, 3, 3, 12} only 3 and 7 remain, and they are used in ascending order though given
    // the other way round: the parts are pages 1-3, 4-7 and 8-10.
    ASSERT_EQ(cut->size(), 3u);
    EXPECT_EQ((*cut)[1].first, 4u);
    EXPECT_EQ((*cut)[1].last, 7u);
}

TEST(Split, TheFirstFailureDiscardsEveryPart) {
    Splitting s(pages_pdf(6));
    int calls = 0;
    // A later ON_CALL takes precedence over the fixture's, so this test's requests are not
    // recorded in `extracted`.
    ON_CALL(*s.organize, extract_pages)
        .WillByDefault([&](const auto&, const auto& p) -> quorvant_organize::Result<quorvant_organize::Doc> {
            // Six pages in twos need three extractions. The first succeeds before the second
            // fails, so a finished part exists that must not reach the caller.
            if (++calls == 2) return std::unexpected(quorvant_organize::OrganizeError::message_of("broken page"));
            return open_doc(pages_pdf(p.size()));
        });
    auto parts = splitting::split(*s.session, s.id, SplitRule{std::uint64_t{2}});
    ASSERT_FALSE(parts);
    EXPECT_EQ(parts.error().message(), "broken page");
}

TEST(Split, BySizePacksGreedily) {
    // Each one-page estimate is well over 1000 bytes: a small limit gives one part per page,
    // a large one a single part.
    Splitting s(pages_pdf(5), std::nullopt, 2000);
    auto each = splitting::split_by_size(*s.session, s.id, 100);
    ASSERT_TRUE(each) << each.error().message();
    // A limit smaller than any single page is not an error: a page that cannot fit still gets a
    // part of its own.
    EXPECT_EQ(each->size(), 5u);
    auto whole = splitting::split_by_size(*s.session, s.id, 1'000'000);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), 1u);
    EXPECT_EQ(whole->front().last, 5u);
    // Room for a written part of two pages but not of three.
    const auto written = [&](std::size_t n) {
        // Measures the real written size with the session's own writer and the same weight of 2000
        // as the fixture, so the limits below follow the writer's output instead of fixed byte
        // counts.
        return quorvant_engine::Session::write_unchecked(s.session->services(), s.session->clock,
                                                         open_doc(pages_pdf(n, 2000)))
            .value()
            ->size();
    };
    // Guards the premise: if three pages fitted this limit as well, the pairs expected below would
    // prove nothing.
    ASSERT_LT(written(2) + 10, written(3));
    auto pairs = splitting::split_by_size(*s.session, s.id, written(2) + 10);
    ASSERT_TRUE(pairs);
    // Five pages pack as 1-2, 3-4 and 5; the last page stands alone because nothing is left to
    // join it.
    ASSERT_EQ(pairs->size(), 3u);
    EXPECT_EQ((*pairs)[0].last, 2u);
    EXPECT_EQ((*pairs)[1].last, 4u);
    EXPECT_EQ((*pairs)[2].first, 5u);
    // The shared part of a file counts once: two one-page files would not fit, one two-page
    // file does.
    ASSERT_GT(2 * written(1), written(2));
    // The limit is exactly the size of a two-page part, so it must be inclusive. Adding up
    // one-page sizes would exceed it and give five parts instead of three.
    auto shared = splitting::split_by_size(*s.session, s.id, written(2));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->size(), 3u);
    for (const auto& part : *shared) EXPECT_LE(part.bytes->size(), written(2));
}

TEST(Split, RestrictedFilesRefuseSplittingButNotWithTheOwnerPassword) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("plain.pdf"), pages_pdf(3));
    // Encrypts with user password "u" and owner password "o", forbidding assembly and
    // modification, so the same bytes can be opened with either set of rights.
    ASSERT_EQ(quorvant_testkit::run_tool({"qpdf", "--encrypt", "u", "o", "256", "--assemble=n",
                                          "--modify=none", "--", dir.file("plain.pdf"),
                                          dir.file("locked.pdf")}).exit_code, 0);
    const auto locked = quorvant_testkit::read_file(dir.file("locked.pdf"));
    Splitting user(locked, "u");
    auto e = splitting::split(*user.session, user.id, SplitRule{std::uint64_t{1}});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message(),
              "the document's security settings don't allow splitting the document; open it with "
              "the owner password to make this change");
    // The permission check applies to size-based splitting as well, and is reported by kind so
    // callers need not compare message text.
    EXPECT_EQ(splitting::split_by_size(*user.session, user.id, 10).error().kind,
              EditError::Kind::NotAllowed);
    EXPECT_THAT(splitting::extract(*user.session, user.id, {0}).error().message(),
                ::testing::HasSubstr("don't allow extracting pages;"));
    // Same file, other password: the owner's rights lift the restriction.
    Splitting owner(locked, "o");
    EXPECT_TRUE(splitting::split(*owner.session, owner.id, SplitRule{std::uint64_t{1}}));
}

TEST(Split, ExtractWritesTheChosenPages) {
    Splitting s(pages_pdf(4));
    auto bytes = splitting::extract(*s.session, s.id, {3, 1});
    ASSERT_TRUE(bytes);
    // The requested order reaches the service unsorted, so extraction can also reorder pages.
    EXPECT_EQ(s.extracted.back(), (std::vector<std::uint64_t>{3, 1}));
    EXPECT_EQ(qpdf_pages(*bytes), 2);
    // An id the session never gave out is reported as its own error kind.
    EXPECT_EQ(splitting::extract(*s.session, doc_state::DocId{99}, {0}).error().kind,
              EditError::Kind::NoSuchDocument);
}

TEST(Split, TopLevelBookmarksGiveOnePointPerPage) {
    Splitting s(pages_pdf(4));
    auto item = [](std::optional<std::uint64_t> page, std::string title,
                   quorvant_organize::Path path) {
        // The path gives the position in the tree: {1} is the second top-level bookmark and {1, 0}
        // its first child.
        quorvant_organize::outline::Bookmark b;
        b.page = page;
        b.title = std::move(title);
        b.path = std::move(path);
        return b;
    };
    // Only top-level bookmarks count: "Section" is the only one to page 1, nested in "Intro".
    EXPECT_CALL(*s.organize, outline_list)
        .WillOnce(::testing::Return(std::vector<quorvant_organize::outline::Bookmark>{
            item(3, "Later", {0}), item(2, "Intro", {1}), item(1, "Section", {1, 0}),
            item(std::nullopt, "None", {2}), item(2, "Preface", {3}), item(0, "Cover", {4})}))
        .WillRepeatedly(::testing::Return(std::nullopt));
    // Takes the single listing set up above; later calls get nullopt. "None" has no page and is
    // dropped, "Preface" loses page 2 to the earlier "Intro", and the rest come back sorted by
    // page.
    auto points = splitting::bookmark_splits(*s.session, s.id);
    EXPECT_EQ(points, (std::vector<std::pair<std::uint64_t, std::string>>{
                          {0, "Cover"}, {2, "Intro"}, {3, "Later"}}));
    // Without the outline library the inspection's outline serves.
    auto& info = s.session->find(s.id).value()->info;
    // The same rules hold for this source: "Preface" on page 0 is nested and so left out, and the
    // two top-level entries are sorted by page.
    info.outline = {{2, "Intro", {{0, "Preface", {}}}}, {1, "One", {}}};
    EXPECT_EQ(splitting::bookmark_splits(*s.session, s.id),
              (std::vector<std::pair<std::uint64_t, std::string>>{{1, "One"}, {2, "Intro"}}));
    // An unknown document yields an empty list here, not an error.
    EXPECT_TRUE(splitting::bookmark_splits(*s.session, doc_state::DocId{42}).empty());
}

TEST(PageFilter, ParityAndOrientation) {
    quorvant_render::inspect::DocInfo info;
    info.pages.resize(4);
    info.pages[1].size = {800, 600};  // landscape
    info.pages[2].size = {500, 500};  // square: portrait
    // Index 9 lies beyond the four pages and is missing from each result below that starts from
    // this list.
    const std::vector<std::uint64_t> all{0, 1, 2, 3, 9};
    // Parity 2 keeps indexes 0 and 2, the odd pages when counted from one; parity 1 keeps the even
    // ones, and 0 does not filter.
    EXPECT_EQ(page_filter::filter_pages(info, all, 2, 0), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(page_filter::filter_pages(info, all, 1, 0), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(page_filter::filter_pages(info, all, 0, 1), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(page_filter::filter_pages(info, all, 0, 2), (std::vector<std::uint64_t>{0, 2, 3}));
    // An orientation value other than 1 or 2 filters nothing, and the caller's order survives.
    EXPECT_EQ(page_filter::filter_pages(info, {3, 0}, 0, 7), (std::vector<std::uint64_t>{3, 0}));
}

}  // namespace

}  // namespace split_test
