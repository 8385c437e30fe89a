// Page marks on real documents through the session: the edits are applied, saved, checked by
// qpdf, read back by pdftotext (words where the layout puts them) and drawn by mutool; removal
// gives the pages their own content back and undo restores them.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <charconv>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/background.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace page_marks_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
namespace marks = quorvant_edit::marks;
using Doc = quorvant_cos::document::Document;

// Loads a corpus file named relative to the corpus folder, as shared const bytes, the form in
// which the helpers below hand a document to the session.
doc_state::Bytes read_bytes(const std::string& rel) {
    auto text = tk::read_file((tk::corpus_dir() / rel).string());
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

bool tools_present() {
    return tk::tool_exists("qpdf") && tk::tool_exists("pdftotext") && tk::tool_exists("mutool");
}

// A session with the one document a test works on. The open helpers fill in id, and doc() needs
// that to have happened, because it dereferences the lookup without checking it.
struct Opened {
    Session session;
    doc_state::DocId id{};
    const Doc& doc() { return (*session.find(id))->editor->doc; }
};

// Fills an object of the caller instead of returning one, because gtest's ASSERT_ macros need a
// function that returns void.
void open_into(Opened& o, const std::string& rel) {
    auto id = o.session.open(rel, {}, read_bytes(rel), {});
    ASSERT_TRUE(id.has_value());
    o.id = *id;
}

void open_bytes_into(Opened& o, const std::string& bytes) {
    auto id = o.session.open("generated.pdf", {},
                             std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
                             {});
    ASSERT_TRUE(id.has_value());
    o.id = *id;
}

// Saves the document into the folder and checks it with qpdf.
std::string saved(Opened& o, const tk::TempDir& dir, const std::string& name) {
    // The function returns a path, so ASSERT_ can't be used; a failed save is recorded with
    // EXPECT_ and gives an empty path.
    auto bytes = o.session.save_bytes(o.id);
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().message());
    if (!bytes) return {};
    const std::string path = dir.file(name);
    tk::write_file(path, std::string((*bytes)->begin(), (*bytes)->end()));
    // qpdf exits with 0 only when it finds neither errors nor warnings, so a file that it could
    // merely repair fails here too.
    const auto check = tk::run_tool({"qpdf", "--check", path});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    return path;
}

// pdftotext counts pages from 1, while the edits take indexes from 0: the page edited as 4 is read
// as 5.
std::string text_of(const std::string& path, int page) {
    return tk::run_tool({"pdftotext", "-layout", "-f", std::to_string(page), "-l", std::to_string(page), path, "-"}).out;
}

// isspace also takes the form feed that pdftotext puts at the end of a page, which lets the tests
// use ends_with on a footer. The casts matter, because isspace is undefined for negative char
// values.
std::string trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
    return s;
}

// Edges in points. The y values grow downwards, so y0 is the top of the word and y1 its bottom.
struct Word {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string text;
};

// pdftotext -bbox words of one page (top-down coordinates).
std::vector<Word> words_of(const std::string& path, int page) {
    const auto out = tk::run_tool({"pdftotext", "-bbox", "-f", std::to_string(page), "-l",
                                   std::to_string(page), path, "-"}).out;
    std::vector<Word> words;
    std::size_t at = 0;
    while ((at = out.find("<word xMin=\"", at)) != std::string::npos) {
        Word w;
        // The order must follow the attributes in the tag, xMin, yMin, xMax, yMax, because the
        // values are taken by position and not by name.
        double* fields[] = {&w.x0, &w.y0, &w.x1, &w.y1};
        std::size_t p = at;
        for (double* f : fields) {
            // Steps past the opening quote of the next attribute; the second find steps past the
            // closing one. from_chars ignores the locale, so the decimal point is read the same
            // everywhere.
            p = out.find('"', p) + 1;
            std::from_chars(out.data() + p, out.data() + out.size(), *f);
            p = out.find('"', p) + 1;
        }
        const auto start = out.find('>', p) + 1;
        // The text is taken as it stands in the markup, so a character such as & stays escaped.
        w.text = out.substr(start, out.find("</word>", start) - start);
        words.push_back(w);
        at = start;
    }
    return words;
}

// An RGB render of one page.
struct Render {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const {
        // Rows follow each other from the top without padding, three bytes to a pixel. At width
        // 612 the pixel (2, 1) starts at byte (612 + 2) * 3 = 1842. No bounds are checked, so x
        // and y must lie inside the image.
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    }
};

// At 72 dpi one pixel is one point of the page; the default of 36 draws at half that. Gives
// nullopt when the output isn't a complete 8-bit RGB image.
std::optional<Render> render(const tk::TempDir& dir, const std::string& path, int page, int dpi = 36) {
    const std::string out = dir.file(fmt::format("r{}.pnm", std::hash<std::string>{}(path) % 100000));
    tk::run_tool({"mutool", "draw", "-q", "-c", "rgb", "-r", std::to_string(dpi), "-o", out, path,
                  std::to_string(page)});
    const std::string s = tk::read_file(out);
    if (!s.starts_with("P6")) return std::nullopt;
    std::istringstream in(s.substr(2, 40));
    Render r;
    int max = 0;
    in >> r.width >> r.height >> max;
    // tellg counts from the third byte of the file, hence the 2; the 1 is the single white space
    // that ends the header. With P6, 612 792 and 255 on three lines, the numbers end at 12 and the
    // pixels start at 2 + 12 + 1 = 15.
    const std::size_t header = 2 + static_cast<std::size_t>(in.tellg()) + 1;
    const std::size_t size = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 3;
    if (max != 255 || s.size() < header + size) return std::nullopt;
    r.rgb.assign(s.begin() + static_cast<std::ptrdiff_t>(header), s.begin() + static_cast<std::ptrdiff_t>(header + size));
    return r;
}

// Puts the text in slot 4, the centred line at the bottom of the page, and leaves the other
// settings at their defaults.
marks::HeaderFooter footer(std::string text) {
    marks::HeaderFooter hf;
    hf.texts[4] = std::move(text);
    return hf;
}

TEST(PageMarksOnRealFiles, PageNumberFooterOnTwoPagesOfTracemonkey) {
    QV_REQUIRE_CORPUS();
    if (!tools_present()) GTEST_SKIP() << "peer tools missing";
    Opened o;
    open_into(o, "pdfjs/tracemonkey.pdf");
    // <<1>> counts the pages that get the mark, not the pages of the document: indexes 4 and 8
    // become 1 and 2. <<n>> is the page count of the whole file, 14.
    const auto applied = o.session.apply(o.id, edit::SetHeaderFooter{{4, 8}, footer("Page <<1>> of <<n>>"), false});
    ASSERT_TRUE(applied) << applied.error().message();
    tk::TempDir dir;
    const std::string path = saved(o, dir, "footer.pdf");
    EXPECT_TRUE(trim(text_of(path, 5)).ends_with("Page 1 of 14")) << text_of(path, 5);
    EXPECT_TRUE(trim(text_of(path, 9)).ends_with("Page 2 of 14")) << text_of(path, 9);
    EXPECT_EQ(text_of(path, 6).find("of 14"), std::string::npos);

    // Centred on the 612-point page, on the 36-point bottom margin, at 10 points.
    const std::string line = "Page 2 of 14";
    const double width = quorvant_fonts::std14::helvetica_width(line, 10);
    const double x = (612 - width) / 2;
    // Where each word should start: the left end of the centred line plus the widths of the words
    // and spaces before it. A map keyed by text works because the four words differ.
    std::map<std::string, double> starts;
    double advance = 0;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        starts[word] = x + advance;
        advance += quorvant_fonts::std14::helvetica_width(word + " ", 10);
    }
    int found = 0;
    for (const Word& w : words_of(path, 9)) {
        // Skips words that end above y = 752, so the body text isn't looked up in the map.
        if (w.y1 < 792 - 40) continue;  // the footer line only
        // Must come before the lookup, since operator[] would add an unknown word with a start of
        // 0.
        ASSERT_TRUE(starts.contains(w.text)) << w.text;
        EXPECT_NEAR(w.x0, starts[w.text], 0.5) << w.text;
        // The baseline at y = 36 lies between the word's bottom and top.
        EXPECT_LT(w.y0, 792 - 36);
        EXPECT_GT(w.y1, 792 - 36);
        ++found;
    }
    // Catches a footer that is missing or cut short, which the loop alone would let pass.
    EXPECT_EQ(found, 4);
}

TEST(PageMarksOnRealFiles, BatesFooterNumbersEveryPageOfGood17) {
    QV_REQUIRE_CORPUS();
    if (!tools_present()) GTEST_SKIP() << "peer tools missing";
    Opened o;
    open_into(o, "qpdf/good17.pdf");
    edit::Pages all;
    for (std::uint64_t i = 0; i < 30; ++i) all.push_back(i);
    marks::HeaderFooter hf;
    // The fields give eight digits, a first number of 1001 and the prefix ABC-, with nothing after
    // the last #. Index 0 gets ABC-00001001 and index 29 gets ABC-00001030.
    hf.texts[5] = "<<Bates Number#8#1001#ABC-#>>";
    ASSERT_TRUE(o.session.apply(o.id, edit::SetHeaderFooter{all, hf, false}));
    tk::TempDir dir;
    const std::string path = saved(o, dir, "bates.pdf");
    const std::string text = tk::run_tool({"pdftotext", path, "-"}).out;
    std::vector<std::string> pages;
    // pdftotext ends a page with a form feed, so the loop cuts the text there; what follows the
    // last one is dropped.
    std::size_t from = 0;
    for (std::size_t to; (to = text.find('\f', from)) != std::string::npos; from = to + 1)
        pages.push_back(text.substr(from, to - from));
    ASSERT_EQ(pages.size(), 30u);
    for (std::size_t i = 0; i < 30; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_NE(pages[i].find(fmt::format("ABC-{:08}", 1001 + i)), std::string::npos) << pages[i];
        EXPECT_NE(pages[i].find(fmt::format("Potato {}", i)), std::string::npos);
    }
}

// A generated document whose pages keep their drawing inside a save and restore: nothing needs
// a wrapper to go on top of them.
std::string balanced_pages(int n) {
    std::string objects;
    std::string kids;
    std::vector<std::size_t> offsets;
    std::string body = "%PDF-1.7\n";
    // Writes one object and notes where it begins for the xref table. Objects must come in rising
    // number order: resize fits the table to this number, so a lower one would cut off offsets
    // already noted.
    const auto obj = [&](int num, const std::string& text) {
        offsets.resize(static_cast<std::size_t>(num) + 1, 0);
        offsets[static_cast<std::size_t>(num)] = body.size();
        body += fmt::format("{} 0 obj\n{}\nendobj\n", num, text);
    };
    // Page i is object 4 + 2i and its content is the next one. With two pages the kids are 4 and
    // 6, the contents 5 and 7.
    for (int i = 0; i < n; ++i) kids += fmt::format("{} 0 R ", 4 + 2 * i);
    obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    obj(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, n));
    obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < n; ++i) {
        obj(4 + 2 * i, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                                   "<< /Font << /F1 3 0 R >> >> /Contents {} 0 R >>",
                                   5 + 2 * i));
        const std::string content = fmt::format(
            "q BT /F1 24 Tf 72 700 Td (Balanced page {}) Tj ET Q q BT /F1 12 Tf 300 100 Td (lower words) Tj ET Q", i + 1);
        // The length counts the new line after the content too, so endstream follows the last
        // counted byte.
        obj(5 + 2 * i, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size() + 1, content));
    }
    const std::size_t xref = body.size();
    // offsets has an entry for object 0, so its size is the highest object number plus one, as
    // both this header and /Size need. An xref entry has to be exactly 20 bytes long, which is why
    // there is a space before the new line.
    body += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size());
    for (std::size_t k = 1; k < offsets.size(); ++k) body += fmt::format("{:010} 00000 n \n", offsets[k]);
    body += fmt::format("trailer << /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", offsets.size(), xref);
    return body;
}

// Shrink moves the page's own words to where the matrix puts them: x' = s x + W (1 - s) / 2 and,
// in pdftotext's top-down coordinates, Y' = H - s (H - Y) - fb.
void expect_shrunk(const std::string& before, const std::string& after, int page, double s, double fb,
                   int* compared) {
    const auto old_words = words_of(before, page);
    auto new_words = words_of(after, page);
    for (const Word& w : old_words) {
        // Matches on text and both coordinates within half a point, since a word may occur more
        // than once on a page. With s = 692/792 a word at x0 = 72 is expected at 62.9 + 38.6 =
        // 101.5.
        const auto match = std::find_if(new_words.begin(), new_words.end(), [&](const Word& n) {
            return n.text == w.text && std::fabs(n.x0 - (s * w.x0 + 612 * (1 - s) / 2)) < 0.5 &&
                   std::fabs(n.y1 - (792 - s * (792 - w.y1) - fb)) < 0.5;
        });
        EXPECT_NE(match, new_words.end()) << "page " << page << " word " << w.text << " at " << w.x0 << "," << w.y1;
        if (match != new_words.end()) {
            // Uses up the match, so that two equal words can't both be satisfied by one. Added
            // header and footer words just stay in the list.
            new_words.erase(match);
            ++*compared;
        }
    }
}

TEST(PageMarksOnRealFiles, ShrinkPutsTheWordsWhereTheMatrixDoes) {
    QV_REQUIRE_CORPUS();
    if (!tools_present()) GTEST_SKIP() << "peer tools missing";
    marks::HeaderFooter hf;
    hf.texts[1] = "Header";
    hf.texts[4] = "Page <<1>>";
    hf.shrink = true;
    // hb = 36 + 10 + 5, fb = 36 + 8 + 5.
    const double s = (792.0 - 51 - 49) / 792;
    tk::TempDir dir;
    int compared = 0;
    {
        Opened o;
        open_into(o, "qpdf/good17.pdf");
        ASSERT_TRUE(o.session.apply(o.id, edit::SetHeaderFooter{{0, 1, 2}, hf, false}));
        const std::string path = saved(o, dir, "shrunk.pdf");
        const std::string original = (tk::corpus_dir() / "qpdf/good17.pdf").string();
        for (int page = 1; page <= 3; ++page) expect_shrunk(original, path, page, s, 49, &compared);
    }
    {
        // Pages that needed no wrapper shrink too.
        Opened o;
        open_bytes_into(o, balanced_pages(2));
        const std::string original = dir.file("balanced.pdf");
        tk::write_file(original, balanced_pages(2));
        ASSERT_TRUE(o.session.apply(o.id, edit::SetHeaderFooter{{0, 1}, hf, false}));
        const std::string path = saved(o, dir, "balanced-shrunk.pdf");
        for (int page = 1; page <= 2; ++page) expect_shrunk(original, path, page, s, 49, &compared);
        EXPECT_NE(text_of(path, 2).find("Page 2"), std::string::npos);
    }
    // Empty word lists would pass without a single comparison, so a minimum number of matches is
    // required.
    EXPECT_GE(compared, 9);
}

TEST(PageMarksOnRealFiles, WatermarkOverAndBehindTheText) {
    QV_REQUIRE_CORPUS();
    if (!tools_present()) GTEST_SKIP() << "peer tools missing";
    tk::TempDir dir;
    const std::string original = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const auto before = render(dir, original, 1, 72);
    ASSERT_TRUE(before);
    std::map<bool, Render> drawn;
    // Applies the same watermark to a freshly opened file each time, with behind as the one
    // difference between the two results.
    for (bool behind : {false, true}) {
        Opened o;
        open_into(o, "pdfjs/tracemonkey.pdf");
        marks::Watermark w;
        w.text = "DRAFT";
        w.rotation = 45;
        w.opacity = 0.3;
        w.color = {1, 0, 0};
        w.behind = behind;
        const auto applied = o.session.apply(o.id, edit::SetWatermark{{0}, w, std::nullopt, false});
        ASSERT_TRUE(applied) << applied.error().message();
        const std::string path = saved(o, dir, behind ? "behind.pdf" : "over.pdf");
        // pdftotext reads diagonal text in pieces of a letter or two: taken from left to right
        // they spell the word and climb up the page. mutool reads the word whole.
        std::vector<Word> pieces;
        // The height of the box tells the mark from the article, whose words are far lower than 40
        // points.
        for (const Word& word : words_of(path, 1))
            if (word.y1 - word.y0 > 40) pieces.push_back(word);  // the big letters
        std::sort(pieces.begin(), pieces.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
        std::string letters;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            letters += pieces[i].text;
            if (i > 0) {
                EXPECT_LT(pieces[i].y0, pieces[i - 1].y0);
            }
        }
        EXPECT_EQ(letters, "DRAFT");
        const auto text = tk::run_tool({"mutool", "draw", "-q", "-F", "txt", path, "1"});
        EXPECT_NE(text.out.find("DRAFT"), std::string::npos);
        auto r = render(dir, path, 1, 72);
        ASSERT_TRUE(r);
        drawn[behind] = std::move(*r);
    }
    // The watermark's footprint is where the page changed. On white paper the mark is 30 % red
    // over white either way; over dark text it tints the text only when it is on top.
    int paper = 0, paper_pink_behind = 0, text = 0, tinted = 0, dark_behind = 0;
    for (int y = 0; y < before->height; ++y)
        for (int x = 0; x < before->width; ++x) {
            const auto* b = before->at(x, y);
            const auto* over = drawn[false].at(x, y);
            const auto* under = drawn[true].at(x, y);
            // Unchanged pixels lie outside the visible mark and say nothing about what is on top.
            if (std::equal(b, b + 3, over)) continue;
            const bool white = b[0] > 250 && b[1] > 250 && b[2] > 250;
            // Red at 0.3 over white leaves red at 255 and brings green and blue to 255 * 0.7 =
            // 178.5, hence 179; the margin of 12 allows for rounding and smoothing.
            if (white && over[0] > 245 && std::abs(over[1] - 179) < 12 && std::abs(over[2] - 179) < 12) {
                ++paper;
                if (under[0] > 245 && std::abs(under[1] - 179) < 12) ++paper_pink_behind;
            }
            if (std::max({b[0], b[1], b[2]}) < 60) {
                ++text;
                // Over black, a mark on top gives a red of about 76 and leaves green near 0, well
                // over the difference of 40 asked for.
                if (over[0] - over[1] > 40) ++tinted;
                // With the mark behind, the dark text covers it and has to stay dark without a red
                // cast.
                if (std::max({under[0], under[1], under[2]}) < 80 && under[0] - under[1] < 20) ++dark_behind;
            }
        }
    // The floors on paper and text keep the ratios from passing on a handful of pixels. The ratios
    // leave room for letter edges, where smoothing mixes ink and paper.
    EXPECT_GT(paper, 2000);
    EXPECT_GT(paper_pink_behind, paper * 99 / 100);
    ASSERT_GT(text, 100);
    EXPECT_GT(tinted, text * 8 / 10);
    EXPECT_GT(dark_behind, text * 9 / 10);
}

TEST(PageMarksOnRealFiles, BackgroundFillsUnderTheContentAndReadsBack) {
    QV_REQUIRE_CORPUS();
    if (!tools_present()) GTEST_SKIP() << "peer tools missing";
    Opened o;
    open_into(o, "pdfjs/tracemonkey.pdf");
    // value() unwraps the result of the call; the optional inside it is empty for a page with no
    // background.
    EXPECT_EQ(quorvant_edit::background::page_background(o.doc(), 0).value(), std::nullopt);
    marks::Background b;
    b.color = {0.9, 0.95, 1};
    ASSERT_TRUE(o.session.apply(o.id, edit::SetBackground{{0}, std::nullopt, b, false}));
    EXPECT_EQ(quorvant_edit::background::page_background(o.doc(), 0).value(),
              (quorvant_edit::Rgb{0.9, 0.95, 1}));
    EXPECT_EQ(quorvant_edit::background::page_background(o.doc(), 1).value(), std::nullopt);
    tk::TempDir dir;
    const std::string path = saved(o, dir, "background.pdf");
    const auto before = render(dir, (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string(), 1);
    const auto after = render(dir, path, 1);
    ASSERT_TRUE(before && after);
    int paper = 0, tinted = 0, text = 0, text_kept = 0;
    for (int y = 0; y < before->height; ++y)
        for (int x = 0; x < before->width; ++x) {
            const auto* p = before->at(x, y);
            const auto* q = after->at(x, y);
            if (p[0] > 250 && p[1] > 250 && p[2] > 250) {
                ++paper;
                // The colour 0.9, 0.95, 1 comes to 229.5, 242.25 and 255 in bytes, so the check
                // asks for 230 and 242 with a little play.
                if (std::abs(q[0] - 230) < 4 && std::abs(q[1] - 242) < 4 && q[2] > 250) ++tinted;
            }
            if (p[0] < 40 && p[1] < 40 && p[2] < 40) {
                ++text;
                // An opaque fill painted over the content would hide the text, and these dark
                // pixels would turn light.
                if (q[0] < 40 && q[1] < 40 && q[2] < 60) ++text_kept;
            }
        }
    EXPECT_GT(tinted, paper * 99 / 100);
    EXPECT_GT(text_kept, text * 99 / 100);
}

// The page content references of the saved file, page by page, as qpdf lists them.
std::string contents_listing(const std::string& path) {
    // The listing names pages and content streams by object number, so equal listings mean that
    // the pages point at the same objects again, not at copies under new numbers.
    return tk::run_tool({"qpdf", "--show-pages", path}).out;
}

TEST(PageMarksOnRealFiles, UpdateRemoveAndUndo) {
    QV_REQUIRE_CORPUS();
    if (!tools_present()) GTEST_SKIP() << "peer tools missing";
    Opened o;
    open_into(o, "qpdf/good17.pdf");
    tk::TempDir dir;
    const std::string original = (tk::corpus_dir() / "qpdf/good17.pdf").string();
    // Saved before any edit, as the state that the undos at the end have to bring back.
    const auto untouched = o.session.save_bytes(o.id);
    ASSERT_TRUE(untouched);

    // Nothing to remove yet.
    const auto nothing = o.session.apply(o.id, edit::RemovePageMarks{1});
    // The refused edit must leave no undo step behind, because the count of undos at the end
    // doesn't include it.
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().message(), "there is nothing to remove");

    edit::Pages all;
    for (std::uint64_t i = 0; i < 30; ++i) all.push_back(i);
    ASSERT_TRUE(o.session.apply(o.id, edit::SetHeaderFooter{all, footer("old <<1>>"), false}));
    marks::Watermark w;
    w.text = "DRAFT";
    ASSERT_TRUE(o.session.apply(o.id, edit::SetWatermark{all, w, std::nullopt, false}));
    marks::Background b;
    b.color = {0.9, 0.95, 1};
    ASSERT_TRUE(o.session.apply(o.id, edit::SetBackground{all, std::nullopt, b, false}));
    // An update on page 3 alone.
    ASSERT_TRUE(o.session.apply(o.id, edit::SetHeaderFooter{{2}, footer("new <<1>>"), true}));
    const std::string marked = saved(o, dir, "marked.pdf");
    // The last edit passed true, which replaces the footer on that page instead of adding one.
    // Numbering runs over the edited pages alone, so page 3 reads "new 1", not "new 3".
    EXPECT_NE(text_of(marked, 3).find("new 1"), std::string::npos);
    EXPECT_EQ(text_of(marked, 3).find("old"), std::string::npos);
    EXPECT_NE(text_of(marked, 2).find("old 2"), std::string::npos);
    EXPECT_NE(text_of(marked, 4).find("old 4"), std::string::npos);

    // Takes off the three sorts of mark one at a time, so the removals add three undo steps.
    for (const std::uint8_t kind : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) ASSERT_TRUE(o.session.apply(o.id, edit::RemovePageMarks{kind}));
    const std::string cleaned = saved(o, dir, "cleaned.pdf");
    // Starts at the first page entry, so that anything qpdf prints before it doesn't count.
    EXPECT_EQ(contents_listing(cleaned).substr(contents_listing(cleaned).find("page 1")),
              contents_listing(original).substr(contents_listing(original).find("page 1")));
    EXPECT_EQ(tk::run_tool({"pdftotext", cleaned, "-"}).out, tk::run_tool({"pdftotext", original, "-"}).out);

    // Undo every step: the document saves as it was opened.
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(o.session.undo(o.id));
    // Seven steps have been undone by now: four edits that set marks and three removals.
    const auto restored = o.session.save_bytes(o.id);
    ASSERT_TRUE(restored);
    // Comparing bytes is stricter than the listing and text checks above: nothing that the edits
    // added may remain in the saved file.
    EXPECT_EQ(**restored, **untouched);
}

}  // namespace

}  // namespace page_marks_test
