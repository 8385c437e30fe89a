// Extracting, combining and splitting real files through the engine with the real page
// organization library; every written file is checked with qpdf and read with Poppler.

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_engine/conversion.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/split.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_organize/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace organize_files_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using quorvant_organize::SplitRule;

std::string corpus(const std::string& name) { return (tk::corpus_dir() / name).string(); }

doc_state::Bytes file_bytes(const std::string& path) {
    const std::string text = tk::read_file(path);
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// A written file on disk for the peer tools.
struct Written {
    tk::TempDir dir;
    std::string path;
    explicit Written(const doc_state::Bytes& bytes, const std::string& name = "out.pdf")
        : path(dir.file(name)) {
        tk::write_file(path, std::string(bytes->begin(), bytes->end()));
    }
};

// qpdf --check passes (warnings allowed: the sources have some of their own).
void expect_checks(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--check", path});
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.out << r.err;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
}

int npages(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--show-npages", path});
    return r.exit_code == 0 ? std::stoi(r.out) : -1;
}

// Page `page` (from 1) as pdftotext reads it.
std::string text_of(const std::string& path, int page) {
    const std::string n = std::to_string(page);
    return tk::run_tool({"pdftotext", "-f", n, "-l", n, "-layout", path, "-"}).out;
}

// The value of a pdfinfo line ("Title:"), none when absent.
std::optional<std::string> pdfinfo(const std::string& path, const std::string& key) {
    const std::string out = "\n" + tk::run_tool({"pdfinfo", path}).out;
    const auto at = out.find("\n" + key + ":");
    if (at == std::string::npos) return std::nullopt;
    const auto start = at + key.size() + 2;
    std::string value = out.substr(start, out.find('\n', start) - start);
    value.erase(0, value.find_first_not_of(' '));
    return value;
}

// qpdf's JSON of the outline and catalog, summarised by Python: the catalog's /PageMode on the
// first line, then one line per top-level bookmark (title, open, page from 1 or 0, fit type,
// number of bookmarks beneath at every level, the pages they open), then "max N" with the
// highest page any bookmark opens.
const char* const kOutlineSummary = R"(
import json, subprocess, sys
def run(*a):
    return json.loads(subprocess.run(['qpdf', '--json=2', *a, sys.argv[1]], capture_output=True).stdout)
q = run('--json-key=qpdf', '--json-stream-data=none')['qpdf'][1]
root = q['trailer']['value']['/Root']
print(q['obj:' + root]['value'].get('/PageMode', '-'))
top = run('--json-key=outlines')['outlines']
top_page = 0
def walk(items):
    global top_page
    n = 0
    for it in items:
        top_page = max(top_page, it.get('destpageposfrom1') or 0)
        n += 1 + walk(it['kids'])
    return n
walk(top)
for it in top:
    d = it.get('dest') or ['', '']
    print('%s|%s|%s|%s|%d' % (it['title'], it['open'], it.get('destpageposfrom1') or 0,
                              d[1] if len(d) > 1 else '', walk(it['kids'])))
print('max %d' % top_page)
)";

std::vector<std::string> outline_summary(const std::string& path) {
    const auto r = tk::run_tool({"python3", "-c", kOutlineSummary, path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < r.out.size()) {
        const auto end = r.out.find('\n', at);
        lines.push_back(r.out.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

struct Opened {
    std::unique_ptr<Session> session = std::make_unique<Session>(Services::defaults());
    doc_state::DocId id;
    explicit Opened(const std::string& path)
        : id(session->open("in.pdf", {}, file_bytes(path), std::nullopt).value()) {}
};

TEST(OrganizeFiles, ExtractKeepsThePagesInListOrder) {
    QV_REQUIRE_CORPUS();
    const std::string source = corpus("perf/abuild-manual-1-100.pdf");
    Opened doc(source);
    auto bytes = splitting::extract(*doc.session, doc.id, {2, 0, 1});
    ASSERT_TRUE(bytes) << bytes.error().message();
    Written out(*bytes);
    expect_checks(out.path);
    EXPECT_EQ(npages(out.path), 3);
    const int from[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text_of(out.path, i + 1), text_of(source, from[i]));
    }
    EXPECT_EQ(pdfinfo(out.path, "Title"), pdfinfo(source, "Title"));
    EXPECT_EQ(pdfinfo(out.path, "Creator"), std::nullopt);
    // The manual has no bookmarks: none are made.
    EXPECT_EQ(outline_summary(out.path), (std::vector<std::string>{"-", "max 0"}));

    // Only the bookmarks that open kept pages stay, pointed at the new pages.
    Opened book(corpus("pdfjs/freeculture.pdf"));
    auto two = splitting::extract(*book.session, book.id, {8, 0});
    ASSERT_TRUE(two) << two.error().message();
    Written kept(*two);
    expect_checks(kept.path);
    EXPECT_EQ(outline_summary(kept.path),
              (std::vector<std::string>{"-", "COVER|True|2|/Fit|0", "CONTENTS|True|1|/Fit|0",
                                        "max 2"}));
    EXPECT_EQ(pdfinfo(kept.path, "Title"), "Free Culture");
}

TEST(OrganizeFiles, CombineGivesEverySourceInItemOrder) {
    QV_REQUIRE_CORPUS();
    const std::string names[] = {"perf/abuild-manual-1-100.pdf", "pdfjs/form_two_pages.pdf",
                                 "pdfjs/freeculture.pdf"};
    const int counts[] = {100, 2, 352};
    Session session(Services::defaults());
    std::vector<sources::CombineItem> items;
    for (const auto& name : names) items.push_back({name, file_bytes(corpus(name)), std::nullopt});
    auto combined = sources::combine_grouped_reporting(session, items, {}, {}, false);
    ASSERT_TRUE(combined) << combined.error().message();
    Written out(combined->first);
    expect_checks(out.path);
    ASSERT_EQ(npages(out.path), 454);
    int first = 1;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(text_of(out.path, first), text_of(corpus(names[i]), 1));
        EXPECT_EQ(text_of(out.path, first + counts[i] - 1), text_of(corpus(names[i]), counts[i]));
        first += counts[i];
    }
    // One closed bookmark per source opening its first page, the source's own beneath.
    const auto outline = outline_summary(out.path);
    ASSERT_EQ(outline.size(), 5u);
    EXPECT_EQ(outline[0], "/UseOutlines");
    // The manual has no bookmarks of its own, the form two; freeculture's come closed.
    EXPECT_EQ(outline[1].rfind("perf/abuild-manual-1-100.pdf|", 0), 0u) << outline[1];
    EXPECT_NE(outline[1].find("|1|/Fit|0"), std::string::npos) << outline[1];
    EXPECT_EQ(outline[2].rfind("pdfjs/form_two_pages.pdf|", 0), 0u) << outline[2];
    EXPECT_NE(outline[2].find("|101|/Fit|2"), std::string::npos) << outline[2];
    EXPECT_EQ(outline[3].rfind("pdfjs/freeculture.pdf|False|103|/Fit|", 0), 0u) << outline[3];
    EXPECT_NE(outline[3], "pdfjs/freeculture.pdf|False|103|/Fit|0");
    const auto own = outline_summary(corpus("pdfjs/freeculture.pdf"));
    EXPECT_EQ(outline[4], "max " + std::to_string(102 + std::stoi(own.back().substr(4))));
    // The form's fields came along.
    const auto fields = tk::run_tool({"qpdf", "--json", "--json-key=acroform", out.path}).out;
    EXPECT_NE(fields.find("\"fullname\""), std::string::npos);
}

TEST(OrganizeFiles, CombiningAFileWithItselfKeepsBothCopiesOfEachAttachment) {
    QV_REQUIRE_CORPUS();
    const std::string source = corpus("qpdf/copy-attachments-2.pdf");
    Session session(Services::defaults());
    const std::vector<sources::CombineItem> items{{"a.pdf", file_bytes(source), std::nullopt},
                                                  {"b.pdf", file_bytes(source), std::nullopt}};
    auto combined = sources::combine_grouped_reporting(session, items, {}, {}, false);
    ASSERT_TRUE(combined) << combined.error().message();
    Written out(combined->first);
    expect_checks(out.path);
    auto names = [](const std::string& path) {
        std::vector<std::string> list;
        const std::string text = tk::run_tool({"qpdf", "--list-attachments", path}).out;
        std::size_t at = 0;
        while (at < text.size()) {
            const auto end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            if (const auto arrow = line.find(" -> "); arrow != std::string::npos)
                list.push_back(line.substr(0, arrow));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return list;
    };
    const auto once = names(source);
    ASSERT_FALSE(once.empty());
    std::vector<std::string> want;
    for (const auto& n : once) {
        want.push_back(n);
        want.push_back(n + " (2)");
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names(out.path), want);
}

TEST(OrganizeFiles, SplitEveryFiftyPages) {
    QV_REQUIRE_CORPUS();
    const std::string source = corpus("pdfjs/freeculture.pdf");
    Opened doc(source);
    auto parts = splitting::split(*doc.session, doc.id, SplitRule{std::uint64_t{50}});
    ASSERT_TRUE(parts) << parts.error().message();
    ASSERT_EQ(parts->size(), 8u);
    for (std::size_t i = 0; i < parts->size(); ++i) {
        const auto& part = (*parts)[i];
        SCOPED_TRACE(part.first);
        EXPECT_EQ(part.first, 1 + 50 * i);
        EXPECT_EQ(part.last, std::min<std::uint64_t>(50 * (i + 1), 352));
        Written out(part.bytes);
        expect_checks(out.path);
        EXPECT_EQ(npages(out.path), static_cast<int>(part.last - part.first + 1));
        EXPECT_EQ(text_of(out.path, 1), text_of(source, static_cast<int>(part.first)));
    }
    // Pruning and merging keep each part near the size of qpdf's part of the same pages.
    tk::TempDir peer;
    const int qpdf = tk::run_tool({"qpdf", "--split-pages=50", source, peer.file("p-%d.pdf")}).exit_code;
    ASSERT_TRUE(qpdf == 0 || qpdf == 3);  // 3: done with warnings
    std::uint64_t ours = 0, theirs = 0;
    for (const auto& part : *parts) {
        const std::string name = fmt::format("p-{:03}-{:03}.pdf", part.first, part.last);
        const std::uint64_t size = tk::read_file(peer.file(name)).size();
        ASSERT_GT(size, 0u) << name;
        EXPECT_LE(static_cast<double>(part.bytes->size()), 1.5 * static_cast<double>(size)) << name;
        ours += part.bytes->size();
        theirs += size;
    }
    std::cout << "split sizes: ours " << ours << " bytes, qpdf " << theirs << " bytes\n";

    auto cut = splitting::split(*doc.session, doc.id,
                                SplitRule{std::vector<std::uint64_t>{9, 199}});
    ASSERT_TRUE(cut) << cut.error().message();
    ASSERT_EQ(cut->size(), 3u);
    EXPECT_EQ((*cut)[1].first, 10u);
    EXPECT_EQ((*cut)[2].first, 200u);
    EXPECT_EQ((*cut)[2].last, 352u);
}

TEST(OrganizeFiles, SplitAtTheBookmarks) {
    QV_REQUIRE_CORPUS();
    const std::string source = corpus("pdfjs/freeculture.pdf");
    Opened doc(source);
    const auto points = splitting::bookmark_splits(*doc.session, doc.id);
    // 17 top-level bookmarks: 13 chapters that each open a page, and four last ones that are
    // web links (qpdf's outline listing gives them no destination page). A split cuts before
    // pages, so only a bookmark that leads to a page can start a part: 13 points, not 17.
    ASSERT_EQ(points.size(), 13u);
    EXPECT_EQ(points[1], (std::pair<std::uint64_t, std::string>{8, "CONTENTS"}));
    std::vector<std::uint64_t> cuts;
    for (const auto& [page, title] : points) cuts.push_back(page);
    auto parts = splitting::split(*doc.session, doc.id, SplitRule{cuts});
    ASSERT_TRUE(parts) << parts.error().message();
    // The first bookmark opens page 1, which starts the first part anyway.
    ASSERT_EQ(parts->size(), 13u);
    for (const auto& part : *parts) {
        SCOPED_TRACE(part.first);
        Written out(part.bytes);
        EXPECT_EQ(npages(out.path), static_cast<int>(part.last - part.first + 1));
        EXPECT_EQ(text_of(out.path, 1), text_of(source, static_cast<int>(part.first)));
    }
}

TEST(OrganizeFiles, SplitBySizeKeepsPartsUnderTheLimit) {
    QV_REQUIRE_CORPUS();
    Opened doc(corpus("perf/pdf-spec-1-100.pdf"));
    // The hundred pages written together take less than a mebibyte (the file holds much they
    // do not use): a quarter of that makes several parts.
    const std::uint64_t limit = 1 << 18;
    auto parts = splitting::split_by_size(*doc.session, doc.id, limit);
    ASSERT_TRUE(parts) << parts.error().message();
    ASSERT_GT(parts->size(), 1u);
    std::uint64_t next = 1;
    for (const auto& part : *parts) {
        SCOPED_TRACE(part.first);
        EXPECT_EQ(part.first, next);
        next = part.last + 1;
        if (part.first != part.last) {
            EXPECT_LE(part.bytes->size(), limit);
        }
    }
    EXPECT_EQ(next, 101u);
}

// The fewest parts page-by-page growth can make: each part takes pages while the part, written,
// stays within the limit (a page larger than it alone). Every length is tried, one by one.
std::size_t fewest_parts(Session& session, const quorvant_cos::document::Document& doc,
                         std::uint64_t pages, std::uint64_t limit) {
    auto& organize = *session.services().organize;
    std::size_t parts = 0;
    std::uint64_t start = 0;
    while (start < pages) {
        std::uint64_t end = start + 1;
        while (end < pages) {
            std::vector<std::uint64_t> list;
            for (std::uint64_t p = start; p <= end; ++p) list.push_back(p);
            auto part = organize.extract_pages(doc, list).value();
            const auto size = Session::write_unchecked(session.services(), session.clock, part)
                                  .value()
                                  ->size();
            if (size > limit) break;
            ++end;
        }
        ++parts;
        start = end;
    }
    return parts;
}

TEST(OrganizeFiles, SplitBySizeMeasuresThePartsThemselves) {
    QV_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        std::uint64_t limit;
    } cases[] = {
        // 14 pages sharing their embedded fonts, 1 MB in all: the whole file is one part.
        {"pdfjs/tracemonkey.pdf", 2 << 20},
        {"pdfjs/tracemonkey.pdf", 400'000},
        {"qpdf/good17.pdf", 6'000},
        {"qpdf/overlay-copy-annotations.pdf", 60'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.limit));
        Opened doc(corpus(c.file));
        const auto& working = doc.session->find(doc.id).value()->editor->doc;
        const std::uint64_t pages = doc.session->services().organize->page_count(working).value();
        auto parts = splitting::split_by_size(*doc.session, doc.id, c.limit);
        ASSERT_TRUE(parts) << parts.error().message();
        std::uint64_t next = 1;
        for (const auto& part : *parts) {
            SCOPED_TRACE(part.first);
            EXPECT_EQ(part.first, next);
            next = part.last + 1;
            if (part.first != part.last) {
                EXPECT_LE(part.bytes->size(), c.limit);
            }
        }
        EXPECT_EQ(next, pages + 1);
        const std::size_t fewest = fewest_parts(*doc.session, working, pages, c.limit);
        EXPECT_LE(parts->size(), fewest + 1);
        if (c.limit == 2 << 20) {
            EXPECT_EQ(parts->size(), 1u);
        }
    }
}

}  // namespace

}  // namespace organize_files_test
