// Laid-out pages and widgets written as PDF: exact content streams, notes, links, pictures and
// every widget kind's field entries.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/pdf/emit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace emit_test {

namespace {

namespace items = quorvant_xfa::layout::items;
namespace pdf = quorvant_xfa::pdf;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using Document = quorvant_cos::document::Document;
using quorvant_xfa::text::Family;

// Handed to the emitter as each page's parent. The empty-page check expects it copied unchanged
// into the page's Parent entry.
constexpr ObjRef kParent{1, 0};

// Streams count as dictionaries here, since pictures are stored as streams. A wrong object type
// records a failure but returns an empty dictionary, so the test runs on and its later checks see
// missing keys.
Dict dict_at(const Document& doc, ObjRef r) {
    const auto o = doc.get(r.num);
    if (const auto* d = o->as_dict()) return *d;
    if (const auto* s = o->as_stream()) return s->dict;
    ADD_FAILURE() << "object " << r.num << " is not a dictionary";
    return {};
}

// An absent key or a value of another type gives an empty dictionary without a failure. That lets
// calls be nested, as in Resources then Font, with the final lookup reporting what is missing.
Dict dict_in(const Document& doc, const Dict& d, std::string_view key) {
    const auto* v = d.get(key);
    if (!v) return {};
    const auto r = doc.resolve(*v);
    if (const auto* x = r->as_dict()) return *x;
    if (const auto* s = r->as_stream()) return s->dict;
    return {};
}

// A missing array reads as an empty one, so a page without Annots counts as having no links.
Array array_in(const Document& doc, const Dict& d, std::string_view key) {
    const auto* v = d.get(key);
    if (!v) return {};
    const auto r = doc.resolve(*v);
    return r->as_array() ? *r->as_array() : Array{};
}

// The page must have a Contents entry that leads to a stream, because both are dereferenced
// unchecked. Decoding is bounded at 1 << 20, or 1,048,576, bytes, and a failure there is recorded
// and read as empty content.
std::string content_of(const Document& doc, const Dict& page) {
    const auto s = doc.resolve(*page.get("Contents"));
    auto bytes = s->as_stream()->decoded_within(1 << 20);
    EXPECT_TRUE(bytes);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string text_of(const Object* o) {
    return o && o->as_string() ? o->as_string()->to_text() : std::string("<none>");
}

// Holds the document together with copies of what the emitter gathered, so they can be read after
// the emitter is gone. Tests that drive an emitter themselves use only the document and leave the
// other members empty.
struct Written {
    Document doc = Document::new_empty();
    std::vector<Dict> pages;
    std::vector<std::string> notes;
    std::vector<ObjRef> fields;
    std::uint64_t field_count = 0;
};

// Every page through one emitter, as the form writer runs them.
Written emit(const std::vector<items::Page>& pages) {
    Written w;
    // The emitter writes into the document owned by the result, so the result has to exist first.
    // One emitter serves all the pages, which is what lets notes, pictures and radio groups carry
    // over from page to page.
    pdf::Emitter e(w.doc);
    for (const auto& p : pages) {
        auto r = e.page(p, kParent);
        EXPECT_TRUE(r);
        // A page that fails is not stored, so later pages would move down one index.
        if (r) w.pages.push_back(dict_at(w.doc, *r));
    }
    // Copied only after the last page, when the lists and the count cover the whole form.
    w.notes = e.notes;
    w.fields = e.fields;
    w.field_count = e.field_count;
    return w;
}

// The page keeps its default size of 612 by 792, on which the expected coordinates in these tests
// rest.
items::Page page_of(std::vector<items::Item> list) {
    items::Page p;
    p.items = std::move(list);
    return p;
}

// The y value is the text's baseline measured down from the top of the page. An empty link
// argument leaves the link pointer null, which makes the span plain text.
items::Item span(std::string text, double x, double y, double size = 10, std::string link = {}) {
    items::Item::Text t;
    t.text = std::move(text);
    t.x = x;
    t.y = y;
    t.style.size = size;
    if (!link.empty()) t.link = std::make_shared<const std::string>(std::move(link));
    return items::Item{t};
}

// Layout measures y downwards and PDF measures it upwards, so each y is taken from the page
// height: a baseline at 20 is written as 792 - 20 = 772. The strings also fix the operator order
// and the number format, which has at most three decimals and no trailing zeros.
TEST(PageEmission, ContentStreamsAreExact) {
    items::Item::Text scaled;
    scaled.text = "Hi";
    scaled.x = 10;
    scaled.y = 20;
    // Written as "80 Tz" inside q and Q. The scale is part of the graphics state and outlives the
    // text object, so without the restore it would also squeeze later text.
    scaled.style.horizontal_scale = 0.8;
    items::Item::Text bold_italic = scaled;
    // Clears the scale copied from the first span, so this row expects neither Tz nor the
    // surrounding q and Q.
    bold_italic.style = {};
    bold_italic.style.family = Family::Courier;
    bold_italic.style.bold = bold_italic.style.italic = true;
    bold_italic.style.size = 12.5;
    bold_italic.style.red = 1;
    items::RoundRect fill_only;
    fill_only.fill = items::Rgb{0, 0, 1};
    // By the expected strings, style 2 draws no stroke, 0 a solid one and 1 a dashed one. The
    // rectangles below are copies of this one, so a change here reaches them too.
    fill_only.stroke_style = 2;
    fill_only.x = 10, fill_only.y = 10, fill_only.width = 20, fill_only.height = 10;
    items::RoundRect stroke_only = fill_only;
    stroke_only.fill.reset();
    stroke_only.stroke_style = 0;
    // The stroke is drawn inside the box by moving its path in by half the width. With width 2,
    // the corners 10 and 30 become 11 and 29, and 782 and 772 become 781 and 773.
    stroke_only.stroke_width = 2;
    items::RoundRect dashed = stroke_only;
    dashed.stroke_style = 1;
    // The first radius belongs to the top left corner. It shrinks from 4 to 3, so the path starts
    // at 781 - 3 = 778 and curves to x 11 + 3 = 14. The control points lie 3 x 0.5523 = 1.657
    // along each side.
    dashed.radii = {4, 0, 0, 0};
    items::Item::Arc quarter_filled;
    // The box runs from 10 to 30 both ways, which puts the centre at (20, 772) in PDF terms with
    // radius 10. A sweep of 90 starts at the right, (30, 772), and turns anticlockwise to the top,
    // (20, 782).
    quarter_filled.x = quarter_filled.y = 10;
    quarter_filled.width = quarter_filled.height = 20;
    quarter_filled.sweep = 90;
    quarter_filled.fill = items::Rgb{};
    items::Item::Arc quarter_stroked = quarter_filled;
    quarter_stroked.fill.reset();
    quarter_stroked.stroke = items::Rgb{1, 0, 0};
    // Added to the radius: 10.25 puts the start at x 30.25 and the end at y 782.25. The width is
    // left at its default, written as "0.5 w".
    quarter_stroked.stroke_offset = 0.25;
    items::Item::Arc circle = quarter_stroked;
    circle.sweep = -360;
    circle.stroke = items::Rgb{};
    circle.stroke_width = 1;
    circle.stroke_offset = 0;
    circle.dashed = true;
    items::Item::Arc flat = quarter_filled;
    // With no height there is no ellipse to draw, so even a filled arc must leave the content
    // empty.
    flat.height = 0;
    struct Row {
        const char* name;
        items::Item item;
        std::string content;
    };
    // The last row has two replacements: the Greek letter becomes "?" because the font's encoding
    // lacks it, and the tab becomes a space.
    const Row rows[] = {
        {"scaled span", items::Item{scaled},
         "q BT /Helv 10 Tf 0 0 0 rg 80 Tz 1 0 0 1 10 772 Tm (Hi) Tj ET Q\n"},
        {"bold italic Courier", items::Item{bold_italic},
         "BT /CoBO 12.5 Tf 1 0 0 rg 1 0 0 1 10 772 Tm (Hi) Tj ET\n"},
        {"fill", items::Item{items::Item::Fill{1, 2, 3.5, 4, {0.5, 0, 1}}},
         "0.5 0 1 rg 1 786 3.5 4 re f\n"},
        {"dashed line", items::Item{items::Item::Line{0, 10, 100, 10, 0.75, {}, true}},
         "q 0 0 0 RG 0.75 w [2 2] 0 d 0 782 m 100 782 l S Q\n"},
        {"solid line", items::Item{items::Item::Line{0, 10, 100, 10, 1, {}, false}},
         "q 0 0 0 RG 1 w 0 782 m 100 782 l S Q\n"},
        {"round rect fill only", items::Item{fill_only},
         "0 0 1 rg 10 782 m 30 782 l 30 772 l 10 772 l h f\n"},
        {"round rect stroke only", items::Item{stroke_only},
         "q 0 0 0 RG 2 w 11 781 m 29 781 l 29 773 l 11 773 l h S Q\n"},
        // The radius less half the stroke, and the dash of a broken stroke.
        {"broken stroke with a corner", items::Item{dashed},
         "q 0 0 0 RG 2 w [2 2] 0 d 11 778 m 11 779.657 12.343 781 14 781 c 29 781 l 29 773 l 11 "
         "773 l h S Q\n"},
        // A filled quarter arc closed by its chord; the stroke alone, grown by its offset.
        {"filled quarter arc", items::Item{quarter_filled},
         "0 0 0 rg 30 772 m 30 777.523 25.523 782 20 782 c h f\n"},
        {"stroked quarter arc", items::Item{quarter_stroked},
         "q 1 0 0 RG 0.5 w 30.25 772 m 30.25 777.661 25.661 782.25 20 782.25 c S Q\n"},
        // A whole turn clockwise, four quarters closed; the dash of a broken stroke.
        {"dashed circle", items::Item{circle},
         "q 0 0 0 RG 1 w [2 2] 0 d 30 772 m 30 766.477 25.523 762 20 762 c 14.477 762 10 766.477 "
         "10 772 c 10 777.523 14.477 782 20 782 c 25.523 782 30 777.523 30 772 c h S Q\n"},
        {"arc of no size", items::Item{flat}, ""},
        {"text with characters WinAnsi lacks", span("a\xCE\xB1\tb", 0, 0),
         "BT /Helv 10 Tf 0 0 0 rg 1 0 0 1 0 792 Tm (a? b) Tj ET\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own document and emitter, so no font, note or picture from one row can
        // affect another.
        auto w = emit({page_of({row.item})});
        // Stops the test before the page is indexed if it could not be written.
        ASSERT_EQ(w.pages.size(), 1u);
        EXPECT_EQ(content_of(w.doc, w.pages[0]), row.content);
    }

    // An empty page: empty content, an empty font dictionary, no annotations.
    auto w = emit({items::Page{}});
    const auto& pg = w.pages[0];
    EXPECT_EQ(content_of(w.doc, pg), "");
    EXPECT_EQ(pg.name("Type"), std::optional<std::string_view>("Page"));
    EXPECT_EQ(*pg.get("Parent"), Object(kParent));
    EXPECT_EQ(*pg.get("MediaBox"), Object(Array{Object::real(0), Object::real(0),
                                                 Object::real(612), Object::real(792)}));
    Dict fonts_only;
    fonts_only.set("Font", Dict{});
    // Comparing the whole dictionary also proves that a page without pictures gets no XObject
    // entry.
    EXPECT_EQ(*pg.get("Resources"), Object(fonts_only));
    EXPECT_FALSE(pg.get("Annots"));
    std::vector<std::string> keys;
    for (const auto& [k, v] : pg) keys.push_back(k);
    // Iteration gives the keys in the order they were set, so this checks their order and that no
    // other key was added.
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Parent", "MediaBox", "Resources", "Contents"}));

    // A size from a unit conversion keeps only the thousandths the content is written in.
    items::Page letter;
    letter.width = 612.0000000000001;
    // Rounded to thousandths, 791.9996 becomes 792, and the tiny excess in the width disappears.
    letter.height = 791.9996;
    auto converted = emit({letter});
    EXPECT_EQ(*converted.pages[0].get("MediaBox"), Object(Array{Object::real(0), Object::real(0),
                                                               Object::real(612), Object::real(792)}));
}

// The spans use Times, Helvetica and bold Helvetica in that order, but the dictionary is sorted by
// resource name. "HeBo" comes before "Helv" because upper-case B sorts before lower-case l.
// Courier is not used on the page and so is not listed.
TEST(PageEmission, FontsAreTheUsedOnesInNameOrder) {
    auto a = span("x", 0, 0);
    a.get<items::Item::Text>()->style.family = Family::Times;
    auto b = span("y", 0, 0);
    auto c = span("z", 0, 0);
    c.get<items::Item::Text>()->style.bold = true;
    auto w = emit({page_of({a, b, c})});
    const auto fonts = dict_in(w.doc, dict_in(w.doc, w.pages[0], "Resources"), "Font");
    std::vector<std::string> names;
    for (const auto& [k, v] : fonts) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"HeBo", "Helv", "TiRo"}));
    EXPECT_EQ(dict_in(w.doc, fonts, "TiRo").name("BaseFont"),
              std::optional<std::string_view>("Times-Roman"));
    EXPECT_EQ(dict_in(w.doc, fonts, "TiRo").name("Encoding"),
              std::optional<std::string_view>("WinAnsiEncoding"));
}

TEST(PageEmission, NotesAreMadeOncePerForm) {
    // é is in WinAnsi; the first Greek letter is named, a second one anywhere adds nothing.
    auto w = emit({page_of({span("caf\xC3\xA9", 0, 0), span("\xCE\xB2\xCE\xB1", 0, 0)}),
                   page_of({span("\xCE\xB3", 0, 0), span("x", 0, 0, 10, "ftp://a"),
                            span("y", 0, 0, 10, "javascript:alert(1)")})});
    // The whole list is compared, so the order of the notes counts as well. The ftp and javascript
    // links share one note, just as the three Greek letters do, although those are spread over two
    // pages.
    EXPECT_EQ(w.notes,
              (std::vector<std::string>{
                  "some of the form's text has characters the standard fonts can't draw (the first "
                  "is \"\xCE\xB2\" (U+03B2)); they are shown as ? until Quorvant can embed fonts "
                  "for them",
                  "a link in the form's text was left as plain text: Quorvant makes links only of "
                  "web (http, https) and email (mailto) addresses"}));
}

// Returns each annotation of the page, links and widgets alike, in order. Entries must be indirect
// references, because each one is dereferenced without a check.
std::vector<Dict> links_of(const Written& w, std::size_t page = 0) {
    std::vector<Dict> out;
    for (const auto& a : array_in(w.doc, w.pages[page], "Annots"))
        out.push_back(dict_at(w.doc, *a.as_ref()));
    return out;
}

// Neighbouring spans become one link annotation only if they share target and baseline, lie close
// together and have nothing between them but an underline. Otherwise each span with visible text
// gets its own annotation, provided its target is an accepted web or mail address.
TEST(PageEmission, LinksMergeAlongOneLineAndFollowTheSchemeRules) {
    const std::string url = "https://example.org/a";
    // "ab" at x 0 is 11.12 wide in 10-point Helvetica.
    const double end = 11.12;
    // Lies one point below the baseline of 100 and starts where the second span starts, which is
    // how it is taken for that span's underline.
    items::Item underline{items::Item::Line{end, 101, end + 20, 101, 0.5, {}, false}};
    struct Row {
        const char* name;
        std::vector<items::Item> list;
        std::size_t links;
    };
    const Row rows[] = {
        {"two spans, the second's underline between",
         {span("ab", 0, 100, 10, url), underline, span("cd", end, 100, 10, url)}, 1},
        {"two spans on different baselines",
         {span("ab", 0, 100, 10, url), span("cd", end, 120, 10, url)}, 2},
        {"a fill between", {span("ab", 0, 100, 10, url), items::Item{items::Item::Fill{}},
                            span("cd", end, 100, 10, url)}, 2},
        {"other targets", {span("ab", 0, 100, 10, url), span("cd", end, 100, 10, url + "b")}, 2},
        {"too far apart", {span("ab", 0, 100, 10, url), span("cd", end + 10.5, 100, 10, url)}, 2},
        {"only spaces", {span("   ", 0, 100, 10, url)}, 0},
        {"upper-case schemes",
         {span("a", 0, 100, 10, "MAILTO:x@y"), span("b", 0, 200, 10, "HTTPS://h")}, 2},
        {"refused: one slash, empty mailto, no host, control, too long",
         {span("a", 0, 100, 10, "http:/h"), span("b", 0, 200, 10, "mailto:"),
          span("c", 0, 300, 10, "http://u@/p"), span("d", 0, 400, 10, "http://h/\x01"),
          span("e", 0, 500, 10, "http://h/" + std::string(2040, 'x'))}, 0},
        {"a 2048-character target", {span("e", 0, 500, 10, "http://h/" + std::string(2039, 'x'))}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto w = emit({page_of(row.list)});
        EXPECT_EQ(links_of(w).size(), row.links);
    }

    // The leading space in " ab" is 2.78 wide, so the second span and its underline both start
    // that much further right.
    items::Item shifted{items::Item::Line{end + 2.78, 101, end + 20, 101, 0.5, {}, false}};
    // The first target has spaces around it and the second has none. They must still count as the
    // same target for the spans to merge.
    auto w = emit({page_of({span(" ab", 0, 100, 10, "  " + url + " "), shifted,
                            span("cd", end + 2.78, 100, 10, url)})});
    const auto links = links_of(w);
    ASSERT_EQ(links.size(), 1u);
    const auto& a = links[0];
    std::vector<std::string> keys;
    for (const auto& [k, v] : a) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "Rect", "P", "F", "Border", "A"}));
    // The leading space is left out; the union reaches the end of "cd".
    const auto rect = quorvant_cos::object::f64s_of(*a.get("Rect")->as_array());
    // The unchecked indexing below needs all four numbers.
    ASSERT_EQ(rect.size(), 4u);
    EXPECT_NEAR(rect[0], 2.78, 0.01);
    // The box reaches from 2 points below the baseline to 8 above it. With the baseline at 792 -
    // 100 = 692, that is 690 to 700.
    EXPECT_NEAR(rect[1], 792 - 102, 0.01);
    // The sum is the width of "ab", the space and the 10.56 of "cd", which gives a right edge of
    // 24.46.
    EXPECT_NEAR(rect[2], end + 2.78 + 10.56, 0.01);
    EXPECT_NEAR(rect[3], 792 - 92, 0.01);
    const auto action = dict_in(w.doc, a, "A");
    EXPECT_EQ(action.name("S"), std::optional<std::string_view>("URI"));
    // The stored address is the trimmed one, without the spaces of the first span's target.
    EXPECT_EQ(*action.get("URI"), Object::string(url));
    // Three zeros give a border of no width, so a viewer draws no frame around the link.
    EXPECT_EQ(*a.get("Border"), Object(Array{Object(0), Object(0), Object(0)}));
}

// The argument is the part of an address after the two slashes. User details up to "@" and a port
// after ":" don't count as a host, so "user@:80" has none. Colons inside brackets belong to the
// host, which is why "[::1]:80/x" has one.
TEST(HasHost, ByTheAuthority) {
    struct Row {
        const char* text;
        bool host;
    };
    const Row rows[] = {
        {"example.org", true},   {"example.org/path", true}, {"[::1]:80/x", true},
        {"u:p@host:8080", true}, {"", false},                {"/path", false},
        {"user@/x", false},      {"user@:80", false},        {":80", false},
        {"h?q", true},           {"#frag", false},           {"\\\\server", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(pdf::has_host(row.text), row.host);
    }
}

// ---- pictures ----

std::vector<std::uint8_t> converted(const std::string& spec, const std::string& format) {
    // The prefix before the colon chooses the output format and "-" sends the picture to standard
    // output, from which the bytes are taken. The test therefore needs the convert tool to be
    // installed.
    const auto r = quorvant_testkit::run_tool({"convert", "-size", "2x2", spec, format + ":-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return {r.out.begin(), r.out.end()};
}

// A JPEG's start and frame header only: enough for the writer, which passes the data through.
std::vector<std::uint8_t> jpeg_header(std::uint8_t components, bool adobe) {
    std::vector<std::uint8_t> b{0xFF, 0xD8};
    if (adobe) {
        const std::string mark = "Adobe\x00\x64\x00\x00\x00\x00\x02";
        b.insert(b.end(), {0xFF, 0xEE, 0x00, static_cast<std::uint8_t>(mark.size() + 2)});
        b.insert(b.end(), mark.begin(), mark.end());
    }
    // The length covers its own two bytes, the precision, two bytes each for height and width and
    // the component count, 8 in all, plus three for each component. Four components give 20.
    const auto len = static_cast<std::uint8_t>(8 + 3 * components);
    // Describes a picture with 8 bits per sample, 3 high and 5 wide. No pixel data follows, so
    // these numbers are all there is to read about it.
    b.insert(b.end(), {0xFF, 0xC0, 0x00, len, 8, 0x00, 0x03, 0x00, 0x05, components});
    for (std::uint8_t c = 0; c < components; ++c) b.insert(b.end(), {c, 0x11, 0x00});
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// The content type stays image/png whatever the bytes are, because the writer tells the kind from
// the data. It shows up only in the notes about pictures that are left out.
items::Item picture(std::vector<std::uint8_t> bytes, double x = 0) {
    items::Item::Image im;
    im.content_type = "image/png";
    im.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    im.x = x;
    im.y = 10;
    im.width = 20;
    im.height = 30;
    return items::Item{im};
}

// Looks a picture up by its resource name on one page. A missing or direct entry is reported as a
// failure and gives an empty dictionary, which keeps the reference from being dereferenced when
// null.
Dict image_at(const Written& w, std::size_t page, const std::string& name) {
    const auto x = dict_in(w.doc, dict_in(w.doc, w.pages[page], "Resources"), "XObject");
    const auto* ref = x.get(name);
    if (!ref || !ref->as_ref()) {
        ADD_FAILURE() << "no " << name;
        return {};
    }
    return dict_at(w.doc, *ref->as_ref());
}

TEST(PageEmission, PicturesAreSharedByDigestAndWrittenByKind) {
    const auto png = converted("xc:red", "png");
    // The same picture on two pages at other item positions: one object, each page's name.
    auto w = emit({page_of({picture(png)}), page_of({span("x", 0, 0), picture(png, 5)})});
    // The matrix scales the unit square to 20 by 30 and places its lower left corner at 792 - 10 -
    // 30 = 752.
    EXPECT_EQ(content_of(w.doc, w.pages[0]), "q 20 0 0 30 0 752 cm /Im0 Do Q\n");
    const auto first = dict_in(w.doc, dict_in(w.doc, w.pages[0], "Resources"), "XObject");
    const auto second = dict_in(w.doc, dict_in(w.doc, w.pages[1], "Resources"), "XObject");
    // The number in the name is the item's position on its page: the second page has a text span
    // first, so its picture is Im1.
    ASSERT_TRUE(first.get("Im0") && second.get("Im1"));
    // Both names must hold the same reference, which shows that the picture was stored only once.
    EXPECT_EQ(*first.get("Im0"), *second.get("Im1"));
    const auto im = image_at(w, 0, "Im0");
    std::vector<std::string> keys;
    for (const auto& [k, v] : im) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"QVXfaSHA256", "Type", "Subtype", "BitsPerComponent",
                                              "Width", "Height", "ColorSpace", "Filter"}));
    // A SHA-256 digest has 32 bytes, written here as 64 hexadecimal digits.
    EXPECT_EQ(im.get("QVXfaSHA256")->as_string()->bytes.size(), 64u);
    EXPECT_EQ(im.name("ColorSpace"), std::optional<std::string_view>("DeviceRGB"));

    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> space;
        bool smask = false;
        bool decode = false;
        std::string note;
    };
    // The Adobe mark leads to a Decode entry only with four components; the three-component JPEG
    // carries it too and gets none. Transparency goes into an SMask. A row without a colour space
    // expects its picture to be left out, with exactly the given note.
    const Row rows[] = {
        {"semi-transparent PNG", converted("xc:rgba(255,0,0,0.5)", "png"), "DeviceRGB", true},
        {"grey GIF", converted("xc:gray50", "gif"), "DeviceGray"},
        {"grey BMP", converted("xc:gray50", "bmp3"), "DeviceGray"},
        {"CMYK JPEG with the Adobe mark", jpeg_header(4, true), "DeviceCMYK", false, true},
        {"CMYK JPEG without it", jpeg_header(4, false), "DeviceCMYK"},
        {"grey JPEG", jpeg_header(1, false), "DeviceGray"},
        {"three-component JPEG", jpeg_header(3, true), "DeviceRGB"},
        {"broken JPEG", {0xFF, 0xD8, 0xFF}, std::nullopt, false, false,
         "a image/png image is not a readable JPEG and is left out"},
        {"unknown", {'a', 'b', 'c'}, std::nullopt, false, false,
         "a image/png image is not a JPEG, PNG, GIF, BMP or TIFF and is left out"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto r = emit({page_of({picture(row.bytes)})});
        if (!row.space) {
            EXPECT_EQ(r.notes, std::vector<std::string>{row.note});
            // A picture that is left out must leave no drawing operator behind, since the page
            // would then name a resource it lacks.
            EXPECT_EQ(content_of(r.doc, r.pages[0]), "");
            continue;
        }
        EXPECT_TRUE(r.notes.empty());
        const auto d = image_at(r, 0, "Im0");
        EXPECT_EQ(d.name("ColorSpace"), std::optional<std::string_view>(*row.space));
        EXPECT_EQ(d.get("SMask") != nullptr, row.smask);
        EXPECT_EQ(d.get("Decode") != nullptr, row.decode);
        // Of the kinds in the table, only JPEG data starts with 0xFF. It is stored as it came, so
        // its filter must be DCTDecode.
        if (row.bytes[0] == 0xFF) {
            EXPECT_EQ(d.name("Filter"), std::optional<std::string_view>("DCTDecode"));
        }
    }
}

TEST(PageEmission, TheCacheHoldsAThousandPictures) {
    // 1,000 distinct pictures fill the cache; the next is written anew each time it is drawn.
    Written w;
    pdf::Emitter e(w.doc);
    for (std::uint16_t i = 0; i < 1000; ++i) {
        auto bytes = jpeg_header(1, false);
        // The counter is split over two bytes to make each picture's data, and so its digest,
        // different. The low byte replaces the last byte of the component entry and the high byte
        // goes after the end marker: 300 becomes 0x2C and 0x01.
        bytes[bytes.size() - 3] = static_cast<std::uint8_t>(i & 0xFF);
        bytes.push_back(static_cast<std::uint8_t>(i >> 8));
        ASSERT_TRUE(e.page(page_of({picture(bytes)}), kParent));
    }
    EXPECT_EQ(e.images.size(), 1000u);
    // Three components keep this one different from all the cached pictures, which have one.
    const auto late = jpeg_header(3, false);
    auto p1 = e.page(page_of({picture(late)}), kParent);
    auto p2 = e.page(page_of({picture(late)}), kParent);
    ASSERT_TRUE(p1 && p2);
    auto ref_of = [&](ObjRef p) {
        const auto x = dict_in(w.doc, dict_in(w.doc, dict_at(w.doc, p), "Resources"), "XObject");
        return *x.get("Im0");
    };
    // Two drawings, two objects: a full cache neither takes the picture in nor drops an older one
    // for it. Had it done so, the second drawing would have reused the first reference.
    EXPECT_NE(ref_of(*p1), ref_of(*p2));
    EXPECT_EQ(e.images.size(), 1000u);
}

// ---- widgets ----

items::Widget widget_of(items::WidgetKind kind, std::string name = "f") {
    items::Widget w;
    w.name = name;
    w.som = "form1[0]." + name;
    w.kind = std::move(kind);
    // Given as x, y, width and height from the top of the page. It becomes the PDF corners 10, 792
    // - 35 = 757, 110 and 792 - 20 = 772.
    w.rect = {10, 20, 100, 15};
    return w;
}

// The field dictionary of each widget of one page, in annotation order.
std::vector<Dict> widgets_of(const Written& w, std::size_t page = 0) { return links_of(w, page); }

// Each kind is written alone on a page, then checked for entries it must have with exact values
// and entries it must not have. The lists need not be complete; the full key order is checked
// afterwards for the text field only.
TEST(WidgetEmission, EntriesOfEveryKind) {
    using K = items::WidgetKind;
    auto text = widget_of({K::Text{}});
    // Deliberately above the limit: the field is expected to be written with a MaxLen of 100000.
    text.max_chars = 250000;
    text.align = quorvant_xfa::model::HAlign::Center;
    text.read_only = text.multi_line = true;
    text.value = "v";
    text.default_value = "d";
    text.tooltip = "Tip";
    // Colour parts above 1 and widths above 12 are cut to those limits, so the blue of 2 is
    // written as 1 and the width of 20 as 12.
    text.look = {items::Rgb{0, 0, 2}, items::Rgb{1, 1, 1}, 20, 1};
    auto plain = widget_of({K::Text{}});
    auto password = widget_of({K::Password{}});
    password.no_scroll = true;
    auto date = widget_of({K::Date{"dd.mm.yyyy"}});
    // An item whose two texts differ is written as a pair, while {"2", "2"} needs only one string.
    // The last flag makes the combo box editable, adding 262144 to 131072; on the lists below it
    // adds nothing.
    auto combo = widget_of({K::Choice{{{"1", "One"}, {"2", "2"}}, false, false, true}});
    combo.value = "2";
    auto multi = widget_of({K::Choice{{{"a", "A"}, {"b", "B"}, {"c", "C"}}, true, true, true}});
    multi.value = "c\r\n\nb";
    auto single_line = widget_of({K::Choice{{{"a", "A"}}, true, true, false}});
    // A single selection is written as a plain string and not as an array of one, even though the
    // list allows several.
    single_line.value = "a";
    auto unmatched = widget_of({K::Choice{{{"a", "A"}}, false, false, false}});
    unmatched.value = "zz";
    auto check = widget_of({K::Check{"1", true}});
    check.value = "1";
    check.default_value = "1";
    check.states = {"1", "0"};
    check.look = {items::Rgb{0, 0, 0}, items::Rgb{1, 1, 1}, 0.5, 2};
    // Off is also the PDF name for the unchecked state. This box has no value, so both V and AS
    // have to be Off.
    auto check_off = widget_of({K::Check{"Off", false}});
    check_off.states = {"Off", "x"};
    auto picture_field = widget_of({K::Picture{}});
    auto reset = widget_of({K::Button{"Clear"}});
    reset.action = items::Action{items::Action::ResetData{}};
    reset.read_only = true;
    auto click = widget_of({K::Button{"Go"}});
    // The script is not written as a PDF action, so A and AA must be absent. The button only gets
    // the QVXfaClick mark.
    click.action = items::Action{items::Action::Script{"app.alert(1)"}};
    auto url = widget_of({K::Button{"Web"}});
    url.action = items::Action{items::Action::OpenUrl{"http://h/\xC3\xA9"}};

    struct Row {
        const char* name;
        items::Widget widget;
        std::vector<std::pair<std::string, Object>> has;
        std::vector<std::string> lacks;
    };
    auto js = [](const char* s) { return Object::string(s); };
    // Flags are sums of bits: 4097 is multi-line (4096) plus read-only (1), and 65537 is push
    // button (65536) plus read-only. The web button's lists are empty because its action and
    // caption are checked at the end of the test.
    const Row rows[] = {
        {"text", text,
         {{"FT", Object::name("Tx")}, {"MaxLen", Object(100000)}, {"Q", Object(1)},
          {"V", Object::string("v")}, {"DV", Object::string("d")}, {"Ff", Object(4097)},
          {"TU", Object::string("Tip")}, {"T", Object::string("f")},
          {"DA", Object::string("/Helv 10 Tf 0 0 0 rg")}},
         {}},
        {"plain text", plain, {{"FT", Object::name("Tx")}}, {"MaxLen", "Q", "Ff", "V", "MK", "TU"}},
        {"password", password, {{"Ff", Object(8192 + 8388608)}}, {}},
        {"date", date, {{"FT", Object::name("Tx")}}, {}},
        {"combo", combo,
         {{"FT", Object::name("Ch")},
          {"Opt", Object(Array{Object(Array{js("1"), js("One")}), js("2")})},
          {"V", js("2")}, {"I", Object(Array{Object(1)})}, {"Ff", Object(131072 + 262144)}},
         {}},
        {"multi-select list", multi,
         {{"V", Object(Array{js("c"), js("b")})}, {"I", Object(Array{Object(1), Object(2)})},
          {"Ff", Object(2097152)}},
         {}},
        {"one selected line", single_line, {{"V", js("a")}, {"Ff", Object(2097152)}}, {}},
        {"no matching item", unmatched, {{"V", js("zz")}, {"Ff", Object(131072)}}, {"I"}},
        {"check box on", check,
         {{"FT", Object::name("Btn")}, {"V", Object::name("1")}, {"AS", Object::name("1")},
          {"DV", Object::name("1")}, {"QVItems", Object(Array{js("1"), js("0")})},
          {"QVXfaRound", Object::boolean(true)}},
         {"Ff"}},
        {"check box whose on value is Off", check_off,
         {{"V", Object::name("Off")}, {"AS", Object::name("Off")}}, {"DV", "QVXfaRound"}},
        {"picture", picture_field,
         {{"FT", Object::name("Btn")}, {"QVXfaImage", Object::boolean(true)}, {"Ff", Object(65536)}},
         {}},
        {"reset button", reset, {{"Ff", Object(65537)}}, {"QVXfaClick"}},
        {"scripted button", click, {{"QVXfaClick", Object::boolean(true)}}, {"A", "AA"}},
        {"web button", url, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto w = emit({page_of({items::Item{row.widget}})});
        const auto ws = widgets_of(w);
        ASSERT_EQ(ws.size(), 1u);
        const auto& d = ws[0];
        for (const auto& [k, v] : row.has) {
            SCOPED_TRACE(k);
            // Checked first because the next line dereferences the entry.
            ASSERT_TRUE(d.get(k));
            EXPECT_EQ(*d.get(k), v);
        }
        for (const auto& k : row.lacks) EXPECT_FALSE(d.get(k)) << k;
        EXPECT_EQ(text_of(d.get("QVSom")), row.widget.som);
        EXPECT_EQ(w.fields.size(), 1u);
        EXPECT_EQ(w.field_count, 1u);
    }

    // The common entries come first, in order; the kind's follow.
    auto w = emit({page_of({items::Item{text}})});
    const auto d = widgets_of(w)[0];
    std::vector<std::string> keys;
    for (const auto& [k, v] : d) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "F", "P", "Rect", "DA", "TU",
                                              "QVSom", "BS", "FT", "MaxLen", "Q", "V", "DV", "MK",
                                              "Ff", "T"}));
    EXPECT_EQ(*d.get("Rect"), Object(Array{Object::real(10), Object::real(757), Object::real(110),
                                           Object::real(772)}));
    // The border width held to 12, the colours to 0-1.
    const auto bs = dict_in(w.doc, d, "BS");
    EXPECT_EQ(*bs.get("W"), Object::real(12));
    EXPECT_EQ(bs.name("S"), std::optional<std::string_view>("S"));
    const auto mk = dict_in(w.doc, d, "MK");
    EXPECT_EQ(*mk.get("BC"), Object(Array{Object::real(0), Object::real(0), Object::real(1)}));

    // A date field's actions carry the display letters; a check box has empty on and off forms.
    auto dw = emit({page_of({items::Item{date}})});
    const auto aa = dict_in(dw.doc, widgets_of(dw)[0], "AA");
    // The pattern sits inside a quoted script argument. Format (F) and keystroke (K) must carry
    // the same letters, or the field would show dates differently from how it accepts them.
    EXPECT_EQ(*dict_in(dw.doc, aa, "F").get("JS"), js("AFDate_FormatEx(\"dd.mm.yyyy\");"));
    EXPECT_EQ(*dict_in(dw.doc, aa, "K").get("JS"), js("AFDate_KeystrokeEx(\"dd.mm.yyyy\");"));
    auto cw = emit({page_of({items::Item{check}})});
    const auto cd = widgets_of(cw)[0];
    const auto n = dict_in(cw.doc, dict_in(cw.doc, cd, "AP"), "N");
    // One appearance is named after the on value and one is Off, matching the two names that AS
    // can take.
    ASSERT_EQ(n.size(), 2u);
    EXPECT_TRUE(n.get("1") && n.get("Off"));
    // Border style 2 is written as U, underlined, where the text field's style 1 gave S, solid.
    EXPECT_EQ(dict_in(cw.doc, cd, "BS").name("S"), std::optional<std::string_view>("U"));
    auto uw = emit({page_of({items::Item{url}})});
    const auto ua = dict_in(uw.doc, widgets_of(uw)[0], "A");
    // The accented letter stays as its two UTF-8 bytes; the address is neither escaped nor
    // re-encoded.
    EXPECT_EQ(*ua.get("URI"), Object::string("http://h/\xC3\xA9"));
    EXPECT_EQ(*dict_in(uw.doc, widgets_of(uw)[0], "MK").get("CA"), Object(PdfString::text("Web")));
}

TEST(WidgetEmission, RadioGroupsSpanTheFormAndAreCompletedAfterTheLastPage) {
    using K = items::WidgetKind;
    // The group name is the same for all the buttons and the on value tells them apart. A value is
    // set only on the chosen button, so the others must come out as Off.
    auto button = [](std::string on, bool value) {
        auto w = widget_of({K::Radio{"grp", on, false}}, "grp");
        w.som = "form1[0].grp[0]." + on + "[0]";
        if (value) w.value = on;
        return items::Item{w};
    };
    Written w;
    // Driven directly and not through emit(), because the checks read the emitter's own group and
    // value maps.
    pdf::Emitter e(w.doc);
    ASSERT_TRUE(e.page(page_of({button("a", false), button("b", true)}), kParent));
    // Comes from a second page and still has to join the group begun on the first, so there is one
    // field with three kids and not two fields.
    ASSERT_TRUE(e.page(page_of({button("c d", false)}), kParent));
    ASSERT_EQ(e.fields.size(), 1u);
    EXPECT_EQ(e.field_count, 1u);
    const auto group = dict_at(w.doc, e.fields[0]);
    // The sum of the radio flag, 32768, and the flag that stops a chosen button from being
    // switched off, 16384.
    EXPECT_EQ(*group.get("Ff"), Object(49152));
    // The group's path is a button's path without its last part: "form1[0].grp[0].a[0]" becomes
    // "form1[0].grp[0]".
    EXPECT_EQ(text_of(group.get("QVSom")), "form1[0].grp[0]");
    EXPECT_EQ(text_of(group.get("T")), "grp");
    const auto& kids = e.radio_groups.at("grp").second;
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(e.radio_values.at("grp"), "b");
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const auto k = dict_at(w.doc, kids[i]);
        EXPECT_FALSE(k.get("DA"));
        // The name belongs to the parent. A kid with its own T would be a separate field below the
        // group and not just one of its buttons.
        EXPECT_FALSE(k.get("T"));
        EXPECT_EQ(*k.get("Parent"), Object(e.fields[0]));
    }
    const auto third = dict_at(w.doc, kids[2]);
    // The on value keeps its space in QVOn, while the appearance is named "c_d". Code that maps a
    // state back to its value has to go through QVOn.
    EXPECT_EQ(text_of(third.get("QVOn")), "c d");
    EXPECT_EQ(third.name("AS"), std::optional<std::string_view>("Off"));
    EXPECT_TRUE(dict_in(w.doc, dict_in(w.doc, third, "AP"), "N").get("c_d"));
}

TEST(WidgetEmission, SignaturesSitUnderNameNodes) {
    using K = items::WidgetKind;
    auto sig = [](std::string som) {
        auto w = widget_of({K::Signature{}}, "sig");
        w.som = std::move(som);
        return items::Item{w};
    };
    std::string deep = "a";
    // Makes a path of 33 parts, which is too deep to be given nodes.
    for (int i = 0; i < 32; ++i) deep += ".p";
    Written w;
    pdf::Emitter e(w.doc);
    // Has to be entered before the page is written, so that the name is already in use when a
    // signature asks for a node called "taken[0]".
    e.taken_names.insert("taken[0]");
    // The first two signatures share a parent path. The other four can't be placed under nodes:
    // one has no parent part, one is too deep, one needs a name already taken and one has an empty
    // part in its path.
    ASSERT_TRUE(e.page(page_of({sig("form1[0].page1[0].sig[0]"), sig("form1[0].page1[0].two[0]"),
                                sig("lone"), sig(deep), sig("taken[0].s[0]"), sig("a..b")}),
                       kParent));
    // One top-level node with its kid, then the four signatures that could not use nodes.
    ASSERT_EQ(e.fields.size(), 5u);
    // Counts the six signatures alone; the two name nodes are not included.
    EXPECT_EQ(e.field_count, 6u);
    const auto top = dict_at(w.doc, e.fields[0]);
    EXPECT_EQ(text_of(top.get("T")), "form1[0]");
    EXPECT_EQ(*top.get("QVXfaNode"), Object::boolean(true));
    EXPECT_FALSE(top.get("Parent"));
    const auto& inner = e.nodes.at("form1[0].page1[0]");
    // The second signature reuses the inner node, so the outer one lists it just once.
    ASSERT_EQ(e.nodes.at("form1[0]").second, std::vector<ObjRef>{inner.first});
    ASSERT_EQ(inner.second.size(), 2u);
    const auto first = dict_at(w.doc, inner.second[0]);
    // Each level holds only its own part of the name. Joined with dots from the top they give the
    // full path, which is the form recorded in taken_names.
    EXPECT_EQ(text_of(first.get("T")), "sig[0]");
    EXPECT_EQ(*first.get("Parent"), Object(inner.first));
    EXPECT_EQ(first.name("FT"), std::optional<std::string_view>("Sig"));
    EXPECT_TRUE(e.taken_names.contains("form1[0].page1[0].sig[0]"));
    // Signatures without nodes stand at the top level under the widget's own name, not under their
    // path.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(text_of(dict_at(w.doc, e.fields[i]).get("T")), "sig");

    // A signed field of the same path keeps its signature and look, read-only.
    Written s;
    pdf::Emitter signer(s.doc);
    // Keyed by the full path and filled before the page is written, since the match happens while
    // the signature is emitted. The two references are only copied, so objects 77 and 78 need not
    // exist.
    signer.signed_fields.emplace("form1[0].sig[0]",
                                 pdf::Signed{Object(ObjRef{77, 0}), Object(ObjRef{78, 0})});
    ASSERT_TRUE(signer.page(page_of({sig("form1[0].sig[0]")}), kParent));
    const auto kid = dict_at(s.doc, signer.nodes.at("form1[0]").second[0]);
    EXPECT_EQ(*kid.get("V"), Object(ObjRef{77, 0}));
    EXPECT_EQ(*kid.get("AP"), Object(ObjRef{78, 0}));
    EXPECT_EQ(*kid.get("Ff"), Object(1));
}

} // namespace

} // namespace emit_test
