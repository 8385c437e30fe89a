// Added text boxes and images on real pages: saved incrementally, checked by qpdf, read back
// after reopening, their text found by pdftotext inside their rectangles, the page's look kept
// outside them (mutool renders before and after), and edited and deleted after reopening.

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/added/store.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace added_corpus_test {

namespace {

using namespace edit_test;
namespace added = quorvant_edit::added;
namespace store = quorvant_edit::added::store;
namespace tk = quorvant_testkit;
using added::Content;

// Reads the whole file into a shared byte buffer and opens the document on that, with the largest
// decode limit. Later writes go to other paths, so the file at this path stays as it was.
Doc open_path(const std::string& path) {
    const std::string raw = tk::read_file(path);
    auto d = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()),
                          {}, Doc::kMaxDecodeLimit);
    EXPECT_TRUE(d.has_value()) << path;
    return std::move(*d);
}

// Writes the document with its pending changes to a new file in the test's directory and returns
// the path, since the outside tools and open_path both work from paths. The document is taken
// const, so a test can go on editing after a save.
std::string save(const Doc& doc, const tk::TempDir& dir, const std::string& name) {
    const auto written = quorvant_cos::writer::write_incremental(doc, {});
    EXPECT_TRUE(written.has_value()) << written.error().message();
    const std::string out = dir.file(name);
    tk::write_file(out, std::string(written->begin(), written->end()));
    return out;
}

// Turns qpdf's exit codes into a scale ordered by severity: 0 for no complaint, 1 for warnings
// (exit code 3), 2 for anything else. The raw codes don't sort that way, as errors are 2 and
// warnings 3. With ranks, "saved <= source" means that saving made the file no worse, even if the
// source had warnings of its own.
int qpdf_rank(const std::string& path) {
    const int code = tk::run_tool({"qpdf", "--check", path}).exit_code;
    return code == 0 ? 0 : code == 3 ? 1 : 2;
}

// Builds a text item 220 points wide and 60 high, hanging down from top; y grows upwards. For x =
// 60 and top = 700 the rectangle is {60, 640, 280, 700}.
Content::Text box(std::string text, double x, double top, double size = 12) {
    Content::Text t;
    t.text = std::move(text);
    t.rect = {x, top - 60, x + 220, top};
    t.size = size;
    return t;
}

// A 4 × 2 RGB image, red on the left half, blue on the right.
ObjRef add_image(Doc& doc) {
    Dict d;
    d.set("Type", Object::name("XObject"));
    d.set("Subtype", Object::name("Image"));
    d.set("Width", Object::integer(4));
    d.set("Height", Object::integer(2));
    d.set("ColorSpace", Object::name("DeviceRGB"));
    d.set("BitsPerComponent", Object::integer(8));
    std::string px;
    // The explicit length 3 is needed because the pixels contain zero bytes: built from the bare
    // literal, a red pixel would stop after one byte and a blue one would be empty. The result is
    // 4 × 2 × 3 = 24 bytes, as the dictionary's size and colour space demand.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col)
            px += col < 2 ? std::string("\xff\0\0", 3) : std::string("\0\0\xff", 3);
    return add_stream(doc, px, std::move(d));
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    // Points at the three samples of a pixel, with row 0 at the top. Nothing is checked here, so x
    // and y must lie inside the picture. With width 4, pixel (1, 2) starts at byte (2 × 4 + 1) × 3
    // = 27.
    const std::uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) *
                                3;
    }
};

// Draws page 1 at 72 dpi through mutool and parses the binary PPM it leaves in dir. Gives nullopt
// when the output isn't a P6 file, a header number can't be read or the samples are cut short, so
// callers must test the result before using it.
std::optional<Picture> render(const tk::TempDir& dir, const std::string& name,
                              const std::string& path) {
    const std::string out = dir.file(name + ".pnm");
    tk::run_tool({"mutool", "draw", "-q", "-c", "rgb", "-r", "72", "-o", out, path, "1"});
    const std::string s = tk::read_file(out);
    if (!s.starts_with("P6")) return std::nullopt;
    std::size_t pos = 2;
    // Width, height and the maximum sample value, in the order of the header. The third is read
    // just to get past it.
    int values[3] = {};
    for (int& v : values) {
        while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos])))
            ++pos;
        const auto r = std::from_chars(s.data() + pos, s.data() + s.size(), v);
        if (r.ec != std::errc{}) return std::nullopt;
        pos = static_cast<std::size_t>(r.ptr - s.data());
    }
    // Exactly one whitespace byte ends the header. Skipping a run of whitespace here, as the loop
    // above does, could swallow the first samples, since 0x20 or 0x0A is also a valid colour
    // value.
    ++pos;
    Picture p{values[0], values[1], {}};
    const std::size_t size =
        static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3;
    if (s.size() < pos + size) return std::nullopt;
    p.rgb.assign(s.begin() + static_cast<std::ptrdiff_t>(pos),
                 s.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return p;
}

// The words pdftotext -bbox finds on page 1, with their boxes in displayed-page points (origin
// at the top left).
struct Word {
    std::string text;
    double x0, y0, x1, y1;
};

// Scans the output of pdftotext for word tags instead of parsing it as XML. It relies on the
// attributes coming in the order xMin, yMin, xMax, yMax, and the text is kept as written, with
// entities left undecoded.
std::vector<Word> words(const std::string& path) {
    const auto r = tk::run_tool({"pdftotext", "-bbox", "-f", "1", "-l", "1", path, "-"});
    std::vector<Word> out;
    std::size_t at = 0;
    const std::string& s = r.out;
    while ((at = s.find("<word xMin=\"", at)) != std::string::npos) {
        Word w{};
        double* v[4] = {&w.x0, &w.y0, &w.x1, &w.y1};
        std::size_t p = at;
        // Each pass steps past an opening quote, reads the number there, then steps past the
        // closing quote, so the next pass starts between two attributes.
        for (double* d : v) {
            p = s.find('"', p) + 1;
            std::from_chars(s.data() + p, s.data() + s.size(), *d);
            p = s.find('"', p) + 1;
        }
        const std::size_t open = s.find('>', p) + 1;
        w.text = s.substr(open, s.find("</word>", open) - open);
        out.push_back(w);
        // Resuming behind this tag keeps the search from finding the same word again.
        at = open;
    }
    return out;
}

// One page to run the test on. The name is also the test's name, and prepare picks the turned page
// by it, so that case has an empty path too.
struct Case {
    const char* name;
    std::string path; // empty: the generated page with /UserUnit 2
};

// Returns the path of the case's source file, making it in dir when the corpus doesn't hold it
// ready. The name must be tested before the empty path, or the turned page would get the generated
// one instead.
std::string prepare(const Case& c, const tk::TempDir& dir) {
    if (c.name == std::string("turned manual page")) {
        const std::string out = dir.file("turned.pdf");
        // The page alone: kept in the whole reference, each of qpdf's checks of the source and
        // the saved files read the other 99 pages' objects too.
        tk::run_tool({"qpdf", "--empty", "--pages",
                      (tk::corpus_dir() / "perf/pdf-spec-1-100.pdf").string(), "1", "--",
                      "--rotate=+90:1", out});
        return out;
    }
    if (c.path.empty()) {
        // With /UserUnit 2 a unit is 2/72 inch, so the 306 × 396 media box shows as 612 × 792
        // points. The blue square gives the page some content of its own that has to survive the
        // additions.
        const std::string out = dir.file("unit.pdf");
        tk::write_file(out, quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 306 396] /UserUnit 2 /Contents 4 0 R >> endobj
4 0 obj << /Length 23 >>
stream
0 0 1 rg 10 10 50 50 re f
endstream
endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
        return out;
    }
    return (tk::corpus_dir() / c.path).string();
}

class AddedOnRealPages : public ::testing::TestWithParam<Case> {};

TEST_P(AddedOnRealPages, SavedReopenedFoundAndEdited) {
    if (!tk::corpus_available() || !tk::tool_exists("qpdf") || !tk::tool_exists("mutool") ||
        !tk::tool_exists("pdftotext"))
        GTEST_SKIP() << "needs the corpus, qpdf, mutool and pdftotext";
    tk::TempDir dir;
    // The source path is kept to the end: it is the yardstick for both qpdf comparisons and for
    // the picture taken before the change.
    const std::string source = prepare(GetParam(), dir);
    Doc doc = open_path(source);
    const auto page = quorvant_model::pages(doc).at(0);
    const auto [width, height] = page.display_size(doc);
    const bool scaled = page.user_unit(doc) != 1.0;

    // Two newlines make three lines. The words looked for later, "Times" and "italic", stand on
    // the second and third, so a lost line break or line would show.
    Content::Text times = box("Three lines\nof Times\nbold italic", 40, height - 130);
    times.family = added::Family::Times;
    times.bold = times.italic = true;
    Content::Image picture;
    // Starts at x = 300, to the right of the text boxes, which end at 260, so no text is drawn
    // over the pixels sampled later.
    picture.rect = {300, 60, 380, 100};
    picture.image = add_image(doc);
    picture.crop = {0.25, 0, 0, 0.1};
    picture.quarter_turns = 1;
    // The order matters: items read back are compared by position, the expected words name their
    // item by index, and the Arabic text is edited and deleted as number 2.
    const std::vector<Content> contents{
        box("Invoice 2024 – €99", 40, height - 40), times,
        box("مرحبا بالعالم", 40, height - 220),     box("שלום עולם", 40, height - 280),
        box("สวัสดีครับ", 40, height - 340),           picture,
    };
    for (const Content& c : contents) {
        const auto r = store::add_content(doc, 0, c);
        ASSERT_TRUE(r.has_value()) << r.error().message();
    }
    const std::string saved = save(doc, dir, "added.pdf");
    EXPECT_LE(qpdf_rank(saved), qpdf_rank(source));

    // Read back after reopening: every item as written.
    Doc reopened = open_path(saved);
    const auto items = store::list_added(reopened);
    // Has to stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(items.size(), contents.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        Content want = contents[i];
        if (want.is_text()) {
            // The stored rectangle ends below the last laid-out line.
            const auto& r = want.rect();
            // The height is worked out from the laid-out lines at 1.2 times the size. Three lines
            // of 12 points take 3 × 12 × 1.2 = 43.2 points, so the bottom moves from top - 60 to
            // top - 43.2 while the other three sides stay.
            const double lines = static_cast<double>(added::layout::lines(*want.text()).size());
            want = want.with_rect({r[0], r[3] - lines * want.text()->size * 1.2, r[2], r[3]});
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(items[i].content.rect()[k], want.rect()[k], 1e-9);
        // The rectangle has just been compared with a tolerance. Putting the wanted one into the
        // item makes this an exact comparison of everything else, such as text, family, size and
        // crop, without tripping over rounding.
        EXPECT_EQ(items[i].content.with_rect(want.rect()), want);
    }

    // pdftotext finds the text inside the boxes; a shaped line comes whole, as the logical
    // text of its span.
    if (!scaled) {
        const auto found = words(saved);
        // Item rectangles count y from the bottom and pdftotext from the top, hence height - r.
        // The first item's top is height - 40 and its one line is 14.4 points high, so a word's
        // middle must lie between 40 and 54.4. Sideways, 2 points of slack are allowed.
        const auto inside = [&](const std::string& w, const added::types::Rect& r) {
            return std::any_of(found.begin(), found.end(), [&](const Word& f) {
                // pdftotext takes a word's height from its font's box, which for a shaped
                // face reaches past the line: the word's middle must be in the rectangle.
                const double middle = (f.y0 + f.y1) / 2;
                return f.text == w && f.x0 >= r[0] - 2 && f.x1 <= r[2] + 2 &&
                       middle >= height - r[3] && middle <= height - r[1];
            });
        };
        struct Expect {
            std::size_t item;
            std::string word;
        };
        for (const Expect& e : std::vector<Expect>{{0, "Invoice"},
                                                   {0, "€99"},
                                                   {1, "Times"},
                                                   {1, "italic"},
                                                   {2, "مرحبا بالعالم"},
                                                   {3, "שלום עולם"},
                                                   {4, "สวัสดีครับ"}}) {
            SCOPED_TRACE(e.word);
            EXPECT_TRUE(inside(e.word, items[e.item].content.rect()));
        }
    }

    // mutool: nothing changed outside the items' rectangles grown by 2 points, and the image
    // shows inside its rectangle.
    const auto before = render(dir, "before", source);
    const auto after = render(dir, "after", saved);
    ASSERT_TRUE(before && after);
    // The loop below reads both pictures at the same x and y, and at() has no bounds check, so
    // different sizes must end the test here.
    ASSERT_EQ(before->width, after->width);
    ASSERT_EQ(before->height, after->height);
    const double px = static_cast<double>(after->width) / width; // pixels per view point
    std::size_t off = 0;
    for (int y = 0; y < after->height; ++y)
        for (int x = 0; x < after->width; ++x) {
            // Takes the pixel's centre back to view points, turning y over because row 0 is the
            // top. At one pixel per point and a height of 792, pixel (0, 0) becomes (0.5, 791.5).
            const double vx = (x + 0.5) / px, vy = height - (y + 0.5) / px;
            const bool covered =
                std::any_of(items.begin(), items.end(), [&](const added::Added& a) {
                    // The minimum and maximum make the test work whichever corner of the rectangle
                    // comes first.
                    const auto& r = a.content.rect();
                    return vx >= std::min(r[0], r[2]) - 2 && vx <= std::max(r[0], r[2]) + 2 &&
                           vy >= std::min(r[1], r[3]) - 2 && vy <= std::max(r[1], r[3]) + 2;
                });
            if (covered) continue;
            const auto* p = before->at(x, y);
            const auto* q = after->at(x, y);
            // A channel may differ by up to 16 of 255. The break counts a pixel once even when
            // several channels are off, so off is a number of pixels.
            for (int k = 0; k < 3; ++k)
                if (std::abs(int{p[k]} - int{q[k]}) > 16) {
                    ++off;
                    break;
                }
        }
    EXPECT_EQ(off, 0u);
    // Turned a quarter counter-clockwise, the image's red left half is at the bottom.
    const auto* red = after->at(static_cast<int>(340 * px), static_cast<int>((height - 65) * px));
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[2], 60);
    const auto* blue = after->at(static_cast<int>(340 * px), static_cast<int>((height - 95) * px));
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[0], 60);

    // Edited after reopening: moved and restyled in place, then deleted with its fonts.
    const ObjRef page_ref = quorvant_model::pages(reopened)[0].id;
    // A copy from before the edits. Its stream reference is what shows below that the update
    // rewrote the same object and that the deletion took out that very one.
    const auto arabic = items[2];
    Content moved = arabic.content.with_rect({60, 100, 300, 150});
    moved.text_mut()->colour = {0.8, 0, 0};
    ASSERT_TRUE(store::update_content(reopened, 0, 2, moved));
    const auto edited = store::find(reopened, 0, 2);
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->stream, arabic.stream);
    // The font names must be collected while the item still exists. An empty list has to fail
    // here, or the loop that checks their removal would pass without checking anything.
    const auto own = store::own_fonts(reopened, arabic.stream);
    ASSERT_FALSE(own.empty());
    const auto before_delete = content_refs(reopened, page_ref);
    ASSERT_TRUE(store::delete_content(reopened, 0, 2));
    // The expected list is the old one less a single stream, so the comparison also catches a
    // deletion that drops or reorders other content of the page.
    auto expected = before_delete;
    std::erase(expected, arabic.stream);
    EXPECT_EQ(content_refs(reopened, page_ref), expected);
    // Reads the font dictionary again from the page's own object after the deletion. References
    // are resolved on the way, and a Resources or Font entry that doesn't resolve to a dictionary
    // counts as empty.
    const auto fonts = [&] {
        const auto p = reopened.get(page_ref.num);
        const Dict res = reopened.dict(*p->as_dict()->get("Resources")).value_or(Dict{});
        return reopened.dict(*res.get("Font")).value_or(Dict{});
    }();
    for (const auto& name : own)
        EXPECT_FALSE(fonts.get(name)) << name;
    EXPECT_EQ(store::list_added(reopened).size(), contents.size() - 1);
    // This save comes from a document that already holds one incremental update, so qpdf checks a
    // second update on top of the first.
    EXPECT_LE(qpdf_rank(save(reopened, dir, "edited.pdf")), qpdf_rank(source));
}

// A grey picture from mutool's PGM output, and the box of its ink (pixels darker than half).
struct Grey {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> px;
    // Both corners are inclusive: a single dark pixel at (5, 7) gives the box 5, 7, 5, 7. x1 < x0
    // means there is no ink.
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    // Points outside the picture count as blank, so callers may walk past its edges without
    // checking.
    bool ink(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               px[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)] < 128;
    }
};

// Does for grey what render does for colour, with one byte per pixel and the P5 header, and then
// measures the ink. The same nullopt cases apply.
std::optional<Grey> render_grey(const std::string& pdf, const std::string& out) {
    tk::run_tool({"mutool", "draw", "-q", "-c", "gray", "-r", "72", "-o", out, pdf, "1"});
    const std::string s = tk::read_file(out);
    if (!s.starts_with("P5")) return std::nullopt;
    std::size_t pos = 2;
    int values[3] = {};
    for (int& v : values) {
        while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos])))
            ++pos;
        const auto r = std::from_chars(s.data() + pos, s.data() + s.size(), v);
        if (r.ec != std::errc{}) return std::nullopt;
        pos = static_cast<std::size_t>(r.ptr - s.data());
    }
    ++pos;
    Grey g{values[0], values[1], {}};
    const std::size_t size = static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height);
    if (s.size() < pos + size) return std::nullopt;
    g.px.assign(s.begin() + static_cast<std::ptrdiff_t>(pos),
                s.begin() + static_cast<std::ptrdiff_t>(pos + size));
    // Starting from the far edges lets the first dark pixel set all four sides. On a blank page x0
    // stays at the width and x1 at -1.
    g.x0 = g.width;
    g.y0 = g.height;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.ink(x, y)) {
                g.x0 = std::min(g.x0, x);
                g.y0 = std::min(g.y0, y);
                g.x1 = std::max(g.x1, x);
                g.y1 = std::max(g.y1, y);
            }
    return g;
}

// Text the standard fonts lack is drawn from covering faces, embedded as subsets beside the
// chosen standard font: pdftotext and mutool read back what was typed, every word pdftotext
// finds has ink in its box (no letter drawn as nothing), and qpdf finds nothing wrong.
TEST(AddedCoveredText, WhatTheStandardFontsLackShowsAsTyped) {
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("mutool") || !tk::tool_exists("pdftotext"))
        GTEST_SKIP() << "needs qpdf, mutool and pdftotext";
    const struct {
        const char* what;
        std::string text;
        added::Family family;
        // As the labels in the table show, 1 is centred, 2 right-aligned and 3 justified.
        std::uint8_t align;
        // What the peers read when it differs from the text: they give right-to-left runs in
        // the order their glyphs stand.
        const char* peers = nullptr;
    } cases[] = {
        {"Polish", "Łódź i Kraków", added::Family::Helvetica, 0},
        {"Greek in Times", "Ωmega καλημέρα", added::Family::Times, 0},
        {"Cyrillic centred", "Привет мир", added::Family::Helvetica, 1},
        {"Japanese in Courier", "東京 タワー", added::Family::Courier, 0},
        {"mixed, right-aligned", "Zürich Łódź Αθήνα Москва 東京", added::Family::Times, 2},
        {"Devanagari", "नमस्ते दुनिया", added::Family::Helvetica, 0},
        {"eight scripts on one line", "Hello мир κόσμος שלום مرحبا नमस्ते สวัสดี 東京",
         added::Family::Helvetica, 0, "Hello мир κόσμος ابحرم םולש नमस्ते สวัสดี 東京"},
        {"wrapped and justified",
         "Съешь же ещё этих мягких французских булок да выпей чаю, и ещё раз", added::Family::Helvetica, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory and document for each case, so a font embedded for one script can't help
        // the next.
        tk::TempDir dir;
        Doc doc = one_page();
        Content::Text t = box(c.text, 60, 700, 14);
        t.family = c.family;
        t.align = c.align;
        // A missing face counts as a failure, not as a skip, and names the first character that
        // can't be drawn. The other cases still run.
        if (const auto missing = added::layout::first_undrawable(t)) {
            // A machine without a face for the script refuses it as before.
            ADD_FAILURE() << "no covering face for U+" << fmt::format("{:04X}", static_cast<std::uint32_t>(*missing));
            continue;
        }
        const auto added_at = store::add_content(doc, 0, t);
        ASSERT_TRUE(added_at.has_value()) << added_at.error().message();
        const std::string saved = save(doc, dir, "covered.pdf");
        // Here the rank must be 0, not just no worse than before: the document is the test's own,
        // so even a warning would come from the code under test.
        EXPECT_EQ(qpdf_rank(saved), 0) << tk::run_tool({"qpdf", "--check", saved}).out;

        // Drops all whitespace, so line breaks from wrapping and the tools' own guesses at word
        // gaps don't matter to the comparison. What remains to be compared is the characters and
        // their order.
        const auto squeeze = [](std::string s) {
            std::string out;
            for (char ch : s)
                if (!std::isspace(static_cast<unsigned char>(ch))) out += ch;
            // Poppler's embedding marks around a right-to-left run.
            for (const std::string mark : {"\u202B", "\u202C"})
                for (auto at = out.find(mark); at != std::string::npos; at = out.find(mark))
                    out.erase(at, mark.size());
            return out;
        };
        // In the case with eight scripts the Hebrew and Arabic words are expected reversed, שלום
        // as םולש, while the other scripts read as typed.
        const std::string want = squeeze(c.peers ? c.peers : c.text);
        const auto poppler = tk::run_tool({"pdftotext", "-f", "1", "-l", "1", saved, "-"});
        EXPECT_EQ(squeeze(poppler.out), want) << poppler.out;
        const auto mupdf = tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", saved, "1"});
        EXPECT_EQ(squeeze(mupdf.out), want) << mupdf.out;

        // At 72 dpi one pixel is one point and both count from the top left, so the word boxes can
        // be used directly as pixel ranges.
        const auto grey = render_grey(saved, dir.file("covered.pgm"));
        ASSERT_TRUE(grey);
        const auto found = words(saved);
        // Without any words the loop below would check nothing and pass.
        ASSERT_FALSE(found.empty());
        for (const Word& w : found) {
            int inked = 0;
            for (int y = static_cast<int>(w.y0); y <= static_cast<int>(w.y1); ++y)
                for (int x = static_cast<int>(w.x0); x <= static_cast<int>(w.x1); ++x)
                    inked += grey->ink(x, y) ? 1 : 0;
            EXPECT_GT(inked, 3) << "no ink under \"" << w.text << "\"";
            // The word lies inside the box it was typed in (60 to 280 points across).
            EXPECT_GE(w.x0, 60 - 1) << w.text;
            EXPECT_LE(w.x1, 280 + 1) << w.text;
        }
        // The text must wrap, or the justified case would test no more than a single line.
        if (c.align == 3) {
            EXPECT_GE(added::layout::lines(t).size(), 2u);
        }
    }
}

// A shaped line drawn through the Type 3 fonts looks as HarfBuzz draws the same text with the
// same face and size: ink boxes within 2 pixels, and, with the boxes' corners laid on each
// other, at most 4 % of the inked pixels of either picture differing (the outlines are
// flattened, and both rasterisers smooth edges their own way).
TEST(AddedShapedLines, MatchHarfBuzz) {
    const std::string fonts = QV_MORVO_FONTS_DIR;
    if (fonts.empty() || !tk::tool_exists("hb-view") || !tk::tool_exists("mutool"))
        GTEST_SKIP() << "needs the compiled faces, hb-view and mutool";
    struct Row {
        const char* text;
        const char* face;
    };
    for (const Row& row : {Row{"مرحبا بالعالم", "NotoNaskhArabic-Regular.ttf"},
                           Row{"שלום עולם", "NotoSansHebrew-Regular.ttf"},
                           Row{"สวัสดีครับ", "NotoSansThai-Regular.ttf"}}) {
        SCOPED_TRACE(row.text);
        tk::TempDir dir;
        Doc doc = one_page();
        Content::Text t;
        t.text = row.text;
        // hb-view draws the text as one line, so the rectangle is 580 points wide to leave room
        // for 48-point text; a wrapped line would make the ink boxes incomparable.
        t.rect = {20, 600, 600, 760};
        t.size = 48;
        ASSERT_TRUE(store::add_content(doc, 0, t));
        const auto ours = render_grey(save(doc, dir, "ours.pdf"), dir.file("ours.pgm"));
        // The size must equal t.size for the boxes to match. The margin doesn't matter, since the
        // pictures are compared from the corner of their ink. Both PDFs then go through
        // render_grey, with the same resolution and ink threshold.
        const auto hb =
            tk::run_tool({"hb-view", "--font-file=" + fonts + "/" + row.face, "--font-size=48",
                          "--margin=20", "-O", "pdf", "-o", dir.file("hb.pdf"), row.text});
        ASSERT_EQ(hb.exit_code, 0) << hb.err;
        const auto theirs = render_grey(dir.file("hb.pdf"), dir.file("hb.pgm"));
        ASSERT_TRUE(ours && theirs);
        // Fails on a page without ink, where the box is still inside out.
        ASSERT_GE(ours->x1, ours->x0);
        EXPECT_NEAR(ours->x1 - ours->x0, theirs->x1 - theirs->x0, 2);
        EXPECT_NEAR(ours->y1 - ours->y0, theirs->y1 - theirs->y0, 2);
        std::size_t inked = 0, differ = 0;
        // Covers the larger of the two boxes in each direction. If one is 200 pixels across and
        // the other 202, the extra columns are still compared, and what the wider one has there
        // counts as different.
        for (int y = 0; y <= std::max(ours->y1 - ours->y0, theirs->y1 - theirs->y0); ++y)
            for (int x = 0; x <= std::max(ours->x1 - ours->x0, theirs->x1 - theirs->x0); ++x) {
                const bool a = ours->ink(ours->x0 + x, ours->y0 + y);
                const bool b = theirs->ink(theirs->x0 + x, theirs->y0 + y);
                // Counts pixels dark in either picture, the base for the 4 %: with 5000 of them,
                // up to 200 may be dark in just one.
                inked += a || b;
                differ += a != b;
            }
        EXPECT_LE(static_cast<double>(differ), 0.04 * static_cast<double>(inked))
            << differ << " of " << inked;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, AddedOnRealPages,
                         ::testing::Values(Case{"tracemonkey", "pdfjs/tracemonkey.pdf"},
                                           Case{"rotated 180", "qpdf/annotations-rotated-180.pdf"},
                                           Case{"turned manual page", ""}, Case{"user unit 2", ""}),
                         [](const auto& param_info) {
                             // GoogleTest doesn't accept spaces in test names, so "rotated 180"
                             // becomes "rotated_180". The names must also stay distinct after
                             // this.
                             std::string n = param_info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

} // namespace

}  // namespace added_corpus_test
