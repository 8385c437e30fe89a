// Text recognition of a real scan with the system recognizer, checked with peer tools: a 300-dpi
// scan of tracemonkey's first page made searchable, its words where the original has them, the
// page looking exactly as before, the same boxes on the scan turned a quarter, a second run
// adding (almost) nothing, pages that have text left alone, and undo taking the layer away.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/ocr.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "session/opened.hpp"
#include "quorvant_testkit/tool.hpp"

namespace ocr_scan_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using Json = nlohmann::json;

// Makes a picture-only PDF from a real page, runs recognition on it and measures the result with
// external tools. Opened holds the session and document id; recognition changes that document, and
// its saved bytes go through temporary files to pdftotext for word boxes, qpdf for structure and
// mutool for pixels. Recognized words are matched to expected ones by text and order, and the
// matches are then compared by position against share thresholds. The tests need the corpus, the
// tools and the recognizer's data, and are skipped when a tool or that data is missing.
bool have_tools() {
    for (const char* tool : {"qpdf", "pdftoppm", "img2pdf", "pdftotext", "mutool"})
        if (!tk::tool_exists(tool)) return false;
    return ocr::available();
}

std::string corpus(const char* name) { return (tk::corpus_dir() / name).string(); }

using session_test::Opened;

// Page 1 of tracemonkey at 300 dpi as a one-page PDF of the picture alone.
std::string scan_of_tracemonkey(const tk::TempDir& dir) {
    // With -singlefile the output is page.png with no page number added, which is the name the
    // next step reads.
    const auto ppm = tk::run_tool({"pdftoppm", "-r", "300", "-f", "1", "-l", "1", "-png", "-singlefile",
                                   corpus("pdfjs/tracemonkey.pdf"), dir.file("page")});
    // The helper returns a value, so it can't use the ASSERT macros, which return nothing; it
    // records the failure and goes on.
    EXPECT_EQ(ppm.exit_code, 0) << ppm.err;
    // The image size brings the page back to its size in points, 2550 pixels becoming 612, so
    // boxes on the scan compare directly with the original's.
    const auto made = tk::run_tool({"img2pdf", "--imgsize", "300dpi", dir.file("page.png"), "-o", dir.file("scan.pdf")});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return tk::read_file(dir.file("scan.pdf"));
}

struct BoxWord {
    std::string text;
    double x0, y0, x1, y1;
};

// pdftotext's words of page 1 with their boxes (top-left origin, points).
std::vector<BoxWord> words_of(const std::string& path) {
    const auto ran = tk::run_tool({"pdftotext", "-bbox", "-f", "1", "-l", "1", path, "-"});
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    // Groups 1 to 4 are the box and group 5 the text. Escapes such as &amp; stay as written, which
    // does no harm because both word lists are read this way.
    static const std::regex word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    std::vector<BoxWord> out;
    for (auto it = std::sregex_iterator(ran.out.begin(), ran.out.end(), word); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        out.push_back({m[5].str(), std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str()),
                       std::stod(m[4].str())});
    }
    return out;
}

// The longest common subsequence of two word lists, by text: the index pairs, in order.
template <class A, class B, class Text>
std::vector<std::pair<std::size_t, std::size_t>> in_order(const std::vector<A>& a, const std::vector<B>& b,
                                                          Text text) {
    const std::size_t n = a.size(), m = b.size();
    // l[i][j] is the length of the longest match between a from i on and b from j on. The extra
    // row and column stay zero and stand for an exhausted list.
    std::vector<std::vector<std::uint32_t>> l(n + 1, std::vector<std::uint32_t>(m + 1, 0));
    // Filled from the end because each cell needs its neighbours at i + 1 and j + 1. Testing
    // before the decrement lets the unsigned index stop at 0 and handles an empty list.
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            l[i][j] = text(a[i]) == text(b[j]) ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    // Walks the table forwards to recover the pairs. For "the cat sat" against "the sat" it takes
    // (0, 0), skips "cat" because l[2][1] is 1 and l[1][2] is 0, then takes (2, 1).
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (text(a[i]) == text(b[j])) {
            pairs.emplace_back(i, j);
            ++i;
            ++j;
        } else if (l[i + 1][j] >= l[i][j + 1]) {
            // A tie skips the word of a; the number of pairs is the same either way, only which
            // words pair up can differ.
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

// The name is used for both the PDF and the PNG, so two drawings in one folder need different
// names. At 72 dpi a pixel is one point.
std::optional<quorvant_render::raster::Image> drawn(const tk::TempDir& dir, const std::string& pdf,
                                                    const std::string& name) {
    tk::write_file(dir.file(name + ".pdf"), pdf);
    const auto ran = tk::run_tool({"mutool", "draw", "-q", "-r", "72", "-o", dir.file(name + ".png"),
                                   dir.file(name + ".pdf"), "1"});
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    return quorvant_render::raster::read_image(dir.file(name + ".png"));
}

std::size_t words_in(const std::vector<ocr::OcrPage>& pages) {
    std::size_t n = 0;
    for (const auto& p : pages) n += p.words.size();
    return n;
}

// The page's content streams marked as text layers, and whether its resources name QVHelv,
// through qpdf's view of the saved file.
std::pair<int, bool> layers_in(const tk::TempDir& dir, const std::string& pdf) {
    tk::write_file(dir.file("layers.pdf"), pdf);
    const auto ran = tk::run_tool({"qpdf", "--json", "--json-key=qpdf", "--json-key=pages", dir.file("layers.pdf")});
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    const auto json = Json::parse(ran.out);
    // The first element of qpdf's array is a header; the second maps keys such as "obj:5 0 R" to
    // objects.
    const auto& objects = json["qpdf"][1];
    // The map is const, so a lookup does not add a missing key: the reference passed in must exist
    // in the file.
    const auto object = [&](const Json& ref) -> const Json& {
        return objects["obj:" + ref.get<std::string>()];
    };
    int layers = 0;
    for (const auto& c : json["pages"][0]["contents"]) {
        const auto& stream = object(c)["stream"]["dict"];
        // The key is tested before it is read because streams without the mark, such as the scan's
        // own content, come through here too.
        if (stream.contains("/QVMark") && stream["/QVMark"] == "/OCR") ++layers;
    }
    // A copy, because it may be replaced: in this JSON a string here is an indirect reference that
    // has to be followed, and the same goes for the fonts. A missing /Font then reads as null and
    // gives false.
    auto resources = object(json["pages"][0]["object"])["value"]["/Resources"];
    if (resources.is_string()) resources = object(resources)["value"];
    auto fonts = resources["/Font"];
    if (fonts.is_string()) fonts = object(fonts)["value"];
    return {layers, fonts.is_object() && fonts.contains("/QVHelv")};
}

TEST(OcrScan, TracemonkeyScanBecomesSearchableAndLooksTheSame) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "a peer tool or the recognizer's data is missing";
    tk::TempDir dir;
    const auto scan = scan_of_tracemonkey(dir);
    Opened doc(scan);
    auto results = ocr::recognize_text(doc.session, doc.id, {}, {});
    ASSERT_TRUE(results) << results.error();
    ASSERT_EQ(results->size(), 1u);
    EXPECT_FALSE((*results)[0].note);
    const auto first = (*results)[0];
    // A floor on the word count keeps the shares below from resting on a handful of words.
    ASSERT_GT(first.words.size(), 500u);
    const auto saved = doc.saved();
    tk::write_file(dir.file("searchable.pdf"), saved);

    // The words of the original, in order, where the original has them.
    const auto original = words_of(corpus("pdfjs/tracemonkey.pdf"));
    const auto found = words_of(dir.file("searchable.pdf"));
    ASSERT_GT(original.size(), 500u);
    // Matching in order rather than by index means that a missed or split word costs only itself
    // and does not shift the words after it.
    const auto pairs = in_order(original, found, [](const BoxWord& w) { return w.text; });
    // Divided by the original's count, so missed words lower the share while extra recognized ones
    // do not.
    const double share = static_cast<double>(pairs.size()) / static_cast<double>(original.size());
    std::cout << "tracemonkey scan: " << pairs.size() << " of " << original.size() << " words in order ("
              << share * 100 << " %)\n";
    EXPECT_GE(share, 0.9);
    std::size_t close = 0;
    for (const auto& [i, j] : pairs) {
        const auto& a = original[i];
        const auto& b = found[j];
        // Centres are compared, not edges, so a box may be somewhat wider or taller. Spans of 100
        // to 130 and 99 to 133 have centres 115 and 116, which is within 2.
        if (std::abs((a.x0 + a.x1) / 2 - (b.x0 + b.x1) / 2) <= 2 && std::abs((a.y0 + a.y1) / 2 - (b.y0 + b.y1) / 2) <= 4)
            ++close;
    }
    // The minimum of 1 avoids a division by zero: with no pairs the share is 0 and the check
    // fails.
    const double near = static_cast<double>(close) / static_cast<double>(std::max<std::size_t>(pairs.size(), 1));
    std::cout << "  centres within 2 pt across and 4 pt up and down: " << near * 100 << " %\n";
    EXPECT_GE(near, 0.9);

    // A sound file with one layer and its font; the page draws exactly as before.
    const auto check = tk::run_tool({"qpdf", "--check", dir.file("searchable.pdf")});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(layers_in(dir, saved), std::pair(1, true));
    const auto before = drawn(dir, scan, "before");
    const auto after = drawn(dir, saved, "after");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->width, after->width);
    EXPECT_EQ(before->height, after->height);
    // Compared as a plain condition so that a failure prints the short message and not pixel
    // values.
    EXPECT_TRUE(before->rgba == after->rgba) << "the layer shows";

    // Again with skipping off: the first layer covers (nearly) every word.
    ocr::OcrSettings again;
    // The first run's layer counts as page text, so with skipping left on this run would recognize
    // nothing.
    again.skip_pages_with_text = false;
    auto second = ocr::recognize_text(doc.session, doc.id, {}, again);
    ASSERT_TRUE(second) << second.error();
    const auto& page = (*second)[0];
    // Words already covered are counted but left out of the list, so the sum is what the
    // recognizer found.
    const auto recognized = page.words.size() + page.already_present;
    std::cout << "  second run: " << page.already_present << " of " << recognized << " words already there\n";
    EXPECT_GE(static_cast<double>(page.already_present), 0.9 * static_cast<double>(recognized));
    // A second layer is written only if some words were new; when all were covered the first layer
    // stays alone.
    EXPECT_EQ(layers_in(dir, doc.saved()).first, page.words.empty() ? 1 : 2);
    // With skipping on, the page now has text.
    auto third = ocr::recognize_text(doc.session, doc.id, {}, {});
    ASSERT_TRUE(third);
    EXPECT_EQ((*third)[0].note, "the page already contains text");

    // Undo takes each layer away: the page's objects as before, through qpdf.
    const auto json_of = [&](const std::string& pdf) {
        tk::write_file(dir.file("json.pdf"), pdf);
        const auto ran = tk::run_tool({"qpdf", "--json", "--json-key=pages", "--json-key=qpdf", dir.file("json.pdf")});
        return Json::parse(ran.out);
    };
    // The baseline is the scan opened and saved without an edit, so whatever saving itself does to
    // the file is on both sides of the comparison. The loop below undoes as many steps as the runs
    // left, which depends on whether the second one added words.
    Opened fresh(scan);
    const auto unchanged = json_of(fresh.saved());
    while (!doc.doc().editor->undo.empty()) ASSERT_TRUE(doc.session.undo(doc.id));
    const auto undone = json_of(doc.saved());
    EXPECT_EQ(undone["pages"], unchanged["pages"]);
    for (const auto& c : unchanged["pages"][0]["contents"]) {
        const auto key = "obj:" + c.get<std::string>();
        // The same key is read from both files, so each content stream must keep its object number
        // as well as its value.
        EXPECT_EQ(undone["qpdf"][1][key], unchanged["qpdf"][1][key]);
    }
    const auto page_key = "obj:" + unchanged["pages"][0]["object"].get<std::string>();
    EXPECT_EQ(undone["qpdf"][1][page_key], unchanged["qpdf"][1][page_key]);
}

// qpdf's rotation sets the page's display angle and leaves its content alone, so the scan has the
// same user-space coordinates in both files. Placement has to undo the rotation for the boxes to
// agree.
TEST(OcrScan, TheTurnedScanGetsTheSameBoxes) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "a peer tool or the recognizer's data is missing";
    tk::TempDir dir;
    tk::write_file(dir.file("upright.pdf"), scan_of_tracemonkey(dir));
    const auto turn = tk::run_tool({"qpdf", "--rotate=+90", dir.file("upright.pdf"), dir.file("turned.pdf")});
    ASSERT_EQ(turn.exit_code, 0) << turn.err;
    Opened upright(tk::read_file(dir.file("upright.pdf")));
    Opened turned(tk::read_file(dir.file("turned.pdf")));
    ASSERT_EQ(turned.doc().info.pages[0].rotation, 90);
    auto a = ocr::recognize_text(upright.session, upright.id, {}, {});
    auto b = ocr::recognize_text(turned.session, turned.id, {}, {});
    ASSERT_TRUE(a && b);
    const auto& wa = (*a)[0].words;
    const auto& wb = (*b)[0].words;
    const auto pairs = in_order(wa, wb, [](const quorvant_ocr::PlacedWord& w) { return w.text; });
    // Enough words must match by text first, so that the share of equal boxes below speaks for
    // nearly the whole page.
    ASSERT_GT(pairs.size(), 0.9 * static_cast<double>(wa.size()));
    // The user-space box of each word: its four corners' extent.
    const auto box = [](const quorvant_ocr::PlacedWord& w) {
        // The corners are the origin, the origin plus either vector, and plus both. Origin (70,
        // 100), along (0, 100) and up (-20, 0) give x values of 70 and 50 and y values of 100 and
        // 200, so the box is 50, 100, 70, 200.
        const double xs[] = {w.origin[0], w.origin[0] + w.along[0], w.origin[0] + w.up[0],
                             w.origin[0] + w.along[0] + w.up[0]};
        const double ys[] = {w.origin[1], w.origin[1] + w.along[1], w.origin[1] + w.up[1],
                             w.origin[1] + w.along[1] + w.up[1]};
        // Taking the extremes makes the box independent of the direction in which the word runs.
        return std::array<double, 4>{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                                     *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)};
    };
    std::size_t same = 0;
    for (const auto& [i, j] : pairs) {
        const auto p = box(wa[i]), q = box(wb[j]);
        bool close = true;
        // All four edges must be within 2 points; one edge further off rules the word out.
        for (int k = 0; k < 4; ++k) close = close && std::abs(p[k] - q[k]) <= 2;
        if (close) ++same;
    }
    std::cout << "turned scan: " << same << " of " << pairs.size() << " matched words on the same box\n";
    // The share is of the matched words; with the earlier check, more than 0.81 of the upright
    // words must agree.
    EXPECT_GE(static_cast<double>(same), 0.9 * static_cast<double>(pairs.size()));
}

TEST(OcrScan, PagesThatHaveTextAreLeftAsTheyAre) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "a peer tool or the recognizer's data is missing";
    for (const char* name : {"pdfjs/tracemonkey.pdf", "pdfjs/issue5747.pdf"}) {
        SCOPED_TRACE(name);
        const auto bytes = tk::read_file(corpus(name));
        Opened doc(bytes);
        auto results = ocr::recognize_text(doc.session, doc.id, {}, {});
        ASSERT_TRUE(results) << results.error();
        // A skipped page still has its entry in the results, one for each page of the document.
        ASSERT_EQ(results->size(), doc.doc().info.pages.size());
        // Comparing the whole struct also requires the count of words already present to be 0: a
        // skipped page reports none.
        for (const auto& page : *results) EXPECT_EQ(page, (ocr::OcrPage{{}, "the page already contains text", page.page, 0}));
        EXPECT_EQ(words_in(*results), 0u);
        // A run that adds nothing must leave no undo step, and the document's bytes must stay
        // those that were opened.
        EXPECT_TRUE(doc.doc().editor->undo.empty());
        EXPECT_EQ(std::string(doc.doc().bytes->begin(), doc.doc().bytes->end()), bytes);
    }
}

}  // namespace

}  // namespace ocr_scan_test
