// Real pages keep their look when something is stamped on top of them: the stamp is a small
// opaque red square in page view space, saved incrementally, checked by qpdf and compared with
// mutool's renders of the page before and after. The wrapper streams are what keep whatever
// graphics state the page leaves behind out of the stamp: a page that leaves a transformation,
// a clip or a colour in force would move, cut or recolour the square.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/marks.hpp"
#include "quorvant_edit/place.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "support.hpp"

namespace corpus_stamp_test {

namespace {

using namespace edit_test;
namespace place = quorvant_edit::place;
namespace tk = quorvant_testkit;

// The square, in view space points.
constexpr double kLeft = 20;
constexpr double kRight = 40;
constexpr int kGrow = 2;

std::string password_of(const tk::CorpusFile& f) {
    if (f.password.size() < 2 || f.password[0] != '\'') return {};
    return f.password.substr(1, f.password.find('\'', 1) - 1);
}

std::optional<Doc> open_file(const std::string& path, const std::string& password) {
    const std::string raw = tk::read_file(path);
    quorvant_cos::document::Credentials c;
    if (!password.empty()) c.password = password;
    auto r = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                          c, Doc::kMaxDecodeLimit);
    if (!r) return std::nullopt;
    return std::move(*r);
}

// The stamp's content: the page's view matrix, then the square.
std::string square(const Doc& doc, const quorvant_model::Page& page) {
    const auto m = quorvant_edit::marks::matrix_numbers(page.view_matrix(doc));
    return fmt::format("q {} {} {} {} {} {} cm 1 0 0 rg {} {} {} {} re f Q\n", m[0], m[1], m[2],
                       m[3], m[4], m[5], kLeft, kLeft, kRight - kLeft, kRight - kLeft);
}

// An RGB picture read from mutool's PNM output.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) * 3;
    }
};

std::optional<Picture> read_pnm(const std::string& path) {
    const std::string s = tk::read_file(path);
    if (!s.starts_with("P6")) return std::nullopt;
    std::size_t pos = 2;
    int values[3] = {};
    for (int& v : values) {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\n' || s[pos] == '\r' || s[pos] == '\t'))
            ++pos;
        const auto r = std::from_chars(s.data() + pos, s.data() + s.size(), v);
        if (r.ec != std::errc{}) return std::nullopt;
        pos = static_cast<std::size_t>(r.ptr - s.data());
    }
    ++pos;  // the one white-space byte after the maximum value
    Picture p{values[0], values[1], {}};
    const std::size_t size = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3;
    if (values[2] != 255 || s.size() < pos + size) return std::nullopt;
    p.rgb.assign(s.begin() + static_cast<std::ptrdiff_t>(pos),
                 s.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return p;
}

// mutool's renders at 72 dpi of the pages (1-based), or nothing for a page it could not draw.
std::vector<std::optional<Picture>> render(const tk::TempDir& dir, const std::string& name,
                                           const std::string& path, const std::string& password,
                                           int first, int last) {
    std::vector<std::string> argv{"mutool", "draw", "-q", "-c", "rgb", "-r", "72", "-o",
                                  dir.file(name + "-%d.pnm")};
    if (!password.empty()) {
        argv.push_back("-p");
        argv.push_back(password);
    }
    argv.push_back(path);
    argv.push_back(fmt::format("{}-{}", first, last));
    tk::run_tool(argv);
    std::vector<std::optional<Picture>> out;
    for (int i = first; i <= last; ++i) out.push_back(read_pnm(dir.file(fmt::format("{}-{}.pnm", name, i))));
    return out;
}

// qpdf --check exit codes ranked: 0 clean, 3 warnings, 2 errors.
int qpdf_rank(const std::string& path, const std::string& password) {
    std::vector<std::string> argv{"qpdf", "--check"};
    if (!password.empty()) argv.push_back("--password=" + password);
    argv.push_back(path);
    const int code = tk::run_tool(argv).exit_code;
    return code == 0 ? 0 : code == 3 ? 1 : 2;
}

struct Outcome {
    int pages = 0;    // pages compared
    int squares = 0;  // pages where the square was seen red
};

// Compares the before and after renders of a page: equal outside the square's box grown by
// 2 px, and red at the square's centre.
void compare(const Picture& before, const Picture& after, Outcome& outcome, bool expect_red) {
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);
    const int h = before.height;
    const int x0 = static_cast<int>(kLeft) - kGrow;
    const int x1 = static_cast<int>(kRight) + kGrow;
    const int y0 = h - static_cast<int>(kRight) - kGrow;
    const int y1 = h - static_cast<int>(kLeft) + kGrow;
    std::size_t off = 0;
    std::size_t outside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < before.width; ++x) {
            if (x >= x0 && x < x1 && y >= y0 && y < y1) continue;
            ++outside;
            const auto* p = before.at(x, y);
            const auto* q = after.at(x, y);
            for (int k = 0; k < 3; ++k)
                if (std::abs(int{p[k]} - int{q[k]}) > 16) {
                    ++off;
                    break;
                }
        }
    EXPECT_LE(static_cast<double>(off), 0.001 * static_cast<double>(outside))
        << off << " of " << outside << " pixels changed outside the square";
    ++outcome.pages;
    if (before.width < 60 || h < 60) return;
    const auto* c = after.at(30, h - 30);
    const bool red = c[0] > 200 && c[1] < 60 && c[2] < 60;
    if (expect_red) {
        EXPECT_TRUE(red) << "centre " << int{c[0]} << "," << int{c[1]} << "," << int{c[2]};
    }
    outcome.squares += red ? 1 : 0;
}

// Stamps pages [0, count) of the file, saves incrementally and checks the result. Every page
// must show the square, except pages whose annotations could cover it and files whose content
// has errors (the peer stops drawing a page at a content error, before the stamp).
// `pages_cut` (for long files qpdf reads clean): qpdf checks the stamped pages cut out of the
// result, not the whole file. The bytes before the update are the original's; the cut reads the
// update's cross-reference chain and every object the stamps wrote, which the stamped pages
// draw with, and its check decodes them, where the whole file's check read a thousand untouched
// pages again. qpdf takes pages from a file it had to repair with a warning only: none may come.
void stamp_and_check(const std::string& path, const std::string& password, std::size_t count,
                     Outcome& outcome, bool content_errors = false, bool pages_cut = false) {
    auto opened = open_file(path, password);
    if (!opened) return;
    Doc doc = std::move(*opened);
    const auto pages = quorvant_model::pages(doc);
    const std::size_t n = std::min(count, pages.size());
    if (n == 0) return;
    std::vector<bool> ask_red(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(fmt::format("page {}", i + 1));
        const std::string content = square(doc, pages[i]);
        const auto r = place::stamp(doc, i, "Redaction", bytes_of(content));
        ASSERT_TRUE(r.has_value()) << r.error().message();
        ask_red[i] =
            !content_errors && pages[i].user_unit(doc) == 1.0 && !pages[i].dict.get("Annots");
    }
    // Stamping again adds no second wrapper pair, unless the page's content cannot be read
    // (then it is unbalanced as far as anyone can tell, and wrapped every time).
    if (place::isolation(doc, place::contents(doc, pages[0].id)).kind !=
        place::Isolation::Kind::Unbalanced) {
        Doc again = doc;
        const auto before = place::contents(again, pages[0].id);
        ASSERT_TRUE(place::stamp(again, 0, "Redaction", bytes_of(square(again, pages[0]))));
        const auto after = place::contents(again, pages[0].id);
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    }
    const auto written = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(written.has_value()) << written.error().message();
    tk::TempDir dir;
    const std::string out = dir.file("stamped.pdf");
    tk::write_file(out, std::string(written->begin(), written->end()));
    if (pages_cut) {
        const std::string cut = dir.file("stamped-pages.pdf");
        const auto made = tk::run_tool(
            {"qpdf", "--empty", "--pages", out, fmt::format("1-{}", n), "--", cut});
        EXPECT_EQ(made.exit_code, 0) << made.out << made.err;
        EXPECT_EQ(made.err, "") << "qpdf repaired the stamped file";
        EXPECT_EQ(qpdf_rank(cut, ""), 0) << "qpdf --check";
    } else if (const int saved_rank = qpdf_rank(out, password); saved_rank > 0) {
        // The saved file may be no worse than the original; a clean result needs no look at
        // the original at all.
        EXPECT_LE(saved_rank, qpdf_rank(path, password)) << "qpdf --check";
    }

    const int last = static_cast<int>(n);
    const auto before = render(dir, "before", path, password, 1, last);
    const auto after = render(dir, "after", out, password, 1, last);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(fmt::format("page {}", i + 1));
        if (!before[i]) continue;  // mutool cannot draw the original page either
        ASSERT_TRUE(after[i].has_value()) << "the stamped page does not render";
        if (pages[i].user_unit(doc) != 1.0) continue;
        compare(*before[i], *after[i], outcome, ask_red[i]);
    }
}

bool tools() { return tk::tool_exists("qpdf") && tk::tool_exists("mutool"); }

constexpr int kShards = 8;

class StampCorpus : public ::testing::TestWithParam<int> {};

TEST_P(StampCorpus, FirstPagesKeepTheirLook) {
    QV_REQUIRE_CORPUS();
    if (!tools()) GTEST_SKIP() << "qpdf or mutool missing";
    Outcome outcome;
    for (const tk::CorpusFile& f : tk::corpus_shard(GetParam(), kShards)) {
        SCOPED_TRACE(f.rel);
        stamp_and_check(f.path.string(), password_of(f), 3, outcome, f.has_feature("damaged:errors"));
    }
    RecordProperty("pages", outcome.pages);
    RecordProperty("squares", outcome.squares);
}

INSTANTIATE_TEST_SUITE_P(Shards, StampCorpus, ::testing::Range(0, kShards));

TEST(StampLongFiles, FirstTwentyPages) {
    QV_REQUIRE_CORPUS();
    if (!tools()) GTEST_SKIP() << "qpdf or mutool missing";
    for (const char* rel : {"perf/pdf-spec-1-100.pdf", "long/pgfmanual.pdf"}) {
        SCOPED_TRACE(rel);
        Outcome outcome;
        stamp_and_check((tk::corpus_dir() / rel).string(), "", 20, outcome, false, true);
        EXPECT_EQ(outcome.pages, 20);
    }
}

// Turned pages: the square must sit at the same place of the displayed page whatever /Rotate
// says, also with a crop box whose origin is not 0 0.
TEST(StampTurnedPages, SquareStaysOnTheDisplayedPage) {
    QV_REQUIRE_CORPUS();
    if (!tools()) GTEST_SKIP() << "qpdf or mutool missing";
    const std::string source = (tk::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    tk::TempDir dir;
    for (int turn : {0, 90, 180, 270}) {
        // One turned copy serves both the plain and the cropped case. The three pages alone:
        // kept in the whole reference, each copy held its structure tree and names, and qpdf's
        // check of the stamped files read a hundred pages' worth of objects per case.
        const std::string turned = dir.file(fmt::format("turned-{}.pdf", turn));
        const auto r = tk::run_tool({"qpdf", "--empty", "--pages", source, "1-3", "--",
                                     fmt::format("--rotate=+{}", turn), turned});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        for (bool cropped : {false, true}) {
            SCOPED_TRACE(fmt::format("rotated {} cropped {}", turn, cropped));
            std::string path = turned;
            if (cropped) {
                auto doc = open_file(path, "");
                ASSERT_TRUE(doc);
                for (const auto& page : quorvant_model::pages(*doc))
                    ASSERT_TRUE(doc->update_dict(page.id.num, page.id.generation, [](Dict& d) {
                        d.set("CropBox", Object(Array{Object(50), Object(60), Object(500),
                                                      Object(700)}));
                    }));
                const auto bytes = quorvant_cos::writer::write_incremental(*doc, {});
                ASSERT_TRUE(bytes);
                path = dir.file(fmt::format("cropped-{}.pdf", turn));
                tk::write_file(path, std::string(bytes->begin(), bytes->end()));
            }
            Outcome outcome;
            stamp_and_check(path, "", 3, outcome);
            EXPECT_EQ(outcome.pages, 3);
            EXPECT_EQ(outcome.squares, 3);
        }
    }
}

// A stream placed below goes first in /Contents as qpdf reads it, and the page's text stays.
TEST(StampBelow, BackgroundGoesFirstAndKeepsTheText) {
    QV_REQUIRE_CORPUS();
    if (!tools() || !tk::tool_exists("pdftotext")) GTEST_SKIP() << "qpdf, mutool or pdftotext missing";
    tk::TempDir dir;
    const std::string source = (tk::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    const std::string path = dir.file("three.pdf");
    // The three pages alone, without the rest of the reference's objects that qpdf's check
    // would read again.
    ASSERT_EQ(tk::run_tool({"qpdf", "--empty", "--pages", source, "1-3", "--", path}).exit_code, 0);
    auto doc = open_file(path, "");
    ASSERT_TRUE(doc);
    const auto pages = quorvant_model::pages(*doc);
    ASSERT_EQ(pages.size(), 3u);
    std::vector<ObjRef> placed;
    for (const auto& page : pages) {
        const auto r = place::place_tagged(*doc, page.id, "Background",
                                           bytes_of("q 0.9 0.9 1 rg 0 0 2000 2000 re f Q\n"), true);
        ASSERT_TRUE(r);
        placed.push_back(*r);
    }
    const auto bytes = quorvant_cos::writer::write_incremental(*doc, {});
    ASSERT_TRUE(bytes);
    const std::string out = dir.file("below.pdf");
    tk::write_file(out, std::string(bytes->begin(), bytes->end()));
    EXPECT_EQ(qpdf_rank(out, ""), 0);
    const auto json = tk::run_tool({"qpdf", "--json", "--json-key=pages", out});
    ASSERT_EQ(json.exit_code, 0);
    for (const ObjRef r : placed) {
        // Each page's "contents" list starts with the new stream.
        EXPECT_NE(json.out.find(fmt::format("\"contents\": [\n        \"{} 0 R\"", r.num)),
                  std::string::npos)
            << r.num << "\n" << json.out.substr(0, 2000);
    }
    EXPECT_EQ(tk::run_tool({"pdftotext", "-layout", path, "-"}).out,
              tk::run_tool({"pdftotext", "-layout", out, "-"}).out);
}

}  // namespace

}  // namespace corpus_stamp_test
