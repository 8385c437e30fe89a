// A paragraph rewritten with styles on a page of known metrics (Times 12), read back by peers:
// pdftotext's word boxes land where the alignment arithmetic puts them, a move shifts every word
// by exactly its amount, a new size and line spacing set the baselines' distance, mutool traces
// the underline where it belongs, and an invisible text layer over a picture comes out visible
// on its cover.

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_fonts/std14_metrics.hpp"
#include "quorvant_testkit/tool.hpp"

#include "text_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace rewrite_styles_test {

namespace {

using namespace text_test;
namespace lines = quorvant_edit::text::lines;
namespace rewrite = quorvant_edit::text::rewrite;
namespace tk = quorvant_testkit;
using quorvant_edit::text::blocks::BlockStyle;

// The dictionary has no /Widths: Times-Roman is one of the standard 14 fonts, so PDF readers
// supply its advances themselves and times_width can predict positions from the same metrics.
constexpr const char* kTimes =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>";
// Long enough to wrap at the 300 points the alignment test sets, with single spaces between words
// so that row_text can rebuild each written line exactly.
constexpr const char* kText = "one two three four five six seven eight nine ten eleven twelve "
                              "thirteen fourteen fifteen sixteen seventeen";

// Content passed in must select the font as /F1, the one name the page's resources define.
Doc times_page(std::string_view content) {
    Doc doc = edit_test::one_page(fmt::format("/Resources << /Font << /F1 {} >> >>", kTimes));
    edit_test::set_contents(doc, {edit_test::add_stream(doc, content)});
    return doc;
}

// Times-Roman's advance of ASCII text at 12 points.
double times_width(std::string_view text) {
    // Bare advances are summed, in thousandths of the font size, with no kerning. A lone "A" is
    // 722, so at 12 points it gives 722 * 12 / 1000 = 8.664.
    double sum = 0;
    for (char c : text)
        sum += quorvant_fonts::std14_metrics::WIDTHS[4][static_cast<unsigned char>(c)];
    return sum * 12 / 1000;
}

struct Word {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // y downwards
};

// Relies on pdftotext putting each word element on a line of its own; other lines of its output
// are passed over. Words keep the order of the output, which rows_of depends on.
std::vector<Word> bbox_words(const std::string& path) {
    const auto r = tk::run_tool({"pdftotext", "-q", "-bbox", "-enc", "UTF-8", path, "-"});
    std::vector<Word> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.find("<word ") == std::string::npos) continue;
        const auto num = [&](const char* name) {
            // The 2 steps over the equals sign and opening quote; stod then stops by itself at the
            // closing quote.
            const auto at = line.find(std::string(name) + "=\"") + std::string(name).size() + 2;
            return std::stod(line.substr(at));
        };
        const auto from = line.find('>') + 1;
        out.push_back({line.substr(from, line.find("</word>") - from), num("xMin"), num("yMin"),
                       num("xMax"), num("yMax")});
    }
    return out;
}

// A failed write is recorded as a test failure and leaves an empty file, so the caller still gets
// a path and runs on to its own checks.
std::string save(const Doc& doc, const tk::TempDir& dir, const std::string& name) {
    const auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    EXPECT_TRUE(bytes);
    const std::string out = dir.file(name);
    tk::write_file(out, bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
    return out;
}

// The words of each written line, top to bottom, by pdftotext's boxes.
std::vector<std::vector<Word>> rows_of(const std::vector<Word>& words) {
    std::vector<std::vector<Word>> rows;
    for (const Word& w : words) {
        // A word joins the current row if its top is within half a point of that row's first word.
        // Lines here are at least 14.4 points apart, so they can't merge. Only the latest row is
        // compared, so the words must arrive line by line.
        if (rows.empty() || std::fabs(rows.back().front().y0 - w.y0) > 0.5) rows.emplace_back();
        rows.back().push_back(w);
    }
    return rows;
}

// The single spaces matter: times_width measures this string, and a space's advance is part of the
// line's width.
std::string row_text(const std::vector<Word>& row) {
    std::string out;
    for (const Word& w : row)
        out += (out.empty() ? "" : " ") + w.text;
    return out;
}

TEST(RewriteStyles, AlignedLinesLandWhereTheArithmeticPutsThem) {
    for (const char* tool : {"pdftotext", "qpdf"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    tk::TempDir dir;
    constexpr double kLeft = 72, kWidth = 300;
    for (const std::uint8_t align :
         {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}}) {
        SCOPED_TRACE(static_cast<int>(align));
        Doc doc = times_page("BT /F1 12 Tf 72 700 Td (Alpha beta gamma) Tj ET\n");
        BlockStyle style;
        style.width = kWidth;
        style.align = align;
        const auto r = rewrite::rewrite_block(doc, 0, 0, std::string(kText), style);
        ASSERT_TRUE(r) << r.error().message();
        const std::string file = save(doc, dir, "aligned.pdf");
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", file}).exit_code, 0);
        const auto rows = rows_of(bbox_words(file));
        // At least two rows are needed, or the line distance and the justified right edge would go
        // unchecked.
        ASSERT_GE(rows.size(), 2u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double w = times_width(row_text(rows[i]));
            const bool last = i + 1 == rows.size();
            double x0 = kLeft;
            if (align == 1) x0 = kLeft + (kWidth - w) / 2;
            if (align == 2) x0 = kLeft + kWidth - w;
            EXPECT_NEAR(rows[i].front().x0, x0, 0.01) << row_text(rows[i]);
            // Justifying stretches a line to the right edge at 372, except the paragraph's last
            // line, which keeps its natural width.
            if (align == 3 && !last) {
                EXPECT_NEAR(rows[i].back().x1, kLeft + kWidth, 0.01);
            }
            // Every line below the first 12 x 1.2 lower.
            if (i > 0) {
                EXPECT_NEAR(rows[i].front().y0 - rows[i - 1].front().y0, 14.4, 0.01);
            }
        }
    }
}

TEST(RewriteStyles, MoveSizeSpacingAndUnderline) {
    for (const char* tool : {"pdftotext", "mutool"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    tk::TempDir dir;
    const std::string content = "BT /F1 12 Tf 72 700 Td (Alpha beta gamma) Tj ET\n";
    Doc doc = times_page(content);
    const auto before = bbox_words(save(doc, dir, "before.pdf"));
    {
        // Each case edits its own clone, so the original stays as it was saved for the "before"
        // boxes and no edit carries into the next case.
        Doc moved = doc.clone();
        BlockStyle style;
        // Offsets are in page space, where y grows upwards: -20 moves the text down, which
        // pdftotext's downward y reports as +20.
        style.offset = std::pair{10.0, -20.0};
        ASSERT_TRUE(rewrite::rewrite_block(moved, 0, 0, std::nullopt, style));
        const auto after = bbox_words(save(moved, dir, "moved.pdf"));
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].text, before[i].text);
            EXPECT_NEAR(after[i].x0 - before[i].x0, 10, 1e-6);
            EXPECT_NEAR(after[i].y0 - before[i].y0, 20, 1e-6);
        }
    }
    {
        Doc bigger = doc.clone();
        BlockStyle style;
        style.size = 18;
        style.line_spacing = 1.5;
        style.bold = false;
        // The newlines force three rows whatever the width, and 18 points at 1.5 spacing puts them
        // 27 apart.
        ASSERT_TRUE(rewrite::rewrite_block(bigger, 0, 0, std::string("Alpha\nbeta\ngamma"), style));
        const auto rows = rows_of(bbox_words(save(bigger, dir, "bigger.pdf")));
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_NEAR(rows[1][0].y0 - rows[0][0].y0, 27, 1e-6);
        EXPECT_NEAR(rows[2][0].y0 - rows[1][0].y0, 27, 1e-6);
    }
    {
        Doc underlined = doc.clone();
        BlockStyle style;
        style.underline = true;
        style.color = quorvant_edit::Rgb{0, 0, 1};
        ASSERT_TRUE(rewrite::rewrite_block(underlined, 0, 0, std::nullopt, style));
        const std::string file = save(underlined, dir, "underlined.pdf");
        const auto trace = tk::run_tool({"mutool", "trace", file}).out;
        const auto at = trace.find("<stroke_path");
        ASSERT_NE(at, std::string::npos) << trace;
        // Cut down to the first stroke element, so the searches below can't match attributes of
        // other drawing.
        const std::string path = trace.substr(at, trace.find("</stroke_path>", at) - at);
        EXPECT_NE(path.find("color=\"0 0 1\""), std::string::npos) << path;
        // 0.06 x 12 points; the text is matched as mutool prints it, without a leading zero.
        EXPECT_NE(path.find("linewidth=\".72\""), std::string::npos) << path;
        // The stroke in page space: 0.12 x 12 below the baseline, along the text's advance.
        const auto number = [&](const std::string& s, const char* name) {
            const auto p = s.find(std::string(name) + "=\"") + std::string(name).size() + 2;
            return std::stod(s.substr(p));
        };
        // 11 is the length of the attribute's name, equals sign and opening quote, which leaves
        // the stream at the first of six matrix numbers.
        std::istringstream tf(path.substr(path.find("transform=\"") + 11));
        double m[6];
        for (double& v : m)
            tf >> v;
        // Applies the matrix, then flips y on the 792-point page: a traced y of 93.44 becomes
        // 698.56, which is 1.44 below the baseline at 700.
        const auto to_page = [&](double x, double y) {
            return std::pair{m[0] * x + m[2] * y + m[4], 792 - (m[1] * x + m[3] * y + m[5])};
        };
        const std::string move = path.substr(path.find("<moveto"));
        // Each substring starts at its own element, so number finds that element's coordinates
        // first.
        const std::string line = path.substr(path.find("<lineto"));
        const auto [mx, my] = to_page(number(move, "x"), number(move, "y"));
        const auto [lx, ly] = to_page(number(line, "x"), number(line, "y"));
        EXPECT_NEAR(mx, 72, 1e-3);
        EXPECT_NEAR(my, 700 - 1.44, 1e-3);
        EXPECT_NEAR(lx, 72 + times_width("Alpha beta gamma"), 1e-3);
        EXPECT_NEAR(ly, 700 - 1.44, 1e-3);
    }
}

TEST(RewriteStyles, InvisibleLayerOverAPictureComesOutOnItsCover) {
    for (const char* tool : {"pdftotext", "mutool"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    tk::TempDir dir;
    // A dark grey picture with an invisible text layer over it, as OCR writes them.
    Doc doc = edit_test::one_page(
        fmt::format("/Resources << /Font << /F1 {} >> /XObject << /Im1 4 0 R >> >>", kTimes));
    quorvant_cos::Dict image;
    image.set("Type", quorvant_cos::Object::name("XObject"));
    image.set("Subtype", quorvant_cos::Object::name("Image"));
    image.set("Width", quorvant_cos::Object::integer(1));
    image.set("Height", quorvant_cos::Object::integer(1));
    image.set("ColorSpace", quorvant_cos::Object::name("DeviceGray"));
    image.set("BitsPerComponent", quorvant_cos::Object::integer(8));
    // The page's resources already name the picture as 4 0 R, so this stream has to become object
    // 4. Its data is one grey sample, 0x40 (64 of 255).
    ASSERT_EQ(edit_test::add_stream(doc, "\x40", image).num, 4u);
    // The picture spans x 60 to 360 and y 660 to 760, around the text's baseline at 700. Render
    // mode 3 makes the text invisible.
    edit_test::set_contents(
        doc,
        {edit_test::add_stream(doc, "q 300 0 0 100 60 660 cm /Im1 Do Q\n"
                                    "BT 3 Tr /F1 12 Tf 72 700 Td (Scanned words here) Tj ET\n")});
    BlockStyle white;
    white.cover = quorvant_edit::Rgb{1, 1, 1};
    ASSERT_TRUE(rewrite::rewrite_block(doc, 0, 0, std::string("Typed words now"), white));
    const std::string file = save(doc, dir, "ocr.pdf");
    const auto text = tk::run_tool({"pdftotext", "-q", "-enc", "UTF-8", file, "-"}).out;
    EXPECT_EQ(text.find("Scanned"), std::string::npos) << text;
    const auto first = text.find("Typed words now");
    ASSERT_NE(first, std::string::npos) << text;
    // A second match would mean the new words were written twice.
    EXPECT_EQ(text.find("Typed", first + 1), std::string::npos) << text;
    // Drawn: dark text on a white patch inside the grey picture.
    const std::string png = dir.file("ocr.pgm");
    // At 72 dpi one pixel is one point, so page coordinates index the image directly; gray output
    // has one byte per pixel.
    tk::run_tool({"mutool", "draw", "-q", "-c", "gray", "-r", "72", "-o", png, file, "1"});
    const std::string pgm = tk::read_file(png);
    std::istringstream in(pgm);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Exactly one whitespace byte ends the header. Skipping more could swallow pixels whose values
    // happen to look like whitespace.
    in.get();
    const auto base = static_cast<std::size_t>(in.tellg());
    const auto at = [&](int x, int y) {
        return static_cast<unsigned char>(pgm[base + static_cast<std::size_t>(y * w + x)]);
    };
    // Row of the text's middle (page y 704), and one inside the picture well below the cover.
    int dark = 0, white_px = 0;
    // The limits leave the picture out of both counts: its 64 is neither below 60 nor above 250.
    // Only glyph strokes count as dark, and only the cover as white.
    for (int x = 72; x < 150; ++x) {
        const int v = at(x, 792 - 704);
        if (v < 60) ++dark;
        if (v > 250) ++white_px;
    }
    EXPECT_GT(dark, 5);
    EXPECT_GT(white_px, 20);
    // Ten points above the picture's bottom edge and 30 below the baseline, the grey must still
    // show, so the cover hasn't spread over the whole picture.
    EXPECT_NEAR(at(100, 792 - 670), 0x40, 2);
}

} // namespace

}  // namespace rewrite_styles_test
